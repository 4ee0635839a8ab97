#pragma once

// An installed desktop application opened on a known text inside the private session, for the
// system tests and the benchmark of the word lookup. Where each word is drawn is read from the
// application's own text interface (range extents at the word's offsets, in the application's own
// units), not through the lookup under test, so a lookup that confuses units or elements reads a
// different word than the one expected there. Boxes without height, which some editors give, are
// as high as the distance between two rows, and moved to where the text's first character is drawn.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <vector>

namespace Lumivox::Testing {

class RealApplication
{
public:
    struct Word
    {
        QString text;
        /// The sentence the word stands in, and the word's UTF-16 offset in it.
        QString sentence;
        qsizetype offset = 0;
        /// X11 pixels, root coordinates.
        QRect box;
    };

    /// The known text: three sentences with emoji, a long middle so that the whole text is over
    /// 32,768 code units and the offset unit cannot be told from the counts, and the same three
    /// sentences again.
    static QString knownText();

    RealApplication() = default;
    RealApplication(const RealApplication &) = delete;
    RealApplication &operator=(const RealApplication &) = delete;
    ~RealApplication();

    /// Starts `program` on a copy of the known text (its path is appended to `arguments`) and waits
    /// until the application shows the text on the accessibility bus. `countsUtf16`: whether the
    /// application's offsets are UTF-16 units (Qt) rather than code points. `onWorker` runs a job
    /// on the thread that makes the accessibility requests and returns when it is done. Where an
    /// application shows a bar of its own over the text once it has read it (which moves the text),
    /// `settledWhenShown` names an element of that bar: the words are placed once it is on screen
    /// and the text clear of it. `paragraphs`, each a line of its sentences, stand for the known text
    /// where they are given; their words are then those of every sentence.
    bool start(const QString &program, const QStringList &arguments, bool countsUtf16,
               const std::function<void(const std::function<void()> &)> &onWorker, const QString &settledWhenShown = {},
               const std::vector<QStringList> &paragraphs = {});

    /// Ends the application.
    void stop();

    /// Set before start(): the environment the application runs in (settings of its own).
    void setEnvironment(const QProcessEnvironment &environment) { m_process.setProcessEnvironment(environment); }
    /// Set before start(): documents opened after the known text's, each in a file of its own (a
    /// tabbed editor shows them in tabs of the same window).
    void setOtherDocuments(const std::vector<std::vector<QStringList>> &documents) { m_otherDocuments = documents; }
    /// The text a document of `paragraphs` holds: each paragraph a line of its sentences.
    static QString documentText(const std::vector<QStringList> &paragraphs);
    /// Places the words of the document of `paragraphs` anew, once the application shows it (a tab
    /// brought to the front, a document typed in, a window resized): its words are then these. False,
    /// with error() saying why, when it does not show them within 30 s.
    bool placeWords(const std::vector<QStringList> &paragraphs);
    /// Where the text cursor stands in the document placed last (an offset in the application's own
    /// units); none when the application does not say.
    std::optional<qint64> caretOffset();
    /// Gives the application's largest window the keyboard focus and moves its text cursor to
    /// `offset` (in its own units): to the document's start, then right, a key a character. True
    /// once the application says it stands there.
    bool moveCaret(qint64 offset);
    /// The boxes the application gives its page tabs (a tabbed window's tab labels), in its order.
    std::vector<QRect> pageTabs();

    qint64 pid() const { return m_process.processId(); }
    /// The words of the known sentences (or of the paragraphs) that the application shows, each on one
    /// line.
    const std::vector<Word> &words() const { return m_words; }
    /// Why start() failed.
    const QString &error() const { return m_error; }

private:
    /// Places the words of `sentences` (each with its offset in `text`), as the application shows
    /// `text`; `showingOnly`: in an element on screen, not one hidden behind another.
    bool placeText(const QString &text, const std::vector<std::pair<QString, qsizetype>> &sentences, bool showingOnly);

    QProcess m_process;
    QTemporaryDir m_dir;
    std::vector<Word> m_words;
    QString m_error;
    QString m_program;
    bool m_countsUtf16 = true;
    std::function<void(const std::function<void()> &)> m_onWorker;
    QString m_settledWhenShown;
    std::vector<std::vector<QStringList>> m_otherDocuments;
    // The length of the text placed last, in the application's units: it tells its element.
    qint64 m_count = 0;
};

} // namespace Lumivox::Testing
