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
//     in, brought to the front in turn, and the program restarted;
//   - layouts of fonts, widths and prose (a second set, with commas, semicolons, colons and dashes
//     inside rows and at their ends) that none of those show: xterm at 120 columns in 7 x 14 and
//     at 72 in Nimbus Mono PS; urxvt at 100 columns in DejaVu Sans Mono 13; Konsole at 92 x 27 cells
//     (760 x 517 pixels); KWrite 500 pixels wide in Liberation Mono; Kate at 590 pixels with its
//     minimap at the right, and at 820; and, under a window manager (openbox, started for them and
//     ended after), xterm at 90 columns in 10 x 20, and xterm in 8 x 13 whose page moves while it
//     is hovered: a line printed at its bottom every one to two seconds scrolls it a row, and a
//     hover is right when it read a word that stood under the pointer, or beside it on a blank, at
//     some moment between its start and its outcome (what the page showed is derived from the
//     lines printed and when the terminal drew each); its blanks are counted apart.
// Each terminal is hovered with a block cursor on a letter inside a word, then on the blank before
// another word, and its top row's first word capitalised and lower-case with its last row empty and
// written; each editor with a steady bar inside a word and before another. The words hovered are
// classed by where they stand: inside a row; a row's start after a wrap at a space; either piece of
// a word a terminal wraps inside it (a half: never to be read as a word); a line's start; the line
// under a row exactly full; with the text cursor in or beside it; the top row's first word.
// Per layout and class it prints, for each program: hovers, read right, nothing, another word,
// halves read as words, and words read through accessibility; for the sentences the word book
// recorded with the words read right: whole, marked "…" where cut, cut without a mark, holding a
// line number, a cursor artefact, a glued word, a stray mark, otherwise wrong, or none; then, side
// by side, words read right, wrong words, sentences whose marks are not the text's (a comma read
// as a full stop, a semicolon as a colon, a mark dropped or added), sentences holding a mark that
// is not on the screen (bench/HoverRoadJudge.h), words shown without a sentence where their row
// was read (another word of the row, in the same state, was recorded with one, or a sentence holds
// the row), and p50 / p95 of the hovers over the same words (those every program showed, in the
// same run); then what each hover that was not right read, and at the end the figures of every
// layout over all runs. Exits with 1 when the program does not start or a case reads no word.
//
//   scripts/run-session.sh build/release/bench/hover_road_bench [--runs N] [--only CASE]... [path/to/lumivox]
// (without --wm: the windows stand where they are put, but for the layouts that start a window
// manager of their own). --only keeps the screen-text cases and layouts whose name holds CASE
// ("xterm", "urxvt", "Konsole", "QTerminal", "KWrite", "Kate", "gedit", "7x14", "moving" …), or
// any of them where it is given more than once; --runs repeats them (default 1).
//
// With --against OTHER, given once for each earlier build, the screen-text cases and layouts (not
// the GTK window's) run with this program (A) and with each OTHER in the order given (B, C …),
// interleaved: each layout's window is opened once a run, and each of its states is brought about
// once and hovered by A, then by B, C …, the same pixels for all. Per layout it prints every
// program's figures side by side and, for A against each other, the words one read more often than
// the other and each word whose sentence the two recorded differently. Exits with 1 only for A.
// About 26 minutes a run with three programs. One command line, from the top of the source tree:
//
//   scripts/run-session.sh build/release/bench/hover_road_bench build/release/src/App/lumivox
//       --against /path/to/previous/build/release/src/App/lumivox
//       [--against /path/to/an/older/build/release/src/App/lumivox] [--runs N] [--only CASE]...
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
#include "Support/WindowManager.h"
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
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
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

// The value at quantile `q` of sorted values.
template<class T>
const T &atQuantile(const std::vector<T> &sorted, double q)
{
    return sorted[std::min(sorted.size() - 1, std::size_t(q * double(sorted.size())))];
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
        const auto at = [&](double q) { return atQuantile(hovers, q).ms; };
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
const QString onMovingPage = QStringLiteral("a word of a page that moves");
// A place of a moving page where no word stood while it was hovered: nothing is to be read there.
const QString blankOfMovingPage = QStringLiteral("a blank of a page that moves");

const QStringList pointClasses {insideRow,    afterSpaceWrap, halfStart,    halfEnd,         lineStart,
                                underFullRow, underCursor,    besideCursor, topCapitalEmpty, topLowerEmpty,
                                topLowerFull, topCapitalFull, anyWord,      onMovingPage,    blankOfMovingPage};
// Row starts that are no half: each is a whole word.
const QStringList rowStartClasses {afterSpaceWrap, lineStart,    underFullRow,  topCapitalEmpty,
                                   topLowerEmpty,  topLowerFull, topCapitalFull};

// What stood under a place of a moving page while it was hovered: the words, the pieces of words
// wrapped at a row's end, and, where a blank stood, the words beside it (read there, a word
// beside the pointer is no wrong word).
struct Standing
{
    QStringList words;
    QStringList pieces;
    QStringList beside;
};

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
    // The row the word stands on, a key within its state (none where a page moves under it), and
    // what the row shows.
    int row = -1;
    QString rowText;
    // On a page that moves while it is hovered: what stood under the point at some moment between
    // two times (ms since the epoch).
    std::function<Standing(qint64 from, qint64 to)> shownBetween;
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
    // When the pointer left for the place, and when the hover had its outcome (ms since the epoch).
    qint64 from = 0;
    qint64 to = 0;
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
            out[s][i].from = QDateTime::currentMSecsSinceEpoch();
            app->moveAndRest(input, step.targets[i].at);
            input.key(XK_Alt_L, true);
            app->waitForLog(" Outcome ", 10s);
            out[s][i].to = QDateTime::currentMSecsSinceEpoch();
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
    // Of the sentences recorded with the words read right: those whose marks are not the text's,
    // and those holding a mark that is not on the screen (bench/HoverRoadJudge.h).
    int otherMarks = 0;
    int foreignMarks = 0;
    // Words read right and shown without a sentence where their row was read.
    int withoutSentence = 0;

    void add(const Figures &other)
    {
        hovers += other.hovers;
        right += other.right;
        nothing += other.nothing;
        wrong += other.wrong;
        halves += other.halves;
        accessibility += other.accessibility;
        otherMarks += other.otherMarks;
        foreignMarks += other.foreignMarks;
        withoutSentence += other.withoutSentence;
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
    // The time of each hover shown, per place and run.
    std::map<std::pair<Place, int>, qint64> shown;
    int runs = 0;

    Figures all() const
    {
        Figures sum;
        for (const auto &[kind, figures] : classes)
            sum.add(figures);
        return sum;
    }
    // Over the places that hold a whole word: the pieces of a word a terminal wraps inside it, and
    // the blanks of a moving page, apart.
    Figures words() const
    {
        Figures sum;
        for (const auto &[kind, figures] : classes) {
            if (kind != halfStart && kind != halfEnd && kind != blankOfMovingPage)
                sum.add(figures);
        }
        return sum;
    }
};

bool wasShown(const Hovered &hovered)
{
    return hovered.outcome && reasonOf(*hovered.outcome) == QLatin1String("shown");
}

void add(Tally &tally, const Step &step, const std::vector<Hovered> &hovers, bool sentences, int run)
{
    auto source = std::find_if(tally.sources.begin(), tally.sources.end(),
                               [&](const auto &entry) { return std::get<0>(entry) == step.name; });
    if (source == tally.sources.end())
        source = tally.sources.insert(tally.sources.end(), {step.name, 0, 0});
    // Where this program read the state's rows: those with a word recorded with a sentence, and
    // every sentence it recorded.
    std::set<int> rowsWithSentence;
    QStringList recorded;
    for (std::size_t i = 0; i < step.targets.size() && i < hovers.size(); ++i) {
        if (!hovers[i].sentence)
            continue;
        recorded << *hovers[i].sentence;
        if (step.targets[i].row >= 0)
            rowsWithSentence.insert(step.targets[i].row);
    }
    for (std::size_t i = 0; i < step.targets.size(); ++i) {
        const Target &target = step.targets[i];
        const Hovered hovered = i < hovers.size() ? hovers[i] : Hovered {};
        const Place place {step.name, target.at.y(), target.at.x(), target.word};
        // On a moving page: what stood under the point while it was hovered.
        const auto standing = target.shownBetween ? target.shownBetween(hovered.from, hovered.to) : Standing();
        Figures &figures =
            tally.classes[target.shownBetween && standing.words.isEmpty() ? blankOfMovingPage : target.kind];
        ++figures.hovers;
        if (wasShown(hovered))
            tally.shown[{place, run}] = hovered.outcome->value(QStringLiteral("ms")).toInteger();
        const bool half = !target.whole.isEmpty();
        const std::optional<QString> read =
            hovered.outcome ? RunningLumivox::wordRead(*hovered.outcome) : std::optional<QString>();
        QString miss;
        bool right = false;
        if (!read) {
            ++figures.nothing;
            miss = hovered.outcome ? reasonOf(*hovered.outcome) : QStringLiteral("no outcome");
            if (target.shownBetween)
                miss += QStringLiteral(" where %1 stood")
                            .arg(standing.words.isEmpty() ? QStringLiteral("no word")
                                                          : standing.words.join(QStringLiteral(" or ")));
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
            if (target.shownBetween) {
                right = standing.words.contains(*read) || standing.beside.contains(*read);
                const bool piece = !right && standing.pieces.contains(*read);
                figures.right += right;
                figures.halves += piece;
                figures.wrong += !right && !piece;
                if (!right)
                    miss = QStringLiteral("read \"%1\" where %2 stood")
                               .arg(*read,
                                    standing.words.isEmpty() ? QStringLiteral("no word")
                                                             : standing.words.join(QStringLiteral(" or ")));
            } else if (half && *read == target.word) {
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
        if (sentences && right && !target.sentence.isEmpty() && wasShown(hovered)) {
            const QString outcome = hovered.sentence
                ? judgeSentence(*hovered.sentence, target.sentence, target.context, target.cursorInSentence)
                : noSentence;
            ++figures.sentences[outcome];
            tally.sentences[place] << outcome;
            QStringList faults;
            if (outcome != wholeSentence && outcome != markedWhereCut)
                faults << outcome;
            if (hovered.sentence) {
                const MarksJudged marks = judgeMarks(*hovered.sentence, target.sentence);
                figures.otherMarks += marks.differs;
                figures.foreignMarks += marks.foreign;
                if (marks.differs)
                    faults << QStringLiteral("marks not the text's");
                if (marks.foreign)
                    faults << QStringLiteral("a mark not on the screen");
            } else if (target.row >= 0
                       && (rowsWithSentence.count(target.row) || rowReadInto(target.rowText, recorded))) {
                ++figures.withoutSentence;
                faults << QStringLiteral("its row read");
            }
            if (!faults.isEmpty())
                miss =
                    QStringLiteral("%1: \"%2\" for \"%3\"")
                        .arg(faults.join(QStringLiteral(", ")), hovered.sentence.value_or(QString()), target.sentence);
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

// Per program, the times of the hovers every program showed: the same places in the same runs.
std::vector<std::vector<qint64>> sameWordTimes(const std::vector<Tally> &tallies)
{
    std::vector<std::vector<qint64>> out(tallies.size());
    for (const auto &[key, ms] : tallies.front().shown) {
        if (!std::all_of(tallies.begin(), tallies.end(), [&](const Tally &t) { return t.shown.count(key) > 0; }))
            continue;
        for (std::size_t p = 0; p < tallies.size(); ++p)
            out[p].push_back(tallies[p].shown.at(key));
    }
    for (std::vector<qint64> &times : out)
        std::sort(times.begin(), times.end());
    return out;
}

// "p50 / p95" of sorted times.
QString quantiles(const std::vector<qint64> &sorted)
{
    return sorted.empty() ? QStringLiteral("- / -")
                          : QStringLiteral("%1 / %2").arg(atQuantile(sorted, 0.5)).arg(atQuantile(sorted, 0.95));
}

// The figures a layout's closing lines give for one program: words read right (halves apart), row
// starts that are no half read, halves read as words, wrong words, the sentences recorded and their
// faults, words without a sentence where their row was read, the times of the words every program
// showed (`sameTimes`, sorted), and of the hovers that read a word those read through accessibility.
QString summaryOf(const Tally &t, const std::vector<qint64> &sameTimes)
{
    const Figures words = t.words();
    const Figures all = t.all();
    Figures starts;
    Figures halves;
    for (const auto &[kind, figures] : t.classes) {
        if (kind == halfStart || kind == halfEnd)
            halves.add(figures);
        if (rowStartClasses.contains(kind))
            starts.add(figures);
    }
    const auto sentences = [&](const QString &outcome) {
        const auto it = all.sentences.find(outcome);
        return it == all.sentences.end() ? 0 : it->second;
    };
    int recorded = 0;
    for (const auto &[outcome, n] : all.sentences)
        recorded += n;
    return QStringLiteral("words read %1/%2, row starts read %3/%4 (%5), halves read as words %6/%7, wrong words "
                          "%8; sentences whole or marked %9/%10, with a cursor artefact %11, a line number %12, a "
                          "glued word %13, a stray mark %14, cut without a mark %15, with marks not the text's %18, "
                          "with a mark not on the screen %19; words without a sentence where their row was read "
                          "%20; same words (%21) p50 / p95 %22 ms; read through accessibility %16/%17")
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
        .arg(all.right + all.wrong + all.halves)
        .arg(all.otherMarks)
        .arg(all.foreignMarks)
        .arg(all.withoutSentence)
        .arg(sameTimes.size())
        .arg(quantiles(sameTimes));
}

void print(const Case &c, std::size_t hovers, const std::vector<Program> &programs, const std::vector<Tally> &tallies,
           const std::vector<std::vector<qint64>> &sameTimes)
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
    // The figures each program is held to, side by side.
    std::printf("  %-52s", "over the layout");
    for (const Program &program : programs)
        std::printf(" | %11s", qPrintable(program.name));
    std::printf("\n");
    const auto row = [&](const char *what, const std::function<QString(std::size_t)> &figure) {
        std::printf("  %-52s", what);
        for (std::size_t p = 0; p < programs.size(); ++p)
            std::printf(" | %11s", qPrintable(figure(p)));
        std::printf("\n");
    };
    std::vector<Figures> all;
    for (const Tally &t : tallies)
        all.push_back(t.all());
    row("words read right, of the places that held one", [&](std::size_t p) {
        const Figures words = tallies[p].words();
        return QStringLiteral("%1/%2").arg(words.right).arg(words.hovers);
    });
    row("wrong words", [&](std::size_t p) { return QString::number(all[p].wrong); });
    if (c.sentences) {
        row("sentences with marks not the text's", [&](std::size_t p) { return QString::number(all[p].otherMarks); });
        row("sentences with a mark not on the screen",
            [&](std::size_t p) { return QString::number(all[p].foreignMarks); });
        row("words without a sentence where their row was read",
            [&](std::size_t p) { return QString::number(all[p].withoutSentence); });
    }
    const QString same = QStringLiteral("same words (%1), p50 / p95 ms").arg(sameTimes.front().size());
    row(qPrintable(same), [&](std::size_t p) { return quantiles(sameTimes[p]); });
    for (std::size_t p = 0; p < programs.size(); ++p) {
        for (const auto &[miss, words] : tallies[p].misses)
            std::printf("    %s, %s: %s\n", qPrintable(programs[p].name), qPrintable(miss),
                        qPrintable(withCounts(words)));
    }
    // The program under test against each other: the places one read more often, and the
    // sentences the two recorded otherwise.
    for (std::size_t other = 1; other < programs.size(); ++other) {
        for (const auto &[p, q] : {std::pair {std::size_t(0), other}, std::pair {other, std::size_t(0)}}) {
            QStringList more;
            for (const auto &[key, counts] : tallies[p].reads) {
                const auto it = tallies[q].reads.find(key);
                const int theirs = it == tallies[q].reads.end() ? 0 : it->second.first;
                if (counts.first > theirs)
                    more << QStringLiteral("%1 (%2) %3 against %4 of %5")
                                .arg(std::get<3>(key), std::get<0>(key))
                                .arg(counts.first)
                                .arg(theirs)
                                .arg(counts.second);
            }
            std::printf("  read by %s more often than by %s: %s\n", qPrintable(programs[p].name),
                        qPrintable(programs[q].name),
                        more.isEmpty() ? "none" : qPrintable(more.join(QStringLiteral(", "))));
        }
        if (!c.sentences)
            continue;
        QStringList differ;
        for (const auto &[key, outcomes] : tallies[0].sentences) {
            const QStringList theirs =
                tallies[other].sentences.count(key) ? tallies[other].sentences.at(key) : QStringList();
            if (outcomes != theirs)
                differ << QStringLiteral("%1: %2 | %3").arg(std::get<3>(key), withCounts(outcomes), withCounts(theirs));
        }
        std::printf("  sentences recorded otherwise (%s | %s): %s\n", qPrintable(programs[0].name),
                    qPrintable(programs[other].name),
                    differ.isEmpty() ? "none"
                                     : qPrintable(QStringLiteral("\n    ") + differ.join(QStringLiteral("\n    "))));
    }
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

// What a layout keeps open while it is hovered, given back in the reverse order: the window
// manager, when there is one, goes last.
struct Held
{
    std::shared_ptr<void> windowManager;
    std::vector<std::shared_ptr<void>> windows;

    ~Held()
    {
        while (!windows.empty())
            windows.pop_back();
    }
};

// The session's window manager, started for a layout and ended after it. The properties it leaves
// on the root window are taken away with it: the program started for the next layout would take
// them for a window manager that runs.
class WindowManager
{
public:
    WindowManager() = default;
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;
    ~WindowManager()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
        Display *display = XOpenDisplay(nullptr);
        if (!display)
            return;
        for (const Atom property : rootProperties(display)) {
            if (!m_before.count(property))
                XDeleteProperty(display, DefaultRootWindow(display), property);
        }
        XCloseDisplay(display);
    }

    // Null, with `why`, when openbox does not start or another window manager runs.
    static std::shared_ptr<WindowManager> start(QString &why)
    {
        auto manager = std::make_shared<WindowManager>();
        if (Display *display = XOpenDisplay(nullptr)) {
            manager->m_before = rootProperties(display);
            XCloseDisplay(display);
        }
        manager->m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        manager->m_process.start(QStringLiteral("openbox"), {});
        if (!manager->m_process.waitForStarted(5000) || !spinUntil(windowManagerReady, 10s)) {
            why = QStringLiteral("openbox did not start");
            return nullptr;
        }
        return manager;
    }

private:
    static std::set<Atom> rootProperties(Display *display)
    {
        int count = 0;
        Atom *atoms = XListProperties(display, DefaultRootWindow(display), &count);
        std::set<Atom> out(atoms, atoms + count);
        if (atoms)
            XFree(atoms);
        return out;
    }

    QProcess m_process;
    std::set<Atom> m_before;
};

// A terminal layout: `program` with `arguments` showing a text of `prose` composed for its size (the
// `seed`th of its kind), under a window manager where `managed` says so. Its words are placed by the
// terminal's cells; each row's first word is classed by what ends the row above; `inside` words
// inside rows are hovered. Four states: a block cursor on a letter inside a word; the cursor on the
// blank just before another word and the top row's first word written lower-case; the same with
// the last row written; and the top row's word capitalised again.
Case terminal(const QString &name, const QString &program, const QStringList &arguments, int seed,
              const Bench::Prose &prose = Bench::firstProse, bool managed = false, std::size_t inside = 8)
{
    return {name,
            [=](std::vector<Step> &steps, QString &why) -> std::shared_ptr<void> {
                auto held = std::make_shared<Held>();
                // Under the one the session runs, where it runs one.
                if (managed && !windowManagerRunning() && !(held->windowManager = WindowManager::start(why)))
                    return nullptr;
                // Settings of its own, so that it starts with its defaults, but for QTerminal the size
                // it shows over its rows for a while after it opens, which would hide some of them as
                // they are found.
                const auto config = settingsFolder(
                    {{QStringLiteral("qterminal.org/qterminal.ini"), "[General]\nshowTerminalSizeHint=false\n"}});
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config->path());
                auto window = std::make_shared<TerminalWindow>();
                QStringList lines;
                const bool started = window->start(
                    program, arguments,
                    [&](int columns, int rows) {
                        lines = Bench::terminalText(prose, columns, rows, seed);
                        return lines;
                    },
                    environment);
                held->windows = {config, window};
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
                    const int line =
                        int(std::upper_bound(firstRow.begin(), firstRow.end(), w.row) - firstRow.begin()) - 1;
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
                    const int line = p.sentenceKey.first;
                    return Target {w.text,
                                   w.points()[1],
                                   p.sentence,
                                   kind,
                                   w.isHalf() ? w.whole : QString(),
                                   lines[line],
                                   p.sentenceKey == cursor,
                                   w.row,
                                   lines[line].mid(qsizetype(w.row - firstRow[std::size_t(line)]) * columns, columns)};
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
                some(insideRow, inside);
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
                const QByteArray bottomFull = cursorTo(rows - 1, 0) + prose.bottomLine.toLatin1();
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
                return held;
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

// `w` as a place to hover, its row found among the editor's `words` (those drawn at its height):
// its key is the first of them's top.
Target editorTarget(const EditorWord &w, const QString &kind, const QString &cursorSentence,
                    const std::vector<EditorWord> &words)
{
    std::optional<int> row;
    QStringList rowText;
    for (const EditorWord &other : words) {
        if (std::abs(other.word.box.top() - w.word.box.top()) < 3) {
            row = row.value_or(other.word.box.top());
            rowText << other.word.text;
        }
    }
    return {w.word.text,
            w.word.box.center(),
            w.word.sentence,
            kind,
            {},
            w.paragraph,
            w.word.sentence == cursorSentence,
            row.value_or(-1),
            rowText.join(u' ')};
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

// KWrite or Kate, `size` at `corner`, its line numbers on and its rows soft-wrapped, with `view` (more
// settings of its view: a minimap) and `renderer` (its font), its text cursor steady (it does not
// blink, so that every program meets the same pixels): first a bar inside a word, then just before
// another word on another row. `inside` words inside rows are hovered.
Case editor(const QString &name, const QString &program, QPoint corner, const std::vector<QStringList> &paragraphs,
            XTestInjector &input, Display *display, QSize size = {640, 560}, const QByteArray &view = {},
            const QByteArray &renderer = {}, std::size_t inside = 8)
{
    return {name,
            [=, &input](std::vector<Step> &steps, QString &why) -> std::shared_ptr<void> {
                const QByteArray settings = "[KTextEditor View]\nDynamic Word Wrap=true\nLine Numbers=true\n" + view
                    + (renderer.isEmpty() ? QByteArray() : "[KTextEditor Renderer]\n" + renderer);
                const auto config = settingsFolder({{QStringLiteral("kdeglobals"), "[KDE]\nCursorBlinkRate=0\n"},
                                                    {QStringLiteral("kwriterc"), settings},
                                                    {QStringLiteral("katerc"), settings}});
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
                XMoveResizeWindow(display, ids.front(), corner.x(), corner.y(), unsigned(size.width()),
                                  unsigned(size.height()));
                XSync(display, False);
                const QRect frame(corner, size);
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
                    why = program + QStringLiteral(" did not lay its text out at %1 pixels: ").arg(size.width())
                        + app->error();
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
                    for (const std::size_t i : spread(candidates, kind == insideRow ? inside : 6))
                        first.push_back(editorTarget(words[i], kind, inSentence, words));
                }
                first.push_back(editorTarget(words[in], underCursor, inSentence, words));
                for (const std::size_t k : {in - 1, in + 1}) {
                    if (k < words.size() && sameRow(k, in))
                        first.push_back(editorTarget(words[k], besideCursor, inSentence, words));
                }
                std::vector<Target> second {editorTarget(words[before], besideCursor, beforeSentence, words)};
                if (before > 0 && sameRow(before - 1, before))
                    second.push_back(editorTarget(words[before - 1], besideCursor, beforeSentence, words));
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

// A terminal's page while lines are printed at its bottom: the rows its text took, then a blank
// one and the rows of each line printed after, and when each line was printed, so that what stood
// in a cell at any moment can be told. A line is being printed from when it was handed to the
// terminal until the terminal has drawn it: either page may show then.
class MovingPage
{
public:
    MovingPage(const QStringList &lines, int columns, int rows)
        : m_columns(columns)
        , m_pageRows(rows)
    {
        for (const QString &line : lines)
            addRows(line);
        m_rows.push_back({QString(), -1, 0});
        m_contentAfter.push_back(m_rows.size());
    }

    // A line handed to the terminal now; its number, for drawn().
    std::size_t printing(const QString &line)
    {
        const std::lock_guard lock(m_mutex);
        addRows(line);
        m_contentAfter.push_back(m_rows.size());
        m_prints.emplace_back(QDateTime::currentMSecsSinceEpoch(), std::numeric_limits<qint64>::max());
        return m_prints.size() - 1;
    }
    void drawn(std::size_t print)
    {
        const std::lock_guard lock(m_mutex);
        m_prints[print].second = QDateTime::currentMSecsSinceEpoch();
    }

    // What the cell showed at some moment between `from` and `to`.
    Standing between(int row, int column, qint64 from, qint64 to) const
    {
        const std::lock_guard lock(m_mutex);
        Standing out;
        const auto add = [](QStringList &list, const QString &word) {
            if (!word.isEmpty() && !list.contains(word))
                list << word;
        };
        for (std::size_t state = 0; state < m_contentAfter.size(); ++state) {
            const qint64 shownFrom = state == 0 ? std::numeric_limits<qint64>::min() : m_prints[state - 1].first;
            const qint64 shownTo =
                state < m_prints.size() ? m_prints[state].second : std::numeric_limits<qint64>::max();
            if (shownTo < from || shownFrom > to)
                continue;
            // The cursor waits on the row under the content; the page scrolls to keep it in sight.
            const std::size_t content = m_contentAfter[state];
            const std::size_t top = content + 1 > std::size_t(m_pageRows) ? content + 1 - std::size_t(m_pageRows) : 0;
            const std::size_t at = top + std::size_t(row);
            if (at >= content)
                continue;
            const auto [piece, whole] = wordAt(at, column);
            add(out.words, whole);
            if (piece != whole)
                add(out.pieces, piece);
            if (whole.isEmpty()) {
                for (const int beside : {column - 1, column + 1})
                    add(out.beside, wordAt(at, beside).second);
            }
        }
        return out;
    }

private:
    struct Row
    {
        QString text;
        // The printed line it belongs to, and which of its rows it is.
        int line;
        int piece;
    };

    static bool isWordLetter(QChar c) { return c.isLetterOrNumber() || c == u'\''; }

    void addRows(const QString &line)
    {
        for (int at = 0, piece = 0; at == 0 || at < line.size(); at += m_columns, ++piece)
            m_rows.push_back({line.mid(at, m_columns), m_lines, piece});
        ++m_lines;
    }

    // The piece of a word the cell of row `at` shows, and the whole word it is part of; empty
    // where the cell is blank. A mark belongs to the word it touches.
    std::pair<QString, QString> wordAt(std::size_t at, int column) const
    {
        const QString &text = m_rows[at].text;
        if (column < 0 || column >= text.size() || text[column].isSpace())
            return {};
        if (!isWordLetter(text[column])) {
            if (column > 0 && isWordLetter(text[column - 1]))
                --column;
            else if (column + 1 < text.size() && isWordLetter(text[column + 1]))
                ++column;
            else
                return {};
        }
        int start = column;
        int end = column;
        while (start > 0 && isWordLetter(text[start - 1]))
            --start;
        while (end < text.size() && isWordLetter(text[end]))
            ++end;
        const QString piece = text.mid(start, end - start);
        QString whole = piece;
        // The word runs on from the row above, or into the row below, where its line wrapped.
        if (start == 0 && at > 0 && m_rows[at - 1].line == m_rows[at].line) {
            const QString &above = m_rows[at - 1].text;
            for (qsizetype k = above.size(); k > 0 && isWordLetter(above[k - 1]); --k)
                whole.prepend(above[k - 1]);
        }
        if (end == m_columns && at + 1 < m_rows.size() && m_rows[at + 1].line == m_rows[at].line) {
            const QString &below = m_rows[at + 1].text;
            for (qsizetype k = 0; k < below.size() && isWordLetter(below[k]); ++k)
                whole += below[k];
        }
        return {piece, whole};
    }

    int m_columns;
    int m_pageRows;
    int m_lines = 0;
    std::vector<Row> m_rows;
    // How many rows of content the page had at the start and after each line printed.
    std::vector<std::size_t> m_contentAfter;
    // When each line was handed to the terminal and when it was drawn.
    std::vector<std::pair<qint64, qint64>> m_prints;
    mutable std::mutex m_mutex;
};

// Prints `lines` in turn at the terminal's bottom, a line every one to two seconds, on a thread of
// its own, until it is destroyed.
class Printer
{
public:
    Printer(std::shared_ptr<TerminalWindow> window, std::shared_ptr<MovingPage> page, QStringList lines)
        : m_thread([this, window, page, lines] {
            for (std::size_t k = 0;; ++k) {
                std::unique_lock lock(m_mutex);
                if (m_stop.wait_for(lock, std::chrono::milliseconds(1000 + k * 379 % 1000),
                                    [this] { return m_ending; }))
                    return;
                lock.unlock();
                const QString &line = lines[qsizetype(k % std::size_t(lines.size()))];
                const std::size_t print = page->printing(line);
                window->write(line.toUtf8() + '\n');
                page->drawn(print);
            }
        })
    { }
    Printer(const Printer &) = delete;
    Printer &operator=(const Printer &) = delete;
    ~Printer()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_stop.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_ending = false;
    std::thread m_thread;
};

// xterm under the window manager with a text of the later prose, its page moving while it is
// hovered: a line printed at its bottom every one to two seconds scrolls it a row. `count` places
// spread over its words are hovered, each judged against the words that stood under it between
// the hover's start and its outcome.
Case movingTerminal(const QString &name, const QStringList &arguments, int seed, std::size_t count)
{
    return {name, [=](std::vector<Step> &steps, QString &why) -> std::shared_ptr<void> {
                auto held = std::make_shared<Held>();
                if (!windowManagerRunning() && !(held->windowManager = WindowManager::start(why)))
                    return nullptr;
                auto window = std::make_shared<TerminalWindow>();
                QStringList lines;
                const bool started = window->start(QStringLiteral("xterm"), arguments, [&](int columns, int rows) {
                    lines = Bench::terminalText(Bench::laterProse, columns, rows, seed);
                    return lines;
                });
                held->windows = {window};
                if (!started) {
                    why = window->error();
                    return nullptr;
                }
                auto page = std::make_shared<MovingPage>(lines, window->columns(), window->rows());
                std::vector<TerminalWindow::Word> whole;
                std::copy_if(window->words().begin(), window->words().end(), std::back_inserter(whole),
                             [](const TerminalWindow::Word &w) { return !w.isHalf(); });
                Step step {QStringLiteral("page moving"), {}, {}};
                for (const TerminalWindow::Word &w : spread(whole, count)) {
                    const QPoint at = w.points()[1];
                    const int column = w.column + int((at.x() - w.box.left()) * w.text.size() / w.box.width());
                    Target target {w.text, at, {}, onMovingPage, {}, {}};
                    target.shownBetween = [page, row = w.row, column](qint64 from, qint64 to) {
                        return page->between(row, column, from, to);
                    };
                    step.targets.push_back(target);
                }
                steps = {step};
                // Long lines, which fill the rows they take, so that most places hovered hold a word.
                held->windows.push_back(std::make_shared<Printer>(window, page, Bench::laterLongLines));
                return held;
            }};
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
                                targets.push_back(editorTarget(w, kind, cursor, words));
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
    // Layouts of fonts, widths and prose no layout above shows; those under a window manager last,
    // as the programs of the layouts above start without one.
    const Bench::Prose &later = Bench::laterProse;
    cases.push_back(terminal(QStringLiteral("xterm, 120 columns, font 7x14, at 0, 0"), QStringLiteral("xterm"),
                             {QStringLiteral("-fn"), QStringLiteral("7x14"), geometry, QStringLiteral("120x40+0+0")}, 0,
                             later, false, 12));
    cases.push_back(terminal(QStringLiteral("xterm, 72 columns, Nimbus Mono PS 12, at 60, 20"), QStringLiteral("xterm"),
                             {QStringLiteral("-fa"), QStringLiteral("Nimbus Mono PS"), QStringLiteral("-fs"),
                              QStringLiteral("12"), geometry, QStringLiteral("72x28+60+20")},
                             1, later, false, 12));
    cases.push_back(terminal(QStringLiteral("urxvt, 100 columns, DejaVu Sans Mono 13"), QStringLiteral("urxvt"),
                             {QStringLiteral("-fn"), QStringLiteral("xft:DejaVu Sans Mono:size=13"), geometry,
                              QStringLiteral("100x26+20+10")},
                             2, later, false, 12));
    // Sized by its cells (760 x 517 pixels): a size given in pixels comes after its first one, which
    // the text would be laid out for.
    cases.push_back(
        terminal(QStringLiteral("Konsole, 92 x 27 cells, 760 x 517"), QStringLiteral("konsole"),
                 {QStringLiteral("--nofork"), QStringLiteral("-p"), QStringLiteral("ShowTerminalSizeHint=false"),
                  QStringLiteral("-p"), QStringLiteral("TerminalColumns=92"), QStringLiteral("-p"),
                  QStringLiteral("TerminalRows=27")},
                 3, later, false, 12));
    cases.push_back(editor(QStringLiteral("KWrite, 500 pixels, Liberation Mono 11, line numbers, soft wrap"),
                           QStringLiteral("kwrite"), QPoint(600, 20), Bench::laterDocuments[1], input, display,
                           QSize(500, 600), {}, "Text Font=Liberation Mono,11,-1,5,50,0,0,0,0,0\n", 12));
    cases.push_back(editor(QStringLiteral("Kate, 590 pixels, minimap at the right, line numbers, soft wrap"),
                           QStringLiteral("kate"), QPoint(60, 30), Bench::laterDocuments[0], input, display,
                           QSize(590, 560), "Scroll Bar MiniMap=true\n", {}, 12));
    cases.push_back(editor(QStringLiteral("Kate, 820 pixels, line numbers, soft wrap"), QStringLiteral("kate"),
                           QPoint(200, 100), Bench::laterDocuments[2], input, display, QSize(820, 520), {}, {}, 12));
    cases.push_back(terminal(
        QStringLiteral("xterm under a window manager, 90 columns, font 10x20"), QStringLiteral("xterm"),
        {QStringLiteral("-fn"), QStringLiteral("10x20"), geometry, QStringLiteral("90x24+40+30")}, 1, later, true, 12));
    cases.push_back(movingTerminal(
        QStringLiteral("xterm under a window manager, its page moving, font 8x13"),
        {QStringLiteral("-fn"), QStringLiteral("8x13"), geometry, QStringLiteral("84x30+80+60")}, 2, 50));
    return cases;
}

// Runs the screen-text cases with each program in turn, `runs` times; false when a program did not
// start or a case showed no hover.
bool compare(const std::vector<Program> &programs, int runs, const QStringList &only, XTestInjector &input,
             Display *display)
{
    bool everyCaseShown = true;
    QStringList summary;
    for (const Case &c : screenTextCases(100, input, display)) {
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const QString &part) {
                return c.name.contains(part, Qt::CaseInsensitive);
            }))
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
                    add(tallies[p], steps[s], (*hovered)[s], c.sentences, run);
                ++tallies[p].runs;
            }
            hovers = 0;
            for (const Step &step : steps)
                hovers += step.targets.size();
        }
        if (tallies.front().runs == 0)
            continue;
        const std::vector<std::vector<qint64>> sameTimes = sameWordTimes(tallies);
        print(c, hovers, programs, tallies, sameTimes);
        for (const QString &note : notes)
            std::printf("  %s\n", qPrintable(note));
        // The program under test shows something in every case; the one it is compared with may not.
        const Figures all = tallies.front().all();
        everyCaseShown &= all.right + all.wrong + all.halves > 0;
        QStringList figures;
        for (std::size_t p = 0; p < programs.size(); ++p) {
            QString figure = programs[p].name + QStringLiteral(": ") + summaryOf(tallies[p], sameTimes[p]);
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
    // Every value of an option given more than once, in order.
    const auto takeAll = [&](const QString &option) {
        QStringList values;
        for (QString value = take(option); !value.isEmpty(); value = take(option))
            values << value;
        return values;
    };
    const QString scale = take(QStringLiteral("--scale"));
    // The earlier builds, in the order given: B, C …
    const QStringList against = takeAll(QStringLiteral("--against"));
    const QString runsOption = take(QStringLiteral("--runs"));
    const QStringList only = takeAll(QStringLiteral("--only"));
    const int runs = runsOption.isEmpty() ? 1 : std::max(1, runsOption.toInt());
    if (!arguments.isEmpty())
        qputenv("LUMIVOX_APP", arguments.first().toLocal8Bit());
    else if (qEnvironmentVariableIsEmpty("LUMIVOX_APP"))
        qputenv("LUMIVOX_APP", (QCoreApplication::applicationDirPath() + "/../src/App/lumivox").toUtf8());
    std::vector<Program> programs {{QStringLiteral("A"), qEnvironmentVariable("LUMIVOX_APP")}};
    for (const QString &build : against)
        programs.push_back({QString(QChar(char16_t(u'A' + programs.size()))), build});

    XTestInjector input;
    Display *display = XOpenDisplay(nullptr);
    if (!input.ok() || !display) {
        std::fprintf(stderr, "no X display: run it inside scripts/run-session.sh\n");
        return 1;
    }
    if (!against.isEmpty()) {
        QStringList names;
        for (const Program &p : programs) {
            std::printf("%s: %s\n", qPrintable(p.name), qPrintable(p.path));
            names << p.name;
        }
        std::printf("%d run(s), each case's window hovered by %s in turn\n", runs,
                    qPrintable(names.join(QStringLiteral(", "))));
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
