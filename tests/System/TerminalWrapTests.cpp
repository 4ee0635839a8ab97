// Real terminals read as screen text, as the program reads them: a terminal breaks a long line at
// its last column, inside a word where one falls there, and each piece looks like a word of its own
// ("sun|flower", "pass|word"). Neither piece may ever be shown; the whole word or nothing is right.
// A word that starts a row under a row that does not run on is read, the first row's first word
// too. xterm bare and with its scroll bar at the right, Konsole and QTerminal with their default
// profiles (a scroll bar at the right), QTerminal at the screen's left edge and away from it (it
// draws a row's first letter flush against its inside edge), urxvt (its scroll bar at the left):
// each draws something else beside its text. Every word is read at its first cell, its centre and
// its last cell; no word may come back as another. A terminal that has scrolled a broken word's
// first half off its top shows the rest as its top row's first word: that is never read.

#include "Services/Detection/ScreenCaptureService.h"
#include "Services/Detection/TextRecognizer.h"
#include "Shared/Platform/WindowLookup.h"
#include "Support/ScreenText.h"
#include "Support/TerminalWindow.h"
#include "Support/TestSupport.h"
#include "Support/WindowManager.h"
#include "Support/Xterm.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace Lumivox;
using Testing::TerminalWindow;

// libxkbcommon, under Qt's xcb platform, hands strndup a buffer that is not NUL-terminated within
// the length it passes: legitimate, but it trips the strict string checks the sanitizer build turns on.
extern "C" const char *__asan_default_suppressions()
{
    return "interceptor_via_lib:libxkbcommon-x11.so\n";
}

namespace {

std::optional<QString> screenTextWord(QPointF at)
{
    const auto hit = Testing::screenTextAt(at);
    return hit ? std::optional(hit->text) : std::nullopt;
}

struct Tally
{
    int right = 0;
    int nothing = 0;
    int wrong = 0;
    QStringList wrongs;
    QStringList nothings;
};

void print(const char *terminal, const char *kind, const Tally &t)
{
    std::printf("[tally] %s, %s: right %d, nothing %d, wrong %d\n", terminal, kind, t.right, t.nothing, t.wrong);
    if (!t.nothings.isEmpty())
        std::printf("[tally]   nothing at: %s\n", qPrintable(t.nothings.join(QStringLiteral(", "))));
    std::fflush(stdout);
}

// Words the terminal breaks, each with the letters that end its row: pieces that are words of their
// own, and pieces that are not.
const std::vector<std::pair<QString, int>> splits {
    {QStringLiteral("sunflower"), 3},
    {QStringLiteral("password"), 4},
    {QStringLiteral("rainbow"), 4},
    {QStringLiteral("stretch"), 2},
};

QStringList withBrokenWords(int columns)
{
    return TerminalWindow::brokenWords(columns, splits);
}

// After a broken word, rows that start with a whole word, in lower case, where the terminal broke a
// line at a space: after a row that ends in a blank cell, after a row full up to its last letter
// (the next one starting with the space), and lines under rows filled up to a full stop, a question
// mark and an exclamation mark.
QStringList brokenAtSpaces(int columns)
{
    const QString filler = QStringLiteral("Boats rest");
    return TerminalWindow::brokenWords(columns, {splits.front()})
        << filler.leftJustified(columns - 6, u' ') + QStringLiteral("lakes otters play in the reeds.")
        << filler.leftJustified(columns - 5, u' ') + QStringLiteral("ponds herons wade.")
        << filler.leftJustified(columns - 5, u' ') + QStringLiteral("calm.") << QStringLiteral("swans glide by.")
        << filler.leftJustified(columns - 5, u' ') + QStringLiteral("warm?") << QStringLiteral("geese fly south.")
        << filler.leftJustified(columns - 5, u' ') + QStringLiteral("cold!") << QStringLiteral("owls hunt late.");
}

void readEveryWord(const char *name, const QString &program, const QStringList &arguments,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                   QStringList (*compose)(int columns) = withBrokenWords)
{
    TerminalWindow terminal;
    ASSERT_TRUE(terminal.start(program, arguments, compose, environment)) << qPrintable(terminal.error());
    Testing::await(TextRecognizer::warmUp());

    // A piece is right when nothing or the whole word is read; a row's first word when it is read.
    Tally halves;
    Tally rowStarts;
    Tally others;
    int lastRow = -1;
    for (const TerminalWindow::Word &word : terminal.words()) {
        const bool firstInRow = word.row != lastRow;
        lastRow = word.row;
        if (word.text.size() < 2 && !word.isHalf())
            continue;
        Tally &tally = word.isHalf() ? halves : firstInRow ? rowStarts : others;
        for (const QPoint at : word.points()) {
            const auto read = screenTextWord(at);
            const QString where =
                QStringLiteral("%1 (row %2) at %3,%4").arg(word.text).arg(word.row).arg(at.x()).arg(at.y());
            if (word.isHalf() ? (!read || *read == word.whole) : read == word.text)
                ++tally.right;
            else if (!read) {
                ++tally.nothing;
                tally.nothings << where;
            } else {
                ++tally.wrong;
                tally.wrongs << where + QStringLiteral(" read as ") + *read;
            }
        }
    }
    print(name, "broken words' pieces", halves);
    print(name, "rows' first words", rowStarts);
    print(name, "other words", others);
    for (const Tally *t : {&halves, &rowStarts, &others})
        EXPECT_EQ(t->wrong, 0) << qPrintable(t->wrongs.join(QLatin1Char('\n')));
    EXPECT_EQ(rowStarts.nothing, 0) << "a row's first word under a row that does not run on is read: "
                                    << qPrintable(rowStarts.nothings.join(QStringLiteral(", ")));
    EXPECT_GT(others.right, 2 * others.nothing);
}

} // namespace

TEST(TerminalWraps, Xterm)
{
    readEveryWord("xterm", QStringLiteral("xterm"), {QStringLiteral("-u8"), QStringLiteral("-geometry"), "100x24+0+0"});
}

TEST(TerminalWraps, XtermWithItsScrollBarAtTheRight)
{
    readEveryWord("xterm -sb -rightbar", QStringLiteral("xterm"),
                  {QStringLiteral("-u8"), QStringLiteral("-sb"), QStringLiteral("-rightbar"),
                   QStringLiteral("-geometry"), "100x24+0+0"});
}

TEST(TerminalWraps, Konsole)
{
    readEveryWord("konsole", QStringLiteral("konsole"), {QStringLiteral("--nofork")});
}

TEST(TerminalWraps, QTerminal)
{
    // Its settings in a folder of its own, so that it starts with its defaults; placed by the table.
    const struct
    {
        const char *name;
        QStringList arguments;
    } placings[] = {
        {"qterminal", {}},
        {"qterminal at x = 0", {QStringLiteral("-geometry"), QStringLiteral("600x560+0+0")}},
        {"qterminal at x = 200", {QStringLiteral("-geometry"), QStringLiteral("600x560+200+0")}},
    };
    for (const auto &placing : placings) {
        SCOPED_TRACE(placing.name);
        QTemporaryDir config;
        ASSERT_TRUE(config.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        readEveryWord(placing.name, QStringLiteral("qterminal"), placing.arguments, environment);
    }
}

TEST(TerminalWraps, RowsAfterABreakAtASpaceStartWithAWholeWord)
{
    readEveryWord("xterm, broken at spaces", QStringLiteral("xterm"),
                  {QStringLiteral("-u8"), QStringLiteral("-geometry"), "100x24+0+0"},
                  QProcessEnvironment::systemEnvironment(), brokenAtSpaces);
    // Without the size it shows over its rows for a while after it opens, which would hide some
    // of them as they are found.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("qterminal.org")));
    QFile settings(config.filePath(QStringLiteral("qterminal.org/qterminal.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nshowTerminalSizeHint=false\n");
    settings.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    readEveryWord("qterminal at x = 0, broken at spaces", QStringLiteral("qterminal"),
                  {QStringLiteral("-geometry"), QStringLiteral("600x560+0+0")}, environment, brokenAtSpaces);
}

TEST(TerminalWraps, Xterms9x15FontStartsRowsAndSentencesWhereTheyStart)
{
    // 9 x 15 sets its rows closer than two characters, so the foot of the row two above lies in a
    // band two characters high over a line; a longer row there must not be taken for the row above,
    // whose full stop ends the sentence before the line. Its "f" is a stem a cross-bar meets, not a
    // text cursor, however many cross-bars stand near it: a row after a break at a space that starts
    // with one is read, its sentence marked as begun above.
    const auto compose = [](int columns) {
        return TerminalWindow::brokenWords(columns, {{QStringLiteral("seaweed"), 3}})
            << QStringList {QStringLiteral("Gulls glide over the busy quay, past the shipping jetty and the crane."),
                            QStringLiteral("Rain kept up."), QStringLiteral("The ducks bob by the lock."),
                            QStringLiteral("Boats rest").leftJustified(columns - 4, u' ')
                                + QStringLiteral("nets for fifty terns to rest.")};
    };
    TerminalWindow terminal;
    ASSERT_TRUE(terminal.start(QStringLiteral("xterm"),
                               {QStringLiteral("-u8"), QStringLiteral("-fn"), QStringLiteral("9x15"),
                                QStringLiteral("-geometry"), QStringLiteral("90x16+0+0")},
                               compose))
        << qPrintable(terminal.error());
    Testing::await(TextRecognizer::warmUp());
    const std::map<QString, QString> sentences {
        {QStringLiteral("The"), QStringLiteral("The ducks bob by the lock.")},
        {QStringLiteral("lock"), QStringLiteral("The ducks bob by the lock.")},
        {QStringLiteral("for"), QStringLiteral("\u2026for fifty terns to rest.")},
        {QStringLiteral("fifty"), QStringLiteral("\u2026for fifty terns to rest.")},
    };
    for (const auto &[text, sentence] : sentences) {
        const auto word = std::find_if(terminal.words().begin(), terminal.words().end(),
                                       [&](const TerminalWindow::Word &w) { return w.text == text; });
        ASSERT_NE(word, terminal.words().end()) << qPrintable(text);
        const auto hit = Testing::screenTextAt(QRectF(word->box).center());
        ASSERT_TRUE(hit) << qPrintable(text) << " not read";
        EXPECT_EQ(hit->text.toStdString(), text.toStdString());
        EXPECT_EQ(hit->context.value_or(QString()).toStdString(), sentence.toStdString());
    }
}

TEST(TerminalWraps, Urxvt)
{
    readEveryWord("urxvt", QStringLiteral("urxvt"), {QStringLiteral("-geometry"), QStringLiteral("80x24+0+0")});
}

TEST(TerminalWraps, AScrolledTerminalsTopRowIsNeverReadAsAWord)
{
    // 40 columns and 5 rows: "password" breaks after "pass", and the lines, an empty row and the
    // cursor's take two rows more than the terminal has, so its top row starts with "word".
    const QStringList lines {QStringLiteral("Lanterns glow by the quay."),
                             QStringLiteral("Boats rest by the old quay").leftJustified(36, u' ')
                                 + QStringLiteral("password is kept."),
                             QStringLiteral("Gulls sleep."), QStringLiteral("Sailors mend their nets.")};
    Testing::Xterm terminal;
    ASSERT_TRUE(terminal.start(40, 5, QPoint(0, 0), lines)) << "xterm must be installed";
    Testing::await(TextRecognizer::warmUp());
    ASSERT_EQ(terminal.words().front().text, QStringLiteral("password"));
    const QRect top = terminal.words().front().box;
    ASSERT_EQ(top.width(), 4 * Testing::Xterm::cellWidth) << "the top row starts with the rest of the word";
    for (const int x : {top.left() + 3, top.center().x(), top.right() - 3}) {
        const auto read = screenTextWord(QPoint(x, top.center().y()));
        EXPECT_TRUE(!read || *read == QStringLiteral("password")) << "read as " << qPrintable(*read);
    }
    // The row under it starts a line, under a row that ends short: its first word is read.
    const auto gulls = std::find_if(terminal.words().begin(), terminal.words().end(),
                                    [](const Testing::Xterm::Word &w) { return w.text == QStringLiteral("Gulls"); });
    ASSERT_NE(gulls, terminal.words().end());
    EXPECT_EQ(screenTextWord(QRectF(gulls->box).center()), QStringLiteral("Gulls"));
}

TEST(TerminalWraps, ATerminalWithItsLastRowsEmptyReadsItsTopRowsFirstWordInLowerCase)
{
    // Nothing has scrolled off the top of a terminal whose text ends above its last rows: its top
    // row's first word is whole, however it starts; so too in the session that runs this test again
    // under a window manager, which frames the terminal with a title bar and a handle.
    ASSERT_EQ(Testing::windowManagerReady(), qEnvironmentVariable("LUMIVOX_SESSION_WM") == QLatin1String("1"));
    for (const char *geometry : {"-u8 -geometry 40x12+0+0", "-u8 -fn 10x20 -geometry 60x8+0+0"}) {
        TerminalWindow terminal;
        ASSERT_TRUE(terminal.start(QStringLiteral("xterm"), QString::fromLatin1(geometry).split(u' '), [](int columns) {
            return QStringList {QStringLiteral("otters play in the reeds by the mill.")}
            << TerminalWindow::brokenWords(columns, {{QStringLiteral("sunflower"), 3}});
        })) << qPrintable(terminal.error());
        Testing::await(TextRecognizer::warmUp());
        const TerminalWindow::Word &top = terminal.words().front();
        ASSERT_EQ(top.text, QStringLiteral("otters"));
        for (const QPoint at : top.points())
            EXPECT_EQ(screenTextWord(at), QStringLiteral("otters")) << geometry << " at " << at.x();
    }
}

TEST(TerminalWraps, AWordIsReadAsTheScreenShowsItOnceRecognised)
{
    // The terminal goes on drawing while a word captured from it is recognised: a word that stayed
    // is read whatever was drawn beside it (a line printed under it, the cursor put on it), and
    // where the page moved under it the word there now is read, never the one that went.
    const QString gulls = QStringLiteral("Gulls sleep on the warm harbour wall.");
    for (const auto &[bytes, hovered, now] :
         {std::tuple {"\033[1AFrost covered the fields.\n\033[5;3H", "Gulls", "Gulls"},
          std::tuple {"\033[S", "Sailors", "Gulls"}}) {
        TerminalWindow terminal;
        ASSERT_TRUE(terminal.start(QStringLiteral("xterm"), {QStringLiteral("-u8")}, [&](int columns) {
            return TerminalWindow::brokenWords(columns, {{QStringLiteral("sunflower"), 3}}) << gulls;
        })) << qPrintable(terminal.error());
        const auto word = std::find_if(terminal.words().begin(), terminal.words().end(),
                                       [&](const TerminalWindow::Word &w) { return w.text == QLatin1String(hovered); });
        ASSERT_NE(word, terminal.words().end());
        const QPointF at = QRectF(word->box).center();
        const auto captured =
            Testing::await(ScreenCaptureService().captureRegion(at, WindowLookup::window(at), {640, 80}));
        ASSERT_TRUE(captured.result && terminal.write(bytes)) << qPrintable(terminal.error());
        const auto hit = Testing::await(TextRecognizer::recognizeWord(*captured.result));
        EXPECT_EQ(hit ? hit->text : QString(), QLatin1String(now)) << bytes;
        // The row above goes on into its row.
        EXPECT_EQ(hit ? hit->context : std::nullopt, QChar(0x2026) + gulls) << bytes;
    }
}

TEST(TerminalWraps, XtermsOwnFontKeepsFullStopsAndCapitalsAndItsCursorIsNeverInk)
{
    // xterm's own 6 x 13 font draws a full stop as a small diamond, hardly unlike its comma. Its
    // cursor is a block: hollow while the window has no focus, filled with its letter inverted once
    // the pointer is in the window. Every word is read right (its capital too) or not at all, and
    // the sentence of a word read is that sentence, whole, or cut where the cursor stands and
    // marked "…" there. A plain capital (an "A" or an "O", whose tops the accented model may take
    // for accents, an "O" it may take for a "D", a "V" for a "Y"), and a w, an M the models may take
    // for a u, an H, are read on every row the cursor is not on.
    const QStringList lines {QStringLiteral("Oslo sleeps under snow. Ships wait in the bay."),
                             QStringLiteral("Every evening the girl reads by the window."),
                             QStringLiteral("Marta bakes bread. Vienna keeps its old cafes."),
                             QStringLiteral("Lisbon hums at night, and the trams rattle by."),
                             QStringLiteral("Otters nap in Ottawa. Anna and Oscar visit Avila in April."),
                             QStringLiteral("Our boat drifts down the Ouse."),
                             QStringLiteral("Owen and his owlets fly to Munich.")};
    const QStringList capitals {QStringLiteral("Otters"), QStringLiteral("Ottawa"), QStringLiteral("Anna"),
                                QStringLiteral("Oscar"),  QStringLiteral("Avila"),  QStringLiteral("April"),
                                QStringLiteral("Vienna"), QStringLiteral("Our"),    QStringLiteral("Ouse"),
                                QStringLiteral("Owen"),   QStringLiteral("owlets"), QStringLiteral("Munich")};
    const QStringList sentences {QStringLiteral("Oslo sleeps under snow."),
                                 QStringLiteral("Ships wait in the bay."),
                                 QStringLiteral("Every evening the girl reads by the window."),
                                 QStringLiteral("Marta bakes bread."),
                                 QStringLiteral("Vienna keeps its old cafes."),
                                 QStringLiteral("Lisbon hums at night, and the trams rattle by."),
                                 QStringLiteral("Otters nap in Ottawa."),
                                 QStringLiteral("Anna and Oscar visit Avila in April."),
                                 QStringLiteral("Our boat drifts down the Ouse.")};
    const QString ellipsis(QChar(0x2026));
    const struct
    {
        const char *name;
        std::optional<QPoint> cursor; // its cell; none: under the text
        bool focused;
    } states[] = {
        {"the cursor under the text", std::nullopt, false},
        {"a hollow cursor on a letter inside a word", QPoint(18, 1), false},
        {"a filled cursor on a letter inside a word", QPoint(18, 1), true},
        {"a hollow cursor before a word", QPoint(5, 2), false},
        {"a filled cursor before a word", QPoint(5, 2), true},
        {"a filled cursor on a row's first letter", QPoint(0, 2), true},
    };
    for (const auto &state : states) {
        SCOPED_TRACE(state.name);
        Testing::Xterm terminal;
        ASSERT_TRUE(terminal.start(60, 10, QPoint(0, 0), lines, state.cursor)) << "xterm must be installed";
        if (state.focused) {
            ASSERT_TRUE(terminal.focusUntilCursorFilled());
        }
        Testing::await(TextRecognizer::warmUp());
        int right = 0;
        int nothing = 0;
        for (const auto &word : terminal.words()) {
            const auto hit = Testing::screenTextAt(QRectF(word.box).center());
            const bool onCursorsRow = state.cursor && word.box.top() / Testing::Xterm::cellHeight == state.cursor->y();
            EXPECT_TRUE(hit || onCursorsRow || !capitals.contains(word.text)) << qPrintable(word.text) << " not read";
            if (!hit) {
                ++nothing;
                continue;
            }
            EXPECT_EQ(hit->text, word.text);
            right += hit->text == word.text;
            ASSERT_TRUE(hit->context) << qPrintable(word.text);
            // Only the word under the pointer is read again: another word of its sentence may be a
            // letter off.
            if (word.box.top() / Testing::Xterm::cellHeight == lines.size() - 1) {
                EXPECT_TRUE(hit->context->contains(word.text)) << qPrintable(*hit->context);
                continue;
            }
            // Whole, or a piece of it marked where it is cut, on the cursor's row only.
            QString piece = *hit->context;
            const bool cutBefore = piece.startsWith(ellipsis);
            const bool cutAfter = piece.endsWith(ellipsis);
            piece.remove(ellipsis);
            const bool holds = std::any_of(sentences.begin(), sentences.end(), [&](const QString &sentence) {
                if (!sentence.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(word.text))))
                    return false;
                if (*hit->context == sentence)
                    return true;
                return onCursorsRow && sentence.contains(piece) && (cutBefore || sentence.startsWith(piece))
                    && (cutAfter || sentence.endsWith(piece));
            });
            EXPECT_TRUE(holds) << qPrintable(word.text + QStringLiteral(": ") + *hit->context);
        }
        std::printf("[tally] %s: right %d, nothing %d\n", state.name, right, nothing);
        std::fflush(stdout);
        EXPECT_GT(right, 3 * nothing);
    }
}

TEST(TerminalWraps, EachRowsMarksAreTheMarksItShowsInBitmapAndSmoothFonts)
{
    // Commas, a semicolon and a colon inside rows, and rows that end in one (or a full stop) with the
    // next row going on, in xterm's own 6 x 13 (a full stop the engine reads as a comma, a semicolon
    // it is unsure of), 7 x 14 (a comma nearly as round as a full stop), urxvt's and a smooth font:
    // every word read comes with its row's marks as the row shows them, the sentence cut and marked
    // only where the row goes on. Each row's sentence as read, after the broken word's rows:
    const QStringList rows {QStringLiteral("Gulls sleep."),
                            QStringLiteral("Nobody minded much; the bakery stayed open, and the soup was hot."),
                            QStringLiteral("Their catch was small: a few crabs, two eels and a bucket of sprats."),
                            QStringLiteral("Boats rest by the harbour,\u2026"),
                            QStringLiteral("\u2026and gulls cried."),
                            QStringLiteral("Boats rest by the soup;\u2026"),
                            QStringLiteral("\u2026the bread was warm."),
                            QStringLiteral("Boats rest by the catch:\u2026"),
                            QStringLiteral("\u2026an eel."),
                            QStringLiteral("Boats rest by the quay."),
                            QStringLiteral("The tide turned.")};
    const auto compose = [&](int columns) {
        QStringList lines = TerminalWindow::brokenWords(columns, {{QStringLiteral("seaweed"), 3}}) << rows.mid(0, 3);
        for (qsizetype i = 3; i < rows.size(); i += 2) {
            const QString end = rows[i].section(u' ', -1).remove(QChar(0x2026));
            lines << QStringLiteral("Boats rest by the").leftJustified(columns - int(end.size()), u' ') + end
                    + QString(rows[i + 1]).remove(QChar(0x2026));
        }
        return lines;
    };
    for (const char *command : {"xterm -u8 -geometry 90x20+0+0", "xterm -u8 -fn 7x14 -geometry 90x20+0+0",
                                "urxvt -geometry 90x20+0+0", "xterm -u8 -fa monospace -fs 11 -geometry 90x20+0+0"}) {
        SCOPED_TRACE(command);
        const QStringList arguments = QString::fromLatin1(command).split(u' ');
        TerminalWindow terminal;
        ASSERT_TRUE(terminal.start(arguments.front(), arguments.mid(1), compose)) << qPrintable(terminal.error());
        Testing::await(TextRecognizer::warmUp());
        int read = 0;
        int words = 0;
        for (const TerminalWindow::Word &word : terminal.words()) {
            if (word.row < 5)
                continue;
            // A row's first word, and each word with a mark.
            const QString &row = rows[word.row - 4];
            if (word.column > 0 && !row.contains(QRegularExpression(word.text + QStringLiteral("[,.;:]"))))
                continue;
            const auto hit = Testing::screenTextAt(QRectF(word.box).center());
            ++words;
            read += hit && hit->text == word.text;
            static const QRegularExpression notMarks(QStringLiteral("[\\p{L}\\p{N}\\s']"));
            EXPECT_TRUE(!hit || hit->text == word.text) << qPrintable(hit->text);
            EXPECT_EQ((hit ? hit->context.value_or(QString()) : QString(row)).remove(notMarks).toStdString(),
                      QString(row).remove(notMarks).toStdString())
                << qPrintable(word.text + QStringLiteral(": ") + hit->context.value_or(QString()));
        }
        EXPECT_GE(read * 4, words * 3) << read << " of " << words << " read";
    }
}
