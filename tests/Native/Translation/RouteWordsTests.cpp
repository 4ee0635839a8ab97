// The numbers a route's first pair gives its words, read back by the second pair's stages, on streams
// as the stages write them.

#include "Native/Translation/RouteWords.h"

#include <gtest/gtest.h>

using namespace Lumivox::Native;

TEST(RouteWords, NumbersReadBackAsUserWordsAndNames)
{
    RouteWords words;
    // Content words, names and unknown words get numbers; a mark's blank takes its number in; a
    // superblank and escapes pass untouched.
    QString tagged = QStringLiteral("[\\]x] ^I/prpers<prn><subj><p1><mf><sg>$ ^saw/see<vblex><past>$ "
                                    "[[b]]^Los Angeles/Los Angeles<np><loc><sg>$ \\^ ^and/and<cnjcoo>$ "
                                    "^Nevada/Nevada<np><loc><sg>$ ^the/the<det><def><sp>$ ^zorblax/*zorblax$");
    words.number(tagged);
    EXPECT_EQ(tagged,
              QStringLiteral("[\\]x] ^I/prpers<prn><subj><p1><mf><sg>$ [[w:0]]^saw/see<vblex><past>$ "
                             "[[b; w:1]]^Los Angeles/Los Angeles<np><loc><sg>$ \\^ ^and/and<cnjcoo>$ "
                             "[[w:2]]^Nevada/Nevada<np><loc><sg>$ ^the/the<det><def><sp>$ "
                             "[[w:3]]^zorblax/*zorblax$"));

    // The second pair: a name it splits is one proper noun again, as the user wrote it when the first
    // pair spelled it otherwise, with its own tags when it reads the name as one, the kind of the first
    // pair's otherwise; a word unknown to either pair is the user's word.
    QString second =
        QStringLiteral("[\\]x] [[w:0]]^Vi/Ver<vblex><ifi><p1><sg>$ [[b; w:1]]^Los/el<det><def><m><pl>$ "
                       "[[b; w:1]]^Ángeles/ángel<n><m><pl>$ \\^ ^y/y<cnjcoo>$ [[w:2]]^Nevada/Nevada<np><loc><f><sg>$ "
                       "^la/el<det><def><f><sg>$ [[w:3]]^zorblax/zorblax<n><f><sg>$ [[w:0]]^estera/*estera$");
    words.carry(second);
    EXPECT_EQ(second,
              QStringLiteral("[\\]x] [[w:0]]^Vi/Ver<vblex><ifi><p1><sg>$ "
                             "[[b; w:1]]^Los Angeles/Los Angeles<np><loc>$ \\^ ^y/y<cnjcoo>$ "
                             "[[w:2]]^Nevada/Nevada<np><loc><f><sg>$ ^la/el<det><def><f><sg>$ "
                             "[[w:3]]^zorblax/*zorblax$ [[w:0]]^saw/*saw$"));

    // A name this pair read otherwise translates to itself; a place it read as the same place is its
    // dictionary's to translate; a word the dictionary lacks is the user's word, untranslated.
    QString translated = QStringLiteral("[[w:1]]^Los Angeles<np><loc>/Los Ángeles<np><loc>$ "
                                        "[[w:2]]^Nevada<np><loc><f><sg>/Névada<np><loc><f><sg>$ "
                                        "[[w:0]]^ver<vblex><ifi><p1><sg>/@ver<vblex><ifi><p1><sg>$");
    words.carryTranslations(translated);
    EXPECT_EQ(translated,
              QStringLiteral("[[w:1]]^Los Angeles<np><loc>/Los Angeles<np><loc>$ "
                             "[[w:2]]^Nevada<np><loc><f><sg>/Névada<np><loc><f><sg>$ "
                             "[[w:0]]^ver<vblex><ifi><p1><sg>/@saw<vblex><ifi><p1><sg>$"));
    QString generated = QStringLiteral("[[w:2]]#Nevada[[/]] [[w:0]]#vu[[/]]");
    words.unmarkNames(generated);
    EXPECT_EQ(generated, QStringLiteral("[[w:2]]Nevada[[/]] [[w:0]]#vu[[/]]"));

    // Words the first pair did not know that the second reads as one name exactly as written stay
    // that name, for its transfer to read the sentence as it reads the text; nothing is unrendered.
    RouteWords route;
    QString first = QStringLiteral("^Las/*Las$ ^Vegas/Vegas<np><loc><sg>$ ^was/be<vbser><past>$");
    route.number(first);
    EXPECT_EQ(first, QStringLiteral("[[w:0]]^Las/*Las$ [[w:1]]^Vegas/Vegas<np><loc><sg>$ ^was/be<vbser><past>$"));
    const QString vegas = QStringLiteral("[[w:0; w:1]]^Las Vegas/Las Vegas<np><loc>$ ^era/ser<vbser><pii><p3><sg>$");
    QString next = vegas;
    route.carry(next);
    EXPECT_EQ(next, vegas);
    EXPECT_TRUE(route.unrendered().isEmpty());
}
