// Building one glance: locating the word, the English analysis, the translations of one back-end
// and the choice of the meaning among them.

#include "Models/LanguageCatalog.h"
#include "Services/Learn/EnglishGrammarNote.h"
#include "Services/Learn/GlanceTranslator.h"
#include "Services/Learn/IdiomFinder.h"
#include "Services/Learn/MarkedText.h"
#include "Services/Translation/AppleTranslateService.h"
#include "Services/Translation/GoogleTranslateClient.h"
#include "Shared/Platform/KeychainStorage.h"
#include "Shared/Text/TextUtils.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <unicode/uchar.h>

#include <algorithm>

namespace Lumivox {

namespace {

// Where a phrase around the word stops: the clause it stands in.
bool isClauseBoundary(QChar c)
{
    switch (c.unicode()) {
    case u',':
    case u';':
    case u':':
    case u'(':
    case u')':
    case u'"':
    case u'\u201C':
    case u'\u201D':
    case u'\u2014':
    case u'\u2013':
    case u'.':
    case u'!':
    case u'?':
    case u'\u3002':
    case u'\u3001':
    case u'\uFF0C':
        return true;
    default:
        return false;
    }
}

bool isPunctuation(char32_t c)
{
    // Any Unicode punctuation category counts (connector, dash, open, close, quote and other), so
    // "-" or "«" does; symbols such as "$" or "+" do not.
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
}

bool containsPunctuation(QStringView text)
{
    bool found = false;
    // The scan goes by Unicode scalar, not UTF-16 unit, so a character outside the BMP is
    // classified once, as itself.
    Text::forEachScalar(text, [&](char32_t c) { found = found || isPunctuation(c); });
    return found;
}

bool containsLetter(QStringView text)
{
    bool found = false;
    // The Alphabetic property takes in ideographs and other scripts, so "猫" has a letter while
    // "42" or "?!" has none.
    Text::forEachScalar(text, [&](char32_t c) { found = found || u_isUAlphabetic(static_cast<UChar32>(c)); });
    return found;
}

qsizetype wordCount(QStringView text)
{
    // Each step from white space, or from the start, into a non-space scalar opens one word: "
    // get up " gives 2, and "a - b" gives 3 because a lone dash is a word here.
    qsizetype count = 0;
    bool inWord = false;
    Text::forEachScalar(text, [&](char32_t c) {
        const bool space = Text::isWhitespaceOrNewline(c);
        if (!space && !inWord)
            ++count;
        inWord = !space;
    });
    return count;
}

QString trimmedOfPunctuation(QStringView text)
{
    // Each scalar keeps its UTF-16 start, so the trimmed span can be cut back out of the QString;
    // a scalar above U+FFFF takes two units.
    std::vector<std::pair<qsizetype, char32_t>> scalars; // UTF-16 start, scalar
    qsizetype at = 0;
    Text::forEachScalar(text, [&](char32_t c) {
        scalars.emplace_back(at, c);
        at += c > 0xFFFF ? 2 : 1;
    });
    auto trimmable = [](char32_t c) { return Text::isWhitespaceOrNewline(c) || isPunctuation(c); };
    std::size_t from = 0;
    std::size_t to = scalars.size();
    while (from < to && trimmable(scalars[from].second))
        ++from;
    while (to > from && trimmable(scalars[to - 1].second))
        --to;
    // Text made only of white space and punctuation trims to an empty string.
    if (from == to)
        return {};
    const qsizetype begin = scalars[from].first;
    // The end is where the first trimmed scalar after the span starts, or the text's end. For
    // "(river)." the span is scalars 1 to 5, the end is 6, and the result is "river".
    const qsizetype end = to < scalars.size() ? scalars[to].first : text.size();
    return text.mid(begin, end - begin).toString();
}

bool overlaps(const EnglishGrammar::Range &a, const TextRange &b)
{
    // Both ranges are half-open and an empty one overlaps nothing, so [0,3) and [3,5) do not
    // overlap.
    return a.length > 0 && b.length > 0 && a.start < b.end() && b.location < a.end();
}

/// Case-insensitive, literal.
bool containsText(const QString &text, const QString &part)
{
    // `MarkedText::range` takes the part first and the text to search second.
    return MarkedText::range(part, text).has_value();
}

// Filled by `analyse` from one tagging of the sentence. For a source other than English every
// field stays empty, so `wordGlance` then marks only the word and has no compound, unit or grammar
// line.
struct Analysis
{
    // When set, `build` takes the idiom path, and the other fields serve only its label and base
    // form.
    std::optional<IdiomFinder::Match> idiom;
    // Its tag decides the special cases downstream: "verb" for the idiom label, "phrasal verb" for
    // a second mark.
    std::optional<EnglishGrammar::Line> grammar;
    std::optional<QString> base;
    // The hovered noun with up to two nouns right before it, as found by `compound`.
    std::optional<QString> compound;
    /// The noun of several words the hovered word is part of ("swimming pool" for "pool").
    std::optional<QString> unit;
};

// Runs the tagger: never on the UI thread.
Analysis analyse(const QString &word, const QString &sentence, const QString &source, TextRange range)
{
    Analysis analysis;
    if (source != QLatin1String("en"))
        return analysis;
    // The sentence is tokenised once, and all four analyses and the unit lookup read the same
    // tokens.
    const auto tokens = EnglishGrammar::tokens(sentence);
    const EnglishGrammar::Range covering {range.location, range.length};
    analysis.idiom = IdiomFinder::find(sentence, covering, tokens);
    analysis.grammar = EnglishGrammar::line(word, sentence, tokens, covering);
    analysis.base = EnglishGrammar::baseForm(word, sentence, tokens, covering);
    analysis.compound = GlanceTranslator::compound(range, sentence, tokens);
    // The unit comes from the first token that overlaps the hovered range, cut from the sentence
    // by that token's unit range.
    const auto hovered =
        std::find_if(tokens.begin(), tokens.end(), [&](const auto &token) { return overlaps(token.range, range); });
    if (hovered != tokens.end() && hovered->unit)
        analysis.unit = sentence.mid(hovered->unit->start, hovered->unit->length);
    return analysis;
}

// A finished task, so that both arms of the conditional in `wordGlance` have one type and awaiting
// it later costs nothing.
QCoro::Task<std::optional<QString>> none()
{
    co_return std::nullopt;
}

// Wraps a translation already fetched, so `wordAlone` can be pointed at it and `contextMeaning`
// reuses it without a second request.
QCoro::Task<std::optional<QString>> known(std::optional<QString> translation)
{
    co_return translation;
}

QCoro::Task<std::optional<StyledText>> noStyledText()
{
    co_return std::nullopt;
}

bool holdsWord(const QString &text, const QString &word)
{
    // Matches whole word segments, case-insensitively: "spring" is held by "La Spring era" but not
    // by "springs".
    const QString wanted = Text::lowercased(word);
    for (const Text::Segment &segment : Text::words(text)) {
        if (Text::lowercased(QStringView(text).mid(segment.start, segment.length)) == wanted)
            return true;
    }
    return false;
}

// The compound translated as one unit. A back-end hands back a word it has no rendering for as the
// user wrote it ("sink di cucina"); such a translation is not the compound's, and a meaning made of
// it would show the user's own English. A word the target writes the same way ("pizza", "hotel") is
// told apart by its own translation, which is then that same word.
QCoro::Task<std::optional<QString>> wholeCompound(GlanceTranslator::PlainTranslation plain, QString compound,
                                                  std::stop_token stop)
{
    // The compound is translated whole first, and each of its words is checked only when that
    // translation shows it as written.
    auto translating = plain(compound, stop);
    const auto translated = co_await translating;
    if (!translated)
        co_return std::nullopt;
    for (const Text::Segment &segment : Text::words(compound)) {
        const QString own = compound.mid(segment.start, segment.length);
        if (!holdsWord(*translated, own))
            continue;
        // The words are asked one at a time, each awaited. For "kitchen sink" rendered "sink di
        // cucina", "sink" alone gives "lavello", which differs, so the compound is refused; for
        // "pizza oven" rendered "forno per pizza", "pizza" alone comes back as "pizza" and is
        // accepted.
        auto alone = plain(own, stop);
        const auto rendering = co_await alone;
        if (!rendering || Text::lowercased(Text::trimmed(*rendering)) != Text::lowercased(own))
            co_return std::nullopt;
    }
    co_return translated;
}

QCoro::Task<std::optional<Glance>> idiomGlance(QString word, IdiomFinder::Match match, Analysis analysis,
                                               GlanceTranslator::PlainTranslation plain, std::stop_source children)
{
    // A verb is labelled by its infinitive: hovering "kicked" with base "kick" asks for "to kick".
    // Without a base form the word as written follows "to ".
    QString label = word;
    if (analysis.grammar && analysis.grammar->tag == QLatin1String("verb"))
        label = QStringLiteral("to ") + analysis.base.value_or(word);
    // Both requests are started before either is awaited, so they run side by side.
    auto labelling = plain(label, children.get_token());
    auto rewriting = plain(match.rewritten, children.get_token());
    const auto meaning = co_await labelling;
    if (!meaning) {
        // Without a label there is no glance; the rewrite is told to stop and is still awaited, so
        // it ends before this coroutine returns.
        children.request_stop();
        co_await rewriting;
        co_return std::nullopt;
    }
    const auto sentence = co_await rewriting;
    Glance glance;
    glance.meaning = *meaning;
    glance.grammar =
        EnglishGrammar::Line {QStringLiteral("idiom"), match.idiom + QStringLiteral(" = ") + match.meaning};
    // The rewritten sentence is shown without marks, since it no longer holds the hovered word's
    // own rendering.
    if (sentence)
        glance.sentence = StyledText(*sentence);
    glance.base = GlanceTranslator::distinct(analysis.base, word);
    co_return glance;
}

QCoro::Task<std::optional<Glance>> wordGlance(QString word, QString sentence, TextRange range, Analysis analysis,
                                              GlanceTranslator::PlainTranslation plain,
                                              GlanceTranslator::MarkedTranslation marked, std::stop_source children)
{
    // For a phrasal verb the last space-separated part of the grammar line is also marked, at its
    // first case-sensitive occurrence after the word, so the back-end renders the verb and its
    // particle together. A part not found after the word adds no mark.
    std::vector<TextRange> marks {range};
    if (analysis.grammar && analysis.grammar->tag == QLatin1String("phrasal verb")) {
        const QStringList parts = analysis.grammar->text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!parts.isEmpty()) {
            const qsizetype at = sentence.indexOf(parts.last(), range.end(), Qt::CaseSensitive);
            if (at >= 0)
                marks.push_back(TextRange {at, parts.last().size()});
        }
    }
    // A modal word is taken by its translation alone; the phrase is skipped for it, so that it has
    // at most two requests at once.
    const bool isModal = EnglishGrammar::modals().contains(Text::lowercased(word));
    const auto token = children.get_token();

    // At most two translations at once: the marked sentence with either the modal word alone or the
    // marked phrase.
    auto alone = isModal ? plain(word, token) : none();
    const auto phrase = isModal ? std::nullopt : GlanceTranslator::phrase(marks, sentence, 2);
    auto phrasing = phrase ? marked(phrase->text, phrase->marks, token) : noStyledText();
    auto translating = marked(sentence, marks, token);
    // The marked sentence is awaited first while the other request keeps running.
    const auto translated = co_await translating;

    if (isModal) {
        // For a modal, the sentence is shown with the marks the back-end returned; `phrasing` is
        // finished already and is awaited only for symmetry.
        const auto meaning = co_await alone;
        co_await phrasing;
        if (!meaning)
            co_return std::nullopt;
        co_return Glance {*meaning, analysis.grammar, translated, GlanceTranslator::distinct(analysis.base, word)};
    }
    // For any other word, `alone` is the finished task from `none()`.
    co_await alone;

    const auto phraseTranslation = co_await phrasing;
    // A stopped glance yields nothing anyway; asking for more would only keep a back-end busy.
    if (token.stop_requested())
        co_return std::nullopt;
    // The marked words of each translation are the target's rendering of the marks; an absent
    // translation leaves its mark empty.
    std::optional<QString> sentenceText;
    QString sentenceMark;
    if (translated) {
        sentenceText = translated->text();
        sentenceMark = MarkedText::markedWords(*translated);
    }
    std::optional<QString> phraseText;
    QString phraseMark;
    if (phraseTranslation) {
        phraseText = phraseTranslation->text();
        phraseMark = MarkedText::markedWords(*phraseTranslation);
    }
    // Deferred, so the word alone is requested only when a step below, or `contextMeaning`,
    // reaches it.
    GlanceTranslator::LazyTranslation wordAlone = [plain, word, token] { return plain(word, token); };
    // A sentence that keeps the word as written, unmarked, renders it nowhere: its sense there is one
    // the back-end lacks ("spring" where the first pair of a route chose "muelle"), or it is part of a
    // unit the back-end lacks ("living room"). Any other rendering, the phrase's or the word's alone,
    // would be another sense, so the word has no meaning in this sentence. A word the target writes
    // the same way ("hotel") is told apart by its translation alone, which is then that same word.
    if (sentenceText && Text::trimmed(sentenceMark).isEmpty() && holdsWord(*sentenceText, word)) {
        // A known unit answers at once, with no further request.
        if (analysis.unit)
            co_return Glance {.unrendered = analysis.unit};
        auto translating = wordAlone();
        const auto own = co_await translating;
        // "hotel" that comes back as "hotel" keeps going, and that answer is reused below; any
        // other answer, or none, means the sentence left the word untranslated.
        if (!own || Text::lowercased(Text::trimmed(*own)) != Text::lowercased(word))
            co_return Glance {.unrendered = word};
        wordAlone = [own] { return known(own); };
    }
    // Left empty without a compound, so `contextMeaning` skips that step.
    GlanceTranslator::LazyTranslation compound;
    if (analysis.compound)
        compound = [plain, text = *analysis.compound, token] { return wholeCompound(plain, text, token); };
    auto choosing =
        GlanceTranslator::contextMeaning(sentenceMark, phraseMark, phraseText, sentenceText, word, compound, wordAlone);
    const auto meaning = co_await choosing;
    // Nor does a word of a unit whose rendering holds no part of its own: its translation alone would
    // be another sense of it ("grupo" for "pool" of "swimming pool").
    if (!meaning && analysis.unit && translated)
        co_return Glance {.unrendered = analysis.unit};
    // Without a meaning there is no glance.
    if (!meaning)
        co_return std::nullopt;

    std::optional<StyledText> shown;
    if (translated) {
        // The shown sentence highlights the chosen meaning. It keeps the back-end's marks when
        // they already spell that meaning, re-marks the meaning where it occurs in the text, and
        // otherwise drops every mark so that no other word is highlighted.
        if (MarkedText::markedWords(*translated) == *meaning)
            shown = translated;
        else if (!meaning->isEmpty() && MarkedText::range(*meaning, translated->text()))
            shown = MarkedText::remarked(*translated, *meaning);
        else
            shown = MarkedText::unmarked(*translated);
    }
    co_return Glance {*meaning, analysis.grammar, shown, GlanceTranslator::distinct(analysis.base, word)};
}

// ---- The two back-ends -------------------------------------------------------------------------

enum class BackendKind { apple, google };

// One way to translate: the back-end kind and the lower-cased target, plus the on-device service
// when the kind is `apple`.
struct Backend
{
    BackendKind kind;
    /// Lower-cased.
    QString target;
    /// The service that translates for `apple`.
    AppleTranslateService *onDevice = nullptr;
};

// The key is read from the keychain for each request, not held in memory.
std::optional<QString> googleKey()
{
    return KeychainStorage::get(KeychainStorage::googleAPIKeyAccount, KeychainStorage::licenseService);
}

// Only the Google path uses the stop token; the on-device path gets the word context instead,
// which callers set only when the text is the hovered word itself.
QCoro::Task<std::optional<QString>> plainTranslation(QString text, QString source, Backend backend,
                                                     std::optional<Native::WordContext> context, std::stop_token stop)
{
    if (backend.kind == BackendKind::google) {
        const GoogleTranslateClient client(backend.target, googleKey());
        // The boolean is false here and true for the HTML request in `markedTranslation`.
        auto request = client.translate(text, GlanceTranslator::googleSource(source), false, stop);
        auto result = co_await request;
        co_return result;
    }
    auto request = backend.onDevice->translate(text, source, backend.target, std::move(context));
    auto result = co_await request;
    co_return result;
}

// Google gets the marks as HTML and its HTML reply is parsed back into styled text; the on-device
// service gets attributed text directly and takes no stop token.
QCoro::Task<std::optional<StyledText>> markedTranslation(QString text, std::vector<TextRange> marks, QString source,
                                                         Backend backend, std::stop_token stop)
{
    if (backend.kind == BackendKind::google) {
        const GoogleTranslateClient client(backend.target, googleKey());
        auto request =
            client.translate(MarkedText::html(text, marks), GlanceTranslator::googleSource(source), true, stop);
        const auto html = co_await request;
        if (!html)
            co_return std::nullopt;
        co_return MarkedText::attributedFromHTML(*html);
    }
    auto request = backend.onDevice->translateMarked(MarkedText::attributed(text, marks), source, backend.target);
    auto result = co_await request;
    co_return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

QCoro::Task<std::optional<Glance>> GlanceTranslator::translate(AppleTranslateService *onDevice, QString word,
                                                               QString sentence, QString target, bool hasGoogleKey,
                                                               std::optional<qsizetype> wordOffset,
                                                               std::stop_token stop)
{
    // No source language, or no route to the target, means no glance at all.
    const auto source = glanceSource(word, sentence, target, hasGoogleKey);
    if (!source)
        co_return std::nullopt;
    const QString trimmed = Text::trimmed(sentence);
    const QString to = Text::lowercased(target);
    // The offset counts from the start of the sentence as the caller holds it, leading white space
    // included.
    if (wordOffset)
        *wordOffset -= sentence.indexOf(trimmed);

    // The on-device back-end, when the pair is supported, is tried before Google, which needs a
    // key.
    std::vector<Backend> backends;
    if (LanguageCatalog::translatesOnDevice(*source, to))
        backends.push_back({BackendKind::apple, to, onDevice});
    if (hasGoogleKey)
        backends.push_back({BackendKind::google, to});

    // The word translated alone is read in the part of speech it has in this sentence.
    std::optional<Native::WordContext> wordContext;
    if (const auto range = wordRange(word, trimmed, wordOffset))
        wordContext = Native::WordContext {trimmed, range->location};

    std::optional<Glance> unrendered;
    // The first glance with a meaning is returned at once. The first glance that is only
    // unrendered is held back in case a later back-end renders the word. A stop between back-ends
    // ends the loop with nothing.
    for (const Backend &backend : backends) {
        if (stop.stop_requested())
            co_return std::nullopt;
        PlainTranslation plain = [source = *source, backend, word, wordContext](QString text, std::stop_token token) {
            // Only a request for the word itself gets the context; the sentence, the phrase and
            // the compound are translated without it.
            auto context = text == word ? wordContext : std::nullopt;
            return plainTranslation(std::move(text), source, backend, std::move(context), std::move(token));
        };
        MarkedTranslation marked = [source = *source, backend](QString text, std::vector<TextRange> marks,
                                                               std::stop_token token) {
            return markedTranslation(std::move(text), std::move(marks), source, backend, std::move(token));
        };
        auto building = build(word, trimmed, *source, wordOffset, plain, marked, stop);
        auto glance = co_await building;
        if (glance && !glance->unrendered)
            co_return glance;
        // Another back-end may render the unit.
        if (glance && !unrendered)
            unrendered = std::move(glance);
    }
    co_return unrendered;
}

// A source is given only when the sentence has context for the word, its language is recognised
// and differs from the target, and there is a route to the target: on-device for that pair, or a
// Google key.
std::optional<QString> GlanceTranslator::glanceSource(const QString &word, const QString &sentence,
                                                      const QString &target, bool hasGoogleKey)
{
    if (!hasContext(word, sentence))
        return std::nullopt;
    const QString to = Text::lowercased(target);
    auto source = sourceLanguage(Text::trimmed(sentence));
    if (!source || *source == to)
        return std::nullopt;
    if (!hasGoogleKey && !LanguageCatalog::translatesOnDevice(*source, to))
        return std::nullopt;
    return source;
}

bool GlanceTranslator::canGlance(const QString &word, const QString &sentence, const QString &target,
                                 bool hasGoogleKey) const
{
    // With an injected computation there is no language check, only the context test.
    if (m_compute)
        return hasContext(word, sentence);
    return glanceSource(word, sentence, target, hasGoogleKey).has_value();
}

// The word must occur literally, case-sensitively, in a sentence of more than one word.
bool GlanceTranslator::hasContext(const QString &word, const QString &sentence)
{
    // A line of the word and punctuation ("river.", "(river)") is the word alone too.
    return sentence.contains(word) && Text::words(sentence).size() > 1;
}

QCoro::Task<std::optional<Glance>> GlanceTranslator::build(QString word, QString sentence, QString source,
                                                           std::optional<qsizetype> wordOffset, PlainTranslation plain,
                                                           MarkedTranslation marked, std::stop_token stop)
{
    // The stop token is checked before and after the analysis, which may take a while.
    const auto range = wordRange(word, sentence, wordOffset);
    if (!range || stop.stop_requested())
        co_return std::nullopt;

    // The tagger runs on the thread pool, as `analyse` requires, and the coroutine resumes when it
    // is done.
    auto analysing =
        QtConcurrent::run([word, sentence, source, at = *range] { return analyse(word, sentence, source, at); });
    const Analysis analysis = co_await analysing;
    if (stop.stop_requested())
        co_return std::nullopt;

    // Cancelling the glance cancels its translations.
    std::stop_source children;
    // A stop requested before this point runs the callback at once, so children already stopped
    // still start their requests stopped. The link lasts only as long as `build` runs.
    std::stop_callback cascade(stop, [children]() mutable { children.request_stop(); });

    if (analysis.idiom) {
        auto explaining = idiomGlance(word, *analysis.idiom, analysis, plain, children);
        auto glance = co_await explaining;
        co_return glance;
    }
    auto meaning = wordGlance(word, sentence, *range, analysis, plain, marked, children);
    auto glance = co_await meaning;
    co_return glance;
}

std::optional<TextRange> GlanceTranslator::wordRange(const QString &word, const QString &sentence,
                                                     std::optional<qsizetype> utf16Offset)
{
    if (word.isEmpty())
        return std::nullopt;
    // A negative offset is ignored and the search by segments decides.
    if (utf16Offset && *utf16Offset >= 0) {
        const qsizetype at = *utf16Offset;
        if (sentence.size() >= at + word.size() && QStringView(sentence).mid(at, word.size()) == word
            && !Text::splitsSurrogatePair(sentence, at) && !Text::splitsSurrogatePair(sentence, at + word.size())) {
            return TextRange {at, word.size()};
        }
    }
    std::optional<TextRange> found;
    Text::enumerateWords(sentence, [&](const Text::Segment &segment) {
        if (Text::isWordLike(segment) && QStringView(sentence).mid(segment.start, segment.length) == word) {
            found = TextRange {segment.start, segment.length};
            return false;
        }
        return true;
    });
    return found;
}

std::optional<GlanceTranslator::Phrase> GlanceTranslator::phrase(const std::vector<TextRange> &marks,
                                                                 const QString &sentence, int radius)
{
    if (marks.empty() || radius <= 0)
        return std::nullopt;
    // The span covers every mark, so the word and a phrasal particle are widened as one.
    qsizetype lower = marks.front().location;
    qsizetype upper = marks.front().end();
    for (const TextRange &mark : marks) {
        lower = std::min(lower, mark.location);
        upper = std::max(upper, mark.end());
    }
    if (lower < 0 || upper > sentence.size() || lower > upper)
        return std::nullopt;

    // The clause runs from just after the nearest boundary before the span to the nearest boundary
    // after it, or to the ends of the sentence.
    qsizetype clauseStart = 0;
    for (qsizetype i = lower - 1; i >= 0; --i) {
        if (isClauseBoundary(sentence.at(i))) {
            clauseStart = i + 1;
            break;
        }
    }
    qsizetype clauseEnd = sentence.size();
    for (qsizetype i = upper; i < sentence.size(); ++i) {
        if (isClauseBoundary(sentence.at(i))) {
            clauseEnd = i;
            break;
        }
    }

    std::vector<Text::Segment> before;
    for (const Text::Segment &segment : Text::words(QStringView(sentence).mid(clauseStart, lower - clauseStart)))
        before.push_back({clauseStart + segment.start, segment.length, segment.ruleStatus});
    std::vector<Text::Segment> after;
    // After the span only word-like segments count, and the walk stops once `radius` of them are
    // found.
    Text::enumerateWords(QStringView(sentence).mid(upper, clauseEnd - upper), [&](const Text::Segment &segment) {
        if (!Text::isWordLike(segment))
            return true;
        after.push_back({upper + segment.start, segment.length, segment.ruleStatus});
        return static_cast<int>(after.size()) < radius;
    });

    // Up to `radius` words before the span and up to `radius` after it. In "Yesterday we gave it
    // up, sadly." with marks on "gave" and "up", the comma ends the clause, so the phrase is
    // "Yesterday we gave it up".
    const qsizetype start =
        before.empty() ? lower : before[before.size() - std::min(before.size(), std::size_t(radius))].start;
    const qsizetype end = after.empty() ? upper : after.back().end();
    // A phrase that adds no word to the marks, or that differs from the sentence only by
    // punctuation and white space, gives no phrase.
    if (start == lower && end == upper)
        return std::nullopt;
    Phrase result;
    result.text = sentence.mid(start, end - start);
    if (trimmedOfPunctuation(result.text) == trimmedOfPunctuation(sentence))
        return std::nullopt;
    // Marks are rebased to the phrase's start.
    for (const TextRange &mark : marks) {
        if (mark.location >= start && mark.end() <= end)
            result.marks.push_back({mark.location - start, mark.length});
    }
    return result;
}

std::optional<QString> GlanceTranslator::compound(TextRange word, const QString &sentence,
                                                  const std::vector<EnglishGrammar::Token> &tokens)
{
    const auto hovered =
        std::find_if(tokens.begin(), tokens.end(), [&](const auto &token) { return overlaps(token.range, word); });
    // Only a noun that has a token before it can end a compound.
    if (hovered == tokens.end() || hovered == tokens.begin() || hovered->cls != QLatin1String("Noun"))
        return std::nullopt;
    auto joins = [&](const EnglishGrammar::Token &first, const EnglishGrammar::Token &next) {
        // Two tokens join when the first is a noun and no punctuation lies between them; a
        // negative gap, where tokens overlap, never joins.
        const qsizetype gap = next.range.start - first.range.end();
        return first.cls == QLatin1String("Noun") && gap >= 0
            && !containsPunctuation(QStringView(sentence).mid(first.range.end(), gap));
    };
    auto earliest = hovered - 1;
    if (!joins(*earliest, *hovered))
        return std::nullopt;
    // At most two nouns before the hovered one: "kitchen sink drain" for "drain", never four
    // nouns.
    if (earliest != tokens.begin() && joins(*(earliest - 1), *earliest))
        --earliest;
    const qsizetype from = earliest->range.start;
    const qsizetype to = hovered->range.end();
    if (from < 0 || to > sentence.size())
        return std::nullopt;
    return sentence.mid(from, to - from);
}

QCoro::Task<std::optional<QString>> GlanceTranslator::contextMeaning(QString sentenceMark, QString phraseMark,
                                                                     std::optional<QString> phrase,
                                                                     std::optional<QString> sentence, QString word,
                                                                     LazyTranslation compound, LazyTranslation alone)
{
    // The translated sentence must contain a candidate literally, ignoring case, for the candidate
    // to agree with it.
    auto agrees = [&](const QString &candidate) {
        return sentence && !candidate.isEmpty() && containsText(*sentence, candidate);
    };
    const auto s = trustedMeaning(sentenceMark, word);
    const auto p = trustedMeaning(phraseMark, word);
    // The sentence's mark wins when there is no phrase or the phrase's translation holds it too.
    // Failing that, the phrase's mark wins when the sentence holds it. The compound is requested
    // only when neither wins.
    if (s && (!phrase || containsText(*phrase, *s)))
        co_return s;
    if (p && agrees(*p))
        co_return p;

    std::optional<QString> c;
    if (compound) {
        auto translating = compound();
        const auto translated = co_await translating;
        if (translated)
            c = trustedMeaning(*translated, word);
    }
    // The sentence's own mark beats the word alone; only a compound can overrule it.
    if (s)
        co_return c ? c : s;
    if (c && agrees(*c))
        co_return c;

    std::optional<QString> a;
    if (alone) {
        auto translating = alone();
        a = co_await translating;
    }
    if (a && agrees(*a))
        co_return a;
    // With nothing agreeing with the sentence, the order is the phrase's mark, the compound, then
    // the word alone, which may itself be absent.
    if (p)
        co_return p;
    if (c)
        co_return c;
    co_return a;
}

std::optional<QString> GlanceTranslator::trustedMeaning(const QString &candidate, const QString &word)
{
    // A candidate is refused when it has no letter, five or more words, or is too long for the
    // word.
    const QString trimmed = Text::trimmed(candidate);
    if (!containsLetter(trimmed))
        return std::nullopt;
    if (wordCount(trimmed) >= 5)
        return std::nullopt;
    const qsizetype length = Text::graphemeCount(trimmed);
    const qsizetype wordLength = Text::graphemeCount(word);
    // A word of up to 5 graphemes allows 48; a longer one allows 8 per grapheme, so "running"
    // allows 56.
    if ((wordLength <= 5 && length > 48) || (wordLength >= 6 && length > 8 * wordLength))
        return std::nullopt;
    return trimmed;
}

std::optional<QString> GlanceTranslator::distinct(const std::optional<QString> &base, const QString &word)
{
    // The base form counts only when it differs beyond letter case: "Ran" with base "run" keeps
    // it, "Run" with base "run" does not.
    if (!base || Text::lowercased(*base) == Text::lowercased(word))
        return std::nullopt;
    return base;
}

} // namespace Lumivox
