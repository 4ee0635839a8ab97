/*
 * Wraps the shared native tagger for English sentences. tokens() tags a whole sentence and copies
 * each tagged word into a Token with its text, range, class, lemma and multi-word unit.
 * isAdjective() tags a short probe sentence built around one word and reads the class at that
 * word's position. Each function holds its own static lock around its tagger call. Both return
 * nothing (empty or false) when running in CI or when no tagger service is available.
 */
#include "Services/Learn/EnglishGrammar.h"

#include "Native/Language/Tagger.h"
#include "Native/Services.h"
#include "Shared/Platform/AppIdentity.h"

#include <mutex>

namespace Lumivox::EnglishGrammar {

namespace {

// One lock for each shared tagger, held for the whole tagging step. The two are never held together.
std::mutex &taggerLock()
{
    static std::mutex lock;
    return lock;
}

std::mutex &adjectiveTaggerLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

std::vector<Token> tokens(const QString &sentence)
{
    if (AppIdentity::isRunningInCI())
        return {};
    const auto tagger = Native::service<Native::Tagger>();
    if (!tagger)
        return {};
    std::vector<Native::TaggedWord> words;
    {
        std::lock_guard lock(taggerLock());
        words = tagger->words(sentence, {0, sentence.size()});
    }
    std::vector<Token> out;
    out.reserve(words.size());
    for (const Native::TaggedWord &word : words) {
        std::optional<Range> unit;
        if (word.unit)
            unit = Range {word.unit->start, word.unit->length};
        out.push_back(Token {sentence.mid(word.range.start, word.range.length),
                             Range {word.range.start, word.range.length}, word.lexicalClass, word.lemma, unit});
    }
    return out;
}

bool isAdjective(const QString &word)
{
    if (AppIdentity::isRunningInCI())
        return false;
    if (word.isEmpty())
        return false;
    // The probe puts the word in predicative position, so the tagger classes it as it would after
    // "very". lastIndexOf finds the appended copy even when the word also occurs inside "It is
    // very ". For "good", the prefix is 11 characters, so at is 11.
    const QString probe = QStringLiteral("It is very ") + word + QLatin1Char('.');
    const qsizetype at = probe.lastIndexOf(word);
    if (at < 0)
        return false;
    const auto tagger = Native::service<Native::Tagger>();
    if (!tagger)
        return false;
    std::lock_guard lock(adjectiveTaggerLock());
    // The tag at the word's first character: the tagged word that covers it.
    for (const Native::TaggedWord &tagged : tagger->words(probe, {at, 1})) {
        // The tagged ranges are half-open, so the word's first character must fall in [start,
        // end).
        if (tagged.range.start <= at && at < tagged.range.end())
            return tagged.lexicalClass == QLatin1String("Adjective") && tagged.lemma.has_value();
    }
    return false;
}

} // namespace Lumivox::EnglishGrammar
