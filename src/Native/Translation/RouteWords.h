#pragma once

// The source's words on a route through a language in between. The second pair reads the first's
// output as text of the middle language, and on its own would translate the first pair's proper nouns
// as common words ("Nevada" → "Neigée") and pass off a middle-language word it has no entry for as
// the target's ("estera" into French). So the first pair's tagger numbers the units that matter with
// a word-bound blank ([[w:3]]), which Apertium keeps on the words that unit becomes; the second pair's
// stages then read each number back: a word unknown to either pair becomes the user's own word again,
// unknown, as a direct pair leaves it, and a proper noun goes through as itself. The second pair's
// marks are read back by the caller (ApertiumTranslation::decode); unmarkLeadingArticles serves every
// pair, routed or not.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace Lumivox::Native {

class RouteWords
{
public:
    /// The first pair's source-language lemmas that a sense of the middle language ("mercado<n><m><sg>",
    /// escapes kept) translates back to, through the reverse pair's dictionary; empty when unknown.
    using BackTranslations = std::function<QStringList(const QString &sense)>;
    /// Whether the second pair's dictionary has an entry for a sense of the middle language (escapes
    /// kept).
    using Renders = std::function<bool(const QString &sense)>;

    RouteWords() = default;
    RouteWords(BackTranslations backTranslations, Renders renders);

    /// A unit of several words that a mark covers only part of ("coffee with milk" with "milk" marked):
    /// its rendering is a phrase of which the marked words are one part.
    struct PartlyMarked
    {
        QString unit;
        QStringList marked;
        QStringList others;
        bool operator==(const PartlyMarked &) const = default;
    };

    /// Called on the first pair's tagged stream (surface forms kept, blanks attached): gives each
    /// unit that is unknown, a proper noun or a content word a number in its blank, and notes it.
    void number(QString &tagged);

    /// Called on the first pair's bilingual dictionary's reply: notes each numbered unit's senses in the
    /// middle language, before lexical selection keeps one.
    void noteSenses(const QString &translated);

    /// Called on the second pair's tagged stream: a unit this pair does not know, or from a word the
    /// first pair did not know, becomes the source words, each unknown; the units of one proper noun
    /// become one proper noun whose lemma is its text, but for a place this pair reads as the same
    /// place, which is its to translate.
    void carry(QString &tagged);

    /// The user's words that carry() put back unknown, each once, lower-cased: in the reply they are
    /// words no pair rendered, whatever the post-generator joined to them ("L'answering").
    const QStringList &unrendered() const { return m_unrendered; }

    /// Called on the second pair's bilingual dictionary's reply: a proper noun translates to itself,
    /// and a word the dictionary has no entry for ("@lonja") stands as the source word, untranslated.
    void carryTranslations(QString &translated) const;

    /// Called on the second pair's generator's reply: a proper noun the target dictionary lacks is no
    /// unknown word.
    void unmarkNames(QString &generated) const;

    /// Called on the generator's request of a translation's last pair, routed or direct: a mark that the transfer
    /// spread from a word to the article or preposition before it ("to read [[b]]novels" → "leer [[b]]las novelas")
    /// leaves them, so that the rendering is the word.
    static void unmarkLeadingArticles(QString &toGenerate);

    /// Called on the first pair's tagged stream of an unmarked request, routed or direct: wraps each unit
    /// whose words overlap one of `marks` (offsets into `source`, the request's text) in a marking
    /// blank. Marked before the analyser, a word is cut from the words beside it: a multiword unit
    /// ("coffee with milk") is no longer found, and the tagger reads what remains with less context
    /// ("with milk" as a verb).
    static void markUnits(QString &tagged, QStringView source,
                          const std::vector<std::pair<qsizetype, qsizetype>> &marks,
                          std::vector<PartlyMarked> *partlyMarked = nullptr);

    /// A word-bound blank taken off a stream: its content ("b; w:3") and the text it wrapped, as
    /// offsets into the stream's text without blanks and escapes.
    struct Blank
    {
        qsizetype location = 0;
        qsizetype length = 0;
        QString content;
    };

    /// The next pair's request on a route, without its word-bound blanks, which `blanks` receives with
    /// `text`, the request's text unescaped: a blank between two words keeps the analyser from reading
    /// them as one unit ("cada mañana", "every morning"), and so would have it read them as the words
    /// the first pair's numbers stand for rather than as the text they make.
    static QString liftBlanks(QStringView stream, QString *text, std::vector<Blank> *blanks);

    /// Called on a tagged stream: puts each lifted blank back on the units whose words overlap the
    /// text it wrapped; a unit under several gets all their entries. `partlyMarked`, when given,
    /// receives each unit of several words that a marking blank covers only in part.
    static void restoreBlanks(QString &tagged, QStringView text, const std::vector<Blank> &blanks,
                              std::vector<PartlyMarked> *partlyMarked = nullptr);

    /// Called on the generator's request of a translation's last pair, routed or direct: a mark the
    /// transfer put on an auxiliary verb alone ("[[b]]ha comprato") goes on the verb it forms a tense
    /// with too, whose word it is.
    static void markWholeVerbs(QString &toGenerate);

    /// Called on the first pair's tagged stream, routed or direct: a proper noun the analyser read as
    /// an inflected form of another ("Vegas" as the plural of "Vega") is the name as written.
    static void keepNamesAsWritten(QString &tagged);

    /// The blank entry that marks a span ("b" in [[b; w:3]]), as encode writes it.
    static bool isMarkBlank(QStringView content);

private:
    struct Word
    {
        /// As the user wrote it, unescaped.
        QString surface;
        bool unknown = false;
        /// The tags of the first pair's reading when it is a proper noun ("<np><loc><sg>"), else empty.
        QString nameTags;
        /// The first pair's lemma of it.
        QString lemma;
        /// The first pair's senses of it, as its bilingual dictionary gives them ("mercado<n><m><sg>"),
        /// escapes kept.
        QStringList senses;
    };

    /// The single name a blank's numbers stand for, or -1.
    qsizetype nameOf(const std::vector<qsizetype> &numbers) const;
    /// Another of the first pair's senses of a word, for a unit of `surface` this pair does not know.
    QString otherSense(const Word &word, QStringView surface) const;

    BackTranslations m_backTranslations;
    Renders m_renders;
    std::vector<Word> m_words;
    /// The numbers of places the first pair kept as written that the second pair translates.
    std::set<qsizetype> m_placesTranslated;
    QStringList m_unrendered;
};

} // namespace Lumivox::Native
