#include "Native/Translation/RouteWords.h"

#include "Native/Apertium/NullFlushPipeline.h"
#include "Native/Apertium/StreamUnits.h"
#include "Native/Translation/ApertiumWordLookup.h"

#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>

namespace Lumivox::Native {

namespace {

const QString numberPrefix = QStringLiteral("w:");

// A stream cut into what the stages below look at: word-bound blanks (their content, between [[ and
// ]]), units (between ^ and $, escapes kept) and everything else as it stands.
struct Piece
{
    enum class Kind { text, blank, unit };
    Kind kind = Kind::text;
    QString raw;
    bool removed = false;
};

qsizetype unescapedIndexOf(QStringView s, QChar c, qsizetype from)
{
    for (qsizetype i = from; i < s.size(); ++i) {
        if (s[i] == u'\\')
            ++i;
        else if (s[i] == c)
            return i;
    }
    return -1;
}

std::vector<Piece> piecesOf(QStringView s)
{
    std::vector<Piece> pieces;
    QString text;
    const auto flush = [&] {
        if (!text.isEmpty())
            pieces.push_back({Piece::Kind::text, std::exchange(text, {})});
    };
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == u'\\' && i + 1 < s.size()) {
            text += s.mid(i, 2);
            i += 2;
            continue;
        }
        if (c == u'[' && i + 1 < s.size() && s[i + 1] == u'[') {
            const qsizetype end = s.indexOf(u"]]", i + 2);
            if (end >= 0) {
                flush();
                pieces.push_back({Piece::Kind::blank, s.mid(i + 2, end - i - 2).toString()});
                i = end + 2;
                continue;
            }
        }
        if (c == u'[') {
            // A superblank passes as text.
            const qsizetype end = unescapedIndexOf(s, u']', i + 1);
            if (end >= 0) {
                text += s.mid(i, end + 1 - i);
                i = end + 1;
                continue;
            }
        }
        if (c == u'^') {
            const qsizetype end = unescapedIndexOf(s, u'$', i + 1);
            if (end >= 0) {
                flush();
                pieces.push_back({Piece::Kind::unit, s.mid(i + 1, end - i - 1).toString()});
                i = end + 1;
                continue;
            }
        }
        text += c;
        ++i;
    }
    flush();
    return pieces;
}

QString joined(const std::vector<Piece> &pieces)
{
    QString out;
    for (const Piece &piece : pieces) {
        if (piece.removed)
            continue;
        switch (piece.kind) {
        case Piece::Kind::text:
            out += piece.raw;
            break;
        case Piece::Kind::blank:
            out += QLatin1String("[[") + piece.raw + QLatin1String("]]");
            break;
        case Piece::Kind::unit:
            out += QLatin1Char('^') + piece.raw + QLatin1Char('$');
            break;
        }
    }
    return out;
}

QStringList entriesOf(QStringView content)
{
    QStringList entries;
    for (QStringView entry : content.split(u';'))
        entries.append(entry.trimmed().toString());
    return entries;
}

// A blank that opens a span (not the [[/]] that closes one).
bool isOpening(const Piece &piece)
{
    return piece.kind == Piece::Kind::blank && piece.raw != u"/";
}

// The blank attached to the unit at `i`: the one just before it, with nothing between.
Piece *attachedBlank(std::vector<Piece> &pieces, std::size_t i)
{
    if (i == 0 || !isOpening(pieces[i - 1]) || pieces[i - 1].removed)
        return nullptr;
    return &pieces[i - 1];
}

std::vector<qsizetype> numbersIn(const Piece *blank)
{
    std::vector<qsizetype> numbers;
    if (!blank)
        return numbers;
    for (const QString &entry : entriesOf(blank->raw)) {
        bool ok = false;
        const qsizetype n = entry.startsWith(numberPrefix) ? entry.mid(numberPrefix.size()).toLongLong(&ok) : -1;
        if (ok && n >= 0)
            numbers.push_back(n);
    }
    return numbers;
}

// The fields of a unit (surface, then analyses; source, then targets), escapes kept.
QStringList fieldsOf(QStringView unit)
{
    QStringList fields;
    qsizetype from = 0;
    for (qsizetype at = unescapedIndexOf(unit, u'/', 0); at >= 0; at = unescapedIndexOf(unit, u'/', from)) {
        fields.append(unit.mid(from, at - from).toString());
        from = at + 1;
    }
    fields.append(unit.mid(from).toString());
    return fields;
}

QString tagsOf(const Apertium::ReadingPart &part)
{
    QString tags;
    for (const QString &tag : part.tags)
        tags += QLatin1Char('<') + tag + QLatin1Char('>');
    return tags;
}

bool isProperNoun(QStringView analysis, QString *tags)
{
    const auto parts = Apertium::readAnalysis(analysis);
    if (parts.size() != 1 || parts.front().tags.value(0) != QLatin1String("np"))
        return false;
    *tags = tagsOf(parts.front());
    return true;
}

// The first two tags of a name's ("<np><ant>" of "<np><ant><f><sg>").
QString nameKind(const QString &tags)
{
    qsizetype end = 0;
    for (int n = 0; n < 2 && end >= 0; ++n) {
        end = tags.indexOf(QLatin1Char('>'), end);
        if (end >= 0)
            ++end;
    }
    return end > 0 ? tags.left(end) : tags;
}

bool isSpaceOnly(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

RouteWords::RouteWords(BackTranslations backTranslations, Renders renders)
    : m_backTranslations(std::move(backTranslations))
    , m_renders(std::move(renders))
{ }

void RouteWords::unmarkLeadingArticles(QString &toGenerate)
{
    std::vector<Piece> pieces = piecesOf(toGenerate);
    // The marked units in order: the index of each unit and of its opening blank; a run of them
    // with nothing but space between them is one marked phrase.
    struct Marked
    {
        std::size_t blank;
        std::size_t unit;
    };
    std::vector<std::vector<Marked>> runs;
    std::size_t lastEnd = 0;
    for (std::size_t i = 0; i + 2 < pieces.size(); ++i) {
        if (!isOpening(pieces[i]) || !isMarkBlank(pieces[i].raw) || pieces[i + 1].kind != Piece::Kind::unit
            || pieces[i + 2].kind != Piece::Kind::blank || pieces[i + 2].raw != u"/")
            continue;
        bool joins = !runs.empty();
        for (std::size_t k = lastEnd + 1; joins && k < i; ++k)
            joins = pieces[k].kind == Piece::Kind::text && isSpaceOnly(pieces[k].raw);
        if (!joins)
            runs.emplace_back();
        runs.back().push_back({i, i + 1});
        lastEnd = i + 2;
    }
    const auto isFunctionWord = [&](const Marked &m) {
        const auto parts = Apertium::readAnalysis(pieces[m.unit].raw);
        const QString tag = parts.empty() ? QString() : parts.front().tags.value(0);
        return tag == QLatin1String("det") || tag == QLatin1String("pr") || tag == QLatin1String("predet");
    };
    for (const std::vector<Marked> &run : runs) {
        if (std::all_of(run.begin(), run.end(), isFunctionWord))
            continue;
        for (const Marked &m : run) {
            if (!isFunctionWord(m))
                break;
            QStringList entries = entriesOf(pieces[m.blank].raw);
            entries.removeAll(QStringLiteral("b"));
            if (entries.isEmpty()) {
                pieces[m.blank].removed = true;
                pieces[m.unit + 1].removed = true;
            } else {
                pieces[m.blank].raw = entries.join(QLatin1String("; "));
            }
        }
    }
    toGenerate = joined(pieces);
}

void RouteWords::markUnits(QString &tagged, QStringView source,
                           const std::vector<std::pair<qsizetype, qsizetype>> &marks,
                           std::vector<PartlyMarked> *partlyMarked)
{
    std::vector<Blank> blanks;
    for (const auto &[location, length] : marks)
        blanks.push_back({location, length, QStringLiteral("b")});
    restoreBlanks(tagged, source, blanks, partlyMarked);
}

void RouteWords::restoreBlanks(QString &tagged, QStringView text, const std::vector<Blank> &blanks,
                               std::vector<PartlyMarked> *partlyMarked)
{
    if (blanks.empty())
        return;
    std::vector<Piece> pieces = piecesOf(tagged);
    std::vector<Piece> out;
    out.reserve(pieces.size() + 2 * blanks.size());
    qsizetype cursor = 0;
    for (Piece &piece : pieces) {
        if (piece.kind != Piece::Kind::unit) {
            out.push_back(std::move(piece));
            continue;
        }
        // The units' surface forms stand in the text in order, with only blanks and formatting
        // between them.
        const QString surface = Apertium::unescape(fieldsOf(piece.raw).front());
        const qsizetype at = surface.isEmpty() ? -1 : text.indexOf(surface, cursor, Qt::CaseInsensitive);
        QStringList entries;
        if (at >= 0) {
            cursor = at + surface.size();
            for (const Blank &blank : blanks) {
                if (blank.location < cursor && at < blank.location + blank.length) {
                    for (const QString &entry : entriesOf(blank.content)) {
                        if (!entries.contains(entry))
                            entries.append(entry);
                    }
                }
            }
        }
        if (entries.isEmpty()) {
            out.push_back(std::move(piece));
            continue;
        }
        if (partlyMarked && entries.contains(QStringLiteral("b")) && surface.contains(u' ')) {
            PartlyMarked unit;
            unit.unit = surface;
            qsizetype from = 0;
            for (const QString &word : surface.split(u' ', Qt::SkipEmptyParts)) {
                const qsizetype start = at + surface.indexOf(word, from);
                from = start - at + word.size();
                const bool marked = std::any_of(blanks.begin(), blanks.end(), [&](const Blank &blank) {
                    return isMarkBlank(blank.content) && blank.location < start + word.size()
                        && start < blank.location + blank.length;
                });
                (marked ? unit.marked : unit.others).append(word);
            }
            if (!unit.others.isEmpty())
                partlyMarked->push_back(std::move(unit));
        }
        if (!out.empty() && isOpening(out.back()))
            out.back().raw += QLatin1String("; ") + entries.join(QLatin1String("; "));
        else
            out.push_back({Piece::Kind::blank, entries.join(QLatin1String("; "))});
        // As the tagger writes a word-bound blank: before its unit, with no closing one.
        out.push_back(std::move(piece));
    }
    tagged = joined(out);
}

QString RouteWords::liftBlanks(QStringView stream, QString *text, std::vector<Blank> *blanks)
{
    QString request;
    text->clear();
    blanks->clear();
    std::optional<Blank> open;
    for (Piece &piece : piecesOf(stream)) {
        switch (piece.kind) {
        case Piece::Kind::blank:
            if (open) {
                open->length = text->size() - open->location;
                blanks->push_back(*open);
                open.reset();
            }
            if (isOpening(piece))
                open = Blank {text->size(), 0, piece.raw};
            break;
        case Piece::Kind::text:
            request += piece.raw;
            // A superblank's content is formatting, not text the analyser reads.
            for (qsizetype i = 0; i < piece.raw.size(); ++i) {
                if (piece.raw[i] == u'\\' && i + 1 < piece.raw.size()) {
                    text->append(piece.raw[++i]);
                } else if (piece.raw[i] == u'[') {
                    const qsizetype end = unescapedIndexOf(piece.raw, u']', i + 1);
                    i = end >= 0 ? end : i;
                    if (end < 0)
                        text->append(piece.raw[i]);
                } else {
                    text->append(piece.raw[i]);
                }
            }
            break;
        case Piece::Kind::unit:
            request += QLatin1Char('^') + piece.raw + QLatin1Char('$');
            break;
        }
    }
    if (open) {
        open->length = text->size() - open->location;
        blanks->push_back(*open);
    }
    return request;
}

void RouteWords::markWholeVerbs(QString &toGenerate)
{
    std::vector<Piece> pieces = piecesOf(toGenerate);
    const auto firstTag = [&](std::size_t i) {
        const auto parts = Apertium::readAnalysis(pieces[i].raw);
        return parts.empty() ? QString() : parts.front().tags.value(0);
    };
    std::vector<Piece> out;
    out.reserve(pieces.size() + 4);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        out.push_back(pieces[i]);
        // [[b]]^aux$[[/]] ^verb$: the verb after a marked auxiliary, with only space between.
        const bool markedAuxiliary = i >= 1 && i + 3 < pieces.size() && pieces[i].kind == Piece::Kind::unit
            && isOpening(pieces[i - 1]) && isMarkBlank(pieces[i - 1].raw) && pieces[i + 1].kind == Piece::Kind::blank
            && pieces[i + 1].raw == u"/" && pieces[i + 2].kind == Piece::Kind::text && isSpaceOnly(pieces[i + 2].raw)
            && pieces[i + 3].kind == Piece::Kind::unit && firstTag(i) == QLatin1String("vbhaver")
            && firstTag(i + 3) == QLatin1String("vblex");
        if (!markedAuxiliary)
            continue;
        out.push_back(pieces[i + 1]);
        out.push_back(pieces[i + 2]);
        out.push_back({Piece::Kind::blank, QStringLiteral("b")});
        out.push_back(pieces[i + 3]);
        out.push_back({Piece::Kind::blank, QStringLiteral("/")});
        i += 3;
    }
    toGenerate = joined(out);
}

void RouteWords::keepNamesAsWritten(QString &tagged)
{
    std::vector<Piece> pieces = piecesOf(tagged);
    bool changed = false;
    for (Piece &piece : pieces) {
        if (piece.kind != Piece::Kind::unit)
            continue;
        const QStringList fields = fieldsOf(piece.raw);
        QString tags;
        if (fields.size() != 2 || !isProperNoun(fields[1], &tags))
            continue;
        const QString surface = Apertium::unescape(fields[0]);
        const QString lemma = Apertium::readAnalysis(fields[1]).front().lemma;
        if (lemma == surface || !surface.startsWith(lemma))
            continue;
        piece.raw = fields[0] + QLatin1Char('/') + fields[0] + tags;
        changed = true;
    }
    if (changed)
        tagged = joined(pieces);
}

bool RouteWords::isMarkBlank(QStringView content)
{
    return entriesOf(content).contains(QStringLiteral("b"));
}

qsizetype RouteWords::nameOf(const std::vector<qsizetype> &numbers) const
{
    if (numbers.size() != 1 || std::size_t(numbers.front()) >= m_words.size())
        return -1;
    return m_words[std::size_t(numbers.front())].nameTags.isEmpty() ? -1 : numbers.front();
}

void RouteWords::number(QString &tagged)
{
    std::vector<Piece> pieces = piecesOf(tagged);
    std::vector<Piece> out;
    out.reserve(pieces.size() * 2);
    for (Piece &piece : pieces) {
        if (piece.kind != Piece::Kind::unit) {
            out.push_back(std::move(piece));
            continue;
        }
        const QStringList fields = fieldsOf(piece.raw);
        Word word;
        word.surface = Apertium::unescape(fields.front());
        word.unknown = fields.value(1).startsWith(QLatin1Char('*'));
        isProperNoun(fields.value(1), &word.nameTags);
        // Only words the second pair may lack or mistake need their number: the rest would only make
        // every stage read more blanks.
        const auto parts = Apertium::readAnalysis(fields.value(1));
        if (parts.size() == 1)
            word.lemma = parts.front().lemma + parts.front().queue;
        if (!word.unknown && word.nameTags.isEmpty()
            && (parts.empty() || !ApertiumWords::isContentWord(parts.front()))) {
            out.push_back(std::move(piece));
            continue;
        }
        const QString entry = numberPrefix + QString::number(m_words.size());
        m_words.push_back(std::move(word));
        if (!out.empty() && isOpening(out.back()))
            out.back().raw += QLatin1String("; ") + entry;
        else
            out.push_back({Piece::Kind::blank, entry});
        out.push_back(std::move(piece));
    }
    tagged = joined(out);
}

void RouteWords::noteSenses(const QString &translated)
{
    std::vector<Piece> pieces = piecesOf(translated);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].kind != Piece::Kind::unit)
            continue;
        const std::vector<qsizetype> numbers = numbersIn(attachedBlank(pieces, i));
        if (numbers.size() != 1 || std::size_t(numbers.front()) >= m_words.size())
            continue;
        const QStringList fields = fieldsOf(pieces[i].raw);
        Word &word = m_words[std::size_t(numbers.front())];
        for (qsizetype f = 1; f < fields.size(); ++f) {
            if (!fields[f].startsWith(QLatin1Char('@')) && !word.senses.contains(fields[f]))
                word.senses.append(fields[f]);
        }
    }
}

// The lemma of a sense as the bilingual dictionary gives it, when it is a noun of one word: this pair
// reads a multiword one as its words, and the bilingual dictionary gives a noun's gender and number as
// an analysis has them, but a verb or adjective the source's tags, before the transfer made them the
// middle language's.
static std::optional<QString> singleNoun(const QString &sense)
{
    const auto parts = Apertium::readAnalysis(sense);
    if (parts.size() != 1 || !parts.front().queue.isEmpty() || parts.front().lemma.isEmpty()
        || parts.front().tags.value(0) != QLatin1String("n") || parts.front().lemma.contains(QLatin1Char('#'))
        || parts.front().lemma.contains(QLatin1Char(' ')))
        return std::nullopt;
    return parts.front().lemma;
}

// The surface is a form of the lemma when they differ at most in an ending.
static bool isFormOf(QStringView surface, const QString &lemma)
{
    return surface.startsWith(lemma.left(std::max<qsizetype>(1, lemma.size() - 1)), Qt::CaseInsensitive);
}

QString RouteWords::otherSense(const Word &word, QStringView surface) const
{
    // The sentence's sense is the one the first pair chose. Another stands in for it only where it is
    // the word's one other sense and means nothing that one does not, by the reverse dictionary:
    // "mercado" (market) for "lonja" (market, slice), never "cocina" (kitchen) for "estufa" (stove).
    // A word of several other senses ("spring": "fuente", a source, and "primavera", a season, beside
    // "muelle") may mean any of them here, and which cannot be told: it stays unrendered.
    if (!m_backTranslations || !m_renders)
        return {};
    QStringList chosenMeans;
    std::vector<std::pair<QString, QString>> others; // lemma, sense
    for (const QString &sense : word.senses) {
        const auto lemma = singleNoun(sense);
        if (!lemma)
            continue;
        if (isFormOf(surface, *lemma))
            chosenMeans = m_backTranslations(sense);
        else
            others.emplace_back(*lemma, sense);
    }
    if (chosenMeans.isEmpty() || others.size() != 1)
        return {};
    const auto &[lemma, sense] = others.front();
    const QStringList means = m_backTranslations(sense);
    const bool withinChosen = std::all_of(
        means.begin(), means.end(), [&](const QString &m) { return chosenMeans.contains(m, Qt::CaseInsensitive); });
    // One this pair's dictionary lacks too would only end as the user's word, read by the transfer as
    // a known noun rather than an unknown word ("en les salles" where the raw route has "dans les").
    if (means.isEmpty() || !withinChosen || !means.contains(word.lemma, Qt::CaseInsensitive) || !m_renders(sense))
        return {};
    return Apertium::escape(lemma) + QLatin1Char('/') + sense;
}

void RouteWords::carry(QString &tagged)
{
    std::vector<Piece> pieces = piecesOf(tagged);
    std::vector<qsizetype> lastReplaced;
    const auto userWords = [&](const std::vector<qsizetype> &numbers) {
        QStringList surfaces;
        for (qsizetype n : numbers)
            surfaces.append(m_words[std::size_t(n)].surface);
        return surfaces.join(u' ');
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].kind != Piece::Kind::unit || pieces[i].removed)
            continue;
        const std::vector<qsizetype> numbers = numbersIn(attachedBlank(pieces, i));
        const bool known =
            std::all_of(numbers.begin(), numbers.end(), [&](qsizetype n) { return std::size_t(n) < m_words.size(); });
        if (numbers.empty() || !known) {
            lastReplaced.clear();
            continue;
        }
        // The rest of what the first pair made of a word that is the user's word again ("de dientes"
        // after "cepillo"): the user's word stands for all of it.
        if (!lastReplaced.empty() && numbers == lastReplaced) {
            pieces[i].removed = true;
            pieces[i - 1].removed = true;
            if (i >= 2 && pieces[i - 2].kind == Piece::Kind::text && isSpaceOnly(pieces[i - 2].raw))
                pieces[i - 2].removed = true;
            continue;
        }
        const QStringList fields = fieldsOf(pieces[i].raw);
        const bool unknownHere = fields.value(1).startsWith(QLatin1Char('*'));
        const bool unknownBefore =
            std::any_of(numbers.begin(), numbers.end(), [&](qsizetype n) { return m_words[std::size_t(n)].unknown; });
        const qsizetype name = nameOf(numbers);
        // Words the first pair did not know that this pair reads as one proper noun, exactly as the
        // user wrote them ("Las Vegas"), are that name: this pair's reading stands, so that its transfer
        // reads the sentence as it reads the text ("Las Vegas était cher", not "Las Vegas Était chers").
        QString nameTags;
        if (unknownBefore && !unknownHere && isProperNoun(fields.value(1), &nameTags)
            && Apertium::readAnalysis(fields.value(1)).front().lemma == userWords(numbers)) {
            lastReplaced.clear();
            continue;
        }
        if (unknownHere && !unknownBefore && name < 0 && numbers.size() == 1) {
            // The first pair chose a word this pair lacks; another of its senses may be one it has.
            const QString other = otherSense(m_words[std::size_t(numbers.front())], Apertium::unescape(fields.front()));
            if (!other.isEmpty()) {
                pieces[i].raw = other;
                lastReplaced.clear();
                continue;
            }
        }
        if (unknownBefore || (unknownHere && name < 0)) {
            // The user's words, unknown, as a direct pair leaves them; once for a word the second pair
            // reads as several. Each is a unit of its own, so that none of them passes for a rendering.
            QStringList surfaces;
            for (qsizetype n : numbers)
                surfaces.append(m_words[std::size_t(n)].surface.split(QLatin1Char(' '), Qt::SkipEmptyParts));
            QStringList units;
            for (const QString &surface : surfaces) {
                units.append(Apertium::escape(surface) + QLatin1String("/*") + Apertium::escape(surface));
                if (!m_unrendered.contains(surface.toLower()))
                    m_unrendered.append(surface.toLower());
            }
            // The units after the first carry the first's blank; the piece writes the outer ^ and $.
            pieces[i].raw = units.join(QLatin1String("$ [[") + pieces[i - 1].raw + QLatin1String("]]^"));
            lastReplaced = numbers;
            continue;
        }
        lastReplaced.clear();
        if (name < 0)
            continue;
        const Word &user = m_words[std::size_t(name)];
        QString tags;
        // A name the first pair gave a form of its own ("Alemania" for "Germany") and that this pair
        // reads as one name is this pair's to translate: the target's name where its dictionary has
        // one, else the user's (carryTranslations).
        if (Apertium::unescape(fields.front()) != user.surface && isProperNoun(fields.value(1), &tags))
            continue;
        // So is a place it kept as written that this pair reads as that same place (Portugal into
        // Italian as Portogallo, Florida into French as Floride). A person's name stays as written, and
        // so does a place this pair takes for a common word (Nevada, "snowed").
        const QString place = QStringLiteral("<np><loc>");
        if (isProperNoun(fields.value(1), &tags) && tags.startsWith(place) && user.nameTags.startsWith(place)
            && Apertium::readAnalysis(fields.value(1)).front().lemma == user.surface) {
            m_placesTranslated.insert(name);
            continue;
        }
        // Otherwise the units the name became here, one proper noun again: as the first pair left it
        // when that is as the user wrote it (Nevada, not Neigée), else as the user wrote it, since this
        // pair cannot tell the middle language's form from a common word. Its own reading's tags when
        // this pair reads it as one too.
        QString text = fields.front();
        std::size_t last = i;
        while (last + 3 < pieces.size() && pieces[last + 1].kind == Piece::Kind::text
               && isSpaceOnly(pieces[last + 1].raw) && numbersIn(attachedBlank(pieces, last + 3)) == numbers
               && pieces[last + 3].kind == Piece::Kind::unit) {
            text += pieces[last + 1].raw + fieldsOf(pieces[last + 3].raw).front();
            for (std::size_t k = last + 1; k <= last + 3; ++k)
                pieces[k].removed = true;
            last += 3;
        }
        if (Apertium::unescape(text) != user.surface)
            text = Apertium::escape(user.surface);
        // Otherwise the name's kind alone (<np><ant>): the middle language's dictionaries give their
        // names no gender or number, and a transfer that reads a name followed by its verb as a subject
        // takes one with them for something else and adds a subject pronoun ("Luz Il lit").
        if (last != i || !isProperNoun(fields.value(1), &tags))
            tags = nameKind(user.nameTags);
        pieces[i].raw = text + QLatin1Char('/') + text + tags;
    }
    tagged = joined(pieces);
}

void RouteWords::carryTranslations(QString &translated) const
{
    std::vector<Piece> pieces = piecesOf(translated);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].kind != Piece::Kind::unit)
            continue;
        const std::vector<qsizetype> numbers = numbersIn(attachedBlank(pieces, i));
        const bool known =
            std::all_of(numbers.begin(), numbers.end(), [&](qsizetype n) { return std::size_t(n) < m_words.size(); });
        if (numbers.empty() || !known)
            continue;
        const QStringList fields = fieldsOf(pieces[i].raw);
        if (const qsizetype name = nameOf(numbers); name >= 0) {
            const QString &surface = m_words[std::size_t(name)].surface;
            const auto parts = Apertium::readAnalysis(fields.front());
            const bool asWritten = parts.size() == 1 && parts.front().lemma == surface;
            const bool translated = m_placesTranslated.count(name) > 0 && !fields.value(1).startsWith(u'@');
            if (asWritten && !translated) {
                pieces[i].raw = fields.front() + QLatin1Char('/') + fields.front();
            } else if (fields.value(1).startsWith(QLatin1Char('@'))) {
                // A name this pair reads but has no entry for stays as the user wrote it.
                const QString tags = parts.size() == 1 ? tagsOf(parts.front()) : QString();
                pieces[i].raw = fields.front() + QLatin1Char('/') + Apertium::escape(surface) + tags;
            }
        } else if (fields.value(1).startsWith(QLatin1Char('@'))) {
            QStringList surfaces;
            for (qsizetype n : numbers)
                surfaces.append(m_words[std::size_t(n)].surface);
            const auto parts = Apertium::readAnalysis(fields.front());
            const QString tags = parts.size() == 1 ? tagsOf(parts.front()) : QString();
            pieces[i].raw = fields.front() + QLatin1String("/@") + Apertium::escape(surfaces.join(u' ')) + tags;
        }
    }
    translated = joined(pieces);
}

void RouteWords::unmarkNames(QString &generated) const
{
    std::vector<Piece> pieces = piecesOf(generated);
    bool inName = false;
    for (Piece &piece : pieces) {
        if (piece.kind == Piece::Kind::blank) {
            inName = isOpening(piece) && nameOf(numbersIn(&piece)) >= 0;
            continue;
        }
        if (!inName || piece.kind != Piece::Kind::text)
            continue;
        QString &text = piece.raw;
        for (qsizetype k = 0; k + 1 < text.size(); ++k) {
            const bool wordStart = k == 0 || text[k - 1].isSpace();
            if (wordStart && (text[k] == u'#' || text[k] == u'@' || text[k] == u'*') && !text[k + 1].isSpace())
                text.remove(k, 1);
        }
    }
    generated = joined(pieces);
}

} // namespace Lumivox::Native
