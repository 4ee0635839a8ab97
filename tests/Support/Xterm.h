#pragma once

// xterm showing known lines at a known place, for the tests that read a terminal as screen text. Its
// default font draws 6 x 13 pixel cells inside a 2 pixel border; a line longer than a row runs on
// into the next, so a word the terminal splits over two rows has two boxes, both of that word. The
// cursor waits a row below the text: a block touching a word's letters makes them hard to read.

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace Lumivox::Testing {

class Xterm
{
public:
    struct Word
    {
        QString text;
        /// X11 pixels, root coordinates.
        QRect box;
    };

    static constexpr int cellWidth = 6;
    static constexpr int cellHeight = 13;
    static constexpr int border = 2;

    Xterm() = default;
    Xterm(const Xterm &) = delete;
    Xterm &operator=(const Xterm &) = delete;
    ~Xterm();

    /// Opens a terminal of `columns` x `rows` cells with its corner at `at` (no window manager
    /// moves it) showing `lines`, and waits until the last of them is drawn. False when xterm is
    /// missing or never draws. Lines that need more rows than it has (with an empty row and the
    /// cursor's under them) scroll the first ones off its top.
    /// With `cursor` (a cell: column, row from the top), the cursor waits there instead, a
    /// block on whatever that cell shows.
    bool start(int columns, int rows, QPoint at, const QStringList &lines, std::optional<QPoint> cursor = std::nullopt);

    /// Gives the window the focus (the pointer goes into it) and waits until its cursor is drawn
    /// filled, the letter under it inverted. False when it never is.
    bool focusUntilCursorFilled();

    /// Every word of the lines (letters, digits, apostrophes), a split one once per row it is on, as
    /// far as the terminal shows them.
    const std::vector<Word> &words() const { return m_words; }
    /// The window's frame, border included (X11 pixels).
    QRect frame() const { return m_frame; }

private:
    QProcess m_process;
    QTemporaryDir m_dir;
    std::vector<Word> m_words;
    QRect m_frame;
    std::optional<QRect> m_cursor;
};

} // namespace Lumivox::Testing
