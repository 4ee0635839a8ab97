// Whole hovers over fakes on a fake clock, with no display: a scripted pointer and hold key, scripted
// accessibility, capture and recognition answers, scripted translators, the tooltip as a recorder
// and the diagnostic notes as a list. Each scenario changes the world in the middle of a hover where
// a real desktop would, and checks what the user sees and what the report records.

#include "Fakes/FakeAccessibility.h"
#include "Fakes/FakeCapture.h"
#include "Fakes/FakeCoordinatorDependencies.h"
#include "Fakes/FakeCoordinatorViews.h"
#include "Fakes/FakeInput.h"
#include "Fakes/FakeSecrets.h"
#include "Fakes/FakeWindowList.h"
#include "Fakes/FakeWordBookEnvironment.h"
#include "Fakes/ScriptedHoverSources.h"
#include "Features/Coordinator/HoverTextController.h"
#include "Native/Services.h"
#include "Services/Detection/MouseTracker.h"
#include "Services/Learn/GlanceTranslator.h"
#include "Services/Translation/TranslationStore.h"
#include "Shared/Platform/AppIdentity.h"
#include "Shared/Platform/KeychainStorage.h"
#include "Shared/Platform/ScreenGeometry.h"
#include "Support/TestSupport.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace Lumivox;
using namespace Lumivox::Testing;
using namespace std::chrono_literals;
using Reason = DiagnosticReason;
using AX = AccessibilityTextService::LookupResult;

namespace {

// One diagnostic note as recordNote received it. The reason is kept beside the note so that a test
// can compare the whole list of reasons at once through reasons().
struct Recorded
{
    Reason reason;
    DiagnosticLog::Note note;
};

// A translator whose answers the test scripts; it counts its calls.
struct ScriptedTranslator
{
    // Each call of the translator takes its reply from this script through next(). Tests queue
    // replies with answer(), keep one open with hold() or give every call the same reply with
    // setFallback(). The calls counter is how tests check that no back-end was asked.
    Script<TranslationAttempt> attempts {TranslationAttempt::failed(Reason::translationEmpty, QString())};
    // The returned lambda captures this, so it reaches the member script by address. SetUp assigns
    // a fresh ScriptedTranslator to the same member, which keeps that address, and then builds a
    // new controller with new lambdas anyway.
    HoverTextController::WordTranslator function()
    {
        // The word, the language and the optional sentence are ignored; only the order of calls
        // decides which scripted reply a call gets.
        return [this](QString, QString, std::optional<QString>) -> QCoro::Task<TranslationAttempt> {
            const auto reply = attempts.next();
            // The reply is taken before the await, so a reply held by the test suspends this
            // coroutine until the test releases it. That is how a hover is held in the middle of
            // translation.
            co_return co_await reply;
        };
    }
};

// A fixture for whole hovers. Time moves only when a test advances clock, so every wait in an
// expectation is exact to the millisecond. Results handed over through the event loop appear only
// after settle().
class HoverScenarioTest : public ::testing::Test, public WordBookEnvironment
{
public:
    // The word under the pointer: "river" in a sentence, 40 x 16 pt at (100, 300).
    const QPointF onWord {120, 308};
    // onWord (120, 308) is this rectangle's centre: 100 + 40 / 2 across and 300 + 16 / 2 down. The
    // drift tests below measure their offsets from the edges at x = 140 and y = 316.
    const QRectF wordRect {100, 300, 40, 16};
    // A word inside a sentence, which makes the controller ask for a glance as well as the word
    // translation.
    const QString sentence = QStringLiteral("The river runs.");

    // The fakes are created once per fixture and survive every SetUp(). State set on them before
    // SetUp(), such as the window list's front window, is still there when the next hover starts.
    std::shared_ptr<FakeInput> input = std::make_shared<FakeInput>();
    std::shared_ptr<FakeWindowList> windowList = std::make_shared<FakeWindowList>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    std::shared_ptr<FakeSecrets> secrets = std::make_shared<FakeSecrets>();
    // For the fixture's whole life the secrets dependency is the fake, so storeGoogleKey and
    // removeGoogleKey do not reach a real store.
    Native::ScopedOverride<Native::Secrets> secretsOverride {secrets};
    std::unique_ptr<WordBook> book = makeBook();
    // The store outlives every controller that SetUp() builds; SetUp() clears it, and tests read
    // entries back by keys such as "es:auto:river".
    TranslationStore cache {defaults, 3000, 2.0, clock};
    // Made afresh for every scenario by SetUp().
    std::shared_ptr<FakeOverlay> overlay;
    // The hover sources are recreated per scenario, so their call counters, held replies and
    // recorded requests start at zero in each row.
    std::shared_ptr<ScriptedHoverSources> sources;
    ScriptedTranslator onDevice;
    ScriptedTranslator google;
    // The scripted answers to glance requests. A held glance keeps the sentence part of a hover
    // open.
    Script<std::optional<Glance>> glances;
    /// Every glance computed, in order: the word and whether a Google key could be used.
    std::vector<std::pair<QString, bool>> glanceWords;
    // Returned for every language pair. Resetting it to nullopt makes a pair count as not
    // translated on this computer, which stops read-ahead.
    std::optional<QString> readAheadSource = QStringLiteral("en");
    bool modelInstalled = true;
    // Counts calls of isOnDeviceModelInstalled. The tests use it to check how long the answer
    // about a missing model is remembered.
    int modelQuestions = 0;
    // The controller gets only a raw pointer to this object. TearDown() therefore resets the
    // controller first and this object afterwards.
    std::unique_ptr<GlanceTranslator> glanceTranslator;
    std::vector<Recorded> notes;
    // The answer of isPointInsideOwnWindow for every point.
    bool overOwnWindow = false;
    // Declared last, so on destruction it goes before everything it was handed. TearDown() resets
    // it explicitly anyway.
    std::unique_ptr<HoverTextController> controller;

    // Also between the rows of a table: the last scenario's waits run out and it ends, then the
    // next one starts from scratch.
    void SetUp() override
    {
        // SetUp() first ends the previous scenario. A table row that calls SetUp() again therefore
        // starts from scratch. At the very first call there is no controller yet, and only the
        // clock and the event loop move.
        TearDown();
        overlay = std::make_shared<FakeOverlay>();
        sources = std::make_shared<ScriptedHoverSources>();
        onDevice = {};
        google = {};
        glances = Script<std::optional<Glance>>();
        glanceWords.clear();
        readAheadSource = QStringLiteral("en");
        modelInstalled = true;
        modelQuestions = 0;
        // Each glance is recorded as its word plus whether a Google key could be used, then
        // answered from the script. The stop token is ignored, so a cancelled glance still
        // consumes its scripted reply.
        glanceTranslator =
            std::make_unique<GlanceTranslator>([this](QString word, QString, QString, bool googleKey,
                                                      std::stop_token) -> QCoro::Task<std::optional<Glance>> {
                glanceWords.emplace_back(word, googleKey);
                const auto reply = glances.next();
                co_return co_await reply;
            });
        notes.clear();
        overOwnWindow = false;
        // The cache is a fixture member rather than part of a scenario, so it must be emptied here
        // or a previous row's translation would be served as cached.
        cache.clear();
        // The helper builds complete dependencies; the assignments below replace the parts these
        // scenarios script with the fakes and with lambdas over fixture state.
        HoverTextController::Dependencies d = coordinatorDependencies(*this, *book, cache);
        d.input = input;
        d.windowList = windowList;
        d.accessibility = accessibility;
        d.capture = capture;
        d.overlay = overlay;
        d.sources = sources;
        d.glanceTranslator = glanceTranslator.get();
        // The on-device translator comes first and Google second; the cooldown test expects their
        // failures to be noted in that order.
        d.translation = {onDevice.function(), google.function()};
        d.recordNote = [this](Reason reason, DiagnosticLog::Note note) { notes.push_back({reason, std::move(note)}); };
        // Every point counts as inside one of our windows exactly when overOwnWindow is set.
        d.isPointInsideOwnWindow = [this](QPointF) { return overOwnWindow; };
        d.readAheadSource = [this](const QString &, const QString &) { return readAheadSource; };
        // Each call is counted before the answer is given, so modelQuestions counts questions and
        // not installed models.
        d.isOnDeviceModelInstalled = [this](QString, QString) -> QCoro::Task<bool> {
            ++modelQuestions;
            co_return modelInstalled;
        };
        controller = std::make_unique<HoverTextController>(std::move(d));
        // Spanish is the target of all expected meanings. That is also why cache keys in these
        // tests begin with "es:".
        controller->setTargetLanguage(QStringLiteral("es"));
        // Read-ahead belongs to a recorded look-up; where nothing recorded one, the shown word gets one.
        overlay->onDisplay = [this] {
            if (controller && !controller->hover().currentLookup)
                controller->hover().currentLookup = WordLookup {.id = QUuid::createUuid()};
        };
        // Both permissions are granted before checkPermission(), so the controller reads them as
        // granted from the first hover.
        accessibility->trusted = true;
        capture->screenRecordingGranted = true;
        controller->checkPermission();
        // The hold key is Alt, already held, and the pointer is already on the word, so a single
        // rest() starts a full hover.
        input->setFlags(Native::Modifier::option);
        input->setLocation(onWord);
    }

    void TearDown() override
    {
        controller.reset();
        // An hour is past every timed wait the finished scenario could have left: the 250 ms
        // retry, the 60 s cooldown and the ten-minute memories. Those waits run out before the
        // next scenario starts.
        clock->advance(1h);
        settle();
        // The glance translator is reset only after the controller is gone and its tasks have
        // settled, because the controller held a raw pointer to it.
        glanceTranslator.reset();
        settle();
    }

    // Glance tasks hand their results over through the event loop.
    static void settle()
    {
        // A fixed five passes of the event loop. A result that needs more hand-overs than that
        // would not yet be seen by the expectations that follow.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Sets the fake pointer before emitting the signal, so that the controller's own reading of
    // input->mouseLocation() agrees with the point of rest. It then settles, so that results
    // answered at once are visible on return.
    void rest(QPointF at)
    {
        input->setLocation(at);
        emit controller->mouseTracker().pointerRested(at);
        settle();
    }
    // Unlike rest(), a move does not settle. Anything a move triggers through the event loop is
    // seen only after a later settle.
    void move(QPointF to)
    {
        input->setLocation(to);
        emit controller->mouseTracker().positionChanged(to);
    }
    void setHoldKey(bool down)
    {
        // Releasing clears every modifier flag, not only Alt. The signal carries the flags as the
        // fake input now reports them.
        input->setFlags(down ? Native::Modifier::option : 0);
        emit controller->mouseTracker().modifiersChanged(input->currentEventFlags(), input->mouseLocation());
        settle();
    }

    // Builds an accessibility hit for word. The bounds default to wordRect, and the offset is the
    // word's index in context when a context is given, otherwise none. For example, "river" in
    // "The river runs." has offset 4.
    AccessibilityWorker::Lookup axHit(const QString &word, std::optional<QString> context = std::nullopt,
                                      QRectF bounds = {})
    {
        return {AX::hit({word, context.value_or(QString()), bounds == QRectF() ? wordRect : bounds,
                         context ? std::optional<qsizetype>(context->indexOf(word)) : std::nullopt}),
                true};
    }
    // A plain word read through accessibility without a sentence, so only the word translation runs.
    void scriptWordAlone(const QString &word) { sources->lookups.answer(axHit(word)); }

    // Only the reasons of the notes, in recording order, for comparing whole sequences.
    std::vector<Reason> reasons() const
    {
        std::vector<Reason> out;
        for (const Recorded &r : notes)
            out.push_back(r.reason);
        return out;
    }
    // The text of the most recent tooltip shown, or an empty string when nothing was ever shown. A
    // later hide does not change it.
    QString lastShownText() const { return overlay->shown.empty() ? QString() : overlay->shown.back().first.text; }

    // ASSERT_TRUE inside a void helper only returns from the helper, so a failed save still lets
    // the calling test carry on.
    void storeGoogleKey()
    {
        ASSERT_TRUE(Testing::await(KeychainStorage::save(KeychainStorage::googleAPIKeyAccount, QStringLiteral("AIza"),
                                                         KeychainStorage::licenseService)));
    }
    void removeGoogleKey()
    {
        // The result is not checked, so the helper can be called when no key was stored.
        Testing::await(KeychainStorage::remove(KeychainStorage::googleAPIKeyAccount, KeychainStorage::licenseService));
    }
};

} // namespace

// Each gate refuses a hover before any window lookup. The table checks that exactly one untimed
// note is written, and whether the tooltip is hidden.
TEST_F(HoverScenarioTest, GatesRefuseInOrderWithOneNoteAndClearOnlyWhereTheyMust)
{
    // The visible frame of the screen under the word. Its bottom edge is the reference for the
    // top-panel rows.
    const QRectF top = ScreenGeometry::screen(onWord)->visibleFrame;
    struct Row
    {
        const char *name;
        std::function<void(HoverScenarioTest &)> arrange;
        QPointF at;
        Reason reason;
        QString detail;
        bool clears;
    };
    // Each row's arrange runs after a fresh SetUp(), so the changes of one row never leak into the
    // next.
    const std::vector<Row> rows {
        {"disabled", [](auto &t) { t.controller->setEnabled(false); }, onWord, Reason::disabled, {}, false},
        {"hold key up", [](auto &t) { t.input->setFlags(0); }, onWord, Reason::holdKeyNotPressed, {}, false},
        {"an unknown hold key is Alt",
         [](auto &t) {
             // An unknown hold-key name, with Super held. The expected refusal for the hold key
             // shows that the unknown name falls back to Alt, which is not down.
             t.controller->setHoldKey(QStringLiteral("hyper"));
             t.input->setFlags(Native::Modifier::command);
         },
         onWord,
         Reason::holdKeyNotPressed,
         {},
         false},
        {"top panel, 1 pt under its edge", {}, QPointF(50, top.bottom() - 1), Reason::menuBar, {}, true},
        {"over the tooltip itself",
         [](auto &t) {
             // Both flags are set: the point is inside our windows, and also on the tooltip's
             // panel. The expected detail "overlay" tells this case from the next row, where only
             // the first flag is set and the detail is empty.
             t.overOwnWindow = true;
             t.overlay->pointIsOnPanel = true;
         },
         onWord, Reason::ownWindow, QStringLiteral("overlay"), true},
        {"over another window of ours", [](auto &t) { t.overOwnWindow = true; }, onWord, Reason::ownWindow, {}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        if (row.arrange)
            row.arrange(*this);
        // A visible tooltip with the hide counter at zero lets the row check whether the gate
        // cleared it.
        overlay->visible = true;
        overlay->hides = 0;
        notes.clear();
        rest(row.at);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].reason, row.reason);
        EXPECT_EQ(notes[0].note.detail, row.detail);
        // A gate refuses before any timed stage starts, so its note carries no duration.
        EXPECT_FALSE(notes[0].note.ms.has_value()) << "gates carry no timing";
        EXPECT_EQ(overlay->hides > 0, row.clears);
        // No window lookup means the hover was refused before any source was read.
        EXPECT_EQ(sources->windows.calls, 0) << "a refused hover reads nothing";
    }
    // 1.5 pt below the panel's strip a hover starts.
    SetUp();
    // Here 2.5 pt above the panel's bottom edge a hover starts, while 1 pt above it the menu-bar
    // gate refused, so the boundary lies between those two offsets.
    rest(QPointF(50, top.bottom() - 2.5));
    EXPECT_EQ(sources->windows.calls, 1);
}

// A protected or an unselected application ends the look-up. It is judged by the front window and
// by the window under the pointer; when either is unknown, the other one decides.
TEST_F(HoverScenarioTest, TheLookupRefusesProtectedAndUnselectedAppsByTheFrontOneOrTheOneUnderThePointer)
{
    const QString player = QStringLiteral("com.apple.tv");
    const QString editor = QStringLiteral("org.gnome.TextEditor");
    struct Row
    {
        const char *name;
        std::optional<QString> front; // in front from the start, or from the middle of the window lookup
        std::optional<QString> hovered;
        bool limit;
        std::optional<Reason> refused; // none: the lookup goes on to read the word
        QString detail;
        // When set, the front window is unknown as the hover starts and becomes front while the
        // window lookup is held. This keeps the gates from refusing before the lookup.
        bool frontDuringLookup = false;
    };
    const std::vector<Row> rows {
        // (A protected app in front from the start is refused before the lookup, by the gates.)
        {"a protected app comes to the front meanwhile", player, editor, false, Reason::drmProtected, editor, true},
        {"a protected app under the pointer", editor, player, false, Reason::drmProtected, player},
        {"neither protected", editor, editor, false, std::nullopt, {}},
        {"only selected apps: an allowed one", QStringLiteral("org.other"), editor, true, std::nullopt, {}},
        {"only selected apps: another", editor, QStringLiteral("org.other"), true, Reason::appNotAllowed,
         QStringLiteral("org.other")},
        {"only selected apps: a window without an id over an allowed app in front",
         editor,
         std::nullopt,
         true,
         std::nullopt,
         {}},
        {"only selected apps: nothing known", std::nullopt, std::nullopt, true, Reason::appNotAllowed,
         QStringLiteral("unknown")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The window list is set before SetUp(), because it is a fixture member that SetUp() does
        // not replace.
        windowList->setActiveWindow(row.frontDuringLookup ? std::nullopt
                                                          : std::optional(Native::ActiveWindow {3, 300, row.front}));
        SetUp();
        controller->setAllowedAppIDs({editor});
        controller->setLimitToSelectedApps(row.limit);
        // Holding the window lookup gives the test a moment between the start of the hover and the
        // window answer, in which the front window can change.
        const auto window = sources->windows.hold();
        scriptWordAlone(QStringLiteral("river"));
        notes.clear();
        rest(onWord);
        if (row.frontDuringLookup) {
            // The new front window is set first and the desktop event sent after it, so that the
            // controller reads the changed window when it handles the event.
            windowList->setActiveWindow(Native::ActiveWindow {3, 300, row.front});
            input->sendDesktop(Native::DesktopEvent::Type::activeWindowChanged);
        }
        // The hovered window belongs to process 4242; its application id is the row's, possibly
        // none.
        window.release(WindowLookup::Hit {7, 4242, 0, row.hovered});
        settle();
        // A refused look-up never reaches the accessibility read of the word.
        EXPECT_EQ(sources->lookups.calls, row.refused ? 0 : 1);
        if (row.refused) {
            ASSERT_EQ(reasons(), std::vector<Reason> {*row.refused});
            EXPECT_EQ(notes[0].note.detail, row.detail);
        }
    }
    // Later hovers in this test start with no front window.
    windowList->setActiveWindow(std::nullopt);

    // Accessibility itself can end the lookup: a window of ours, or an element that must not be read.
    for (const auto &[answer, reason] : {std::pair(AX::ownProcess(), Reason::ownProcess),
                                         std::pair(AX::suppressed(), Reason::accessibilitySuppressed)}) {
        SetUp();
        controller->setLimitToSelectedApps(false); // kept in the preferences by the rows above
        // The lookup ends the hover from accessibility itself. The flag beside the answer is false
        // here, as in every scripted miss.
        sources->lookups.answer({answer, false});
        // With the tooltip made visible, the check below shows that these two exits hide it; the
        // capture count shows that no screen text was tried.
        overlay->visible = true;
        rest(onWord);
        EXPECT_EQ(reasons(), std::vector<Reason> {reason});
        EXPECT_FALSE(overlay->visible);
        EXPECT_EQ(sources->captures.calls, 0);
    }
}

TEST_F(HoverScenarioTest, AProcessIsAskedForItsTreeOnceThenEveryTenSecondsAndItsRetryIsTrustedOnlyWhenJustAsked)
{
    const QPointF elsewhere = onWord + QPointF(300, 0);
    // A lookup that finds no word in process pid, reporting the element's role and a snippet of
    // its text.
    const auto web = [](std::int32_t pid, const char *role, const char *snippet) {
        return AccessibilityWorker::Lookup {AX::miss(pid, QString::fromLatin1(role), QString::fromLatin1(snippet)),
                                            false};
    };
    // Names the window under the pointer as process pid, clears the notes and rests on the point,
    // so each call is judged on its own notes.
    const auto hoverProcess = [&](std::int32_t pid, QPointF at) {
        sources->windows.answer(WindowLookup::Hit {7, pid, 0, QStringLiteral("org.example.Browser")});
        notes.clear();
        rest(at);
    };
    const auto lastNote = [&]() -> const Recorded & { return notes.back(); };
    // All later times are measured from this instant. at() jumps to an offset from it instead of
    // stepping by the amount given.
    const Clock::Instant start = clock->now();
    // Advances by the difference to the wanted instant. For example, at(2s) when 250 ms have
    // passed advances 1750 ms.
    const auto at = [&](Clock::Duration since) { clock->advance(start + since - clock->now()); };

    // The first hover over a process asks it at once, waits for it to build its tree, then trusts
    // the retry's answer even when that is a miss too.
    sources->lookups.answer(web(4242, "AXWebArea", "first"));
    // The answer of the retry inside the process, given once the wait for its tree is over.
    sources->processLookups.answer(web(4242, "AXGroup", "retry"));
    hoverProcess(4242, onWord);
    // The request to build the tree goes out at once, before the wait.
    EXPECT_EQ(sources->webRequests, std::vector<std::int32_t> {4242});
    EXPECT_EQ(sources->processLookups.calls, 0) << "the retry waits for the tree to be built";
    // 249 ms is one millisecond short of the wait, so the retry has not run yet; the next
    // millisecond starts it.
    clock->advance(249ms);
    EXPECT_EQ(sources->processLookups.calls, 0);
    clock->advance(1ms);
    settle();
    // True means the retry hit-tested the point again, which happens only after waiting for a
    // process just asked.
    EXPECT_EQ(sources->hitTestAgain, std::vector<bool> {true});
    ASSERT_EQ(reasons(), std::vector<Reason> {Reason::captureEmpty});
    EXPECT_EQ(lastNote().note.role, QStringLiteral("AXGroup")) << "the retry's answer";
    // The tally keeps the first answer's snippet next to the retry's role, and labels the request
    // "first".
    EXPECT_EQ(
        lastNote().note.tally,
        AppTally::Update::axMiss(QStringLiteral("capture empty"), QStringLiteral("AXGroup"), QStringLiteral("first")));

    // Asked before: a retry that misses too leaves the first answer; one that finds the word wins.
    at(2s);
    // 2 s after the first request the process counts as asked. The retry runs at once without a
    // new hit test, and the first answer stands if the retry misses too.
    sources->lookups.answer(web(4242, "AXWebArea", "first"));
    sources->processLookups.answer(web(4242, "AXGroup", "retry"));
    hoverProcess(4242, elsewhere);
    // The second retry adds false: no pause and no new hit test.
    EXPECT_EQ(sources->hitTestAgain, (std::vector<bool> {true, false})) << "no pause and no new hit test";
    ASSERT_EQ(reasons(), std::vector<Reason> {Reason::captureEmpty});
    EXPECT_EQ(lastNote().note.role, QStringLiteral("AXWebArea")) << "the first answer";
    // "already" marks a process asked before, within the ten seconds.
    EXPECT_EQ(lastNote().note.tally.value().webAX, QStringLiteral("already"));
    // At 4 s the retry finds the word, so its hit replaces the first answer's miss and the meaning
    // is shown.
    at(4s);
    sources->lookups.answer(web(4242, "AXWebArea", "first"));
    sources->processLookups.answer(axHit(QStringLiteral("river")));
    onDevice.attempts.answer(TranslationAttempt::success(QStringLiteral("río")));
    hoverProcess(4242, onWord);
    EXPECT_EQ(lastShownText(), QStringLiteral("río"));
    // Still a single request: 4 s is within ten seconds of the first.
    EXPECT_EQ(sources->webRequests.size(), 1u);

    // Ten seconds after it was asked, to the millisecond, it is asked again.
    controller->clearOverlay();
    // One millisecond short of ten seconds since the first request, so it is not asked again.
    at(10s - 1ms);
    sources->lookups.answer(web(4242, "AXWebArea", "first"));
    hoverProcess(4242, elsewhere);
    EXPECT_EQ(sources->webRequests.size(), 1u);
    // Exactly ten seconds since the first request: asked again.
    at(10s);
    sources->lookups.answer(web(4242, "AXWebArea", "first"));
    // A third point, 600 pt away, so this rest is a new word rather than the earlier ones.
    hoverProcess(4242, onWord + QPointF(600, 0));
    EXPECT_EQ(sources->webRequests, (std::vector<std::int32_t> {4242, 4242}));

    // A miss in a process the window did not name (a window of no known process) asks that one, once.
    for (const char *label : {"first", "already"}) {
        SCOPED_TRACE(label);
        // Each round moves the clock a second, and the two rounds rest on different points so that
        // each rest is a new hover.
        clock->advance(1s);
        sources->windows.answer(std::nullopt);
        sources->lookups.answer(web(77, "AXTextArea", "text"));
        notes.clear();
        // No window names a process here, so the request goes to pid 77, which the miss itself
        // reported.
        rest(label == std::string_view("first") ? elsewhere : onWord);
        EXPECT_EQ(sources->webRequests.back(), 77);
        // Process 77 is asked once over both rounds; the second round is labelled "already".
        EXPECT_EQ(std::count(sources->webRequests.begin(), sources->webRequests.end(), 77), 1);
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(lastNote().note.tally.value().webAX, QString::fromLatin1(label));
    }

    // Past 128 processes, those asked ten minutes ago or longer are forgotten, and asked afresh.
    capture->screenRecordingGranted = false;
    // Without screen recording each miss ends at once, so each hover in the loop is short.
    controller->checkPermission();
    // The points alternate between odd and even pids, so consecutive hovers never rest on the same
    // spot twice in a row.
    const auto hoverMany = [&](std::int32_t from, std::int32_t to) {
        for (std::int32_t pid = from; pid <= to; ++pid)
            hoverProcess(pid, pid % 2 ? onWord : elsewhere);
    };
    hoverMany(1000, 1000);
    // Process 1000 was asked at the start of this jump; once the jump is over, that request is
    // exactly 600 s old.
    clock->advance(10min);
    // 130 more processes fill the memory past 128 entries. Those asked 600 s ago or earlier are
    // then dropped: 1000, and the older 4242 and 77. Process 1001, asked after the jump, is kept.
    hoverMany(1001, 1130);
    const auto asked = [&](std::int32_t pid) {
        return std::count(sources->webRequests.begin(), sources->webRequests.end(), pid);
    };
    // Confirms the loop reached its last process before the earlier ones are checked.
    ASSERT_EQ(asked(1130), 1);
    hoverMany(1000, 1001);
    // 1000 was forgotten and is asked again, while 1001 was remembered and is not.
    EXPECT_EQ(asked(1000), 2) << "asked exactly ten minutes before the list grew too long";
    EXPECT_EQ(asked(1001), 1);
}

TEST_F(HoverScenarioTest, ANewerHoverDuringTheWaitForAProcessTreeEndsTheOlderAndCarriesOn)
{
    // The first hover is a miss in the web area of a process not yet asked, so it waits 250 ms for
    // that process's tree.
    sources->windows.answer(WindowLookup::Hit {7, 4242, 0, QStringLiteral("org.example.Browser")});
    sources->lookups.answer(
        AccessibilityWorker::Lookup {AX::miss(4242, QStringLiteral("AXWebArea"), QStringLiteral("old")), false});
    rest(onWord);
    // While the older waits for the tree, the pointer moves on and rests on another word.
    const QPointF next = onWord + QPointF(300, 0);
    // The move comes before the second rest, so the pointer has left the first word while the
    // older hover is still waiting.
    move(next);
    sources->windows.answer(WindowLookup::Hit {8, 5151, 0, QStringLiteral("org.example.Notes")});
    sources->lookups.answer(axHit(QStringLiteral("stream"), std::nullopt, wordRect.translated(300, 0)));
    // The newer hover's translation is held, so the test can look at the state after the older
    // hover's wait has passed.
    const Reply<TranslationAttempt> translated = onDevice.attempts.hold();
    notes.clear();
    rest(next);
    // One second is well past the older hover's 250 ms wait, so its retry would have run by now.
    clock->advance(1s);
    settle();
    // processLookups answers only retries, so a count of zero shows the older hover ended without
    // its retry.
    EXPECT_EQ(sources->processLookups.calls, 0) << "the older never retries";
    EXPECT_TRUE(notes.empty()) << "and records nothing";
    translated.release(TranslationAttempt::success(QStringLiteral("arroyo")));
    settle();
    EXPECT_EQ(lastShownText(), QStringLiteral("arroyo")) << "the newer one goes on";
    EXPECT_EQ(reasons(), std::vector<Reason> {Reason::shown});
}

TEST_F(HoverScenarioTest, AnAccessibilityWordIsTranslatedShownRecordedAndThenServedFromTheCache)
{
    sources->windows.answer(WindowLookup::Hit {7, 4242, 0, QStringLiteral("org.gnome.TextEditor")});
    scriptWordAlone(QStringLiteral("river"));
    // The translation is held so that the loading tooltip can be checked before the meaning.
    const Reply<TranslationAttempt> translated = onDevice.attempts.hold();
    rest(onWord);

    ASSERT_EQ(overlay->shown.size(), 1u);
    // The first tooltip is the loading one, shown while the translation is still open.
    EXPECT_TRUE(overlay->shown[0].first.isLoading);
    // Process 4242 is new, so even a hit in it asks once for its tree.
    EXPECT_EQ(sources->webRequests, std::vector<std::int32_t> {4242}) << "a new process is asked for its tree once";
    // These 40 ms show up as the note's duration and as the translate stage's time.
    clock->advance(40ms);
    translated.release(TranslationAttempt::success(QStringLiteral("río")));
    settle();

    EXPECT_EQ(lastShownText(), QStringLiteral("río"));
    EXPECT_FALSE(overlay->shown.back().first.isLoading);
    // The tooltip is placed at the point where the pointer rested.
    EXPECT_EQ(overlay->shown.back().second, onWord);
    ASSERT_EQ(reasons(), std::vector<Reason> {Reason::shown});
    EXPECT_EQ(notes[0].note.detail, QStringLiteral("accessibility"));
    EXPECT_EQ(notes[0].note.app, QStringLiteral("org.gnome.TextEditor"));
    EXPECT_EQ(notes[0].note.meaning, QStringLiteral("río"));
    EXPECT_EQ(notes[0].note.tally, AppTally::Update::shown(QStringLiteral("accessibility")));
    EXPECT_EQ(notes[0].note.ms, 40);
    // Only the start of the stages is compared: the window lookup, the tree request and the
    // accessibility read each took 0 ms on the fake clock.
    EXPECT_TRUE(notes[0].note.stages.startsWith(QStringLiteral("window 0 · webax 0 · ax 0 · translate 40")));
    // The entry is kept under the target, "auto" and the word.
    EXPECT_EQ(cache.value(QStringLiteral("es:auto:river")), QStringLiteral("río"));

    // Resting on it again does nothing; another hover after clearing is served from the cache at once.
    rest(onWord + QPointF(1, 1));
    // Resting again within the word shown counts as the same word: no new note is written.
    EXPECT_EQ(notes.size(), 1u);
    // Letting go of the key hides the tooltip, so the next press is a new hover.
    setHoldKey(false);
    EXPECT_FALSE(overlay->visible);
    sources->windows.answer(WindowLookup::Hit {7, 4242, 0, QStringLiteral("org.gnome.TextEditor")});
    // The capitalised word gets the same cached meaning, and the single translator call shows that
    // the cache answered it.
    scriptWordAlone(QStringLiteral("River"));
    setHoldKey(true);
    EXPECT_EQ(lastShownText(), QStringLiteral("río"));
    EXPECT_EQ(notes.back().note.detail, QStringLiteral("accessibility cached"));
    EXPECT_EQ(onDevice.attempts.calls, 1);
    // Process 4242 was asked less than ten seconds ago, so no new request goes out.
    EXPECT_EQ(sources->webRequests.size(), 1u) << "a known process is not asked again";
}

// Moving off the word clears the tooltip, and the newer hover holds the slot. The older hover's
// late answer must then show and record nothing.
TEST_F(HoverScenarioTest, ANewerHoverDuringAnyWaitEndsTheOlderSilently)
{
    // Each row holds the older hover at one wait, moves off the word (which clears the tooltip) and
    // starts a newer hover that is itself held at the window lookup.
    struct Row
    {
        const char *name;
        // Each row installs its hold before the rest and returns a closure that releases the held
        // reply with an answer that would otherwise let the hover go on.
        std::function<std::function<void()>(HoverScenarioTest &)> holdAt;
    };
    const std::vector<Row> rows {
        {"window",
         [](auto &t) {
             // The hold is installed on the window lookup, so the window lookup is the first thing
             // held.
             const auto r = t.sources->windows.hold();
             return std::function<void()>([r] { r.release(WindowLookup::Hit {1, 9, 0, QStringLiteral("a")}); });
         }},
        {"accessibility",
         [](auto &t) {
             const auto r = t.sources->lookups.hold();
             // The closure captures the fixture by reference to build the hit when it is released;
             // the fixture outlives the row.
             return std::function<void()>([r, &t] { r.release(t.axHit(QStringLiteral("river"))); });
         }},
        {"capture",
         [](auto &t) {
             const auto r = t.sources->captures.hold();
             return std::function<void()>([r] {
                 r.release(ScreenCaptureService::Outcome::captured(
                     {QImage(4, 4, QImage::Format_RGB32), QRectF(0, 0, 640, 80), QPointF(320, 40)}));
             });
         }},
        {"recognition",
         [](auto &t) {
             // The capture is answered at once, so the hover runs on to the recognition that is
             // held.
             t.sources->captures.answer(ScreenCaptureService::Outcome::captured(
                 {QImage(4, 4, QImage::Format_RGB32), QRectF(0, 0, 640, 80), QPointF(320, 40)}));
             const auto r = t.sources->recognitions.hold();
             return std::function<void()>([r] {
                 // The box is normalised to the captured strip, so it is in strip units and not
                 // screen points.
                 r.release(
                     RecognizedHit {QStringLiteral("river"), QRectF(0.1, 0.1, 0.1, 0.2), std::nullopt, std::nullopt});
             });
         }},
        {"translation",
         [](auto &t) {
             // Without a sentence only the word translation runs, which is where this row holds.
             t.scriptWordAlone(QStringLiteral("river"));
             const auto r = t.onDevice.attempts.hold();
             return std::function<void()>([r] { r.release(TranslationAttempt::success(QStringLiteral("río"))); });
         }},
        {"glance",
         [](auto &t) {
             // The sentence makes the hover ask for a glance, which is held, while the word
             // translation follows the translator's default script.
             t.sources->lookups.answer(t.axHit(QStringLiteral("river"), t.sentence));
             const auto r = t.glances.hold();
             return std::function<void()>([r] { r.release(Glance {QStringLiteral("río")}); });
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // Every unscripted window lookup gets this hit. That lets the row's holds lie further
        // along, and lets later rests pass the window stage.
        sources->windows.setFallback(WindowLookup::Hit {1, 9, 0, QStringLiteral("a")});
        // The hold must be in place before rest(), because rest() settles and would let an
        // answered stage run through.
        const auto releaseOlder = row.holdAt(*this);
        rest(onWord);
        // The tooltips shown before the older hover is released, such as a loading one, are
        // counted here, so that anything the late answer shows is caught.
        const std::size_t shownBefore = overlay->shown.size();
        // 300 pt away is off the word, which clears the tooltip, as this table's opening comment
        // states.
        move(onWord + QPointF(300, 0));
        // The newer hover is held at its window lookup, so it keeps the slot while the older one
        // is released.
        const auto newer = sources->windows.hold();
        rest(onWord + QPointF(300, 0));
        notes.clear();
        // The older hover's held stage is released only after the newer hover has taken the slot.
        releaseOlder();
        settle();
        EXPECT_TRUE(notes.empty()) << "the older hover records nothing";
        EXPECT_EQ(overlay->shown.size(), shownBefore) << "and shows nothing";
        // The newer hover still owns the slot: a stillness now is busy.
        rest(onWord + QPointF(300, 0));
        // A new stillness while the newer hover holds the slot is refused as busy. That proves the
        // older hover did not free the slot when it ended.
        ASSERT_EQ(reasons(), std::vector<Reason> {Reason::busy});
        // Releasing the newer lookup with no window lets it end before the next row's SetUp().
        newer.release(std::nullopt);
        settle();
    }
}

TEST_F(HoverScenarioTest, ScreenTextFallbackWaitsItsTurnAndRefusesAPointerThatDrifted)
{
    // The strip around the word, and the word in it where the screen shows it (wordRect).
    const double maxY = *ScreenGeometry::primaryScreenMaxY();
    // The strip is 640 × 80 pt with its left edge at x = 80. The pointer recorded at capture is
    // the word's centre.
    const auto captured = ScreenCaptureService::Outcome::captured(
        {QImage(4, 4, QImage::Format_RGB32), QRectF(80, maxY - 340, 640, 80), onWord});
    // Across, the normalised box lands on wordRect: 80 + 0.03125 × 640 = 100, and 0.0625 × 640 =
    // 40 wide. Its height is 0.2 × 80 = 16.
    const RecognizedHit word {QStringLiteral("river"), QRectF(0.03125, 0.5, 0.0625, 0.2), std::nullopt, std::nullopt};
    // Every translation in this test succeeds, so only the capture's timing and the drift decide
    // the outcome.
    onDevice.attempts.setFallback(TranslationAttempt::success(QStringLiteral("río")));

    // The first capture after the key went down does not wait; the word is shown through screen text.
    sources->lookups.answer({AX::miss(77, QStringLiteral("AXGroup"), QStringLiteral("snip")), false});
    // The accessibility miss in process 77 leads to the screen capture and then to recognition,
    // both answered at once.
    sources->captures.answer(captured);
    sources->recognitions.answer(word);
    // Pressing the key starts the hover, because the pointer is already on the word.
    setHoldKey(true);
    ASSERT_EQ(reasons(), std::vector<Reason> {Reason::shown});
    EXPECT_EQ(notes[0].note.detail, QStringLiteral("ocr"));
    // No wait stage is recorded, because no earlier capture started the interval.
    EXPECT_FALSE(notes[0].note.stages.contains(QStringLiteral("wait")));
    EXPECT_EQ(lastShownText(), QStringLiteral("río"));

    // A second capture 50 ms after the first waits the remaining 100 ms, then goes on.
    struct Row
    {
        const char *name;
        QPointF pointerAfterCapture;
        Reason reason;
    };
    // Both rows end with the pointer 16 pt and 16.01 pt from the point of rest, so the drift limit
    // lies between the two.
    const std::vector<Row> rows {
        {"pointer 16 pt away: still recognised", onWord + QPointF(300, 16), Reason::shown},
        {"pointer 16.01 pt away: moved", onWord + QPointF(300, 16.01), Reason::pointerMoved},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // 50 ms after the previous capture, the next one waits the rest of the interval, 100 ms.
        clock->advance(50ms);
        move(onWord + QPointF(300, 0)); // off the word: cleared
        notes.clear();
        // The capture is held so the test can see when it is actually requested.
        const auto held = sources->captures.hold();
        sources->recognitions.answer(word);
        rest(onWord + QPointF(300, 0));
        // Not yet requested: it is still waiting for its turn.
        EXPECT_FALSE(held.isWaiting()) << "the capture waits for its turn";
        clock->advance(99ms);
        EXPECT_FALSE(held.isWaiting());
        // The last millisecond of the 100 ms wait; only now is the capture requested.
        clock->advance(1ms);
        ASSERT_TRUE(held.isWaiting());
        // The pointer moves while the capture is open, before its answer comes back.
        input->setLocation(row.pointerAfterCapture);
        held.release(captured);
        settle();
        ASSERT_EQ(reasons(), std::vector<Reason> {row.reason});
        // The waited 100 ms show up among the stages in both rows.
        EXPECT_TRUE(notes[0].note.stages.contains(QStringLiteral("wait 100")));
        // Back onto the new word's spot for the next round, then away and clear.
        input->setLocation(onWord + QPointF(300, 0));
        // Letting go hides the tooltip. The hold key is then set without an event, so the next
        // rest starts a hover again.
        setHoldKey(false);
        // The tracker is not told here; only the next rest starts a hover.
        input->setFlags(Native::Modifier::option);
    }

    // A whole interval after the last capture the next one does not wait at all.
    clock->advance(HoverState::ocrInterval);
    // A whole interval has passed since the last capture, so this one is requested at once.
    const auto next = sources->captures.hold();
    rest(onWord + QPointF(300, 0));
    EXPECT_TRUE(next.isWaiting());
    // A miss ends the hover so the test leaves nothing open.
    next.release(ScreenCaptureService::Outcome::miss());
    settle();
}

TEST_F(HoverScenarioTest, AFailedWordCoolsDownForSixtySecondsOnlyWithAGoogleKey)
{
    // With a key both back-ends are tried, and a failed word is held back for 60 s.
    storeGoogleKey();
    // Every on-device attempt fails and then every Google attempt fails, so each hover fails in
    // both.
    onDevice.attempts.setFallback(TranslationAttempt::failed(Reason::appleModelMissing, QStringLiteral("en-es")));
    google.attempts.setFallback(TranslationAttempt::failed(Reason::googleFailed, QStringLiteral("HTTP 403 es")));
    // Letting go first makes each call a new hover, and clearing the notes leaves only that
    // hover's notes.
    const auto hover = [this] {
        setHoldKey(false);
        notes.clear();
        scriptWordAlone(QStringLiteral("river"));
        setHoldKey(true);
    };

    hover();
    // The on-device failure is noted first, then Google's, one note each.
    ASSERT_EQ(reasons(), (std::vector<Reason> {Reason::appleModelMissing, Reason::googleFailed}));
    EXPECT_EQ(
        notes[1].note.tally,
        AppTally::Update::translation(DiagnosticReasons::label(Reason::googleFailed) + QStringLiteral(" HTTP 403 es")));
    // After both failures no loading tooltip is left on screen.
    EXPECT_FALSE(overlay->visible) << "no stale loading tooltip";

    // At 59 s the word is still cooling down.
    clock->advance(59s);
    hover();
    EXPECT_EQ(reasons(), std::vector<Reason> {Reason::translationCooldown});
    // Both calls are the first hover's. The hover at 59 s asked neither back-end.
    EXPECT_EQ(onDevice.attempts.calls + google.attempts.calls, 2) << "no back-end is asked while cooling down";

    // At 60 s the cooldown is over, and both back-ends are tried again.
    clock->advance(1s);
    hover();
    EXPECT_EQ(reasons(), (std::vector<Reason> {Reason::appleModelMissing, Reason::googleFailed}));

    // Without a key an on-device failure is tried again at once; a target that needs Google says so.
    removeGoogleKey();
    // A further 60 s lets the cooldown set while the key was present run out.
    clock->advance(60s);
    hover();
    // The second hover, right after the first, still tries again: without a key no cooldown was
    // set.
    hover();
    EXPECT_EQ(reasons(), std::vector<Reason> {Reason::appleModelMissing});
    // A target English reaches on no route says which pair needs the key, also when this computer
    // translates into it from another language (Russian from Ukrainian), and so does a sentence whose
    // language reaches the target on no route.
    const auto hoverInSentence = [this](const QString &word, const QString &sentence) {
        // Like hover(), but the word is read inside a sentence, so its language can come from the
        // sentence.
        setHoldKey(false);
        notes.clear();
        sources->lookups.answer(axHit(word, sentence));
        setHoldKey(true);
    };
    // A Russian sentence. The next rows make its language reach the target only through Google.
    const QString russian = QStringLiteral("Кошка спит на тёплом подоконнике весь день.");
    struct Row
    {
        const char *target;
        bool inSentence;
        const char16_t *pair;
    };
    // The expected detail names the language pair that needs the key. The first two rows use the
    // word alone, read as English; the third uses the Russian sentence with a French target.
    for (const Row &row :
         {Row {"si", false, u"en\u2192si"}, Row {"ru", false, u"en\u2192ru"}, Row {"fr", true, u"ru\u2192fr"}}) {
        SCOPED_TRACE(row.target);
        // The target changes while the key is still removed.
        controller->setTargetLanguage(QString::fromLatin1(row.target));
        if (row.inSentence)
            hoverInSentence(QStringLiteral("Кошка"), russian);
        else
            hover();
        // (In a sentence this harness's scripted glance, which has nothing, is noted after it.)
        ASSERT_FALSE(notes.empty());
        // Only the first note is checked, because a sentence hover may also note the glance after
        // it.
        EXPECT_EQ(notes[0].reason, Reason::googleKeyMissing);
        EXPECT_EQ(notes[0].note.detail, QString::fromUtf16(row.pair));
        EXPECT_EQ(
            notes[0].note.tally,
            AppTally::Update::translation(QStringLiteral("google key missing ") + QString::fromLatin1(row.target)));
    }

    // A word of no known language with English as the target names no made-up pair.
    EXPECT_EQ(HoverTextController::translationPair(std::nullopt, QStringLiteral("en")), QStringLiteral("en"));
    // With a known source language, the pair is named source→target.
    EXPECT_EQ(HoverTextController::translationPair(QStringLiteral("fr"), QStringLiteral("en")),
              QStringLiteral("fr\u2192en"));

    // With a key, such hovers go to Google alone: this computer is not asked.
    storeGoogleKey();
    // The count before the keyed hovers. The check below shows that none of them reached the
    // on-device translator.
    const int onDeviceCalls = onDevice.attempts.calls;
    hoverInSentence(QStringLiteral("Кошка"), russian);
    const std::vector<Reason> withKey = reasons();
    // The sentence hover reaches Google, whose scripted answer fails; other notes may come with
    // it.
    EXPECT_NE(std::find(withKey.begin(), withKey.end(), Reason::googleFailed), withKey.end());
    controller->setTargetLanguage(QStringLiteral("si"));
    hover();
    // A word in a language pair that only Google serves goes to Google alone.
    EXPECT_EQ(reasons(), std::vector<Reason> {Reason::googleFailed});
    EXPECT_EQ(onDevice.attempts.calls, onDeviceCalls);
    // The key is removed so nothing after this test finds it stored.
    removeGoogleKey();
}

TEST_F(HoverScenarioTest, ALateResultAfterLettingGoOrLeavingTheWordShowsNothingAndRecordsTheHide)
{
    struct Row
    {
        const char *name;
        std::function<void(HoverScenarioTest &)> meanwhile;
        Reason hide;
    };
    // The fake input changes, but no signal is emitted, so the controller sees the released key
    // only when it checks again at the late result.
    const std::vector<Row> rows {
        {"hold key released (unseen by the tracker)", [](auto &t) { t.input->setFlags(0); }, Reason::holdKeyNotPressed},
        {"pointer 2.5 pt right of the word",
         [](auto &t) {
             // 2.5 pt past the word's right edge at x = 140.
             t.input->setLocation({142.5, 308});
         },
         Reason::pointerMoved},
        {"pointer 8.5 pt above the word",
         [](auto &t) {
             // 8.5 pt past the edge at y = 316.
             t.input->setLocation({120, 324.5});
         },
         Reason::pointerMoved},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        scriptWordAlone(QStringLiteral("river"));
        const auto translated = onDevice.attempts.hold();
        rest(onWord);
        // The world changes while the translation is still held.
        row.meanwhile(*this);
        translated.release(TranslationAttempt::success(QStringLiteral("río")));
        settle();
        // The late result records the hide with the row's reason and shows nothing.
        ASSERT_EQ(reasons(), std::vector<Reason> {row.hide});
        EXPECT_EQ(notes[0].note.detail, QStringLiteral("before the meaning came"));
        EXPECT_FALSE(overlay->visible);
        // Even unshown, the meaning is cached.
        EXPECT_EQ(cache.value(QStringLiteral("es:auto:river")), QStringLiteral("río")) << "the result is kept";
    }
    // 1.5 pt to the side and 7.5 pt up still count as on the word.
    SetUp();
    // A different word, so this hover cannot come from the cache filled by the rows above.
    scriptWordAlone(QStringLiteral("lake"));
    const auto translated = onDevice.attempts.hold();
    rest(onWord);
    // 1.5 pt past the right edge at 140, and 7.5 pt past the edge at 316. The limits therefore lie
    // between 1.5 and 2.5 pt across, and between 7.5 and 8.5 pt down.
    move({141.5, 323.5});
    translated.release(TranslationAttempt::success(QStringLiteral("lago")));
    // No settle is needed here: the release shows the meaning directly.
    EXPECT_EQ(lastShownText(), QStringLiteral("lago"));
}

// A word without a box keeps its tooltip while the pointer stays within 16 pt of where the word
// was read. Every hide, on a move or on release, writes a note.
TEST_F(HoverScenarioTest, AWordWithoutABoxKeepsItsTooltipWithinTheDriftAndEveryHideIsRecorded)
{
    // The application gave the word's offset but no box for it.
    const auto boxless = [&] {
        // The offset is also none, so only the text and the point of reading locate the word.
        return AccessibilityWorker::Lookup {AX::hit({QStringLiteral("river"), QString(), QRectF(), std::nullopt}),
                                            true};
    };
    // Answered once; the loop below must not cause a second read.
    sources->lookups.answer(boxless());
    onDevice.attempts.answer(TranslationAttempt::success(QStringLiteral("río")));
    rest(onWord);
    ASSERT_EQ(lastShownText(), QStringLiteral("río"));
    ASSERT_EQ(reasons(), std::vector<Reason> {Reason::shown});
    // Hides counted before the moves, so only the hides the moves cause are compared.
    const int hidesBefore = overlay->hides;

    // Still, and moves within 16 points of where it was read, keep it without another read.
    for (const QPointF to : {onWord, onWord + QPointF(11, 11), onWord + QPointF(-16, 0), onWord + QPointF(0, 15.9)}) {
        // The offsets are 0, √(11² + 11²) ≈ 15.56, 16 and 15.9 pt, all within 16 pt of the point
        // of reading.
        move(to);
        rest(to);
        // A second at each point would be long enough for any stillness to start a new read.
        clock->advance(1s);
        settle();
    }
    EXPECT_TRUE(overlay->visible);
    EXPECT_EQ(overlay->hides, hidesBefore);
    // The word was read only once across all the moves.
    EXPECT_EQ(sources->lookups.calls, 1);
    EXPECT_EQ(notes.size(), 1u);

    // Beyond it the tooltip goes, and says so.
    move(onWord + QPointF(12, 12));
    // (12, 12) is √288 ≈ 16.97 pt away, past the 16 pt limit.
    EXPECT_FALSE(overlay->visible);
    ASSERT_EQ(reasons(), (std::vector<Reason> {Reason::shown, Reason::pointerMoved}));
    // The note says the tooltip went because of a move.
    EXPECT_EQ(notes[1].note.detail, QStringLiteral("hidden on a move"));

    // Letting go of the key hides a shown tooltip with a note too; one with nothing shown, silently.
    sources->lookups.answer(boxless());
    // The same point re-reads the word, and a tooltip is shown again.
    rest(onWord);
    ASSERT_TRUE(overlay->visible);
    setHoldKey(false);
    EXPECT_FALSE(overlay->visible);
    EXPECT_EQ(notes.back().reason, Reason::holdKeyNotPressed);
    EXPECT_EQ(notes.back().note.detail, QStringLiteral("hidden on release"));
    // The notes are counted before a press and release with nothing scripted.
    const std::size_t recorded = notes.size();
    setHoldKey(true);
    setHoldKey(false);
    // The press starts a hover, which ends with one note. The release hides nothing shown, so it
    // adds no note.
    EXPECT_EQ(notes.size(), recorded + 1) << "the one hover that started and ended";
}

TEST_F(HoverScenarioTest, TheGlanceWinsOverTheWordTranslationWhichIsStillStored)
{
    // A word in a sentence: the word translation and the glance are both asked for.
    sources->lookups.answer(axHit(QStringLiteral("river"), sentence));
    const auto translated = onDevice.attempts.hold();
    const auto glanced = glances.hold();
    rest(onWord);
    translated.release(TranslationAttempt::success(QStringLiteral("río")));
    settle();
    // The word translation has come back, but nothing is noted until the glance decides.
    EXPECT_TRUE(notes.empty()) << "the meaning waits for the glance";
    glanced.release(Glance {QStringLiteral("cauce")});
    settle();
    EXPECT_EQ(lastShownText(), QStringLiteral("cauce"));
    // The tooltip is marked as a glance.
    ASSERT_TRUE(overlay->shown.back().first.glance);
    ASSERT_EQ(reasons(), std::vector<Reason> {Reason::shown});
    EXPECT_EQ(notes[0].note.meaning, QStringLiteral("cauce"));
    // The word translation is still stored, under the language found from the sentence.
    EXPECT_EQ(
        cache.value(HoverTextController::cacheKey(QStringLiteral("river"), QStringLiteral("es"),
                                                  HoverTextController::wordLanguage(sentence, QStringLiteral("es")))),
        QStringLiteral("río"));

    // The same word in the same sentence later: the glance comes from its cache, without loading.
    setHoldKey(false);
    // The same word in the same sentence again, scripted anew for this second hover.
    sources->lookups.answer(axHit(QStringLiteral("river"), sentence));
    const std::size_t shown = overlay->shown.size();
    // Exactly one new tooltip, so no loading state came first.
    setHoldKey(true);
    ASSERT_EQ(overlay->shown.size(), shown + 1);
    EXPECT_FALSE(overlay->shown.back().first.isLoading);
    EXPECT_EQ(notes.back().note.detail, QStringLiteral("accessibility cached"));
}

TEST_F(HoverScenarioTest, WithoutAGlanceTheWordAloneIsShownButNotWhereItsSentenceRendersItNowhere)
{
    struct Row
    {
        const char *name;
        std::optional<Glance> glance;
        /// The tooltip's meaning; none where no tooltip stays.
        std::optional<QString> shown;
        Reason reason;
        QString detail;
    };
    // Without a glance the word translation shows. When the glance leaves the word or its unit
    // unrendered, nothing stays shown and the note quotes the unrendered text.
    const std::vector<Row> rows {
        {"no glance", std::nullopt, QStringLiteral("río"), Reason::shown, QStringLiteral("accessibility")},
        {"the sentence keeps the word as written", Glance {.unrendered = QStringLiteral("river")}, std::nullopt,
         Reason::translationEmpty, QStringLiteral("es, \"river\" not rendered")},
        {"the sentence keeps the word's unit as written", Glance {.unrendered = QStringLiteral("river runs")},
         std::nullopt, Reason::translationEmpty, QStringLiteral("es, \"river runs\" not rendered")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // The rows differ only in the glance's answer.
        sources->lookups.answer(axHit(QStringLiteral("river"), sentence));
        onDevice.attempts.answer(TranslationAttempt::success(QStringLiteral("río")));
        // The row's glance, or none, answers the glance request.
        glances.answer(row.glance);
        rest(onWord);
        ASSERT_EQ(reasons(), std::vector<Reason> {row.reason});
        EXPECT_EQ(notes[0].note.detail, row.detail);
        // A tooltip stays only where the row expects a meaning.
        EXPECT_EQ(overlay->visible, row.shown.has_value());
        if (row.shown) {
            EXPECT_EQ(lastShownText(), *row.shown);
        }
    }
}

TEST_F(HoverScenarioTest, AWordAloneOnItsLineWaitsForNoGlanceAndComesFromTheCacheTheNextTime)
{
    // Bare, surrounded by spaces and a line break, followed by a full stop, and in parentheses. In
    // each case the word counts as alone and not as part of a sentence.
    for (const QString &line :
         {QStringLiteral("river"), QStringLiteral("  river\n"), QStringLiteral("river."), QStringLiteral("(river)")}) {
        SCOPED_TRACE(line.toStdString());
        SetUp();
        // The line is given as the context, with the word's offset in it.
        sources->lookups.answer(axHit(QStringLiteral("river"), line));
        onDevice.attempts.answer(TranslationAttempt::success(QStringLiteral("río")));
        rest(onWord);
        EXPECT_EQ(lastShownText(), QStringLiteral("río"));
        // A word alone on its line gets no glance.
        EXPECT_TRUE(glanceWords.empty()) << "no glance for a word without a sentence";

        setHoldKey(false);
        sources->lookups.answer(axHit(QStringLiteral("river"), line));
        const std::size_t shown = overlay->shown.size();
        setHoldKey(true);
        // The cached meaning is shown without a loading tooltip first.
        ASSERT_EQ(overlay->shown.size(), shown + 1) << "no loading state before the cached meaning";
        EXPECT_EQ(lastShownText(), QStringLiteral("río"));
        EXPECT_EQ(notes.back().note.detail, QStringLiteral("accessibility cached"));
        // One translation across both hovers of this row.
        EXPECT_EQ(onDevice.attempts.calls, 1);
    }
}

// A hold that showed a tooltip masks its key exactly once, so that releasing it is not taken as a
// tap of that key alone.
TEST_F(HoverScenarioTest, AHoldThatShowedATooltipIsMaskedOnceSoItsReleaseIsNoLoneTap)
{
    struct Row
    {
        const char *name;
        TriggerMode mode;
        Native::ModifierFlags held;
        bool wordUnderPointer;
        int masks;
    };
    // Only Alt and Super over a word are masked. Ctrl, a hold over nothing readable, and the
    // always mode are not.
    const std::vector<Row> rows {
        {"Alt over a word", TriggerMode::option, Native::Modifier::option, true, 1},
        {"Super over a word", TriggerMode::command, Native::Modifier::command, true, 1},
        {"Alt over nothing readable", TriggerMode::option, Native::Modifier::option, false, 0},
        {"Ctrl over a word", TriggerMode::control, Native::Modifier::control, true, 0},
        {"always, nothing held", TriggerMode::always, 0, true, 0},
    };
    // Like setHoldKey, but for any combination of flags, including none.
    const auto press = [this](Native::ModifierFlags flags) {
        input->setFlags(flags);
        emit controller->mouseTracker().modifiersChanged(flags, input->mouseLocation());
        settle();
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        controller->setTriggerMode(row.mode);
        onDevice.attempts.setFallback(TranslationAttempt::success(QStringLiteral("río")));
        // Either a word to read is scripted, or a capture miss so that nothing readable is found.
        if (row.wordUnderPointer)
            scriptWordAlone(QStringLiteral("river"));
        else
            sources->captures.answer(ScreenCaptureService::Outcome::miss());
        // The key is released first, so the press below begins a fresh hold.
        press(0);
        // masks are counted as differences from this baseline.
        const int before = input->maskingKeys();
        // The always mode starts a hover on a rest rather than on a press.
        if (row.mode == TriggerMode::always)
            rest(onWord);
        else
            press(row.held);
        EXPECT_EQ(overlay->visible, row.wordUnderPointer);
        // The masking count rises only for the rows expected to mask.
        EXPECT_EQ(input->maskingKeys() - before, row.masks);
    }

    // Another word in the same hold is not masked again; the next hold is.
    SetUp();
    // Alt is set explicitly. SetUp() here is the base fixture's, so no row's mode carries over.
    controller->setTriggerMode(TriggerMode::option);
    press(0);
    const int before = input->maskingKeys();
    onDevice.attempts.setFallback(TranslationAttempt::success(QStringLiteral("río")));
    scriptWordAlone(QStringLiteral("river"));
    press(Native::Modifier::option);
    // A second word 300 pt to the right, with centre (420, 308), is read in the same hold.
    sources->lookups.answer(axHit(QStringLiteral("lake"), std::nullopt, QRectF(400, 300, 40, 16)));
    rest(QPointF(420, 308));
    // The translator's fallback answers "río" for every word, so the second word also shows "río".
    EXPECT_EQ(lastShownText(), QStringLiteral("río"));
    // Two look-ups confirm that the second word was read and was not the first one kept.
    EXPECT_EQ(sources->lookups.calls, 2);
    // Still one mask for the hold, although two words were shown.
    EXPECT_EQ(input->maskingKeys() - before, 1);
    // Shift added to the held Alt is still the same hold.
    press(Native::Modifier::option | Native::Modifier::shift);
    // Adding Shift keeps the same hold, so no second mask.
    EXPECT_EQ(input->maskingKeys() - before, 1);
    // Releasing ends the hold; the next press starts a new one.
    press(0);
    scriptWordAlone(QStringLiteral("river"));
    press(Native::Modifier::option);
    // The new hold shows a word and is masked again.
    EXPECT_EQ(input->maskingKeys() - before, 2);
}

// The look-up's exits, each from a whole hover over scripted sources.

class LookupExitTest : public HoverScenarioTest
{
public:
    // The settings a row changes are stored; the next row starts from the everyday ones.
    void SetUp() override
    {
        // The base SetUp() keeps the controller's settings from earlier rows; these lines put them
        // back to the everyday ones.
        HoverScenarioTest::SetUp();
        controller->setTriggerMode(TriggerMode::option);
        controller->setLimitToSelectedApps(false);
        controller->setAllowedAppIDs({});
    }

    // A captured strip with no word scripted to be recognised in it.
    static ScreenCaptureService::Outcome capturedStrip()
    {
        return ScreenCaptureService::Outcome::captured(
            {QImage(4, 4, QImage::Format_RGB32), QRectF(0, 0, 640, 80), QPointF(320, 40)});
    }
    // A miss with the given process and role, and a fixed snippet.
    static AccessibilityWorker::Lookup axMiss(std::optional<std::int32_t> pid, const QString &role)
    {
        return {AX::miss(pid, role, QStringLiteral("snip")), false};
    }
    // A hover started by the hold key over a window of process `pid` (none: no window).
    void hoverOver(std::optional<std::int32_t> pid, const AccessibilityWorker::Lookup &lookup)
    {
        // Releasing first makes each call a fresh hover.
        setHoldKey(false);
        // With a pid the window belongs to that process, without one no window is under the
        // pointer.
        sources->windows.answer(pid ? std::optional(WindowLookup::Hit {1, *pid, 0, QStringLiteral("org.example.App")})
                                    : std::nullopt);
        sources->lookups.answer(lookup);
        notes.clear();
        // Pressing the key starts the hover, which runs as far as its scripted answers allow.
        setHoldKey(true);
    }
    // The permission is taken away and then checked again, so the controller knows of it before
    // the next hover.
    void withoutScreenRecording()
    {
        capture->screenRecordingGranted = false;
        controller->checkPermission();
    }
};

// Each exit of the look-up writes one note and hides the tooltip only where the row expects it.
// Each also leaves the capture slot free.
TEST_F(LookupExitTest, EachExitRecordsOneNoteAndClearsOnlyWhereItMust)
{
    const QString staticText = QStringLiteral("AXStaticText");
    const QString snip = QStringLiteral("snip");
    struct Row
    {
        const char *name;
        std::function<void(LookupExitTest &)> arrange;
        Reason reason;
        QString detail;
        bool clears;
        std::optional<AppTally::Update> tally;
        QString word;
        QString role;
        bool timed;
        std::function<void(LookupExitTest &)> check = {};
    };
    // The fields, in order: the exit's reason, its detail, whether it clears, its tally, the word
    // and role noted, and whether the note is timed.
    const std::vector<Row> rows {
        {"our own window, by the window list",
         [](auto &t) {
             // An application recorded by an earlier hover. The row checks that the exit on our
             // own window neither overwrites it nor leaves it out of the note.
             t.controller->hover().lastHoveredAppID = QStringLiteral("org.previous.App");
             // The window belongs to this very process, so the hover ends before any accessibility
             // read.
             t.sources->windows.answer(
                 WindowLookup::Hit {1, AppIdentity::currentProcessID(), 0, QStringLiteral("app.lumivox")});
         },
         Reason::ownProcess,
         {},
         true,
         std::nullopt,
         {},
         {},
         false,
         [](auto &t) {
             // The note names the application hovered before, not our own.
             EXPECT_EQ(t.notes[0].note.app, QStringLiteral("org.previous.App"));
             EXPECT_EQ(t.controller->hover().lastHoveredAppID, QStringLiteral("org.previous.App"));
             EXPECT_EQ(t.sources->lookups.calls, 0);
         }},
        {"our own process, by accessibility",
         [](auto &t) {
             t.sources->lookups.answer({AX::ownProcess(), false});
         },
         Reason::ownProcess,
         {},
         true,
         std::nullopt,
         {},
         {},
         true},
        {"a menu element",
         [](auto &t) {
             t.sources->lookups.answer({AX::suppressed(), false});
         },
         Reason::accessibilitySuppressed,
         {},
         true,
         std::nullopt,
         {},
         {},
         true},
        {"protected content under the pointer, another application in front",
         [](auto &t) {
             // Protected content under the pointer ends the look-up before accessibility and
             // leaves the tooltip as it is.
             t.sources->windows.answer(WindowLookup::Hit {1, 4242, 0, QStringLiteral("com.apple.tv")});
         },
         Reason::drmProtected,
         QStringLiteral("com.apple.tv"),
         false,
         std::nullopt,
         {},
         {},
         false,
         [](auto &t) { EXPECT_EQ(t.sources->lookups.calls, 0); }},
        {"selected applications only, and no application known",
         [](auto &t) { t.controller->setLimitToSelectedApps(true); },
         Reason::appNotAllowed,
         QStringLiteral("unknown"),
         true,
         std::nullopt,
         {},
         {},
         false},
        {"a miss without screen recording",
         [&](auto &t) {
             // The permission is removed first, so the miss ends without a capture.
             t.withoutScreenRecording();
             t.sources->lookups.answer(axMiss(77, staticText));
         },
         Reason::noScreenRecording,
         {},
         true,
         AppTally::Update::axMiss(QStringLiteral("no screen capture"), staticText, QStringLiteral("first")),
         snip,
         staticText,
         true,
         [](auto &t) {
             // Process 77 of the miss was not yet asked, so it is asked now.
             EXPECT_EQ(t.sources->webRequests, std::vector<std::int32_t> {77}) << "a new process of a miss is asked";
             EXPECT_EQ(t.sources->captures.calls, 0);
         }},
        {"an empty capture",
         [&](auto &t) { t.sources->lookups.answer(axMiss(std::nullopt, staticText)); },
         Reason::captureEmpty,
         {},
         true,
         AppTally::Update::axMiss(QStringLiteral("capture empty"), staticText, {}),
         snip,
         staticText,
         true},
        {"nothing recognised",
         [&](auto &t) {
             // The miss names no process, so no tree is requested. The strip is captured, but
             // nothing in it is recognised.
             t.sources->lookups.answer(axMiss(std::nullopt, staticText));
             t.sources->captures.answer(capturedStrip());
         },
         Reason::ocrMiss,
         {},
         true,
         AppTally::Update::axMiss(QStringLiteral("unreadable"), staticText, {}),
         snip,
         staticText,
         true},
        {"an accessibility word the filter rejects",
         [](auto &t) {
             // A word the filter rejects, read through accessibility.
             t.sources->lookups.answer({AX::hit({QStringLiteral("snake_case"), {}, t.wordRect, std::nullopt}), false});
         },
         Reason::wordFiltered,
         QStringLiteral("accessibility"),
         false,
         AppTally::Update::filtered(),
         QStringLiteral("snake_case"),
         {},
         true,
         [](auto &t) {
             // As sticky as a shown word: resting on it again reads nothing and records nothing.
             t.rest(t.onWord + QPointF(2, 2));
             // Still one note and one window lookup after the second rest.
             EXPECT_EQ(t.notes.size(), 1u);
             EXPECT_EQ(t.sources->windows.calls, 1);
         }},
        {"a screen word the filter rejects",
         [&](auto &t) {
             t.sources->lookups.answer(axMiss(std::nullopt, staticText));
             t.sources->captures.answer(capturedStrip());
             // A word the filter rejects, read from the screen.
             t.sources->recognitions.answer(
                 RecognizedHit {QStringLiteral("0xFF"), QRectF(0.1, 0.1, 0.1, 0.2), std::nullopt, std::nullopt});
         },
         Reason::wordFiltered,
         QStringLiteral("ocr"),
         false,
         AppTally::Update::filtered(),
         QStringLiteral("0xFF"),
         {},
         true,
         [](auto &t) { EXPECT_TRUE(t.controller->hover().lastWordFiltered); }},
        {"an accessibility word with no box",
         [](auto &t) {
             // A hit without a box; the flag beside it is true here.
             t.sources->lookups.answer({AX::hit({QStringLiteral("river"), {}, QRectF(), std::nullopt}), true});
             t.onDevice.attempts.answer(TranslationAttempt::success(QStringLiteral("río")));
         },
         Reason::shown,
         QStringLiteral("accessibility"),
         false,
         AppTally::Update::shown(QStringLiteral("accessibility")),
         QStringLiteral("river"),
         {},
         true,
         [](auto &t) {
             // No rectangle is kept for the word, only the point where it was read.
             EXPECT_FALSE(t.controller->hover().lastWordRect);
             EXPECT_EQ(t.controller->hover().lastWordPoint, t.onWord);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.arrange(*this);
        // A visible tooltip with zero hides, so the row can tell whether its exit cleared the
        // tooltip.
        overlay->visible = true;
        overlay->hides = 0;
        notes.clear();
        rest(onWord);
        // Exactly one note per exit.
        ASSERT_EQ(reasons(), std::vector<Reason> {row.reason});
        const DiagnosticLog::Note &note = notes[0].note;
        EXPECT_EQ(note.detail, row.detail);
        EXPECT_EQ(overlay->hides > 0, row.clears);
        EXPECT_EQ(note.tally, row.tally);
        EXPECT_EQ(note.word, row.word);
        EXPECT_EQ(note.role, row.role);
        // The gates before the lookup leave the note untimed; exits after the lookup time it.
        EXPECT_EQ(note.ms.has_value(), row.timed);
        // Every exit frees the capture slot, including the ones before any capture.
        EXPECT_FALSE(controller->hover().captureTask.isPresent()) << "the slot is free for the next hover";
        if (row.check)
            row.check(*this);
    }
}

TEST_F(LookupExitTest, WebAccessibilityIsAskedOncePerProcessRetriedInsideItAndForgottenPastItsLimit)
{
    withoutScreenRecording(); // every miss ends at once, with its web label in the tally
    const QString group = QStringLiteral("AXGroup");
    // The web label of the first note's tally. at() throws when there is no note.
    const auto label = [this] { return notes.at(0).note.tally->webAX; };

    // A new process: the request is its own stage, then a miss in a container waits 0.25 s and reads
    // inside the process, hit-testing again.
    const auto asked = sources->webReplies.hold();
    // The retry inside the process answers with the same kind of miss.
    sources->processLookups.answer(axMiss(4242, group));
    hoverOver(4242, axMiss(4242, group));
    // The held request takes 30 ms, which is its stage time: "webax 30".
    clock->advance(30ms);
    asked.release(true);
    settle();
    // The accessibility read runs only after the request's answer.
    EXPECT_EQ(sources->lookups.calls, 1);
    // The wait of 250 ms for the tree starts after the request; at 249 ms the retry has not run.
    clock->advance(249ms);
    EXPECT_TRUE(sources->hitTestAgain.empty()) << "the retry waits for the process to build its tree";
    clock->advance(1ms);
    // The retry hit-tests the point again.
    ASSERT_EQ(sources->hitTestAgain, std::vector<bool> {true});
    ASSERT_EQ(reasons(), std::vector<Reason> {Reason::noScreenRecording});
    // The stages show: window 0, webax 30, ax 0, then a retry of 250.
    EXPECT_TRUE(notes[0].note.stages.startsWith(QStringLiteral("window 0 · webax 30 · ax 0 · retry 250")))
        << notes[0].note.stages.toStdString();
    EXPECT_EQ(label(), QStringLiteral("first"));

    // The same process again within 10 s: no request, the retry reads at once without hit-testing
    // again, and the first answer stands.
    clock->advance(9500ms);
    // About 9.78 s after the first request (30 ms for the request, 250 ms of wait, then 9.5 s), so
    // it is still within ten seconds.
    hoverOver(4242, axMiss(4242, group));
    // The retry runs at once, without a new hit test.
    EXPECT_EQ(sources->hitTestAgain, (std::vector<bool> {true, false}));
    EXPECT_EQ(sources->webRequests, std::vector<std::int32_t> {4242});
    EXPECT_EQ(label(), QStringLiteral("already"));

    // 10 s after the first request it is asked again, without waiting for the answer.
    clock->advance(250ms);
    // After another 250 ms it is 10.03 s since the first request, past ten seconds, so it is asked
    // again; the reply is held.
    const auto repeated = sources->webReplies.hold();
    hoverOver(4242, axMiss(4242, group));
    EXPECT_EQ(sources->webRequests, (std::vector<std::int32_t> {4242, 4242}));
    // The hover has already ended with its note, although the request is still unanswered.
    EXPECT_TRUE(repeated.isWaiting());
    EXPECT_EQ(reasons(), std::vector<Reason> {Reason::noScreenRecording});
    // Releasing the held request lets it finish.
    repeated.release(true);

    // A miss naming a process never asked, with no window under the pointer: asked, labelled "first";
    // a miss without a process: no label and no request.
    hoverOver(std::nullopt, axMiss(5151, QStringLiteral("AXStaticText")));
    EXPECT_EQ(sources->webRequests.back(), 5151);
    EXPECT_EQ(label(), QStringLiteral("first"));
    // A miss without a process: no label and no request.
    hoverOver(std::nullopt, axMiss(std::nullopt, QStringLiteral("AXStaticText")));
    EXPECT_EQ(label(), QString());
    // Three requests in all: 4242 twice and 5151 once.
    EXPECT_EQ(sources->webRequests.size(), 3u);

    // The memory is pruned only once it holds more than 128 processes, of those asked 600 s ago or
    // earlier.
    auto &requests = controller->hover().webAccessibilityRequests;
    // Each filler entry gets an age, in seconds, fixed from this instant.
    const Clock::Instant now = clock->now();
    // The map already holds 4242 and 5151, so this loop adds 125 entries, pids 10000 to 10124. The
    // 63 even pids get 599 s, the 62 odd ones 600 s.
    for (std::int32_t pid = 10000; requests.size() < 127; ++pid)
        requests[pid] = pid % 2 ? now - 600s : now - 599s;
    // A hover over window process 6001 adds the 128th entry.
    hoverOver(6001, axMiss(std::nullopt, QStringLiteral("AXStaticText")));
    EXPECT_EQ(requests.size(), 128u) << "nothing pruned at 127";
    // With 129 entries after 6002, still nothing is pruned.
    hoverOver(6002, axMiss(std::nullopt, QStringLiteral("AXStaticText")));
    EXPECT_EQ(requests.size(), 129u) << "nothing pruned at 128";
    // The next hover prunes: the 62 entries aged 600 s go, and the younger ones stay.
    hoverOver(6003, axMiss(std::nullopt, QStringLiteral("AXStaticText")));
    for (const auto &[pid, at] : requests)
        EXPECT_GT(at, now - 600s) << pid;
    EXPECT_TRUE(requests.contains(6003));
    EXPECT_TRUE(requests.contains(4242));
    // All 63 entries aged 599 s are kept.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [&](const auto &e) { return e.second == now - 599s; }),
              63);
}

// A capture error from an overtaken hover is still noted, and leaves the newer hover's tooltip in
// place.
TEST_F(LookupExitTest, ACaptureErrorIsRecordedEvenForAnOvertakenHoverAndLeavesTheNewerTooltip)
{
    sources->lookups.answer(axMiss(std::nullopt, QStringLiteral("AXStaticText")));
    // The older hover misses in accessibility and its capture is held.
    const auto held = sources->captures.hold();
    rest(onWord);
    // The capture is requested and waiting for its answer.
    ASSERT_TRUE(held.isWaiting());

    // A newer hover shows its word meanwhile.
    move(onWord + QPointF(300, 0));
    // The newer hover reads a word 300 pt to the right through accessibility, and shows it.
    sources->lookups.answer(axHit(QStringLiteral("lake"), std::nullopt, wordRect.translated(300, 0)));
    onDevice.attempts.answer(TranslationAttempt::success(QStringLiteral("lago")));
    rest(onWord + QPointF(300, 0));
    ASSERT_EQ(lastShownText(), QStringLiteral("lago"));
    // The hides so far are counted, so the error's effect on them can be checked.
    const int hides = overlay->hides;
    notes.clear();

    // An error with a domain, a code and a message, passed to the capture's answer.
    const ScreenCaptureService::CaptureError error {QStringLiteral("X11"), 8, QStringLiteral("BadMatch")};
    // The older hover's capture fails now, after the newer one has shown its word.
    held.release(ScreenCaptureService::Outcome::failed(error));
    settle();
    ASSERT_EQ(reasons(), std::vector<Reason> {Reason::captureFailed});
    EXPECT_EQ(notes[0].note.detail, DiagnosticLog::errorDetail(error.errorInfo()));
    EXPECT_EQ(notes[0].note.tally,
              AppTally::Update::axMiss(QStringLiteral("capture failed"), QStringLiteral("AXStaticText"), {}));
    // The error is noted, but the newer tooltip is not hidden.
    EXPECT_EQ(overlay->hides, hides) << "the newer tooltip stays";
    EXPECT_TRUE(overlay->visible);
}

// The diagnostic snapshot reflects the settings and the permissions at the time it is taken.
TEST_F(LookupExitTest, TheDiagnosticSnapshotHeadsTheReportWithTheSettingsAndPermissions)
{
    struct Row
    {
        const char *name;
        std::function<void(LookupExitTest &)> arrange;
        DiagnosticSnapshot expected;
    };
    // Three rows: the fixture's settings, all of them changed, and none of the permissions.
    const std::vector<Row> rows {
        {"as set up",
         {},
         DiagnosticSnapshot {.enabled = true,
                             .trigger = QStringLiteral("Holding Alt"),
                             .accessibility = true,
                             .screenRecording = true,
                             .targetLanguage = QStringLiteral("es"),
                             .appleLanguage = true}},
        {"everything changed",
         [](auto &t) {
             // Each change is made through the controller, as a user would make it.
             t.controller->setEnabled(false);
             t.controller->setTriggerMode(TriggerMode::command);
             t.withoutScreenRecording();
             t.controller->setTargetLanguage(QStringLiteral("si"));
             t.storeGoogleKey();
             t.controller->setLimitToSelectedApps(true);
             t.controller->setAllowedAppIDs({QStringLiteral("org.a"), QStringLiteral("org.b")});
         },
         DiagnosticSnapshot {.enabled = false,
                             .trigger = QStringLiteral("Holding Super"),
                             .accessibility = true,
                             .screenRecording = false,
                             .targetLanguage = QStringLiteral("si"),
                             .appleLanguage = false,
                             .hasGoogleKey = true,
                             .limitToSelectedApps = true,
                             .allowedAppCount = 2}},
        {"no permission at all, the always mode",
         [](auto &t) {
             // Accessibility is not trusted, and screen recording is taken away.
             t.accessibility->trusted = false;
             t.withoutScreenRecording();
             t.controller->setTriggerMode(TriggerMode::always);
         },
         DiagnosticSnapshot {.enabled = true,
                             .trigger = QStringLiteral("Always"),
                             .targetLanguage = QStringLiteral("es"),
                             .appleLanguage = true}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        if (row.arrange)
            row.arrange(*this);
        // The snapshot is taken after the row's changes.
        const DiagnosticSnapshot s = controller->diagnosticSnapshot();
        EXPECT_EQ(s.version, QCoreApplication::applicationVersion());
        // The system description contains the kernel version.
        EXPECT_TRUE(s.system.contains(QSysInfo::kernelVersion())) << s.system.toStdString();
        // In these tests the build field is empty.
        EXPECT_TRUE(s.build.isEmpty());
        EXPECT_EQ(s.enabled, row.expected.enabled);
        EXPECT_EQ(s.trigger, row.expected.trigger);
        EXPECT_EQ(s.accessibility, row.expected.accessibility);
        EXPECT_EQ(s.screenRecording, row.expected.screenRecording);
        EXPECT_EQ(s.targetLanguage, row.expected.targetLanguage);
        EXPECT_EQ(s.appleLanguage, row.expected.appleLanguage);
        EXPECT_EQ(s.hasGoogleKey, row.expected.hasGoogleKey);
        EXPECT_EQ(s.limitToSelectedApps, row.expected.limitToSelectedApps);
        EXPECT_EQ(s.allowedAppCount, row.expected.allowedAppCount);
        // The key is removed after each row, so the next row starts without it.
        removeGoogleKey();
    }
}

namespace {

// "river" and the words after it, each with a rectangle of its own so that resting on it is a new word.
const QString readingSentence = QStringLiteral("The river runs fast today.");

} // namespace

// Each word of the sentence gets a rectangle of its own, so resting on it is a new word.
// Read-ahead starts only after its pause on the fake clock.
class ReadAheadTest : public HoverScenarioTest
{
public:
    // Rests on `word` of the sentence and lets its glance show.
    void hoverWord(const QString &word, const QString &inSentence = readingSentence)
    {
        // Each word's left edge is 100 + 50 × its index in the sentence. For example, "river" is
        // at index 4, so its left edge is 300 and its centre is (320, 308).
        const QRectF bounds(100 + 50 * inSentence.indexOf(word), 300, 40, 16);
        sources->lookups.answer(axHit(word, inSentence, bounds));
        // The word's own glance answers "<word>-es".
        glances.answer(Glance {word + QStringLiteral("-es")});
        // The rest is at the word's centre.
        rest(bounds.center());
    }
    // The pause, then until `count` glances in all were asked for; with a count already reached,
    // until what the pause started has run to its end (the search on the thread pool, then the steps
    // after it here), so that any glance that should not follow would have been asked for.
    void readAhead(std::size_t count)
    {
        // The pause passes on the fake clock, and then read-ahead runs.
        clock->advance(HoverTextController::readAheadPause);
        // The search runs on the thread pool, slow under the sanitizers on a busy machine.
        if (count > glanceWords.size()) {
            // Waits until count glances have been asked for, for at most 30 s.
            spinUntil([&] { return glanceWords.size() >= count; }, 30s);
        } else {
            settle();
            // The count is already reached, so the test waits for the pool's tasks to finish
            // instead of a number.
            QThreadPool::globalInstance()->waitForDone();
        }
        settle();
    }
    // Only the words of the glances, in the order they were asked for.
    std::vector<QString> words() const
    {
        std::vector<QString> out;
        for (const auto &[word, key] : glanceWords)
            out.push_back(word);
        return out;
    }
};

TEST_F(ReadAheadTest, TheNextWordsOfTheSentenceAreGlancedOnThisComputerOnlyWhenReadingAlong)
{
    using Words = std::vector<QString>;
    // The hovered word, then the three words after it.
    const Words all {QStringLiteral("river"), QStringLiteral("runs"), QStringLiteral("fast"), QStringLiteral("today")};
    struct Row
    {
        const char *name;
        std::function<void(ReadAheadTest &)> arrange;
        QString word;
        Words expected;
    };
    // The first row reads ahead through the whole sentence even with a key; every other row stops
    // after the hovered word.
    const std::vector<Row> rows {
        {"reads the next three, even with a Google key", [](auto &t) { t.storeGoogleKey(); }, QStringLiteral("river"),
         all},
        {"the last word has nothing after it", {}, QStringLiteral("today"), {QStringLiteral("today")}},
        {"a pair not translated on this computer",
         [](auto &t) { t.readAheadSource.reset(); },
         QStringLiteral("river"),
         {QStringLiteral("river")}},
        {"no model installed for the pair",
         [](auto &t) { t.modelInstalled = false; },
         QStringLiteral("river"),
         {QStringLiteral("river")}},
        {"switched off while waiting", {}, QStringLiteral("river"), {QStringLiteral("river")}},
        {"the first rest on a sentence in the always mode",
         [](auto &t) { t.controller->setTriggerMode(TriggerMode::always); },
         QStringLiteral("river"),
         {QStringLiteral("river")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        if (row.arrange)
            row.arrange(*this);
        hoverWord(row.word);
        // Switching off happens after the hover and before the pause.
        if (std::string_view(row.name).starts_with("switched off"))
            controller->setEnabled(false);
        // The row's count tells readAhead whether to wait for more glances or only for the pool.
        readAhead(row.expected.size());
        EXPECT_EQ(words(), row.expected);
        // The loop starts at 1, because the first glance is the hovered word's own, which may use
        // the key.
        for (std::size_t i = 1; i < glanceWords.size(); ++i)
            EXPECT_FALSE(glanceWords[i].second) << "read-ahead never uses the Google key";
        // The key is removed after each row.
        removeGoogleKey();
    }

    // In the always mode a move along the same sentence reads ahead; the same word again does not.
    SetUp();
    // In the always mode, the first rest on a sentence does not read ahead.
    controller->setTriggerMode(TriggerMode::always);
    // Every further glance answers "ahead".
    glances.setFallback(Glance {QStringLiteral("ahead")});
    hoverWord(QStringLiteral("river"));
    hoverWord(QStringLiteral("runs"));
    // "runs" is a move along the same sentence, so read-ahead glances the two words after it, four
    // glances in all.
    readAhead(4);
    EXPECT_EQ(
        words(),
        (Words {QStringLiteral("river"), QStringLiteral("runs"), QStringLiteral("fast"), QStringLiteral("today")}));
    // The next word comes from the glance cache, recorded as read ahead, with no new glance.
    hoverWord(QStringLiteral("fast"));
    // Still four glances; "fast" comes from the glance cache.
    EXPECT_EQ(glanceWords.size(), 4u);
    // The note marks the meaning as read ahead.
    EXPECT_EQ(notes.back().note.detail, QStringLiteral("accessibility read ahead"));
}

// Each interruption after the first read-ahead glance keeps the next word from being asked for.
TEST_F(ReadAheadTest, LettingGoMovingToAnotherSentenceOrANewCaptureStopsItBeforeTheNextWord)
{
    struct Row
    {
        const char *name;
        std::function<void(ReadAheadTest &)> interrupt;
    };
    // The hold key is released, the sentence changes, a capture starts, the tooltip is cleared, or
    // the cache is cleared.
    const std::vector<Row> rows {
        {"the hold key is let go", [](auto &t) { t.input->setFlags(0); }},
        {"another sentence", [](auto &t) { t.controller->hover().currentContext = QStringLiteral("Elsewhere."); }},
        {"a capture starts", [](auto &t) { (void)t.controller->hover().captureTask.start(); }},
        {"the tooltip is cleared", [](auto &t) { t.controller->clearOverlay(); }},
        {"the cache is cleared", [](auto &t) { t.controller->clearCache(); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // "river" shows its own glance.
        hoverWord(QStringLiteral("river"));
        // The glance of "runs", the first one read ahead, is held.
        const auto first = glances.hold();
        // The read-ahead has asked for "runs".
        readAhead(2);
        ASSERT_EQ(words(), (std::vector<QString> {QStringLiteral("river"), QStringLiteral("runs")}));
        // The interruption comes while the glance of "runs" is still open.
        row.interrupt(*this);
        // The held glance comes back empty after the interruption.
        first.release(std::nullopt);
        // The count is reached, so the test waits only for the pool to finish.
        readAhead(2);
        EXPECT_EQ(glanceWords.size(), 2u);
        // The capture task one row started is cancelled, so it does not hold the next row's slot.
        controller->hover().captureTask.cancel();
    }
}

// A missing model is remembered for its memo life and then asked about again; an installed one is
// remembered for good.
TEST_F(ReadAheadTest, AMissingModelIsAskedAboutAgainAfterTenMinutesAnInstalledOneNever)
{
    // Each question comes one pause after its rest.
    const auto pause = HoverTextController::readAheadPause;
    // Every question answers "not installed" until this changes.
    modelInstalled = false;
    hoverWord(QStringLiteral("river"));
    // The first question comes one pause after the first rest.
    readAhead(0);
    hoverWord(QStringLiteral("runs"));
    readAhead(0);
    // The second hover is within the memo, so there is still one question.
    EXPECT_EQ(modelQuestions, 1);
    // Two pauses have passed already, so after the next pause the first question is exactly one
    // pause short of the memo life.
    clock->advance(HoverTextController::missingModelMemoLife - 3 * pause);
    hoverWord(QStringLiteral("fast"));
    readAhead(0);
    EXPECT_EQ(modelQuestions, 1) << "one pause short of ten minutes";
    modelInstalled = true;
    // Installed now; the next question comes one pause later.
    hoverWord(QStringLiteral("river"));
    readAhead(0);
    // That is exactly the memo life after the first question.
    EXPECT_EQ(modelQuestions, 2) << "ten minutes to the millisecond";
    // An hour later, an installed model is still not asked about.
    clock->advance(1h);
    hoverWord(QStringLiteral("runs"));
    readAhead(0);
    EXPECT_EQ(modelQuestions, 2);
}

TEST_F(ReadAheadTest, OneThatEndsIsForgottenButAnOlderOneEndingLeavesItsSuccessorInPlace)
{
    // "fast" has one word after it; a newer read-ahead takes over while that word's glance is on its way.
    hoverWord(QStringLiteral("fast"));
    // The glance of "today", the only word after "fast", is held.
    const auto today = glances.hold();
    readAhead(2);
    ASSERT_EQ(words(), (std::vector<QString> {QStringLiteral("fast"), QStringLiteral("today")}));
    // A newer read-ahead takes the slot while the older one still waits.
    const std::stop_token newer = controller->hover().readAheadTask.start();
    // The older read-ahead ends as its glance comes back empty.
    today.release(std::nullopt);
    settle();
    // Clearing the cache stops the newer read-ahead, which the older one left in place.
    controller->clearCache();
    EXPECT_TRUE(newer.stop_requested()) << "the older one ending left the newer one cancellable";

    // A fresh hover on "river" starts a read-ahead that runs to its end.
    hoverWord(QStringLiteral("river"));
    clock->advance(HoverTextController::readAheadPause);
    // The task is gone from the slot once it ended.
    EXPECT_TRUE(spinUntil([&] { return !controller->hover().readAheadTask.isPresent(); }));
    EXPECT_EQ(words().back(), QStringLiteral("today"));
}

// Clearing the cache empties the translations, the failures and the tooltip, and cancels
// read-ahead.
TEST_F(ReadAheadTest, ClearingTheCacheForgetsTranslationsAndFailuresAndHidesTheTooltip)
{
    // The value comes first, then the key.
    cache.set(QStringLiteral("río"), QStringLiteral("es:auto:river"));
    // A failure of "runs" that would cool down for another minute.
    controller->hover().failedTranslations[QStringLiteral("es:auto:runs")] = clock->now() + 1min;
    hoverWord(QStringLiteral("river"));
    ASSERT_TRUE(overlay->visible);
    // Clearing the cache hides the shown tooltip.
    controller->clearCache();
    EXPECT_FALSE(cache.value(QStringLiteral("es:auto:river")));
    EXPECT_TRUE(controller->hover().failedTranslations.empty());
    EXPECT_FALSE(controller->hover().readAheadTask.isPresent());
    EXPECT_FALSE(overlay->visible);
    // The count is already reached, so only the pool is waited for; nothing more is glanced.
    readAhead(1);
    EXPECT_EQ(glanceWords.size(), 1u) << "the read-ahead it cancelled does not go on";
}
