#pragma once

// How the hover bench judges a sentence recorded with a word against the sentence the word stands
// in, word by word: whole; marked "…" exactly where it stops short; cut without a mark; with a
// mark where nothing is cut (before a first word that starts the sentence, after its last); holding
// a number the sentence has not (an editor's line number); two of its words glued into one; or
// otherwise wrong, which beside a text cursor, unless it is a run of the words around the sentence
// (a sentence's end missed), is the cursor read as ink. Words are compared without
// regard to case and marks: a comma for a full stop is not counted here, but by judgeMarks, which
// holds the marks between a sentence's words against the text's.

#include <QChar>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace Lumivox::Bench {

inline const QString wholeSentence = QStringLiteral("whole");
inline const QString markedWhereCut = QStringLiteral("marked where cut");
inline const QString cutWithoutMark = QStringLiteral("cut without a mark");
inline const QString lineNumber = QStringLiteral("line number");
inline const QString cursorArtefact = QStringLiteral("cursor artefact");
inline const QString gluedWord = QStringLiteral("glued word");
inline const QString strayMark = QStringLiteral("stray mark");
inline const QString wrongSentence = QStringLiteral("wrong sentence");
inline const QString noSentence = QStringLiteral("no sentence");

// Every outcome, in the order the bench prints them.
inline const QStringList sentenceOutcomes {wholeSentence, markedWhereCut, cutWithoutMark, lineNumber, cursorArtefact,
                                           gluedWord,     strayMark,      wrongSentence,  noSentence};

inline bool isFault(const QString &outcome)
{
    return outcome == lineNumber || outcome == cursorArtefact || outcome == gluedWord || outcome == strayMark;
}

// A word: letters and digits, with an apostrophe inside.
inline const QRegularExpression &wordPattern()
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+(?:['\u2019][\\p{L}\\p{N}]+)*"));
    return word;
}

inline QStringList wordsOf(const QString &text)
{
    QStringList words;
    for (auto it = wordPattern().globalMatch(text); it.hasNext();)
        words << it.next().captured().toLower();
    return words;
}

// Whether `part` is a run of `words`.
inline bool holdsRun(const QStringList &words, const QStringList &part)
{
    for (qsizetype k = 0; k + part.size() <= words.size(); ++k) {
        if (words.mid(k, part.size()) == part)
            return true;
    }
    return false;
}

// `read`: the sentence recorded; `truth`: the sentence the word stands in; `context`: the line or
// paragraph that holds it (a read that runs on into a neighbouring sentence is wrong, but no
// cursor's doing); `besideCursor`: a text cursor stands in or beside one of its words.
inline QString judgeSentence(QString read, const QString &truth, const QString &context, bool besideCursor)
{
    const QChar ellipsis(0x2026);
    read = read.trimmed();
    const bool markBefore = read.startsWith(ellipsis);
    const bool markAfter = read.size() > 1 && read.endsWith(ellipsis);
    const QStringList r = wordsOf(read);
    const QStringList t = wordsOf(truth);
    if (r.isEmpty())
        return wrongSentence;
    for (qsizetype k = 0; k + r.size() <= t.size(); ++k) {
        if (t.mid(k, r.size()) != r)
            continue;
        const bool cutBefore = k > 0;
        const bool cutAfter = k + r.size() < t.size();
        if ((cutBefore && !markBefore) || (cutAfter && !markAfter))
            return cutWithoutMark;
        if ((markBefore && !cutBefore) || (markAfter && !cutAfter))
            return strayMark;
        return cutBefore || cutAfter ? markedWhereCut : wholeSentence;
    }
    static const QRegularExpression digit(QStringLiteral("\\d"));
    if (!truth.contains(digit) && read.contains(digit))
        return lineNumber;
    // Two neighbours of the sentence read as one word.
    for (const QString &w : r) {
        for (qsizetype k = 0; k + 1 < t.size(); ++k) {
            if (!t.contains(w) && w.startsWith(t[k]) && w.size() > t[k].size()) {
                QString joined = t[k];
                for (qsizetype j = k + 1; j < t.size() && joined.size() < w.size(); ++j)
                    joined += t[j];
                if (joined == w)
                    return gluedWord;
            }
        }
    }
    return besideCursor && !holdsRun(wordsOf(context), r) ? cursorArtefact : wrongSentence;
}

// A text's words, lower-case, and the marks around them: gaps[i] holds the marks before words[i],
// the last gap those after the last word. Each mark is one character: the dashes are one mark,
// as a terminal's font may draw them alike; "…" marks a cut, not the text, and is left out.
struct MarkedWords
{
    QStringList words;
    QStringList gaps;
};

inline MarkedWords markedWordsOf(const QString &text)
{
    const auto marksIn = [&](qsizetype from, qsizetype to) {
        QString marks;
        for (qsizetype i = from; i < to; ++i) {
            const QChar c = text[i];
            if (c.isSpace() || c == QChar(0x2026))
                continue;
            marks += c.category() == QChar::Punctuation_Dash || c == QChar(0x2212) ? QChar(u'-') : c;
        }
        return marks;
    };
    MarkedWords out;
    qsizetype end = 0;
    for (auto it = wordPattern().globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out.gaps << marksIn(end, match.capturedStart());
        out.words << match.captured().toLower();
        end = match.capturedEnd();
    }
    out.gaps << marksIn(end, text.size());
    return out;
}

// How the marks of a recorded sentence stand against the text's. `differs`: between its words, or
// after its last, they are not the text's marks there (a comma read as a full stop, a semicolon
// as a colon, a mark dropped or added); where it is cut a dropped mark does not count, as that
// mark stands between its word and the next, which the sentence left out. `foreign`: it adds a
// mark the text has nowhere near there (within two words), such as a dash an editor's minimap
// gives; that mark is not also counted as differing. A sentence whose words are no run of the
// text's is not judged by its marks: it is wrong already (judgeSentence), and its marks may well be
// on the screen, in the row it was read from.
struct MarksJudged
{
    bool differs = false;
    bool foreign = false;
};

inline MarksJudged judgeMarks(const QString &read, const QString &truth)
{
    const MarkedWords r = markedWordsOf(read);
    const MarkedWords t = markedWordsOf(truth);
    MarksJudged judged;
    if (r.words.isEmpty())
        return judged;
    for (qsizetype k = 0; k + r.words.size() <= t.words.size(); ++k) {
        if (t.words.mid(k, r.words.size()) != r.words)
            continue;
        for (qsizetype i = 0; i < r.gaps.size(); ++i) {
            // The marks read there that the text has there are right; of the others, each that
            // stands for a mark of the text is read otherwise, and the rest are added: a mark of
            // the text's near there, or else one not on the screen.
            QString missing = t.gaps[k + i];
            QString extra;
            for (const QChar c : r.gaps[i]) {
                if (const qsizetype at = missing.indexOf(c); at >= 0)
                    missing.remove(at, 1);
                else
                    extra += c;
            }
            QString near;
            for (qsizetype j = std::max<qsizetype>(0, k + i - 2); j <= std::min(t.gaps.size() - 1, k + i + 2); ++j)
                near += t.gaps[j];
            const qsizetype otherwise = std::min(extra.size(), missing.size());
            const bool atCut = i == 0 || (i + 1 == r.gaps.size() && k + r.words.size() < t.words.size());
            judged.differs |= otherwise > 0 || (!atCut && missing.size() > otherwise);
            for (qsizetype e = otherwise; e < extra.size(); ++e) {
                const bool foreign = !near.contains(extra[e]);
                judged.foreign |= foreign;
                judged.differs |= !foreign;
            }
        }
        return judged;
    }
    return judged;
}

// Whether a row was read into one of the sentences: one holds a run of the row's words, three of
// them or all where it has fewer (one common word is no sign of its row).
inline bool rowReadInto(const QString &row, const QStringList &sentences)
{
    const QStringList words = wordsOf(row);
    const qsizetype run = std::min<qsizetype>(3, words.size());
    if (run == 0)
        return false;
    for (const QString &sentence : sentences) {
        const QStringList read = wordsOf(sentence);
        for (qsizetype k = 0; k + run <= words.size(); ++k) {
            if (holdsRun(read, words.mid(k, run)))
                return true;
        }
    }
    return false;
}

} // namespace Lumivox::Bench
