#include "Services/Detection/TextRecognizer.h"

#include "Native/Geometry/Containment.h"
#include "Native/Services.h"
#include "Native/TextRecognition/TextRecognition.h"
#include "Services/Detection/SentenceSlice.h"
#include "Services/Detection/TextArea.h"
#include "Shared/Platform/AppIdentity.h"
#include "Shared/Text/TextUtils.h"

#include <QCoroFuture>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QtConcurrent/qtconcurrenttask.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>

namespace Lumivox::TextRecognizer {

namespace {

using WordReader = Native::TextRecognition::WordReader;
using WordReading = Native::TextRecognition::WordReading;

// Thread-pool priorities: a hover waits on its recognition, the warm-up waits on nothing.
constexpr int userInitiatedPriority = 2;
constexpr int utilityPriority = 0;

constexpr double bandHeight = 80; // points of a tall strip that are recognised around the pointer
constexpr qsizetype maximumWordLength = 32;
// A word read again on its own counts as a reading from this confidence on (the engine's 0 to 100).
constexpr float minimumConfidence = 60;

struct CandidateHit
{
    QString word;
    QRectF box;
    bool isDirectHit = false;
    double edgeDistance = 0;
    double centerDistance = 0;
    /// A word the engine was unsure of: when it is the best candidate, nothing is read.
    bool unsure = false;

    bool isBetter(const CandidateHit &other) const
    {
        if (isDirectHit != other.isDirectHit)
            return isDirectHit;
        if (isDirectHit)
            return centerDistance < other.centerDistance;
        if (std::abs(edgeDistance - other.edgeDistance) > 0.5)
            return edgeDistance < other.edgeDistance;
        return centerDistance < other.centerDistance;
    }
};

struct Best
{
    CandidateHit candidate;
    QString line;
    QRectF lineBox;
    qsizetype start = 0;
    qsizetype length = 0;
};

bool isWordCharacter(char32_t c)
{
    // Apostrophes, straight and curly, belong to words such as "don't".
    return c == U'\'' || c == U'\u2019' || QChar::isLetter(c) || QChar::category(c) == QChar::Number_DecimalDigit;
}

bool isHyphen(QChar c)
{
    return c == u'-' || c == QChar(0x2010) || c == QChar(0x2011);
}

// The words of a line. A hyphenated word ("well-known") is one: the engine reads it as one, with
// one box, and either half alone would be another word than the one under the pointer.
std::vector<Text::Segment> wordsOf(QStringView text)
{
    std::vector<Text::Segment> out;
    for (const Text::Segment &segment : Text::words(text)) {
        if (!out.empty() && out.back().end() + 1 == segment.start && isHyphen(text[out.back().end()])) {
            out.back().length = segment.end() - out.back().start;
            continue;
        }
        out.push_back(segment);
    }
    return out;
}

// A capital followed by small letters ("Farmers") starts a word: the rest of a word broken at a
// row's end never looks so. The top row of a window that may have scrolled is, in everyday use,
// every full terminal's, so a word there that cannot be a rest is read.
bool startsAWord(QStringView word)
{
    if (word.size() < 2 || !word.front().isUpper())
        return false;
    return std::all_of(word.begin() + 1, word.end(),
                       [](QChar c) { return c.isLower() || c == u'\'' || c == QChar(0x2019); });
}

// The word at `start` ends its line with a hyphen: the rest of it is on the next row.
bool goesOnAfterAHyphen(QStringView line, qsizetype start, qsizetype length)
{
    const QString rest = Text::trimmed(line.mid(start + length));
    return rest.size() == 1 && isHyphen(rest.front());
}

std::optional<QString> normalizedWord(QStringView token)
{
    const QString trimmed = Text::trimmed(token);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QList<uint> scalars = trimmed.toUcs4();
    for (uint c : scalars) {
        if (Text::isWhitespaceOrNewline(c))
            return std::nullopt;
    }
    qsizetype first = 0;
    qsizetype last = scalars.size();
    while (first < last && !isWordCharacter(scalars[first]))
        ++first;
    while (last > first && !isWordCharacter(scalars[last - 1]))
        --last;
    if (first == last)
        return std::nullopt;
    const QString word =
        QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()) + first, last - first);
    const qsizetype length = Text::graphemeCount(word);
    if (length < 1 || length > maximumWordLength)
        return std::nullopt;
    bool hasLetter = false;
    for (qsizetype i = first; i < last && !hasLetter; ++i)
        hasLetter = QChar::isLetter(static_cast<char32_t>(scalars[i]));
    if (!hasLetter)
        return std::nullopt;
    return word;
}

QRectF regionOfInterest(double pointerY, double cropHeight)
{
    if (cropHeight > bandHeight) {
        const double h = bandHeight / cropHeight;
        return QRectF(0, std::min(1 - h, std::max(0.0, pointerY - h / 2)), 1, h);
    }
    return QRectF(0, 0, 1, 1);
}

// A rectangle normalised to an image of `size`, its edges moved to the nearest lines between pixels.
// The engine reads whole pixels: a region that is not on them would be widened to them, and the
// boxes it gives back, taken as parts of the narrower region, would be placed a fraction of a pixel
// off, enough for a word read again from them to take in a column of its neighbour's ink.
QRectF onWholePixels(const QRectF &r, QSize size)
{
    if (size.isEmpty())
        return r;
    const double w = size.width();
    const double h = size.height();
    const double left = std::round(r.left() * w) / w;
    const double right = std::round(r.right() * w) / w;
    const double top = std::round(r.top() * h) / h;
    const double bottom = std::round(r.bottom() * h) / h;
    return QRectF(left, top, right - left, bottom - top);
}

QRectF imageRect(const QRectF &box, const QRectF &region)
{
    return QRectF(region.left() + box.left() * region.width(), region.top() + box.top() * region.height(),
                  box.width() * region.width(), box.height() * region.height());
}

std::optional<CandidateHit> candidateHit(const QString &word, const QRectF &box, QPointF pointer, QSizeF cropSize)
{
    const double width = cropSize.width();
    const double height = cropSize.height();
    // A pointer just beside a word still means that word: 4 points either side, 6 above and below.
    const double dx = width > 1 ? 4 / width : 4;
    const double dy = 6 / std::max(height, 1.0);
    // Boxes have their origin at the bottom left, so a word's lower edge is inside and its upper edge
    // outside: a pointer on the line between two lines of text belongs to the upper one.
    if (!Native::containsHalfOpen(box.adjusted(-dx, -dy, dx, dy), pointer))
        return std::nullopt;
    const double ex = std::max({box.left() - pointer.x(), pointer.x() - box.right(), 0.0});
    const double ey = std::max({box.top() - pointer.y(), pointer.y() - box.bottom(), 0.0});
    const QPointF centre = box.center();
    return CandidateHit {word, box, Native::containsHalfOpen(box, pointer), std::hypot(width * ex, height * ey),
                         std::hypot(width * (pointer.x() - centre.x()), height * (pointer.y() - centre.y()))};
}

// The word under the pointer as the strip's reading gives it, with its line; `read` is false where
// the engine was unsure of it (its text is then empty).
struct StripHit
{
    RecognizedHit hit;
    bool read = true;
    QString line;
    QRectF lineBox; // normalised to the image, as the hit's box
    qsizetype start = 0; // the word's UTF-16 range in `line`
    qsizetype length = 0;
    double pitch = 0; // image pixels per character of the line
    /// Where the line's text starts (image pixels) when an editor's line number was read before it.
    std::optional<int> afterGutter;
    /// The line's start is in sight and what the engine read first there starts with a digit: it
    /// may be an editor's line number, read close to the text or into its first word.
    bool numberFirst = false;
    /// The line's words, their ranges in `line` and their boxes normalised to the image.
    std::vector<Native::RecognizedWord> words;
    /// The boxes of the words on the line the engine was unsure of (left out of `line`).
    std::vector<QRectF> unsure;
};

// How wide a character of the line is, in image pixels: its words' ink over their characters, each
// word given back the gap its outer letters leave inside their cells.
double pitchOf(const Native::RecognizedLine &line, const QRectF &region, int imageWidth)
{
    double width = 0;
    double characters = 0;
    for (const Native::RecognizedWord &word : line.words) {
        width += imageRect(word.box, region).width() * imageWidth + 1;
        characters += double(Text::graphemeCount(QStringView(line.text).mid(word.start, word.length)));
    }
    if (characters < 1) {
        width = imageRect(line.box, region).width() * imageWidth;
        characters = double(std::max<qsizetype>(Text::graphemeCount(line.text), 1));
    }
    return width / characters;
}

// The engine may read one word as two pieces, and be unsure of one of them: "Trave" and "llers",
// where a terminal's cursor touched the first letters. A word that a box the engine was unsure of
// comes nearer to than the line's spaces are wide may be such a piece. Two words it was sure of are
// two words, however narrow the space between them (the space before "a" in a proportional font).
// Boxes as the engine gives them.
bool mayBeAPiece(const Native::RecognizedLine &line, const QRectF &region, const QRectF &box, int imageWidth,
                 double pitch)
{
    struct Span
    {
        double left;
        double right;
        bool unsure;
        bool operator<(const Span &other) const { return left < other.left; }
    };
    std::vector<Span> spans;
    for (const Native::RecognizedWord &word : line.words) {
        const QRectF r = imageRect(word.box, region);
        spans.push_back({r.left() * imageWidth, r.right() * imageWidth, false});
    }
    for (const QRectF &unsure : line.unsure) {
        const QRectF r = imageRect(unsure, region);
        spans.push_back({r.left() * imageWidth, r.right() * imageWidth, true});
    }
    std::sort(spans.begin(), spans.end());
    const double centre = box.center().x() * imageWidth;
    std::vector<double> own; // beside a box the engine was unsure of
    std::vector<double> others;
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const double gap = spans[i].left - spans[i - 1].right;
        const bool touchesIt = (spans[i - 1].left <= centre && centre <= spans[i - 1].right)
            || (spans[i].left <= centre && centre <= spans[i].right);
        if (!touchesIt)
            others.push_back(gap);
        else if (spans[i - 1].unsure || spans[i].unsure)
            own.push_back(gap);
    }
    if (own.empty())
        return false;
    // Without other spaces to go by, half a character is narrower than any space between words.
    double nearer = 0.5 * pitch;
    if (!others.empty()) {
        std::nth_element(others.begin(), others.begin() + std::ptrdiff_t(others.size() / 2), others.end());
        nearer = 0.6 * others[others.size() / 2];
    }
    return std::any_of(own.begin(), own.end(), [&](double gap) { return gap <= nearer; });
}

std::optional<StripHit> bestHit(const std::vector<Native::RecognizedLine> &lines, const QRectF &region, QPointF pointer,
                                QSizeF cropSize, int imageWidth, bool lineStartInSight)
{
    std::optional<Best> best;
    const Native::RecognizedLine *bestLine = nullptr;
    for (const Native::RecognizedLine &line : lines) {
        const QRectF lineBox = imageRect(line.box, region);
        for (const QRectF &unsure : line.unsure) {
            auto candidate = candidateHit(QString(), imageRect(unsure, region), pointer, cropSize);
            if (candidate && (!best || candidate->isBetter(best->candidate))) {
                candidate->unsure = true;
                best = Best {std::move(*candidate), line.text, lineBox, 0, 0};
                bestLine = &line;
            }
        }
        if (line.text.isEmpty())
            continue;
        const double characters = static_cast<double>(std::max<qsizetype>(Text::graphemeCount(line.text), 1));
        for (const Text::Segment &segment : wordsOf(line.text)) {
            const auto word = normalizedWord(QStringView(line.text).mid(segment.start, segment.length));
            if (!word)
                continue;
            QRectF box;
            if (auto framed = line.boundingBox(segment.start, segment.length)) {
                box = *framed;
            } else {
                const double before = Text::graphemeCount(QStringView(line.text).left(segment.start));
                const double inWord = Text::graphemeCount(QStringView(line.text).mid(segment.start, segment.length));
                box = QRectF(line.box.left() + before / characters * line.box.width(), line.box.top(),
                             inWord / characters * line.box.width(), line.box.height());
            }
            box = imageRect(box, region);
            auto candidate = candidateHit(*word, box, pointer, cropSize);
            if (candidate && (!best || candidate->isBetter(best->candidate))) {
                best = Best {std::move(*candidate), line.text, lineBox, segment.start, segment.length};
                bestLine = &line;
            }
        }
    }
    if (!best)
        return std::nullopt;
    const double pitch = pitchOf(*bestLine, region, imageWidth);
    if (mayBeAPiece(*bestLine, region, best->candidate.box, imageWidth, pitch))
        return std::nullopt;
    StripHit found {RecognizedHit {best->candidate.word, best->candidate.box, std::nullopt, std::nullopt},
                    true,
                    best->line,
                    best->lineBox,
                    best->start,
                    best->length,
                    pitch};
    for (const Native::RecognizedWord &word : bestLine->words)
        found.words.push_back({word.start, word.length, imageRect(word.box, region)});
    for (const QRectF &unsure : bestLine->unsure)
        found.unsure.push_back(imageRect(unsure, region));
    // A pointer on a word the engine was unsure of is on that word, not on its neighbour: only the
    // readings of the word on its own can give it.
    if (best->candidate.unsure) {
        found.hit.text.clear();
        found.read = false;
    }
    // An editor's line number, read into the line where no border told its gutter from the text: a
    // number alone at the line's start, further from the text than a few spaces. It is no part of
    // the sentence, and the text area starts after it. Where the strip cuts the row short of the
    // area's end, what it shows first is no line's start: a word misread as digits there is text.
    const auto &words = bestLine->words;
    if (lineStartInSight && words.size() >= 2 && words[1].start <= best->start) {
        const QStringView first = QStringView(bestLine->text).mid(words[0].start, words[0].length);
        const QRectF number = imageRect(words[0].box, region);
        const QRectF text = imageRect(words[1].box, region);
        if (std::all_of(first.begin(), first.end(), [](QChar c) { return c.isDigit(); })
            && (text.left() - number.right()) * imageWidth >= 3 * pitch) {
            found.line = bestLine->text.mid(words[1].start);
            found.start -= words[1].start;
            found.words.erase(found.words.begin());
            for (Native::RecognizedWord &word : found.words)
                word.start -= words[1].start;
            found.lineBox.setLeft(text.left());
            found.afterGutter = int(std::floor(text.left() * imageWidth));
        }
    }
    if (lineStartInSight && !found.afterGutter && !words.empty()) {
        const QStringView first = QStringView(bestLine->text).mid(words[0].start, words[0].length);
        found.numberFirst = !first.isEmpty() && first.front().isDigit() && words[0].start <= best->start;
    }
    return found;
}

// Text that ends a sentence: its last mark, past closing quotes and brackets, is a full stop, a
// question or exclamation mark or an ellipsis.
bool endsASentence(QStringView text)
{
    static const QString closing = QStringLiteral("\"'\u2019\u201D)]}\u00BB");
    static const QString enders = QStringLiteral(".!?\u2026");
    const QString t = Text::trimmed(text);
    qsizetype i = t.size();
    while (i > 0 && closing.contains(t[i - 1]))
        --i;
    return i > 0 && enders.contains(t[i - 1]);
}

// What the rows beside the pointer's line say about its sentences: the first may have begun on the
// row above (a soft wrap, or a line broken short), the last may go on on the row below, and the
// line's first word may be the rest of one the row above broke after a hyphen.
struct RowsBeside
{
    bool begunAbove = false;
    bool goesOnBelow = false;
    bool firstWordIsRest = false;
    /// The line ends with a full stop that the engine read as a comma.
    bool endsWithAStop = false;
    /// The line was cut where the row shows no text of it (a word that cannot be read, a piece of
    /// one the row broke at its end): what is left starts / ends with a whole word there.
    bool startsWhole = false;
    bool endsWhole = false;
};

/// The sentence of the word's line, as far as the row read shows it: where the row's text may go
/// on beyond what was read (past the strip's edge, or on the next row of a terminal), a partial
/// word at that end is left out; a sentence that runs on beyond what was read (there, or on the
/// row above or below) is marked cut on that side with an ellipsis, as a sentence cut from a longer
/// text is. A sentence that begins or ends on the line is never marked there.
void context(RecognizedHit &hit, const StripHit &found, const TextArea::RowEnds &ends, const RowsBeside &rows)
{
    // A line that ends a sentence ends with a whole word, wherever the strip cuts it.
    const bool lineEndsASentence = endsASentence(found.line) || rows.endsWithAStop;
    const auto slice = AccessibilityTextService::sentenceSlice(
        found.line, found.start, found.length, (!ends.cutBefore && !rows.firstWordIsRest) || rows.startsWhole,
        !ends.cutAfter || lineEndsASentence || rows.endsWhole);
    if (!slice || !slice->text.contains(hit.text))
        return;
    Text::Segment sentence {0, found.line.size()};
    Text::enumerateSentences(found.line, [&](const Text::Segment &s) {
        if (found.start >= s.start && found.start < s.end()) {
            sentence = s;
            return false;
        }
        return true;
    });
    const bool markBefore = sentence.start == 0 && (ends.cutBefore || rows.firstWordIsRest || rows.begunAbove);
    const bool markAfter =
        sentence.end() == found.line.size() && !lineEndsASentence && (ends.cutAfter || rows.goesOnBelow);
    // The word alone is no sentence, unless it is marked as a piece of one.
    if (slice->text == hit.text && !markBefore && !markAfter)
        return;
    static const QString ellipsis(QChar(0x2026));
    QString text = slice->text;
    qsizetype offset = slice->wordOffset;
    if (markBefore && !text.startsWith(ellipsis)) {
        text.prepend(ellipsis);
        offset += ellipsis.size();
    }
    if (markAfter && !text.endsWith(ellipsis))
        text.append(ellipsis);
    hit.context = std::move(text);
    hit.wordOffset = offset;
}

// A word without its accents and case: two readings that agree in it are of the same word.
QString folded(const QString &word)
{
    QString out;
    for (const QChar c : word.normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            out.append(c);
    }
    return out.toCaseFolded();
}

// A character without its accents and case, and whether it had an accent.
std::pair<QString, bool> baseOf(char32_t c)
{
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
    bool accented = false;
    for (const QChar mark : QStringView(decomposed).mid(1))
        accented = accented || mark.category() == QChar::Mark_NonSpacing;
    return {decomposed.left(1).toCaseFolded(), accented};
}

// Two readings of one word agree on every letter, except that an accented letter of `accented` may
// stand for one or two other characters of `plain`: a model that cannot write "ñ" or "ô" reads "fi"
// or "é" there. Compared without case.
bool sameButForAccents(const QString &plain, const QString &accented)
{
    std::vector<std::pair<QString, bool>> letters;
    for (const uint c : accented.toUcs4())
        letters.push_back(baseOf(char32_t(c)));
    std::vector<QString> others;
    for (const uint c : plain.toUcs4())
        others.push_back(baseOf(char32_t(c)).first);
    // stands[i][j]: the first i characters of `plain` stand for the first j letters of `accented`.
    const std::size_t m = others.size();
    const std::size_t n = letters.size();
    std::vector<std::vector<bool>> stands(m + 1, std::vector<bool>(n + 1, false));
    stands[0][0] = true;
    for (std::size_t i = 0; i <= m; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            if (!stands[i][j])
                continue;
            const auto &[base, isAccented] = letters[j];
            if (i < m && (isAccented || others[i] == base))
                stands[i + 1][j + 1] = true;
            if (isAccented && i + 2 <= m)
                stands[i + 2][j + 1] = true;
        }
    }
    return stands[m][n];
}

bool hasAccents(const QString &word)
{
    const QList<uint> letters = word.toUcs4();
    return std::any_of(letters.begin(), letters.end(), [](uint c) { return baseOf(char32_t(c)).second; });
}

// One letter more, fewer or other, and no more, inside a word of four letters or more: a letter
// more or other at a word's start or end may be one the other reading left out ("Sor" for the
// "for" whose "f" the line's model took for a quote).
bool oneLetterOff(QStringView a, QStringView b)
{
    if (a.size() < b.size())
        std::swap(a, b);
    if (a.size() - b.size() > 1 || b.size() < 4)
        return false;
    qsizetype i = 0;
    while (i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size())
        return true;
    if (i == 0 || i >= b.size() - 1)
        return false;
    return a.mid(i + 1) == b.mid(a.size() == b.size() ? i + 1 : i);
}

// `b` is `a` with its first letter once or twice more before it.
bool firstLetterRepeated(QStringView a, QStringView b)
{
    const qsizetype more = b.size() - a.size();
    if (a.isEmpty() || more < 1 || more > 2 || b.mid(more) != a)
        return false;
    return std::all_of(b.begin(), b.begin() + more, [&](QChar c) { return c == a.front(); });
}

// Capitals a small bitmap font draws alike, the group `c` is one of; none where it is in none.
QStringView alikeCapitals(QChar c)
{
    for (const QStringView group : {QStringView(u"ODQ0"), QStringView(u"VY")}) {
        if (group.contains(c))
            return group;
    }
    return {};
}

// The word under the pointer is read again on its own by a model that knows accented letters, and
// shown (with its accents) only when another sure reading is the same word: the strip's, else the
// word read alone by the strip's model. Where those differ only at accented letters, which the
// strip's model cannot write, the accented model must read the word the same once more, from a
// larger image (where it is less sure, but the same answer from other pixels is what counts). An
// accented reading the model is unsure of counts where both other readings are sure of its letters,
// and its accents where it reads them again the same. Anything else is a guess, and nothing is shown.
std::optional<RecognizedHit> confirmed(StripHit found,
                                       const std::function<std::optional<WordReading>(WordReader)> &read,
                                       const std::function<const TextArea::FirstGlyph &()> &first,
                                       const std::function<std::vector<int>()> &strokesAcross)
{
    const auto reading = [&](WordReader reader) -> std::optional<std::pair<QString, bool>> {
        const auto word = read(reader);
        const auto text = word ? normalizedWord(word->text) : std::nullopt;
        if (!text)
            return std::nullopt;
        return std::pair {*text, word->confidence >= minimumConfidence};
    };
    const auto accentedReading = reading(WordReader::accented);
    if (!accentedReading)
        return std::nullopt;
    auto [accented, sure] = *accentedReading;
    const std::optional<QString> strip = found.read ? std::optional<QString>(found.hit.text) : std::nullopt;
    // A bitmap font's plain capital may look accented to the accented model, even as two letters
    // ("Ütters", "ÀApril"), or as a small letter whose accent is the capital's top ("â" for "A").
    // Its ink tells: with no mark over the word's first glyph, that letter is the strip's, where the
    // rest of the word is the same; the other readings must then agree. A small accented letter is
    // so taken only where the strip read a capital and its glyph stands as tall as one: an accent
    // that touches its small letter leaves no ground between them.
    if (const QString composed = accented.normalized(QString::NormalizationForm_C); strip && !first().marked
        && !strip->isEmpty()
        && (composed.front().isUpper() || (strip->front().isUpper() && first().tall.value_or(false)))
        && baseOf(composed.front().unicode()).second) {
        const QString rest = folded(composed.mid(1));
        if (rest == folded(*strip) || rest == folded(strip->mid(1))) {
            accented = *strip;
            sure = false;
        }
    }
    std::optional<QString> alone; // read alone by the line's model, sure of it
    std::optional<QString> aloneAtAll; // and whether sure or not
    const auto readAlone = [&] {
        if (const auto word = reading(WordReader::lines)) {
            aloneAtAll = word->first;
            if (word->second)
                alone = word->first;
        }
    };
    const auto same = [&](const std::optional<QString> &other) { return other && folded(*other) == folded(accented); };
    const auto readAgainTheSame = [&] {
        const auto again = reading(WordReader::accentedLarger);
        return again && again->first == accented;
    };
    bool agreed = false;
    if (sure) {
        agreed = same(strip);
        if (!agreed) {
            readAlone();
            agreed = same(alone);
        }
        if (!agreed) {
            const bool alike =
                (strip && sameButForAccents(*strip, accented)) || (alone && sameButForAccents(*alone, accented));
            agreed = alike && readAgainTheSame();
        }
    } else {
        readAlone();
        agreed =
            same(strip) && same(alone) && (accented.compare(*strip, Qt::CaseInsensitive) == 0 || readAgainTheSame());
        // Unsure, the accented model may read one letter of a bitmap font as two ("vyisitors" for
        // "Visitors"), or its first letter twice or three times, in both cases ("sSaw", "nNnow"):
        // where it reads no accent and is so off, the line's model, reading the word alike in the
        // line and alone and sure of it alone, is taken.
        if (!agreed && strip && alone && *strip == *alone && !hasAccents(accented)
            && (oneLetterOff(folded(*strip), folded(accented))
                || firstLetterRepeated(folded(*strip), folded(accented)))) {
            accented = *strip;
            agreed = true;
        }
    }
    // A small bitmap font draws some letters alike: capitals (O, D, Q and a zero; V and Y) and
    // letters of two or three strokes (u and w, n and m, H and M), and either model may take one for
    // another ("Dur", "Yenice", "Quls" for "Owls", "Hunich"). Where the readings differ in such
    // letters alone, the ink decides: a first capital by its strokes, the others by how many strokes
    // cross them. Every reading must come to the same word so; where no model is sure of it on its
    // own, the accented model's larger reading too. The word is the line's model's.
    if (!agreed) {
        const std::vector<int> strokes = strokesAcross();
        const auto byInk = [&](QString word) {
            if (word.isEmpty())
                return word;
            if (const QStringView group = alikeCapitals(word.front()); !group.isEmpty()) {
                if (const auto capital = first().capitalAmong(group))
                    word[0] = *capital;
            }
            if (std::size_t(word.size()) != strokes.size())
                return word;
            for (qsizetype i = 0; i < word.size(); ++i) {
                const int count = strokes[std::size_t(i)];
                for (const QStringView pair : {QStringView(u"uw"), QStringView(u"nm"), QStringView(u"HM")}) {
                    if (pair.contains(word[i]) && (count == 2 || count == 3))
                        word[i] = pair[count - 2];
                }
            }
            return word;
        };
        const std::optional<QString> line = alone ? alone : strip && !strip->isEmpty() ? strip : aloneAtAll;
        const auto comesTo = [&](const std::optional<QString> &other, const QString &word) {
            return !other || byInk(*other).compare(word, Qt::CaseInsensitive) == 0;
        };
        if (line) {
            const QString word = byInk(*line);
            if (comesTo(accented, word) && comesTo(strip, word) && comesTo(aloneAtAll, word)) {
                agreed = alone || sure;
                if (!agreed) {
                    const auto again = reading(WordReader::accentedLarger);
                    agreed = again && comesTo(again->first, word);
                }
                if (agreed)
                    accented = word;
            }
        }
    }
    // Both models read the word alike, letter for letter, where the line's model alone is unsure of
    // it and the accented one of its reading: that reading once more, from the larger image, is
    // the third.
    if (!agreed && !sure && !alone && strip && accented == *strip)
        agreed = readAgainTheSame();
    if (!agreed)
        return std::nullopt;
    RecognizedHit hit = std::move(found.hit);
    // A small bitmap font's letters may look like capitals to the accented model ("SNOW", "vU"): a
    // word in capitals, or with a capital after a small letter, is one only where the strip saw it so.
    const auto capitalsOdd = [](const QString &w) {
        if (w.size() > 1 && std::none_of(w.begin(), w.end(), [](QChar c) { return c.isLower(); }))
            return true;
        for (qsizetype i = 1; i < w.size(); ++i)
            if (w[i].isUpper() && w[i - 1].isLower())
                return true;
        return false;
    };
    if (strip && capitalsOdd(accented) && !capitalsOdd(*strip) && strip->compare(accented, Qt::CaseInsensitive) == 0)
        return hit;
    // The models may disagree on the case of a first letter that has no tall stroke of its own
    // ("Örebro" read "örebro" and "Grebro": a bitmap font squeezes an accented capital): its ink
    // decides, a capital standing taller than the row's small letters.
    static const QString small = QStringLiteral("acegmnopqrsuvwxyz");
    if (const QString composed = accented.normalized(QString::NormalizationForm_C); strip && !strip->isEmpty()
        && first().tall && composed.front().isUpper() != strip->front().isUpper()
        && baseOf(composed.front().unicode()).first.size() == 1
        && small.contains(baseOf(composed.front().unicode()).first)) {
        accented = (*first().tall ? composed.left(1).toUpper() : composed.left(1).toLower()) + composed.mid(1);
    }
    if (hit.context && hit.wordOffset && hit.context->mid(*hit.wordOffset, hit.text.size()) == hit.text)
        hit.context->replace(*hit.wordOffset, hit.text.size(), accented);
    hit.text = accented;
    return hit;
}

// The rows beside the line, as far as they bear on the word's sentence; none where the word is the
// rest of one that the row above broke after a hyphen. How the row above ends is read only where the
// word's sentence may have begun there: it costs a reading.
std::optional<RowsBeside> rowsBeside(Native::TextRecognition &engine, const QImage &image, const TextArea::Area &area,
                                     const TextArea::RowEnds &ends, const QRect &line, const StripHit &found)
{
    const TextArea::Neighbours next = TextArea::neighbours(image, area, line, found.pitch);
    RowsBeside rows;
    rows.goesOnBelow = next.below;
    // The engine may take a full stop for a comma.
    if (const QString text = Text::trimmed(found.line); !text.isEmpty() && text.back() == u',')
        rows.endsWithAStop = TextArea::endsWithADot(image, area, line);
    if (!next.above || ends.cutBefore)
        return rows;
    const std::vector<Text::Segment> words = wordsOf(found.line);
    const std::vector<Text::Segment> sentences = Text::sentences(found.line);
    if (words.empty() || (!sentences.empty() && found.start >= sentences.front().end()))
        return rows;
    // The row above's end: in the window's end read beside the strip where it runs on there.
    const bool beside = ends.aboveRunsBeyond && !ends.aboveEnd.isEmpty();
    const QImage &aboveImage = beside ? ends.besideImage : image;
    const QRect aboveEnd = beside ? ends.aboveEnd : next.aboveEnd;
    const auto end = engine.readWord(aboveImage, TextArea::normalisedRect(aboveImage, aboveEnd), WordReader::lines);
    QString read = end ? Text::trimmed(end->text) : QString();
    // Where the strip cuts the row above, its end is not in sight.
    const bool endInSight = beside
        || (!ends.aboveRunsBeyond
            && (area.rightIsEnd
                || area.rect.right() - next.aboveEnd.right() > std::max(2 * found.pitch, 0.01 * image.width())));
    // The engine may take the mark that ends the row above for another, as it may the line's: where
    // its ink tells (measured against the letters of the row before it), it is the mark the ink shows.
    TextArea::Area aboveArea = area;
    aboveArea.rect = aboveImage.rect();
    if (!read.isEmpty() && QStringView(u".,;:?").contains(read.back())) {
        const QRect row(QPoint(beside ? aboveImage.rect().left() : area.rect.left(), aboveEnd.top()),
                        aboveEnd.bottomRight());
        if (const auto mark = TextArea::markAtEnd(aboveImage, aboveArea, row))
            read.back() = *mark;
    }
    const bool aboveEndsASentence = endsASentence(read);
    // Where it is not, a capital at the line's start is taken for a sentence's.
    rows.begunAbove = endInSight ? !aboveEndsASentence : !found.line.front().isUpper();
    rows.firstWordIsRest = read.size() > 1 && isHyphen(read.back()) && read[read.size() - 2].isLetter();
    // A word the engine was unsure of has no place in the text: its box tells whether it comes first.
    const bool isFirst = found.read ? found.start == words.front().start
                                    : found.hit.visionBox.left() <= found.lineBox.left() + found.pitch / image.width();
    if (rows.firstWordIsRest && isFirst)
        return std::nullopt;
    return rows;
}

// A word the strip's edge cuts shows only part of its letters: the edge is the strip's own, not the
// window's, wherever the word's box meets it (image pixels, within one).
bool touchesTheEdge(const QImage &image, const QRectF &word)
{
    const QRect w = TextArea::pixelRect(image, word);
    return w.left() <= 1 || w.top() <= 1 || w.right() >= image.width() - 2 || w.bottom() >= image.height() - 2;
}

// The word is on the pointer's own row: the pointer is level with it, or on no ink, or on ink that
// reaches the word without a line of ground between them (a descender, an underline's stroke).
// Otherwise the pointer is on ink of another row, one the engine did not read (underlined or
// styled text it took for something else): a neighbouring row's word is not the pointer's.
bool onThePointersRow(const QImage &image, const StripHit &found, QPoint pointer, int ground)
{
    const QRect word = TextArea::pixelRect(image, found.hit.visionBox);
    const double pitch = found.pitch;
    if (pointer.y() >= word.top() && pointer.y() <= word.bottom())
        return true;
    const int reach = std::max(2, int(std::lround(pitch)));
    const int left = std::max(0, pointer.x() - reach);
    const int right = std::min(image.width() - 1, pointer.x() + reach);
    const auto inkOn = [&](int y) {
        if (y < 0 || y >= image.height())
            return false;
        for (int x = left; x <= right; ++x) {
            if (std::abs(qGray(image.pixel(x, y)) - ground) > TextArea::inkContrast)
                return true;
        }
        return false;
    };
    if (!inkOn(pointer.y()))
        return true;
    const int step = pointer.y() < word.top() ? 1 : -1;
    const int end = step > 0 ? word.top() : word.bottom();
    for (int y = pointer.y(); y != end; y += step) {
        if (!inkOn(y))
            return false;
    }
    return true;
}

// The image with the ink of each of `glyphs` painted out, and ink touching it within `reach` rows (a
// comma's tail may reach below the line's box): the engine reads a margin around a word's box.
QImage withoutInkAt(const QImage &image, const TextArea::Area &area, const std::vector<QRect> &glyphs, int reach)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (const QRect &glyph : glyphs) {
        std::vector<QPoint> todo;
        for (int y = glyph.top(); y <= glyph.bottom(); ++y) {
            for (int x = glyph.left(); x <= glyph.right(); ++x)
                todo.emplace_back(x, y);
        }
        const QRect near = glyph.adjusted(-2, -reach, 2, reach) & out.rect();
        while (!todo.empty()) {
            const QPoint p = todo.back();
            todo.pop_back();
            if (!near.contains(p) || std::abs(qGray(out.pixel(p)) - area.ground) <= TextArea::inkContrast)
                continue;
            out.setPixel(p, area.groundColour);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx)
                    todo.emplace_back(p.x() + dx, p.y() + dy);
            }
        }
    }
    return out;
}

// The mark that ends `word` (its ink, image pixels) as its ink shows it: the last glyph of the line's
// ink up to the word's end, the letters before it telling the line they stand on.
std::optional<QChar> markEndingWord(const QImage &image, const TextArea::Area &area, const QRect &line,
                                    const QRect &word, QRect *glyph = nullptr)
{
    return TextArea::markAtEnd(image, area,
                               QRect(QPoint(std::min(line.left(), word.left()), std::min(line.top(), word.top())),
                                     QPoint(word.right(), std::max(line.bottom(), word.bottom()))),
                               glyph);
}

// Marks that end words as their ink shows them. The engine reads a small bitmap font's full stops
// as commas and a terminal font's semicolon as a colon or a question mark; where the ink cannot tell,
// its reading stands. It may also be unsure of a word for its last mark alone ("much;" read "muchs"
// in a terminal's own font): such a word, read again without its mark to the same letters, takes its
// place in the line with the mark its ink shows, rather than cutting the line's sentence at a word
// that is there. Only those words cost a reading; words where the strip cuts the area are left
// alone, where the engine's doubt is mostly glyphs the cut went through. Gives the marks of the
// words so taken in.
std::vector<QRect> marksByTheirInk(Native::TextRecognition &engine, std::vector<Native::RecognizedLine> &lines,
                                   const QImage &image, const TextArea::Area &area, const QRectF &region)
{
    std::vector<QRect> taken; // the marks of the words taken in
    static const QString readAs = QStringLiteral(".,;:?");
    for (Native::RecognizedLine &line : lines) {
        const QRect lineBox = TextArea::pixelRect(image, imageRect(line.box, region));
        const auto inkMark = [&](const QRect &word, QRect *glyph = nullptr) {
            return markEndingWord(image, area, lineBox, word, glyph);
        };
        for (std::size_t i = 0; i < line.unsure.size() && i < line.unsureText.size();) {
            const QRectF box = imageRect(line.unsure[i], region);
            const QRect pixels = TextArea::pixelRect(image, box);
            QRect glyph;
            const bool atACut = (!area.leftIsEnd && pixels.left() - area.rect.left() <= 2)
                || (!area.rightIsEnd && area.rect.right() - pixels.right() <= 2);
            const auto mark = atACut ? std::nullopt : inkMark(pixels, &glyph);
            if (!mark || glyph.left() <= pixels.left()) {
                ++i;
                continue;
            }
            // Its letters as first read: up to a mark read as one, else all but a letter that stood for it.
            QString letters = Text::trimmed(line.unsureText[i]);
            const qsizetype end = letters.size();
            while (!letters.isEmpty() && !isWordCharacter(letters.back().unicode()))
                letters.chop(1);
            if (letters.size() == end)
                letters.chop(1);
            if (letters.isEmpty() || normalizedWord(letters) != letters) {
                ++i;
                continue;
            }
            const auto alone = engine.readWord(
                withoutInkAt(image, area, {glyph}, pixels.height()),
                TextArea::normalisedRect(image, QRect(pixels.topLeft(), QPoint(glyph.left() - 1, pixels.bottom()))),
                WordReader::lines);
            // Its first word: a speck by the box's edge may be read as a mark of its own.
            if (!alone || normalizedWord(Text::trimmed(alone->text).section(u' ', 0, 0)) != letters) {
                ++i;
                continue;
            }
            const QString word = letters + *mark;
            // Before the first word of the line to its right.
            const auto next = std::find_if(line.words.begin(), line.words.end(), [&](const Native::RecognizedWord &w) {
                return w.box.left() > line.unsure[i].left();
            });
            const bool last = next == line.words.end();
            const qsizetype at = last ? line.text.size() : next->start;
            const QString inserted = last ? (line.text.isEmpty() ? word : u' ' + word) : word + u' ';
            line.text.insert(at, inserted);
            for (Native::RecognizedWord &w : line.words) {
                if (w.start >= at)
                    w.start += inserted.size();
            }
            line.words.insert(
                next, Native::RecognizedWord {last ? line.text.size() - word.size() : at, word.size(), line.unsure[i]});
            line.unsure.erase(line.unsure.begin() + std::ptrdiff_t(i));
            line.unsureText.erase(line.unsureText.begin() + std::ptrdiff_t(i));
            taken.push_back(glyph);
        }
        for (const Native::RecognizedWord &word : line.words) {
            const qsizetype end = word.start + word.length - 1;
            if (word.length < 2 || !readAs.contains(line.text[end]))
                continue;
            if (const auto mark = inkMark(TextArea::pixelRect(image, imageRect(word.box, region))))
                line.text[end] = *mark;
        }
    }
    return taken;
}

// Where a word cannot be read (`cell`, normalised to the image: one the engine was unsure of, or
// where a text cursor may have taken strokes of a letter with it), none is read if it is the
// pointer's; else the line is cut short of it, and the sentence marked cut there rather than run
// on as if that word were not there.
bool cutAtUnreadWord(StripHit &found, const QRectF &cell, RowsBeside &cut)
{
    const QRectF &line = found.lineBox;
    // Beside the line's reading too: its words there are whole, its sentence cut.
    if (cell.top() >= line.bottom() || cell.bottom() <= line.top())
        return true;
    const QRectF core = cell.adjusted(cell.width() / 4, 0, -cell.width() / 4, 0);
    const QRectF &word = found.hit.visionBox;
    if (core.left() < word.right() && core.right() > word.left())
        return false;
    if (!found.read)
        return true; // a word the engine was unsure of has no place in the text to cut at
    if (core.right() <= word.left()) {
        qsizetype from = found.start;
        for (const Native::RecognizedWord &w : found.words) {
            if (w.box.left() >= core.right() && w.start < from)
                from = w.start;
        }
        found.line = found.line.mid(from);
        found.start -= from;
        for (Native::RecognizedWord &w : found.words)
            w.start -= from;
        cut.begunAbove = true;
        cut.startsWhole = true;
    } else {
        qsizetype to = found.start + found.length;
        for (const Native::RecognizedWord &w : found.words) {
            if (w.box.right() <= core.left() && w.start + w.length > to)
                to = w.start + w.length;
        }
        // With the marks that end the last word kept ("towel." before a word not read).
        while (to < found.line.size() && !Text::isWhitespaceOrNewline(found.line[to].unicode()))
            ++to;
        found.line = found.line.left(to);
        cut.goesOnBelow = true;
        cut.endsWhole = true;
    }
    return true;
}

// A word the engine was unsure of in its line, read since on its own, takes its place there: before
// the first word of the line's reading to its right, or after its last, with the mark its ink ends
// with (`mark`: the word read alone has none, and a full stop left out would run two sentences into
// one). The line's `unread` words (left out of it, or hidden by a text cursor) cut its sentence
// there, as they cut the sentence of a word read in the line: it never reads on over a gap.
void placeInLine(StripHit &found, const QString &word, const std::optional<QChar> &mark,
                 const std::vector<QRectF> &unread, RowsBeside &cut)
{
    const auto next = std::find_if(found.words.begin(), found.words.end(), [&](const Native::RecognizedWord &w) {
        return w.box.left() > found.hit.visionBox.left();
    });
    const QString text = mark ? word + *mark : word;
    const bool last = next == found.words.end();
    if (last) {
        while (!found.line.isEmpty() && Text::isWhitespaceOrNewline(found.line.back().unicode()))
            found.line.chop(1);
    }
    const qsizetype at = last ? found.line.size() : next->start;
    const QString inserted = last ? (found.line.isEmpty() ? text : u' ' + text) : text + u' ';
    found.line.insert(at, inserted);
    for (Native::RecognizedWord &w : found.words) {
        if (w.start >= at)
            w.start += inserted.size();
    }
    found.start = last ? found.line.size() - text.size() : at;
    found.length = word.size();
    found.read = true;
    found.hit.text = word;
    for (const QRectF &gap : unread)
        cutAtUnreadWord(found, gap, cut);
}

// A terminal breaks a word at the row's last cell and its first letters there look like a word of
// their own ("c" of "c|oats"), whatever the engine makes of them and of the cell beside them: the
// words whose ink reaches that cell, where the row runs on to the next, are no text of the row. The
// line is cut before them, and its sentence marked as going on.
void cutAtBrokenPiece(StripHit &found, const TextArea::RowEnds &ends, const QImage &image, RowsBeside &cut)
{
    if (!ends.continuesBelow || !found.read)
        return;
    qsizetype to = found.line.size();
    for (const Native::RecognizedWord &w : found.words) {
        if (ends.area.right() - TextArea::pixelRect(image, w.box).right() <= ends.reach)
            to = std::min(to, w.start);
    }
    if (to <= found.start + found.length || to >= found.line.size())
        return;
    found.line.truncate(to);
    while (!found.line.isEmpty() && Text::isWhitespaceOrNewline(found.line.back().unicode()))
        found.line.chop(1);
    cut.goesOnBelow = true;
    cut.endsWhole = true;
}

// The word's own pixels are still what the screen shows: the strip is read once, and a page that
// moves under the pointer meanwhile (a terminal printing a line, a bar opening above a page) puts
// another row's word where the pointer is. Only the word's box is compared, so a neighbouring row
// written or scrolled changes nothing. A text cursor, which may blink in between, is painted out of
// the word's row (`line`, as high as a cursor's cell) in both; the screen read again may stand a
// pixel off the strip (a scaled capture rounds its edges), and the best place counts. More than a
// stray pixel changed is another word, or one still being drawn.
bool stillShown(const QImage &strip, const TextArea::Area &area, const QRect &word, const QRect &line,
                const QRectF &cropRect, const std::function<std::optional<QImage>(const QRectF &)> &readAgain)
{
    if (!readAgain)
        return true;
    const QRect box = word & strip.rect();
    if (box.isEmpty())
        return false;
    const int pad = std::max(2, int(std::lround(2 * area.scale)));
    const QRect row = QRect(QPoint(box.left() - pad, std::min(box.top(), line.top()) - pad),
                            QPoint(box.right() + pad, std::max(box.bottom(), line.bottom()) + pad))
        & strip.rect();
    const double sx = strip.width() / cropRect.width();
    const double sy = strip.height() / cropRect.height();
    const auto now = readAgain(QRectF(cropRect.left() + row.left() / sx, cropRect.top() + row.top() / sy,
                                      row.width() / sx, row.height() / sy));
    if (!now || now->isNull())
        return false;
    TextArea::Area local = area;
    local.rect = QRect(QPoint(0, 0), row.size());
    const QImage rawBefore = strip.copy(row).convertToFormat(QImage::Format_RGB32);
    const QImage rawAfter =
        (now->size() == row.size() ? *now : now->scaled(row.size())).convertToFormat(QImage::Format_RGB32);
    const QImage before = TextArea::withoutTextCursor(rawBefore, local).convertToFormat(QImage::Format_RGB32);
    const QImage after = TextArea::withoutTextCursor(rawAfter, local).convertToFormat(QImage::Format_RGB32);
    const auto grey = [](const QImage &image, int x, int y) {
        return qGray(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]);
    };
    // The letter a cursor stood on is not told back exactly: its cell is not compared.
    QRect cursor;
    for (int y = 0; y < row.height(); ++y) {
        for (int x = 0; x < row.width(); ++x) {
            if (grey(rawBefore, x, y) != grey(before, x, y) || grey(rawAfter, x, y) != grey(after, x, y))
                cursor |= QRect(x, y, 1, 1);
        }
    }
    // A cursor is one cell, narrower than its row is high: more painted out leaves too little to tell.
    if (cursor.width() > std::max(box.height(), line.height()))
        return false;
    const QRect inRow = box.translated(-row.topLeft());
    int ink = 0;
    for (int y = inRow.top(); y <= inRow.bottom(); ++y) {
        for (int x = inRow.left(); x <= inRow.right(); ++x)
            ink += !cursor.contains(x, y) && std::abs(grey(before, x, y) - area.ground) > TextArea::inkContrast;
    }
    int fewest = ink + 1;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (!after.rect().contains(inRow.translated(dx, dy)))
                continue;
            int changed = 0;
            for (int y = inRow.top(); y <= inRow.bottom(); ++y) {
                for (int x = inRow.left(); x <= inRow.right(); ++x)
                    changed += !cursor.contains(x, y) && !cursor.contains(x + dx, y + dy)
                        && std::abs(grey(before, x, y) - grey(after, x + dx, y + dy)) > TextArea::inkContrast;
            }
            fewest = std::min(fewest, changed);
        }
    }
    return ink > 0 && fewest * 32 <= ink;
}

QImage sampleImage()
{
    // Fonts need the GUI application; without one there is nothing to draw with.
    if (!qGuiApp)
        return {};
    QImage image(240, 48, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("Helvetica"));
    font.setPixelSize(28);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(12, image.height() - 12), QStringLiteral("Lumivox")); // baseline 12 px up
    return image;
}

} // namespace

QCoro::Task<> warmUp()
{
    if (AppIdentity::isRunningInCI())
        co_return;
    auto engine = Native::service<Native::TextRecognition>();
    QFuture<void> done = QtConcurrent::task([engine] {
                             const QImage sample = sampleImage();
                             if (!sample.isNull())
                                 (void)engine->recognize(sample, QRectF(0, 0, 1, 1));
                         })
                             .withPriority(utilityPriority)
                             .spawn();
    co_await done;
}

QCoro::Task<std::optional<RecognizedHit>> recognizeWord(QImage image, QRectF cropRect, QPointF mouse,
                                                        std::optional<QRectF> window)
{
    return recognizeWord(ScreenCaptureService::CaptureResult {std::move(image), cropRect, mouse, window, std::nullopt});
}

namespace {

// How often a word is read again from the screen as it shows now, after the page moved under it.
constexpr int rereadsAfterAMove = 2;

QCoro::Task<std::optional<RecognizedHit>> recognizeWord(ScreenCaptureService::CaptureResult capture, int rereads);

} // namespace

QCoro::Task<std::optional<RecognizedHit>> recognizeWord(ScreenCaptureService::CaptureResult capture)
{
    return recognizeWord(std::move(capture), rereadsAfterAMove);
}

namespace {

QCoro::Task<std::optional<RecognizedHit>> recognizeWord(ScreenCaptureService::CaptureResult capture, int rereads)
{
    const QRectF cropRect = capture.cropRect;
    const QPointF mouse = capture.mouse;
    const std::optional<QRectF> &window = capture.windowFrame;
    if (AppIdentity::isRunningInCI() || !(cropRect.width() > 0) || !(cropRect.height() > 0))
        co_return std::nullopt;
    const QImage image = std::move(capture.image);
    const QPointF pointer((mouse.x() - cropRect.left()) / cropRect.width(),
                          1 - (mouse.y() - cropRect.top()) / cropRect.height());
    QRectF region = regionOfInterest(pointer.y(), cropRect.height());
    // Only the window's part of the capture is read: a neighbour's text holds none of its words, and a
    // neighbour of the other tone (a dark terminal beside a light page) would mislead the engine as
    // to which is text and which is ground. A window that does not hold the pointer is out of date.
    // Its border, which the engine would read as a letter of the words beside it, is left out.
    std::optional<QRectF> windowInImage;
    if (const QRectF inside = window ? window->adjusted(2, 2, -2, -2) : QRectF(); inside.contains(mouse)) {
        windowInImage = QRectF((inside.left() - cropRect.left()) / cropRect.width(),
                               1 - (inside.bottom() - cropRect.top()) / cropRect.height(),
                               inside.width() / cropRect.width(), inside.height() / cropRect.height());
        windowInImage = onWholePixels(*windowInImage, image.size());
        region.setLeft(std::max(region.left(), windowInImage->left()));
        region.setRight(std::min(region.right(), windowInImage->right()));
    }
    region = onWholePixels(region, image.size());
    const double scale = image.height() / cropRect.height();
    const auto inStrip = [&](const std::optional<ScreenCaptureService::Pixels> &part) {
        if (!part)
            return std::optional<TextArea::Beside>();
        const double sx = image.width() / cropRect.width();
        return std::optional(TextArea::Beside {part->image,
                                               QRectF((part->rect.left() - cropRect.left()) * sx,
                                                      (part->rect.top() - cropRect.top()) * scale,
                                                      part->rect.width() * sx, part->rect.height() * scale)});
    };
    // The window's right end read beside the strip, and its bottom read under it.
    const struct
    {
        std::optional<TextArea::Beside> end;
        std::optional<TextArea::Beside> bottom;
    } beside {inStrip(capture.windowEnd), inStrip(capture.windowBottom)};

    auto engine = Native::service<Native::TextRecognition>();
    const auto moved = std::make_shared<std::atomic<bool>>(false);
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    QFuture<std::optional<RecognizedHit>> recognition =
        QtConcurrent::task([engine, strip = image, region, pointer, windowInImage, beside, scale, cropRect,
                            readAgain = capture.readAgain, moved] {
            const QSizeF size = cropRect.size();
            if (strip.isNull())
                return std::optional<RecognizedHit>();
            const QRect regionPixels = TextArea::pixelRect(strip, region) & strip.rect();
            const QPoint pointerPixel(int(pointer.x() * strip.width()), int((1 - pointer.y()) * strip.height()));
            std::optional<QRect> windowPixels;
            if (windowInImage)
                windowPixels = TextArea::pixelRect(strip, *windowInImage);
            const TextArea::Area area = TextArea::find(strip, regionPixels, windowPixels, pointerPixel, scale);
            std::optional<QRect> hidden;
            QImage image = TextArea::withoutTextCursor(TextArea::paneOnly(strip, regionPixels, area), area, &hidden);
            // Only the pointer's line is read: the sentence comes from it alone.
            const double focus = (pointer.y() - region.top()) / region.height();
            Native::RecognitionReply reply = engine->recognize(image, region, focus);
            auto *lines = std::get_if<std::vector<Native::RecognizedLine>>(&reply);
            if (!lines)
                return std::optional<RecognizedHit>();
            std::vector<QRect> marksTaken = marksByTheirInk(*engine, *lines, image, area, region);
            auto found = bestHit(*lines, region, pointer, size, image.width(), area.leftIsEnd);
            // An editor's line number close to its text, with no border between them: the engine
            // reads it into the line, glues it to the first word, or is unsure of both and leaves
            // the word out. The line is read again without the gutter, where ground parts it from
            // the text all the way down the area.
            if (found && found->numberFirst) {
                const QRect linePixels = TextArea::pixelRect(image, found->lineBox);
                if (const auto textStart = TextArea::afterGutter(image, area, linePixels, found->pitch);
                    textStart && *textStart - 2 >= area.rect.left() && *textStart <= pointerPixel.x()) {
                    const int right = *textStart - 2;
                    if (image.depth() != 32)
                        image = image.convertToFormat(QImage::Format_RGB32);
                    for (int y = area.rect.top(); y <= area.rect.bottom(); ++y) {
                        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
                        std::fill(row + area.rect.left(), row + right + 1, area.groundColour);
                    }
                    Native::RecognitionReply again = engine->recognize(image, region, focus);
                    auto *read = std::get_if<std::vector<Native::RecognizedLine>>(&again);
                    if (read)
                        marksTaken = marksByTheirInk(*engine, *read, image, area, region);
                    found = read ? bestHit(*read, region, pointer, size, image.width(), true) : std::nullopt;
                    if (found)
                        found->afterGutter = *textStart;
                }
            }
            if (!found || touchesTheEdge(image, found->hit.visionBox))
                return std::optional<RecognizedHit>();
            if (!onThePointersRow(image, *found, pointerPixel, area.ground))
                return std::optional<RecognizedHit>();
            // Beside a gutter the text area starts after it, and its rows are looked for again
            // without the gutter's (and whatever stands beside it), which may have hidden a border.
            TextArea::Area textArea = area;
            if (found->afterGutter) {
                QRect text = area.rect;
                text.setLeft(std::max(area.rect.left(), std::min(*found->afterGutter - 2, pointerPixel.x())));
                const QRect inText = TextArea::find(image, text, windowPixels, pointerPixel, scale).rect;
                textArea.rect = QRect(QPoint(text.left(), std::max(text.top(), inText.top())),
                                      QPoint(text.right(), std::min(text.bottom(), inText.bottom())));
                textArea.leftIsEnd = true;
            }
            const QRect linePixels = TextArea::pixelRect(image, found->lineBox);
            TextArea::RowEnds ends =
                TextArea::rowEnds(image, textArea, linePixels, found->pitch, beside.end, beside.bottom);
            if (const auto words = wordsOf(found->line);
                !words.empty() && startsAWord(QStringView(found->line).mid(words.front().start, words.front().length)))
                ends.startsWithAWholeWord();
            if (ends.mayBeHalf(TextArea::pixelRect(image, found->hit.visionBox))
                || goesOnAfterAHyphen(found->line, found->start, found->length))
                return std::optional<RecognizedHit>();
            // The line cut short of a word that cannot be read: its whole words stay, and the
            // sentence is marked cut there as where it begins on the row above or goes on below.
            RowsBeside cut;
            std::vector<QRectF> unread = found->unsure;
            if (hidden) {
                unread.push_back(TextArea::normalisedRect(image, *hidden));
                if (!cutAtUnreadWord(*found, unread.back(), cut))
                    return std::optional<RecognizedHit>();
            }
            for (const QRectF &unsure : std::vector<QRectF>(found->unsure))
                cutAtUnreadWord(*found, unsure, cut);
            cutAtBrokenPiece(*found, ends, image, cut);
            auto rows = rowsBeside(*engine, image, textArea, ends, linePixels, *found);
            if (!rows)
                return std::optional<RecognizedHit>();
            rows->begunAbove = rows->begunAbove || cut.begunAbove;
            rows->goesOnBelow = rows->goesOnBelow || cut.goesOnBelow;
            rows->startsWhole = cut.startsWhole;
            rows->endsWhole = cut.endsWhole;
            if (found->read)
                context(found->hit, *found, ends, *rows);
            const QRectF box = found->hit.visionBox;
            // Measured only where the readings disagree in what its ink tells.
            std::optional<TextArea::FirstGlyph> firstGlyph;
            const auto first = [&, pitch = found->pitch]() -> const TextArea::FirstGlyph & {
                if (!firstGlyph)
                    firstGlyph = TextArea::firstGlyph(image, area, TextArea::pixelRect(image, box), linePixels, pitch);
                return *firstGlyph;
            };
            StripHit placed = *found;
            // A word taken in for its mark alone is read again without the mark, as it was taken in.
            std::vector<QRect> ownMark;
            for (const QRect &mark : marksTaken) {
                if (TextArea::pixelRect(image, box).intersects(mark))
                    ownMark.push_back(mark);
            }
            const QImage wordImage =
                ownMark.empty() ? image : withoutInkAt(image, area, ownMark, TextArea::pixelRect(image, box).height());
            auto hit = confirmed(
                std::move(*found), [&](WordReader reader) { return engine->readWord(wordImage, box, reader); }, first,
                [&] { return TextArea::strokesAcross(image, area, TextArea::pixelRect(image, box), linePixels); });
            if (RowsBeside placedRows = *rows; hit && !hit->context && !placed.read) {
                placeInLine(placed, hit->text, markEndingWord(image, area, linePixels, TextArea::pixelRect(image, box)),
                            unread, placedRows);
                cutAtBrokenPiece(placed, ends, image, placedRows);
                context(placed.hit, placed, ends, placedRows);
                hit->context = std::move(placed.hit.context);
                hit->wordOffset = placed.hit.wordOffset;
            }
            if (hit && !stillShown(strip, area, TextArea::pixelRect(strip, box), linePixels, cropRect, readAgain)) {
                moved->store(true);
                return std::optional<RecognizedHit>();
            }
            return hit;
        })
            .withPriority(userInitiatedPriority)
            .spawn();
    std::optional<RecognizedHit> hit = co_await recognition;
    // The page moved under the word while it was read: the word there now is read from the screen
    // as it shows now, as a hover that came a moment later would read it.
    if (!hit && moved->load() && rereads > 0) {
        if (auto now = capture.readNow()) {
            auto again = recognizeWord(std::move(*now), rereads - 1);
            hit = co_await again;
        }
    }
    co_return hit;
}

} // namespace

} // namespace Lumivox::TextRecognizer
