#include "Services/Detection/TextArea.h"

#include "Support/TestSupport.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>

using namespace Lumivox;

namespace {

enum class Cursor { none, filledBlock, hollowBlock, underline, bar, editorBar };

// Three rows of text in a monospaced font as a terminal or an editor draws them, and the same with
// a text cursor at a cell of the middle row or of the row under it (a terminal's cursor waits there).
struct Drawn
{
    QImage plain;
    QImage withCursor;
};

Drawn draw(const QFont &font, QRgb ground, QRgb ink, const QStringList &rows, Cursor cursor, int row, int column)
{
    const QFontMetrics metrics(font);
    const int cellWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    const int cellHeight = metrics.height();
    const QPoint origin(6, 4);
    QImage image(origin.x() * 2 + 60 * cellWidth, origin.y() * 2 + int(rows.size()) * cellHeight, QImage::Format_RGB32);
    const auto cellAt = [&](int r, int c) {
        return QRect(origin + QPoint(c * cellWidth, r * cellHeight), QSize(cellWidth, cellHeight));
    };
    const auto text = [&](QPainter &p, int r, int c, const QString &s, QRgb colour) {
        p.setPen(QColor(colour));
        p.drawText(cellAt(r, c).left(), cellAt(r, c).top() + metrics.ascent(), s);
    };
    image.fill(ground);
    {
        QPainter p(&image);
        p.setFont(font);
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c)
                text(p, r, c, rows[r].mid(c, 1), ink);
        }
    }
    Drawn d {image, image.copy()};
    QPainter p(&d.withCursor);
    p.setFont(font);
    const QRect cell = cellAt(row, column);
    const QString letter = column < rows[row].size() ? rows[row].mid(column, 1) : QString();
    switch (cursor) {
    case Cursor::none:
        break;
    case Cursor::filledBlock: // the letter under it in the ground's colour
        p.fillRect(cell, QColor(ink));
        text(p, row, column, letter, ground);
        break;
    case Cursor::hollowBlock:
        p.setPen(QColor(ink));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        break;
    case Cursor::underline:
        p.fillRect(QRect(cell.left(), cell.bottom() - 1, cellWidth, 2), QColor(ink));
        break;
    case Cursor::bar:
        p.fillRect(QRect(cell.left() - 1, cell.top(), 2, cellHeight), QColor(ink));
        break;
    case Cursor::editorBar: { // where the letter starts, the letter in the ground's colour where they cross
        const QRect bar(cell.left(), cell.top(), 2, cellHeight);
        p.fillRect(bar, QColor(ink));
        p.setClipRect(bar);
        text(p, row, column, letter, ground);
        break;
    }
    }
    return d;
}

// Pixels that differ as ink from ground does.
int differing(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            n += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > TextArea::inkContrast;
    }
    return n;
}

// A word in a bitmap font of five-pixel glyphs in six-pixel cells, black on white, its cells' tops
// at (4, 4).
QImage inBitmapFont(const std::map<QChar, QStringList> &glyphs, const QString &word)
{
    QImage image(8 + 6 * int(word.size()), 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QStringList &rows = glyphs.at(word[i]);
        for (int y = 0; y < rows.size(); ++y) {
            for (int x = 0; x < 5; ++x) {
                if (rows[y][x] == u'#')
                    image.setPixel(4 + 6 * int(i) + x, 4 + y, qRgb(0, 0, 0));
            }
        }
    }
    return image;
}

} // namespace

TEST(TextArea, ATextCursorIsNeverInkWhereverItStandsAndNoLetterIsTakenForOne)
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QFont large = fixed;
    large.setPixelSize(20);
    QFont small = fixed;
    small.setPixelSize(11);
    const struct
    {
        const char *name;
        QFont font;
        QRgb ground;
        QRgb ink;
    } looks[] = {
        {"dark on light", fixed, qRgb(255, 255, 255), qRgb(0, 0, 0)},
        {"light on dark, large", large, qRgb(35, 38, 39), qRgb(230, 230, 230)},
        {"green on black, small", small, qRgb(0, 0, 0), qRgb(0, 205, 0)},
    };
    const QStringList rows {QStringLiteral("Every lantern glows by the quay and the old wall."),
                            QStringLiteral("El girl canta una cancion, Munich es lejos."),
                            QStringLiteral("Ill I lull LEZ E a - b = c x (y) {z} tall The Ode.")};
    // Column 3 of row 1 is the "g" of "girl", 2 the blank before it; row 2 holds letters that
    // look most like a cursor, and no cursor.
    const struct
    {
        Cursor cursor;
        int row;
        int column;
        const char *where;
    } cases[] = {
        {Cursor::none, 1, 0, "no cursor"},
        {Cursor::filledBlock, 1, 3, "a filled block on a letter of a word"},
        {Cursor::filledBlock, 1, 2, "a filled block before a word"},
        {Cursor::filledBlock, 1, 0, "a filled block on a row's first letter"},
        {Cursor::filledBlock, 0, 50, "a filled block after a row's last word"},
        {Cursor::hollowBlock, 1, 3, "a hollow block on a letter of a word"},
        {Cursor::hollowBlock, 1, 2, "a hollow block before a word"},
        {Cursor::underline, 1, 4, "an underline under a letter of a word"},
        {Cursor::underline, 1, 2, "an underline before a word"},
        {Cursor::bar, 1, 4, "a bar in a word"},
        {Cursor::bar, 1, 3, "a bar before a word"},
        {Cursor::bar, 0, 0, "a bar before a row's first word"},
        {Cursor::editorBar, 1, 10, "an editor's bar over the first stem of an n"},
        {Cursor::editorBar, 0, 24, "an editor's bar over the stem of an h"},
        {Cursor::editorBar, 0, 11, "an editor's bar over the stem of an r"},
        {Cursor::editorBar, 1, 18, "an editor's bar before a word's c"},
        {Cursor::editorBar, 1, 3, "an editor's bar before a word's g"},
    };
    for (const auto &look : looks) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(look.name) + ", " + c.where);
            const Drawn d = draw(look.font, look.ground, look.ink, rows, c.cursor, c.row, c.column);
            const QPoint pointer(d.plain.width() / 2, d.plain.height() / 2);
            const TextArea::Area area = TextArea::find(d.withCursor, d.withCursor.rect(), std::nullopt, pointer);
            const QImage out = TextArea::withoutTextCursor(d.withCursor, area);
            // The letters as drawn without the cursor, but for a few pixels of a letter touching a frame.
            EXPECT_LE(differing(out, d.plain), 4);
        }
    }
}

TEST(TextArea, TheRowAbovesLastWordIsItsOwnWhereRowsAreSetCloserThanTwoCharacters)
{
    // Rows two lines of ground apart, in cells wider than the letters (as a bitmap terminal font's):
    // the row two above is longer, and its tails reach into a band two characters high over the
    // line. The row above ends where its own ink does, with its full stop.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(14);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    const QFontMetrics metrics(font);
    const double pitch = metrics.horizontalAdvance(QStringLiteral("MMMMMMMMMM")) / 10.0;
    const QStringList rows {QStringLiteral("Gulls dip past the shipping jetty by the grey quay, gaping."),
                            QStringLiteral("Rain kept on."), QStringLiteral("The ducks bob by the lock.")};
    const auto drawn = [&](int rowHeight) {
        QImage image(8 + int(60 * pitch), 8 + int(rows.size()) * rowHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        for (int r = 0; r < rows.size(); ++r)
            p.drawText(4, 4 + r * rowHeight + metrics.ascent(), rows[r]);
        return image;
    };
    // Each row's ink, told apart by the lines of ground between them.
    const auto inksOf = [](const QImage &image) {
        const auto inkIn = [&](int top, int bottom) {
            QRect ink;
            for (int y = top; y <= bottom; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 128)
                        ink |= QRect(x, y, 1, 1);
            return ink;
        };
        std::vector<QRect> inks;
        for (int y = 0, top = -1; y <= image.height(); ++y) {
            const bool ink = y < image.height() && !inkIn(y, y).isEmpty();
            if (ink && top < 0)
                top = y;
            if (!ink && top >= 0) {
                inks.push_back(inkIn(top, y - 1));
                top = -1;
            }
        }
        return inks;
    };
    const QRect row = inksOf(drawn(3 * metrics.height())).front();
    const QImage image = drawn(row.height() + 2);
    const std::vector<QRect> inks = inksOf(image);
    ASSERT_EQ(inks.size(), 3U) << "the rows must be parted by ground";
    ASSERT_LE(inks[2].top() - std::max(inks[2].height(), int(std::lround(2 * pitch))), inks[0].bottom())
        << "the row two above must reach into the band";
    const TextArea::Area area = TextArea::find(image, image.rect(), std::nullopt, inks[2].center());
    const TextArea::Neighbours next = TextArea::neighbours(image, area, inks[2], pitch);
    ASSERT_TRUE(next.above);
    EXPECT_TRUE(inks[1].contains(next.aboveEnd)) << "the row above's last word lies in its own ink";
    EXPECT_EQ(next.aboveEnd.right(), inks[1].right());
    EXPECT_TRUE(TextArea::endsWithADot(image, area, next.aboveEnd));
}

TEST(TextArea, AFaintRuleEndsTheAreaBeforeWhatStandsBesideTheText)
{
    // An editor's minimap beside its text, behind a rule a few greys off the ground: the row it
    // highlights (the text cursor's) crosses the rule in a like grey, where the rule is darker, and
    // the minimap's frame meets the rule beside the highlight. Its small copy of the text stands level
    // with the rows; none of it is the pane's text.
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QStringList rows {QStringLiteral("Lamps glow by the quay."), QStringLiteral("Gulls sleep on the wall."),
                            QStringLiteral("Boats rest in the bay."), QStringLiteral("Nets dry in the sun.")};
    QImage image = draw(font, qRgb(255, 255, 255), qRgb(0, 0, 0), rows, Cursor::none, 0, 0).plain;
    const int rule = image.width() - 60;
    const int row = QFontMetrics(font).height();
    QPainter p(&image);
    p.fillRect(QRect(0, 4, rule, row), QColor(248, 247, 246));
    p.fillRect(QRect(rule, 0, 1, image.height()), QColor(246, 246, 246));
    p.fillRect(QRect(rule, 4, 1, row), QColor(185, 185, 185));
    p.fillRect(QRect(rule + 1, row, 50, row), QColor(61, 174, 233));
    for (int y = 8; y < image.height(); y += 3)
        p.fillRect(QRect(rule + 8, y, 30, 1), QColor(99, 119, 131));
    p.end();
    for (int r = 0; r < rows.size(); ++r)
        EXPECT_LT(TextArea::find(image, image.rect(), std::nullopt, QPoint(40, 4 + row * r + row / 2)).rect.right(),
                  rule);
}

TEST(TextArea, AMarkIsWhatItsInkShowsInABitmapFontAndInSmoothOnes)
{
    // xterm's 6 x 13, a row above the small letters first: the full stop is a cross centred on the
    // line the letters stand on, the comma a dot with a tail down to the left; a colon and a semicolon
    // stand under such a cross at the small letters' top. "p" stands a pixel above that line and
    // reaches below it, so a word of them hardly shows the line.
    const std::map<QChar, QStringList> glyphs {
        {u'p', {".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
        {u'e', {".....", ".###.", "#...#", "#####", "#....", "#...#", ".###.", ".....", "....."}},
        {u'o', {".....", ".###.", "#...#", "#...#", "#...#", "#...#", ".###.", ".....", "....."}},
        {u'n', {".....", "#.##.", "##..#", "#...#", "#...#", "#...#", "#...#", ".....", "....."}},
        {u'.', {".....", ".....", ".....", ".....", ".....", "..#..", ".###.", "..#..", "....."}},
        {u',', {".....", ".....", ".....", ".....", ".....", "..##.", "..#..", ".#...", "....."}},
        {u':', {"..#..", ".###.", "..#..", ".....", ".....", "..#..", ".###.", "..#..", "....."}},
        {u';', {"..#..", ".###.", "..#..", ".....", ".....", "..##.", "..#..", ".#...", "....."}},
    };
    for (const char *word : {"pep.", "pep,", "open.", "open,", "nope.", "open:", "pep;", "nope;"}) {
        SCOPED_TRACE(word);
        const QString text = QString::fromLatin1(word);
        const QImage image = inBitmapFont(glyphs, text);
        TextArea::Area area;
        area.rect = image.rect();
        const QRect ink(4, 4, 6 * int(text.size()) - 1, 9);
        EXPECT_EQ(TextArea::markAtEnd(image, area, ink), std::optional(text.back()));
        EXPECT_EQ(TextArea::endsWithADot(image, area, ink), text.back() == u'.');
    }
    // Smooth fonts at the sizes editors and terminals use: a mark is never taken for another, and
    // from 12 pixels on a monospaced font's are all told.
    for (const auto &family : {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans")}) {
        for (int size = 9; size <= 22; ++size) {
            QFont font(family);
            font.setPixelSize(size);
            const QFontMetrics metrics(font);
            for (const QChar mark : QStringView(u",.;:")) {
                SCOPED_TRACE(QStringLiteral("%1 %2: %3").arg(family).arg(size).arg(mark).toStdString());
                const QString text = QStringLiteral("Lamps hum") + mark;
                QImage image(metrics.horizontalAdvance(text) + 12, metrics.height() + 8, QImage::Format_RGB32);
                image.fill(Qt::white);
                QPainter p(&image);
                p.setFont(font);
                p.drawText(6, 4 + metrics.ascent(), text);
                p.end();
                TextArea::Area area;
                area.rect = image.rect();
                const auto read = TextArea::markAtEnd(image, area, image.rect().adjusted(1, 1, -1, -1));
                EXPECT_TRUE(read == mark || (!read && (size < 12 || family.endsWith(u"Sans"))));
            }
        }
    }
}

TEST(TextArea, TheStrokesOfAFirstCapitalTellTheCapitalsABitmapFontDrawsAlike)
{
    // Capitals of nine rows on the line the small letters stand on: D's stem fills its left
    // corners where O curves, Q's tail goes below the line, Y stands on a stem where V comes to a
    // point. Each is followed by "ldnun", whose tall and small letters the capital is measured by; a
    // small "p", as high with its tail as a capital, is none of them. Other letters such a font draws
    // alike are told by the strokes that cross them.
    const std::map<QChar, QStringList> glyphs {
        {u'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", "....."}},
        {u'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "####.", "....."}},
        {u'Q', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#.#.#", "#..##", ".####", "....#"}},
        {u'V', {"#...#", "#...#", "#...#", ".#.#.", ".#.#.", ".#.#.", ".#.#.", "..#..", "..#..", "....."}},
        {u'Y', {"#...#", "#...#", ".#.#.", ".#.#.", "..#..", "..#..", "..#..", "..#..", "..#..", "....."}},
        {u'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", "....."}},
        {u'd', {"....#", "....#", "....#", ".####", "#...#", "#...#", "#...#", "#...#", ".####", "....."}},
        {u'n', {".....", ".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#", "#...#", "....."}},
        {u'u', {".....", ".....", ".....", "#...#", "#...#", "#...#", "#...#", "#..##", ".##.#", "....."}},
        {u'p', {".....", ".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}},
        {u'H', {"#...#", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", "#...#", "....."}},
        {u'M', {"#...#", "#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#", "#...#", "....."}},
        {u'w', {".....", ".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#.", "....."}},
        {u'm', {".....", ".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#", "#...#", "....."}},
        {u'.', {".....", ".....", ".....", ".....", ".....", ".....", ".....", ".##..", ".##..", "....."}},
    };
    const struct
    {
        QChar first;
        QStringView alike;
        std::optional<QChar> capital;
    } cases[] = {{u'O', u"ODQ0", u'O'}, {u'D', u"ODQ0", u'D'}, {u'Q', u"ODQ0", u'Q'},
                 {u'V', u"VY", u'V'},   {u'Y', u"VY", u'Y'},   {u'p', u"ODQ0", std::nullopt}};
    for (const auto &c : cases) {
        const QString word = QString(c.first) + QStringLiteral("ldnun");
        SCOPED_TRACE(word.toStdString());
        const QImage image = inBitmapFont(glyphs, word);
        TextArea::Area area;
        area.rect = image.rect();
        const QRect ink(4, 4, 6 * int(word.size()) - 1, 10);
        const TextArea::FirstGlyph first = TextArea::firstGlyph(image, area, ink, ink, 6);
        EXPECT_FALSE(first.marked);
        EXPECT_EQ(first.capitalAmong(c.alike), c.capital) << "a small letter is no capital";
    }

    // Letters drawn alike but for how many strokes cross them, each glyph counted; the full stop in
    // the word's box is no letter.
    const QString word = QStringLiteral("HwMunm.");
    const QImage image = inBitmapFont(glyphs, word);
    TextArea::Area area;
    area.rect = image.rect();
    const QRect ink(4, 4, 6 * int(word.size()) - 1, 10);
    EXPECT_EQ(TextArea::strokesAcross(image, area, ink, ink), (std::vector<int> {2, 3, 3, 2, 2, 3}));
}
