/*
 * Helpers for the system tests that read and drive the X server. They check whether another client
 * holds a key, the keyboard or the pointer, by trying to grab it. They find a process's windows
 * through _NET_WM_PID, either on top-level windows or on the managed window inside a window
 * manager's frame, and turn those windows into root-coordinate boxes to focus, title-match or
 * walk. The file also starts a tray panel and picks tray menu entries with synthetic input, and
 * drives an Alt hover whose outcome is read from the program's events. State shared across calls:
 * the X error code, and the tray click counter.
 */
#include "Support/RunningLumivox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

namespace Lumivox::Testing {

namespace {

// Only meaningful between its reset in keyIsTaken and the XSync that follows the grab, since
// errors arrive asynchronously.
int xErrorCode = 0;
// Returns 0 so the error is recorded rather than handled by Xlib's default handler, which would
// end the test process.
int recordXError(Display *, XErrorEvent *event)
{
    xErrorCode = event->error_code;
    return 0;
}

} // namespace

// Tries to grab the key with these modifiers on the root window. The server answers BadAccess when
// another client already grabs that combination. The first XSync makes that error arrive before
// xErrorCode is read. A grab that succeeded is released, so the probe leaves no grab of its own,
// and the previous handler is restored afterwards.
bool keyIsTaken(Display *d, unsigned long keysym, unsigned int modifiers)
{
    xErrorCode = 0;
    const auto previous = XSetErrorHandler(recordXError);
    const Window root = DefaultRootWindow(d);
    const KeyCode code = XKeysymToKeycode(d, keysym);
    XGrabKey(d, code, modifiers, root, True, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    const bool taken = xErrorCode == BadAccess;
    if (!taken)
        XUngrabKey(d, code, modifiers, root);
    XSync(d, False);
    XSetErrorHandler(previous);
    return taken;
}

// Only AlreadyGrabbed counts as held. Other failures such as GrabFrozen or GrabNotViewable report
// false, and a successful probe grab is released at once.
bool keyboardIsHeld(Display *d)
{
    const int status = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess)
        XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    return status == AlreadyGrabbed;
}

// Same probe as keyboardIsHeld, for the pointer: only AlreadyGrabbed means another client holds
// it.
bool pointerIsHeld(Display *d)
{
    const int status = XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None,
                                    None, CurrentTime);
    if (status == GrabSuccess)
        XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return status == AlreadyGrabbed;
}

namespace {

// The process a window says it belongs to.
std::optional<qint64> pidOf(Display *d, Window window)
{
    // Asks for one item. Xlib hands 32-bit property items back as longs, hence the unsigned long
    // read. None when the property is absent or holds a different number of items.
    const Atom netWmPid = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *value = nullptr;
    std::optional<qint64> pid;
    if (XGetWindowProperty(d, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &value)
            == Success
        && value) {
        if (items == 1)
            pid = qint64(*reinterpret_cast<unsigned long *>(value));
        XFree(value);
    }
    return pid;
}

// Compares against the window's full property list; no property list counts as not having it.
bool hasProperty(Display *d, Window window, Atom property)
{
    int count = 0;
    Atom *atoms = XListProperties(d, window, &count);
    const bool has = atoms && std::find(atoms, atoms + count, property) != atoms + count;
    if (atoms)
        XFree(atoms);
    return has;
}

// Empty when the query fails; the Xlib array is copied and then freed.
std::vector<Window> childrenOf(Display *d, Window window)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, window, &root, &parent, &children, &count))
        return {};
    std::vector<Window> out(children, children + count);
    if (children)
        XFree(children);
    return out;
}

// IsViewable also requires every ancestor to be mapped, so windows of unmapped frames are skipped.
bool viewable(Display *d, Window window)
{
    XWindowAttributes a {};
    return XGetWindowAttributes(d, window, &a) && a.map_state == IsViewable;
}

} // namespace

std::vector<unsigned long> windowIDsOf(Display *d, qint64 pid)
{
    std::vector<unsigned long> out;
    // A window manager reparents each window it manages into a frame of its own and marks it as
    // managed (WM_STATE): the frame is the top-level window, the program's window inside it.
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    // A top-level window carrying a pid is decided by it alone and not searched inside. For
    // example, a frame without _NET_WM_PID holding a managed child whose pid is 1234 yields that
    // child for pid 1234.
    for (const Window top : childrenOf(d, DefaultRootWindow(d))) {
        if (!viewable(d, top))
            continue;
        if (const std::optional<qint64> owner = pidOf(d, top)) {
            if (*owner == pid)
                out.push_back(top);
            continue;
        }
        for (const Window inside : childrenOf(d, top)) {
            if (hasProperty(d, inside, wmState) && pidOf(d, inside) == pid && viewable(d, inside))
                out.push_back(inside);
        }
    }
    return out;
}

// The event count taken before the hover marks where this hover's events begin. Alt is released
// whether or not an outcome came within 30 s. The wait of up to 10 s for the process's windows to
// go lets the next hover start with none shown. None when the pointer could not be rested at the
// pixel or no outcome arrived.
std::optional<QJsonObject> RunningLumivox::altHoverOutcome(XTestInjector &input, Display *display, QPoint pixel)
{
    const qsizetype before = events().size();
    if (!moveAndRest(input, pixel))
        return std::nullopt;
    input.key(XK_Alt_L, true);
    std::optional<QJsonObject> outcome;
    spinUntil(
        [&] {
            const QJsonArray all = events();
            for (qsizetype i = before; i < all.size() && !outcome; ++i) {
                // "busy" is a rest that came while this hover was still being read: the hover's own
                // outcome follows.
                const QString reason = all[i].toObject().value(QStringLiteral("reason")).toString();
                if (reason != QLatin1String("holdKeyNotPressed") && reason != QLatin1String("busy"))
                    outcome = all[i].toObject();
            }
            return outcome.has_value();
        },
        30s);
    input.key(XK_Alt_L, false);
    spinUntil([&] { return windowsOf(display, process.processId()).empty(); }, 10s);
    return outcome;
}

std::optional<QString> RunningLumivox::wordRead(const QJsonObject &outcome)
{
    // Reasons under which a word was read, even if showing or translating it then failed. Any
    // other reason, or an empty word, gives none.
    static const QStringList read {
        "shown",          "wordFiltered",     "appleModelMissing", "appleSessionMissing", "appleFailed",
        "sourceIsTarget", "googleKeyMissing", "googleFailed",      "translationEmpty",    "translationCooldown"};
    const QString word = outcome.value(QStringLiteral("word")).toString();
    if (!read.contains(outcome.value(QStringLiteral("reason")).toString()) || word.isEmpty())
        return std::nullopt;
    return word;
}

// Windows whose attributes or translation fail are skipped, so the result can be shorter than
// windowIDsOf's list.
std::vector<QRect> windowsOf(Display *d, qint64 pid)
{
    std::vector<QRect> out;
    for (const unsigned long window : windowIDsOf(d, pid)) {
        XWindowAttributes a {};
        int x = 0;
        int y = 0;
        Window child = 0;
        // In root coordinates, outside its border, also where a frame holds it.
        if (XGetWindowAttributes(d, window, &a)
            && XTranslateCoordinates(d, window, DefaultRootWindow(d), -a.border_width, -a.border_width, &x, &y, &child))
            out.emplace_back(x, y, a.width, a.height);
    }
    return out;
}

// Pairs ids and boxes by index from two separate queries, and ties keep the earlier window. For
// example, 800x600 (480000) beats 1024x200 (204800). With no window found, nothing is focused.
void focusLargestWindow(Display *display, qint64 pid)
{
    const std::vector<unsigned long> ids = windowIDsOf(display, pid);
    const std::vector<QRect> frames = windowsOf(display, pid);
    std::size_t largest = 0;
    for (std::size_t i = 1; i < ids.size() && i < frames.size(); ++i) {
        if (frames[i].width() * frames[i].height() > frames[largest].width() * frames[largest].height())
            largest = i;
    }
    if (largest < ids.size()) {
        XSetInputFocus(display, ids[largest], RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
}

// Compares the whole name byte for byte; 0 when no window of the process has that exact name.
unsigned long windowTitled(Display *d, qint64 pid, const char *title)
{
    for (const unsigned long window : windowIDsOf(d, pid)) {
        char *name = nullptr;
        if (!XFetchName(d, window, &name) || !name)
            continue;
        const bool found = qstrcmp(name, title) == 0;
        XFree(name);
        if (found)
            return window;
    }
    return 0;
}

std::vector<TreeWindow> windowsInTree(Display *d, qint64 pid)
{
    std::vector<TreeWindow> found;
    const Atom netWmPid = XInternAtom(d, "_NET_WM_PID", False);
    // Depth-first over the whole tree. It recurses into every child, viewable or not, and records
    // only viewable ones whose 32-bit _NET_WM_PID matches. Positions are the window's origin in
    // root coordinates, without the border adjustment windowsOf makes, and the name is empty when
    // the window has none.
    std::function<void(Window)> visit = [&](Window window) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, window, &root, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a {};
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char *value = nullptr;
                bool ours = false;
                if (XGetWindowProperty(d, children[i], netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                       &after, &value)
                        == Success
                    && value) {
                    ours = items == 1 && format == 32 && qint64(*reinterpret_cast<unsigned long *>(value)) == pid;
                    XFree(value);
                }
                if (ours) {
                    char *name = nullptr;
                    XFetchName(d, children[i], &name);
                    int x = 0, y = 0;
                    Window child = 0;
                    XTranslateCoordinates(d, children[i], DefaultRootWindow(d), 0, 0, &x, &y, &child);
                    found.push_back({children[i], QRect(x, y, a.width, a.height), QByteArray(name ? name : "")});
                    if (name)
                        XFree(name);
                }
            }
            visit(children[i]);
        }
        if (children)
            XFree(children);
    };
    visit(DefaultRootWindow(d));
    return found;
}

// The extra `looks` options are appended after the fixed placement options. True once some client
// owns the screen-0 tray selection within 20 s of trayer starting.
bool startTrayPanel(Display *d, QProcess &trayer, const QStringList &looks)
{
    trayer.start(QStringLiteral("trayer"),
                 QStringList {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                              QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                              QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                              QStringLiteral("true")}
                     + looks);
    if (!trayer.waitForStarted(10000))
        return false;
    const Atom trayOwner = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    return spinUntil([&] { return XGetSelectionOwner(d, trayOwner) != None; }, std::chrono::seconds(20));
}

QRect trayIconOf(Display *d, qint64 pid)
{
    // The panel is 24 pixels high at the top; the icon is the program's small window inside it.
    QRect icon;
    // The last matching window in tree order wins; an empty rectangle when none appears within 30
    // s.
    spinUntil(
        [&] {
            for (const TreeWindow &w : windowsInTree(d, pid)) {
                if (w.frame.width() <= 32 && w.frame.top() < 24)
                    icon = w.frame;
            }
            return !icon.isEmpty();
        },
        std::chrono::seconds(30));
    return icon;
}

// Press then release of the named keysym; XFlush sends them without waiting for the server.
void tapKey(Display *d, const char *key)
{
    const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(key));
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

bool openTrayMenu(Display *d, const QRect &icon, qint64 pid)
{
    // A click on the spot of the previous one within the double-click time is a double click,
    // which opens no menu: the clicks take turns left and right of the icon's centre, further
    // apart than a double click may be.
    static int clicks = 0;
    // The counter is shared by every call. The first click lands 5 pixels left of centre, the next
    // 5 right, 10 pixels apart.
    const int x = icon.center().x() + (clicks++ % 2 == 0 ? -5 : 5);
    XTestFakeMotionEvent(d, -1, x, icon.center().y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    // The menu: tall and narrow, unlike the program's windows.
    const bool opened = spinUntil(
        [&] {
            for (const TreeWindow &w : windowsInTree(d, pid)) {
                if (w.frame.height() > 200 && w.frame.width() < 400)
                    return true;
            }
            return false;
        },
        std::chrono::seconds(10));
    return opened;
}

// A positive `nth` taps Down that many times, a negative one taps Up, and zero only taps Return.
// True means the keys were sent, not that the entry took effect.
bool chooseInTrayMenu(Display *d, const QRect &icon, qint64 pid, int nth)
{
    if (!openTrayMenu(d, icon, pid))
        return false;
    for (int i = 0; i < std::abs(nth); ++i)
        tapKey(d, nth > 0 ? "Down" : "Up");
    tapKey(d, "Return");
    return true;
}

} // namespace Lumivox::Testing
