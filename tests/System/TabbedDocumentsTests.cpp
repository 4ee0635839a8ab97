// Documents in the tabs of one gedit window, hovered with the real program as a user meets them:
// a window first met with two documents in tabs (the program starts after gedit has them), each
// brought to the front in turn, a new tab typed in, and the program restarted. GTK gives each tab
// the box of its label, not of its page, and keeps the pages behind the one shown in the tree: the
// word read is the one of the page on screen, through accessibility, in every tab and after the
// restart as before it; and a tab's label never shows a word of the document below it. A second
// window opened over the first, at its place and size, is read, never the first one beneath it.

#include "Support/RealApplication.h"
#include "Support/RunningLumivox.h"
#include "Support/WorkerThread.h"
#include "Support/XTestInjector.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <optional>
#include <set>

using namespace Lumivox;
using namespace Lumivox::Testing;
using namespace std::chrono_literals;

namespace {

// Each document a list of paragraphs, each a line of its sentences; every document holds more than
// twenty words of three letters or more, none of them in another document.
const std::vector<QStringList> orchard {
    {QStringLiteral("Patient gardeners plant tulips beside the chapel every autumn."),
     QStringLiteral("Their neighbours gather apples from crooked branches.")},
    {QStringLiteral("Wooden ladders lean against mossy walls while sparrows chatter overhead.")},
};
const std::vector<QStringList> railway {
    {QStringLiteral("Silver trains cross the mountain bridge at noon."),
     QStringLiteral("Tired miners return home singing cheerful songs.")},
    {QStringLiteral("Station clerks stamp tickets quickly whenever passengers hurry towards crowded "
                    "platforms.")},
};
const std::vector<QStringList> typed {
    {QStringLiteral("Curious children swim under a wooden boat."),
     QStringLiteral("Lazy seals doze upon warm rocks near sandy coves.")},
    {QStringLiteral("Clever gulls steal crumbs whenever sleepy fishermen glance away.")},
};

WorkerThread &worker()
{
    static WorkerThread w;
    return w;
}

void onWorker(const std::function<void()> &job)
{
    worker().run([&] {
        job();
        return true;
    });
}

class TabbedGedit
{
public:
    TabbedGedit(Display *display, XTestInjector &input)
        : m_display(display)
        , m_input(input)
    { }

    RealApplication gedit;
    std::optional<RunningLumivox> program;

    // Brings tab `tab` to the front with a click on its label and waits until its page shows the
    // document.
    bool show(std::size_t tab, const std::vector<QStringList> &document, QString &why)
    {
        std::vector<QRect> tabs;
        if (!spinUntil([&] { return (tabs = gedit.pageTabs()).size() > tab; }, 10s)) {
            why = QStringLiteral("gedit shows %1 tabs").arg(tabs.size());
            return false;
        }
        m_input.moveTo(tabs[tab].center().x(), tabs[tab].center().y());
        m_input.click();
        if (!gedit.placeWords(document)) {
            why = gedit.error();
            return false;
        }
        return true;
    }

    // Hovers words spread over the page on screen (and the label of every tab); returns each hover
    // that did not read its word through accessibility, and each label that showed a word of the page.
    QStringList misreadings(std::size_t hovers = 5)
    {
        QStringList wrong;
        const std::vector<RealApplication::Word> words = gedit.words();
        std::set<QString> pageWords;
        for (const auto &word : words)
            pageWords.insert(word.text);
        for (std::size_t k = 0; k < hovers; ++k) {
            const RealApplication::Word &word = words[k * (words.size() - 1) / (hovers - 1)];
            const auto outcome = program->altHoverOutcome(m_input, m_display, word.box.center());
            const QString source = outcome ? outcome->value(QStringLiteral("source")).toString() : QString();
            const QString reason = outcome ? outcome->value(QStringLiteral("reason")).toString() : QString();
            const auto read = outcome ? RunningLumivox::wordRead(*outcome) : std::nullopt;
            // A word kept from translation says where it was read as a shown one does.
            const bool says = reason == QLatin1String("shown") || reason == QLatin1String("wordFiltered");
            if (read != word.text || !says || !source.startsWith(QLatin1String("accessibility")))
                wrong << QStringLiteral("%1: read %2 through %3 (%4)")
                             .arg(word.text, read.value_or(QStringLiteral("nothing")), source,
                                  outcome ? reason : QStringLiteral("no outcome"));
        }
        for (const QRect &label : gedit.pageTabs()) {
            const auto outcome = program->altHoverOutcome(m_input, m_display, label.center());
            const auto read = outcome ? RunningLumivox::wordRead(*outcome) : std::nullopt;
            if (read && pageWords.contains(*read))
                wrong << QStringLiteral("the tab label at (%1, %2) showed %3 of the page")
                             .arg(label.center().x())
                             .arg(label.center().y())
                             .arg(*read);
        }
        return wrong;
    }

    // A new tab of the window with the keyboard, and `document` typed into it as a person types
    // (Return ends each paragraph); true once it shows.
    bool typeInNewTab(const std::vector<QStringList> &document, std::size_t tabsAfter)
    {
        // Alt held and let go over the window (each hover) may have left its menu bar with the keys.
        m_input.tap(XK_Escape);
        m_input.key(XK_Control_L, true);
        m_input.tap(XK_t);
        m_input.key(XK_Control_L, false);
        if (!spinUntil([&] { return gedit.pageTabs().size() == tabsAfter; }, 10s))
            return false;
        typeIn(document);
        return gedit.placeWords(document);
    }

    void typeIn(const std::vector<QStringList> &document)
    {
        for (const QStringList &paragraph : document) {
            QProcess::execute(
                QStringLiteral("xdotool"),
                {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("4"), paragraph.join(u' ')});
            m_input.tap(XK_Return);
        }
    }

    bool startProgram()
    {
        program.reset();
        program.emplace();
        return program->waitUntilIdle();
    }

private:
    Display *m_display;
    XTestInjector &m_input;
};

} // namespace

TEST(TabbedDocuments, EveryTabOfAWindowFirstMetWithTabsIsReadThroughAccessibilityBeforeAndAfterARestart)
{
    Display *display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display) << "the private session has no display";
    XTestInjector input;
    ASSERT_TRUE(input.ok());
    TabbedGedit tabbed(display, input);
    RealApplication &gedit = tabbed.gedit;
    gedit.setOtherDocuments({railway});
    ASSERT_TRUE(gedit.start(QStringLiteral("gedit"), {QStringLiteral("--standalone")}, false, onWorker, {}, orchard))
        << qPrintable(gedit.error());
    ASSERT_TRUE(spinUntil([&] { return gedit.pageTabs().size() == 2; }, 10s)) << "gedit shows no two tabs";
    // The program meets the window with its tabs already showing.
    ASSERT_TRUE(tabbed.startProgram()) << tabbed.program->logText();

    QString why;
    ASSERT_TRUE(tabbed.show(1, railway, why)) << qPrintable(why);
    QStringList wrong = tabbed.misreadings();
    EXPECT_TRUE(wrong.isEmpty()) << "second document:\n" << qPrintable(wrong.join(u'\n'));

    ASSERT_TRUE(tabbed.show(0, orchard, why)) << qPrintable(why);
    wrong = tabbed.misreadings();
    EXPECT_TRUE(wrong.isEmpty()) << "first document:\n" << qPrintable(wrong.join(u'\n'));

    // A new tab, and a text typed into it as a person types.
    focusLargestWindow(display, gedit.pid());
    ASSERT_TRUE(tabbed.typeInNewTab(typed, 3)) << qPrintable(gedit.error());
    wrong = tabbed.misreadings();
    EXPECT_TRUE(wrong.isEmpty()) << "new tab:\n" << qPrintable(wrong.join(u'\n'));

    // Nothing of what the program found in this window before survives a restart.
    ASSERT_TRUE(tabbed.startProgram()) << tabbed.program->logText();
    ASSERT_TRUE(tabbed.show(1, railway, why)) << qPrintable(why);
    wrong = tabbed.misreadings();
    EXPECT_TRUE(wrong.isEmpty()) << "second document after a restart:\n" << qPrintable(wrong.join(u'\n'));
    ASSERT_TRUE(tabbed.show(2, typed, why)) << qPrintable(why);
    wrong = tabbed.misreadings();
    EXPECT_TRUE(wrong.isEmpty()) << "new tab after a restart:\n" << qPrintable(wrong.join(u'\n'));

    tabbed.program.reset();
    gedit.stop();
    XCloseDisplay(display);
}

TEST(TabbedDocuments, ASecondWindowOverTheFirstIsReadNotTheFirstBeneathIt)
{
    Display *display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display) << "the private session has no display";
    XTestInjector input;
    ASSERT_TRUE(input.ok());
    TabbedGedit tabbed(display, input);
    RealApplication &gedit = tabbed.gedit;
    ASSERT_TRUE(gedit.start(QStringLiteral("gedit"), {QStringLiteral("--standalone")}, false, onWorker, {}, railway))
        << qPrintable(gedit.error());
    ASSERT_TRUE(tabbed.startProgram()) << tabbed.program->logText();
    QStringList wrong = tabbed.misreadings(2);
    EXPECT_TRUE(wrong.isEmpty()) << "the first window:\n" << qPrintable(wrong.join(u'\n'));

    // A second window of the same size at the same place (no window manager moves it), over the first
    // and given the keys; its own text typed in, then a new tab of it, and its first tab again.
    focusLargestWindow(display, gedit.pid());
    input.tap(XK_Escape);
    input.key(XK_Control_L, true);
    input.tap(XK_n);
    input.key(XK_Control_L, false);
    std::vector<unsigned long> windows;
    ASSERT_TRUE(spinUntil([&] { return (windows = windowIDsOf(display, gedit.pid())).size() == 2; }, 10s))
        << "gedit opened no second window";
    const std::vector<QRect> frames = windowsOf(display, gedit.pid());
    ASSERT_EQ(frames.front(), frames.back()) << "the second window stands elsewhere";
    XRaiseWindow(display, windows.back());
    XSetInputFocus(display, windows.back(), RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    tabbed.typeIn(orchard);
    ASSERT_TRUE(gedit.placeWords(orchard)) << qPrintable(gedit.error());
    wrong = tabbed.misreadings(4);
    EXPECT_TRUE(wrong.isEmpty()) << "the second window:\n" << qPrintable(wrong.join(u'\n'));

    ASSERT_TRUE(tabbed.typeInNewTab(typed, 2)) << qPrintable(gedit.error());
    wrong = tabbed.misreadings(4);
    EXPECT_TRUE(wrong.isEmpty()) << "the second window's new tab:\n" << qPrintable(wrong.join(u'\n'));
    QString why;
    ASSERT_TRUE(tabbed.show(0, orchard, why)) << qPrintable(why);
    wrong = tabbed.misreadings(4);
    EXPECT_TRUE(wrong.isEmpty()) << "the second window's first tab again:\n" << qPrintable(wrong.join(u'\n'));

    tabbed.program.reset();
    gedit.stop();
    XCloseDisplay(display);
}
