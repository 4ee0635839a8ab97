// What a route through Spanish gives with the real pairs: a hovered word's rendering is a word of
// the target or none, without the article or preposition the second pair joins to it; a proper noun
// the first pair keeps as written reaches the target so, and one it spells its own way is the target's
// name; every word both pairs know is translated; a word alone that the second dictionary lacks is
// untranslated, and one it has in another part of speech is that word.

#include "Native/Translation/ApertiumTranslator.h"

#include <gtest/gtest.h>

using namespace Lumivox::Native;
namespace AT = Lumivox::Native::ApertiumTranslation;

namespace {

QString markedText(const MarkedPassage &passage)
{
    QStringList parts;
    for (const MarkedPassage::Span &span : passage.marks)
        parts.append(passage.text.mid(span.location, span.length));
    return parts.join(u' ');
}

struct Row
{
    const char *target;
    const char *sentence;
    const char *hovered;
    /// The hovered word's rendering, empty for none; not checked when null.
    const char *mark;
    /// Words that must not be in the translated sentence.
    QStringList absent;
    /// Words that must be in it.
    QStringList present = {};
};

} // namespace

TEST(RoutedMeanings, HoveredWordsAndNamesThroughSpanish)
{
    ApertiumTranslator translator;
    const QString english = QStringLiteral("en");
    const auto direct = translator.session(english, QStringLiteral("es"));
    ASSERT_TRUE(direct);

    const std::vector<Row> rows {
        // Spanish words the second pair has no entry for: no rendering, and the user's word in the sentence.
        {"fr", "The cat sat on the mat.", "mat", "", {"estera"}},
        {"it", "The cat sat on the mat.", "mat", "", {"estera"}},
        {"it", "We bought bread at the market.", "market", "mercato", {"lonja"}},
        {"fr", "I saw the horse yesterday.", "horse", "", {"caballar"}},
        // The second pair's article or preposition is not part of the rendering.
        {"it", "The house is big.", "house", "casa", {}},
        {"it", "The garden is green.", "garden", "giardino", {}},
        {"it", "The library keeps rare books.", "library", "biblioteca", {}},
        {"fr", "The house is big.", "house", "maison", {}},
        // Nor the article the first pair's transfer adds before it, on a direct pair too.
        {"es", "My sister likes to read novels in the evening.", "novels", "novelas", {}},
        {"it", "My sister likes to read novels in the evening.", "novels", "romanzi", {}},
        // Names as the first pair reads them.
        {"fr", "I saw Nevada yesterday.", "saw", nullptr, {"Neigée"}},
        {"it", "I saw Nevada yesterday.", "saw", nullptr, {"Nevata"}},
        {"fr", "Victoria sings in Granada.", "sings", nullptr, {"Victoire"}},
        {"it", "Victoria sings in Granada.", "sings", nullptr, {"Melograno"}},
        {"it", "They live in Los Angeles now.", "live", nullptr, {"Angeli", "GLI"}, {"Los Angeles"}},
        {"fr", "Esperanza and Dolores are here.", "here", nullptr, {"Espoir", "Douleurs"}},
        {"fr", "I met Rosa in the town.", "town", nullptr, {"Rose "}},
        {"es", "They live in Las Vegas.", "live", nullptr, {"Vega "}, {"Las Vegas"}},
        {"it", "They live in Las Vegas.", "live", nullptr, {"Vega "}, {"Las Vegas"}},
        // Agreement as the raw route has it: words the first pair did not know and the second reads as
        // one name are that name, the subject its transfer makes the adjective agree with.
        {"fr", "Las Vegas was expensive in summer.", "expensive", "cher", {"chers", "Était"}, {"Las Vegas"}},
        // Nor does a sense the second pair lacks too ("alfombrilla" for "estera") change how its
        // transfer reads the words around it.
        {"fr", "The mat in the rooms was old.", "old", nullptr, {"en les"}, {"dans les"}},
        // Nothing the raw route does not add: no subject pronoun after a name kept as written.
        {"fr", "Luz reads the newspaper.", "newspaper", nullptr, {"Il"}, {"Luz"}},
        // A name the first pair spells its own way is the target's name, not the middle language's.
        {"fr",
         "We drove through Germany, Switzerland and Seville.",
         "drove",
         nullptr,
         {"Alemania", "Suiza", "Sevilla"},
         {"Allemagne", "Suisse", "Séville"}},
        {"it",
         "We drove through Germany, Switzerland and Seville.",
         "drove",
         nullptr,
         {"Alemania", "Suiza", "Sevilla"},
         {"Germania", "Svizzera", "Siviglia"}},
        // Every word both pairs know is translated, whatever is marked; one the second pair lacks is
        // translated through another of the first pair's senses; the sense follows the sentence.
        {"fr", "She drinks a cup of coffee with milk every day.", "coffee", nullptr, {"milk"}, {"lait"}},
        {"it", "She drinks a cup of coffee with milk every day.", "coffee", nullptr, {"milk"}, {"latte"}},
        {"pt", "She drinks a cup of coffee with milk every day.", "coffee", nullptr, {"milk"}, {"leite"}},
        // The hovered word of a unit the dictionary renders as a phrase is its own part of it.
        {"fr", "She drinks a cup of coffee with milk every day.", "milk", "lait", {"milk"}, {"lait"}},
        {"es", "She drinks a cup of coffee with milk every day.", "milk", "leche", {}},
        {"es", "She drinks a cup of coffee with milk every day.", "coffee", "café", {}},
        {"fr", "She drinks a cup of coffee with milk every day.", "coffee", "café", {}},
        {"it", "She drinks a cup of coffee with milk every day.", "milk", "latte", {}},
        {"it", "She drinks a cup of coffee with milk every day.", "coffee", "caffè", {}},
        {"pt", "She drinks a cup of coffee with milk every day.", "milk", "leite", {}},
        {"pt", "She drinks a cup of coffee with milk every day.", "coffee", "café", {}},
        {"it", "I walk the dog every morning.", "morning", "mattina", {"domani"}},
        // A unit one pair lacks gives no rendering, whichever of its words is hovered, and the
        // sentence keeps the user's words.
        {"it", "We watched a film in the living room.", "living", "", {}, {"living room"}},
        {"it", "We watched a film in the living room.", "room", "", {}, {"living room"}},
        {"pt", "The washing machine makes a loud noise.", "washing", "", {}, {"washing machine"}},
        {"pt", "The washing machine makes a loud noise.", "machine", "", {}, {"washing machine"}},
        // Another of the first pair's senses stands in only where it is the word's one other sense and
        // means no more than the first pair's choice ("mercado" for "lonja" above). Where the first
        // pair chose "muelle" (spring, dock), "primavera" (a season) and "fuente" (a source) are both
        // other senses, and which is the sentence's cannot be told; "cocina" (kitchen) means more
        // than "estufa" (stove).
        {"fr", "Many flowers open in spring.", "spring", "", {"source", "printemps"}},
        {"fr", "Fresh water flows from a spring near the village.", "spring", "", {"source", "printemps"}},
        {"fr", "He warmed the soup on the stove.", "stove", "", {"cuisine"}},
        // A place the first pair keeps as written is the target's name where the second pair has one;
        // a person's name stays as written (checked below for every row).
        {"fr", "They moved from Florida to Toledo.", "moved", nullptr, {}, {"Floride", "Tolède"}},
        {"pt", "They moved from Florida to Toledo.", "moved", nullptr, {}, {"Flórida", "Toledo"}},
        {"it", "We drove across Portugal with Victoria.", "drove", nullptr, {}, {"Portogallo", "Victoria"}},
        // A tense made with an auxiliary is the hovered verb's rendering whole, not the auxiliary alone.
        {"it", "Rosa bought a new coat.", "bought", "ha comprato", {}},
        {"it",
         "We bought bread at the market this morning.",
         "market",
         "mercato",
         {"market", "domani"},
         {"mercato", "mattina"}},
        // The meaning is the hovered word's own, never the user's word beside a fragment of a unit.
        {"pt", "I need a new toothbrush.", "toothbrush", "", {"de dentes"}},
    };
    for (const Row &row : rows) {
        const QString sentence = QString::fromUtf8(row.sentence);
        const QString word = QString::fromUtf8(row.hovered);
        const MarkedPassage passage {sentence, {{sentence.indexOf(word), word.size()}}};
        const auto session = translator.session(english, QString::fromLatin1(row.target));
        ASSERT_TRUE(session);
        const auto routed = session->translate(passage);
        ASSERT_TRUE(routed.ok()) << row.sentence;
        const std::string seen =
            routed.value->text.toStdString() + " [" + markedText(*routed.value).toStdString() + "]";
        if (row.mark) {
            EXPECT_EQ(markedText(*routed.value), QString::fromUtf8(row.mark)) << row.target << ": " << seen;
        }
        for (const QString &absent : row.absent)
            EXPECT_FALSE(routed.value->text.contains(absent)) << row.target << ": " << seen;
        for (const QString &present : row.present)
            EXPECT_TRUE(routed.value->text.contains(present)) << row.target << ": " << seen;
        // Every name the first pair keeps as written stands so in the target, but a place the second
        // pair has a name for (Granada: Grenade).
        const auto spanish = direct->translate(MarkedPassage {sentence, {}});
        ASSERT_TRUE(spanish.ok());
        for (const char *name : {"Nevada", "Victoria", "Esperanza", "Dolores", "Rosa"}) {
            if (spanish.value->text.contains(QString::fromUtf8(name))) {
                EXPECT_TRUE(routed.value->text.contains(QString::fromUtf8(name))) << row.target << ": " << seen;
            }
        }
    }

    // A word of a unit translated alone in its sentence is its own part of the unit, a noun, or the
    // unit's rendering where that is one word; never a verb of the same spelling or the user's words.
    struct InContext
    {
        const char *target;
        const char *sentence;
        const char *word;
        /// Empty where no pair renders it.
        const char *meaning;
    };
    const std::vector<InContext> inContext {
        {"fr", "She drinks a cup of coffee with milk every day.", "milk", "lait"},
        {"es", "The washing machine makes a loud noise.", "washing", "lavadora"},
        {"pt", "The washing machine makes a loud noise.", "washing", ""},
        {"it", "We watched a film in the living room.", "living", ""},
        {"fr", "The answering machine recorded the call.", "machine", ""},
    };
    for (const InContext &row : inContext) {
        const QString sentence = QString::fromUtf8(row.sentence);
        const QString word = QString::fromUtf8(row.word);
        const auto meaning = translator.session(english, QString::fromLatin1(row.target))
                                 ->translateWord(word, WordContext {sentence, sentence.indexOf(word)});
        EXPECT_EQ(meaning.value.value_or(QString()), QString::fromUtf8(row.meaning)) << row.target << " " << row.word;
    }

    // A word alone that the French dictionary lacks is untranslated, not the tagger's verb.
    const auto french = translator.session(english, QStringLiteral("fr"));
    EXPECT_EQ(french->translate(QStringLiteral("mat")).error, (TranslationError {AT::errorDomain, AT::untranslated}));
    EXPECT_EQ(french->translate(QStringLiteral("Rosa")).value, QStringLiteral("Rosa"));
    // One the Italian pair knows as a noun only ("verde") is carried as that word.
    EXPECT_EQ(translator.session(english, QStringLiteral("it"))->translate(QStringLiteral("green")).value,
              QStringLiteral("verde"));
}
