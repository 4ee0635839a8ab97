/*
 * Builds the one-line grammar note for a word of an English sentence: a tag such as verb, noun,
 * adjective or adverb, plus an optional detail like "past of give" or "plural of cat". line()
 * finds the token under the word's range and first lets modals and a few hand-handled words
 * decide. It then corrects the tagger's class from the neighbouring words and the word tables, and
 * builds the line from the final class. baseForm() uses the same token lookup and returns the
 * irregular base or the tagger's lemma. Nothing here keeps state; the short line() overload tags
 * the sentence itself.
 */
#include "Services/Learn/EnglishGrammarNote.h"

#include "Shared/Text/TextUtils.h"

#include <algorithm>

namespace Lumivox::EnglishGrammar {

namespace {

const QString verbTag = QStringLiteral("verb");
const QString nounTag = QStringLiteral("noun");
const QString adjectiveTag = QStringLiteral("adjective");
const QString adverbTag = QStringLiteral("adverb");

bool overlaps(Range a, Range b)
{
    // An empty range overlaps nothing, and ranges that only touch, such as [0,3) and [3,5), do not
    // overlap.
    return a.length > 0 && b.length > 0 && a.start < b.end() && b.start < a.end();
}

// The first token the word's range takes in; none where the word is hyphenated and the tagger read
// it as more than one ("well-known" as "well" and "known"): a note on a part would be on another word
// than the one shown.
std::vector<Token>::const_iterator tokenOf(const std::vector<Token> &tokens, Range covering, QStringView sentence)
{
    const auto found = std::find_if(tokens.cbegin(), tokens.cend(),
                                    [&](const Token &token) { return overlaps(token.range, covering); });
    // When only one token meets the range, that token is the answer. When two or more meet it,
    // only a hyphenated word is rejected; otherwise the first token is used.
    if (found == tokens.cend() || std::next(found) == tokens.cend() || !overlaps(std::next(found)->range, covering))
        return found;
    const QStringView word = sentence.mid(covering.start, covering.length);
    // Besides the ASCII '-', U+2010 (hyphen) and U+2011 (non-breaking hyphen) count as hyphens.
    return word.contains(u'-') || word.contains(QChar(0x2010)) || word.contains(QChar(0x2011)) ? tokens.cend() : found;
}

QString lowered(const Token &token)
{
    return Text::lowercased(token.text);
}

QString loweredLemma(const Token &token)
{
    // With no lemma, the token's own text stands in, so such a token reads as a base form in the
    // form and plural checks of line().
    return Text::lowercased(token.lemma.value_or(token.text));
}

bool hasClass(const Token &token, QLatin1StringView cls)
{
    return token.cls == cls;
}

// Absent: nothing special about the word here. Present but empty: show no line at all.
using Decision = std::optional<std::optional<Line>>;

Decision noLine()
{
    // An outer optional holding an empty inner optional is the "show no line" answer. It differs
    // from std::nullopt, which means no special rule applied.
    return Decision(std::in_place);
}

struct Comparison
{
    QString kind; // "comparative" or "superlative"
    QString base;
};

// Nothing before the first token or after the last.
const Token *tokenAt(const std::vector<Token> &tokens, qsizetype i)
{
    // Guards both negative and past-end indices, so callers can probe i - 1 or i + 2 without
    // checks.
    if (i < 0 || i >= static_cast<qsizetype>(tokens.size()))
        return nullptr;
    return &tokens[static_cast<size_t>(i)];
}

QString loweredAt(const std::vector<Token> &tokens, qsizetype i)
{
    const Token *token = tokenAt(tokens, i);
    // Off either end this gives a null QString instead of a word.
    return token ? lowered(*token) : QString();
}

std::optional<Range> firstWholeWord(const QString &word, const QString &sentence)
{
    // Compares whole segments exactly and case-sensitively, so "go" does not match inside "going".
    // Only the first occurrence is returned.
    for (const Text::Segment &segment : Text::words(sentence)) {
        if (QStringView(sentence).mid(segment.start, segment.length) == word)
            return Range {segment.start, segment.length};
    }
    return std::nullopt;
}

bool isModal(const QString &lower)
{
    return modals().contains(lower);
}

bool followsAuxiliary(qsizetype i, const std::vector<Token> &tokens)
{
    bool passedSubject = false;
    // Adverbs, "not" and one subject may stand between an auxiliary and its verb ("have you not seen").
    for (qsizetype j = i - 1; j >= 0 && i - j <= 4; --j) {
        const Token &token = tokens[static_cast<size_t>(j)];
        const QString t = lowered(token);
        if (auxiliaries().contains(t))
            return true;
        if (hasClass(token, QLatin1StringView("Adverb")) || t == QLatin1String("not"))
            continue;
        if (subjects().contains(t) && !passedSubject) {
            passedSubject = true;
            continue;
        }
        return false;
    }
    return false;
}

QStringList stems(const QString &word)
{
    // Drops the last two characters. For "bigger", s is "bigg", whose doubled consonant gives
    // {"big", "bigg"}. For "happier", s is "happi", giving {"happy"}. For "nicer", s is "nic",
    // giving {"nic", "nice"}.
    const QString s = word.chopped(std::min<qsizetype>(2, word.size()));
    // A stem of at most one grapheme gives no candidates.
    if (Text::graphemeCount(s) <= 1)
        return {};
    if (s.endsWith(QLatin1Char('i')))
        return {s.chopped(1) + QLatin1Char('y')};
    const QChar last = s.back();
    if (s.size() >= 2 && s[s.size() - 2] == last && !QStringLiteral("aeiou").contains(last))
        return {s.chopped(1), s};
    return {s, s + QLatin1Char('e')};
}

std::optional<Comparison> comparison(const QString &word, const QString &lemma, const QString &prev,
                                     const QString &next)
{
    // A table entry wins outright: an entry ending in "st" is a superlative and any other entry a
    // comparative.
    if (const auto base = comparatives().value(word)) {
        return Comparison {
            word.endsWith(QLatin1String("st")) ? QStringLiteral("superlative") : QStringLiteral("comparative"), *base};
    }
    const bool superlative = word.endsWith(QLatin1String("est"));
    if (!superlative && !word.endsWith(QLatin1String("er")))
        return std::nullopt;
    // With "more" or "most" in front, the comparison is carried by that word, so this word gets no
    // comparison.
    if (prev == QLatin1String("more") || prev == QLatin1String("most"))
        return std::nullopt;
    const QString kind = superlative ? QStringLiteral("superlative") : QStringLiteral("comparative");
    const qsizetype lemmaLength = Text::graphemeCount(lemma);
    // Accepts a word that starts with the lemma minus its last grapheme, keeping at least two
    // graphemes. "nicer" with lemma "nice" matches the prefix "nic". "bigger" with lemma "big"
    // matches the prefix "bi".
    if (lemma != word && lemmaLength >= 2
        && word.startsWith(Text::graphemePrefix(lemma, std::max<qsizetype>(lemmaLength - 1, 2))))
        return Comparison {kind, lemma};
    // Without a usable lemma, an "-er" word counts only before "than", and only when one of its
    // stems is in the gradable-adjectives table.
    if (word.endsWith(QLatin1String("er")) && next == QLatin1String("than")) {
        for (const QString &candidate : stems(word)) {
            if (gradableAdjectives().contains(candidate))
                return Comparison {kind, candidate};
        }
    }
    return std::nullopt;
}

// As with any all-of test, empty text counts.
bool isNumberText(const QString &text)
{
    bool numeric = true;
    // Every scalar must be a number character; a single non-number makes the text non-numeric.
    Text::forEachScalar(text, [&](char32_t c) { numeric = numeric && QChar::isNumber(c); });
    return numeric;
}

bool startsPlaceOrTime(qsizetype k, const std::vector<Token> &tokens)
{
    // Scans up to four tokens from k, skipping determiners, adjectives and possessives, until it
    // meets a number or a place or time noun. In "up the steep hill", "the" and "steep" are
    // skipped. The sentence end gives false.
    for (qsizetype j = k; j < k + 4; ++j) {
        const Token *token = tokenAt(tokens, j);
        if (!token)
            return false;
        const QString t = lowered(*token);
        if (isNumberText(t) || placeAndTimeNouns().contains(t) || placeAndTimeNouns().contains(loweredLemma(*token)))
            return true;
        if (hasClass(*token, QLatin1StringView("Determiner")) || hasClass(*token, QLatin1StringView("Adjective"))
            || possessives().contains(t))
            continue;
        return false;
    }
    return false;
}

std::optional<QString> phrasal(qsizetype i, const QString &lemma, const std::vector<Token> &tokens)
{
    // Offset 1 tries the particle right after the verb. Offset 2 is reached only when an object
    // pronoun sits between them, as in "pick it up"; otherwise the loop returns at offset 2.
    for (const qsizetype offset : {1, 2}) {
        if (offset == 2 && !objectPronouns().contains(loweredAt(tokens, i + 1)))
            return std::nullopt;
        const Token *particle = tokenAt(tokens, i + offset);
        if (!particle || !particles().contains(lowered(*particle)))
            continue;
        const QString candidate = lemma + QLatin1Char(' ') + lowered(*particle);
        if (!phrasalVerbs().contains(candidate))
            continue;
        // "went up the hill" is a verb and a direction, not "go up".
        if (offset == 1 && startsPlaceOrTime(i + 2, tokens))
            return std::nullopt;
        return candidate;
    }
    return std::nullopt;
}

bool isThirdPerson(const QString &word, const QString &lemma)
{
    // For lemma "go", this accepts "gos" or "goes". For lemma "try", it accepts "tries".
    return word == lemma + QLatin1Char('s') || word == lemma + QLatin1String("es")
        || (lemma.endsWith(QLatin1Char('y')) && word == lemma.chopped(1) + QLatin1String("ies"));
}

std::optional<QString> form(const QString &word, const QString &lemma, const QString &base, bool participle)
{
    // The base form gets no detail. The checks run in order: -ing, present forms, past-only,
    // participle tables or the auxiliary flag. Any other changed form falls through to "past of".
    if (word == lemma)
        return std::nullopt;
    if (word.endsWith(QLatin1String("ing")))
        return QStringLiteral("-ing form of ") + base;
    if (presentForms().value(word) == lemma || isThirdPerson(word, lemma))
        return QStringLiteral("present of ") + base;
    if (pastOnly().contains(word))
        return QStringLiteral("past of ") + base;
    if (participleOnly().contains(word) || participle)
        return QStringLiteral("past participle of ") + base;
    return QStringLiteral("past of ") + base;
}

Decision specialLeft(qsizetype i, const std::vector<Token> &tokens, const QString &prev)
{
    const Token *previous = tokenAt(tokens, i - 1);
    const Token *following = tokenAt(tokens, i + 1);
    const Line adjective {adjectiveTag, {}};
    // After a direction verb, as in "turn left", the word is an adverb.
    if (directionVerbs().contains(prev))
        return Line {adverbTag, {}};
    if (prev == QLatin1String("a") || prev == QLatin1String("an") || prev == QLatin1String("the")
        || prev == QLatin1String("far")) {
        // After an article or "far", "left" is an adjective when the next token is tagged a noun
        // ("the left hand"). Otherwise it is a noun ("on the left").
        if (following && following->cls)
            return hasClass(*following, QLatin1StringView("Noun")) ? adjective : Line {nounTag, {}};
        return Line {nounTag, {}};
    }
    if (possessives().contains(prev) && following && hasClass(*following, QLatin1StringView("Noun"))
        && !objectPronouns().contains(lowered(*following)))
        return adjective;
    if (possessives().contains(prev) && !following)
        return Line {nounTag, {}};
    // What remains of an amount: "nothing left", "two left", "no time left".
    if (!previous)
        return std::nullopt;
    // The remaining-amount sense needs the next word to be absent or listed in afterRemaining.
    if (following && !afterRemaining().contains(lowered(*following)))
        return std::nullopt;
    if (quantifiers().contains(prev) || hasClass(*previous, QLatin1StringView("Number")))
        return adjective;
    // When i is 1, the noun is the first token, so no quantity word can come before it.
    if (i == 1 || !hasClass(*previous, QLatin1StringView("Noun")))
        return std::nullopt;
    if (quantityWords().contains(loweredAt(tokens, i - 2)))
        return adjective;
    return std::nullopt;
}

Decision specialUsed(qsizetype i, const std::vector<Token> &tokens)
{
    // Only "used to" is special. After an auxiliary, a plain verb following "to" gives the
    // participle ("was used to cut"); anything else gives the accustomed sense ("is used to the
    // cold"). Without an auxiliary, a plain verb gives the past habit. An "-ing" word after "to"
    // does not count as a plain verb.
    if (loweredAt(tokens, i + 1) != QLatin1String("to"))
        return std::nullopt;
    const Token *afterTo = tokenAt(tokens, i + 2);
    const bool verbFollows =
        afterTo && hasClass(*afterTo, QLatin1StringView("Verb")) && !lowered(*afterTo).endsWith(QLatin1String("ing"));
    if (followsAuxiliary(i, tokens)) {
        if (verbFollows)
            return Line {verbTag, QStringLiteral("past participle of use")};
        return Line {adjectiveTag, QStringLiteral("be used to = be accustomed to")};
    }
    if (verbFollows)
        return Line {verbTag, QStringLiteral("used to = a past habit")};
    return std::nullopt;
}

Decision specialAmount(const QString &word, qsizetype i, const std::vector<Token> &tokens, const QString &prev)
{
    const Token *following = tokenAt(tokens, i + 1);
    // With no following word, or an untagged one, the word gets no line at all.
    if (!following || !following->cls)
        return noLine();
    if (hasClass(*following, QLatin1StringView("Adjective")) || hasClass(*following, QLatin1StringView("Adverb")))
        return Line {adverbTag, {}};
    // Before a noun, and not after "at", the word is a determiner. "less" and "least" relate to
    // "little". The others relate to "much" when the noun equals its lemma and to "many" when it
    // differs. For "more books", "books" differs from "book", giving "comparative of many".
    if (hasClass(*following, QLatin1StringView("Noun")) && prev != QLatin1String("at")) {
        const QString kind =
            word.endsWith(QLatin1String("st")) ? QStringLiteral("superlative of ") : QStringLiteral("comparative of ");
        QString amount;
        if (word == QLatin1String("less") || word == QLatin1String("least"))
            amount = QStringLiteral("little");
        else
            amount = lowered(*following) == loweredLemma(*following) ? QStringLiteral("much") : QStringLiteral("many");
        return Line {QStringLiteral("determiner"), kind + amount};
    }
    return noLine();
}

Decision special(const QString &word, qsizetype i, const std::vector<Token> &tokens)
{
    const QString prev = loweredAt(tokens, i - 1);
    if (word == QLatin1String("left"))
        return specialLeft(i, tokens, prev);
    if (word == QLatin1String("used"))
        return specialUsed(i, tokens);
    if (word == QLatin1String("more") || word == QLatin1String("most") || word == QLatin1String("less")
        || word == QLatin1String("least"))
        return specialAmount(word, i, tokens, prev);
    // "wound" is as often the noun's verb as the past of "wind": no form note.
    if (ambiguousPast().contains(word) && hasClass(tokens[static_cast<size_t>(i)], QLatin1StringView("Verb")))
        return Line {verbTag, {}};
    return std::nullopt;
}

} // namespace

std::optional<Line> line(const QString &word, const QString &sentence, const std::vector<Token> &tokens,
                         std::optional<Range> covering)
{
    // Without an explicit range, the first whole-word occurrence in the sentence is used.
    if (!covering)
        covering = firstWholeWord(word, sentence);
    if (!covering)
        return std::nullopt;
    const auto found = tokenOf(tokens, *covering, sentence);
    if (found == tokens.cend())
        return std::nullopt;
    const qsizetype i = found - tokens.cbegin();
    const Token &token = *found;

    const QString lower = lowered(token);
    QString lemma = loweredLemma(token);
    std::optional<QString> cls = token.cls;
    const QString prev = loweredAt(tokens, i - 1);
    const QString next = loweredAt(tokens, i + 1);

    // A modal gets a bare verb tag before any other rule runs.
    if (isModal(lower))
        return Line {verbTag, {}};
    // A present Decision ends the search here: either a line, or no line when its inner optional
    // is empty.
    if (const auto decided = special(lower, i, tokens))
        return *decided;

    std::optional<Comparison> compared;
    const auto irregular = irregularBase().value(lower);
    // A known irregular form that is tagged as a verb, or tagged as a noun right after a subject
    // pronoun, takes the verb class and the table's base as its lemma.
    if (irregular && (cls == QLatin1String("Verb") || (cls == QLatin1String("Noun") && subjects().contains(prev)))) {
        // "I left", "they felt": a subject before it makes an irregular past a verb whatever the tag.
        cls = QStringLiteral("Verb");
        lemma = *irregular;
        compared = comparison(lower, lemma, prev, next);
    } else {
        compared = comparison(lower, lemma, prev, next);
        // A comparative that is tagged as an adverb, adjective or noun becomes an adjective before
        // "than" or after a be-form, determiner or possessive, as in "is bigger" or "the biggest".
        if (compared
            && (cls == QLatin1String("Adverb") || cls == QLatin1String("Adjective") || cls == QLatin1String("Noun"))
            && (next == QLatin1String("than") || beForms().contains(prev) || determiners().contains(prev)
                || possessives().contains(prev)))
            cls = QStringLiteral("Adjective");
    }

    // Listed -ing and -ed adjectives after a be-form, intensifier or determiner, as in "very
    // tired", become adjectives with themselves as lemma. This keeps them off the verb-form path.
    if ((ingAdjectives().contains(lower) || edAdjectives().contains(lower))
        && (beForms().contains(prev) || intensifiers().contains(prev) || determiners().contains(prev))) {
        cls = QStringLiteral("Adjective");
        lemma = lower;
    }
    // A token the tagger left unclassed gets no line.
    if (!cls)
        return std::nullopt;
    // A base-form noun after a be-form or an intensifier is recast as an adjective only when the
    // isAdjective probe agrees. This is the only step here that calls the tagger again.
    if (cls == QLatin1String("Noun") && lower == lemma && (beForms().contains(prev) || intensifiers().contains(prev))
        && isAdjective(lower))
        cls = QStringLiteral("Adjective");
    if (cls == QLatin1String("Adverb") && (determiners().contains(prev) || possessives().contains(prev))) {
        const Token *following = tokenAt(tokens, i + 1);
        if (following && hasClass(*following, QLatin1StringView("Noun")))
            cls = QStringLiteral("Adjective"); // "the fast car"
    }

    if (cls == QLatin1String("Verb")) {
        // An auxiliary before the verb makes form() prefer "past participle" over "past".
        const bool participle = followsAuxiliary(i, tokens);
        if (const auto verb = phrasal(i, lemma, tokens))
            return Line {QStringLiteral("phrasal verb"), form(lower, lemma, *verb, participle).value_or(*verb)};
        return Line {verbTag, form(lower, lemma, lemma, participle).value_or(QString())};
    }
    if (cls == QLatin1String("Noun")) {
        // A plural note needs a lemma that differs from the word, plus either an "s" ending or an
        // entry in irregularPlurals. For "cats" with lemma "cat", this gives "plural of cat".
        if (lower != lemma && (lower.endsWith(QLatin1Char('s')) || irregularPlurals().contains(lower)))
            return Line {nounTag, QStringLiteral("plural of ") + lemma};
        return Line {nounTag, {}};
    }
    if (cls == QLatin1String("Adjective")) {
        if (!compared)
            return Line {adjectiveTag, {}};
        return Line {adjectiveTag, compared->kind + QStringLiteral(" of ") + compared->base};
    }
    if (cls == QLatin1String("Adverb"))
        return Line {adverbTag, {}};
    // Any other class, such as a determiner or pronoun, gets no line.
    return std::nullopt;
}

std::optional<Line> line(const QString &word, const QString &sentence)
{
    // Tags the sentence here, so this overload blocks on the tagger just as tokens() does.
    return line(word, sentence, tokens(sentence), std::nullopt);
}

std::optional<QString> baseForm(const QString &, const QString &sentence, const std::vector<Token> &tokens,
                                Range covering)
{
    const auto found = tokenOf(tokens, covering, sentence);
    if (found == tokens.cend())
        return std::nullopt;
    const QString lower = lowered(*found);
    // The irregular-base table is checked before the tagger's lemma, so a listed form always maps
    // to the table's base.
    if (auto base = irregularBase().value(lower))
        return base;
    if (found->lemma)
        return Text::lowercased(*found->lemma);
    return std::nullopt;
}

} // namespace Lumivox::EnglishGrammar
