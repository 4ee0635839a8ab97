#include "Services/Detection/TextArea.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace Lumivox::TextArea {

namespace {

// Two even lines of pixels whose tones differ by more than this meet at a border: the edge of a
// tool bar, a scroll bar or a gutter, which no line of text draws.
constexpr int borderContrast = 24;
// A column is told from a glyph's stroke only over more than a row of text or two: over fewer
// points of height the pane's sides are not looked for.
constexpr double columnSpanPoints = 30;
// A pane lower than a line of small text is no pane to read from.
constexpr int lowestPane = 8;
// A grey this much lighter or darker than the column before it makes a column a rule's.
constexpr int ruleContrast = 4;

QImage flat(const QImage &image)
{
    const auto format = image.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

QRgb pixelAt(const QImage &image, int x, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

// A line of pixels that is all one tone (within a little, for smoothing), and that tone: the
// median of the `total` greys counted.
std::optional<int> evenTone(const std::array<int, 256> &counts, int total)
{
    if (total < 1)
        return std::nullopt;
    int seen = 0;
    int median = 0;
    while (median < 255 && seen + counts[std::size_t(median)] <= total / 2)
        seen += counts[std::size_t(median++)];
    int near = 0;
    for (int g = std::max(0, median - 24); g <= std::min(255, median + 24); ++g)
        near += counts[std::size_t(g)];
    if (near * 20 < total * 19)
        return std::nullopt;
    return median;
}

std::optional<int> rowTone(const QImage &image, int y, int left, int right)
{
    std::array<int, 256> counts {};
    for (int x = left; x <= right; ++x)
        ++counts[std::size_t(qGray(pixelAt(image, x, y)))];
    return evenTone(counts, right - left + 1);
}

std::optional<int> columnTone(const QImage &image, int x, int top, int bottom)
{
    std::array<int, 256> counts {};
    for (int y = top; y <= bottom; ++y)
        ++counts[std::size_t(qGray(pixelAt(image, x, y)))];
    return evenTone(counts, bottom - top + 1);
}

bool meetAtBorder(const std::optional<int> &a, const std::optional<int> &b)
{
    return a && b && std::abs(*a - *b) > borderContrast;
}

// From `from` towards `to` (one step at a time), the first line that meets the next at a border;
// `tone` gives a line's tone. None when there is no border.
std::optional<int> firstBorder(int from, int to, const std::function<std::optional<int>(int)> &tone)
{
    const int step = to >= from ? 1 : -1;
    std::optional<int> previous = tone(from);
    for (int i = from; i != to; i += step) {
        const std::optional<int> next = tone(i + step);
        if (meetAtBorder(previous, next))
            return i;
        previous = next;
    }
    return std::nullopt;
}

// From `from` towards `to`, the last column before the first rule drawn down the pane through
// `pointerRow`: a column darker than the one before it (or lighter) on every row of a run at least
// `minimumSpan` long, as text, parted from the next row by ground, never is. A pane draws such a
// line between its text and what stands beside it (an editor's minimap) in a grey too near its
// ground to be told as a border; a bar above the pane (a path, tabs) may break it off there. None
// when there is none.
std::optional<int> firstRule(const QImage &image, int from, int to, int pointerRow, int top, int bottom,
                             int minimumSpan)
{
    const int step = to >= from ? 1 : -1;
    for (int x = from + step; x != to; x += step) {
        // Where it meets a part of the pane drawn in a like grey (a highlighted row), what stands
        // beyond it (a minimap's frame) still does not.
        const auto standsOut = [&](int y, int sign) {
            const int own = qGray(pixelAt(image, x, y));
            const int before = qGray(pixelAt(image, x - step, y));
            return (own - before) * sign > ruleContrast
                || (std::abs(own - before) <= ruleContrast
                    && std::abs(qGray(pixelAt(image, x + step, y)) - own) > ruleContrast);
        };
        for (const int sign : {-1, 1}) {
            if (!standsOut(pointerRow, sign))
                continue;
            int first = pointerRow;
            int last = pointerRow;
            while (first > top && standsOut(first - 1, sign))
                --first;
            while (last < bottom && standsOut(last + 1, sign))
                ++last;
            if (last - first + 1 >= minimumSpan)
                return x - step;
        }
    }
    return std::nullopt;
}

// The rows of the pane: between the borders above and below `pointerRow`, across the columns.
std::pair<int, int> paneRows(const QImage &image, int top, int bottom, int left, int right, int pointerRow)
{
    if (bottom - top < 2 || right - left < 8 || pointerRow <= top || pointerRow >= bottom)
        return {top, bottom};
    std::vector<std::optional<int>> tones(std::size_t(bottom - top + 1));
    for (int y = top; y <= bottom; ++y)
        tones[std::size_t(y - top)] = rowTone(image, y, left, right);
    const auto tone = [&](int y) { return tones[std::size_t(y - top)]; };
    const auto above = firstBorder(pointerRow, top, tone);
    const auto below = firstBorder(pointerRow, bottom, tone);
    const int paneTop = above ? *above : top;
    const int paneBottom = below ? *below : bottom;
    if (paneBottom - paneTop < lowestPane)
        return {top, bottom};
    return {paneTop, paneBottom};
}

int medianGrey(const QImage &image, const QRect &r)
{
    std::array<int, 256> counts {};
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[std::size_t(qGray(pixelAt(image, x, y)))];
    }
    const int total = r.width() * r.height();
    int seen = 0;
    int median = 0;
    while (median < 255 && seen + counts[std::size_t(median)] <= total / 2)
        seen += counts[std::size_t(median++)];
    return median;
}

// The row (or column) counted most often; the first of those where several are. `counts` holds one.
int mostCounted(const std::map<int, int> &counts)
{
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto &a, const auto &b) { return a.second < b.second; })
        ->first;
}

// Some pixel of the rectangle stands out from the ground.
bool hasInk(const QImage &image, const QRect &rect, int ground)
{
    const QRect inside = rect & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (std::abs(qGray(row[x]) - ground) > inkContrast)
                return true;
        }
    }
    return false;
}

// The last column of the text area in the window's end read beside the strip, over the rows
// `top` to `bottom` of that piece: before its first border from the left, else inside the
// window's edge.
int endOfBeside(const QImage &piece, int top, int bottom, int edge, int minimumSpan)
{
    const int last = piece.width() - 1 - edge;
    if (bottom - top + 1 < minimumSpan || last < 1)
        return last;
    const auto border = firstBorder(0, last, [&](int x) { return columnTone(piece, x, top, bottom); });
    return border ? *border : last;
}

// Whether the area's last row holds ink, the cursor's included: a terminal scrolls only once its
// text reaches that row, so a row of the area may have gone off its top only then. The last row is
// looked for within a row of the area's end: in the window's bottom read under the
// strip, above whatever lies below the area there (a status bar); else in the strip, where the
// area ends inside it. Where neither shows it, it may.
bool lastRowInUse(const QImage &image, const Area &area, int rowPitch, const std::optional<Beside> &below)
{
    const QRect &r = area.rect;
    const int band = rowPitch;
    if (!below || below->image.isNull() || !(below->place.width() > 0) || !(below->place.height() > 0)) {
        if (r.bottom() >= image.height() - 1)
            return true;
        return hasInk(image, QRect(QPoint(r.left(), r.bottom() - band), r.bottomRight()), area.ground);
    }
    const QImage piece = flat(below->image);
    const double sx = piece.width() / below->place.width();
    const double sy = piece.height() / below->place.height();
    const auto columnIn = [&](int x) {
        return std::clamp(int(std::lround((x - below->place.left()) * sx)), 0, piece.width() - 1);
    };
    const int left = columnIn(r.left());
    const int right = columnIn(r.right());
    const int last = piece.height() - 1 - int(std::lround(2 * area.scale * sy));
    if (last < 1 || right <= left)
        return true;
    // Up from the window's edge past what is not the area's ground (a status bar, a scroll bar's
    // track) to the first line of its ground: the area's end. Ground under a line of another tone
    // is not the area's but a frame's (a window manager draws a light handle between dark lines
    // under the window it manages).
    int bottom = last;
    for (;; --bottom) {
        if (bottom < 0)
            return true;
        const std::optional<int> tone = rowTone(piece, bottom, left, right);
        if (!tone || std::abs(*tone - area.ground) > borderContrast / 2)
            continue;
        const std::optional<int> above = bottom > 0 ? rowTone(piece, bottom - 1, left, right) : std::nullopt;
        if (!above || std::abs(*above - area.ground) <= borderContrast)
            break;
    }
    return hasInk(piece, QRect(QPoint(left, bottom - int(std::lround(band * sy))), QPoint(right, bottom)), area.ground);
}

// The ink of the glyph at one end of the ink in `rows` (`last`: the right end): the run of columns
// with ink there up to one without, no wider than a character. A terminal draws a glyph in the
// middle of its cell, so two glyphs' middles tell whether they stand in one column, whatever their
// widths. Glyphs of neighbouring rows together, where `rows` holds several, give a middle no
// further out than the outermost glyph's.
std::optional<QRect> glyphAtEnd(const QImage &image, const QRect &rows, int ground, double pitch, bool last)
{
    const QRect inside = rows & image.rect();
    if (inside.isEmpty())
        return std::nullopt;
    const auto columnHasInk = [&](int x) { return hasInk(image, QRect(x, inside.top(), 1, inside.height()), ground); };
    const int step = last ? -1 : 1;
    const int from = last ? inside.right() : inside.left();
    const int to = last ? inside.left() : inside.right();
    int edge = from;
    while (edge != to && !columnHasInk(edge))
        edge += step;
    if (!columnHasInk(edge))
        return std::nullopt;
    const int widest = std::max(1, int(std::lround(pitch)));
    int other = edge;
    while (other != to && std::abs(other + step - edge) < widest && columnHasInk(other + step))
        other += step;
    const int left = std::min(edge, other);
    const int right = std::max(edge, other);
    int top = inside.bottom();
    int bottom = inside.top();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        if (hasInk(image, QRect(left, y, right - left + 1, 1), ground)) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Whether the ink of `row` reaches the text's first (`last` false) or last column: its outermost
// glyph stands in the column of the outermost glyph of any row of `text`. A row one character
// short of that is told from one that reaches it; where no row reaches further than the row
// itself, it may.
bool reachesOuterColumn(const QImage &image, const QRect &text, const QRect &row, int ground, double pitch, bool last)
{
    const auto own = glyphAtEnd(image, row, ground, pitch, last);
    const auto outermost = glyphAtEnd(image, text, ground, pitch, last);
    if (!own || !outermost)
        return true;
    const double half = std::max(pitch, 1.0) / 2;
    const double middle = (own->left() + own->right()) / 2.0;
    const double outer = (outermost->left() + outermost->right()) / 2.0;
    return last ? middle >= outer - half : middle <= outer + half;
}

// The row's last glyph is a mark that ends a word, not a letter nor a hyphen: low and small on the
// line its letters stand on (a full stop, a comma), or such a dot under a part of its own (a
// question or exclamation mark, a colon). Every letter reaches from its middle height to that line
// in one piece; a hyphen stands above it.
bool endsInAMark(const QImage &image, const QRect &row, int ground, double pitch)
{
    const auto glyph = glyphAtEnd(image, row, ground, pitch, true);
    if (!glyph)
        return false;
    QRect ink;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        if (hasInk(image, QRect(row.left(), y, row.width(), 1), ground))
            ink |= QRect(row.left(), y, row.width(), 1);
    }
    if (ink.height() < 6)
        return false;
    // The glyph's lowest piece: its ink up from its bottom to the first line without any.
    int top = glyph->bottom();
    while (top > glyph->top() && hasInk(image, QRect(glyph->left(), top - 1, glyph->width(), 1), ground))
        --top;
    QRect low;
    for (int x = glyph->left(); x <= glyph->right(); ++x) {
        if (hasInk(image, QRect(QPoint(x, top), QPoint(x, glyph->bottom())), ground))
            low |= QRect(QPoint(x, top), QPoint(x, glyph->bottom()));
    }
    return low.height() * 5 <= ink.height() * 2 && (low.bottom() - ink.top() + 1) * 10 >= ink.height() * 7
        && low.width() <= std::max(2.0, 0.6 * pitch);
}

// A line's glyphs, as runs of columns with ink, each with its top and bottom rows.
struct Glyph
{
    int left;
    int right;
    int top;
    int bottom;
};
std::vector<Glyph> glyphsOf(const QImage &image, const Area &area, const QRect &band)
{
    const auto columnHasInk = [&](int x) { return hasInk(image, QRect(x, band.top(), 1, band.height()), area.ground); };
    std::vector<Glyph> glyphs;
    for (int x = band.left(); x <= band.right();) {
        if (!columnHasInk(x)) {
            ++x;
            continue;
        }
        Glyph g {x, x, band.bottom(), band.bottom()};
        while (x <= band.right() && columnHasInk(x))
            g.right = x++;
        while (g.top > band.top()
               && hasInk(image, QRect(g.left, band.top(), g.right - g.left + 1, g.top - band.top()), area.ground))
            --g.top;
        while (g.bottom > g.top && !hasInk(image, QRect(g.left, g.bottom, g.right - g.left + 1, 1), area.ground))
            --g.bottom;
        glyphs.push_back(g);
    }
    return glyphs;
}

// The pieces of a glyph's ink, top first: runs of its rows with ink, parted by rows of ground.
std::vector<QRect> piecesOf(const QImage &image, const Area &area, const Glyph &glyph)
{
    std::vector<QRect> pieces;
    for (int y = glyph.top; y <= glyph.bottom; ++y) {
        QRect row;
        for (int x = glyph.left; x <= glyph.right; ++x) {
            if (hasInk(image, QRect(x, y, 1, 1), area.ground))
                row |= QRect(x, y, 1, 1);
        }
        if (row.isEmpty())
            continue;
        if (!pieces.empty() && pieces.back().bottom() == y - 1)
            pieces.back() |= row;
        else
            pieces.push_back(row);
    }
    return pieces;
}

enum class Dot { dot, comma, untold };

// A mark's lowest piece `piece`, on the line its letters stand on (`standsOn`): a dot, or a comma.
// A dot stands on that line, about as high as it is wide; a comma's tail reaches below it, down to
// the left, or makes it taller than wide. A small bitmap font draws its dot as a cross centred on the
// line, as wide as it is high and even about its middle: below the line too, it is still a dot.
// Anything else (smoothing that leaves a round dot a pixel lopsided below the line) does not tell.
Dot dotOrComma(const QImage &image, const Area &area, const QRect &piece, int standsOn)
{
    // Weighed by how far each pixel stands from the ground: smoothing draws the top and the foot of
    // a round dot alike about its middle, whatever their pixels make of it.
    const auto centreOfRow = [&](int y) {
        double sum = 0;
        double weight = 0;
        for (int x = piece.left() - 1; x <= piece.right() + 1; ++x) {
            if (x < area.rect.left() || x > area.rect.right())
                continue;
            const double w = std::abs(qGray(pixelAt(image, x, y)) - area.ground);
            sum += w * x;
            weight += w;
        }
        return weight > 0 ? sum / weight : 0.0;
    };
    const int w = piece.width();
    const int h = piece.height();
    const double lean = centreOfRow(piece.top()) - centreOfRow(piece.bottom()); // > 0: its foot to the left
    if (piece.bottom() <= standsOn)
        return h <= w + 1 && lean < 0.5 ? Dot::dot : Dot::untold;
    if (h <= w && std::abs(lean) < 0.25)
        return Dot::dot;
    if (lean >= 0.5 || h >= w + 2)
        return Dot::comma;
    return Dot::untold;
}

} // namespace

QRect pixelRect(const QImage &image, const QRectF &r)
{
    return QRectF(r.left() * image.width(), (1 - r.bottom()) * image.height(), r.width() * image.width(),
                  r.height() * image.height())
        .toAlignedRect();
}

QRectF normalisedRect(const QImage &image, const QRect &r)
{
    const double w = std::max(image.width(), 1);
    const double h = std::max(image.height(), 1);
    return QRectF(r.left() / w, 1 - (r.bottom() + 1) / h, r.width() / w, r.height() / h);
}

Area find(const QImage &picture, const QRect &readRegion, const std::optional<QRect> &window, QPoint pointer,
          double scale)
{
    const QImage image = flat(picture);
    const QRect region = readRegion & image.rect();
    Area area;
    area.rect = region;
    area.scale = scale;
    area.leftIsEnd = window && window->left() >= 0;
    area.rightIsEnd = window && window->right() < image.width();
    if (region.isEmpty())
        return area;
    // A pointer on the region's very edge is taken for the pixel inside it.
    pointer = QPoint(std::clamp(pointer.x(), region.left(), region.right()),
                     std::clamp(pointer.y(), region.top(), region.bottom()));
    int top = region.top();
    int bottom = region.bottom();
    if (window) {
        top = std::max(top, window->top());
        bottom = std::min(bottom, window->bottom());
        if (bottom - top < lowestPane || pointer.y() < top || pointer.y() > bottom) {
            top = region.top();
            bottom = region.bottom();
        }
    }
    int left = region.left();
    int right = region.right();
    const int minimumSpan = int(std::ceil(columnSpanPoints * scale));
    // The rows and the sides depend on each other: a scroll bar breaks the rows' evenness in a
    // narrow window, a tool bar the columns'. The rows are looked for again within the sides.
    for (int pass = 0; pass < 2; ++pass) {
        std::tie(top, bottom) = paneRows(image, top, bottom, left, right, pointer.y());
        if (bottom - top + 1 < minimumSpan)
            break;
        const auto tone = [&](int x) { return columnTone(image, x, top, bottom); };
        if (const auto border = firstBorder(pointer.x(), left, tone)) {
            left = *border;
            area.leftIsEnd = true;
        }
        if (const auto border = firstBorder(pointer.x(), right, tone)) {
            right = *border;
            area.rightIsEnd = true;
        }
        // What stands right of the text behind a faint rule (an editor's minimap) is no part of it.
        if (const auto rule = firstRule(image, pointer.x(), right, pointer.y(), top, bottom, minimumSpan)) {
            right = *rule;
            area.rightIsEnd = true;
        }
    }
    area.rect = QRect(QPoint(left, top), QPoint(right, bottom));
    area.ground = medianGrey(image, area.rect);
    area.groundColour = qRgb(area.ground, area.ground, area.ground);
    // A pixel of the ground itself, where the pointer's row has one, keeps its colour.
    for (int x = left; x <= right; ++x) {
        if (qGray(pixelAt(image, x, pointer.y())) == area.ground) {
            area.groundColour = pixelAt(image, x, pointer.y());
            break;
        }
    }
    return area;
}

QImage paneOnly(const QImage &picture, const QRect &readRegion, const Area &area)
{
    const QRect region = readRegion & picture.rect();
    const QRect &keep = area.rect;
    // Beyond the region too: a word read again on its own takes in a margin around it, which at the
    // window's edge would otherwise hold the window's border or what stands beside the window.
    const QRect all = picture.rect();
    if (region.isEmpty() || keep.isEmpty() || keep == all || !region.contains(keep))
        return picture;
    QImage image = flat(picture);
    const auto paint = [&](int fromX, int toX, int fromY, int toY) {
        for (int y = fromY; y <= toY; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            std::fill(row + fromX, row + toX + 1, area.groundColour);
        }
    };
    paint(all.left(), all.right(), all.top(), keep.top() - 1);
    paint(all.left(), all.right(), keep.bottom() + 1, all.bottom());
    paint(all.left(), keep.left() - 1, keep.top(), keep.bottom());
    paint(keep.right() + 1, all.right(), keep.top(), keep.bottom());
    return image;
}

RowEnds rowEnds(const QImage &picture, const Area &area, const QRect &line, double pitch,
                const std::optional<Beside> &beside, const std::optional<Beside> &below)
{
    const QImage image = flat(picture);
    const QRect &r = area.rect;
    RowEnds ends;
    ends.area = r;
    ends.reach = int(std::ceil(1.5 * std::max(pitch, 1.0))) + 2;
    // A row's ink is lower than the row when it has no tall letters; monospaced cells are about
    // twice as high as wide.
    const int rowPitch = std::max(line.height(), int(std::lround(2 * pitch)));
    const int reach = ends.reach;

    // A row that starts with a blank (a terminal's break just before a space) starts no word at
    // the text's first column, and one that ends a character short of the last runs on nowhere.
    const bool startsAtLeft =
        line.left() - r.left() <= reach && reachesOuterColumn(image, r, line & r, area.ground, pitch, false);
    const bool endsAtRight =
        r.right() - line.right() <= reach && reachesOuterColumn(image, r, line & r, area.ground, pitch, true);

    // The row may go on beyond what was read where a side is the strip's cut, not the area's end,
    // and the row comes within a space and a character of it (the cut can fall in the space between
    // two words, and the engine leaves out the letter it cut in half); and wherever the row has ink
    // that the engine did not read into its line (a word beside a text cursor).
    const double nearCut = std::max(2 * pitch, 0.01 * image.width());
    const int margin = std::max(2, int(std::lround(pitch / 2)));
    const auto inkBetween = [&](int left, int right) {
        return left <= right
            && hasInk(image, QRect(QPoint(left, line.top()), QPoint(right, line.bottom())), area.ground);
    };
    ends.cutBefore =
        (!area.leftIsEnd && line.left() - r.left() <= nearCut) || inkBetween(r.left(), line.left() - margin);
    ends.cutAfter =
        (!area.rightIsEnd && r.right() - line.right() <= nearCut) || inkBetween(line.right() + margin, r.right());

    if (area.leftIsEnd && startsAtLeft) {
        const QRect above = QRect(r.left(), line.top() - rowPitch, r.width(), rowPitch) & r;
        if (above.height() * 2 >= rowPitch) {
            if (area.rightIsEnd) {
                // A row above that ends in blank cells (a break at a space), or in a mark, breaks no
                // word.
                ends.continuesAbove =
                    hasInk(image, QRect(r.right() - reach, above.top(), reach + 1, above.height()), area.ground)
                    && reachesOuterColumn(image, r, above, area.ground, pitch, true)
                    && !endsInAMark(image, above, area.ground, pitch);
            } else if (beside && !beside->image.isNull() && beside->place.width() > 0 && beside->place.height() > 0) {
                // The row above's end lies in the window's end read beside the strip.
                const QImage piece = flat(beside->image);
                const double sx = piece.width() / beside->place.width();
                const double sy = piece.height() / beside->place.height();
                const auto rowIn = [&](int y) {
                    return std::clamp(int(std::lround((y - beside->place.top()) * sy)), 0, piece.height() - 1);
                };
                const int end =
                    endOfBeside(piece, rowIn(r.top()), rowIn(r.bottom()), int(std::lround(2 * area.scale * sx)),
                                int(std::ceil(columnSpanPoints * area.scale * sy)));
                const int pieceReach = int(std::ceil(reach * sx));
                const QRect rows(QPoint(end - pieceReach, rowIn(above.top())), QPoint(end, rowIn(above.bottom())));
                const QRect text(QPoint(0, rowIn(r.top())), QPoint(end, rowIn(r.bottom())));
                const QRect row(QPoint(0, rows.top()), rows.bottomRight());
                ends.aboveRunsBeyond = hasInk(piece, row, area.ground);
                if (const auto last = glyphAtEnd(piece, row, area.ground, pitch * sx, true)) {
                    // Back from its last glyph to a gap as wide as a space, or the piece's edge.
                    const int space = std::max(2, int(std::lround(0.8 * pitch * sx)));
                    int left = last->left();
                    for (int x = left - 1, gap = 0; x >= 0 && gap < space; --x) {
                        if (hasInk(piece, QRect(x, row.top(), 1, row.height()), area.ground)) {
                            left = x;
                            gap = 0;
                        } else {
                            ++gap;
                        }
                    }
                    ends.besideImage = piece;
                    ends.aboveEnd = QRect(QPoint(left, row.top()), QPoint(last->right(), row.bottom()));
                }
                ends.continuesAbove = hasInk(piece, rows, area.ground)
                    && reachesOuterColumn(piece, text, row, area.ground, pitch * sx, true)
                    && !endsInAMark(piece, row, area.ground, pitch * sx);
            } else {
                ends.continuesAbove = true; // the row above's end is not in sight
            }
        } else {
            // The area's first row: the row above it, if any, is one that went off its top.
            ends.continuesAbove = lastRowInUse(image, area, rowPitch, below);
            ends.aboveOutOfSight = ends.continuesAbove;
        }
    }
    // A row that ends in a mark breaks no word at its end.
    if (area.rightIsEnd && endsAtRight && !endsInAMark(image, line & r, area.ground, pitch)) {
        const QRect below = QRect(r.left(), line.bottom() + 1, r.width(), rowPitch) & r;
        if (below.height() * 2 >= rowPitch) {
            ends.continuesBelow = !area.leftIsEnd
                || (hasInk(image, QRect(r.left(), below.top(), reach + 1, below.height()), area.ground)
                    && reachesOuterColumn(image, r, below, area.ground, pitch, false));
        }
    }
    ends.cutBeforeInRow = ends.cutBefore;
    ends.cutBefore = ends.cutBefore || ends.continuesAbove;
    ends.cutAfter = ends.cutAfter || ends.continuesBelow;
    return ends;
}

Neighbours neighbours(const QImage &picture, const Area &area, const QRect &line, double pitch)
{
    const QImage image = flat(picture);
    const QRect &r = area.rect;
    Neighbours out;
    if (r.isEmpty() || line.isEmpty())
        return out;
    // As for the row's ends: a row is at least two characters high.
    const int rowPitch = std::max(line.height(), int(std::lround(2 * pitch)));
    const int space = std::max(2, int(std::lround(0.8 * std::max(pitch, 1.0))));
    // The ink of the first (`step` 1, from the band's left) or last (`step` -1) word of the row in
    // `band`: it runs to a gap wider than letters leave between them; up or down (`away`) from the
    // line, from that row's ink nearest the line to the first line of pixels without ink (the tips
    // of its tall letters or tails of its low ones may lie beyond the band).
    const auto wordAtEnd = [&](const QRect &band, int step, int away) {
        const auto columnHasInk = [&](int x) {
            return hasInk(image, QRect(x, band.top(), 1, band.height()), area.ground);
        };
        int from = step > 0 ? band.left() : band.right();
        const int last = step > 0 ? band.right() : band.left();
        while (from != last && !columnHasInk(from))
            from += step;
        int to = from;
        for (int gap = 0, x = from + step; x != last + step && gap < space; x += step) {
            if (columnHasInk(x)) {
                to = x;
                gap = 0;
            } else {
                ++gap;
            }
        }
        const int left = std::min(from, to);
        const int right = std::max(from, to);
        const auto rowHasInk = [&](int y) { return hasInk(image, QRect(left, y, right - left + 1, 1), area.ground); };
        int near = away < 0 ? line.top() - 1 : line.bottom() + 1;
        const int farthest = away < 0 ? std::max(r.top(), line.top() - 2 * rowPitch)
                                      : std::min(r.bottom(), line.bottom() + 2 * rowPitch);
        while (near != farthest && !rowHasInk(near))
            near += away;
        int far = near;
        while (far != farthest && rowHasInk(far + away))
            far += away;
        return QRect(QPoint(left, std::min(near, far)), QPoint(right, std::max(near, far)));
    };
    const QRect below = QRect(r.left(), line.bottom() + 1, r.width(), rowPitch) & r;
    // A row the area's end cuts off may hold text that nothing here shows, and so may one whose
    // start lies beyond the strip's cut, where the line's own start does.
    const bool startBeyond = !area.leftIsEnd && line.left() - r.left() <= std::max(2 * pitch, 0.01 * image.width());
    const bool belowHasInk = below.height() * 2 >= rowPitch && hasInk(image, below, area.ground);
    out.below = below.height() * 2 < rowPitch || startBeyond || belowHasInk;
    // The area's first row has none above it: what the area shows starts there.
    const QRect above = QRect(r.left(), line.top() - rowPitch, r.width(), rowPitch) & r;
    if (above.height() * 2 < rowPitch || !hasInk(image, above, area.ground))
        return out;
    out.above = true;
    // Its last word is looked for in its own ink only: up from the line to the first line of pixels
    // without any. Rows set closer than two characters (9 x 15) bring the foot of the row two above
    // into the band, and a longer row there would give its end for this one's.
    int bottom = line.top() - 1;
    while (bottom > above.top() && !hasInk(image, QRect(r.left(), bottom, r.width(), 1), area.ground))
        --bottom;
    int top = bottom;
    while (top > above.top() && hasInk(image, QRect(r.left(), top - 1, r.width(), 1), area.ground))
        --top;
    out.aboveEnd = wordAtEnd(QRect(QPoint(r.left(), top), QPoint(r.right(), bottom)), -1, -1);
    return out;
}

std::optional<int> afterGutter(const QImage &picture, const Area &area, const QRect &line, double pitch)
{
    const QImage image = flat(picture);
    const QRect &r = area.rect;
    const QRect row = line & r;
    if (row.isEmpty())
        return std::nullopt;
    const auto blankDown = [&](int x) { return !hasInk(image, QRect(x, r.top(), 1, r.height()), area.ground); };
    const auto inkInRow = [&](int left, int right) {
        return left <= right && hasInk(image, QRect(QPoint(left, row.top()), QPoint(right, row.bottom())), area.ground);
    };
    // Numbers of up to five digits, and a space or two after them; a band narrower than a space
    // lies between two digits.
    const int farthest = std::min(row.right(), row.left() + int(std::ceil(7 * std::max(pitch, 1.0))));
    const int space = std::max(2, int(std::lround(0.6 * pitch)));
    for (int x = row.left() + 1; x <= farthest; ++x) {
        if (!blankDown(x))
            continue;
        int end = x;
        while (end < row.right() && blankDown(end + 1))
            ++end;
        if (end - x + 1 >= space && inkInRow(row.left(), x - 1) && inkInRow(end + 1, row.right()))
            return end + 1;
        x = end;
    }
    return std::nullopt;
}

FirstGlyph firstGlyph(const QImage &picture, const Area &area, const QRect &word, const QRect &line, double pitch)
{
    // What cannot be measured is taken as marked, its case not told.
    const FirstGlyph unknown {true, std::nullopt};
    const QImage image = flat(picture);
    const QRect band = (line | word) & area.rect;
    if (band.width() < 1 || band.height() < 4)
        return unknown;
    const std::vector<Glyph> glyphs = glyphsOf(image, area, band);
    const auto first =
        std::find_if(glyphs.begin(), glyphs.end(), [&](const Glyph &g) { return g.right >= word.left(); });
    // Ink wider than a character is letters that touch, whose tops are not the first one's.
    if (first == glyphs.end() || first->left > word.right() || first->right - first->left + 1 > 1.4 * pitch)
        return unknown;
    std::map<int, int> tops;
    for (auto g = glyphs.begin(); g != glyphs.end(); ++g) {
        if (g != first)
            ++tops[g->top];
    }
    if (tops.empty())
        return unknown;
    // Where most glyphs start: the small letters' top.
    const int small = mostCounted(tops);
    // From the glyph's top down: ink, then ground, then ink again above the middle of the word is a
    // mark over the letter (a letter's own strokes meet); the letter's body starts below it.
    const auto inkOn = [&](int y) {
        return hasInk(image, QRect(first->left, y, first->right - first->left + 1, 1), area.ground);
    };
    int y = first->top;
    while (y <= band.bottom() && inkOn(y))
        ++y;
    const int gap = y;
    while (y <= band.bottom() && !inkOn(y))
        ++y;
    if (y > gap && y <= band.bottom() && gap <= word.center().y())
        return {true, y < small};
    // A mark that touches its letter (a ring over an "A") still reaches above the row's capitals
    // and tall letters: the highest top that other glyphs above the small letters share. Without
    // them there is nothing to measure the glyph against: taken as marked.
    const auto capitals = std::find_if(tops.begin(), tops.end(), [&](const auto &t) { return t.second >= 2; });
    if (capitals == tops.end() || capitals->first >= small || first->top < capitals->first)
        return unknown;
    FirstGlyph glyph {false, first->top < small, std::nullopt};
    // The line the other glyphs stand on: where most of them end.
    std::map<int, int> bottoms;
    for (auto g = glyphs.begin(); g != glyphs.end(); ++g) {
        if (g != first)
            ++bottoms[g->bottom];
    }
    const int standsOn = mostCounted(bottoms);
    const int bottom = first->bottom;
    const int height = bottom - first->top + 1;
    if (!*glyph.tall || height < 7)
        return glyph;
    const auto ink = [&](int x, int y) { return hasInk(image, QRect(x, y, 1, 1), area.ground); };
    FirstGlyph::Strokes strokes;
    strokes.squareLeft = ink(first->left, first->top) && ink(first->left, std::min(bottom, standsOn));
    strokes.belowTheLine = bottom > standsOn;
    // Rows up from its foot that hold one run of ink no wider than a third of the glyph (and two
    // pixels), each under the one before.
    const int width = first->right - first->left + 1;
    int stem = 0;
    for (int y = std::min(bottom, standsOn); y >= first->top; --y, ++stem) {
        int runs = 0;
        int runWidth = 0;
        for (int x = first->left; x <= first->right; ++x) {
            if (ink(x, y)) {
                runs += x == first->left || !ink(x - 1, y);
                ++runWidth;
            }
        }
        if (runs != 1 || runWidth > std::max(2, width / 3))
            break;
    }
    strokes.onAStem = stem * 5 >= height * 2;
    glyph.strokes = strokes;
    return glyph;
}

std::optional<QChar> FirstGlyph::capitalAmong(QStringView alike) const
{
    if (!strokes)
        return std::nullopt;
    if (alike == u"ODQ0")
        return strokes->squareLeft ? u'D' : strokes->belowTheLine ? u'Q' : u'O';
    if (alike == u"VY")
        return strokes->onAStem ? u'Y' : u'V';
    return std::nullopt;
}

std::vector<int> strokesAcross(const QImage &picture, const Area &area, const QRect &word, const QRect &line)
{
    const QImage image = flat(picture);
    const QRect band = (line | word) & area.rect;
    if (band.width() < 1 || band.height() < 1)
        return {};
    const std::vector<Glyph> glyphs = glyphsOf(image, area, band);
    if (glyphs.empty())
        return {};
    std::map<int, int> tops;
    std::map<int, int> bottoms;
    for (const Glyph &g : glyphs) {
        ++tops[g.top];
        ++bottoms[g.bottom];
    }
    // A full stop or a comma after the word is in its box, and is no letter: ink that starts below
    // the middle of the small letters.
    const int middle = (mostCounted(tops) + mostCounted(bottoms)) / 2;
    std::vector<int> counts;
    for (const Glyph &g : glyphs) {
        if (g.right < word.left() || g.left > word.right() || g.top > middle)
            continue;
        int most = 0;
        for (int y = g.top; y <= band.bottom(); ++y) {
            int runs = 0;
            for (int x = g.left; x <= g.right; ++x)
                runs += hasInk(image, QRect(x, y, 1, 1), area.ground)
                    && (x == g.left || !hasInk(image, QRect(x - 1, y, 1, 1), area.ground));
            most = std::max(most, runs);
        }
        counts.push_back(most);
    }
    return counts;
}

std::optional<QChar> markAtEnd(const QImage &picture, const Area &area, const QRect &line, QRect *glyph)
{
    const QImage image = flat(picture);
    const QRect band = line & area.rect;
    if (band.width() < 3 || band.height() < 4)
        return std::nullopt;
    const std::vector<Glyph> glyphs = glyphsOf(image, area, band);
    if (glyphs.size() < 2)
        return std::nullopt;
    const Glyph &mark = glyphs.back();
    // The line the letters stand on: where most of their columns' ink ends ("y" or "g" go lower);
    // and where the small letters start: where most of the glyphs do.
    std::map<int, int> bottoms;
    std::map<int, int> tops;
    for (auto g = glyphs.begin(); g + 1 != glyphs.end(); ++g) {
        ++tops[g->top];
        for (int x = g->left; x <= g->right; ++x) {
            for (int y = g->bottom; y >= g->top; --y) {
                if (hasInk(image, QRect(x, y, 1, 1), area.ground)) {
                    ++bottoms[y];
                    break;
                }
            }
        }
    }
    const int standsOn = mostCounted(bottoms);
    const int small = mostCounted(tops);
    const int middle = (small + standsOn) / 2;
    const std::vector<QRect> pieces = piecesOf(image, area, mark);
    if (pieces.empty() || pieces.size() > 2)
        return std::nullopt;
    // Its lowest piece is low and small: it starts below the middle of the small letters and is at
    // most half as high as they are.
    const QRect &low = pieces.back();
    if (low.top() <= middle || low.height() * 2 > standsOn - small + 2)
        return std::nullopt;
    const Dot dot = dotOrComma(image, area, low, standsOn);
    if (dot == Dot::untold)
        return std::nullopt;
    if (glyph)
        *glyph = QRect(QPoint(mark.left, mark.top), QPoint(mark.right, mark.bottom));
    if (pieces.size() == 1)
        return dot == Dot::dot ? u'.' : u',';
    // A colon's or a semicolon's upper dot stands in the small letters' upper half, as high as it is
    // wide (an "i"'s dot stands above them, a "!" or "?" reaches above them).
    const QRect &high = pieces.front();
    if (high.top() < small - 1 || high.bottom() > middle + 1 || high.height() > high.width() + 1)
        return std::nullopt;
    return dot == Dot::dot ? u':' : u';';
}

bool endsWithADot(const QImage &image, const Area &area, const QRect &line)
{
    return markAtEnd(image, area, line) == u'.';
}

QImage withoutTextCursor(const QImage &picture, const Area &area, std::optional<QRect> *hidden)
{
    const QRect r = area.rect & picture.rect();
    if (r.width() < 4 || r.height() < 8)
        return picture;
    const QImage image = flat(picture);
    const int w = r.width();
    const int h = r.height();
    const auto index = [w](int x, int y) { return std::size_t(y) * std::size_t(w) + std::size_t(x); };
    std::vector<std::uint8_t> ink(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            ink[index(x, y)] = std::abs(qGray(pixelAt(image, r.left() + x, r.top() + y)) - area.ground) > inkContrast;
    }
    const auto isInk = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && ink[index(x, y)]; };
    // How far ink runs from a pixel to the right and down, and how much of a rectangle is ink.
    std::vector<int> across(ink.size());
    std::vector<int> downwards(ink.size());
    std::vector<int> sums(std::size_t(w + 1) * std::size_t(h + 1));
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            across[index(x, y)] = ink[index(x, y)] ? 1 + (x + 1 < w ? across[index(x + 1, y)] : 0) : 0;
            downwards[index(x, y)] = ink[index(x, y)] ? 1 + (y + 1 < h ? downwards[index(x, y + 1)] : 0) : 0;
        }
    }
    const auto sumAt = [&](int x, int y) -> int & {
        return sums[std::size_t(y) * std::size_t(w + 1) + std::size_t(x)];
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            sumAt(x + 1, y + 1) = ink[index(x, y)] + sumAt(x, y + 1) + sumAt(x + 1, y) - sumAt(x, y);
    }
    const auto inked = [&](int left, int top, int right, int bottom) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, w - 1);
        bottom = std::min(bottom, h - 1);
        if (left > right || top > bottom)
            return 0;
        return sumAt(right + 1, bottom + 1) - sumAt(left, bottom + 1) - sumAt(right + 1, top) + sumAt(left, top);
    };
    const int pixel = std::max(1, int(std::lround(area.scale)));

    QImage out;
    const auto paint = [&](const QRect &cell, const std::function<QRgb(QRgb)> &colour) {
        if (out.isNull())
            out = image.copy();
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(out.scanLine(r.top() + y));
            for (int x = cell.left(); x <= cell.right(); ++x)
                row[r.left() + x] = colour(row[r.left() + x]);
        }
    };
    const auto ground = [&](QRgb) { return area.groundColour; };
    // A cursor of ink whose letter is drawn in the ground's colour where the two cross: the cursor
    // turns to ground, its letter back into ink.
    const auto turnedBack = [&](const QRect &cell) {
        const QRgb cursor = pixelAt(image, r.left() + cell.left(), r.top() + cell.top());
        const QRgb g = area.groundColour;
        const auto swap = [](int c, int on, int v) { return std::clamp(c + on - v, 0, 255); };
        paint(cell, [&](QRgb p) {
            return qRgb(swap(qRed(cursor), qRed(g), qRed(p)), swap(qGreen(cursor), qGreen(g), qGreen(p)),
                        swap(qBlue(cursor), qBlue(g), qBlue(p)));
        });
    };
    std::vector<QRect> taken;
    const auto isTaken = [&](int x, int y) {
        return std::any_of(taken.begin(), taken.end(), [&](const QRect &t) { return t.contains(x, y); });
    };

    // A cursor is as high as its row: from the tops of the letters beside it, above where most of
    // them start, to below the line most of them stand on. A tall letter ("l", "I", "D") stands on
    // that line; "q" and "p" go below it, but start where the small letters do.
    const auto spansTheRow = [&](const QRect &cursor) {
        std::map<int, int> bottoms; // how low each column's ink goes
        std::map<int, int> tops; // and how high
        const int reach = 4 * cursor.height();
        for (int c = std::max(0, cursor.left() - reach); c <= std::min(w - 1, cursor.right() + reach); ++c) {
            if (c >= cursor.left() && c <= cursor.right())
                continue;
            std::optional<int> highest;
            std::optional<int> lowest;
            int strokes = 0;
            for (int yy = cursor.top(); yy <= cursor.bottom(); ++yy) {
                if (!isInk(c, yy) || (yy > cursor.top() && isInk(c, yy - 1)))
                    continue;
                int top = yy;
                while (isInk(c, top - 1))
                    --top;
                const int end = yy + downwards[index(c, yy)] - 1;
                if (top < cursor.top() || end > cursor.bottom())
                    return false;
                if (!highest)
                    highest = top;
                lowest = end;
                ++strokes;
            }
            // A column crossed by nothing but a short stroke (an "f"'s or a "t"'s cross-bar, a
            // hyphen) stands on no line: a few of them would put it at the cross-bar, and the stem
            // they cross would look like a bar reaching below the letters.
            if (strokes == 1 && *lowest - *highest < 2)
                continue;
            if (lowest) {
                ++tops[*highest];
                ++bottoms[*lowest];
            }
        }
        return bottoms.empty() || (mostCounted(bottoms) + 1 < cursor.bottom() && mostCounted(tops) > cursor.top() + 1);
    };

    // A block: a rectangle about twice as high as wide, filled with ink or framed by it, what stands
    // beside it not.
    // There is one cursor: blocks found more than once are characters ("█") or letters drawn so.
    std::vector<QRect> blocks;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!isInk(x, y) || isInk(x - 1, y)
                || std::any_of(blocks.begin(), blocks.end(), [&](const QRect &b) { return b.contains(x, y); }))
                continue;
            const int bw = across[index(x, y)];
            if (bw < 5 || bw > 24 * pixel)
                continue;
            int bh = 0;
            for (int c = x; c < x + bw; ++c)
                bh = std::max(bh, downwards[index(c, y)]);
            if (bh < 8 || bh * 10 < bw * 14 || bh * 10 > bw * 32)
                continue;
            const int right = x + bw - 1;
            const int bottom = y + bh - 1;
            // Filled, its letter drawn inverted in it, which may take in some of its edges; or a
            // frame alone, its letter inside.
            const bool filled = inked(x, y, right, bottom) * 2 >= bw * bh && inked(x, y + 1, right, y + 1) >= bw - 1
                && inked(x, bottom, right, bottom) * 2 >= bw && inked(x, y, x, bottom) * 2 >= bh
                && inked(right, y, right, bottom) * 2 >= bh;
            const bool framed = inked(x, bottom, right, bottom) * 5 >= bw * 4 && inked(x, y, x, bottom) * 5 >= bh * 4
                && inked(right, y, right, bottom) * 5 >= bh * 4;
            // A letter beside it may touch it, but runs less than a cell's height.
            const bool alone = inked(x - 1, y, x - 1, bottom) * 5 <= bh * 4
                && inked(right + 1, y, right + 1, bottom) * 5 <= bh * 4 && inked(x, y - 1, right, y - 1) * 2 <= bw
                && inked(x, bottom + 1, right, bottom + 1) * 2 <= bw;
            if ((filled || framed) && alone && spansTheRow(QRect(QPoint(x, y), QPoint(right, bottom))))
                blocks.emplace_back(QPoint(x, y), QPoint(right, bottom));
        }
    }
    if (blocks.size() == 1) {
        const QRect cell = blocks.front();
        taken.push_back(cell);
        const int bw = cell.width();
        const int bh = cell.height();
        int frame = 1;
        while (frame < 3 * pixel && (frame + 1) * 2 < bw
               && inked(cell.left(), cell.top() + frame, cell.right(), cell.top() + frame) * 5 >= bw * 4)
            ++frame;
        const QRect inside = cell.adjusted(frame, frame, -frame, -frame);
        const int filled = inside.isEmpty() ? 0 : inked(inside.left(), inside.top(), inside.right(), inside.bottom());
        const int insideArea = inside.width() * inside.height();
        if (filled * 2 < insideArea) {
            // Hollow (the window is not focused): its letter stands inside the frame as drawn, but
            // where it reaches the frame its strokes on the frame go with it.
            const QRect ring = inside;
            const int touching = ring.isEmpty() ? 0
                                                : inked(ring.left(), ring.top(), ring.right(), ring.bottom())
                    - inked(ring.left() + 1, ring.top() + 1, ring.right() - 1, ring.bottom() - 1);
            if (hidden && touching >= 2)
                *hidden = cell.translated(r.topLeft());
            for (const QRect &side :
                 {QRect(cell.left(), cell.top(), bw, frame), QRect(cell.left(), cell.bottom() - frame + 1, bw, frame),
                  QRect(cell.left(), cell.top(), frame, bh), QRect(cell.right() - frame + 1, cell.top(), frame, bh)})
                paint(side, ground);
        } else if (inked(cell.left(), cell.top(), cell.right(), cell.bottom()) * 100 < bw * bh * 97) {
            // Filled, its letter drawn in the ground's colour: turned back into ink on the ground.
            turnedBack(cell);
        } else {
            paint(cell, ground);
        }
    }

    // A bar: one to three columns of ink as high as the row.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            if (!isInk(x, y) || isInk(x, y - 1) || isTaken(x, y))
                continue;
            // An editor draws a letter that touches the bar over it, which may leave a pixel of it
            // out there.
            int length = downwards[index(x, y)];
            int gaps = 0;
            for (; gaps < 2 && y + length + 1 < h && isInk(x, y + length + 1)
                 && inked(x + 1, y + length, x + 3, y + length) > 0;
                 ++gaps)
                length += 1 + downwards[index(x, y + length + 1)];
            if (length < 9 * pixel)
                continue;
            const int bottom = y + length - 1;
            // An editor draws the letter its bar stands on in the ground's colour where they cross,
            // which cuts a column of the bar where the letter's stem is; that column still runs to
            // the bar's top and bottom, where no letter reaches. Taken for a letter's stroke, its
            // ends were left over and the stem lost ("hinutes" for "minutes"). So drawn, the bar
            // stands alone at an end at least (a letter's tail may touch the other), and is turned
            // back as a filled block is; across the top and the bottom of a wider stroke the column
            // is the edge of a block its letter cuts, and only ground.
            const auto whole = [&](int c) { return inked(c, y + 1, c, bottom - 1) >= length - 4; };
            const auto widthWith = [&](bool cut) {
                int width = 1;
                while (width < 3 * pixel && x + width < w
                       && (whole(x + width) || (cut && isInk(x + width, y) && isInk(x + width, bottom))))
                    ++width;
                return width;
            };
            int width = widthWith(true);
            const auto alone = [&](int end) { return !isInk(x - 1, end) && !isInk(x + width, end); };
            const bool thin = alone(y) || alone(bottom);
            if (!thin)
                width = widthWith(false);
            const int right = x + width - 1;
            if (inked(x - 1, y, x - 1, bottom) * 5 > length * 4
                || inked(right + 1, y, right + 1, bottom) * 5 > length * 4)
                continue;
            if (!spansTheRow(QRect(QPoint(x, y), QPoint(right, bottom))))
                continue;
            const QRect bar(QPoint(x, y), QPoint(right, bottom));
            taken.push_back(bar);
            if (thin)
                turnedBack(bar);
            else
                paint(bar, ground);
        }
    }

    // An underline: a short thin stroke under a cell, below the letters beside it, and joined at its
    // ends to no stroke (the foot of an "L", the top of an "E" or an "a" is).
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!isInk(x, y) || isInk(x - 1, y) || isTaken(x, y))
                continue;
            const int length = across[index(x, y)];
            if (length < 4 || length > 16 * pixel)
                continue;
            const int right = x + length - 1;
            int thick = 1;
            while (thick <= 3 * pixel && inked(x, y + thick, right, y + thick) >= length - 1)
                ++thick;
            if (thick > 2 * pixel)
                continue;
            const int last = y + thick - 1;
            if (isInk(x, y - 1) || isInk(right, y - 1) || isInk(x, last + 1) || isInk(right, last + 1)
                || inked(x, y - 1, right, y - 1) * 4 > length || inked(x, last + 1, right, last + 1) * 4 > length)
                continue;
            // The letters beside it stand just above it, on a line as far above it as their tails
            // reach below: of their columns, few reach down to it (a "g"'s tail), where most cross
            // a dash, an "a"'s top or the bars of a "=", and few stand just above a "T"'s top.
            int above = 0;
            int level = 0;
            const int reach = 6 * length;
            for (int c = std::max(0, x - reach); c <= std::min(w - 1, right + reach); ++c) {
                if (c >= x && c <= right)
                    continue;
                above += inked(c, y - (length + 1) / 2, c, y - 1) > 0;
                level += inked(c, y, c, last + 1) > 0;
            }
            if (above < 4 || level * 4 > above)
                continue;
            const QRect line(QPoint(x, y), QPoint(right, last));
            taken.push_back(line);
            paint(line, ground);
        }
    }
    return out.isNull() ? picture : out;
}

} // namespace Lumivox::TextArea
