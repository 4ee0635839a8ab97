// Two copies of the real program over one home, each in a private session of its own (its own X
// server and session bus, as two logins or one home on two computers): the single-instance check of
// one session does not see the other copy, and both keep their saved words in the same folder. Each
// saves words of its own while the other runs; in the end every word is in Words.json. Over one
// settings folder, each changes a setting of its own while the other runs; in the end both are in
// the settings file.

#include "Native/Accessibility/AtspiRequests.h"
#include "Native/Accessibility/AtspiSession.h"
#include "Support/RunningLumivox.h"
#include "Support/TestSupport.h"
#include "Support/WorkerThread.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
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
                {QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=SharedHomeOther.*"),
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
