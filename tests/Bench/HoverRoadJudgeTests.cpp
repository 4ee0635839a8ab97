// The hover bench's judgement of a recorded sentence, on the readings issue reports have shown: the
// bench's figures of line numbers, cursor artefacts, glued words and stray marks come from it.

#include "../../bench/HoverRoadJudge.h"

#include <gtest/gtest.h>

using namespace Lumivox::Bench;

TEST(HoverRoadJudge, ClassesEachReadingOfASentence)
{
    const QString friendSentence = QStringLiteral("My friend reads a good book every evening.");
    const QString rows = QStringLiteral("Rain fell all afternoon. Keep the receipt.");
    const struct
    {
        const char *read;
        QString truth;
        QString context;
        bool besideCursor;
        QString expected;
    } cases[] {
        {"My friend reads a good book every evening.", friendSentence, friendSentence, false, wholeSentence},
        // Case and a comma for a full stop are not counted.
        {"my friend reads a good book every evening,", friendSentence, friendSentence, false, wholeSentence},
        {"…reads a good book every evening.", friendSentence, friendSentence, false, markedWhereCut},
        {"My friend reads a good…", friendSentence, friendSentence, false, markedWhereCut},
        {"reads a good book every evening.", friendSentence, friendSentence, false, cutWithoutMark},
        {"…My friend reads a good book every evening.", friendSentence, friendSentence, false, strayMark},
        {"My friend reads a good book every evening.…", friendSentence, friendSentence, false, strayMark},
        {"2 The garden fence is broken again.", QStringLiteral("The garden fence is broken again."),
         QStringLiteral("The garden fence is broken again."), false, lineNumber},
        {"…4Pilar bought a sink.", QStringLiteral("Pilar bought a sink."), QStringLiteral("Pilar bought a sink."),
         false, lineNumber},
        {"Children love wellknown stories.", QStringLiteral("Children love well known stories."),
         QStringLiteral("Children love well known stories."), false, gluedWord},
        {"The fjirl sings a song.", QStringLiteral("The girl sings a song."), QStringLiteral("The girl sings a song."),
         true, cursorArtefact},
        {"The fjirl sings a song.", QStringLiteral("The girl sings a song."), QStringLiteral("The girl sings a song."),
         false, wrongSentence},
        // A word the cursor hides, dropped without a mark.
        {"My reads a good book every evening.…", friendSentence, friendSentence, true, cursorArtefact},
        // Past a sentence's end into the next: wrong, but no cursor's doing.
        {"Rain fell all afternoon, Keep the receipt,", QStringLiteral("Keep the receipt."), rows, true, wrongSentence},
        {"", friendSentence, friendSentence, false, wrongSentence},
    };
    for (const auto &c : cases)
        EXPECT_EQ(judgeSentence(QString::fromUtf8(c.read), c.truth, c.context, c.besideCursor), c.expected) << c.read;
}

TEST(HoverRoadJudge, HoldsASentencesMarksAgainstTheText)
{
    const QString ink = QStringLiteral("He kept a diary in green ink, with notes on the wind; the tides came later.");
    const QString dashes = QStringLiteral("He wrote a comma - and a dash — alike.");
    const struct
    {
        const char *read;
        QString text;
        bool differs;
        bool foreign;
    } cases[] {
        // Cut and marked where cut, a dash for a dash: as the text.
        {"…green ink, with notes on the wind;…", ink, false, false},
        {"…a comma — and a dash – alike.", dashes, false, false},
        {"…green ink. with notes on the wind;…", ink, true, false},
        {"…notes on the wind: the tides came later.", ink, true, false},
        {"…green ink with notes…", ink, true, false},
        // Cut where a mark stands: the mark may go with the words left out.
        {"…green ink…", ink, false, false},
        {"…the tides came later,", ink, true, false},
        // A mark of no text near there, as an editor's minimap gives it.
        {"…the tides came later. —…", ink, false, true},
        // Read wrong, a sentence is not judged by its marks.
        {"He kept a diary in green lnk — with", ink, false, false},
    };
    for (const auto &c : cases) {
        const MarksJudged judged = judgeMarks(QString::fromUtf8(c.read), c.text);
        EXPECT_EQ(judged.differs, c.differs) << c.read;
        EXPECT_EQ(judged.foreign, c.foreign) << c.read;
    }
    const QStringList sentences {QStringLiteral("…the tides came later.")};
    EXPECT_TRUE(rowReadInto(QStringLiteral("the wind; the tides came"), sentences));
    EXPECT_FALSE(rowReadInto(QStringLiteral("the harbour at dawn"), sentences));
}
