// Real hovers with the real program, started as at login (no window of its own), in the private
// session. Each hover's time is the program's own, from the pointer coming to rest to the meaning
// on screen, with its stages, as diagnostics.json records them. In one run:
//   - fresh words: every word of a GTK window's sentences once, through accessibility, none of them
//     in a cache and none read ahead (they are hovered last word first), translated on this computer;
//   - cached words: the same words again, served from the cache;
//   - screen text: 100 hovers over the words of a window that only paints its text (capture and
//     recognition), and 100 over the same sentences in xterm's bitmap font, 80 columns, its rows
//     broken between words (xterm shows nothing to accessibility);
//   - row starts: the first word of every row but the first, in a text broken between words so that
//     no such word is a half (the rows above end two cells or more short of the last column), in
//     QTerminal with its window at x = 0 (it draws the first letter flush against its inside edge)
//     and at x = 200 (600 x 560 pixels), in urxvt (80 columns, its scroll bar at the left) and in
//     xterm (80 columns);
//   - soft-wrapped sentences: every word of three paragraphs in KWrite and in Kate (its gutter and
//     side bar beside the text), whose sentences wrap across rows (the text cursor before the first
//     word, a line that starts with "My", a line of two short sentences); the sentence the word book
//     recorded for each word shown is whole, marked where cut ("…" exactly where the read stops
//     short of the sentence's ends), cut without a mark, holding gutter text (the line numbers), or
//     wrong.
// The screen-text cases each start a program of their own, hovered by resting the pointer, holding
// Alt until the hover's outcome is logged and letting go. Per case they print n, p50, p95 and max
// and the stages of the slowest hovers, then per run what the hovers read: the word (read), nothing,
// or another word (wrong), with how many showed a meaning, and what each hover that was not right
// read; at the end the figures of every case over all runs. Exits with 1 when the program does not
// start or a case shows no hover at all.
//
//   scripts/run-session.sh build/release/bench/hover_road_bench [--runs N] [--only CASE] [path/to/lumivox]
// (without --wm: the windows stand where they are put, the terminals' words found by their cells).
// --only keeps the screen-text cases whose name holds CASE ("xterm", "row starts", "QTerminal",
// "KWrite", "Kate"), --runs repeats them (default 1).
//
// With --against OTHER the screen-text cases (not the GTK window's) run with this program (A) and
// with OTHER (B), the previous build, interleaved: each case's window is opened once a run and
// hovered by A, then by B, the same pixels for both; `--runs` runs (default 2). Per case it prints
// each program's figures, the words one read more often than the other, and for the sentences each
// word whose sentence the two recorded differently. Exits with 1 only for A. About six minutes for
// two runs. One command line, from the top of the source tree:
//
//   scripts/run-session.sh build/release/bench/hover_road_bench build/release/src/App/lumivox
//       --against /path/to/previous/build/release/src/App/lumivox [--runs N] [--only CASE]
//
// With --scale N the program runs at QT_SCALE_FACTOR=N and the GTK window at GDK_SCALE=N, on a screen
// large enough for both (LUMIVOX_SESSION_SCREEN=2560x1600), and only the GTK window's first word is
// hovered; those hovers are counted by where their word came from.
//
//   LUMIVOX_SESSION_SCREEN=2560x1600 scripts/run-session.sh build/release/bench/hover_road_bench --scale 2

#include "Support/RealApplication.h"
#include "Support/RunningLumivox.h"
#include "Support/SentenceOutcome.h"
#include "Support/TerminalWindow.h"
#include "Support/WorkerThread.h"
#include "Support/XTestInjector.h"
#include "Support/Xterm.h"

#include <QApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

using namespace Lumivox;
using namespace Lumivox::Testing;
using namespace std::chrono_literals;

namespace {

// Common words, none of them part of another (the fixture finds a word by its text).
const char *const sentences = "Farmers carry fresh bread across quiet valleys. Young doctors visit distant villages "
                              "during winter. Strong rivers flood green meadows every spring. Clever students write "
                              "careful letters before breakfast. Old sailors mend torn nets beside calm harbours.";

// The text whose rows start with the words hovered for the row starts.
const char *const rowText =
    "Bright lanterns swing above narrow streets while merchants count silver coins and children chase "
    "pigeons across the square. Bakers open their doors early, selling warm loaves to tired workers who "
    "hurry towards the harbour. Later the market fills with voices, baskets of apples, heavy cheeses, "
    "painted pottery and bolts of cloth. Evening brings musicians, dancers and travellers resting "
    "beneath tall chestnut trees until the bells ring midnight over rooftops. Quiet gardens wait behind old "
    "stone walls where roses climb towards sunny windows and sparrows gather crumbs. Fishermen return with "
    "silver catches, tying their boats along wooden piers before walking slowly home.";

// KWrite's paragraphs: each a line that wraps across rows, its sentences in order. No word is twice
// in a sentence: the history keeps a word shown again in the same sentence once.
const std::vector<QStringList> editorText {
    {QStringLiteral("The house is big."),
     QStringLiteral("My friend reads a good book every evening beside the old clock while a warm fire burns "
                    "upstairs and our cat sleeps on a soft chair near that window."),
     QStringLiteral("Small boats drift past the harbour wall.")},
    {QStringLiteral("My sister paints bright pictures of quiet rivers that wander through green valleys where "
                    "shepherds guide their flocks towards distant hills at dusk."),
     QStringLiteral("The weather stayed fine and our river calm.")},
    {QStringLiteral("Old sailors mend torn nets."), QStringLiteral("Young doctors visit distant villages.")},
};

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

// One place to hover and the word that is there; and the sentence it stands in, where the case
// judges the sentence read.
struct Target
{
    QString word;
    QPoint at;
    QString sentence;
};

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

// Hovers the targets with a program of its own, started for them and ended after: the pointer comes
// to rest, Alt is held until the hover has an outcome, let go, and the tooltip is gone. `events`
// gets the hovers' outcomes for their timings. Nothing when the program did not start.
std::optional<std::vector<Hovered>> hoverWith(const Program &program, XTestInjector &input, Display *display,
                                              const std::vector<Target> &targets, bool sentences,
                                              std::vector<QJsonObject> &events)
{
    qputenv("LUMIVOX_APP", program.path.toLocal8Bit());
    RunningLumivox app(keepingHistory());
    if (!app.waitUntilIdle()) {
        std::fprintf(stderr, "%s did not start:\n%s\n", qPrintable(program.path), app.logText().c_str());
        return std::nullopt;
    }
    // Each hover's outcome is the event of the lookups whose outcome was logged while it lasted.
    std::vector<qsizetype> outcomesAfter;
    for (const Target &target : targets) {
        app.moveAndRest(input, target.at);
        input.key(XK_Alt_L, true);
        app.waitForLog(" Outcome ", 10s);
        input.key(XK_Alt_L, false);
        spinUntil([&] { return windowsOf(display, app.process.processId()).empty(); }, 5s);
        app.logText();
        outcomesAfter.push_back(app.log.count(" Outcome "));
    }
    // diagnostics.json is written a while after the last hover; the lookups' events carry a time.
    std::vector<QJsonObject> lookups;
    spinUntil(
        [&] {
            lookups.clear();
            for (const QJsonValue &value : app.events()) {
                if (value.toObject().contains(QStringLiteral("ms")))
                    lookups.push_back(value.toObject());
            }
            return qsizetype(lookups.size()) >= (outcomesAfter.empty() ? 0 : outcomesAfter.back());
        },
        10s);
    events.insert(events.end(), lookups.begin(), lookups.end());
    std::vector<Hovered> out(targets.size());
    qsizetype from = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // A move that interrupted a lookup is not the hover's outcome where another follows.
        for (qsizetype k = from; k < outcomesAfter[i] && k < qsizetype(lookups.size()); ++k) {
            if (!out[i].outcome || reasonOf(*out[i].outcome) == QLatin1String("pointerMoved"))
                out[i].outcome = lookups[std::size_t(k)];
        }
        from = outcomesAfter[i];
    }
    if (!sentences)
        return out;
    // The history has a line for each word shown, in order, but for one shown again in a sentence
    // it was recorded with: that sentence is the one it was shown with.
    const auto shown = std::count_if(out.begin(), out.end(), [](const Hovered &h) {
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
    for (Hovered &h : out) {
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
    return out;
}

// A case: how to open its window and where to hover in it. The window stays open while what `open`
// returns is held; null when it did not open, `why` saying why.
struct Case
{
    QString name;
    std::function<std::shared_ptr<void>(std::vector<Target> &targets, QString &why)> open;
    bool sentences = false;
};

// A hovered word and its place, in reading order.
using Place = std::tuple<int, int, QString>;

Place placeOf(const Target &target)
{
    return {target.at.y(), target.at.x(), target.word};
}

// One program's figures over a case's runs.
struct Tally
{
    std::vector<std::map<QString, int>> runs;
    // How many hovers of each run showed a meaning: the figure the timings count.
    std::vector<int> shown;
    // Per word and place: how often it was read, of how many hovers.
    std::map<Place, std::pair<int, int>> reads;
    // What the hovers that were not right read, each with the words it came to.
    std::map<QString, QStringList> misses;
    // Per word and place, the sentence outcomes in the order of the runs.
    std::map<Place, QStringList> sentences;
    std::vector<QJsonObject> events;
};

// What a hover came to, as the case counts it; `miss` gets what it read when that was not right.
QString outcomeOf(const Target &target, const Hovered &hovered, bool sentences, QString &miss)
{
    if (!hovered.outcome) {
        miss = QStringLiteral("no outcome");
        return QStringLiteral("nothing");
    }
    const QString reason = reasonOf(*hovered.outcome);
    const std::optional<QString> read = RunningLumivox::wordRead(*hovered.outcome);
    if (!read) {
        miss = reason;
        return QStringLiteral("nothing");
    }
    if (*read != target.word) {
        miss = QStringLiteral("read as \"") + *read + u'"';
        return QStringLiteral("wrong");
    }
    if (!sentences)
        return QStringLiteral("read");
    if (reason != QLatin1String("shown")) {
        miss = reason;
        return QStringLiteral("not shown");
    }
    if (!hovered.sentence) {
        miss = QStringLiteral("no sentence");
        return QStringLiteral("no sentence");
    }
    const QString outcome = Testing::sentenceOutcome(*hovered.sentence, target.sentence);
    if (!Testing::sentenceIsRight(outcome))
        miss = QStringLiteral("%1: \"%2\"").arg(outcome, *hovered.sentence);
    return outcome;
}

void add(Tally &tally, const std::vector<Target> &targets, const std::vector<Hovered> &hovers, bool sentences)
{
    std::map<QString, int> &run = tally.runs.emplace_back();
    int &shown = tally.shown.emplace_back();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        shown += hovers[i].outcome && reasonOf(*hovers[i].outcome) == QLatin1String("shown");
        QString miss;
        const QString outcome = outcomeOf(targets[i], hovers[i], sentences, miss);
        ++run[outcome];
        auto &[read, hovered] = tally.reads[placeOf(targets[i])];
        read += outcome != QLatin1String("nothing") && outcome != QLatin1String("wrong");
        ++hovered;
        if (!miss.isEmpty())
            tally.misses[miss] << targets[i].word;
        if (sentences)
            tally.sentences[placeOf(targets[i])] << outcome;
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

QString countsText(const std::map<QString, int> &counts)
{
    QStringList parts;
    for (const auto &[outcome, n] : counts)
        parts << QStringLiteral("%1 %2").arg(outcome).arg(n);
    return parts.join(QStringLiteral(", "));
}

void print(const Case &c, std::size_t hovers, const std::vector<Program> &programs, const std::vector<Tally> &tallies)
{
    std::printf("\n%s: %zu hovers a run\n", qPrintable(c.name), hovers);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const Tally &t = tallies[p];
        const QString name = QStringLiteral("  %1, shown").arg(programs[p].name);
        report(qPrintable(name), hovers * t.runs.size(), t.events, [](const QString &) { return true; });
        for (std::size_t run = 0; run < t.runs.size(); ++run)
            std::printf("    run %zu: %s (shown %d)\n", run + 1, qPrintable(countsText(t.runs[run])), t.shown[run]);
        for (const auto &[miss, words] : t.misses)
            std::printf("    %s: %s\n", qPrintable(miss), qPrintable(withCounts(words)));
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
                more << QStringLiteral("%1 %2 against %3 of %4")
                            .arg(std::get<2>(key))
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
            differ << QStringLiteral("%1: %2 | %3").arg(std::get<2>(key), withCounts(outcomes), withCounts(theirs));
    }
    std::printf(
        "  sentences recorded otherwise (%s | %s): %s\n", qPrintable(programs[0].name), qPrintable(programs[1].name),
        differ.isEmpty() ? "none" : qPrintable(QStringLiteral("\n    ") + differ.join(QStringLiteral("\n    "))));
}

// The row-start cases: a terminal showing `rowText` under the rows the terminal tells its cells by.
Case rowStarts(const QString &name, const QString &program, const QStringList &arguments)
{
    return {name, [=](std::vector<Target> &targets, QString &why) -> std::shared_ptr<void> {
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                // QTerminal's settings in a folder of their own, so that it starts with its defaults
                // but one: the size it shows over its rows for a while after it opens would hide
                // some of them as they are found.
                auto config = std::make_shared<QTemporaryDir>();
                environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config->path());
                QDir().mkpath(config->filePath(QStringLiteral("qterminal.org")));
                QFile settings(config->filePath(QStringLiteral("qterminal.org/qterminal.ini")));
                if (settings.open(QIODevice::WriteOnly))
                    settings.write("[General]\nshowTerminalSizeHint=false\n");
                settings.close();
                auto terminal = std::make_shared<TerminalWindow>();
                const auto compose = [](int columns) {
                    // A row that fills every column tells the cells' width; the rows after it are
                    // the text's.
                    QStringList lines = TerminalWindow::brokenWords(columns, {{QStringLiteral("sunflower"), 3}});
                    return lines
                        + rowsOf(QString::fromUtf8(rowText), {columns - 2, columns * 2 / 3, columns - 7, columns / 2},
                                 12);
                };
                if (!terminal->start(program, arguments, compose, environment)) {
                    why = terminal->error();
                    return nullptr;
                }
                for (const TerminalWindow::Word &word : terminal->words()) {
                    if (word.column == 0 && word.row > 0 && !word.isHalf())
                        targets.push_back({word.text, word.points()[1], {}});
                }
                return std::make_shared<std::pair<std::shared_ptr<TerminalWindow>, std::shared_ptr<QTemporaryDir>>>(
                    terminal, config);
            }};
}

std::vector<Case> screenTextCases(int repeats)
{
    std::vector<Case> cases;
    cases.push_back({QStringLiteral("screen text (capture + recognition)"),
                     [=](std::vector<Target> &targets, QString &why) -> std::shared_ptr<void> {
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
                                                  {}});
                         }
                         for (int i = 0; i < repeats && !words.empty(); ++i)
                             targets.push_back(words[std::size_t(i) % words.size()]);
                         return painted;
                     }});
    cases.push_back({QStringLiteral("screen text in xterm"),
                     [=](std::vector<Target> &targets, QString &why) -> std::shared_ptr<void> {
                         const QStringList rows = rowsOf(QString::fromUtf8(sentences), {80}, 100);
                         auto terminal = std::make_shared<Xterm>();
                         if (!terminal->start(80, int(rows.size()) + 2, QPoint(0, 0), rows)) {
                             why = QStringLiteral("xterm did not start");
                             return nullptr;
                         }
                         // At the centre of the word's cells, on its row's seventh line of pixels.
                         const std::vector<Xterm::Word> &words = terminal->words();
                         for (int i = 0; i < repeats; ++i) {
                             const QRect box = words[std::size_t(i) % words.size()].box;
                             targets.push_back({words[std::size_t(i) % words.size()].text,
                                                QPoint(box.left() + box.width() / 2, box.top() + 6),
                                                {}});
                         }
                         return terminal;
                     }});
    cases.push_back(rowStarts(QStringLiteral("row starts in QTerminal at x = 0"), QStringLiteral("qterminal"),
                              {QStringLiteral("-geometry"), QStringLiteral("600x560+0+0")}));
    cases.push_back(rowStarts(QStringLiteral("row starts in QTerminal at x = 200"), QStringLiteral("qterminal"),
                              {QStringLiteral("-geometry"), QStringLiteral("600x560+200+0")}));
    cases.push_back(rowStarts(QStringLiteral("row starts in urxvt"), QStringLiteral("urxvt"),
                              {QStringLiteral("-geometry"), QStringLiteral("80x24+0+0")}));
    cases.push_back(rowStarts(QStringLiteral("row starts in xterm"), QStringLiteral("xterm"),
                              {QStringLiteral("-u8"), QStringLiteral("-geometry"), QStringLiteral("80x24+0+0")}));
    // Where its words are comes over accessibility, on a thread of its own.
    const auto softWrapped = [](const QString &name, const QString &program) -> Case {
        return {name,
                [program](std::vector<Target> &targets, QString &why) -> std::shared_ptr<void> {
                    auto worker = std::make_shared<WorkerThread>();
                    auto editor = std::make_shared<RealApplication>();
                    const bool started = editor->start(
                        program, {}, true,
                        [&](const std::function<void()> &job) {
                            worker->run([&] {
                                job();
                                return true;
                            });
                        },
                        {}, editorText);
                    if (!started) {
                        why = editor->error();
                        return nullptr;
                    }
                    for (const RealApplication::Word &word : editor->words())
                        targets.push_back({word.text, word.box.center(), word.sentence});
                    return std::make_shared<std::pair<std::shared_ptr<WorkerThread>, std::shared_ptr<RealApplication>>>(
                        worker, editor);
                },
                true};
    };
    cases.push_back(softWrapped(QStringLiteral("soft-wrapped sentences in KWrite"), QStringLiteral("kwrite")));
    cases.push_back(softWrapped(QStringLiteral("soft-wrapped sentences in Kate"), QStringLiteral("kate")));
    return cases;
}

// Runs the screen-text cases with each program in turn, `runs` times; false when a program did not
// start or a case showed no hover.
bool compare(const std::vector<Program> &programs, int runs, const QString &only, XTestInjector &input,
             Display *display)
{
    bool everyCaseShown = true;
    QStringList summary;
    for (const Case &c : screenTextCases(100)) {
        if (!only.isEmpty() && !c.name.contains(only, Qt::CaseInsensitive))
            continue;
        std::vector<Tally> tallies(programs.size());
        std::size_t hovers = 0;
        for (int run = 0; run < runs; ++run) {
            std::vector<Target> targets;
            QString why;
            const std::shared_ptr<void> window = c.open(targets, why);
            if (!window || targets.empty()) {
                std::printf("\n%s: %s\n", qPrintable(c.name), why.isEmpty() ? "nothing to hover" : qPrintable(why));
                everyCaseShown = false;
                break;
            }
            hovers = targets.size();
            std::fprintf(stderr, "%s, run %d: %zu hovers\n", qPrintable(c.name), run + 1, hovers);
            for (std::size_t p = 0; p < programs.size(); ++p) {
                const auto hovered = hoverWith(programs[p], input, display, targets, c.sentences, tallies[p].events);
                if (!hovered)
                    return false;
                add(tallies[p], targets, *hovered, c.sentences);
            }
        }
        if (tallies.front().runs.empty())
            continue;
        print(c, hovers, programs, tallies);
        // The program under test shows something in every case; the one it is compared with may not.
        everyCaseShown &= std::any_of(tallies.front().shown.begin(), tallies.front().shown.end(),
                                      [](int shown) { return shown > 0; });
        QStringList figures;
        for (std::size_t p = 0; p < programs.size(); ++p) {
            std::map<QString, int> counts;
            for (const auto &run : tallies[p].runs) {
                for (const auto &[outcome, n] : run)
                    counts[outcome] += n;
            }
            int shown = 0;
            for (const int n : tallies[p].shown)
                shown += n;
            figures << QStringLiteral("%1 %2 (shown %3)").arg(programs[p].name, countsText(counts)).arg(shown);
        }
        summary << QStringLiteral("  %1, %2 hovers: %3")
                       .arg(c.name)
                       .arg(hovers * tallies.front().runs.size())
                       .arg(figures.join(QStringLiteral(" | ")));
        std::fflush(stdout);
    }
    std::printf("\nOver all runs:\n%s\n", qPrintable(summary.join(u'\n')));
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
    const int runs = runsOption.isEmpty() ? (against.isEmpty() ? 1 : 2) : std::max(1, runsOption.toInt());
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
