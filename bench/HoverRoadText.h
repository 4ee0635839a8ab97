#pragma once

// The text the hover bench shows in its terminals and editors: prose of its own, none of it the
// tests' or earlier benches' sentences, laid out for each window's width as it comes. A terminal's
// text is composed for its columns and rows from long lines that the terminal wraps where their
// letters fall (at a space or inside a word), lines that fill a row exactly and short lines that
// end in other marks; which words end up at a row's start is left to the width, not chosen.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace Lumivox::Bench {

// Long lines: a terminal wraps each over two or three rows.
inline const QStringList longLines {
    QStringLiteral("Snow had closed the pass by noon, so the little train waited at the upper station while its "
                   "driver shared a pot of coffee with the signalman and two hikers studied a crumpled map."),
    QStringLiteral("Every spring the orchard keepers walk between the rows with ladders and baskets, checking each "
                   "branch for frost before the blossoms open. Their dogs sleep beside the cider press."),
    QStringLiteral("The museum guard knew every painting by heart. He stopped beside a stormy seascape each morning, "
                   "nodded at the drowning sailors, and then continued his slow round through the silent galleries!"),
    QStringLiteral("Would the ferry run tomorrow? Nobody at the ticket office could say, because the forecast kept "
                   "changing and the captain refused to answer his telephone after supper."),
    QStringLiteral("My grandmother kept bees behind the church wall, and every autumn she carried jars of dark honey "
                   "to the market in a wheelbarrow painted bright yellow."),
    QStringLiteral("Underneath the bridge a violinist practised scales for hours, ignoring the joggers, the cyclists "
                   "and the occasional pigeon that landed on his open case."),
    QStringLiteral("The library opens late on Thursdays. Students crowd the reading room until midnight, whispering "
                   "over borrowed notes while the radiators knock and hiss like tired engines."),
    QStringLiteral("Astronomers at the observatory counted seven meteors before clouds rolled across the summit and "
                   "hid the whole sky for the rest of the night."),
    QStringLiteral("Carpenters rebuilt the mill wheel from the trunk of a fallen oak, and when the stream finally "
                   "turned it again the whole village gathered on the bank to cheer."),
    QStringLiteral("Which road leads to the lake? A farmer pointed past the barn with his pipe, then warned us about "
                   "the bull that grazes near the gate."),
    QStringLiteral("Tomatoes ripened so quickly that summer that the cook made soup, sauce, chutney and salad until "
                   "the pantry shelves bent under the weight of glass jars."),
    QStringLiteral("A lighthouse keeper once wrote letters to strangers and sealed them in bottles; decades later, a "
                   "schoolteacher found one tangled in seaweed on a distant beach."),
};

// Short sentences: lines of their own, and rows filled exactly by a few of them.
inline const QStringList shortSentences {
    QStringLiteral("Quiet please."),
    QStringLiteral("The kettle is boiling!"),
    QStringLiteral("Where are my gloves?"),
    QStringLiteral("Bring an umbrella."),
    QStringLiteral("The garden gate creaks."),
    QStringLiteral("Owls hunt at dusk."),
    QStringLiteral("Nobody answered the door."),
    QStringLiteral("Ask the baker first."),
    QStringLiteral("Our neighbours sold their piano."),
    QStringLiteral("Rain fell all afternoon."),
    QStringLiteral("How cold is the river?"),
    QStringLiteral("Pack warm socks!"),
    QStringLiteral("Swallows nest under the roof."),
    QStringLiteral("The choir sang beautifully."),
    QStringLiteral("Turn left at the fountain."),
    QStringLiteral("Keep the receipt."),
    QStringLiteral("Grandfather repaired the clock."),
    QStringLiteral("Are the shops open today?"),
    QStringLiteral("Thunder rolled over the hills."),
    QStringLiteral("Clean brushes dry faster."),
    QStringLiteral("Foxes visited the bins again."),
    QStringLiteral("Lemons grow in pots here."),
    QStringLiteral("Dinner is almost ready!"),
    QStringLiteral("Wolves howled near the farm."),
    QStringLiteral("Sailing boats crossed the bay."),
    QStringLiteral("The parcel arrived early."),
    QStringLiteral("Visitors must sign the book."),
    QStringLiteral("Wooden floors need polish."),
    QStringLiteral("Someone left the tap running!"),
    QStringLiteral("Is this seat taken?"),
};

// A terminal's first line: its first word is a word that is also written lower-case.
inline const QStringList topLines {
    QStringLiteral("Candles flickered along the canal."),
    QStringLiteral("Pebbles rattled under the wheels."),
    QStringLiteral("Shutters banged in the wind."),
    QStringLiteral("Kites drifted above the dunes."),
};

// What a terminal shows on its last row when the text reaches it.
inline const QString bottomLine = QStringLiteral("Gardeners trimmed the hedges");

// Documents for the editors: paragraphs, each a line of sentences an editor wraps across rows.
inline const std::vector<std::vector<QStringList>> documents {
    {
        {QStringLiteral("Fog rolled in from the estuary just after dawn."),
         QStringLiteral("Fishermen waited on the jetty, sipping tea from dented flasks while the gulls argued over "
                        "scraps of bait that had fallen between the planks.")},
        {QStringLiteral("Nobody expected the ferry before noon."),
         QStringLiteral("When its horn finally sounded, children ran along the sea wall waving scarves and shouting "
                        "the names of relatives they hoped to see on deck!")},
        {QStringLiteral("Which cabin belongs to the captain?")},
        {QStringLiteral("Later the harbour master counted the passengers twice, frowned at his clipboard, and "
                        "announced that three travellers had stayed aboard to finish their breakfast."),
         QStringLiteral("Everyone laughed.")},
    },
    {
        {QStringLiteral("Our cousin opened a bicycle workshop beside the old cinema."),
         QStringLiteral("Customers bring punctured tyres, rusty chains and squeaking brakes, and he repairs them while "
                        "telling long stories about mountain races he never quite won.")},
        {QStringLiteral("Business is good."),
         QStringLiteral("Last winter he hired an apprentice who paints every finished frame in colours nobody would "
                        "choose for themselves.")},
    },
    {
        {QStringLiteral("Beekeepers gathered in the village hall to compare their summer harvests."),
         QStringLiteral("Tables groaned under jars of clover honey, heather honey and a strange dark honey that "
                        "tasted faintly of chestnuts.")},
        {QStringLiteral("The judges took their time."),
         QStringLiteral("Finally a retired postman won the prize, and he celebrated by buying everyone a slice of "
                        "lemon cake!")},
    },
    {
        {QStringLiteral("Pilots listened carefully as the instructor explained the new landing procedure."),
         QStringLiteral("Crosswinds at the coastal airfield can change within minutes, so every approach must be "
                        "flown with patience and a steady hand.")},
        {QStringLiteral("Questions came afterwards."),
         QStringLiteral("One student asked whether seagulls ever collide with the aircraft, and the whole room "
                        "laughed nervously.")},
        {QStringLiteral("After lunch the weather improved."),
         QStringLiteral("Two small planes took off towards the islands, their shadows racing across the wet "
                        "fields while a farmer on a tractor stopped to watch them climb.")},
    },
};

// A second set, shown only by the layouts added later, so that their fonts and widths meet prose
// no earlier layout showed: commas, semicolons, colons and dashes inside rows and, as the width
// falls, at their ends. A terminal's dash is the one people type there (" - "); an editor's is a
// typographic one.
inline const QStringList laterLongLines {
    QStringLiteral("The potter shaped twelve bowls before lunch; by evening only nine had survived the kiln, and "
                   "she stacked the broken ones beside the shed for the garden paths."),
    QStringLiteral("Three things mattered to the old shepherd: a dry match, a sharp knife, and a pocket of salted "
                   "almonds for the long climb at dawn."),
    QStringLiteral("Our landlord - a patient man with a booming laugh - repainted the stairwell twice, because the "
                   "first green reminded his wife of a hospital corridor."),
    QStringLiteral("Halfway up the hill the bus stopped, the engine coughed, and the driver calmly asked everyone to "
                   "walk the last mile; nobody complained, since the view was splendid."),
    QStringLiteral("She kept every ticket in a biscuit tin: bus passes, cinema stubs, a bill from a seaside cafe, "
                   "and a postcard nobody remembered sending."),
    QStringLiteral("When the power failed, the neighbours gathered in the courtyard with torches and folding chairs; "
                   "someone fetched a guitar, someone else brought pancakes, and the evening became a party."),
    QStringLiteral("The translator paused at one stubborn line - a joke about a goat and a bishop - then gave up, "
                   "wrote a footnote, and went out for a walk along the embankment."),
    QStringLiteral("Bakers start work at four: they light the ovens, weigh the flour, and argue about football until "
                   "the first loaves come out golden and crackling."),
    QStringLiteral("A stray cat adopted the night watchman; each shift it followed him from gate to gate, sat on the "
                   "warm bonnet of his van, and demanded sardines at midnight."),
    QStringLiteral("Nobody could explain why the town clock ran seven minutes fast, but everyone set their watches "
                   "by it anyway - even the stationmaster, who should have known better."),
    QStringLiteral("The expedition carried maps, ropes, two stoves and a small accordion; the accordion, "
                   "surprisingly, proved the most useful thing on the whole journey."),
    QStringLiteral("Rain drummed on the tin roof of the workshop while the apprentice sanded a guitar neck, humming "
                   "along to a radio that found only one station: the shipping forecast."),
};

inline const QStringList laterShortSentences {
    QStringLiteral("Mind the step."),
    QStringLiteral("The paint is still wet!"),
    QStringLiteral("Who borrowed my ladder?"),
    QStringLiteral("Wait here; I will fetch help."),
    QStringLiteral("Feed the goldfish, please."),
    QStringLiteral("The canal froze last night."),
    QStringLiteral("Two choices remain: stay or swim."),
    QStringLiteral("Sparrows bathe in the dust."),
    QStringLiteral("Nobody ate the last biscuit."),
    QStringLiteral("Can you hear the drums?"),
    QStringLiteral("Wipe your boots!"),
    QStringLiteral("Yes, the bus was late again."),
    QStringLiteral("Hang the lantern outside."),
    QStringLiteral("Our dog hates thunder."),
    QStringLiteral("Buy two melons, not three."),
    QStringLiteral("Bread, cheese, olives - enough."),
    QStringLiteral("The letter came at last."),
    QStringLiteral("Hold the rope tightly."),
    QStringLiteral("Bees love lavender."),
    QStringLiteral("Slowly, the mist lifted."),
    QStringLiteral("Where did the summer go?"),
    QStringLiteral("Fold the map carefully."),
    QStringLiteral("Pour the cocoa slowly."),
    QStringLiteral("Snails crossed the path."),
    QStringLiteral("Fetch the spare key!"),
    QStringLiteral("First the soup; then the pie."),
};

inline const QStringList laterTopLines {
    QStringLiteral("Waves crashed against the pier."),
    QStringLiteral("Bells rang across the square."),
    QStringLiteral("Leaves gathered in the gutter."),
    QStringLiteral("Lights came on along the quay."),
};

inline const QString laterBottomLine = QStringLiteral("Pigeons strutted along the railings");

inline const std::vector<std::vector<QStringList>> laterDocuments {
    {
        {QStringLiteral("The night train to the coast was half empty."),
         QStringLiteral("A conductor with a silver whistle walked the corridor twice, checking tickets, straightening "
                        "curtains and wishing everyone a quiet journey; by midnight even he was asleep.")},
        {QStringLiteral("Nobody spoke at breakfast."),
         QStringLiteral("Outside, the sea was the colour of pewter \u2014 flat, patient and cold \u2014 and the "
                        "gulls sat on the railings like a jury waiting for a verdict.")},
        {QStringLiteral("Why had we come so early?"),
         QStringLiteral("My sister had a theory: the hotel was cheaper before the season, the beaches emptier, and "
                        "the waiters still polite.")},
    },
    {
        {QStringLiteral("Every Sunday the market square fills with stalls: cheese from the hills, jam from the valley "
                        "and old books that smell of rain.")},
        {QStringLiteral("Bring a basket."),
         QStringLiteral("The bookseller \u2014 a retired pilot with enormous eyebrows \u2014 lets children read for "
                        "free, provided they sit on the steps and turn the pages gently.")},
        {QStringLiteral("Prices are low; quality, they say, is high."),
         QStringLiteral("By noon the stalls fold up and the pigeons take over.")},
    },
    {
        {QStringLiteral("Our choir rehearses in a cold church hall on Tuesday evenings."),
         QStringLiteral("The conductor insists on three things: warm scarves, straight backs and absolute silence "
                        "between pieces.")},
        {QStringLiteral("Last winter the heating failed completely."),
         QStringLiteral("We sang in coats and gloves, our breath rising like steam, and the altos \u2014 always the "
                        "bravest \u2014 kept going long after the tenors had given up.")},
        {QStringLiteral("Was it worth it?"),
         QStringLiteral("Absolutely; the concert in spring was the finest we have ever given.")},
    },
};

// A set of prose for the terminals: long lines, short sentences, first lines and a last row's text.
// `marksAtRowEnds`: its long lines are also chosen so that a few rows end in a mark.
struct Prose
{
    const QStringList &longLines;
    const QStringList &shortSentences;
    const QStringList &topLines;
    const QString &bottomLine;
    bool marksAtRowEnds = false;
};

inline const Prose firstProse {longLines, shortSentences, topLines, bottomLine};
inline const Prose laterProse {laterLongLines, laterShortSentences, laterTopLines, laterBottomLine, true};

// The sentences of a line, each with its offset: a sentence ends after a full stop, an exclamation
// or a question mark that a space or the line's end follows.
inline std::vector<std::pair<qsizetype, QString>> sentencesOf(const QString &line)
{
    std::vector<std::pair<qsizetype, QString>> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const bool end = QStringLiteral(".!?").contains(line[i]) && (i + 1 == line.size() || line[i + 1] == u' ');
        if (end || i + 1 == line.size()) {
            out.emplace_back(start, line.mid(start, i + 1 - start).trimmed());
            start = i + 2;
        }
    }
    return out;
}

// Rows a line takes in a terminal of `columns` (an empty line one).
inline int rowsOf(const QString &line, int columns)
{
    return std::max(1, int(line.size() + columns - 1) / columns);
}

// How many rows after the first start where the terminal wraps the line at a space: the row above
// ends in a blank cell or this one starts with one.
inline int wrapsAtSpaces(const QString &line, int columns)
{
    int wraps = 0;
    for (qsizetype at = columns; at < line.size(); at += columns)
        wraps += line[at - 1] == u' ' || line[at] == u' ';
    return wraps;
}

// How many of the line's rows but its last end in a mark (a comma, a semicolon, a colon, a dash):
// at the last cell, or at the cell before a wrap at a space.
inline int marksAtRowEnds(const QString &line, int columns)
{
    int marks = 0;
    for (qsizetype at = columns; at < line.size(); at += columns) {
        const QString row = line.mid(at - columns, columns).trimmed();
        marks += !row.isEmpty() && QStringLiteral(",;:-").contains(row.back());
    }
    return marks;
}

// A few of `pool`, from `from` on, joined by spaces into a line of exactly `columns` characters;
// none when no choice of them adds up.
inline std::optional<QString> exactLine(const QStringList &pool, qsizetype from, int columns,
                                        const QStringList &excluded)
{
    // Which lengths (each sentence with the space after it) some of the sentences reach, and the
    // last sentence that reached each.
    const int target = columns + 1;
    std::vector<int> by(std::size_t(target + 1), -1);
    std::vector<int> before(std::size_t(target + 1), -1);
    by[0] = -2;
    for (qsizetype k = 0; k < pool.size(); ++k) {
        const qsizetype i = (from + k) % pool.size();
        if (excluded.contains(pool[i]))
            continue;
        const int length = int(pool[i].size()) + 1;
        for (int reach = target; reach >= length; --reach) {
            if (by[std::size_t(reach)] == -1 && by[std::size_t(reach - length)] != -1) {
                by[std::size_t(reach)] = int(i);
                before[std::size_t(reach)] = reach - length;
            }
        }
    }
    if (by[std::size_t(target)] == -1)
        return std::nullopt;
    QStringList parts;
    for (int reach = target; reach > 0; reach = before[std::size_t(reach)])
        parts.prepend(pool[by[std::size_t(reach)]]);
    return parts.join(u' ');
}

// A terminal's text of `prose` for `columns` x `rows`, the `seed`th of its kind: a first line, then
// long lines, a line that fills a row exactly and the line under it, and short lines, in turn, in at
// most `rows` - 3 rows (a blank row, the cursor's, and the last row stay free). Long lines that wrap
// at a space, and inside a word (and, where the prose asks, that end a row in a mark), come first
// until three rows start, or end, so each.
inline QStringList terminalText(const Prose &prose, int columns, int rows, int seed)
{
    const QStringList &longLines = prose.longLines;
    const QStringList &shortSentences = prose.shortSentences;
    const QStringList &topLines = prose.topLines;
    QStringList lines {topLines[seed % topLines.size()]};
    int used = 1;
    const int room = rows - 3;
    qsizetype nextLong = seed * 5;
    qsizetype nextShort = seed * 7;
    QStringList usedShort;
    const auto takeShort = [&] {
        for (qsizetype k = 0; k < shortSentences.size(); ++k) {
            const QString &s = shortSentences[(nextShort + k) % shortSentences.size()];
            if (!usedShort.contains(s)) {
                nextShort += k + 1;
                usedShort << s;
                return s;
            }
        }
        return shortSentences.front();
    };
    int spaceWraps = 0;
    int wordWraps = 0;
    int markEnds = prose.marksAtRowEnds ? 0 : 3;
    for (int turn = 0; used < room; ++turn) {
        QStringList add;
        switch (turn % 3) {
        case 0: {
            // The next long line that fits; while few rows start after a wrap at a space, or after
            // a wrap inside a word, or end in a mark, one that adds such a row.
            std::optional<qsizetype> pick;
            std::optional<qsizetype> fits;
            for (qsizetype k = 0; k < longLines.size() && !pick; ++k) {
                const QString &candidate = longLines[(nextLong + k) % longLines.size()];
                if (lines.contains(candidate) || used + rowsOf(candidate, columns) > room)
                    continue;
                const int atSpaces = wrapsAtSpaces(candidate, columns);
                const int insideWords = rowsOf(candidate, columns) - 1 - atSpaces;
                if ((spaceWraps < 3 && atSpaces > 0) || (wordWraps < 3 && insideWords > 0)
                    || (markEnds < 3 && marksAtRowEnds(candidate, columns) > 0))
                    pick = k;
                else if (!fits)
                    fits = k;
            }
            if (!pick)
                pick = fits;
            if (pick) {
                const QString &line = longLines[(nextLong + *pick) % longLines.size()];
                nextLong += *pick + 1;
                spaceWraps += wrapsAtSpaces(line, columns);
                wordWraps += rowsOf(line, columns) - 1 - wrapsAtSpaces(line, columns);
                markEnds += marksAtRowEnds(line, columns);
                add << line;
            }
            break;
        }
        case 1:
            if (const auto full = exactLine(shortSentences, nextShort, columns, usedShort)) {
                for (const auto &[start, sentence] : sentencesOf(*full))
                    usedShort << sentence;
                add << *full << takeShort();
            }
            break;
        default:
            add << takeShort();
            break;
        }
        int needed = 0;
        for (const QString &line : add)
            needed += rowsOf(line, columns);
        if (add.isEmpty() || used + needed > room) {
            if (turn > 3 * longLines.size())
                break;
            continue;
        }
        lines << add;
        used += needed;
    }
    return lines;
}

} // namespace Lumivox::Bench
