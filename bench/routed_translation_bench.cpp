// Translation through a language in between, against a direct pair, over the installed Apertium
// pairs. Every hovered word's meaning in the table bench/data/hovered-meanings-en.tsv (units of
// several words, places, names), as a hover shows it, in Spanish, French, Italian and Portuguese: how
// many are right, hold the user's English words, carry another word's part of speech, or are worse
// than the raw route (the same two pairs one after the other through the apertium command), and how
// long each whole glance takes; with --against BENCH, the meanings another build's bench shows
// (--meanings prints them), and how many it had right that this build has wrong or none; --hovers
// stops there. Then: how often the hovered word's meaning is found in its marked sentence, over the
// sentences below and over template sentences for the lone-word list (bench/data/lone-words-en-es.tsv),
// a meaning that is a word of the middle language, or carries an article or preposition, counted as
// lost; the words each routed sentence leaves in English that the raw route translated; how many
// names keep the form the first pair gave them, or a place the target's own name
// (bench/data/names-en-es.tsv); place names Spanish spells its own way; how many common words alone
// get their dictionary sense in French and Italian (bench/data/lone-words-en-fr-it.tsv); how long a
// fresh word and a marked sentence take through the service as the hover asks for them; how many
// processes run at rest for the pairs in use; and whether the recogniser reads each sentence as
// English. Prints its figures; run by hand: build/release/bench/routed_translation_bench

#include "Models/LanguageCatalog.h"
#include "Native/Language/LanguageRecognizer.h"
#include "Native/Translation/ApertiumTranslator.h"
#include "Services/Learn/GlanceTranslator.h"
#include "Services/Learn/MarkedText.h"
#include "Services/Translation/AppleTranslateService.h"
#include "Support/TestSupport.h"
#include "Timings.h"
#include "WordLists.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include <unistd.h>

using namespace Lumivox;
using Bench::report;

namespace {

// Each sentence with the word the user points at.
const std::vector<std::pair<const char *, const char *>> hovered {
    {"I saw a red car in the street yesterday.", "red"},
    {"She went home after the long meeting with her team.", "meeting"},
    {"The children play in the garden every afternoon.", "garden"},
    {"We walked along the river bank in the early morning.", "river"},
    {"My brother bought a new house near the old church.", "church"},
    {"The teacher explained the difficult lesson very clearly.", "difficult"},
    {"They are building a bridge over the wide river.", "bridge"},
    {"Please open the window because it is very hot today.", "window"},
    {"The small dog was sleeping under the kitchen table.", "sleeping"},
    {"He writes long letters to his friends every week.", "letters"},
    {"The old man sat quietly on the wooden bench.", "bench"},
    {"Our neighbours grow tomatoes in their back yard.", "tomatoes"},
    {"The train leaves the station at seven o'clock.", "station"},
    {"A cold wind blew across the empty field.", "wind"},
    {"The doctor gave her some medicine for the cough.", "medicine"},
    {"I need a new pair of shoes for the winter.", "shoes"},
    {"The museum opens its doors to visitors on Sunday.", "visitors"},
    {"Birds were singing in the tall trees behind the house.", "singing"},
    {"The soup was too salty for my taste.", "salty"},
    {"He forgot his umbrella on the bus this morning.", "umbrella"},
    {"The library keeps thousands of rare books.", "rare"},
    {"She painted the walls of her bedroom blue.", "walls"},
    {"We should answer the letter before Friday.", "answer"},
    {"The farmer feeds the cows twice a day.", "farmer"},
    {"The students listened carefully to the speaker.", "carefully"},
    {"A strong storm destroyed several houses in the village.", "storm"},
    {"The baker sells fresh bread every morning.", "fresh"},
    {"My sister likes to read novels in the evening.", "novels"},
    {"The company hired three new engineers last month.", "engineers"},
    {"The lake was frozen during the whole winter.", "frozen"},
    {"They celebrated their victory with a big party.", "victory"},
    {"The road to the mountain village is very narrow.", "narrow"},
    {"He keeps his money in a small wooden box.", "wooden"},
    {"The nurse checked the patient's temperature again.", "temperature"},
    {"Children often ask difficult questions about the sky.", "questions"},
    {"The market sells fish, vegetables and fruit.", "vegetables"},
    {"The ship sailed slowly into the harbour.", "slowly"},
    {"I lost my keys somewhere in the garden.", "keys"},
    {"The workers repaired the broken fence yesterday.", "broken"},
    {"Her grandmother tells wonderful stories about the war.", "stories"},
    {"The cat jumped onto the roof of the shed.", "roof"},
    {"We drank hot chocolate after the long walk.", "chocolate"},
    {"The king lived in a large castle on the hill.", "castle"},
    {"The price of bread has risen this year.", "price"},
};

// Places Spanish names its own way: English, Spanish, French, Italian.
const std::vector<std::array<const char *, 4>> placeNames {
    {"Germany", "Alemania", "Allemagne", "Germania"},
    {"Switzerland", "Suiza", "Suisse", "Svizzera"},
    {"Naples", "Nápoles", "Naples", "Napoli"},
    {"Brussels", "Bruselas", "Bruxelles", "Bruxelles"},
    {"Mexico", "México", "Mexique", "Messico"},
    {"Paris", "París", "Paris", "Parigi"},
    {"Seville", "Sevilla", "Séville", "Siviglia"},
    {"London", "Londres", "Londres", "Londra"},
    {"Geneva", "Ginebra", "Genève", "Ginevra"},
    {"Munich", "Múnich", "Munich", "Monaco"},
    {"Florence", "Florencia", "Florence", "Firenze"},
    {"Venice", "Venecia", "Venise", "Venezia"},
    {"Lisbon", "Lisboa", "Lisbonne", "Lisbona"},
    {"Milan", "Milán", "Milan", "Milano"},
    {"Turin", "Turín", "Turin", "Torino"},
    {"Marseille", "Marsella", "Marseille", "Marsiglia"},
    {"Athens", "Atenas", "Athènes", "Atene"},
    {"Cologne", "Colonia", "Cologne", "Colonia"},
};

// The words of a text, lower-cased.
QStringList wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{M}]+"));
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        words.append(it.next().captured().toLower());
    return words;
}

// The raw route: each text through the apertium command of each pair in turn, one line each; Apertium's
// marks of unknown words stay.
QStringList rawRoute(const QStringList &texts, const QStringList &modes)
{
    QString stream = texts.join(QLatin1Char('\n')) + QLatin1Char('\n');
    for (const QString &mode : modes) {
        QProcess apertium;
        apertium.start(QStringLiteral("apertium"), {mode});
        apertium.write(stream.toUtf8());
        apertium.closeWriteChannel();
        apertium.waitForFinished(120000);
        stream = QString::fromUtf8(apertium.readAllStandardOutput());
    }
    QStringList lines = stream.split(QLatin1Char('\n'));
    while (lines.size() > texts.size() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    return lines.size() == texts.size() ? lines : QStringList {};
}

// The English words of `source` that the routed text keeps and the raw route did not: a word the raw
// route keeps too is one a pair lacks (or the same in both languages).
QStringList keptInEnglish(const QString &source, const QString &routed, const QString &raw)
{
    const QStringList routedWords = wordsOf(routed);
    const QStringList rawWords = wordsOf(raw);
    QStringList kept;
    for (const QString &word : wordsOf(source)) {
        if (word.size() > 1 && routedWords.contains(word) && !rawWords.contains(word) && !kept.contains(word))
            kept.append(word);
    }
    return kept;
}

// The words the raw route left untranslated: marked unknown to an analyser ('*') or to a bilingual
// dictionary ('@'), each of which the route gives in the user's form instead.
int untranslatedInRaw(const QString &raw)
{
    static const QRegularExpression marked(QStringLiteral("(^|[^\\p{L}\\p{M}])[*@]+[\\p{L}\\p{M}]"));
    int count = 0;
    for (auto it = marked.globalMatch(raw); it.hasNext(); it.next())
        ++count;
    return count;
}

struct LoneWord
{
    QString word;
    std::map<QString, QStringList> accepted; // by target code
};

std::vector<LoneWord> readLoneWords(const QString &path)
{
    std::vector<LoneWord> words;
    for (const QStringList &fields : Bench::tabRows(path, 3)) {
        words.push_back({fields[0],
                         {{QStringLiteral("fr"), fields[1].split(QLatin1Char('|'))},
                          {QStringLiteral("it"), fields[2].split(QLatin1Char('|'))}}});
    }
    return words;
}

// Every process below this one: the pipelines' stages and the shells that run them.
int descendantProcesses()
{
    std::map<pid_t, pid_t> parents;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parents[pid] = pid_t(fields[1].toInt());
    }
    int count = 0;
    for (const auto &[pid, parent] : parents) {
        for (pid_t up = parent; up > 1; up = parents.count(up) ? parents[up] : 0) {
            if (up == getpid()) {
                ++count;
                break;
            }
        }
    }
    return count;
}

StyledText markedSentence(const QString &sentence, const QString &word)
{
    return MarkedText::attributed(sentence, {TextRange {sentence.indexOf(word), word.size()}});
}

// A sentence for each word of the lone-word list, by its class.
std::vector<std::pair<QString, QString>> templateSentences()
{
    const std::map<QString, QString> templates {
        {QStringLiteral("noun"), QStringLiteral("I saw the %1 yesterday.")},
        {QStringLiteral("verb"), QStringLiteral("We %1 together every day.")},
        {QStringLiteral("adjective"), QStringLiteral("The room looked very %1 today.")},
        {QStringLiteral("adverb"), QStringLiteral("She answered %1 in the morning.")},
    };
    std::vector<std::pair<QString, QString>> sentences;
    for (const QStringList &row : Bench::tabRows(QStringLiteral(LUMIVOX_BENCH_DATA "/lone-words-en-es.tsv"), 3)) {
        if (const auto it = templates.find(row[1]); it != templates.end())
            sentences.emplace_back(it->second.arg(row[0]), row[0]);
    }
    return sentences;
}

// A meaning that starts with an article or a preposition joined to one ("La casa", "nella lonja",
// "l'uomo"); a word of several that starts with a bare preposition ("a menudo") is a word of its own.
bool carriesArticle(const QString &meaning)
{
    static const std::set<QString> words {// Italian
                                          "il", "lo", "la", "i", "gli", "le", "un", "uno", "una", "nel", "nella",
                                          "nello", "nei", "negli", "nelle", "del", "della", "dello", "dei", "degli",
                                          "delle", "al", "alla", "allo", "ai", "agli", "alle", "dal", "dalla", "dallo",
                                          "dai", "dagli", "dalle", "sul", "sulla", "sullo", "sui", "sugli", "sulle",
                                          // French
                                          "les", "une", "des", "du", "au", "aux",
                                          // Spanish
                                          "el", "los", "las", "unos", "unas"};
    static const std::set<QString> elided {"l", "d", "un", "dell", "nell", "all", "dall", "sull", "quell"};
    QString lower = meaning.toLower();
    lower.replace(u'\u2019', u'\'');
    const QStringList parts = lower.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() > 1 && words.count(parts.front()) > 0)
        return true;
    const qsizetype apostrophe = lower.indexOf(u'\'');
    return apostrophe > 0 && elided.count(lower.left(apostrophe)) > 0;
}

struct Meanings
{
    int found = 0;
    int none = 0;
    int middle = 0;
    int article = 0;
    QStringList lost;
    /// Each sentence's translation, empty where there is none.
    QStringList texts;
};

// The hovered word's meaning found as the marked rendering in each sentence; a word of the middle
// language (unknown to the target's analyser, known to Spanish) or one that carries an article is lost.
Meanings meaningsFound(AppleTranslateService &service, const std::vector<std::pair<QString, QString>> &sentences,
                       const QString &target)
{
    const QString en = QStringLiteral("en");
    const QString es = QStringLiteral("es");
    Meanings m;
    for (const auto &[sentence, word] : sentences) {
        const auto result = Testing::await(service.translateMarked(markedSentence(sentence, word), en, target));
        m.texts.append(result ? result->text() : QString());
        const QString mark = result ? MarkedText::markedWords(*result).trimmed() : QString();
        QString why;
        if (mark.isEmpty()) {
            ++m.none;
            why = QStringLiteral("none");
        } else if (carriesArticle(mark)) {
            ++m.article;
            why = QStringLiteral("article");
        } else if (target != es && !Testing::await(service.translate(mark, target, es))
                   && Testing::await(service.translate(mark, es, en))) {
            ++m.middle;
            why = QStringLiteral("middle language");
        } else {
            ++m.found;
            continue;
        }
        m.lost.append(word + QStringLiteral(" (") + why + QStringLiteral(") in \"")
                      + (result ? result->text() : QStringLiteral("(none)")) + u'"');
    }
    return m;
}

void printMeanings(const char *label, const QString &target, const Meanings &m, std::size_t total, bool verbose)
{
    std::printf("  %s meaning found en→%s: %d of %zu (%.1f %%); lost: none %d, middle-language %d, with article %d\n",
                label, qPrintable(target), m.found, total, 100.0 * m.found / double(total), m.none, m.middle,
                m.article);
    for (const QString &miss : m.lost) {
        if (verbose || !miss.contains(QLatin1String("(none)")))
            std::printf("    lost: %s\n", qPrintable(miss));
    }
}

// ---- Every hovered word's meaning -----------------------------------------------------------------

// A hover of the meanings table (bench/data/hovered-meanings-en.tsv): the meanings that are right for
// it in each target, "-" where no right one exists (no pair renders the word), and the parts of speech
// that are the word's own there.
struct HoverRow
{
    QString sentence;
    QString word;
    QStringList partsOfSpeech;
    std::map<QString, QStringList> accepted;
};

const QStringList meaningTargets {QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("it"),
                                  QStringLiteral("pt")};

std::vector<HoverRow> readHoverRows()
{
    std::vector<HoverRow> rows;
    for (const QStringList &fields :
         Bench::tabRows(QStringLiteral(LUMIVOX_BENCH_DATA "/hovered-meanings-en.tsv"), 3 + meaningTargets.size())) {
        HoverRow row {fields[0], fields[1], fields[2].split(u'|'), {}};
        for (qsizetype t = 0; t < meaningTargets.size(); ++t)
            row.accepted[meaningTargets[t]] = fields[3 + t].split(u'|');
        rows.push_back(std::move(row));
    }
    return rows;
}

// What a hover shows for a word: the glance's meaning and the grammar line's tag, or, where no glance
// comes, the word's own translation, as the hover falls back to it ("alone"); empty for no tooltip,
// as for a word the translated sentence renders nowhere ("unrendered").
struct Shown
{
    QString meaning;
    QString tag;
};

using ShownMeanings = std::map<std::pair<QString, int>, Shown>; // by target and row

// The time each glance took, by target, when `glanceTimes` is given.
ShownMeanings hoveredMeanings(const std::vector<HoverRow> &rows,
                              std::map<QString, std::vector<double>> *glanceTimes = nullptr)
{
    GlanceTranslator translator {AppleTranslateService::shared()};
    AppleTranslateService &service = AppleTranslateService::shared();
    ShownMeanings shown;
    // Every pair's stages started first; then the targets take turns on each hover, so that a load on
    // the machine weighs on the direct pair and the routes alike.
    for (const QString &target : meaningTargets) {
        const QString warm = QStringLiteral("The red car stopped.");
        Testing::await(translator.start(QStringLiteral("car"), warm, target, false, 8, false).value());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (const QString &target : meaningTargets) {
            const HoverRow &row = rows[i];
            const qsizetype at =
                QRegularExpression(QStringLiteral("\\b%1\\b").arg(row.word)).match(row.sentence).capturedStart();
            QElapsedTimer timer;
            timer.start();
            const auto glance =
                Testing::await(translator.start(row.word, row.sentence, target, false, at, false).value());
            if (glanceTimes)
                (*glanceTimes)[target].push_back(double(timer.nsecsElapsed()) / 1e6);
            Shown one;
            if (glance && glance->unrendered) {
                one = {QString(), QStringLiteral("unrendered")};
            } else if (glance) {
                one = {glance->meaning, glance->grammar ? glance->grammar->tag : QString()};
            } else {
                const auto alone = Testing::await(service.translateExplained(row.word, target, QStringLiteral("en")));
                if (alone.text)
                    one = {*alone.text, QStringLiteral("alone")};
            }
            shown[{target, int(i)}] = one;
        }
    }
    return shown;
}

// As lines, for another build's bench to be compared with: target, row, meaning, tag.
void printShown(const ShownMeanings &shown)
{
    for (const auto &[key, one] : shown)
        std::printf("%s\t%d\t%s\t%s\n", qPrintable(key.first), key.second, qPrintable(one.meaning),
                    qPrintable(one.tag));
}

std::optional<ShownMeanings> shownBy(const QString &bench)
{
    QProcess other;
    other.start(bench, {QStringLiteral("--meanings")});
    if (!other.waitForFinished(600000) || other.exitCode() != 0)
        return std::nullopt;
    ShownMeanings shown;
    for (const QString &line : QString::fromUtf8(other.readAllStandardOutput()).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() == 4)
            shown[{fields[0], fields[1].toInt()}] = {fields[2], fields[3]};
    }
    return shown;
}

bool holdsPhrase(const QStringList &words, const QStringList &phrase)
{
    for (qsizetype i = 0; !phrase.isEmpty() && i + phrase.size() <= words.size(); ++i) {
        if (words.mid(i, phrase.size()) == phrase)
            return true;
    }
    return false;
}

bool isRight(const QString &meaning, const QStringList &accepted)
{
    if (meaning.trimmed().isEmpty())
        return accepted.contains(QStringLiteral("-"));
    return std::any_of(accepted.begin(), accepted.end(),
                       [&](const QString &a) { return wordsOf(a) == wordsOf(meaning) && !wordsOf(a).isEmpty(); });
}

// The user's English words in a meaning: words of the sentence that no right meaning holds.
QStringList englishIn(const QString &meaning, const HoverRow &row, const QString &target)
{
    QStringList own;
    for (const QString &a : row.accepted.at(target))
        own += wordsOf(a);
    const QStringList sentence = wordsOf(row.sentence);
    QStringList english;
    for (const QString &w : wordsOf(meaning)) {
        if (sentence.contains(w) && !own.contains(w))
            english.append(w);
    }
    return english;
}

// Each hovered word's meaning judged by the table, against the raw route's sentence and, when given,
// another build's meanings.
void compareMeanings(const std::vector<HoverRow> &rows, const ShownMeanings &shown,
                     const std::optional<ShownMeanings> &previous, const std::map<QString, QStringList> &rawModes)
{
    QStringList sentences;
    for (const HoverRow &row : rows)
        sentences.append(row.sentence);
    for (const QString &target : meaningTargets) {
        const QStringList raw = rawRoute(sentences, rawModes.at(target));
        // A meaning the previous build had right is lost as a wrong meaning, or as none.
        int right = 0, english = 0, otherPart = 0, worseThanRaw = 0, rawRight = 0, previousRight = 0, lostWrong = 0,
            lostNone = 0, gained = 0;
        QStringList notes;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const HoverRow &row = rows[i];
            const QStringList &accepted = row.accepted.at(target);
            const Shown &one = shown.at({target, int(i)});
            const bool ours = isRight(one.meaning, accepted);
            right += ours ? 1 : 0;
            const QString label =
                QStringLiteral("%1 \"%2\" → \"%3\" (%4)").arg(row.word, row.sentence, one.meaning, one.tag);
            if (const QStringList e = englishIn(one.meaning, row, target); !e.isEmpty()) {
                ++english;
                notes.append(QStringLiteral("English words: ") + label);
            }
            const QString tag = one.tag.section(u' ', 0, 0);
            if (!one.meaning.isEmpty() && !tag.isEmpty() && tag != QLatin1String("alone")
                && !row.partsOfSpeech.contains(tag)) {
                ++otherPart;
                notes.append(QStringLiteral("another word's part of speech: ") + label);
            }
            const QStringList rawWords = raw.isEmpty() ? QStringList {} : wordsOf(raw[qsizetype(i)]);
            const bool rawIsRight = std::any_of(accepted.begin(), accepted.end(),
                                                [&](const QString &a) { return holdsPhrase(rawWords, wordsOf(a)); });
            rawRight += rawIsRight ? 1 : 0;
            if (rawIsRight && !ours) {
                ++worseThanRaw;
                notes.append(QStringLiteral("worse than the raw route \"%1\": ").arg(raw[qsizetype(i)].trimmed())
                             + label);
            }
            if (!ours)
                notes.append(QStringLiteral("not right: ") + label);
            if (previous) {
                const auto it = previous->find({target, int(i)});
                const bool before = it != previous->end() && isRight(it->second.meaning, accepted);
                previousRight += before ? 1 : 0;
                if (before && !ours) {
                    ++(one.meaning.trimmed().isEmpty() ? lostNone : lostWrong);
                    notes.append(QStringLiteral("right before (\"%1\"), not now: ").arg(it->second.meaning) + label);
                }
                gained += !before && ours ? 1 : 0;
            }
        }
        std::printf("hovered meanings en→%s over %zu: right %d (raw route %d", qPrintable(target), rows.size(), right,
                    rawRight);
        if (previous)
            std::printf(", previous build %d", previousRight);
        std::printf("); with English words %d; another word's part of speech %d; worse than the raw route %d", english,
                    otherPart, worseThanRaw);
        if (previous)
            std::printf("; right before and wrong now %d; right before and none now %d; right now and not before %d",
                        lostWrong, lostNone, gained);
        std::printf("\n");
        for (const QString &note : notes)
            std::printf("    %s\n", qPrintable(note));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // As the program does at start: the pairs the installed modes join.
    LanguageCatalog::setOnDevicePairs(Testing::installedPairs());
    const QStringList arguments = app.arguments();
    const std::vector<HoverRow> hoverRows = readHoverRows();
    if (arguments.contains(QStringLiteral("--meanings"))) {
        printShown(hoveredMeanings(hoverRows));
        return 0;
    }
    const qsizetype against = arguments.indexOf(QStringLiteral("--against"));
    const QString en = QStringLiteral("en");
    const QStringList targets {QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("pt")};
    const std::map<QString, QStringList> rawModes {
        {QStringLiteral("es"), {QStringLiteral("eng-spa")}},
        {QStringLiteral("fr"), {QStringLiteral("eng-spa"), QStringLiteral("es-fr")}},
        {QStringLiteral("it"), {QStringLiteral("eng-spa"), QStringLiteral("spa-ita")}},
        {QStringLiteral("pt"), {QStringLiteral("eng-spa"), QStringLiteral("es-pt")}}};
    AppleTranslateService service;

    if (!arguments.contains(QStringLiteral("--hovers"))) {
        // Processes at rest, before anything else starts a pair: a pair's stages start with its first
        // use and stay; a route adds only the stages of the pair after the middle, and a direct use of
        // that pair adds none.
        std::printf("processes at rest: none used %d", descendantProcesses());
        Testing::await(service.translate(QStringLiteral("house"), en, QStringLiteral("es")));
        Testing::await(service.translateMarked(markedSentence(QStringLiteral("The red car."), QStringLiteral("red")),
                                               en, QStringLiteral("es")));
        std::printf(", en→es %d", descendantProcesses());
        Testing::await(service.translate(QStringLiteral("house"), en, QStringLiteral("fr")));
        Testing::await(service.translateMarked(markedSentence(QStringLiteral("The red car."), QStringLiteral("red")),
                                               en, QStringLiteral("fr")));
        std::printf(", + en→fr (through es) %d", descendantProcesses());
        Testing::await(service.translate(QStringLiteral("casa"), QStringLiteral("es"), QStringLiteral("fr")));
        Testing::await(service.translateMarked(markedSentence(QStringLiteral("El coche rojo."), QStringLiteral("rojo")),
                                               QStringLiteral("es"), QStringLiteral("fr")));
        std::printf(", + es→fr %d", descendantProcesses());
        Testing::await(service.translate(QStringLiteral("house"), en, QStringLiteral("it")));
        Testing::await(service.translateMarked(markedSentence(QStringLiteral("The red car."), QStringLiteral("red")),
                                               en, QStringLiteral("it")));
        std::printf(", + en→it (through es) %d\n", descendantProcesses());
    }

    // Every hovered word's meaning, judged by the table, against the raw route and another build.
    {
        std::map<QString, std::vector<double>> glanceTimes;
        const ShownMeanings shown = hoveredMeanings(hoverRows, &glanceTimes);
        // A whole glance as the hover asks for it, tagger and word lookups included; each key is new.
        for (const QString &target : meaningTargets)
            report(qPrintable(QStringLiteral("fresh glance en→") + target), glanceTimes[target]);
        for (const QString &target : {QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("pt")}) {
            std::printf("routed against direct p50, en→%s / en→es: glance %.2f×\n", qPrintable(target),
                        Bench::percentile(glanceTimes[target], 0.5)
                            / Bench::percentile(glanceTimes[QStringLiteral("es")], 0.5));
        }
        std::optional<ShownMeanings> previous;
        if (against >= 0 && against + 1 < arguments.size()) {
            previous = shownBy(arguments[against + 1]);
            if (!previous)
                std::printf("the other build's bench (%s) gave no meanings\n", qPrintable(arguments[against + 1]));
        }
        compareMeanings(hoverRows, shown, previous, rawModes);
        // The hovers alone: the rest takes minutes.
        if (arguments.contains(QStringLiteral("--hovers")))
            return 0;
    }

    // The hovered word's meaning found as the marked rendering in its translated sentence.
    std::vector<std::pair<QString, QString>> chosen;
    for (const auto &[sentence, word] : hovered)
        chosen.emplace_back(QString::fromUtf8(sentence), QString::fromUtf8(word));
    const std::vector<std::pair<QString, QString>> templated = templateSentences();
    std::printf("marked sentences: %zu, template sentences: %zu\n", chosen.size(), templated.size());

    // The recogniser reads every sentence as English, as it must for the hover to take the route.
    {
        const auto recognizer = Native::LanguageRecognizer::makeDefault();
        int english = 0;
        QStringList others;
        for (const std::vector<std::pair<QString, QString>> *list : std::array {&std::as_const(chosen), &templated}) {
            for (const auto &[sentence, word] : *list) {
                if (recognizer->dominantLanguage(sentence) == en)
                    ++english;
                else
                    others.append(sentence);
            }
        }
        std::printf("recognised as English: %d of %zu\n", english, chosen.size() + templated.size());
        for (const QString &other : others)
            std::printf("    not English: %s\n", qPrintable(other));
    }

    for (const QString &target : targets) {
        const Meanings sentences = meaningsFound(service, chosen, target);
        const Meanings templates = meaningsFound(service, templated, target);
        printMeanings("sentences", target, sentences, chosen.size(), true);
        printMeanings("templates", target, templates, templated.size(), false);
        // Against the raw route of the same pairs.
        QStringList sources;
        for (const std::vector<std::pair<QString, QString>> *list : std::array {&std::as_const(chosen), &templated}) {
            for (const auto &[sentence, word] : *list)
                sources.append(sentence);
        }
        const QStringList routed = sentences.texts + templates.texts;
        const QStringList raw = rawRoute(sources, rawModes.at(target));
        if (raw.isEmpty()) {
            std::printf("  raw route en→%s: the apertium command gave no answer\n", qPrintable(target));
            continue;
        }
        int left = 0;
        int kept = 0;
        for (qsizetype i = 0; i < sources.size(); ++i) {
            const QStringList words = keptInEnglish(sources[i], routed[i], raw[i]);

            // Where the raw route left words untranslated, the route gives them in the user's form: as
            // many as it left are the pairs' lack, not the route's.
            // A run of kept words is one unit the second pair lacks ("bring together" for "*Amistamos").
            const QStringList sourceWords = wordsOf(sources[i]);
            int runs = 0;
            for (qsizetype w = 0; w < sourceWords.size(); ++w) {
                if (words.contains(sourceWords[w]) && (w == 0 || !words.contains(sourceWords[w - 1])))
                    ++runs;
            }
            const int here = std::max(0, runs - untranslatedInRaw(raw[i]));
            left += here;
            kept += runs - here;
            if (here > 0) {
                std::printf("    left in English (%s): \"%s\" → \"%s\"; raw route \"%s\"\n",
                            qPrintable(words.join(u',')), qPrintable(sources[i]), qPrintable(routed[i]),
                            qPrintable(raw[i].trimmed()));
            }
        }
        std::printf("  words left in English that the raw route translated en→%s: %d over %lld sentences "
                    "(%d kept in English where the raw route left a word untranslated)\n",
                    qPrintable(target), left, static_cast<long long>(sources.size()), kept);
    }

    // Place names Spanish spells its own way, in a sentence.
    for (const int column : {2, 3}) {
        const QString target = column == 2 ? QStringLiteral("fr") : QStringLiteral("it");
        std::map<QString, int> outcomes;
        QStringList shown;
        for (const auto &place : placeNames) {
            const QString name = QString::fromUtf8(place[0]);
            const QString sentence = QStringLiteral("We visited %1 last summer.").arg(name);
            const auto result = Testing::await(
                service.translateMarked(markedSentence(sentence, QStringLiteral("visited")), en, target));
            const QStringList words = wordsOf(result ? result->text() : QString());
            const auto holds = [&](const char *form) {
                const QStringList formWords = wordsOf(QString::fromUtf8(form));
                return std::all_of(formWords.begin(), formWords.end(),
                                   [&](const QString &w) { return words.contains(w); });
            };
            const QString outcome = holds(place[column]) ? QStringLiteral("target's name")
                : holds(place[0])                        ? QStringLiteral("unchanged")
                : holds(place[1])                        ? QStringLiteral("Spanish")
                                                         : QStringLiteral("other");
            ++outcomes[outcome];
            shown.append(name + QStringLiteral(" → ") + (result ? result->text() : QStringLiteral("(none)"))
                         + QStringLiteral(" [") + outcome + u']');
        }
        std::printf("place names en→%s over %zu:", qPrintable(target), placeNames.size());
        for (const auto &[outcome, count] : outcomes)
            std::printf(" %s %d;", qPrintable(outcome), count);
        std::printf("\n    %s\n", qPrintable(shown.join(QStringLiteral("\n    "))));
    }

    // Names as the first pair gives them, in two sentences each.
    const auto names = Bench::tabRows(QStringLiteral(LUMIVOX_BENCH_DATA "/names-en-es.tsv"), 5);
    for (const QString &target : targets) {
        int kept = 0;
        int own = 0;
        QStringList changed;
        const qsizetype ownColumn = target == QLatin1String("fr") ? 2 : target == QLatin1String("it") ? 3 : 4;
        for (const QStringList &name : names) {
            const QString sentence =
                QStringLiteral("I met %1 in the garden. %1 is very beautiful in spring.").arg(name[0]);
            const auto result =
                Testing::await(service.translateMarked(markedSentence(sentence, QStringLiteral("garden")), en, target));
            const QString text = result ? result->text() : QString();
            // As the first pair gives it or, where the second pair cannot read that, as written; a place
            // in the target's own name.
            const QString &ownName = name[ownColumn];
            if (target != QLatin1String("es") && ownName != QLatin1String("-") && text.count(ownName) == 2) {
                ++kept;
                ++own;
            } else if (text.count(name[1]) == 2 || text.count(name[0]) == 2) {
                ++kept;
            } else {
                changed.append(name[0] + QStringLiteral(": ") + text);
            }
        }
        std::printf("names kept en→%s (as the first pair gives them, as written, or a place in the target's own "
                    "name): %d of %zu (%d in the target's own name)\n",
                    qPrintable(target), kept, names.size(), own);
        for (const QString &c : changed)
            std::printf("    changed: %s\n", qPrintable(c));
    }

    // Words alone.
    const std::vector<LoneWord> loneWords =
        readLoneWords(QStringLiteral(LUMIVOX_BENCH_DATA "/lone-words-en-fr-it.tsv"));
    for (const QString &target : {QStringLiteral("fr"), QStringLiteral("it")}) {
        int right = 0;
        QStringList all;
        for (const LoneWord &entry : loneWords) {
            const auto got =
                Testing::await(service.translate(entry.word, en, target)).value_or(QStringLiteral("(none)"));
            const bool isRight = entry.accepted.at(target).contains(got.toLower());
            right += isRight ? 1 : 0;
            all.append(entry.word + QStringLiteral("→") + got + (isRight ? QString() : QStringLiteral(" ✗")));
        }
        std::printf("lone words right en→%s: %d of %zu\n  %s\n", qPrintable(target), right, loneWords.size(),
                    qPrintable(all.join(QStringLiteral(", "))));
    }

    // Fresh words and sentences on warm sessions, through the service as the hover asks: each word
    // is new to its request, since nothing on this road keeps an answer. The targets take turns on
    // each word and sentence, so that a load on the machine weighs on the direct pair and the routes
    // alike.
    std::map<QString, std::vector<double>> words;
    std::map<QString, std::vector<double>> sentences;
    for (int round = 0; round < 5; ++round) {
        for (const LoneWord &entry : loneWords) {
            for (const QString &target : targets) {
                QElapsedTimer one;
                one.start();
                Testing::await(service.translateExplained(entry.word, target, en));
                words[target].push_back(double(one.nsecsElapsed()) / 1e6);
            }
        }
        for (const auto &[sentence, word] : hovered) {
            for (const QString &target : targets) {
                QElapsedTimer one;
                one.start();
                Testing::await(service.translateMarked(
                    markedSentence(QString::fromUtf8(sentence), QString::fromUtf8(word)), en, target));
                sentences[target].push_back(double(one.nsecsElapsed()) / 1e6);
            }
        }
    }
    std::map<QString, std::pair<double, double>> medians;
    for (const QString &target : targets) {
        report(qPrintable(QStringLiteral("fresh word en→") + target), words[target]);
        report(qPrintable(QStringLiteral("marked sentence en→") + target), sentences[target]);
        medians[target] = {Bench::percentile(words[target], 0.5), Bench::percentile(sentences[target], 0.5)};
    }
    for (const QString &target : {QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("pt")}) {
        std::printf("routed against direct p50, en→%s / en→es: word %.2f×, marked sentence %.2f×\n", qPrintable(target),
                    medians[target].first / medians[QStringLiteral("es")].first,
                    medians[target].second / medians[QStringLiteral("es")].second);
    }
    return 0;
}
