#pragma once

// How the hover bench judges a sentence recorded with a word against the sentence the word stands
// in, word by word: whole; marked "…" exactly where it stops short; cut without a mark; with a
// mark where nothing is cut (before a first word that starts the sentence, after its last); holding
// a number the sentence has not (an editor's line number); two of its words glued into one; or
// otherwise wrong, which beside a text cursor, unless it is a run of the words around the sentence
// (a sentence's end missed), is the cursor read as ink. Words are compared without
// regard to case and marks: a comma for a full stop is not counted here.

#include <QChar>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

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

inline QStringList wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+(?:['\u2019][\\p{L}\\p{N}]+)*"));
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();)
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

} // namespace Lumivox::Bench
