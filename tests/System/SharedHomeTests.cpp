// Two copies of the real program over one home, each in a private session of its own (its own X
// server and session bus, as two logins or one home on two computers): the single-instance check of
// one session does not see the other copy, and both keep their saved words in the same folder. Each
// saves words of its own while the other runs; in the end every word is in Words.json.
//
// Then two word books in two sessions over one folder, taking turns: saves, removals, reviews, an
// application excluded by one while the other reviews a word met there, a meaning edited by hand
// while a copy meets the word, a word both meet, the history cleared by one while the other holds
// look-ups of before. In the end every change of either is in the file and nothing removed or
// cleared came back.
//
// Then two word books over one folder and one settings file: one excludes an application the other
// has kept text of, and once the other starts again neither file holds any of it.
//
// Over one settings folder, each changes a setting of its own while the other runs; in the end both
// are in the settings file.

#include "Native/Accessibility/AtspiRequests.h"
#include "Native/Accessibility/AtspiSession.h"
#include "Support/RunningLumivox.h"
#include "Support/TestSupport.h"
#include "Support/WorkerThread.h"

#include <QProcess>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include <X11/Xlib.h>

using namespace Lumivox;
using namespace Lumivox::Testing;
using namespace std::chrono_literals;

namespace {

const char *sharedFolderVariable = "LUMIVOX_SHARED_WORD_BOOK";

// The copy's word book is the shared folder: its data home names it as its word book's folder.
std::function<void(const QString &)> overSharedFolder(const QString &shared)
{
    return [shared](const QString &dataHome) { QFile::link(shared, dataHome + QStringLiteral("/app.lumivox")); };
}

const char *sharedSettingsVariable = "LUMIVOX_SHARED_SETTINGS";

// The copy's settings folder is the shared one, in place of the one made for it (`configHome` is the
// copy's own config home, already made when its `prepare` runs).
void overSharedSettings(const QString &configHome, const QString &shared)
{
    QDir(configHome + QStringLiteral("/Lumivox")).removeRecursively();
    QFile::link(shared + QStringLiteral("/Lumivox"), configHome + QStringLiteral("/Lumivox"));
}

QByteArray sharedSettings(const QString &shared)
{
    return WordBookEnvironment::contents(shared + QStringLiteral("/Lumivox/app.lumivox.json"));
}

// Where an element of the program's own windows is, found on the accessibility bus by its role and
// name, and whether it has the keyboard focus.
struct Element
{
    QRect box;
    bool focused = false;
};

std::optional<Element> elementUnder(AtspiAccessible *object, AtspiRole role,
                                    const std::function<bool(const QString &)> &named, int depth)
{
    using namespace Native::Atspi;
    if (depth > 40)
        return std::nullopt;
    if (roleOf(object) == role && named(nameOf(object).value_or(QString()))) {
        const auto box = extentsOf(object);
        if (!box)
            return std::nullopt;
        AtspiStateSet *states = atspi_accessible_get_state_set(object);
        const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        if (states)
            g_object_unref(states);
        return Element {*box, focused};
    }
    const int children = std::min(childCountOf(object).value_or(0), 256);
    for (int i = 0; i < children; ++i) {
        AtspiAccessible *child = childOf(object, i);
        if (!child)
            continue;
        auto found = elementUnder(child, role, named, depth + 1);
        g_object_unref(child);
        if (found)
            return found;
    }
    return std::nullopt;
}

std::optional<Element> element(WorkerThread &worker, qint64 pid, AtspiRole role,
                               const std::function<bool(const QString &)> &named)
{
    return worker.run([&]() -> std::optional<Element> {
        using namespace Native::Atspi;
        Session &session = Session::instance();
        std::lock_guard lock(session.mutex);
        if (!session.ready())
            return std::nullopt;
        session.drain();
        AtspiAccessible *app = session.application(std::int32_t(pid));
        if (!app)
            return std::nullopt;
        auto found = elementUnder(app, role, named, 0);
        g_object_unref(app);
        return found;
    });
}

// Clicks the element once it shows; false when it does not within 20 s.
bool clickElement(WorkerThread &worker, XTestInjector &input, qint64 pid, AtspiRole role,
                  const std::function<bool(const QString &)> &named)
{
    std::optional<Element> found;
    if (!spinUntil([&] { return (found = element(worker, pid, role, named)).has_value() && !found->box.isEmpty(); },
                   20s))
        return false;
    input.moveTo(found->box.center().x(), found->box.center().y());
    input.click();
    return true;
}

// One change of a word book: "save|word|app|sentence", "meet|word|app|sentence" (either with
// "|meaning" after it, when the look-up gives another), "remove|word", "review|word", "exclude|app"
// or "clear" (the history).
void change(WordBook &book, const QString &command)
{
    const QStringList parts = command.split(u'|');
    const Date now = Date::fromWallTime(Clock::system()->wallNow());
    const QString &op = parts.at(0);
    if (op == u"save" || op == u"meet") {
        WordLookup met = lookup(parts.at(1), now, parts.at(3));
        met.appID = parts.at(2);
        if (parts.size() > 4)
            met.meaning = parts.at(4);
        book.record(met);
        if (op == u"save")
            book.save(met, now);
    } else if (op == u"exclude") {
        book.setExcludedAppIDs(book.excludedAppIDs() + QStringList {parts.at(1)});
    } else if (op == u"clear") {
        book.clearHistory();
    } else if (const auto word = book.savedWord(lookup(parts.at(1), now).key())) {
        if (op == u"remove")
            book.remove(word->id);
        else
            book.answer(word->id, ReviewAnswer::gotIt, now);
    }
}

// One turn: changes separated by ";", then written out, and what the other copy wrote taken in.
void act(WordBook &book, const QString &commands)
{
    for (const QString &command : commands.split(u';'))
        change(book, command);
    book.flush();
    WordBookStorage::writeQueue().drain();
    QCoreApplication::processEvents();
}

std::unique_ptr<WordBook> bookOver(const QString &folder)
{
    auto defaults = std::make_shared<PreferenceStore>(QString(), Clock::system());
    defaults->set(WordBook::keepsHistoryKey, true);
    return std::make_unique<WordBook>(folder, defaults, Date::fromWallTime(Clock::system()->wallNow()));
}

bool holds(const QString &folder, std::initializer_list<const char *> words)
{
    const QByteArray bytes = WordBookEnvironment::contents(folder + QStringLiteral("/Words.json"));
    return std::all_of(words.begin(), words.end(),
                       [&](const char *word) { return bytes.contains(QByteArray("\"word\":\"") + word + '"'); });
}

} // namespace

// The other copy, in the session the test below starts for it. It says "ready" once it runs, saves
// its word when told "save" and says "saved" once the word is on disk, and ends when told "end".
TEST(SharedHomeOther, DISABLED_SavesItsWordWhenTold)
{
    const QString shared = qEnvironmentVariable(sharedFolderVariable);
    ASSERT_FALSE(shared.isEmpty());
    XTestInjector keys;
    ASSERT_TRUE(keys.ok());
    FixtureProcess gtk;
    ASSERT_TRUE(gtk.start(QStringLiteral("gtk_text_fixture"),
                          {"--at", "40", "40", "--text", "The second window holds a lantern."}));
    RunningLumivox copy(RunningLumivox::everydayPreferences, {QStringLiteral("--autostart")}, overSharedFolder(shared));
    ASSERT_TRUE(copy.waitUntilIdle()) << copy.logText();
    std::cout << "ready" << std::endl;

    std::string said;
    ASSERT_TRUE(std::getline(std::cin, said) && said == "save");
    ASSERT_TRUE(copy.saveWordAt(keys, wordBox(gtk, "view:lantern"))) << copy.logText();
    ASSERT_TRUE(spinUntil([&] { return holds(shared, {"lantern"}); }, 20s)) << copy.logText();
    std::cout << "saved" << std::endl;

    ASSERT_TRUE(std::getline(std::cin, said) && said == "end");
    ::kill(copy.process.processId(), SIGTERM);
    ASSERT_TRUE(copy.process.waitForFinished(30000));
    EXPECT_EQ(copy.process.exitCode(), 0) << copy.logText();
}

TEST(SharedHome, TwoCopiesInTwoSessionsKeepEachOthersWords)
{
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());

    // The first copy, in this session.
    XTestInjector keys;
    ASSERT_TRUE(keys.ok());
    FixtureProcess gtk;
    ASSERT_TRUE(gtk.start(QStringLiteral("gtk_text_fixture"),
                          {"--at", "40", "40", "--text", "The clever fox found a pineapple."}));
    RunningLumivox first(RunningLumivox::everydayPreferences, {QStringLiteral("--autostart")},
                         overSharedFolder(shared.path()));
    ASSERT_TRUE(first.waitUntilIdle()) << first.logText();

    // The second, in a session of its own over the same folder.
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LUMIVOX_IN_SESSION"));
    environment.insert(QString::fromLatin1(sharedFolderVariable), shared.path());
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(qEnvironmentVariable("LUMIVOX_SOURCE_DIR") + QStringLiteral("/scripts/run-session.sh"),
                {QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=SharedHomeOther.DISABLED_SavesItsWordWhenTold"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    QByteArray said;
    const auto otherSays = [&](const QByteArray &line) {
        return spinUntil(
                   [&] {
                       said += other.readAll();
                       return said.contains('\n' + line + '\n') || other.state() == QProcess::NotRunning;
                   },
                   90s)
            && said.contains('\n' + line + '\n');
    };
    ASSERT_TRUE(otherSays("ready")) << said.toStdString();

    // Each saves a word in turn, always from a list that lacks the other's newest word.
    ASSERT_TRUE(first.saveWordAt(keys, wordBox(gtk, "view:pineapple"))) << first.logText();
    ASSERT_TRUE(spinUntil([&] { return holds(shared.path(), {"pineapple"}); }, 20s)) << first.logText();
    other.write("save\n");
    ASSERT_TRUE(otherSays("saved")) << said.toStdString();
    EXPECT_TRUE(holds(shared.path(), {"pineapple", "lantern"}))
        << WordBookEnvironment::contents(shared.filePath(QStringLiteral("Words.json"))).toStdString();
    ASSERT_TRUE(first.saveWordAt(keys, wordBox(gtk, "view:clever"))) << first.logText();
    ASSERT_TRUE(spinUntil([&] { return holds(shared.path(), {"clever"}); }, 20s)) << first.logText();

    // Both end; every word is there.
    other.write("end\n");
    ASSERT_TRUE(other.waitForFinished(60000));
    said += other.readAll();
    EXPECT_EQ(other.exitCode(), 0) << said.toStdString();
    ::kill(first.process.processId(), SIGTERM);
    ASSERT_TRUE(first.process.waitForFinished(30000));
    EXPECT_EQ(first.process.exitCode(), 0) << first.logText();
    EXPECT_TRUE(holds(shared.path(), {"pineapple", "lantern", "clever"}))
        << WordBookEnvironment::contents(shared.filePath(QStringLiteral("Words.json"))).toStdString();
}

// The other word book, in the session the test below starts for it: says "ready", then takes a turn
// per line it is given and says "done" after each, until "end".
TEST(SharedHomeOther, DISABLED_TakesTurnsWhenTold)
{
    const QString shared = qEnvironmentVariable(sharedFolderVariable);
    ASSERT_FALSE(shared.isEmpty());
    auto book = bookOver(shared);
    std::cout << "ready" << std::endl;
    std::string said;
    while (std::getline(std::cin, said) && said != "end") {
        act(*book, QString::fromStdString(said));
        std::cout << "done" << std::endl;
    }
    EXPECT_TRUE(book->flush());
}

TEST(SharedHome, TwoBooksInTwoSessionsKeepEveryChangeAndBringNothingBack)
{
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    auto first = bookOver(shared.path());
    QSignalSpy failed(first.get(), &WordBook::writeFailed);
    QSignalSpy setAside(first.get(), &WordBook::setAsideDuringRun);

    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LUMIVOX_IN_SESSION"));
    environment.insert(QString::fromLatin1(sharedFolderVariable), shared.path());
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(qEnvironmentVariable("LUMIVOX_SOURCE_DIR") + QStringLiteral("/scripts/run-session.sh"),
                {QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=SharedHomeOther.DISABLED_Takes*"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    QByteArray said;
    qsizetype heard = 0;
    const auto otherSays = [&](const QByteArray &line) {
        const bool ok = spinUntil(
            [&] {
                said += other.readAll();
                return said.indexOf('\n' + line + '\n', heard) >= 0 || other.state() == QProcess::NotRunning;
            },
            90s);
        const qsizetype at = said.indexOf('\n' + line + '\n', heard);
        if (at >= 0)
            heard = at + line.size() + 1;
        return ok && at >= 0;
    };
    ASSERT_TRUE(otherSays("ready")) << said.toStdString();
    const auto otherDoes = [&](const QString &command) {
        other.write(command.toUtf8() + '\n');
        return otherSays("done");
    };

    const QString editor = QStringLiteral("org.example.Editor");
    const QString chat = QStringLiteral("org.example.Chat");
    const QString privateLine = QStringLiteral("A private chat line about the lantern.");
    // Twenty words, ten saved by each, in turns.
    QStringList firsts {QStringLiteral("lantern"), QStringLiteral("rivers"), QStringLiteral("found")};
    QStringList seconds;
    for (int i = 3; i < 10; ++i)
        firsts.append(QStringLiteral("first%1").arg(i));
    for (int i = 0; i < 10; ++i)
        seconds.append(QStringLiteral("second%1").arg(i));
    for (int i = 0; i < 10; ++i) {
        const QString sentence =
            firsts[i] == u"lantern" ? privateLine : QStringLiteral("We saw the %1.").arg(firsts[i]);
        act(*first, QStringLiteral("save|%1|%2|%3").arg(firsts[i], firsts[i] == u"lantern" ? chat : editor, sentence));
        ASSERT_TRUE(otherDoes(QStringLiteral("save|%1|%2|They saw the %1.").arg(seconds[i], editor)))
            << said.toStdString();
    }
    // Both save one word, each before it has read the other's file.
    act(*first, QStringLiteral("save|twin|%1|The twin lamps glowed.").arg(editor));
    ASSERT_TRUE(otherDoes(QStringLiteral("save|twin|%1|Twin towers stood tall.").arg(editor))) << said.toStdString();
    // Removals and reviews, of one's own words and of the other's.
    act(*first, QStringLiteral("remove|first3"));
    ASSERT_TRUE(otherDoes(QStringLiteral("remove|second3")));
    act(*first, QStringLiteral("review|second4"));
    ASSERT_TRUE(otherDoes(QStringLiteral("review|first4")));
    // The first never keeps words from the chat; the second, which does not know, reviews the word
    // met there and meets "rivers", whose meaning the user meanwhile edits by hand in the file.
    act(*first, QStringLiteral("exclude|") + chat);
    const QString wordsFile = shared.filePath(QStringLiteral("Words.json"));
    QByteArray edited = WordBookEnvironment::contents(wordsFile);
    ASSERT_EQ(edited.count("\"meaning\":\"rivers (es)\""), 2) << "the sense and the encounter";
    edited.replace("\"senses\":[{\"meaning\":\"rivers (es)\"", "\"senses\":[{\"meaning\":\"RIVERS-EDITED\"");
    // And the meaning of "second6", which the first then meets with a meaning of another look-up.
    ASSERT_TRUE(edited.contains("\"senses\":[{\"meaning\":\"second6 (es)\""));
    edited.replace("\"senses\":[{\"meaning\":\"second6 (es)\"", "\"senses\":[{\"meaning\":\"SECOND6-EDITED\"");
    WordBookEnvironment::put(wordsFile, edited);
    act(*first, QStringLiteral("meet|second6|%1|The second6 came late.|segundo seis").arg(editor));
    ASSERT_TRUE(otherDoes(QStringLiteral("review|lantern;meet|rivers|%1|The rivers ran high.").arg(editor)));
    // Both meet "found", each before it has seen the other's encounter.
    act(*first, QStringLiteral("meet|found|%1|Nothing was found.").arg(editor));
    ASSERT_TRUE(otherDoes(QStringLiteral("meet|found|%1|All was found again.").arg(editor)));
    // One removes a word the other reviews after.
    act(*first, QStringLiteral("remove|second5"));
    ASSERT_TRUE(otherDoes(QStringLiteral("review|second5")));
    act(*first, QStringLiteral("review|first6"));
    // The first clears the history; the other, which holds its own look-ups of before, rewrites it for
    // an exclusion of its own and looks up once more.
    act(*first, QStringLiteral("clear"));
    ASSERT_TRUE(otherDoes(QStringLiteral("exclude|org.example.Other;meet|harbor|%1|The harbor was calm.").arg(editor)));

    // Both end.
    other.write("end\n");
    ASSERT_TRUE(other.waitForFinished(60000));
    said += other.readAll();
    EXPECT_EQ(other.exitCode(), 0) << said.toStdString();
    ASSERT_TRUE(first->flush());
    first.reset();

    const QByteArray bytes = WordBookEnvironment::contents(wordsFile);
    const auto decoded = WordBookStorage::decodeWordBookFile(bytes);
    ASSERT_TRUE(decoded) << bytes.toStdString();
    std::map<QString, SavedWord> onDisk;
    for (const SavedWord &word : *decoded.value)
        onDisk.emplace(word.word, word);
    int changes = 0;
    int kept = 0;
    const auto expect = [&](bool held, const char *change) {
        ++changes;
        kept += held ? 1 : 0;
        EXPECT_TRUE(held) << change;
    };
    QSet<QString> wanted;
    for (const QString &word : firsts + seconds)
        wanted.insert(word);
    wanted.insert(QStringLiteral("twin"));
    for (const char *removed : {"first3", "second3", "second5"})
        wanted.remove(QString::fromLatin1(removed));
    for (const QString &word : wanted)
        expect(onDisk.contains(word), qPrintable(QStringLiteral("saved ") + word));
    int back = 0;
    for (const char *removed : {"first3", "second3", "second5"})
        back += onDisk.contains(QString::fromLatin1(removed)) ? 1 : 0;
    EXPECT_EQ(back, 0) << "a removed word came back";
    EXPECT_EQ(onDisk.size(), std::size_t(wanted.size()));
    for (const char *reviewed : {"second4", "first4", "lantern", "first6"}) {
        const auto it = onDisk.find(QString::fromLatin1(reviewed));
        expect(it != onDisk.end() && it->second.review.lastReviewed.has_value(), reviewed);
    }
    expect(!bytes.contains(privateLine.toUtf8()), "the chat's sentence stays gone");
    const auto rivers = onDisk.find(QStringLiteral("rivers"));
    expect(rivers != onDisk.end() && rivers->second.meaning() == u"RIVERS-EDITED", "the hand edit");
    expect(rivers != onDisk.end() && rivers->second.encounters.size() == 2, "the second's meeting of rivers");
    const auto second6 = onDisk.find(QStringLiteral("second6"));
    expect(second6 != onDisk.end() && second6->second.senses.size() == 2
               && second6->second.senses[0].meaning == u"SECOND6-EDITED"
               && second6->second.senses[1].meaning == u"segundo seis",
           "a meaning corrected by hand beside one a meeting added");
    const auto twin = onDisk.find(QStringLiteral("twin"));
    expect(twin != onDisk.end() && twin->second.encounters.size() == 2 && twin->second.metCount == 2,
           "both copies' saves of twin");
    const QByteArray history = WordBookEnvironment::contents(shared.filePath(QStringLiteral("History.jsonl")));
    expect(!history.contains(privateLine.toUtf8()), "the chat's look-up stays out of the history");
    expect(history.count('\n') == 1 && history.contains("The harbor was calm."), "the cleared history stays cleared");
    const auto found = onDisk.find(QStringLiteral("found"));
    expect(found != onDisk.end() && found->second.encounters.size() == 3 && found->second.metCount == 3,
           "both meetings of found");
    EXPECT_EQ(failed.size() + setAside.size(), 0) << "nothing went wrong, and nothing is told";
    std::cout << "changes on disk: " << kept << " of " << changes << "; removed words back: " << back
              << "; notices: " << failed.size() + setAside.size() << std::endl;
}

// A word book as the program makes it, over the shared folder and the settings file in it.
std::unique_ptr<WordBook> bookOverSettings(const QString &folder)
{
    auto defaults =
        std::make_shared<PreferenceStore>(folder + QStringLiteral("/settings/app.lumivox.json"), Clock::system());
    defaults->set(WordBook::keepsHistoryKey, true);
    defaults->synchronize();
    return std::make_unique<WordBook>(folder, defaults, Date::fromWallTime(Clock::system()->wallNow()));
}

// The other word book of the test below, over the shared settings too: takes turns as the one above,
// and when told "restart" ends and starts again, reading the settings afresh.
TEST(SharedHomeOther, DISABLED_ActsAndStartsAgainWhenTold)
{
    const QString shared = qEnvironmentVariable(sharedFolderVariable);
    ASSERT_FALSE(shared.isEmpty());
    auto book = bookOverSettings(shared);
    std::cout << "ready" << std::endl;
    std::string said;
    while (std::getline(std::cin, said) && said != "end") {
        if (said == "restart") {
            ASSERT_TRUE(book->flush());
            book.reset();
            book = bookOverSettings(shared);
            ASSERT_TRUE(book->flush());
        } else {
            act(*book, QString::fromStdString(said));
        }
        std::cout << "done" << std::endl;
    }
    EXPECT_TRUE(book->flush());
}

// One copy excludes a terminal while the other has kept look-ups and a saved word's sentence from it,
// and looks up one more word there before it hears of it: once the other starts again, neither file
// holds any of that text.
TEST(SharedHome, AnApplicationOneCopyExcludesLeavesNothingOfItInEitherFileOnceTheOtherStartsAgain)
{
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    auto first = bookOverSettings(shared.path());

    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LUMIVOX_IN_SESSION"));
    environment.insert(QString::fromLatin1(sharedFolderVariable), shared.path());
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(qEnvironmentVariable("LUMIVOX_SOURCE_DIR") + QStringLiteral("/scripts/run-session.sh"),
                {QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=SharedHomeOther.DISABLED_ActsAndStartsAgainWhenTold"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    QByteArray said;
    qsizetype heard = 0;
    const auto otherSays = [&](const QByteArray &line) {
        const bool ok = spinUntil(
            [&] {
                said += other.readAll();
                return said.indexOf('\n' + line + '\n', heard) >= 0 || other.state() == QProcess::NotRunning;
            },
            90s);
        const qsizetype at = said.indexOf('\n' + line + '\n', heard);
        if (at >= 0)
            heard = at + line.size() + 1;
        return ok && at >= 0;
    };
    const auto otherDoes = [&](const QString &command) {
        other.write(command.toUtf8() + '\n');
        return otherSays("done");
    };
    ASSERT_TRUE(otherSays("ready")) << said.toStdString();

    const QString terminal = QStringLiteral("org.example.XTerm");
    const QByteArray saved = "My friend reads a good book every evening.";
    const QByteArray lookedUp = "The evening was long and quiet.";
    const QString wordsFile = shared.filePath(QStringLiteral("Words.json"));
    const QString historyFile = shared.filePath(QStringLiteral("History.jsonl"));
    ASSERT_TRUE(otherDoes(QStringLiteral("save|book|%1|%2").arg(terminal, QString::fromLatin1(saved))))
        << said.toStdString();
    ASSERT_TRUE(WordBookEnvironment::contents(wordsFile).contains(saved));
    ASSERT_TRUE(WordBookEnvironment::contents(historyFile).contains(saved));

    // The first excludes the terminal, in the settings both read; the other, which holds the settings
    // of its start, looks up one more word there, which never reaches the file.
    act(*first, QStringLiteral("exclude|") + terminal);
    ASSERT_TRUE(first->flush());
    first.reset(); // its settings written
    ASSERT_TRUE(otherDoes(QStringLiteral("meet|evening|%1|%2").arg(terminal, QString::fromLatin1(lookedUp))))
        << said.toStdString();
    EXPECT_FALSE(WordBookEnvironment::contents(historyFile).contains(lookedUp)) << "the exclusion holds at once";

    ASSERT_TRUE(otherDoes(QStringLiteral("restart"))) << said.toStdString();
    for (const QString &file : {wordsFile, historyFile}) {
        const QByteArray bytes = WordBookEnvironment::contents(file);
        EXPECT_FALSE(bytes.contains(saved) || bytes.contains(lookedUp))
            << file.toStdString() << ": " << bytes.toStdString();
    }
    EXPECT_TRUE(holds(shared.path(), {"book"})) << "the word itself stays saved";

    other.write("end\n");
    ASSERT_TRUE(other.waitForFinished(60000));
    said += other.readAll();
    EXPECT_EQ(other.exitCode(), 0) << said.toStdString();
}

// The other copy of the settings test, in a session of its own with the settings window open. It
// says "ready" once it runs, adds "Lumivox Test Notes" to the applications whose words are never kept
// when told "exclude" and says "excluded" once its settings file holds it, and ends when told "end".
TEST(SharedSettingsOther, DISABLED_AddsAnExclusionWhenTold)
{
    const QString shared = qEnvironmentVariable(sharedSettingsVariable);
    ASSERT_FALSE(shared.isEmpty());
    XTestInjector input;
    ASSERT_TRUE(input.ok());
    WorkerThread worker;
    // Started by the user, so its settings window opens; the application to exclude is installed in
    // its data home.
    RunningLumivox copy(RunningLumivox::everydayPreferences, QStringList(), [&](const QString &dataHome) {
        overSharedSettings(copy.config.path(), shared);
        QDir().mkpath(dataHome + QStringLiteral("/applications"));
        WordBookEnvironment::put(dataHome + QStringLiteral("/applications/org.example.Notes.desktop"),
                                 "[Desktop Entry]\nType=Application\nName=Lumivox Test Notes\nExec=true\n");
    });
    ASSERT_TRUE(copy.waitUntilIdle()) << copy.logText();
    const qint64 pid = copy.process.processId();
    ASSERT_TRUE(clickElement(worker, input, pid, ATSPI_ROLE_PAGE_TAB, [](const QString &name) {
        return name == QStringLiteral("Words");
    })) << copy.logText();
    std::cout << "ready" << std::endl;

    std::string said;
    ASSERT_TRUE(std::getline(std::cin, said) && said == "exclude");
    // The button may lie below the pane's fold: it is reached with Tab, which scrolls it into view.
    const auto addApp = [](const QString &name) { return name.startsWith(QStringLiteral("Add App")); };
    ASSERT_TRUE(spinUntil([&] { return element(worker, pid, ATSPI_ROLE_PUSH_BUTTON, addApp).has_value(); }, 20s))
        << copy.logText();
    bool focused = false;
    for (int press = 0; press < 80 && !focused; ++press) {
        input.tap(XK_Tab);
        focused = spinUntil(
            [&] {
                const auto button = element(worker, pid, ATSPI_ROLE_PUSH_BUTTON, addApp);
                return button && button->focused;
            },
            300ms);
    }
    ASSERT_TRUE(focused) << copy.logText();
    input.tap(XK_space);
    ASSERT_TRUE(clickElement(worker, input, pid, ATSPI_ROLE_LIST_ITEM, [](const QString &name) {
        return name == QStringLiteral("Lumivox Test Notes");
    })) << copy.logText();
    ASSERT_TRUE(clickElement(worker, input, pid, ATSPI_ROLE_PUSH_BUTTON, [](const QString &name) {
        return name == QStringLiteral("Add");
    })) << copy.logText();
    ASSERT_TRUE(spinUntil([&] { return sharedSettings(shared).contains("org.example.Notes"); }, 20s))
        << copy.logText() << sharedSettings(shared).toStdString();
    std::cout << "excluded" << std::endl;

    ASSERT_TRUE(std::getline(std::cin, said) && said == "end");
    ::kill(copy.process.processId(), SIGTERM);
    ASSERT_TRUE(copy.process.waitForFinished(30000));
    EXPECT_EQ(copy.process.exitCode(), 0) << copy.logText();
}

TEST(SharedHome, TwoCopiesInTwoSessionsKeepEachOthersSettings)
{
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    QDir().mkpath(shared.filePath(QStringLiteral("Lumivox")));
    WordBookEnvironment::put(shared.filePath(QStringLiteral("Lumivox/app.lumivox.json")),
                             RunningLumivox::everydayPreferences);

    // The first copy, in this session.
    XTestInjector keys;
    ASSERT_TRUE(keys.ok());
    Display *display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    RunningLumivox first(RunningLumivox::everydayPreferences, QStringList {QStringLiteral("--autostart")},
                         [&](const QString &) { overSharedSettings(first.config.path(), shared.path()); });
    ASSERT_TRUE(first.waitUntilIdle()) << first.logText();

    // The second, in a session of its own over the same settings folder.
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LUMIVOX_IN_SESSION"));
    environment.insert(QString::fromLatin1(sharedSettingsVariable), shared.path());
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(qEnvironmentVariable("LUMIVOX_SOURCE_DIR") + QStringLiteral("/scripts/run-session.sh"),
                {QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=SharedSettingsOther.*"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    QByteArray said;
    const auto otherSays = [&](const QByteArray &line) {
        return spinUntil(
                   [&] {
                       said += other.readAll();
                       return said.contains('\n' + line + '\n') || other.state() == QProcess::NotRunning;
                   },
                   120s)
            && said.contains('\n' + line + '\n');
    };
    ASSERT_TRUE(otherSays("ready")) << said.toStdString();

    // The first picks French with the language picker; then the second, which still holds Spanish,
    // excludes an application.
    keys.moveTo(300, 250);
    keys.chord({XK_Super_L, XK_Alt_L, XK_l}, 150ms);
    // Shown once it holds the keyboard: keys typed before would go elsewhere.
    ASSERT_TRUE(spinUntil(
        [&] { return !windowsOf(display, first.process.processId()).empty() && keyboardIsHeld(display); }, 10s))
        << first.logText();
    keys.type("french");
    keys.tap(XK_Return);
    ASSERT_TRUE(spinUntil([&] { return sharedSettings(shared.path()).contains(R"("translateTarget": "fr")"); }, 20s))
        << first.logText() << sharedSettings(shared.path()).toStdString();
    other.write("exclude\n");
    ASSERT_TRUE(otherSays("excluded")) << said.toStdString();
    EXPECT_TRUE(sharedSettings(shared.path()).contains(R"("translateTarget": "fr")"))
        << sharedSettings(shared.path()).toStdString();

    // Both end; both changes are there.
    other.write("end\n");
    ASSERT_TRUE(other.waitForFinished(60000));
    said += other.readAll();
    EXPECT_EQ(other.exitCode(), 0) << said.toStdString();
    ::kill(first.process.processId(), SIGTERM);
    ASSERT_TRUE(first.process.waitForFinished(30000));
    EXPECT_EQ(first.process.exitCode(), 0) << first.logText();
    const QByteArray settings = sharedSettings(shared.path());
    EXPECT_TRUE(settings.contains(R"("translateTarget": "fr")")) << settings.toStdString();
    EXPECT_TRUE(settings.contains("org.example.Notes")) << settings.toStdString();
    XCloseDisplay(display);
}
