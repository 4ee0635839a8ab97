// Real hovers with the real program, started as at login (no window of its own), in the private
// session. Each hover's time is the program's own, from the pointer coming to rest to the meaning
// on screen, with its stages, as diagnostics.json records them. In one run:
//   - fresh words: every word of a GTK window's sentences once, through accessibility, none of them
//     in a cache and none read ahead (they are hovered last word first), translated on this computer;
//   - cached words: the same words again, served from the cache;
//   - screen text: 100 hovers over the words of a window that only paints its text (capture and
//     recognition), and 100 over the same sentences in xterm's bitmap font, 80 columns;
//   - the layouts people keep open, each showing prose of the bench's own laid out for its size as
//     it comes (bench/HoverRoadText.h), its words placed by the layout (a terminal's cells, an
//     editor's own boxes for its text), never by what the program reads: xterm at 80 and 101
//     columns, with a scroll bar and without, in its own 6 x 13 font and two others; urxvt at 60
//     and 80 columns; Konsole; QTerminal at x = 0 and x = 200; KWrite and Kate 640 pixels wide with
//     line numbers and soft wrap; gedit with its line numbers, two documents and a new tab typed
//     in, brought to the front in turn, and the program restarted.
// Each terminal is hovered with a block cursor on a letter inside a word, then on the blank before
// another word, and its top row's first word capitalised and lower-case with its last row empty and
// written; each editor with a steady bar inside a word and before another. The words hovered are
// classed by where they stand: inside a row; a row's start after a wrap at a space; either piece of
// a word a terminal wraps inside it (a half: never to be read as a word); a line's start; the line
// under a row exactly full; with the text cursor in or beside it; the top row's first word.
// Per layout and class it prints, for each program: hovers, read right, nothing, another word,
// halves read as words, and words read through accessibility; for the sentences the word book
// recorded with the words read right: whole, marked "…" where cut, cut without a mark, holding a
// line number, a cursor artefact, a glued word, a stray mark (bench/HoverRoadJudge.h), otherwise
// wrong, or none; then what each hover that was not right read, and at the end the figures of
// every layout over all runs. Exits with 1 when the program does not start or a case reads no word.
//
//   scripts/run-session.sh build/release/bench/hover_road_bench [--runs N] [--only CASE] [path/to/lumivox]
// (without --wm: the windows stand where they are put). --only keeps the screen-text cases and
// layouts whose name holds CASE ("xterm", "urxvt", "QTerminal", "KWrite", "Kate", "gedit"), --runs
// repeats them (default 1).
//
// With --against OTHER the screen-text cases and layouts (not the GTK window's) run with this
// program (A) and with OTHER (B), the previous build, interleaved: each layout's window is opened
// once a run, and each of its states is brought about and hovered by A, then again by B, the same
// pixels for both. Per layout it prints both programs' figures, the words one read more often than
// the other, and each word whose sentence the two recorded differently. Exits with 1 only for A.
// About 15 minutes a run. One command line, from the top of the source tree:
//
//   scripts/run-session.sh build/release/bench/hover_road_bench build/release/src/App/lumivox
//       --against /path/to/previous/build/release/src/App/lumivox [--runs N] [--only CASE]
//
// With --scale N the program runs at QT_SCALE_FACTOR=N and the GTK window at GDK_SCALE=N, on a screen
// large enough for both (LUMIVOX_SESSION_SCREEN=2560x1600), and only the GTK window's first word is
// hovered; those hovers are counted by where their word came from.
//
//   LUMIVOX_SESSION_SCREEN=2560x1600 scripts/run-session.sh build/release/bench/hover_road_bench --scale 2

#include "HoverRoadJudge.h"
#include "HoverRoadText.h"
#include "Support/RealApplication.h"
#include "Support/RunningLumivox.h"
#include "Support/TerminalWindow.h"
#include "Support/WorkerThread.h"
#include "Support/XTestInjector.h"
#include "Support/Xterm.h"

#include <QApplication>
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <tuple>

using namespace Lumivox;
using namespace Lumivox::Bench;
using namespace Lumivox::Testing;
using namespace std::chrono_literals;

namespace {

// Common words, none of them part of another (the fixture finds a word by its text).
const char *const sentences = "Farmers carry fresh bread across quiet valleys. Young doctors visit distant villages "
                              "during winter. Strong rivers flood green meadows every spring. Clever students write "
                              "careful letters before breakfast. Old sailors mend torn nets beside calm harbours.";

struct Hover
{
    QString word;
    qint64 ms = 0;
    QString stages;
};

// The events of the hovers since `start` (diagnostics.json keeps times in whole seconds; the cases
// are more than a second apart).
std::vector<QJsonObject> eventsSince(RunningLumivox &app, const QDateTime &start)
{
    std::vector<QJsonObject> out;
    const QDateTime from = QDateTime::fromSecsSinceEpoch(start.toSecsSinceEpoch(), Qt::UTC);
    for (const QJsonValue &v : app.events()) {
        if (QDateTime::fromString(v.toObject().value("at").toString(), Qt::ISODate) >= from)
            out.push_back(v.toObject());
    }
    return out;
}

// Prints the case's figures over the shown hovers whose source it counts, and what became of the
// others; false when it counted none.
bool report(const char *name, std::size_t hovered, const std::vector<QJsonObject> &events,
            const std::function<bool(const QString &)> &counts)
{
    std::vector<Hover> hovers;
    std::map<QString, QStringList> others;
    for (const QJsonObject &e : events) {
        const QString reason = e.value("reason").toString();
        const QString source = e.value("source").toString();
        if (reason == QStringLiteral("shown") && counts(source))
            hovers.push_back({e.value("word").toString(), e.value("ms").toInteger(), e.value("stages").toString()});
        else
            others[reason + QStringLiteral(" (") + source + u')'].append(e.value("word").toString());
    }
    if (hovers.empty()) {
        std::printf("%-40s of %3zu hovers none was shown\n", name, hovered);
    } else {
        std::sort(hovers.begin(), hovers.end(), [](const Hover &a, const Hover &b) { return a.ms < b.ms; });
        const auto at = [&](double q) {
            return hovers[std::min(hovers.size() - 1, std::size_t(q * hovers.size()))].ms;
        };
        std::printf("%-40s n=%3zu of %3zu  p50 %4lld ms  p95 %4lld ms  max %4lld ms\n", name, hovers.size(), hovered,
                    at(0.5), at(0.95), hovers.back().ms);
        for (std::size_t i = hovers.size() > 3 ? hovers.size() - 3 : 0; i < hovers.size(); ++i)
            std::printf("    slow: %-12s %4lld ms  %s\n", qPrintable(hovers[i].word), hovers[i].ms,
                        qPrintable(hovers[i].stages));
    }
    for (const auto &[outcome, words] : others) {
        QStringList some = words;
        some.removeDuplicates();
        some.removeAll(QString());
        std::printf("    not counted: %3lld x %s %s\n", static_cast<long long>(words.size()), qPrintable(outcome),
                    qPrintable(some.mid(0, 8).join(u' ')));
    }
    return !hovers.empty();
}

// `text` in rows of at most the widths, taken in turn, broken between words; no more than `most`.
QStringList rowsOf(const QString &text, const std::vector<int> &widths, int most)
{
    QStringList rows {QString()};
    for (const QString &word : text.split(u' ')) {
        if (!rows.back().isEmpty()
            && rows.back().size() + 1 + word.size() > widths[std::size_t(rows.size() - 1) % widths.size()]) {
            if (rows.size() == most)
                break;
            rows.append(QString());
        }
        rows.back() += (rows.back().isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return rows;
}

// Classes of point: where in its layout a hovered word stands.
const QString insideRow = QStringLiteral("word inside a row");
const QString afterSpaceWrap = QStringLiteral("row start, wrapped at a space");
const QString halfStart = QStringLiteral("row start, rest of a word wrapped in it");
const QString halfEnd = QStringLiteral("row end, start of a word wrapped in it");
const QString lineStart = QStringLiteral("line start");
const QString underFullRow = QStringLiteral("line under a row exactly full");
const QString underCursor = QStringLiteral("word with the text cursor in it");
const QString besideCursor = QStringLiteral("word beside the text cursor");
const QString topCapitalEmpty = QStringLiteral("top row's first word, Capital, bottom empty");
const QString topLowerEmpty = QStringLiteral("top row's first word, lower, bottom empty");
const QString topLowerFull = QStringLiteral("top row's first word, lower, bottom full");
const QString topCapitalFull = QStringLiteral("top row's first word, Capital, bottom full");
const QString anyWord = QStringLiteral("any word, in turn");

const QStringList pointClasses {insideRow,    afterSpaceWrap, halfStart,    halfEnd,         lineStart,
                                underFullRow, underCursor,    besideCursor, topCapitalEmpty, topLowerEmpty,
                                topLowerFull, topCapitalFull, anyWord};
// Row starts that are no half: each is a whole word.
const QStringList rowStartClasses {afterSpaceWrap, lineStart,    underFullRow,  topCapitalEmpty,
                                   topLowerEmpty,  topLowerFull, topCapitalFull};

// One place to hover and the word that is there, as its layout puts it (never as a program reads
// it): the class of the point, and the sentence the word stands in where the case judges sentences.
struct Target
{
    QString word;
    QPoint at;
    QString sentence;
    QString kind;
    // For a piece of a word a terminal wraps inside it: the whole word.
    QString whole;
    // The line or paragraph the sentence stands in.
    QString context;
    // A text cursor stands in or beside a word of the sentence.
    bool cursorInSentence = false;
};

// A state of a case's window and the places hovered in it. `apply` brings the window into the
// state (for each program again, the same for both) and may place the targets the first time;
// false, with `why`, when it could not. `restart`: the program is ended and started anew first.
struct Step
{
    QString name;
    std::function<bool(std::vector<Target> &targets, QString &why)> apply;
    std::vector<Target> targets;
    bool restart = false;
};

// A layout: how to open its window and the steps hovered in it. The window stays open while what
// `open` returns is held; null when it did not open, `why` saying why.
struct Case
{
    QString name;
    std::function<std::shared_ptr<void>(std::vector<Step> &steps, QString &why)> open;
    bool sentences = false;
    // Where its words come from is part of what it measures: it prints that per state.
    bool bySource = false;
};

// `count` of `items`, spread evenly over them.
template<class T>
std::vector<T> spread(const std::vector<T> &items, std::size_t count)
{
    if (items.size() <= count)
        return items;
    std::vector<T> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(items[i * items.size() / count]);
    return out;
}

// What a hover came to: its outcome as diagnostics.json recorded it (none when it recorded none),
// and the sentence the word book recorded with the word shown.
struct Hovered
{
    std::optional<QJsonObject> outcome;
    std::optional<QString> sentence;
};

struct Program
{
    QString name;
    QString path;
};

// The program over settings that keep the history: the word book records the sentence of each word
// shown.
QByteArray keepingHistory()
{
    return QByteArray(RunningLumivox::everydayPreferences).replace("{", "{\"wordsKeepHistory\": true, ");
}

QString reasonOf(const QJsonObject &outcome)
{
    return outcome.value(QStringLiteral("reason")).toString();
}

// Where a hover's outcomes are in the log of the program that made it.
struct Span
{
    std::size_t step;
    std::size_t target;
    qsizetype from;
    qsizetype to;
};

// Reads the outcomes and sentences of the hovers one running program made, once diagnostics.json
// (written a while after the last hover) and the history hold them all.
void collect(RunningLumivox &app, const std::vector<Span> &spans, bool sentences,
             std::vector<std::vector<Hovered>> &out, std::vector<QJsonObject> &events)
{
    const qsizetype total = spans.empty() ? 0 : spans.back().to;
    std::vector<QJsonObject> lookups;
    spinUntil(
        [&] {
            lookups.clear();
            for (const QJsonValue &value : app.events()) {
                if (value.toObject().contains(QStringLiteral("ms")))
                    lookups.push_back(value.toObject());
            }
            return qsizetype(lookups.size()) >= total;
        },
        10s);
    events.insert(events.end(), lookups.begin(), lookups.end());
    for (const Span &span : spans) {
        Hovered &h = out[span.step][span.target];
        // A move that interrupted a lookup is not the hover's outcome where another follows.
        for (qsizetype k = span.from; k < span.to && k < qsizetype(lookups.size()); ++k) {
            if (!h.outcome || reasonOf(*h.outcome) == QLatin1String("pointerMoved"))
                h.outcome = lookups[std::size_t(k)];
        }
    }
    if (!sentences)
        return;
    // The history has a line for each word shown, in order, but for one shown again in a sentence
    // it was recorded with: that sentence is the one it was shown with.
    const auto shown = std::count_if(spans.begin(), spans.end(), [&](const Span &span) {
        const Hovered &h = out[span.step][span.target];
        return h.outcome && reasonOf(*h.outcome) == QLatin1String("shown");
    });
    QList<QByteArray> history;
    spinUntil(
        [&] {
            history = app.wordBookFile(QStringLiteral("History.jsonl")).split('\n');
            history.removeAll(QByteArray());
            return history.size() >= shown;
        },
        5s);
    qsizetype next = 0;
    std::map<QString, std::optional<QString>> recorded;
    for (const Span &span : spans) {
        Hovered &h = out[span.step][span.target];
        if (!h.outcome || reasonOf(*h.outcome) != QLatin1String("shown"))
            continue;
        const QString word = h.outcome->value(QStringLiteral("word")).toString();
        const QJsonObject lookup =
            next < history.size() ? QJsonDocument::fromJson(history[next]).object() : QJsonObject();
        if (lookup.value(QStringLiteral("word")).toString() != word) {
            h.sentence = recorded[word];
            continue;
        }
        ++next;
        if (lookup.contains(QStringLiteral("sentence")))
            h.sentence = lookup.value(QStringLiteral("sentence")).toString();
        recorded[word] = h.sentence;
    }
}

// Hovers the steps' targets with the program, started for them (and again where a step restarts
// it) and ended after: each step's state is applied, then for each place the pointer comes to
// rest, Alt is held until the hover has an outcome, let go, and the tooltip is gone. `events` gets
// the hovers' outcomes for their timings, `notes` why a step was not hovered. Nothing when the
// program did not start.
std::optional<std::vector<std::vector<Hovered>>> hoverWith(const Program &program, XTestInjector &input,
                                                           Display *display, std::vector<Step> &steps, bool sentences,
                                                           std::vector<QJsonObject> &events, QStringList &notes)
{
    qputenv("LUMIVOX_APP", program.path.toLocal8Bit());
    std::vector<std::vector<Hovered>> out(steps.size());
    std::unique_ptr<RunningLumivox> app;
    std::vector<Span> spans;
    const auto finish = [&] {
        if (app)
            collect(*app, spans, sentences, out, events);
        app.reset();
        spans.clear();
    };
    for (std::size_t s = 0; s < steps.size(); ++s) {
        Step &step = steps[s];
        if (step.restart)
            finish();
        if (!app) {
            app = std::make_unique<RunningLumivox>(keepingHistory());
            if (!app->waitUntilIdle()) {
                std::fprintf(stderr, "%s did not start:\n%s\n", qPrintable(program.path), app->logText().c_str());
                return std::nullopt;
            }
        }
        QString why;
        const bool applied = !step.apply || step.apply(step.targets, why);
        out[s].resize(step.targets.size());
        if (!applied) {
            notes << QStringLiteral("%1, %2: not hovered: %3").arg(program.name, step.name, why);
            continue;
        }
        for (std::size_t i = 0; i < step.targets.size(); ++i) {
            app->logText();
            const qsizetype before = app->log.count(" Outcome ");
            app->moveAndRest(input, step.targets[i].at);
            input.key(XK_Alt_L, true);
            app->waitForLog(" Outcome ", 10s);
            input.key(XK_Alt_L, false);
            spinUntil([&] { return windowsOf(display, app->process.processId()).empty(); }, 5s);
            app->logText();
            spans.push_back({s, i, before, app->log.count(" Outcome ")});
        }
    }
    finish();
    return out;
}

// A class's figures for one program.
struct Figures
{
    int hovers = 0;
    int right = 0;
    int nothing = 0;
    int wrong = 0;
    // A piece of a wrapped word read as a word.
    int halves = 0;
    // Words read through accessibility (right or not).
    int accessibility = 0;
    std::map<QString, int> sentences;

    void add(const Figures &other)
    {
        hovers += other.hovers;
        right += other.right;
        nothing += other.nothing;
        wrong += other.wrong;
        halves += other.halves;
        accessibility += other.accessibility;
        for (const auto &[outcome, n] : other.sentences)
            sentences[outcome] += n;
    }
};

// A hovered word and its place: the step, the point, the word.
using Place = std::tuple<QString, int, int, QString>;

// One program's figures over a case's runs.
struct Tally
{
    std::map<QString, Figures> classes;
    // Per place: how often it was read, of how many hovers.
    std::map<Place, std::pair<int, int>> reads;
    // What the hovers that were not right read, each with the words it came to.
    std::map<QString, QStringList> misses;
    // Per place, the sentence outcomes in the order of the runs.
    std::map<Place, QStringList> sentences;
    // Per state, in the order of the steps: the hovers that read a word, and those of them that
    // read it through accessibility.
    std::vector<std::tuple<QString, int, int>> sources;
    std::vector<QJsonObject> events;
    int runs = 0;

    Figures all() const
    {
        Figures sum;
        for (const auto &[kind, figures] : classes)
            sum.add(figures);
        return sum;
    }
};

void add(Tally &tally, const Step &step, const std::vector<Hovered> &hovers, bool sentences)
{
    auto source = std::find_if(tally.sources.begin(), tally.sources.end(),
                               [&](const auto &entry) { return std::get<0>(entry) == step.name; });
    if (source == tally.sources.end())
        source = tally.sources.insert(tally.sources.end(), {step.name, 0, 0});
    for (std::size_t i = 0; i < step.targets.size(); ++i) {
        const Target &target = step.targets[i];
        const Hovered hovered = i < hovers.size() ? hovers[i] : Hovered {};
        const Place place {step.name, target.at.y(), target.at.x(), target.word};
        Figures &figures = tally.classes[target.kind];
        ++figures.hovers;
        const bool half = !target.whole.isEmpty();
        const std::optional<QString> read =
            hovered.outcome ? RunningLumivox::wordRead(*hovered.outcome) : std::optional<QString>();
        QString miss;
        bool right = false;
        if (!read) {
            ++figures.nothing;
            miss = hovered.outcome ? reasonOf(*hovered.outcome) : QStringLiteral("no outcome");
        } else {
            // A word read but not shown (the language has no meaning for it) names no source: its
            // stages tell whether the screen was captured for it.
            const QString stages = hovered.outcome->value(QStringLiteral("stages")).toString();
            const bool accessibility =
                hovered.outcome->value(QStringLiteral("source")).toString().startsWith(QLatin1String("accessibility"))
                || (hovered.outcome->value(QStringLiteral("reason")).toString() != QLatin1String("shown")
                    && stages.contains(QLatin1String("ax ")) && !stages.contains(QLatin1String("capture")));
            figures.accessibility += accessibility;
            ++std::get<1>(*source);
            std::get<2>(*source) += accessibility;
            if (half && *read == target.word) {
                ++figures.halves;
                miss = QStringLiteral("half read as a word");
            } else if (*read == (half ? target.whole : target.word)) {
                ++figures.right;
                right = true;
            } else {
                ++figures.wrong;
                miss = QStringLiteral("read as \"") + *read + u'"';
            }
        }
        auto &[readCount, hoveredCount] = tally.reads[place];
        readCount += right;
        ++hoveredCount;
        if (sentences && right && !target.sentence.isEmpty() && reasonOf(*hovered.outcome) == QLatin1String("shown")) {
            const QString outcome = hovered.sentence
                ? judgeSentence(*hovered.sentence, target.sentence, target.context, target.cursorInSentence)
                : noSentence;
            ++figures.sentences[outcome];
            tally.sentences[place] << outcome;
            if (outcome != wholeSentence && outcome != markedWhereCut)
                miss = QStringLiteral("%1: \"%2\"").arg(outcome, hovered.sentence.value_or(QString()));
        }
        if (!miss.isEmpty())
            tally.misses[QStringLiteral("%1 (%2)").arg(miss, target.kind)] << target.word;
    }
}

// The texts in the order they first come, each with how often it comes where that is more than once.
QString withCounts(const QStringList &texts)
{
    QStringList unique = texts;
    unique.removeDuplicates();
    for (QString &text : unique) {
        if (const qsizetype n = texts.count(text); n > 1)
            text += QStringLiteral(" x%1").arg(n);
    }
    return unique.join(QStringLiteral(", "));
}

QString percent(int part, int whole)
{
    return whole == 0 ? QStringLiteral("-") : QStringLiteral("%1 %").arg(100 * part / whole);
}

// The figures a layout's closing lines give for one program: words read right (halves apart), row
// starts that are no half read, halves read as words, wrong words, the sentences recorded and their
// faults, and of the hovers that read a word those read through accessibility.
QString summaryOf(const Tally &t)
{
    Figures words;
    Figures starts;
    Figures halves;
    for (const auto &[kind, figures] : t.classes) {
        (kind == halfStart || kind == halfEnd ? halves : words).add(figures);
        if (rowStartClasses.contains(kind))
            starts.add(figures);
    }
    Figures all = words;
    all.add(halves);
    const auto sentences = [&](const QString &outcome) {
        const auto it = all.sentences.find(outcome);
        return it == all.sentences.end() ? 0 : it->second;
    };
    int recorded = 0;
    for (const auto &[outcome, n] : all.sentences)
        recorded += n;
    return QStringLiteral("words read %1/%2, row starts read %3/%4 (%5), halves read as words %6/%7, wrong words "
                          "%8; sentences whole or marked %9/%10, with a cursor artefact %11, a line number %12, a "
                          "glued word %13, a stray mark %14, cut without a mark %15; read through accessibility "
                          "%16/%17")
        .arg(words.right)
        .arg(words.hovers)
        .arg(starts.right)
        .arg(starts.hovers)
        .arg(percent(starts.right, starts.hovers))
        .arg(halves.halves)
        .arg(halves.hovers)
        .arg(all.wrong)
        .arg(sentences(wholeSentence) + sentences(markedWhereCut))
        .arg(recorded)
        .arg(sentences(cursorArtefact))
        .arg(sentences(lineNumber))
        .arg(sentences(gluedWord))
        .arg(sentences(strayMark))
        .arg(sentences(cutWithoutMark))
        .arg(all.accessibility)
        .arg(all.right + all.wrong + all.halves);
}

void print(const Case &c, std::size_t hovers, const std::vector<Program> &programs, const std::vector<Tally> &tallies)
{
    std::printf("\n%s: %zu hovers a run\n", qPrintable(c.name), hovers);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const QString name = QStringLiteral("  %1, shown").arg(programs[p].name);
        report(qPrintable(name), hovers * std::size_t(tallies[p].runs), tallies[p].events,
               [](const QString &) { return true; });
    }
    // Per class of point: hovers, read right, nothing, another word, a half read as a word, and
    // how many words came through accessibility.
    std::printf("  %-44s", "point");
    for (const Program &program : programs)
        std::printf(" | %s:  n right none wrong half  ax", qPrintable(program.name));
    std::printf("\n");
    for (const QString &kind : pointClasses) {
        if (!tallies.front().classes.count(kind))
            continue;
        std::printf("  %-44s", qPrintable(kind));
        for (const Tally &t : tallies) {
            const Figures f = t.classes.count(kind) ? t.classes.at(kind) : Figures {};
            std::printf(" |  %4d %5d %4d %5d %4d %3d", f.hovers, f.right, f.nothing, f.wrong, f.halves,
                        f.accessibility);
        }
        std::printf("\n");
    }
    if (c.bySource) {
        for (std::size_t k = 0; k < tallies.front().sources.size(); ++k) {
            std::printf("  read through accessibility, %-33s", qPrintable(std::get<0>(tallies.front().sources[k])));
            for (std::size_t p = 0; p < programs.size(); ++p) {
                const auto &[state, read, accessibility] =
                    k < tallies[p].sources.size() ? tallies[p].sources[k] : std::tuple<QString, int, int>();
                std::printf(" | %s: %d of %d hovers that read a word", qPrintable(programs[p].name), accessibility,
                            read);
            }
            std::printf("\n");
        }
    }
    if (c.sentences) {
        // Per class, the sentences recorded with the words read right and shown.
        std::printf("  %-44s", "sentences");
        for (const Program &program : programs)
            std::printf(" | %s: whole mark unmk line# curs glue stray wrong none", qPrintable(program.name));
        std::printf("\n");
        for (const QString &kind : pointClasses) {
            if (!tallies.front().classes.count(kind))
                continue;
            std::printf("  %-44s", qPrintable(kind));
            for (const Tally &t : tallies) {
                const Figures f = t.classes.count(kind) ? t.classes.at(kind) : Figures {};
                std::printf(" |   ");
                for (const QString &outcome : sentenceOutcomes) {
                    const auto it = f.sentences.find(outcome);
                    std::printf(" %4d", it == f.sentences.end() ? 0 : it->second);
                }
            }
            std::printf("\n");
        }
    }
    for (std::size_t p = 0; p < programs.size(); ++p) {
        for (const auto &[miss, words] : tallies[p].misses)
            std::printf("    %s, %s: %s\n", qPrintable(programs[p].name), qPrintable(miss),
                        qPrintable(withCounts(words)));
    }
    if (programs.size() < 2)
        return;
    for (std::size_t p = 0; p < 2; ++p) {
        const Tally &one = tallies[p];
        const Tally &other = tallies[1 - p];
        QStringList more;
        for (const auto &[key, counts] : one.reads) {
            const auto it = other.reads.find(key);
            const int theirs = it == other.reads.end() ? 0 : it->second.first;
            if (counts.first > theirs)
                more << QStringLiteral("%1 (%2) %3 against %4 of %5")
                            .arg(std::get<3>(key), std::get<0>(key))
                            .arg(counts.first)
                            .arg(theirs)
                            .arg(counts.second);
        }
        std::printf("  read by %s more often than by %s: %s\n", qPrintable(programs[p].name),
                    qPrintable(programs[1 - p].name),
                    more.isEmpty() ? "none" : qPrintable(more.join(QStringLiteral(", "))));
    }
    if (!c.sentences)
        return;
    QStringList differ;
    for (const auto &[key, outcomes] : tallies[0].sentences) {
        const QStringList theirs = tallies[1].sentences.count(key) ? tallies[1].sentences.at(key) : QStringList();
        if (outcomes != theirs)
            differ << QStringLiteral("%1: %2 | %3").arg(std::get<3>(key), withCounts(outcomes), withCounts(theirs));
    }
    std::printf(
        "  sentences recorded otherwise (%s | %s): %s\n", qPrintable(programs[0].name), qPrintable(programs[1].name),
        differ.isEmpty() ? "none" : qPrintable(QStringLiteral("\n    ") + differ.join(QStringLiteral("\n    "))));
}

// A folder of settings of its own, with files written in it; the program's XDG_CONFIG_HOME.
std::shared_ptr<QTemporaryDir> settingsFolder(const std::vector<std::pair<QString, QByteArray>> &files)
{
    auto folder = std::make_shared<QTemporaryDir>();
    for (const auto &[name, contents] : files) {
        const QString path = folder->filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
    }
    return folder;
}

QByteArray cursorTo(int row, int column)
{
    return QStringLiteral("\x1b[%1;%2H").arg(row + 1).arg(column + 1).toLatin1();
}

// A terminal layout: `program` with `arguments` showing a text composed for its size (the `seed`th
// of its kind). Its words are placed by the terminal's cells; each row's first word is classed by
// what ends the row above. Four states: a block cursor on a letter inside a word; the cursor on the
// blank just before another word and the top row's first word written lower-case; the same with
// the last row written; and the top row's word capitalised again.
Case terminal(const QString &name, const QString &program, const QStringList &arguments, int seed,
              const QByteArray &qterminalSettings = "[General]\nshowTerminalSizeHint=false\n")
{
    return {
        name,
        [=](std::vector<Step> &steps, QString &why) -> std::shared_ptr<void> {
            // Settings of its own, so that it starts with its defaults, but for QTerminal the size
            // it shows over its rows for a while after it opens, which would hide some of them as
            // they are found.
            const auto config = settingsFolder({{QStringLiteral("qterminal.org/qterminal.ini"), qterminalSettings}});
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config->path());
            auto window = std::make_shared<TerminalWindow>();
            QStringList lines;
            const bool started = window->start(
                program, arguments,
                [&](int columns, int rows) {
                    lines = Bench::terminalText(columns, rows, seed);
                    return lines;
                },
                environment);
            if (!started) {
                why = window->error();
                return nullptr;
            }
            const int columns = window->columns();
            std::vector<int> firstRow;
            for (int row = 0; const QString &line : lines) {
                firstRow.push_back(row);
                row += Bench::rowsOf(line, columns);
            }
            const std::vector<TerminalWindow::Word> &words = window->words();
            std::map<int, std::size_t> firstOfRow;
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (!firstOfRow.count(words[i].row))
                    firstOfRow[words[i].row] = i;
            }
            // Each word's line, its sentence (the line and the sentence's first word's offset
            // tell it) and its class.
            struct Placed
            {
                std::size_t word;
                QString sentence;
                std::pair<int, qsizetype> sentenceKey;
                QString kind;
            };
            std::vector<Placed> placed;
            for (std::size_t i = 0; i < words.size(); ++i) {
                const TerminalWindow::Word &w = words[i];
                const int line = int(std::upper_bound(firstRow.begin(), firstRow.end(), w.row) - firstRow.begin()) - 1;
                const qsizetype offset = qsizetype(w.row - firstRow[std::size_t(line)]) * columns + w.column;
                qsizetype sentenceStart = 0;
                QString sentence;
                for (const auto &[start, text] : Bench::sentencesOf(lines[line])) {
                    if (start <= offset) {
                        sentenceStart = start;
                        sentence = text;
                    }
                }
                QString kind = insideRow;
                if (w.secondHalf)
                    kind = halfStart;
                else if (w.firstHalf)
                    kind = halfEnd;
                else if (firstOfRow[w.row] == i && w.row > 0)
                    kind = w.row != firstRow[std::size_t(line)] ? afterSpaceWrap
                        : lines[line - 1].size() % columns == 0 ? underFullRow
                                                                : lineStart;
                else if (w.row == 0 && i == 0)
                    kind = topCapitalEmpty;
                placed.push_back({i, sentence, {line, sentenceStart}, kind});
            }
            const auto ofKind = [&](const QString &kind) {
                std::vector<Placed> out;
                for (const Placed &p : placed) {
                    if (p.kind == kind)
                        out.push_back(p);
                }
                return out;
            };
            // The cursor's words: long words inside rows between the first and the last, the one
            // halfway through for the cursor in a word, the one a quarter through (on another
            // row) for the cursor before a word.
            std::vector<Placed> longWords;
            const int lastRow = words.back().row;
            for (const Placed &p : ofKind(insideRow)) {
                if (words[p.word].text.size() >= 5 && words[p.word].row > 0 && words[p.word].row < lastRow)
                    longWords.push_back(p);
            }
            if (longWords.size() < 4 || placed.front().kind != topCapitalEmpty) {
                why = QStringLiteral("the text has too few words for a cursor");
                return nullptr;
            }
            const Placed in = longWords[longWords.size() / 2];
            Placed before = longWords[longWords.size() / 4];
            for (std::size_t k = longWords.size() / 4; k-- > 0 && words[before.word].row == words[in.word].row;)
                before = longWords[k];
            const auto target = [&](const Placed &p, const QString &kind, const std::pair<int, qsizetype> &cursor) {
                const TerminalWindow::Word &w = words[p.word];
                return Target {w.text,
                               w.points()[1],
                               p.sentence,
                               kind,
                               w.isHalf() ? w.whole : QString(),
                               lines[p.sentenceKey.first],
                               p.sentenceKey == cursor};
            };
            // The words before and after `p` on its row.
            const auto neighbours = [&](const Placed &p) {
                std::vector<Placed> out;
                for (const std::size_t k : {p.word - 1, p.word + 1}) {
                    if (k < words.size() && words[k].row == words[p.word].row && !words[k].isHalf())
                        out.push_back(placed[k]);
                }
                return out;
            };
            std::vector<std::size_t> nearCursor {in.word, before.word};
            for (const Placed &p : neighbours(in))
                nearCursor.push_back(p.word);
            for (const Placed &p : neighbours(before))
                nearCursor.push_back(p.word);

            const Placed &top = placed.front();
            const QString capital = words[top.word].text;
            const QString lower = capital.left(1).toLower() + capital.mid(1);
            const std::pair<int, qsizetype> none {-1, -1};

            std::vector<Target> first {target(top, topCapitalEmpty, in.sentenceKey)};
            const auto some = [&](const QString &kind, std::size_t most) {
                std::vector<Placed> candidates;
                for (const Placed &p : ofKind(kind)) {
                    if (std::find(nearCursor.begin(), nearCursor.end(), p.word) == nearCursor.end())
                        candidates.push_back(p);
                }
                for (const Placed &p : spread(candidates, most))
                    first.push_back(target(p, kind, in.sentenceKey));
            };
            some(insideRow, 8);
            some(afterSpaceWrap, 6);
            some(halfStart, 4);
            some(halfEnd, 3);
            some(lineStart, 6);
            some(underFullRow, 3);
            first.push_back(target(in, underCursor, in.sentenceKey));
            for (const Placed &p : neighbours(in))
                first.push_back(target(p, besideCursor, in.sentenceKey));
            std::vector<Target> second {target(top, topLowerEmpty, before.sentenceKey)};
            second.back().word = lower;
            second.push_back(target(before, besideCursor, before.sentenceKey));
            for (const Placed &p : neighbours(before)) {
                if (p.word < before.word)
                    second.push_back(target(p, besideCursor, before.sentenceKey));
            }
            std::vector<Target> third {target(top, topLowerFull, none)};
            third.back().word = lower;
            std::vector<Target> fourth {target(top, topCapitalFull, none)};

            const int rows = window->rows();
            const QByteArray topCapital = "\x1b[1;1H" + capital.left(1).toLatin1();
            const QByteArray topLower = "\x1b[1;1H" + lower.left(1).toLatin1();
            const QByteArray bottomEmpty = cursorTo(rows - 1, 0) + "\x1b[2K";
            const QByteArray bottomFull = cursorTo(rows - 1, 0) + Bench::bottomLine.toLatin1();
            const TerminalWindow::Word &inWord = words[in.word];
            const TerminalWindow::Word &beforeWord = words[before.word];
            const QByteArray cursorIn = cursorTo(inWord.row, inWord.column + 2);
            const QByteArray cursorBefore = cursorTo(beforeWord.row, beforeWord.column - 1);
            const auto writing = [window](const QByteArray &bytes) {
                return [window, bytes](std::vector<Target> &, QString &why) {
                    if (window->write(bytes))
                        return true;
                    why = window->error();
                    return false;
                };
            };
            steps = {
                {QStringLiteral("cursor in a word"), writing(topCapital + bottomEmpty + cursorIn), first},
                {QStringLiteral("cursor before a word"), writing(topLower + bottomEmpty + cursorBefore), second},
                {QStringLiteral("last row written"), writing(topLower + bottomFull + cursorBefore), third},
                {QStringLiteral("top row capitalised"), writing(topCapital + bottomFull + cursorBefore), fourth},
            };
            return std::make_shared<std::pair<std::shared_ptr<TerminalWindow>, std::shared_ptr<QTemporaryDir>>>(window,
                                                                                                                config);
        },
        true};
}

// An editor's words, classed by where they stand: a row's first word (at the text's left edge) at
// a paragraph's start is a line start, else a row start after a soft wrap at a space.
struct EditorWord
{
    RealApplication::Word word;
    qsizetype offset = 0;
    QString kind;
    QString paragraph;
};

std::vector<EditorWord> editorWords(const RealApplication &editor, const std::vector<QStringList> &paragraphs)
{
    std::map<QString, qsizetype> sentenceStarts;
    std::map<QString, QString> paragraphOf;
    std::set<qsizetype> paragraphStarts;
    qsizetype at = 0;
    for (const QStringList &paragraph : paragraphs) {
        paragraphStarts.insert(at);
        for (const QString &sentence : paragraph) {
            sentenceStarts[sentence] = at;
            paragraphOf[sentence] = paragraph.join(u' ');
            at += sentence.size() + 1;
        }
    }
    int left = std::numeric_limits<int>::max();
    for (const RealApplication::Word &word : editor.words())
        left = std::min(left, word.box.left());
    std::vector<EditorWord> out;
    for (const RealApplication::Word &word : editor.words()) {
        const qsizetype offset = sentenceStarts[word.sentence] + word.offset;
        const bool rowStart = word.box.left() <= left + 3;
        out.push_back({word, offset,
                       !rowStart                           ? insideRow
                           : paragraphStarts.count(offset) ? lineStart
                                                           : afterSpaceWrap,
                       paragraphOf[word.sentence]});
    }
    std::sort(out.begin(), out.end(), [](const EditorWord &a, const EditorWord &b) { return a.offset < b.offset; });
    return out;
}

Target editorTarget(const EditorWord &w, const QString &kind, const QString &cursorSentence)
{
    return {
        w.word.text, w.word.box.center(), w.word.sentence, kind, {}, w.paragraph, w.word.sentence == cursorSentence};
}

// The sentence of `words` that holds the offset; empty when none does.
QString sentenceAtOffset(const std::vector<EditorWord> &words, qsizetype offset)
{
    QString found;
    for (const EditorWord &w : words) {
        if (w.offset - w.word.offset <= offset)
            found = w.word.sentence;
    }
    return found;
}

void pressWith(XTestInjector &input, XTestInjector::KeySymbol modifier, XTestInjector::KeySymbol key)
{
    input.key(modifier, true);
    input.tap(key);
    input.key(modifier, false);
}

// KWrite or Kate, 640 pixels wide at `corner`, its line numbers on and its rows soft-wrapped, its
// text cursor steady (it does not blink, so that both programs meet the same pixels): first a bar
// inside a word, then just before another word on another row.
Case editor(const QString &name, const QString &program, QPoint corner, const std::vector<QStringList> &paragraphs,
            XTestInjector &input, Display *display)
{
    return {name,
            [=, &input](std::vector<Step> &steps, QString &why) -> std::shared_ptr<void> {
                const QByteArray view = "[KTextEditor View]\nDynamic Word Wrap=true\nLine Numbers=true\n";
                const auto config = settingsFolder({{QStringLiteral("kdeglobals"), "[KDE]\nCursorBlinkRate=0\n"},
                                                    {QStringLiteral("kwriterc"), view},
                                                    {QStringLiteral("katerc"), view}});
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config->path());
                // Where a KDE session's settings (the cursor's blink among them) are read from.
                environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
                environment.insert(QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("true"));
                environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
                auto worker = std::make_shared<WorkerThread>();
                auto app = std::make_shared<RealApplication>();
                app->setEnvironment(environment);
                const auto onWorker = [worker](const std::function<void()> &job) {
                    worker->run([&] {
                        job();
                        return true;
                    });
                };
                if (!app->start(program, {}, true, onWorker, {}, paragraphs)) {
                    why = app->error();
                    return nullptr;
                }
                // The window keeps a size of its own at start; no window manager moves it after.
                const std::vector<unsigned long> ids = windowIDsOf(display, app->pid());
                if (ids.empty()) {
                    why = program + QStringLiteral(" shows no window");
                    return nullptr;
                }
                XMoveResizeWindow(display, ids.front(), corner.x(), corner.y(), 640, 560);
                XSync(display, False);
                const QRect frame(corner, QSize(640, 560));
                const bool laidOut = spinUntil(
                    [&] {
                        const std::vector<QRect> frames = windowsOf(display, app->pid());
                        if (frames.empty() || frames.front() != frame || !app->placeWords(paragraphs))
                            return false;
                        return std::all_of(app->words().begin(), app->words().end(),
                                           [&](const RealApplication::Word &w) { return frame.contains(w.box); });
                    },
                    30s);
                if (!laidOut) {
                    why = program + QStringLiteral(" did not lay its text out at 640 pixels: ") + app->error();
                    return nullptr;
                }
                const std::vector<EditorWord> words = editorWords(*app, paragraphs);
                std::vector<std::size_t> longWords;
                for (std::size_t i = 0; i < words.size(); ++i) {
                    if (words[i].kind == insideRow && words[i].word.text.size() >= 5)
                        longWords.push_back(i);
                }
                if (longWords.size() < 4) {
                    why = QStringLiteral("too few words");
                    return nullptr;
                }
                const std::size_t in = longWords[longWords.size() / 2];
                std::size_t before = longWords[longWords.size() / 4];
                for (std::size_t k = longWords.size() / 4;
                     k-- > 0 && words[before].word.box.top() == words[in].word.box.top();)
                    before = longWords[k];
                const qint64 inAt = words[in].offset + 2;
                const qint64 beforeAt = words[before].offset;
                const QString inSentence = words[in].word.sentence;
                const QString beforeSentence = words[before].word.sentence;
                const auto sameRow = [&](std::size_t a, std::size_t b) {
                    return std::abs(words[a].word.box.top() - words[b].word.box.top()) < 3;
                };
                std::vector<std::size_t> nearCursor {in, before};
                for (const std::size_t k : {in - 1, in + 1, before - 1})
                    nearCursor.push_back(k);

                std::vector<Target> first;
                for (const QString &kind : {insideRow, afterSpaceWrap, lineStart}) {
                    std::vector<std::size_t> candidates;
                    for (std::size_t i = 0; i < words.size(); ++i) {
                        if (words[i].kind == kind
                            && std::find(nearCursor.begin(), nearCursor.end(), i) == nearCursor.end())
                            candidates.push_back(i);
                    }
                    for (const std::size_t i : spread(candidates, kind == insideRow ? 8 : 6))
                        first.push_back(editorTarget(words[i], kind, inSentence));
                }
                first.push_back(editorTarget(words[in], underCursor, inSentence));
                for (const std::size_t k : {in - 1, in + 1}) {
                    if (k < words.size() && sameRow(k, in))
                        first.push_back(editorTarget(words[k], besideCursor, inSentence));
                }
                std::vector<Target> second {editorTarget(words[before], besideCursor, beforeSentence)};
                if (before > 0 && sameRow(before - 1, before))
                    second.push_back(editorTarget(words[before - 1], besideCursor, beforeSentence));
                const auto caretTo = [app, &input, display](qint64 offset) {
                    return [app, &input, display, offset](std::vector<Target> &, QString &why) {
                        if (app->moveCaret(offset))
                            return true;
                        why = QStringLiteral("the text cursor did not come to %1").arg(offset);
                        return false;
                    };
                };
                steps = {{QStringLiteral("cursor in a word"), caretTo(inAt), first},
                         {QStringLiteral("cursor before a word"), caretTo(beforeAt), second}};
                return std::make_shared<std::tuple<std::shared_ptr<WorkerThread>, std::shared_ptr<RealApplication>,
                                                   std::shared_ptr<QTemporaryDir>>>(worker, app, config);
            },
            true};
}

// gedit, its line numbers on, a window first met with three documents in tabs: two opened from
// files and a new tab typed in. Its tabs are brought to the front with a click on their labels:
// the second document, the first, the new tab, and the second again after a restart of the
// program. Each tab's words are placed once it shows them; its text cursor stays where the editor
// put it (a file's start, a typed text's end) and does not blink.
Case gedit(XTestInjector &input, Display *display)
{
    return {QStringLiteral("gedit, three documents in tabs"),
            [&input, display](std::vector<Step> &steps, QString &why) -> std::shared_ptr<void> {
                const auto config =
                    settingsFolder({{QStringLiteral("glib-2.0/settings/keyfile"),
                                     "[org/gnome/gedit/preferences/editor]\ndisplay-line-numbers=true\n"},
                                    {QStringLiteral("gtk-3.0/settings.ini"), "[Settings]\ngtk-cursor-blink=false\n"}});
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config->path());
                environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
                auto worker = std::make_shared<WorkerThread>();
                auto app = std::make_shared<RealApplication>();
                app->setEnvironment(environment);
                const std::vector<QStringList> &firstDocument = Bench::documents[1];
                const std::vector<QStringList> &secondDocument = Bench::documents[2];
                const std::vector<QStringList> &typed = Bench::documents[3];
                app->setOtherDocuments({secondDocument});
                const auto onWorker = [worker](const std::function<void()> &job) {
                    worker->run([&] {
                        job();
                        return true;
                    });
                };
                if (!app->start(QStringLiteral("gedit"), {QStringLiteral("--standalone")}, false, onWorker, {},
                                firstDocument)) {
                    why = app->error();
                    return nullptr;
                }
                // A new tab, and the text typed into it as a person types.
                focusLargestWindow(display, app->pid());
                pressWith(input, XK_Control_L, XK_t);
                if (!spinUntil([&] { return app->pageTabs().size() == 3; }, 10s)) {
                    why = QStringLiteral("gedit opened no new tab");
                    return nullptr;
                }
                // xdotool types no line break: Return ends each paragraph.
                for (const QStringList &paragraph : typed) {
                    QProcess::execute(
                        QStringLiteral("xdotool"),
                        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("4"), paragraph.join(u' ')});
                    input.tap(XK_Return);
                }
                if (!app->placeWords(typed)) {
                    why = QStringLiteral("the typed text did not show: ") + app->error();
                    return nullptr;
                }
                // Brings the tab to the front and places its words the first time.
                const auto showTab = [app, &input](std::size_t tab, const std::vector<QStringList> &document) {
                    return [app, &input, tab, document](std::vector<Target> &targets, QString &why) {
                        const std::vector<QRect> tabs = app->pageTabs();
                        if (tabs.size() <= tab) {
                            why = QStringLiteral("gedit shows %1 tabs").arg(tabs.size());
                            return false;
                        }
                        input.moveTo(tabs[tab].center().x(), tabs[tab].center().y());
                        input.click();
                        if (!app->placeWords(document)) {
                            why = app->error();
                            return false;
                        }
                        if (!targets.empty())
                            return true;
                        const std::vector<EditorWord> words = editorWords(*app, document);
                        const QString cursor = sentenceAtOffset(words, app->caretOffset().value_or(-1));
                        for (const QString &kind : {insideRow, afterSpaceWrap, lineStart}) {
                            std::vector<EditorWord> candidates;
                            std::copy_if(words.begin(), words.end(), std::back_inserter(candidates),
                                         [&](const EditorWord &w) { return w.kind == kind; });
                            for (const EditorWord &w : spread(candidates, kind == insideRow ? 4 : 2))
                                targets.push_back(editorTarget(w, kind, cursor));
                        }
                        return true;
                    };
                };
                steps = {{QStringLiteral("second document"), showTab(1, secondDocument), {}},
                         {QStringLiteral("first document"), showTab(0, firstDocument), {}},
                         {QStringLiteral("new tab"), showTab(2, typed), {}},
                         {QStringLiteral("second document after a restart"), showTab(1, secondDocument), {}, true}};
                return std::make_shared<std::tuple<std::shared_ptr<WorkerThread>, std::shared_ptr<RealApplication>,
                                                   std::shared_ptr<QTemporaryDir>>>(worker, app, config);
            },
            true, true};
}

std::vector<Case> screenTextCases(int repeats, XTestInjector &input, Display *display)
{
    std::vector<Case> cases;
    // Timings: the same words over and over in a window that only paints its text, and in xterm.
    cases.push_back({QStringLiteral("screen text (capture + recognition)"),
                     [=](std::vector<Step> &steps, QString &why) -> std::shared_ptr<void> {
                         auto painted = std::make_shared<FixtureProcess>();
                         if (!painted->start(QStringLiteral("ocr_fixture"), {"60", "60", "900", "200"})) {
                             why = QStringLiteral("the painted window did not start");
                             return nullptr;
                         }
                         std::vector<Target> words;
                         for (const QByteArray &line : painted->lines()) {
                             const auto parts = line.split(' ');
                             if (parts.size() >= 4 && parts[0] == "word")
                                 words.push_back({QString::fromUtf8(parts[1]).remove(QRegularExpression("[^A-Za-z]")),
                                                  QPoint(parts[2].toInt(), parts[3].toInt()),
                                                  {},
                                                  anyWord,
                                                  {},
                                                  {}});
                         }
                         Step step {QStringLiteral("painted"), {}, {}};
                         for (int i = 0; i < repeats && !words.empty(); ++i)
                             step.targets.push_back(words[std::size_t(i) % words.size()]);
                         steps = {step};
                         return painted;
                     }});
    cases.push_back(
        {QStringLiteral("screen text in xterm"), [=](std::vector<Step> &steps, QString &why) -> std::shared_ptr<void> {
             const QStringList rows = rowsOf(QString::fromUtf8(sentences), {80}, 100);
             auto window = std::make_shared<Xterm>();
             if (!window->start(80, int(rows.size()) + 2, QPoint(0, 0), rows)) {
                 why = QStringLiteral("xterm did not start");
                 return nullptr;
             }
             // At the centre of the word's cells, on its row's seventh line of pixels.
             const std::vector<Xterm::Word> &words = window->words();
             Step step {QStringLiteral("xterm"), {}, {}};
             for (int i = 0; i < repeats; ++i) {
                 const QRect box = words[std::size_t(i) % words.size()].box;
                 step.targets.push_back({words[std::size_t(i) % words.size()].text,
                                         QPoint(box.left() + box.width() / 2, box.top() + 6),
                                         {},
                                         anyWord,
                                         {},
                                         {}});
             }
             steps = {step};
             return window;
         }});
    // The layouts people keep open: terminals of several widths, places and fonts (xterm's own
    // among them), editors with line numbers and soft wrap, a tabbed editor.
    const QString sb = QStringLiteral("-sb");
    const QString geometry = QStringLiteral("-geometry");
    cases.push_back(terminal(QStringLiteral("xterm, 80 columns, its own font (6 x 13), at 0, 0"),
                             QStringLiteral("xterm"), {geometry, QStringLiteral("80x24+0+0")}, 0));
    cases.push_back(terminal(
        QStringLiteral("xterm, 80 columns, scroll bar at the right, DejaVu Sans Mono 10"), QStringLiteral("xterm"),
        {sb, QStringLiteral("-rightbar"), QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
         QStringLiteral("-fs"), QStringLiteral("10"), geometry, QStringLiteral("80x24+90+30")},
        1));
    cases.push_back(terminal(QStringLiteral("xterm, 101 columns, font 9x15, at 40, 70"), QStringLiteral("xterm"),
                             {QStringLiteral("-fn"), QStringLiteral("9x15"), geometry, QStringLiteral("101x24+40+70")},
                             2));
    cases.push_back(terminal(QStringLiteral("xterm, 101 columns, scroll bar at the left, its own font"),
                             QStringLiteral("xterm"), {sb, geometry, QStringLiteral("101x26+230+110")}, 3));
    cases.push_back(terminal(QStringLiteral("urxvt, 60 columns, its own font"), QStringLiteral("urxvt"),
                             {geometry, QStringLiteral("60x24+0+0")}, 1));
    cases.push_back(terminal(QStringLiteral("urxvt, 80 columns, DejaVu Sans Mono 15 px, at 160, 40"),
                             QStringLiteral("urxvt"),
                             {QStringLiteral("-fn"), QStringLiteral("xft:DejaVu Sans Mono:pixelsize=15"), geometry,
                              QStringLiteral("80x26+160+40")},
                             2));
    cases.push_back(
        terminal(QStringLiteral("Konsole, its defaults but no size shown over the rows"), QStringLiteral("konsole"),
                 {QStringLiteral("--nofork"), QStringLiteral("-p"), QStringLiteral("ShowTerminalSizeHint=false")}, 3));
    cases.push_back(terminal(QStringLiteral("QTerminal at x = 0"), QStringLiteral("qterminal"),
                             {geometry, QStringLiteral("600x560+0+0")}, 0));
    cases.push_back(terminal(QStringLiteral("QTerminal at x = 200"), QStringLiteral("qterminal"),
                             {geometry, QStringLiteral("600x560+200+0")}, 2));
    cases.push_back(editor(QStringLiteral("KWrite, 640 pixels, line numbers, soft wrap"), QStringLiteral("kwrite"),
                           QPoint(40, 30), Bench::documents[0], input, display));
    cases.push_back(editor(QStringLiteral("Kate, 640 pixels, line numbers, soft wrap"), QStringLiteral("kate"),
                           QPoint(0, 0), Bench::documents[3], input, display));
    cases.push_back(gedit(input, display));
    return cases;
}

// Runs the screen-text cases with each program in turn, `runs` times; false when a program did not
// start or a case showed no hover.
bool compare(const std::vector<Program> &programs, int runs, const QString &only, XTestInjector &input,
             Display *display)
{
    bool everyCaseShown = true;
    QStringList summary;
    for (const Case &c : screenTextCases(100, input, display)) {
        if (!only.isEmpty() && !c.name.contains(only, Qt::CaseInsensitive))
            continue;
        std::vector<Tally> tallies(programs.size());
        std::size_t hovers = 0;
        QStringList notes;
        for (int run = 0; run < runs; ++run) {
            std::vector<Step> steps;
            QString why;
            const std::shared_ptr<void> window = c.open(steps, why);
            if (!window || steps.empty()) {
                std::printf("\n%s: %s\n", qPrintable(c.name), why.isEmpty() ? "nothing to hover" : qPrintable(why));
                everyCaseShown = false;
                break;
            }
            std::fprintf(stderr, "%s, run %d\n", qPrintable(c.name), run + 1);
            for (std::size_t p = 0; p < programs.size(); ++p) {
                const auto hovered =
                    hoverWith(programs[p], input, display, steps, c.sentences, tallies[p].events, notes);
                if (!hovered)
                    return false;
                for (std::size_t s = 0; s < steps.size(); ++s)
                    add(tallies[p], steps[s], (*hovered)[s], c.sentences);
                ++tallies[p].runs;
            }
            hovers = 0;
            for (const Step &step : steps)
                hovers += step.targets.size();
        }
        if (tallies.front().runs == 0)
            continue;
        print(c, hovers, programs, tallies);
        for (const QString &note : notes)
            std::printf("  %s\n", qPrintable(note));
        // The program under test shows something in every case; the one it is compared with may not.
        const Figures all = tallies.front().all();
        everyCaseShown &= all.right + all.wrong + all.halves > 0;
        QStringList figures;
        for (std::size_t p = 0; p < programs.size(); ++p) {
            QString figure = programs[p].name + QStringLiteral(": ") + summaryOf(tallies[p]);
            if (c.bySource) {
                QStringList states;
                for (const auto &[state, read, accessibility] : tallies[p].sources)
                    states << QStringLiteral("%1 %2/%3").arg(state).arg(accessibility).arg(read);
                figure += QStringLiteral(" (") + states.join(QStringLiteral(", ")) + u')';
            }
            figures << figure;
        }
        summary << QStringLiteral("  %1\n    %2").arg(c.name, figures.join(QStringLiteral("\n    ")));
        std::fflush(stdout);
    }
    std::printf("\nPer layout, over all runs:\n%s\n", qPrintable(summary.join(u'\n')));
    return everyCaseShown;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // An option with its value, taken out of the arguments; empty when it is not given.
    const auto take = [&](const QString &option) {
        const qsizetype at = arguments.indexOf(option);
        if (at < 0 || at + 1 >= arguments.size())
            return QString();
        const QString value = arguments[at + 1];
        arguments.remove(at, 2);
        return value;
    };
    const QString scale = take(QStringLiteral("--scale"));
    const QString against = take(QStringLiteral("--against"));
    const QString runsOption = take(QStringLiteral("--runs"));
    const QString only = take(QStringLiteral("--only"));
    const int runs = runsOption.isEmpty() ? 1 : std::max(1, runsOption.toInt());
    if (!arguments.isEmpty())
        qputenv("LUMIVOX_APP", arguments.first().toLocal8Bit());
    else if (qEnvironmentVariableIsEmpty("LUMIVOX_APP"))
        qputenv("LUMIVOX_APP", (QCoreApplication::applicationDirPath() + "/../src/App/lumivox").toUtf8());
    std::vector<Program> programs {{QStringLiteral("A"), qEnvironmentVariable("LUMIVOX_APP")}};
    if (!against.isEmpty())
        programs.push_back({QStringLiteral("B"), against});

    XTestInjector input;
    Display *display = XOpenDisplay(nullptr);
    if (!input.ok() || !display) {
        std::fprintf(stderr, "no X display: run it inside scripts/run-session.sh\n");
        return 1;
    }
    if (!against.isEmpty()) {
        for (const Program &p : programs)
            std::printf("%s: %s\n", qPrintable(p.name), qPrintable(p.path));
        std::printf("%d run(s), each case's window hovered by A, then by B\n", runs);
        const bool ok = compare(programs, runs, only, input, display);
        XCloseDisplay(display);
        return ok ? 0 : 1;
    }
    // The program and the fixtures inherit this process's environment; it read its own at start.
    if (!scale.isEmpty())
        qputenv("QT_SCALE_FACTOR", scale.toLocal8Bit());
    bool everyCaseShown = true;
    // The GTK window's cases, but where only some of the screen-text cases are asked for.
    if (only.isEmpty() || !scale.isEmpty()) {
        RunningLumivox app;
        if (!app.waitUntilIdle()) {
            std::fprintf(stderr, "lumivox did not start:\n%s\n", app.log.constData());
            return 1;
        }
        // One hover: rest on the point, hold Alt until the outcome (or 10 s), let go.
        const auto hoverAt = [&](QPoint p) {
            input.moveTo(p.x(), p.y());
            QThread::msleep(200);
            input.key(XK_Alt_L, true);
            app.waitForLog(" Outcome ", 10s);
            input.key(XK_Alt_L, false);
            QThread::msleep(50);
        };
        // diagnostics.json is written 1.5 s after activity and keeps the newest 200 events: each case
        // is read before the next one starts.
        const auto settle = [] { spinUntil([] { return false; }, 2500ms); };

        FixtureProcess gtk;
        QProcessEnvironment gtkEnvironment = QProcessEnvironment::systemEnvironment();
        if (!scale.isEmpty())
            gtkEnvironment.insert(QStringLiteral("GDK_SCALE"), scale);
        if (!gtk.start(QStringLiteral("gtk_text_fixture"), {"--at", "40", "40", "--text", sentences}, gtkEnvironment)) {
            std::fprintf(stderr, "the GTK window did not start\n");
            return 1;
        }
        std::vector<QPoint> words;
        for (const QString &word :
             QString::fromUtf8(sentences).split(QRegularExpression("[^A-Za-z]+"), Qt::SkipEmptyParts)) {
            const QRect box = wordBox(gtk, "view:" + word.toUtf8());
            if (!box.isEmpty())
                words.push_back(box.center());
        }
        if (words.empty()) {
            std::fprintf(stderr, "the GTK window did not say where its words are\n");
            return 1;
        }
        QDateTime start = QDateTime::currentDateTimeUtc();
        if (!scale.isEmpty()) {
            for (int i = 0; i < 101; ++i)
                hoverAt(words.front() + QPoint(i % 2, 0));
            settle();
            const std::vector<QJsonObject> events = eventsSince(app, start);
            std::printf("GTK at x%s, program at x%s\n", qPrintable(scale), qPrintable(scale));
            const bool ax = report("  read through accessibility", 101, events,
                                   [](const QString &s) { return s.startsWith(QStringLiteral("accessibility")); });
            const bool ocr = report("  read from screen text", 101, events,
                                    [](const QString &s) { return s.startsWith(QStringLiteral("ocr")); });
            return ax || ocr ? 0 : 1;
        }
        for (auto word = words.rbegin(); word != words.rend(); ++word)
            hoverAt(*word);
        settle();
        everyCaseShown &= report("fresh word, translated on this computer", words.size(), eventsSince(app, start),
                                 [](const QString &s) { return s == QStringLiteral("accessibility"); });

        const int repeats = 100;
        start = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < repeats; ++i)
            hoverAt(words[std::size_t(i) % words.size()] + QPoint(i % 2, 0));
        settle();
        everyCaseShown &= report("cached word", repeats, eventsSince(app, start),
                                 [](const QString &s) { return s == QStringLiteral("accessibility cached"); });
    }
    everyCaseShown &= compare(programs, runs, only, input, display);
    XCloseDisplay(display);
    return everyCaseShown ? 0 : 1;
}
