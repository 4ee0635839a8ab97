// The word lookup against applications Debian ships, as a user meets them: gedit (GTK 3, its text
// view deep inside a notebook without tabs) and FocusWriter (Qt 6, its text edit under a later
// sibling of a full-window container), each opened on a known text of over 32,768 UTF-16 units
// with emoji. Every word of the known sentences on screen is read at its left edge, centre and
// right edge, through accessibility alone; every one must come back right.
// KWrite and Kate wrap long lines between words beside a gutter of line numbers; the sentence each
// word is read with, through whichever path gives it, is whole or marked where cut, and in KWrite
// the same for every word of a row.

#include "Services/Detection/AccessibilityTextService.h"
#include "Services/Detection/TextRecognizer.h"
#include "Support/RealApplication.h"
#include "Support/RunningLumivox.h"
#include "Support/ScreenText.h"
#include "Support/SentenceOutcome.h"
#include "Support/TestSupport.h"
#include "Support/WorkerThread.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>

#include <X11/Xlib.h>

using namespace Lumivox;
namespace ATS = Lumivox::AccessibilityTextService;

namespace {

constexpr double screenHeight = 800;

Testing::WorkerThread &worker()
{
    static Testing::WorkerThread w;
    return w;
}

void onWorker(const std::function<void()> &job)
{
    worker().run([&] {
        job();
        return true;
    });
}

QString describe(const ATS::LookupResult &r)
{
    if (const auto *hit = r.hitResult())
        return QStringLiteral("'%1' in '%2' at %3")
            .arg(hit->word, hit->fullText, hit->wordOffset ? QString::number(*hit->wordOffset) : QStringLiteral("-"));
    if (const auto *miss = r.missResult())
        return QStringLiteral("miss (role %1, %2)")
            .arg(miss->role.value_or(QStringLiteral("-")), miss->reason.value_or(QStringLiteral("no reason")));
    return r.isOwnProcess() ? QStringLiteral("own process") : QStringLiteral("suppressed");
}

// An application that did not answer in time is left alone for a second; on a loaded machine a
// reading that missed for that reason is taken again once, as a user would hover again. A wrong
// word is never retried. The pause is waited out: it runs on the lookup's own clock and nothing
// tells when it is over, and a reading taken within it would not even ask the application.
template<class Lookup>
ATS::LookupResult read(Lookup lookup)
{
    const auto result = worker().run(lookup);
    if (!result.missResult())
        return result;
    QThread::msleep(1100);
    return worker().run(lookup);
}

// Reads every word at three points across it; returns the readings that were not right.
QStringList wrongReadings(const Testing::RealApplication &app)
{
    QStringList wrong;
    for (const auto &word : app.words()) {
        // The middles of the first and the last character, and the word's centre.
        const QRect &box = word.box;
        const double y = box.y() + box.height() / 2.0;
        const double half = box.width() / (2.0 * double(word.text.size()));
        for (const double x : {box.x() + half, box.x() + box.width() / 2.0, box.x() + box.width() - half}) {
            const QPointF at(x, y);
            const auto result = read([at] { return ATS::lookupWord(at, screenHeight); });
            const auto *hit = result.hitResult();
            const bool right =
                hit && hit->word == word.text && hit->fullText == word.sentence && hit->wordOffset == word.offset;
            if (!right)
                wrong << QStringLiteral("%1 at (%2, %3): %4").arg(word.text).arg(x).arg(y).arg(describe(result));
        }
    }
    return wrong;
}

// The application's tree walked from its application element, without the toolkit's hit test.
QStringList wrongWalks(const Testing::RealApplication &app)
{
    QStringList wrong;
    const auto pid = std::int32_t(app.pid());
    for (const auto &word : app.words()) {
        const QPointF at = QRectF(word.box).center();
        // A walk gives up once its time budget is spent, which a loaded machine running the sanitizers
        // can make it do: a miss is tried again, a wrong word never is.
        auto result = read([pid, at] { return ATS::lookupWordInProcess(pid, at, screenHeight, false); });
        for (int retry = 0; retry < 2 && !result.hitResult(); ++retry)
            result = read([pid, at] { return ATS::lookupWordInProcess(pid, at, screenHeight, false); });
        if (!result.hitResult() || result.hitResult()->word != word.text)
            wrong << word.text + QStringLiteral(": ") + describe(result);
    }
    return wrong;
}

// Paragraphs an editor wraps across rows, each a line of its sentences: the text cursor stands
// before the first word, a line starts with "My", a line holds two short sentences.
const std::vector<QStringList> wrappedParagraphs {
    {QStringLiteral("The house is big."),
     QStringLiteral("My friend reads a good book every evening beside the old clock while a warm fire burns "
                    "upstairs and our cat sleeps on a soft chair near that window."),
     QStringLiteral("Small boats drift past the harbour wall.")},
    {QStringLiteral("My sister paints bright pictures of quiet rivers that wander through green valleys where "
                    "shepherds guide their flocks towards distant hills at dusk."),
     QStringLiteral("The weather stayed fine and our river calm.")},
    {QStringLiteral("Old sailors mend torn nets."), QStringLiteral("Young doctors visit distant villages.")},
};

// Every word of the paragraphs at its centre, as the program reads it: through accessibility, else
// as screen text. Each sentence that comes with the word must be whole or marked "…" exactly where
// what was read stops short of it (no line numbers in it, nor the text cursor); the first sentence
// is whole beside the text cursor at its start. A word not read is no fault here; most must be read.
// With `oneSentencePerRow`, the words read on one row all come with the same sentence.
// With `caretBefore`, the text cursor stands before that text of the document instead. With
// `minimap`, the editor 590 pixels wide shows its minimap beside the text: no sentence holds a mark
// the document does not.
void readsSoftWrappedSentences(const QString &program, bool oneSentencePerRow, const QString &caretBefore = {},
                               bool minimap = false)
{
    Testing::RealApplication editor;
    // The text cursor steady, drawn at every reading: a KDE session's settings.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QFile globals(config.filePath(QStringLiteral("kdeglobals")));
    ASSERT_TRUE(globals.open(QIODevice::WriteOnly));
    globals.write("[KDE]\nCursorBlinkRate=0\n");
    globals.close();
    QFile rc(config.filePath(program + QStringLiteral("rc")));
    ASSERT_TRUE(!minimap
                || (rc.open(QIODevice::WriteOnly) && rc.write("[KTextEditor View]\nScroll Bar MiniMap=true\n")));
    rc.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    environment.insert(QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("true"));
    environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    editor.setEnvironment(environment);
    // The minimap draws a long document's rows beside the text's: sentences with commas, semicolons
    // and colons, four times over.
    std::vector<QStringList> paragraphs = minimap ? std::vector<QStringList>() : wrappedParagraphs;
    for (int i = 0; minimap && i < 4; ++i)
        paragraphs.push_back({QStringLiteral("The harbour was quiet at dawn, and the fishermen, tired and cold, pulled "
                                             "their boats ashore while the gulls cried over the grey water."),
                              QStringLiteral("Nobody minded much; the bakery stayed open and the soup was hot."),
                              QStringLiteral("Their catch was small: a few crabs, two eels and a bucket of sprats.")});
    ASSERT_TRUE(editor.start(program, {}, true, onWorker, {}, paragraphs)) << qPrintable(editor.error());
    if (minimap) {
        // Its widest window narrowed, as a user keeps it beside another.
        Display *display = XOpenDisplay(nullptr);
        const std::vector<QRect> frames = Testing::windowsOf(display, editor.pid());
        const auto widest = std::max_element(frames.begin(), frames.end(),
                                             [](const QRect &a, const QRect &b) { return a.width() < b.width(); });
        XResizeWindow(display, Testing::windowIDsOf(display, editor.pid()).at(std::size_t(widest - frames.begin())),
                      590, 560);
        XCloseDisplay(display);
        ASSERT_TRUE(editor.placeWords(paragraphs)) << qPrintable(editor.error());
    }
    if (!caretBefore.isEmpty()) {
        const qsizetype at = Testing::RealApplication::documentText(paragraphs).indexOf(caretBefore);
        ASSERT_GE(at, 0);
        ASSERT_TRUE(editor.moveCaret(at)) << "the text cursor did not come before " << qPrintable(caretBefore);
    }
    Testing::await(TextRecognizer::warmUp());
    QStringList wrong;
    int read = 0;
    // Per row and sentence, what its words were read with: one row shows one piece of a sentence.
    std::map<std::pair<int, QString>, QStringList> byRow;
    for (const auto &word : editor.words()) {
        const QPointF at = QRectF(word.box).center();
        // No second try after a miss: an editor that gives no character boxes misses every time.
        const auto lookup = worker().run([at] { return ATS::lookupWord(at, screenHeight); });
        std::optional<QString> text;
        std::optional<QString> sentence;
        QString via = QStringLiteral("accessibility");
        if (const auto *hit = lookup.hitResult()) {
            text = hit->word;
            sentence = hit->fullText;
        } else if (const auto hit = Testing::screenTextAt(at)) {
            text = hit->text;
            sentence = hit->context;
            via = QStringLiteral("screen text");
        }
        if (!text)
            continue;
        const QString where = QStringLiteral("%1 (%2, in \"%3\")").arg(word.text, via, word.sentence);
        if (*text != word.text) {
            wrong << where + QStringLiteral(": read as ") + *text;
            continue;
        }
        ++read;
        if (sentence)
            byRow[{word.box.center().y(), word.sentence}] << *sentence;
        const QString outcome =
            sentence ? Testing::sentenceOutcome(*sentence, word.sentence) : QStringLiteral("no sentence");
        // Every word read with a mark stands so in the document: no mark from beside the text, none
        // read for another.
        static const QRegularExpression mark(QStringLiteral("[^\\p{L}\\p{N}'\u2026]"));
        for (const QString &token : sentence.value_or(QString()).split(u' ', Qt::SkipEmptyParts)) {
            if (token.contains(mark) && !word.sentence.split(u' ').contains(QString(token).remove(QChar(0x2026))))
                wrong << QStringLiteral("%1: \"%2\" is not on the screen: \"%3\"").arg(where, token, *sentence);
        }
        if (!Testing::sentenceIsRight(outcome)
            || (word.sentence.startsWith(QLatin1String("The house")) && sentence != word.sentence))
            wrong << QStringLiteral("%1: %2 \"%3\"").arg(where, outcome, sentence.value_or(QString()));
    }
    for (auto &[row, sentences] : byRow) {
        sentences.removeDuplicates();
        if (oneSentencePerRow && sentences.size() > 1)
            wrong << QStringLiteral("one row of \"%1\" read as: %2")
                         .arg(row.second, sentences.join(QStringLiteral(" | ")));
    }
    EXPECT_TRUE(wrong.isEmpty()) << qPrintable(wrong.join(QLatin1Char('\n')));
    EXPECT_GE(read * 4, int(editor.words().size()) * 3) << read << " of " << editor.words().size() << " read";
}

} // namespace

TEST(RealApplications, KWriteSoftWrappedSentencesAreWholeOrMarkedWhereCut)
{
    readsSoftWrappedSentences(QStringLiteral("kwrite"), true);
}

TEST(RealApplications, KWritesTextCursorInAWordOrBeforeOneIsNeverReadAsText)
{
    // A bar between two letters of "friend", and just before "boats".
    for (const QString &before : {QStringLiteral("iend reads"), QStringLiteral("boats drift")}) {
        SCOPED_TRACE(qPrintable(before));
        readsSoftWrappedSentences(QStringLiteral("kwrite"), true, before);
    }
}

TEST(RealApplications, KateSoftWrappedSentencesAreWholeOrMarkedWhereCut)
{
    // Its window, with its side panels, is wider than the program reads across.
    readsSoftWrappedSentences(QStringLiteral("kate"), false);
}

TEST(RealApplications, KatesMinimapGivesNoSentenceAMark)
{
    readsSoftWrappedSentences(QStringLiteral("kate"), false, {}, true);
}

TEST(RealApplications, GeditReadsEveryWordThroughAccessibility)
{
    Testing::RealApplication gedit;
    ASSERT_TRUE(gedit.start(QStringLiteral("gedit"), {QStringLiteral("--standalone"), QStringLiteral("--new-window")},
                            false, onWorker))
        << qPrintable(gedit.error());
    ASSERT_GE(gedit.words().size(), 20u);
    const QStringList wrong = wrongReadings(gedit);
    EXPECT_TRUE(wrong.isEmpty()) << qPrintable(wrong.join(QLatin1Char('\n')));
    const QStringList walked = wrongWalks(gedit);
    EXPECT_TRUE(walked.isEmpty()) << qPrintable(walked.join(QLatin1Char('\n')));
}

TEST(RealApplications, FocusWriterReadsEveryWordThroughAccessibility)
{
    Testing::RealApplication writer;
    ASSERT_TRUE(writer.start(QStringLiteral("focuswriter"), {}, true, onWorker)) << qPrintable(writer.error());
    ASSERT_GE(writer.words().size(), 20u);
    const QStringList wrong = wrongReadings(writer);
    EXPECT_TRUE(wrong.isEmpty()) << qPrintable(wrong.join(QLatin1Char('\n')));
    const QStringList walked = wrongWalks(writer);
    EXPECT_TRUE(walked.isEmpty()) << qPrintable(walked.join(QLatin1Char('\n')));
}
