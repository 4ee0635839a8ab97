#include "Support/Xterm.h"

#include "Support/FixtureProcess.h"
#include "Support/RunningLumivox.h"
#include "Support/TestSupport.h"
#include "Support/XTestInjector.h"

#include <QFile>
#include <QRegularExpression>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Lumivox::Testing {

namespace {

// How many pixels of the rectangle are dark: xterm draws black glyphs on white.
int inkIn(Display *d, const QRect &r)
{
    XImage *image =
        XGetImage(d, DefaultRootWindow(d), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int ink = 0;
    for (int y = 0; y < r.height(); ++y) {
        for (int x = 0; x < r.width(); ++x)
            ink += (XGetPixel(image, x, y) & 0xff) < 0x80;
    }
    XDestroyImage(image);
    return ink;
}

// Some pixel of the rectangle is dark.
bool hasInk(Display *d, const QRect &r)
{
    XImage *image =
        XGetImage(d, DefaultRootWindow(d), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool ink = false;
    for (int y = 0; y < r.height() && !ink; ++y) {
        for (int x = 0; x < r.width() && !ink; ++x)
            ink = (XGetPixel(image, x, y) & 0xff) < 0x80;
    }
    XDestroyImage(image);
    return ink;
}

} // namespace

Xterm::~Xterm()
{
    endProcess(m_process);
}

bool Xterm::start(int columns, int rows, QPoint at, const QStringList &lines, std::optional<QPoint> cursor)
{
    QFile file(m_dir.filePath(QStringLiteral("lines.txt")));
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly))
        return false;
    file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    file.close();

    m_words.clear();
    static const QRegularExpression wordPattern(QStringLiteral("[\\w']+"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    const QPoint origin = at + QPoint(border, border);
    int textRows = 0;
    for (const QString &line : lines)
        textRows += std::max(1, int(line.size() + columns - 1) / columns);
    // The lines, an empty one and the cursor's row: what does not fit has scrolled off the top.
    const int scrolled = std::max(0, textRows + 2 - rows);
    int row = -scrolled;
    for (const QString &line : lines) {
        for (auto m = wordPattern.globalMatch(line); m.hasNext();) {
            const auto match = m.next();
            for (int cell = int(match.capturedStart()); cell < int(match.capturedEnd());) {
                const int end = std::min(int(match.capturedEnd()), (cell / columns + 1) * columns);
                if (row + cell / columns >= 0)
                    m_words.push_back({match.captured(),
                                       QRect(origin.x() + cellWidth * (cell % columns),
                                             origin.y() + cellHeight * (row + cell / columns), cellWidth * (end - cell),
                                             cellHeight)});
                cell = end;
            }
        }
        row += std::max(1, int(line.size() + columns - 1) / columns);
    }
    if (m_words.empty())
        return false;

    m_process.start(
        QStringLiteral("xterm"),
        {QStringLiteral("-u8"), QStringLiteral("-geometry"),
         QStringLiteral("%1x%2+%3+%4").arg(columns).arg(rows).arg(at.x()).arg(at.y()), QStringLiteral("-e"),
         QStringLiteral("sh"), QStringLiteral("-c"),
         cursor
             ? QStringLiteral("cat \"$0\"; printf '\\033[%1;%2H'; sleep 600").arg(cursor->y() + 1).arg(cursor->x() + 1)
             : QStringLiteral("cat \"$0\"; echo; sleep 600"),
         file.fileName()});
    if (!m_process.waitForStarted(10000))
        return false;
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    // Mapped, and the last word drawn: a terminal that has just mapped shows its ground alone.
    const bool drawn = spinUntil(
        [&] {
            const auto frames = windowsOf(d, m_process.processId());
            if (frames.empty())
                return false;
            m_frame = frames.front();
            // A block cursor, filled or hollow, inks its cell's top row, where no letter reaches (the
            // window's own border may put the cell a pixel lower than counted here).
            return hasInk(d, m_words.back().box)
                && (!cursor
                    || hasInk(d,
                              QRect(origin + QPoint(cursor->x() * cellWidth, cursor->y() * cellHeight),
                                    QSize(cellWidth, 2))));
        },
        std::chrono::seconds(30));
    XCloseDisplay(d);
    if (cursor)
        m_cursor =
            QRect(origin + QPoint(cursor->x() * cellWidth, cursor->y() * cellHeight), QSize(cellWidth, cellHeight));
    return drawn;
}

bool Xterm::focusUntilCursorFilled()
{
    if (!m_cursor)
        return false;
    XTestInjector pointer;
    if (!pointer.ok())
        return false;
    pointer.moveTo(m_frame.center().x(), m_frame.bottom() - 8);
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    // Filled: most of its cell (a pixel further in, for the window's border) is ink.
    const QRect cell = m_cursor->translated(1, 1);
    const bool filled =
        spinUntil([&] { return inkIn(d, cell) * 2 > cell.width() * cell.height(); }, std::chrono::seconds(10));
    XCloseDisplay(d);
    return filled;
}

} // namespace Lumivox::Testing
