// What a shown word leaves behind and what its keys do, over whole hovers on a fake clock: the look-up
// the word book records, the footer, the window title of a saved word, and when the save and copy
// keys are grabbed, what they do and that they are given back.

#include "Fakes/FakeAccessibility.h"
#include "Fakes/FakeCapture.h"
#include "Fakes/FakeCoordinatorDependencies.h"
#include "Fakes/FakeCoordinatorViews.h"
#include "Fakes/FakeHotKeys.h"
#include "Fakes/FakeInput.h"
#include "Fakes/FakeWindowList.h"
#include "Fakes/FakeWordBookEnvironment.h"
#include "Fakes/ScriptedHoverSources.h"
#include "Features/Coordinator/HoverTextController.h"
#include "Features/Coordinator/TooltipKeys.h"
#include "Native/Services.h"
#include "Services/Detection/MouseTracker.h"
#include "Services/Learn/GlanceTranslator.h"
#include "Services/Translation/TranslationStore.h"
#include "Services/Words/WordExport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Lumivox;
using namespace Lumivox::Testing;
using namespace std::chrono_literals;

namespace {

// Drives a HoverTextController wired to fakes through whole hovers on the fixture's fake clock,
// then checks what each shown word leaves in the word book, the overlay's footer and the fake hot
// keys. A test usually moves the clock on by an hour so that the book records the next hover as a
// new one, not a repeat. It then calls hover, which scripts the window, text and glance answers,
// emits pointerRested and pumps events. Key presses go through FakeHotKeys with the save and copy
// key codes under altMask, the mask the fixture expects the tooltip's keys to be grabbed with.
constexpr std::uint32_t altMask = Native::HotKeyModifier::option;

// Hands a finished attempt back as a coroutine task, which is the shape the on-device translator
// hook must return.
QCoro::Task<TranslationAttempt> answered(TranslationAttempt attempt)
{
    co_return attempt;
}

// Fixture that owns every fake the controller depends on. SetUp copies the shared pointers into
// the controller's dependencies, and the fixture keeps its own copies so tests can script the
// fakes afterwards. Members are built in declaration order, so hotKeysOverride is in place before
// the book, the cache and the controller exist.
class LookupBookkeepingTest : public ::testing::Test, public WordBookEnvironment
{
public:
    // The one pointer location of every hover: SetUp puts the fake pointer here, and hover reports
    // its rest at this same point.
    const QPointF onWord {120, 308};
    std::shared_ptr<FakeInput> input = std::make_shared<FakeInput>();
    std::shared_ptr<FakeWindowList> windowList = std::make_shared<FakeWindowList>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    std::shared_ptr<FakeHotKeys> hotKeys = std::make_shared<FakeHotKeys>();
    // Routes native hot-key registration to the fake, which pressSave and pressCopy then drive.
    Native::ScopedOverride<Native::HotKeys> hotKeysOverride {hotKeys};
    std::unique_ptr<WordBook> book = makeBook();
    // The controller reads and writes meanings through this store, and tests seed it with set to
    // check how stored texts are read back.
    TranslationStore cache {defaults, 3000, 2.0, clock};
    std::shared_ptr<FakeOverlay> overlay = std::make_shared<FakeOverlay>();
    std::shared_ptr<ScriptedHoverSources> sources = std::make_shared<ScriptedHoverSources>();
    // Queue of glance replies. hover pushes one only when it is given a glance, and the translator
    // below takes the next reply each time the controller asks.
    Script<std::optional<Glance>> glances;
    // The translator ignores its words, flags and stop token and simply awaits whatever reply the
    // script hands out next.
    std::unique_ptr<GlanceTranslator> glanceTranslator = std::make_unique<GlanceTranslator>(
        [this](QString, QString, QString, bool, std::stop_token) -> QCoro::Task<std::optional<Glance>> {
            const auto reply = glances.next();
            co_return co_await reply;
        });
    /// What the on-device translation answers for a word; a word not here means itself in capitals.
    QHash<QString, QString> meanings;
    // Built in SetUp, after every fake above exists; TearDown destroys it first.
    std::unique_ptr<HoverTextController> controller;

    // History keeping is switched on before any hover so that each recorded look-up also lands in
    // book->history(). Both permissions are set to granted before checkPermission is called, and
    // the pointer is placed on the word last.
    void SetUp() override
    {
        book->setKeepsHistory(true);
        HoverTextController::Dependencies d = coordinatorDependencies(*this, *book, cache);
        d.input = input;
        d.windowList = windowList;
        d.accessibility = accessibility;
        d.capture = capture;
        d.overlay = overlay;
        d.sources = sources;
        d.glanceTranslator = glanceTranslator.get();
        // Answers from meanings, else with the word in capitals, so "river" translates to "RIVER";
        // the other two arguments are ignored.
        d.translation.onDevice = [this](QString word, QString, std::optional<QString>) {
            return answered(TranslationAttempt::success(meanings.value(word, word.toUpper())));
        };
        // Treats every point as lying outside the program's own windows.
        d.isPointInsideOwnWindow = [](QPointF) { return false; };
        controller = std::make_unique<HoverTextController>(std::move(d));
        // Every recorded look-up is expected to carry this target, "es".
        controller->setTargetLanguage(QStringLiteral("es"));
        accessibility->trusted = true;
        capture->screenRecordingGranted = true;
        controller->checkPermission();
        input->setLocation(onWord);
    }

    // The controller goes first. An hour then passes on the clock and events are pumped, so that
    // work scheduled on the clock runs out with no controller left.
    void TearDown() override
    {
        controller.reset();
        clock->advance(1h);
        settle();
    }

    // Pumps the event loop five times so that a chain of queued steps, each posting the next, can
    // finish before the assertions run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    /// The modifiers of the hold key of the moment (the `always` mode needs none).
    Native::ModifierFlags held() const
    {
        // Maps the trigger mode to the modifier flags the fake input reports; always yields 0, so
        // a hover in that mode holds nothing.
        switch (controller->triggerMode().value()) {
        case TriggerMode::option:
            return Native::Modifier::option;
        case TriggerMode::command:
            return Native::Modifier::command;
        case TriggerMode::control:
            return Native::Modifier::control;
        case TriggerMode::shift:
            return Native::Modifier::shift;
        case TriggerMode::always:
            break;
        }
        return 0;
    }

    // Sets or clears the hold key's flags and announces the change the way the mouse tracker
    // would; holdKey(false) is how tests let go and end a look-up.
    void holdKey(bool down)
    {
        input->setFlags(down ? held() : 0);
        emit controller->mouseTracker().modifiersChanged(input->currentEventFlags(), input->mouseLocation());
        settle();
    }

    /// A fresh hover over `word` (read with `context`) in `app`, with the hold key held: the word
    /// shows with its glance when one is given.
    void hover(const QString &word, std::optional<QString> context = std::nullopt,
               std::optional<Glance> glance = std::nullopt,
               std::optional<QString> app = QStringLiteral("org.gnome.TextEditor"))
    {
        // Each call begins with a cleared overlay, so the rest below starts a new look-up.
        controller->clearOverlay();
        // Window 7 of process 4242 with the given app id; the desktop-entry test scripts its
        // process app id for this same pid 4242.
        sources->windows.answer(WindowLookup::Hit {7, 4242, 0, app});
        // The text lookup returns the word, its rectangle and, when a context is given, its offset
        // from context.indexOf(word). For "river" in "The quiet river runs…" that offset is 10; in
        // "Every single day the river…" it is 21.
        sources->lookups.answer({AccessibilityTextService::LookupResult::hit(
                                     {word, context.value_or(QString()), QRectF(100, 300, 40, 16),
                                      context ? std::optional<qsizetype>(context->indexOf(word)) : std::nullopt}),
                                 true});
        // Without a glance nothing is queued, and the meaning comes from the on-device hook.
        if (glance)
            glances.answer(std::move(glance));
        // The hold key's flags are set before the rest is emitted, so the rest arrives with the
        // key already down.
        input->setFlags(held());
        emit controller->mouseTracker().pointerRested(onWord);
        settle();
    }

    // Dereferences currentLookup without a check; callers assert first that a look-up exists.
    const WordLookup &current() const { return *controller->hover().currentLookup; }
    // The status of the last content the overlay was asked to show, or nullopt while nothing has
    // been shown.
    std::optional<WordStatus> footer() const
    {
        return overlay->shown.empty() ? std::nullopt : overlay->shown.back().first.status;
    }
    // Returns what the fake's press returns for this combination; once the registrations are gone,
    // the test expects false.
    bool pressSave() { return hotKeys->press(TooltipKeys::saveKeyCode, altMask); }
    bool pressCopy() { return hotKeys->press(TooltipKeys::copyKeyCode, altMask); }
};

// A glance for "river" with a Spanish meaning and sentence; only the grammar text varies, so rows
// can compare an empty one with a filled one.
Glance riverGlance(QString grammarText)
{
    Glance g;
    g.meaning = QStringLiteral("río");
    g.base = QStringLiteral("river");
    g.grammar = EnglishGrammar::Line {QStringLiteral("noun"), std::move(grammarText)};
    g.sentence = StyledText(QStringLiteral("El río corre."));
    return g;
}

} // namespace

TEST_F(LookupBookkeepingTest, TheRecordedLookupTakesWhatTheHoverFound)
{
    // Two sentences: a glance is kept per word and sentence, so each glance row needs its own.
    const QString sentence = QStringLiteral("The quiet river runs down to the sea every single day.");
    const QString other = QStringLiteral("Every single day the river runs down to the quiet sea.");
    // The expected fields of the recorded look-up for each row; nullopt means the field stays
    // empty.
    struct Row
    {
        const char *name;
        QString word;
        std::optional<QString> context;
        std::optional<Glance> glance;
        std::optional<QString> sentence;
        std::optional<std::int64_t> offset;
        bool hasSource;
        std::optional<QString> base;
        std::optional<QString> grammarTag;
        std::optional<QString> grammarText;
        std::optional<QString> translation;
    };
    // Traced: a context equal to the word records no sentence and no offset. The glance rows
    // record their sentence with offsets 10 and 21, the word's index in each. An empty grammar
    // text is recorded as none while the tag stays "noun", and translation takes the glance's
    // sentence.
    const std::vector<Row> rows {
        {"context equal to the word", QStringLiteral("river"), QStringLiteral("river"), std::nullopt, std::nullopt,
         std::nullopt, true, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a glance with an empty grammar text", QStringLiteral("river"), sentence, riverGlance(QString()), sentence, 10,
         true, QStringLiteral("river"), QStringLiteral("noun"), std::nullopt, QStringLiteral("El río corre.")},
        {"a glance with its grammar", QStringLiteral("river"), other, riverGlance(QStringLiteral("a stream")), other,
         21, true, QStringLiteral("river"), QStringLiteral("noun"), QStringLiteral("a stream"),
         QStringLiteral("El río corre.")},
        {"a plain meaning", QStringLiteral("quiet"), std::nullopt, std::nullopt, std::nullopt, std::nullopt, true,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        clock->advance(1h); // no repeat of the row before
        hover(row.word, row.context, row.glance);
        ASSERT_TRUE(controller->hover().currentLookup);
        const WordLookup &l = current();
        EXPECT_EQ(l.word, row.word);
        EXPECT_EQ(l.sentence, row.sentence);
        EXPECT_EQ(l.wordOffset, row.offset);
        EXPECT_EQ(l.source.has_value(), row.hasSource);
        EXPECT_EQ(l.base, row.base);
        EXPECT_EQ(l.grammarTag, row.grammarTag);
        EXPECT_EQ(l.grammarText, row.grammarText);
        EXPECT_EQ(l.translation, row.translation);
        // With no glance the meaning is the fake translator's answer, the word in capitals.
        EXPECT_EQ(l.meaning, row.glance ? row.glance->meaning : row.word.toUpper());
        EXPECT_EQ(l.target, QStringLiteral("es"));
        EXPECT_EQ(l.appID, QStringLiteral("org.gnome.TextEditor"));
        // The clock does not move inside hover, so the look-up's date equals now() read
        // afterwards.
        EXPECT_EQ(l.date, now());
        ASSERT_FALSE(book->history().empty());
        EXPECT_EQ(book->history().back(), l) << "the word book keeps the same record";
        ASSERT_TRUE(footer());
        // The footer's count must match the book's count for this word's key, whatever earlier
        // rows added.
        EXPECT_EQ(footer()->lookups, static_cast<int>(book->lookupCount(l.key())));
        EXPECT_FALSE(footer()->isSaved);
    }
    // Letting go ends the look-up and its footer.
    holdKey(false);
    EXPECT_FALSE(controller->hover().currentLookup);
}

TEST_F(LookupBookkeepingTest, OnlyARecordedLookupOfASavedWordGetsItsWindowTitleAndALateOneStaysWithIt)
{
    hover(QStringLiteral("river"));
    EXPECT_EQ(sources->titles.calls, 0) << "an unsaved word never asks for a title";

    // Saved, then met again: the title is asked for and lands on this encounter.
    book->toggleSave(current(), now());
    clock->advance(1h);
    // Holding the reply keeps the title request pending, so it can be answered after the pointer
    // has moved on.
    const Reply<std::optional<QString>> late = sources->titles.hold();
    hover(QStringLiteral("river"));
    ASSERT_EQ(sources->titles.calls, 1);
    // This encounter's id, used below to find it among the saved word's encounters.
    const QUuid first = current().id;

    // A repeat the book does not record asks for nothing.
    hover(QStringLiteral("river"));
    EXPECT_EQ(sources->titles.calls, 1);

    // The pointer moved on before the title came: it goes to the earlier encounter only.
    clock->advance(1h);
    // A different word, an hour on, becomes the current look-up before the held title for river
    // arrives.
    hover(QStringLiteral("lake"));
    late.release(QStringLiteral("Notes — Editor"));
    settle();
    EXPECT_FALSE(current().title) << "the newer look-up is left alone";
    // The key's source is "en", the same source the save test finds on a word met with no
    // sentence.
    const auto saved = book->savedWord(WordKey(QStringLiteral("river"), QStringLiteral("en"), QStringLiteral("es")));
    ASSERT_TRUE(saved);
    const auto encounter = std::find_if(saved->encounters.begin(), saved->encounters.end(),
                                        [&](const WordLookup &e) { return e.id == first; });
    ASSERT_NE(encounter, saved->encounters.end());
    EXPECT_EQ(encounter->title, QStringLiteral("Notes — Editor"));
    for (const WordLookup &entry : book->history())
        EXPECT_FALSE(entry.title) << "the history never gets a title";

    // The program quits while a title is on its way: the late answer finds nobody and does no harm.
    clock->advance(1h);
    const Reply<std::optional<QString>> orphan = sources->titles.hold();
    hover(QStringLiteral("river"));
    // The controller is destroyed while the reply is held; the test passes if releasing the reply
    // afterwards does not crash.
    controller.reset();
    orphan.release(QStringLiteral("Closed — Editor"));
    settle();
}

TEST_F(LookupBookkeepingTest, TheLookupNamesTheApplicationByItsDesktopEntry)
{
    // Builds an XDG data directory holding applications/lumivox.test.Notes.desktop with
    // Name=Notes, so resolving that id gives "Notes".
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("applications")));
    QFile entry(data.filePath(QStringLiteral("applications/lumivox.test.Notes.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Notes\n");
    entry.close();
    // The earlier XDG_DATA_HOME is kept, and the scope guard sets it back, or unsets it, however
    // the test leaves, a failed ASSERT included.
    const std::optional<QByteArray> savedHome =
        qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME")) : std::nullopt;
    const auto restore = qScopeGuard([&] {
        if (savedHome)
            qputenv("XDG_DATA_HOME", *savedHome);
        else
            qunsetenv("XDG_DATA_HOME");
    });
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());

    struct Row
    {
        const char *name;
        std::optional<QString> windowApp;
        std::optional<QString> processApp;
    };
    // In the first row the window's id wins over the process's "Other"; in the second the window
    // has none and the process's id for pid 4242 is used.
    const Row rows[] = {
        {"the window names its application", QStringLiteral("lumivox.test.Notes"),
         QStringLiteral("lumivox.test.Other")},
        {"else its process does", std::nullopt, QStringLiteral("lumivox.test.Notes")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Scripts the app id the window list reports for the process of the hover's window.
        windowList->setApplicationID(4242, row.processApp);
        clock->advance(1h);
        hover(QStringLiteral("river"), std::nullopt, std::nullopt, row.windowApp);
        ASSERT_TRUE(controller->hover().currentLookup);
        EXPECT_EQ(current().appName, QStringLiteral("Notes"));
    }
}

TEST_F(LookupBookkeepingTest, AnEmptyStoredMeaningIsAMissNeitherShownNorRecorded)
{
    // A translation store read back from disk may hold an empty text for a word.
    cache.set(QString(), HoverTextController::cacheKey(QStringLiteral("river"), QStringLiteral("es"), std::nullopt));
    hover(QStringLiteral("river"));
    // Translated afresh: shown and recorded with the translator's meaning.
    EXPECT_EQ(controller->hover().translatedText, QStringLiteral("RIVER"));
    // Exactly one history entry, and it carries the fresh meaning, not the empty stored text.
    ASSERT_EQ(book->history().size(), 1u);
    EXPECT_EQ(book->history().front().meaning, QStringLiteral("RIVER"));
}

TEST_F(LookupBookkeepingTest, KeyHintsEndExactlyFourteenDaysOnAndHasKeysFollowsTheHoldKeyNotTheGrab)
{
    const double since = book->keyHintsSince().secondsSinceReferenceDate;
    // Sets the wall clock to a number of seconds after the reference date by adding that date's
    // Unix offset, so at(since) equals keyHintsSince.
    const auto at = [&](double seconds) {
        clock->setWallNow(Clock::WallTime(std::chrono::duration_cast<Clock::WallTime::duration>(
            std::chrono::duration<double>(Date::referenceDateUnixSeconds + seconds))));
    };
    // 14 × 86400 = 1,209,600 s. One second short of that, the hints still show; at exactly that
    // second they are gone, so the end is exclusive.
    at(since + 14 * 86400 - 1);
    hover(QStringLiteral("river"));
    EXPECT_TRUE(footer()->showsKeyHints);
    at(since + 14 * 86400);
    hover(QStringLiteral("lake"));
    EXPECT_FALSE(footer()->showsKeyHints);

    struct Row
    {
        QString holdKey;
        bool inTerminal;
    };
    // inTerminal tells whether the keys may be claimed in the terminals below. Only option expects
    // true, and the unknown "bogus" expects the same as option.
    for (const Row &row : {Row {QStringLiteral("option"), true}, Row {QStringLiteral("command"), false},
                           Row {QStringLiteral("control"), false}, Row {QStringLiteral("shift"), false},
                           Row {QStringLiteral("always"), false}, Row {QStringLiteral("bogus"), true}}) {
        SCOPED_TRACE(row.holdKey.toStdString());
        controller->setHoldKey(row.holdKey);
        // The terminals and the editor whose own Ctrl keys stay theirs, by their Linux ids.
        for (const char *app : {"org.gnome.Terminal", "org.kde.konsole", "kitty", "Alacritty", "org.wezfurlong.wezterm",
                                "com.mitchellh.ghostty", "dev.warp.Warp", "hyper", "rio", "emacs"}) {
            EXPECT_EQ(HoverTextController::mayClaimKeys(TriggerMode::fromStored(row.holdKey).tooltipKeyModifiers(),
                                                        QString::fromLatin1(app)),
                      row.inTerminal)
                << app;
        }
        // With no app id the keys may be claimed for every hold key in these rows.
        EXPECT_TRUE(HoverTextController::mayClaimKeys(TriggerMode::fromStored(row.holdKey).tooltipKeyModifiers(),
                                                      std::nullopt));
        clock->advance(1h);
        // kitty is one of the apps listed above, so the footer's hasKeys and the actual grab two
        // seconds later both follow row.inTerminal.
        hover(QStringLiteral("ls"), std::nullopt, std::nullopt, QStringLiteral("kitty"));
        EXPECT_EQ(footer()->hasKeys, row.inTerminal) << "before any grab";
        clock->advance(2s);
        EXPECT_EQ(controller->tooltipKeys().isActive(), row.inTerminal);
    }
}

TEST_F(LookupBookkeepingTest, KeysWaitForTypingToStopButNotForTheirOwnPress)
{
    // Typed 0.2 s before the tooltip: armed 0.8 s + 0.02 s later, not a moment sooner.
    input->setSecondsSinceLastKeyPress(0.2);
    hover(QStringLiteral("river"));
    // Across all three cases the claim fires 1.02 s after the last key press that is not the
    // program's own. Here that is 0.2 + 0.82, so it is due 820 ms into the tooltip.
    input->setSecondsSinceLastKeyPress(1.02); // nobody types meanwhile; read when the claim fires
    // 810 ms falls short of 820 ms; the next 10 ms reaches it.
    clock->advance(810ms);
    EXPECT_FALSE(controller->tooltipKeys().isActive());
    clock->advance(10ms);
    EXPECT_TRUE(controller->tooltipKeys().isActive());

    // A key pressed 0.32 s into the tooltip puts the claim off again.
    clock->advance(1h);
    input->setSecondsSinceLastKeyPress(0.2);
    hover(QStringLiteral("lake"));
    input->setSecondsSinceLastKeyPress(0.5);
    // At 820 ms the claim sees only 0.5 s since typing and waits. That key came 0.32 s into the
    // tooltip, so the claim is due at 0.32 + 1.02 = 1.34 s: not at 1320 ms, but at 1340 ms.
    clock->advance(820ms);
    EXPECT_FALSE(controller->tooltipKeys().isActive());
    input->setSecondsSinceLastKeyPress(1.1);
    clock->advance(500ms);
    EXPECT_FALSE(controller->tooltipKeys().isActive());
    clock->advance(20ms);
    EXPECT_TRUE(controller->tooltipKeys().isActive());

    // The last key press was our own save, 0.1 s before the next tooltip: armed 0.35 s + 0.02 s into
    // it, as if nobody had typed.
    ASSERT_TRUE(pressSave());
    clock->advance(100ms);
    input->setSecondsSinceLastKeyPress(0.1);
    hover(QStringLiteral("sea"));
    input->setSecondsSinceLastKeyPress(0.47);
    clock->advance(360ms);
    EXPECT_FALSE(controller->tooltipKeys().isActive());
    clock->advance(10ms);
    EXPECT_TRUE(controller->tooltipKeys().isActive());

    // With no save recorded, the reported seconds are returned unchanged.
    EXPECT_EQ(HoverTextController::secondsSinceTyping(std::nullopt, clock->wallNow(), 0.2), 0.2);
    // Save 0.5 s back, key 0.2 s back: the key came 0.3 s after the save, so it counts as typing
    // and 0.2 is returned.
    EXPECT_EQ(HoverTextController::secondsSinceTyping(clock->wallNow() - 500ms, clock->wallNow(), 0.2), 0.2);
    // Save 0.4 s back, key 0.2 s back: only 0.2 s apart, so the key is taken as the save itself
    // and the result is infinity.
    EXPECT_TRUE(std::isinf(HoverTextController::secondsSinceTyping(clock->wallNow() - 400ms, clock->wallNow(), 0.2)));
    // A key 0.29 s back with the save just now is also taken as the save.
    EXPECT_TRUE(std::isinf(HoverTextController::secondsSinceTyping(clock->wallNow(), clock->wallNow(), 0.29)));
}

TEST_F(LookupBookkeepingTest, SaveAndCopyShareOneDebounceAndFlashInTheFooter)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    hover(QStringLiteral("river"));
    clock->advance(1s);
    ASSERT_TRUE(controller->tooltipKeys().isActive());
    // Two registrations, one for the save key and one for the copy key.
    ASSERT_EQ(hotKeys->registrations().size(), 2u);

    ASSERT_TRUE(pressSave());
    EXPECT_EQ(footer()->flash, WordStatus::Flash::saved(1));
    EXPECT_EQ(sources->titles.calls, 1) << "a word saved without a title asks for one";
    EXPECT_TRUE(footer()->isSaved);
    EXPECT_EQ(book->saved().front().source, QStringLiteral("en")) << "translated from English, with no sentence";
    // 340 ms after the save, the copy is swallowed by the shared debounce; 10 ms more, 350 ms in
    // all, lets it through.
    clock->advance(340ms);
    ASSERT_TRUE(pressCopy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << "within 0.35 s of the save";
    clock->advance(10ms);
    ASSERT_TRUE(pressCopy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("RIVER"));
    EXPECT_EQ(footer()->flash, WordStatus::Flash::copied());
    clock->advance(400ms);
    // This save removes the word; the second one 100 ms later falls inside the debounce and does
    // nothing.
    ASSERT_TRUE(pressSave());
    clock->advance(100ms);
    ASSERT_TRUE(pressSave());
    EXPECT_EQ(footer()->flash, WordStatus::Flash::removed()) << "a quick double press toggles once";
    EXPECT_TRUE(book->saved().empty());

    // Gone with the tooltip: the combinations are everybody's again, and the flash is forgotten.
    holdKey(false);
    EXPECT_EQ(hotKeys->registrationCount(), 0u);
    EXPECT_FALSE(pressSave());
    EXPECT_FALSE(controller->hover().statusFlash);
}

TEST_F(LookupBookkeepingTest, ARefusedSaveKeyIsTriedAgainWithTheCopyKeyAtTheNextClaim)
{
    // Marks the save combination as held by another program, so registering it fails while the
    // copy key still registers.
    hotKeys->takenElsewhere.insert({TooltipKeys::saveKeyCode, altMask});
    hover(QStringLiteral("river"));
    clock->advance(1s);
    EXPECT_FALSE(controller->tooltipKeys().isActive());
    EXPECT_EQ(hotKeys->registrationCount(), 1u) << "the copy key works alone";
    EXPECT_TRUE(pressCopy());

    hotKeys->takenElsewhere.clear();
    clock->advance(1h);
    hover(QStringLiteral("lake"));
    clock->advance(1s);
    EXPECT_TRUE(controller->tooltipKeys().isActive());
    EXPECT_TRUE(controller->tooltipKeys().isCopyArmed());
    EXPECT_EQ(hotKeys->registrationCount(), 2u) << "nothing is grabbed twice";

    // Another hold key: the armed keys keep their mask until the next word's claim.
    controller->setHoldKey(QStringLiteral("control"));
    input->setFlags(Native::Modifier::control);
    EXPECT_EQ(controller->tooltipKeys().modifiers(), altMask);

    // Armed again with another mask, the keys are grabbed anew under it.
    TooltipKeys keys(clock);
    keys.activate(Native::HotKeyModifier::control);
    keys.activate(Native::HotKeyModifier::control | Native::HotKeyModifier::shift);
    EXPECT_EQ(keys.modifiers(), Native::HotKeyModifier::control | Native::HotKeyModifier::shift);
    EXPECT_TRUE(keys.isActive());
    EXPECT_EQ(hotKeys->registrationCount(), 4u) << "the first mask's keys were given back";
}

// A tooltip redrawn in place (a new font size here; a save or copy flash alike) keeps keys that are
// armed, even while the user types, and claims keys that are not, with or without a glance.
TEST_F(LookupBookkeepingTest, ARedrawnTooltipClaimsItsKeysOnlyWhenTheyAreNotArmed)
{
    for (const bool withGlance : {false, true}) {
        SCOPED_TRACE(withGlance ? "a glance" : "a plain meaning");
        // Hovers the word an hour on, with the same context each time, checks that a glance is
        // present exactly when asked for, then waits a second for the claim.
        const auto word = [&](const char *text) {
            clock->advance(1h);
            hover(QString::fromLatin1(text), QStringLiteral("The river runs."),
                  withGlance ? std::optional<Glance>(riverGlance(QStringLiteral("noun"))) : std::nullopt);
            ASSERT_EQ(controller->hover().currentGlance.has_value(), withGlance);
            clock->advance(1s);
        };

        word("river");
        ASSERT_TRUE(controller->tooltipKeys().isActive());
        // Reports a key 0.1 s ago, which would put off a fresh claim, to show that a redraw leaves
        // armed keys alone.
        input->setSecondsSinceLastKeyPress(0.1);
        controller->setFontSize(controller->fontSize() + 1);
        EXPECT_TRUE(controller->tooltipKeys().isActive()) << "armed keys stay armed through a redraw";
        // Reports typing long ago, so no later claim is put off by it.
        input->setSecondsSinceLastKeyPress(60);

        // Refusing the save key leaves the second river unarmed, which gives the redraw below
        // something to claim.
        hotKeys->takenElsewhere.insert({TooltipKeys::saveKeyCode, altMask});
        word("river");
        ASSERT_FALSE(controller->tooltipKeys().isActive());
        hotKeys->takenElsewhere.clear();
        controller->setFontSize(controller->fontSize() - 1);
        EXPECT_TRUE(controller->tooltipKeys().isActive()) << "a redraw claims the keys it lacks";
    }
}

TEST_F(LookupBookkeepingTest, CopyingNeedsAShownNonEmptyTranslation)
{
    hover(QStringLiteral("river"));
    clock->advance(1s);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // With the shown text emptied, copying must neither touch the clipboard nor flash.
    controller->hover().translatedText = QString();
    controller->copyHoveredMeaning();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_FALSE(controller->hover().statusFlash);
    // With the overlay hidden and the text restored, neither copy nor save may act.
    overlay->visible = false;
    controller->hover().translatedText = QStringLiteral("RIVER");
    controller->copyHoveredMeaning();
    controller->toggleSaveHoveredWord();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(book->saved().empty()) << "no tooltip on screen, no key action";
}

// What another program shows and what a translation service sends may hold control characters: a
// bell, a terminal's escape sequences, a NUL, a right-to-left override that turns a line around.
// Nor may the title of a window. None reaches the tooltip, the history, the saved words or either
// export; the text around them does.
TEST_F(LookupBookkeepingTest, ControlCharactersOfAPageOrATranslationAreNeverShownKeptOrExported)
{
    // The control characters that must appear nowhere; clean tests that a text holds none of them.
    const QString hostile = QStringLiteral("\a\x1b\u202E\u009B\u2066\u202C") + QChar(0);
    // Puts a bell and an escape sequence before the text and all of hostile after it. Once
    // cleaned, only "[31m" remains as plain text before the word, as the expected meanings show.
    const auto spiked = [&](const QString &text) { return QStringLiteral("\a\x1b[31m") + text + hostile; };
    // The spiked meaning sits after the sentence's first three characters as its one
    // strongly-emphasized run, so cleaning must keep exactly that range.
    const auto glanceOf = [&](const QString &meaning, const QString &sentence) {
        Glance g;
        g.meaning = meaning;
        g.grammar = EnglishGrammar::Line {QStringLiteral("noun"), spiked(QStringLiteral("a flowing body"))};
        g.base = spiked(QStringLiteral("stream"));
        StyledText translated(sentence.left(3));
        translated.append(spiked(meaning), TextAttributes {InlinePresentationIntent::stronglyEmphasized});
        translated.append(sentence.mid(3));
        g.sentence = translated;
        return g;
    };
    struct Row
    {
        const char *name;
        QString word;
        std::optional<QString> context;
        std::optional<Glance> glance;
        /// The sentence as it is kept, and the word's place in it.
        std::optional<QString> sentence;
        QString meaning;
    };
    meanings.insert(QStringLiteral("lake"), spiked(QStringLiteral("lago")));
    // The title of the window a saved word was met in.
    sources->titles.setFallback(spiked(QStringLiteral("Notes")));
    // Seeds the store with a spiked meaning for "sea", so the third row reads it back rather than
    // translating.
    cache.set(spiked(QStringLiteral("mar")),
              HoverTextController::cacheKey(QStringLiteral("sea"), QStringLiteral("es"), std::nullopt));
    // As kept, the escape characters and the bell are gone but "[1m" and "[0m" remain, the
    // override is dropped, and "\r\n" becomes "\n".
    const QString page = QStringLiteral("The quiet \x1b[1mriver\x1b[0m\a runs down\u202E to the sea\r\nevery day.");
    const std::vector<Row> rows {
        {"a page with escape sequences, a bell and an override", QStringLiteral("river"), page,
         glanceOf(QStringLiteral("r\u00EDo"), QStringLiteral("El r\u00EDo corre.")),
         QStringLiteral("The quiet [1mriver[0m runs down to the sea\nevery day."), QStringLiteral("r\u00EDo")},
        {"a translation service's plain meaning", QStringLiteral("lake"), std::nullopt, std::nullopt, std::nullopt,
         QStringLiteral("[31mlago")},
        {"a meaning kept by an earlier version", QStringLiteral("sea"), std::nullopt, std::nullopt, std::nullopt,
         QStringLiteral("[31mmar")},
        {"a translation service's glance", QStringLiteral("stream"),
         QStringLiteral("A small stream ran along the road to the old mill."),
         glanceOf(spiked(QStringLiteral("arroyo")), QStringLiteral("Un arroyo corr\u00EDa.")),
         QStringLiteral("A small stream ran along the road to the old mill."), QStringLiteral("[31marroyo")},
    };
    const auto clean = [&](const QString &text) {
        return std::none_of(hostile.cbegin(), hostile.cend(), [&](QChar c) { return text.contains(c); });
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        clock->advance(1h);
        hover(row.word, row.context, row.glance);
        ASSERT_FALSE(overlay->shown.empty());
        const TooltipContent &shown = overlay->shown.back().first;
        EXPECT_EQ(shown.glance ? shown.glance->meaning : shown.text, row.meaning);
        if (shown.glance) {
            EXPECT_TRUE(clean(shown.glance->sentence->text())) << shown.glance->sentence->text().toStdString();
            EXPECT_TRUE(clean(*shown.glance->base) && clean(shown.glance->grammar->text));
            ASSERT_EQ(shown.glance->sentence->stronglyEmphasizedRanges().size(), 1u) << "the mark stays on the word";
        }
        ASSERT_TRUE(controller->hover().currentLookup);
        EXPECT_EQ(current().sentence, row.sentence);
        if (row.sentence) {
            // After stripping, the recorded offset must still point at the word inside the kept
            // sentence.
            EXPECT_EQ(current().sentence->mid(*current().wordOffset, row.word.size()), row.word);
        }
        clock->advance(1s);
        // Each row's word is saved, so the saved file and both exports hold all four rows.
        ASSERT_TRUE(pressSave());
    }

    // Everything the word book wrote, and both exports of what it saved.
    ASSERT_TRUE(book->flush());
    ASSERT_EQ(book->saved().size(), rows.size());
    QStringList written;
    const QJsonDocument savedFile = QJsonDocument::fromJson(contents(savedPath()));
    ASSERT_FALSE(savedFile.isNull());
    // Walks arrays and objects recursively and gathers every string value, keys excluded, for the
    // check below.
    std::function<void(const QJsonValue &)> collect = [&](const QJsonValue &value) {
        if (value.isString())
            written.append(value.toString());
        for (const QJsonValue &inner : value.isArray() ? value.toArray() : QJsonArray())
            collect(inner);
        for (const QJsonValue &inner : value.isObject() ? value.toObject() : QJsonObject())
            collect(inner);
    };
    collect(savedFile.isArray() ? QJsonValue(savedFile.array()) : QJsonValue(savedFile.object()));
    const QList<QByteArray> history = historyLines();
    // One history line per row, each parsed as its own JSON object.
    ASSERT_EQ(history.size(), qsizetype(rows.size()));
    for (const QByteArray &line : history)
        collect(QJsonDocument::fromJson(line).object());
    // Each export format is rendered with an identity mapping of language codes.
    for (const WordExport::Format format : WordExport::allFormats)
        written.append(WordExport::text(book->saved(), format, [](const QString &code) { return code; }));
    for (const QString &text : written)
        EXPECT_TRUE(clean(text)) << text.toStdString();
    const QString all = written.join(u'\n');
    // The text around the removed characters survives: the page, both meanings, the grammar text
    // and the window title.
    for (const QString &kept :
         {QStringLiteral("[1mriver[0m runs down"), QStringLiteral("[31mlago"), QStringLiteral("[31mmar"),
          QStringLiteral("[31marroyo"), QStringLiteral("a flowing body"), QStringLiteral("[31mNotes")})
        EXPECT_TRUE(all.contains(kept)) << kept.toStdString();
}
