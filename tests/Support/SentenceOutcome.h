#pragma once

// How a sentence read from the screen stands to the sentence its word is in: whole, a piece of it
// marked with "…" exactly where the read stops short of its ends, or not right. Only letters and
// digits are compared: the engine reads no emoji, may take a stop for a comma or a letter's case for
// the other, and may run two short words together.

#include <QChar>
#include <QRegularExpression>
#include <QString>

namespace Lumivox::Testing {

inline QString sentenceOutcome(const QString &read, const QString &sentence)
{
    const QChar ellipsis(0x2026);
    const bool before = read.startsWith(ellipsis);
    const bool after = read.size() > 1 && read.endsWith(ellipsis);
    const auto bare = [](QString text) {
        static const QRegularExpression others(QStringLiteral("[^\\p{L}\\p{N}]"));
        return text.remove(others).toLower();
    };
    const QString shown = bare(read.mid(before ? 1 : 0, read.size() - before - after));
    const QString whole = bare(sentence);
    const qsizetype at = whole.indexOf(shown);
    if (at < 0 || shown.isEmpty()) {
        static const QRegularExpression digits(QStringLiteral("\\d"));
        return shown.contains(digits) && !whole.contains(digits) ? QStringLiteral("holding gutter text")
                                                                 : QStringLiteral("wrong: not the sentence");
    }
    const bool cutBefore = at > 0;
    const bool cutAfter = at + shown.size() < whole.size();
    if ((cutBefore && !before) || (cutAfter && !after))
        return QStringLiteral("cut without a mark");
    if (before != cutBefore || after != cutAfter)
        return QStringLiteral("wrong: a mark where it is not cut");
    return before || after ? QStringLiteral("marked where cut") : QStringLiteral("whole");
}

inline bool sentenceIsRight(const QString &outcome)
{
    return outcome == QLatin1String("whole") || outcome == QLatin1String("marked where cut");
}

} // namespace Lumivox::Testing
