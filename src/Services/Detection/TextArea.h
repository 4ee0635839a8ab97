#pragma once

// The text area of the pane under the pointer in a captured strip of screen, told from its pixels
// alone, whatever program drew it: its rows lie between the borders above and below the pointer (a
// tool bar's edge, a frame), its columns between the borders beside it (a scroll bar, the gutter of
// an editor's line numbers, a pane's frame) or the window's edges, and one ground fills it. A
// terminal breaks a long line at the area's last column, inside a word if need be, and goes on at
// the next row's first; whether a row runs on so is told from the ink at those ends.
// Everything here is in image pixels (origin top-left, inclusive QRects).

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <optional>
#include <vector>

namespace Lumivox::TextArea {

/// Ink differs from the ground by more than this; smoothing at a glyph's edge may not.
constexpr int inkContrast = 64;

struct Area
{
    QRect rect;
    /// Whether a side of `rect` is the area's own end (a border, or the window's edge) rather than
    /// where the strip cuts it.
    bool leftIsEnd = false;
    bool rightIsEnd = false;
    /// The area's ground: its grey, and a pixel of it.
    int ground = 255;
    QRgb groundColour = qRgb(255, 255, 255);
    /// The image's pixels per point.
    double scale = 1;
};

/// Pixels of the window read beside the strip, placed in the strip image's pixels: its right end
/// (which lies to the strip's right), or its bottom (under the strip, in the strip's columns).
struct Beside
{
    QImage image;
    QRectF place;
};

/// The area around `pointer` within `region`, the part of the strip that is read. `window` is the
/// window's inside, which may reach beyond the image; `scale` is the image's pixels per point.
Area find(const QImage &image, const QRect &region, const std::optional<QRect> &window, QPoint pointer,
          double scale = 1);

/// The image with all of it outside the area painted with the area's ground: the engine then
/// reads neither a neighbouring pane, nor a tool bar's labels, nor a gutter's numbers into the
/// pointer's line, and letters near a border keep the margin of ground it reads best with. The
/// image itself where nothing is painted.
QImage paneOnly(const QImage &image, const QRect &region, const Area &area);

/// How a row of text meets the ends of its area.
struct RowEnds
{
    /// The row starts at the area's left end under a row that runs on to its right end, or where
    /// that cannot be told: its first word may be the rest of one.
    bool continuesAbove = false;
    /// `continuesAbove` says so only because the row is the area's first and a row may have gone
    /// off its top: the row above is not seen at all.
    bool aboveOutOfSight = false;
    /// The row runs on to the area's right end over a row that starts at its left end, or where
    /// that cannot be told: its last word may go on there.
    bool continuesBelow = false;
    /// Where its text may go on beyond what was read, at either side: a terminal's break, the
    /// strip's own edge cutting the row, or ink beside the line that the engine did not read.
    bool cutBefore = false;
    bool cutAfter = false;
    /// `cutBefore` as the row alone shows it, without what the rows above say.
    bool cutBeforeInRow = false;
    /// The row above holds ink in the window's end read beside the strip: what the strip shows of
    /// it is not its end. Its last word's ink is then `aboveEnd` in `besideImage`, the window's end.
    bool aboveRunsBeyond = false;
    QImage besideImage;
    QRect aboveEnd;

    QRect area;
    /// How near an end a word still reaches it: a character cell and a half.
    int reach = 0;

    /// The row's first word starts as only a word does (a capital, then small letters): a row that
    /// went off the area's top left no half of it there, nor a sentence that goes on into it.
    void startsWithAWholeWord()
    {
        if (!aboveOutOfSight)
            return;
        aboveOutOfSight = continuesAbove = false;
        cutBefore = cutBeforeInRow;
    }

    /// A word of the row (its ink) that may be half of one the terminal broke: the row's first
    /// word under a row that runs on, or its last over one that goes on.
    bool mayBeHalf(const QRect &word) const
    {
        return (continuesAbove && word.left() - area.left() <= reach)
            || (continuesBelow && area.right() - word.right() <= reach);
    }
};

/// `line` is the row's ink, `pitch` the width of one of its characters. `below` is the window's
/// bottom where the strip does not show it: the area's first row starts where a row went off its top
/// when the area may have scrolled, which it may once its last row holds ink (or where that cannot
/// be seen).
RowEnds rowEnds(const QImage &image, const Area &area, const QRect &line, double pitch,
                const std::optional<Beside> &beside, const std::optional<Beside> &below = std::nullopt);

/// The rows of text next to a line, as far as the area shows them.
struct Neighbours
{
    /// The row above holds text; `aboveEnd` is then the ink of its last word, where how that row
    /// ends can be read.
    bool above = false;
    QRect aboveEnd;
    /// The row below holds text, or lies past the area's end where nothing can tell.
    bool below = false;
};

/// `line` is the row's ink, `pitch` the width of one of its characters.
Neighbours neighbours(const QImage &image, const Area &area, const QRect &line, double pitch);

/// Where the text starts after an editor's line number that no border parts from it: the first
/// column past a band of ground that runs down the whole area, between ink at the line's start and
/// the rest of the line, a few characters from its start. `line` is the row's ink, `pitch` the
/// width of one of its characters. None where there is no such band.
std::optional<int> afterGutter(const QImage &image, const Area &area, const QRect &line, double pitch);

/// The mark that ends `line` (a line's ink, or a word's) as its ink shows it: a full stop (a dot on
/// the line its letters stand on), a comma (a dot whose tail reaches below that line), a colon or a
/// semicolon (the same under a dot at the height of the small letters). The engine takes a small
/// bitmap font's full stop for a comma and a terminal font's semicolon for a colon. None where the
/// last glyph is no such mark, or its ink cannot tell which. `glyph` is set to the mark's ink.
std::optional<QChar> markAtEnd(const QImage &image, const Area &area, const QRect &line, QRect *glyph = nullptr);
/// `markAtEnd` tells a full stop.
bool endsWithADot(const QImage &image, const Area &area, const QRect &line);

/// The first glyph of `word` (a word's ink on `line`, the row's, whose characters are `pitch` wide):
/// whether it has a mark over it, ink parted from the letter's body by ground (an accent, or the dot
/// of an "i") or reaching above the row's capitals; and whether its body stands taller than the
/// row's small letters, where that can be told. A glyph that cannot be measured counts as marked.
/// Of an unmarked glyph, the strokes that tell apart capitals a small bitmap font draws alike (O, D,
/// Q and a zero; V and Y), where they can be seen.
struct FirstGlyph
{
    bool marked = false;
    std::optional<bool> tall;
    struct Strokes
    {
        /// Ink in both its left corners: a stem (D), not a curve (O, Q).
        bool squareLeft = false;
        /// Ink below the line the row's letters stand on (Q's tail).
        bool belowTheLine = false;
        /// Its lower part is one narrow stroke (Y), not a point (V).
        bool onAStem = false;
    };
    std::optional<Strokes> strokes;

    /// Of `alike`, capitals one of which the engine may read for another, the one these strokes show;
    /// none where they are not seen or `alike` is not such a group.
    std::optional<QChar> capitalAmong(QStringView alike) const;
};
FirstGlyph firstGlyph(const QImage &image, const Area &area, const QRect &word, const QRect &line, double pitch);

/// Of each glyph of `word` (a word's ink on `line`, the row's), left to right, the most strokes one
/// row of pixels crosses: two in a u, an n or an H, three in a w, an m or an M, letters a small
/// bitmap font draws alike but for them. A glyph is a run of columns with ink: letters that touch
/// are one.
std::vector<int> strokesAcross(const QImage &image, const Area &area, const QRect &word, const QRect &line);

/// The image with a text cursor in the area painted out, wherever it stands: a block filled with
/// the ink (its letter drawn inverted in it, put back the right way round), a hollow block's frame,
/// an underline below a cell, or a bar of one to three pixels (an editor draws the letter it stands
/// on inverted where they cross, put back too); a block or a bar as high as its row,
/// from above where the letters beside it start to below the line they stand on.
/// The engine reads a letter the cursor touches as junk ("fjirl" for the "g" of "girl" under a block,
/// "jfhe" for "|The"), leaves the word out or merges the cursor into the letters of the row above.
/// A block of one colour is a blank: a terminal draws the letter under its cursor. The image itself
/// where there is no cursor. `hidden` is set to the cell (image pixels) of a hollow block whose
/// letter reaches its frame: its strokes on the frame are gone with it, and its word cannot be read.
QImage withoutTextCursor(const QImage &image, const Area &area, std::optional<QRect> *hidden = nullptr);

/// A rectangle normalised to the image (origin bottom-left) in the image's pixels.
QRect pixelRect(const QImage &image, const QRectF &normalised);
/// The other way round.
QRectF normalisedRect(const QImage &image, const QRect &pixels);

} // namespace Lumivox::TextArea
