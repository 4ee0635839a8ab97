// The coordinator over fakes, with no display: its settings and their effects, the computed states,
// the permission poll on a fake clock, the desktop's events, the picker, the login item and the way
// the program ends.

#include "Fakes/FakeAccessibility.h"
#include "Fakes/FakeCapture.h"
#include "Fakes/FakeCoordinatorViews.h"
#include "Fakes/FakeHotKeys.h"
#include "Fakes/FakeInput.h"
#include "Fakes/FakeMailHandOff.h"
#include "Fakes/FakeSecrets.h"
#include "Fakes/FakeWindowList.h"
#include "Fakes/FakeWordBookEnvironment.h"
#include "Features/Coordinator/HoverTextController.h"
#include "Models/FontCatalog.h"
#include "Models/LanguageCatalog.h"
#include "Native/Services.h"
#include "Services/Detection/MouseTracker.h"
#include "Services/Translation/TranslationStore.h"
#include "Shared/Platform/KeychainStorage.h"
#include "Support/TestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Lumivox;
using namespace Lumivox::Testing;
using namespace std::chrono_literals;

namespace {

// Checks a HoverTextController built over fakes, a real autostart entry in a temporary folder and
// a fake clock. The fixture owns each collaborator as a shared pointer, and make() wires them
// together with a new TranslationStore into a Dependencies bundle. Tests change the fakes or
// fixture fields before or after make() to steer the controller, then read back signals, stored
// preferences and the fakes' records. Preferences, the word book, the clock and the temporary
// folder come from WordBookEnvironment. Hot keys and accessibility are also replaced process-wide
// for the fixture's lifetime.
class HoverTextControllerTest : public ::testing::Test, protected WordBookEnvironment
{
protected:
    // Each fake is shared with the controller, so the test keeps a handle to set inputs and read
    // what the controller did to it.
    std::shared_ptr<FakeInput> input = std::make_shared<FakeInput>();
    std::shared_ptr<FakeWindowList> windowList = std::make_shared<FakeWindowList>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    // A real autostart entry under the temporary folder, not a fake; the executable path holds a
    // space, a dollar sign and a percent sign so the quoting checked in the login-item test has
    // something to escape.
    std::shared_ptr<Native::LoginItem> loginItem = Native::LoginItem::autostartEntry(
        path(QStringLiteral("autostart")), QStringLiteral("/opt/My Apps/lumi$vox%"), QStringLiteral("app.lumivox"));
    std::shared_ptr<FakeOverlay> overlay = std::make_shared<FakeOverlay>();
    std::shared_ptr<FakePicker> picker = std::make_shared<FakePicker>();
    std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
    std::shared_ptr<FakeHotKeys> hotKeys = std::make_shared<FakeHotKeys>();
    // make() passes no hot-key service, so hot keys reach the controller only through this
    // override; both overrides last as long as the fixture.
    Native::ScopedOverride<Native::HotKeys> hotKeyOverride {hotKeys};
    Native::ScopedOverride<Native::Accessibility> accessibilityOverride {accessibility};
    // make() hands the controller a raw pointer to this book, so the book must outlive every
    // controller a test makes.
    std::unique_ptr<WordBook> book = makeBook();
    // Records each on-device session the controller asks to prepare, as a (source, target) pair,
    // so tests can count or clear them.
    std::vector<std::pair<QString, QString>> preparedSessions;
    // Reports success by default; tests replace it to check the order of shutdown writes or to
    // simulate a flush that overruns its limit.
    std::function<bool(std::chrono::milliseconds)> flushDiagnostics = [](std::chrono::milliseconds) { return true; };
    // Default-constructed unless a test fills the steps before calling make().
    HoverTextController::WarmUpSteps warmUpSteps;
    std::shared_ptr<FakeMailHandOff> mail = std::make_shared<FakeMailHandOff>();
    // Null unless a test points it at a log before calling make().
    DiagnosticLog *diagnosticLog = nullptr;
    // One per coordinator made, over the store it is given.
    std::vector<std::unique_ptr<TranslationStore>> caches;

    // hostingTests defaults to true. The tests show that a hosting controller registers no hot key
    // and keeps no diagnostics file, while make(false) is used where onboarding, polling and the
    // hot key must run.
    std::unique_ptr<HoverTextController> make(bool hostingTests = true)
    {
        HoverTextController::Dependencies d;
        d.defaults = defaults;
        d.wordBook = book.get();
        // Each call appends a store to caches, which lives as long as the fixture, because the
        // dependency is only a raw pointer.
        d.translationCache = caches.emplace_back(std::make_unique<TranslationStore>(defaults, 3000, 2.0, clock)).get();
        d.clock = clock;
        d.input = input;
        d.windowList = windowList;
        d.accessibility = accessibility;
        d.capture = capture;
        d.loginItem = loginItem;
        d.overlay = overlay;
        d.picker = picker;
        d.windows = windows;
        d.prepareOnDeviceSession = [this](const QString &source, const QString &target) {
            preparedSessions.emplace_back(source, target);
        };
        // Calls through the member rather than copying it, so a test that reassigns
        // flushDiagnostics after make() still steers this controller.
        d.flushDiagnostics = [this](std::chrono::milliseconds limit) { return flushDiagnostics(limit); };
        d.hostingTests = hostingTests;
        d.warmUp = warmUpSteps;
        d.mail = mail;
        d.diagnosticLog = diagnosticLog;
        return std::make_unique<HoverTextController>(std::move(d));
    }

    // Only changes the fakes; the controller sees the new values at its next checkPermission, a
    // poll, or a return to the front.
    void grant(bool accessibilityGranted, bool screenRecordingGranted)
    {
        accessibility->trusted = accessibilityGranted;
        capture->screenRecordingGranted = screenRecordingGranted;
    }
};

// Keeps order and duplicates, which the allowed-apps row relies on to show that duplicates
// collapse when read.
QStringList strings(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *s : list)
        out.append(QString::fromUtf8(s));
    return out;
}

} // namespace

TEST_F(HoverTextControllerTest, StoredSettingsReadWithTheirDefaultsAndTheLegacySwitch)
{
    // The initialisers are the values expected when nothing usable is stored, so a row whose
    // expectation is {} expects every default.
    struct Seen
    {
        bool skipNonWords = true;
        QString target = QStringLiteral("si");
        double fontSize = 16.0;
        QString holdKey = QStringLiteral("option");
        bool limit = false;
        QSet<QString> allowed;
        bool operator==(const Seen &) const = default;
    };
    struct Row
    {
        const char *name;
        std::map<QString, PreferenceValue> stored;
        Seen expected;
    };
    // Traced rows: "NO" is the wrong type for skipNonWords, so the stored old switch (false)
    // decides; qint64(1) is taken over the old switch's false; in the last row qint64(5) reads as
    // the hold key "5", "YES" turns the app limit on, and the duplicate "kitty" collapses to a
    // two-element set.
    const std::vector<Row> rows {
        {"nothing stored", {}, {}},
        {"the old switch stands in for a missing one, or one of the wrong type",
         {{QStringLiteral("skipNonWords"), QStringLiteral("NO")},
          {QStringLiteral("useVelquistFilter"), false},
          {QStringLiteral("velquistApiKey"), QStringLiteral("k")}},
         {.skipNonWords = false}},
        {"the new switch wins over the old one",
         {{QStringLiteral("skipNonWords"), qint64(1)}, {QStringLiteral("useVelquistFilter"), false}},
         {}},
        {"mistyped values fall back",
         {{QStringLiteral("fontSize"), QStringLiteral("18")},
          {QStringLiteral("recentTargetLanguages"), PreferenceValue::List {PreferenceValue(qint64(1))}},
          {QStringLiteral("limitToSelectedApps"), PreferenceValue::List {}},
          {QStringLiteral("allowedAppIDs"), QStringLiteral("kitty")},
          {QStringLiteral("skipNonWords"), qint64(2)}},
         {}},
        {"values of the right type are taken as stored, an unknown hold key too",
         {{QStringLiteral("fontSize"), qint64(20)},
          {QStringLiteral("translateTarget"), QString()},
          {QStringLiteral("holdKey"), qint64(5)},
          {QStringLiteral("allowedAppIDs"), strings({"kitty", "emacs", "kitty"})},
          {QStringLiteral("limitToSelectedApps"), QStringLiteral("YES")}},
         {true, QString(), 20.0, QStringLiteral("5"), true, {QStringLiteral("kitty"), QStringLiteral("emacs")}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // One store serves every row, so each key is removed first and a row sees only what it
        // stores.
        for (const QString &key : defaults->keys())
            defaults->remove(key);
        for (const auto &[key, value] : row.stored)
            defaults->set(key, value);
        // A new controller is made for each row because the stored values are read when it is
        // built.
        const auto c = make();
        EXPECT_EQ((Seen {c->skipNonWords(), c->targetLanguage(), c->fontSize(), c->holdKey(), c->limitToSelectedApps(),
                         c->allowedAppIDs()}),
                  row.expected);
        // Holds even for the row that stores a list of integers as recent languages: the mistyped
        // list is dropped rather than partly kept.
        EXPECT_TRUE(c->recentLanguages().isEmpty());
        EXPECT_TRUE(c->isEnabled());
        EXPECT_FALSE(c->launchAtLogin());
        // The old keys are gone, and the switch is kept under its own key, whichever key it came from.
        EXPECT_FALSE(defaults->contains(QStringLiteral("useVelquistFilter")));
        EXPECT_FALSE(defaults->contains(QStringLiteral("velquistApiKey")));
        // Whichever key supplied the value, it is written back under skipNonWords with the value
        // the controller reads.
        EXPECT_EQ(defaults->object(QStringLiteral("skipNonWords")), PreferenceValue(c->skipNonWords()));
    }
}

TEST_F(HoverTextControllerTest, APreferenceFileThatIsNotJsonGivesTheDefaultsAndIsSetAside)
{
    // A JSON object cut off after its first member, so it cannot be parsed.
    const QByteArray bytes("{\"fontSize\": 18,");
    QFile file(path(QStringLiteral("prefs.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    // Replaces the fixture's store before make(), so the controller reads this broken file
    // instead.
    defaults = std::make_shared<PreferenceStore>(file.fileName(), clock);
    EXPECT_EQ(make()->fontSize(), 16.0);
    // The unreadable file is moved aside under a name matching prefs-unreadable-*.json; exactly
    // one such file must exist, and it must hold the original bytes unchanged.
    const QStringList aside = QDir(folder.path()).entryList({QStringLiteral("prefs-unreadable-*.json")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contents(path(aside.front())), bytes);
}

TEST_F(HoverTextControllerTest, AssigningTheTargetLanguageRunsEveryEffectEvenWhenUnchanged)
{
    // A computer with a pair into German.
    Testing::ScopedOnDeviceLanguages onDevice({QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr")});
    defaults->set(QStringLiteral("translateTarget"), QStringLiteral("de"));
    // Four recent codes, with the current target "de" second, so the reordering and the cap on the
    // list can both be seen.
    defaults->set(QStringLiteral("recentTargetLanguages"), strings({"fr", "de", "es", "it"}));
    const auto controller = make();
    QSignalSpy target(controller.get(), &HoverTextController::targetLanguageChanged);
    QSignalSpy recents(controller.get(), &HoverTextController::recentLanguagesChanged);
    QSignalSpy language(controller.get(), &HoverTextController::currentLanguageChanged);
    QSignalSpy written(defaults.get(), &PreferenceStore::changed);
    // Taken before the assignment so the test can show the generation is bumped by exactly one.
    const auto generation = controller->hover().translateGeneration;
    // Starting both tasks hands back their stop tokens, so the test can check that the assignment
    // asks them to stop.
    const std::stop_token readAhead = controller->hover().readAheadTask.start();
    const std::stop_token lookupTask = controller->hover().captureTask.start();
    overlay->visible = true;

    // The target does not change, so neither targetLanguageChanged nor currentLanguageChanged
    // fires. The other effects still run: "de" moves to the front (de, fr, es, it), both keys are
    // written in that order, the tooltip and its tasks are dropped, and an en to de session is
    // prepared because the fake device lists both codes.
    controller->setTargetLanguage(QStringLiteral("de"));
    EXPECT_EQ(target.count(), 0);
    EXPECT_EQ(language.count(), 0);
    EXPECT_EQ(controller->recentLanguages(), strings({"de", "fr", "es", "it"}));
    EXPECT_EQ(recents.count(), 1);
    QStringList keys;
    for (const auto &args : written)
        keys.append(args.at(0).toString());
    EXPECT_EQ(keys, strings({"translateTarget", "recentTargetLanguages"}));
    EXPECT_FALSE(overlay->visible) << "the tooltip is cleared";
    EXPECT_TRUE(readAhead.stop_requested());
    EXPECT_FALSE(controller->hover().readAheadTask.isPresent());
    EXPECT_TRUE(lookupTask.stop_requested()) << "clearing the tooltip cancels the lookup";
    EXPECT_EQ(controller->hover().translateGeneration, generation + 1);
    EXPECT_EQ(preparedSessions, (std::vector<std::pair<QString, QString>> {{"en", "de"}}));

    // A new code goes first and pushes the oldest out; a language only Google translates prepares no
    // on-device session.
    controller->setTargetLanguage(QStringLiteral("si"));
    // "si" goes in front and the list stays at four, so "it", the oldest, falls off; the fake
    // device does not list "si", so no second session is prepared.
    EXPECT_EQ(controller->recentLanguages(), strings({"si", "de", "fr", "es"}));
    EXPECT_EQ(target.count(), 1);
    EXPECT_EQ(language.count(), 1);
    EXPECT_EQ(preparedSessions.size(), 1u);
    EXPECT_EQ(defaults->stringList(QStringLiteral("recentTargetLanguages")), controller->recentLanguages());

    // Two codes the table does not know are the same (first) row: no change of the language.
    controller->setTargetLanguage(QStringLiteral("xx"));
    // Trace of the language count: it was 1 after "si"; "xx" maps to the first catalogue row, a
    // different language, so it becomes 2; "yy" maps to the same row, so it stays 2.
    controller->setTargetLanguage(QStringLiteral("yy"));
    EXPECT_EQ(language.count(), 2);
    EXPECT_EQ(controller->currentLanguage(), LanguageCatalog::allLanguages().front());
}

TEST_F(HoverTextControllerTest, SettersWriteTheirKeysAndNotifyOnlyOnChange)
{
    const auto controller = make();
    QSignalSpy fontSize(controller.get(), &HoverTextController::fontSizeChanged);
    QSignalSpy holdKey(controller.get(), &HoverTextController::holdKeyChanged);
    QSignalSpy trigger(controller.get(), &HoverTextController::triggerModeChanged);
    QSignalSpy allowed(controller.get(), &HoverTextController::allowedAppIDsChanged);

    // A meaning on screen is redrawn at every assignment, in place and without a new look-up.
    controller->hover().translatedText = QStringLiteral("río");
    // 16.0 is the default, so this assignment sends no signal but still redraws; the two 21.5
    // calls give one signal and three redraws in all.
    controller->setFontSize(16.0);
    controller->setFontSize(21.5);
    controller->setFontSize(21.5);
    EXPECT_EQ(fontSize.count(), 1);
    EXPECT_EQ(defaults->object(QStringLiteral("fontSize")), PreferenceValue(21.5));
    ASSERT_EQ(overlay->shown.size(), 3u) << "the tooltip on screen is redrawn at every assignment";
    EXPECT_EQ(overlay->shown.back().first.fontSize, 21.5);
    EXPECT_EQ(overlay->shown.back().first.text, QStringLiteral("río"));

    // An unknown hold key is kept as written and reads as Alt.
    controller->setHoldKey(QStringLiteral("hyper"));
    // The unknown key still reads as the same trigger mode as the default key, so
    // triggerModeChanged stays at zero.
    EXPECT_EQ(holdKey.count(), 1);
    EXPECT_EQ(trigger.count(), 0);
    // Setting the mode writes the matching hold-key string, here "shift"; by the next call
    // holdKeyChanged has reached two.
    controller->setTriggerMode(TriggerMode::shift);
    EXPECT_EQ(defaults->string(QStringLiteral("holdKey")), QStringLiteral("shift"));
    EXPECT_EQ(trigger.count(), 1);
    controller->setHoldKey(QStringLiteral("shift"));
    EXPECT_EQ(holdKey.count(), 2);

    controller->setAllowedAppIDs({QStringLiteral("kitty"), QStringLiteral("emacs")});
    // The same two ids in another order count as no change, so allowedAppIDsChanged fires only
    // once; emptying the list is a change.
    controller->setAllowedAppIDs({QStringLiteral("emacs"), QStringLiteral("kitty")});
    EXPECT_EQ(allowed.count(), 1);
    EXPECT_EQ(defaults->stringList(QStringLiteral("allowedAppIDs")), strings({"emacs", "kitty"}));
    controller->setAllowedAppIDs({});
    EXPECT_EQ(allowed.count(), 2);

    // The flags that views bind: one notification per change, none for the same value again; the
    // stored ones are written at every assignment.
    struct Flag
    {
        const char *key;
        // Pointers to members let one loop drive every flag; a null key marks a flag that is not
        // stored in the preferences.
        bool (HoverTextController::*get)() const;
        void (HoverTextController::*set)(bool);
        void (HoverTextController::*changed)();
    };
    using C = HoverTextController;
    const Flag flags[] = {
        {"skipNonWords", &C::skipNonWords, &C::setSkipNonWords, &C::skipNonWordsChanged},
        {"limitToSelectedApps", &C::limitToSelectedApps, &C::setLimitToSelectedApps, &C::limitToSelectedAppsChanged},
        {nullptr, &C::canCopyLastTranslation, &C::setCanCopyLastTranslation, &C::canCopyLastTranslationChanged},
        {nullptr, &C::showsGoogleKeyScreen, &C::setShowsGoogleKeyScreen, &C::showsGoogleKeyScreenChanged},
        {nullptr, &C::isEnabled, &C::setEnabled, &C::isEnabledChanged},
    };
    for (const Flag &flag : flags) {
        QSignalSpy changed(controller.get(), flag.changed);
        bool held = (controller.get()->*flag.get)();
        int changes = 0;
        // Changes are counted against the starting value. Starting from true, as skipNonWords
        // does, the sequence changes the flag twice (at the first false and the last true);
        // starting from false, as limitToSelectedApps does, it changes three times.
        for (bool value : {true, true, false, false, true}) {
            changes += value != held;
            held = value;
            (controller.get()->*flag.set)(value);
            EXPECT_EQ((controller.get()->*flag.get)(), value);
            if (flag.key) {
                EXPECT_EQ(defaults->object(QString::fromUtf8(flag.key)), PreferenceValue(value));
            }
        }
        EXPECT_EQ(changed.count(), changes);
    }
    QSignalSpy tab(controller.get(), &HoverTextController::selectedSettingsTabChanged);
    // "general" sends nothing and the test expects one signal in all, which also shows that
    // general is the tab selected at start.
    controller->setSelectedSettingsTab(SettingsTab::general);
    controller->setSelectedSettingsTab(SettingsTab::about);
    controller->setSelectedSettingsTab(SettingsTab::about);
    EXPECT_EQ(tab.count(), 1);
}

TEST_F(HoverTextControllerTest, MenuBarStateFollowsEachOfItsInputs)
{
    const auto controller = make();
    QSignalSpy state(controller.get(), &HoverTextController::menuBarStateChanged);
    QSignalSpy title(controller.get(), &HoverTextController::statusTitleChanged);
    QSignalSpy any(controller.get(), &HoverTextController::hasAnyPermissionChanged);
    QSignalSpy accessibilityChanged(controller.get(), &HoverTextController::hasAccessibilityPermissionChanged);
    QSignalSpy screenChanged(controller.get(), &HoverTextController::hasScreenRecordingPermissionChanged);
    struct Row
    {
        bool accessibility;
        bool screenRecording;
        bool enabled;
        MenuBarState expected;
        const char *title;
        bool tracking;
    };
    // accessibility decides needsPermission, and that state wins even when the program is off
    // (last row); tracking needs the program on and at least one permission, screen recording
    // alone being enough.
    const Row rows[] = {
        {false, false, true, MenuBarState::needsPermission, "Lumivox needs permission", false},
        // Screen text alone lets look-ups run, but the icon still asks for accessibility.
        {false, true, true, MenuBarState::needsPermission, "Lumivox needs permission", true},
        {true, true, true, MenuBarState::on, "Lumivox is on", true},
        {true, false, true, MenuBarState::on, "Lumivox is on", true},
        {true, false, false, MenuBarState::off, "Lumivox is off", false},
        {false, false, false, MenuBarState::needsPermission, "Lumivox needs permission", false},
    };
    MenuBarState previous = controller->menuBarState();
    bool previousAny = controller->hasAnyPermission();
    int expectedChanges = 0;
    int expectedAnyChanges = 0;
    int expectedAccessibilityChanges = 0;
    int expectedScreenChanges = 0;
    for (const Row &row : rows) {
        // The per-permission signals are counted only when the granted value differs from what the
        // controller held before this row.
        expectedAccessibilityChanges += controller->hasAccessibilityPermission() != row.accessibility;
        expectedScreenChanges += controller->hasScreenRecordingPermission() != row.screenRecording;
        grant(row.accessibility, row.screenRecording);
        // The grant reaches the controller only through this check; setEnabled comes after, so
        // both inputs are in place before the state is read.
        controller->checkPermission();
        controller->setEnabled(row.enabled);
        // menuBarStateChanged and statusTitleChanged are expected to fire together, once per row
        // whose state differs from the row before.
        expectedChanges += row.expected != previous;
        expectedAnyChanges += controller->hasAnyPermission() != previousAny;
        previous = row.expected;
        previousAny = controller->hasAnyPermission();
        EXPECT_EQ(controller->menuBarState(), row.expected);
        EXPECT_EQ(controller->statusTitle(), QString::fromUtf8(row.title));
        EXPECT_EQ(controller->isTracking(), row.tracking);
        EXPECT_EQ(state.count(), expectedChanges);
        EXPECT_EQ(title.count(), expectedChanges);
        EXPECT_EQ(any.count(), expectedAnyChanges);
        EXPECT_EQ(accessibilityChanged.count(), expectedAccessibilityChanges);
        EXPECT_EQ(screenChanged.count(), expectedScreenChanges);
    }
    // Turning off clears the tooltip; toggling back on follows the pointer again.
    grant(true, true);
    controller->setEnabled(true);
    controller->checkPermission();
    overlay->visible = true;
    controller->toggleEnabled();
    EXPECT_FALSE(controller->isEnabled());
    EXPECT_FALSE(overlay->visible);
    controller->toggleEnabled();
    EXPECT_TRUE(controller->isTracking());
}

TEST_F(HoverTextControllerTest, FontsComeFromTheLanguageKeyThenTheOldKeyThenTheCatalogue)
{
    // An empty language key counts as unset, so "si" falls back to the old sinhalaFont key.
    defaults->set(QStringLiteral("font_si"), QString());
    defaults->set(QStringLiteral("sinhalaFont"), QStringLiteral("Noto Sans Sinhala"));
    defaults->set(QStringLiteral("englishFont"), QStringLiteral("Old English"));
    // Here the language key is set, so it beats the old englishFont key.
    defaults->set(QStringLiteral("font_en"), QStringLiteral("DejaVu Serif"));
    defaults->set(QStringLiteral("font_fr"), QString());
    const auto controller = make();
    EXPECT_EQ(controller->font(QStringLiteral("si")), QStringLiteral("Noto Sans Sinhala"));
    EXPECT_EQ(controller->currentFont(), QStringLiteral("Noto Sans Sinhala"));
    EXPECT_EQ(controller->font(QStringLiteral("en")), QStringLiteral("DejaVu Serif"));
    // A code the catalogue does not know gets the fixed fallback font.
    EXPECT_EQ(controller->font(QStringLiteral("xx")), QStringLiteral("SF Pro"));
    // "fr" has only an empty key and no old key, so its font comes from the catalogue's best
    // choice for French.
    const Language french = *LanguageCatalog::language(u"fr");
    EXPECT_EQ(controller->font(QStringLiteral("fr")),
              FontCatalog::bestFont(french.id, french.sampleScript, french.preferredFonts));

    // Setting a font writes the old key as well for Sinhala and English, and redraws a tooltip of
    // the target language.
    QSignalSpy currentFont(controller.get(), &HoverTextController::currentFontChanged);
    controller->hover().translatedText = QStringLiteral("río");
    // Sinhala is the default target, so this redraws the meaning shown and changes the current
    // font once.
    controller->setFont(QStringLiteral("Lohit"), QStringLiteral("si"));
    EXPECT_EQ(defaults->string(QStringLiteral("font_si")), QStringLiteral("Lohit"));
    EXPECT_EQ(defaults->string(QStringLiteral("sinhalaFont")), QStringLiteral("Lohit"));
    EXPECT_EQ(currentFont.count(), 1);
    ASSERT_EQ(overlay->shown.size(), 1u);
    EXPECT_EQ(overlay->shown.front().first.fontName, QStringLiteral("Lohit"));
    // The same font again sends no currentFontChanged.
    controller->setFont(QStringLiteral("Lohit"), QStringLiteral("si"));
    EXPECT_EQ(currentFont.count(), 1);
    controller->setFont(QStringLiteral("Liberation Serif"), QStringLiteral("de"));
    EXPECT_EQ(defaults->string(QStringLiteral("font_de")), QStringLiteral("Liberation Serif"));
    // The count of two fits the rule in the message: both Sinhala assignments redraw, the
    // unchanged one included, while the German one does not, since German is not the target.
    EXPECT_EQ(overlay->shown.size(), 2u) << "each setting redraws a tooltip of the target language";
    EXPECT_EQ(currentFont.count(), 1);
    // Only Sinhala and English have an old key; for German just font_de is written.
    EXPECT_FALSE(defaults->contains(QStringLiteral("germanFont")));
}

TEST_F(HoverTextControllerTest, TheLoginItemIsTheAutostartEntryInTheConfigFolder)
{
    // The file name is the application id the fixture gave the login item, inside the autostart
    // folder of the temporary tree.
    const QString entry = path(QStringLiteral("autostart/app.lumivox.desktop"));
    const auto controller = make();
    QSignalSpy launch(controller.get(), &HoverTextController::launchAtLoginChanged);

    controller->setLaunchAtLogin(true);
    const QByteArray written = contents(entry);
    EXPECT_TRUE(written.startsWith("[Desktop Entry]\n"));
    // The path is quoted as the format wants: $ escaped twice over, % doubled.
    EXPECT_TRUE(written.contains("\nExec=\"/opt/My Apps/lumi\\\\$vox%%\" --autostart\n")) << written.toStdString();
    EXPECT_EQ(launch.count(), 1);

    // The desktop turns it off by marking it hidden; refreshing reads that.
    {
        // The scope closes the file before the refresh reads it.
        QFile f(entry);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("Hidden=true\n");
    }
    controller->refreshLaunchAtLogin();
    EXPECT_FALSE(controller->launchAtLogin());
    controller->setLaunchAtLogin(true);
    // Turning off removes the entry file rather than marking it hidden.
    controller->setLaunchAtLogin(false);
    EXPECT_FALSE(QFileInfo::exists(entry));

    // When the folder cannot be made the switch goes back to what the desktop really does.
    QFile blocker(path(QStringLiteral("autostart")));
    QDir(path(QStringLiteral("autostart"))).removeRecursively();
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    launch.clear();
    controller->setLaunchAtLogin(true);
    EXPECT_FALSE(controller->launchAtLogin());
    // Two notifications: one as the switch turns on and one as it falls back to off, which the
    // desktop really does.
    EXPECT_EQ(launch.count(), 2);
}

TEST_F(HoverTextControllerTest, PermissionsArePolledEveryTwoSecondsUntilBothAreGrantedAndOnboardingIsGone)
{
    grant(false, false);
    // Not a test host, so onboarding and the permission poll run as in a real start.
    const auto controller = make(false);
    EXPECT_FALSE(controller->isTracking());
    EXPECT_EQ(controller->menuBarState(), MenuBarState::needsPermission);
    // A first start opens onboarding once the constructor has returned.
    EXPECT_EQ(windows->onboardingShown, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(windows->onboardingShown, 1);

    grant(false, true);
    // 1900 ms is short of the two-second poll, so the new grant is not seen yet.
    clock->advance(1900ms);
    EXPECT_FALSE(controller->hasScreenRecordingPermission());
    // Coming to the front reads the permissions at once; going to the back does not.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(controller->hasScreenRecordingPermission());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(controller->hasScreenRecordingPermission());
    // This reaches the two-second poll; screen recording alone lets tracking start even without
    // accessibility.
    clock->advance(100ms);
    EXPECT_TRUE(controller->isTracking());

    // A poll while the pointer settles does not restart the tracker, which would lose the rest.
    int stills = 0;
    QObject::connect(&controller->mouseTracker(), &MouseTracker::pointerRested, [&](QPointF) { ++stills; });
    // The clock now stands at 3900 ms; the move, then 200 ms, takes the pointer across the poll at
    // 4000 ms while it settles, and exactly one rest must still be reported.
    clock->advance(1900ms);
    input->setLocation(QPointF(500, 500));
    controller->mouseTracker().handleEvent(Native::InputEvent {Native::InputEvent::Type::mouseMoved, 0});
    clock->advance(200ms);
    EXPECT_EQ(stills, 1);
    EXPECT_FALSE(controller->hasAccessibilityPermission());

    grant(true, true);
    // The poll at 6000 ms sees both permissions.
    clock->advance(1900ms);
    EXPECT_TRUE(controller->hasAccessibilityPermission());
    EXPECT_EQ(clock->pendingCount(), 1u) << "still polling while onboarding is on screen";

    windows->closeOnboarding();
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("hasCompletedOnboarding"))) << "only Done finishes it";
    // The next poll finds both granted and onboarding closed, so it schedules no further poll.
    clock->advance(2s);
    EXPECT_EQ(clock->pendingCount(), 0u);
    grant(false, false);
    // With no poll pending, revoking the grants goes unseen however far the clock moves.
    clock->advance(10s);
    EXPECT_TRUE(controller->hasAccessibilityPermission()) << "no poll runs any more";

    // Becoming the active application checks again, and a missing permission starts the poll anew.
    controller->checkPermission();
    EXPECT_FALSE(controller->isTracking());
    EXPECT_EQ(clock->pendingCount(), 1u);
}

TEST_F(HoverTextControllerTest, ThePickerOpensAtThePointerAndALockedChoiceOpensTheKeyScreen)
{
    // A computer with a pair into German.
    Testing::ScopedOnDeviceLanguages onDevice({QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr")});
    // Onboarding already done, so nothing opens at start.
    defaults->set(QStringLiteral("hasCompletedOnboarding"), true);
    defaults->set(QStringLiteral("translateTarget"), QStringLiteral("de"));
    defaults->set(QStringLiteral("recentTargetLanguages"), strings({"fr"}));
    const auto controller = make(false);
    // With everything granted and onboarding done, a start stays quiet: no window, no poll; only the
    // warm-up waits for its turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(windows->onboardingShown, 0);
    EXPECT_EQ(clock->pendingCount(), 1u);
    // One global hot key is registered, with keyCode 37 and the command-plus-option modifiers
    // checked below.
    ASSERT_EQ(hotKeys->registrationCount(), 1u);
    const auto &key = hotKeys->registrations().begin()->second;
    EXPECT_EQ(key.keyCode, 37u);
    EXPECT_EQ(key.modifiers, Native::HotKeyModifier::command | Native::HotKeyModifier::option);
    // A second controller made as a test host adds no registration of its own.
    const auto hosted = make(true);
    EXPECT_EQ(hotKeys->registrationCount(), 1u) << "a test host takes no key";

    overlay->visible = true;
    input->setLocation(QPointF(40, 50));
    // The press opens the picker at the pointer location set just before and hides the tooltip;
    // the second press closes it again.
    ASSERT_TRUE(hotKeys->press(37, key.modifiers));
    EXPECT_TRUE(picker->visible);
    EXPECT_EQ(picker->shownAt, std::vector<QPointF> {QPointF(40, 50)});
    EXPECT_FALSE(overlay->visible);
    ASSERT_TRUE(hotKeys->press(37, key.modifiers));
    EXPECT_FALSE(picker->visible);
    ASSERT_EQ(picker->preparations.size(), 1u);
    // The picker is told the current target and gets recents with it in front (de, fr); the
    // controller's own list stays as stored.
    EXPECT_EQ(picker->preparations[0].currentID, QStringLiteral("de"));
    EXPECT_EQ(picker->preparations[0].recentIDs, strings({"de", "fr"}));
    EXPECT_EQ(controller->recentLanguages(), strings({"fr"})) << "only the picker's list has the current code";

    // Choosing the language already set changes nothing; cancelling dismisses.
    QSignalSpy recents(controller.get(), &HoverTextController::recentLanguagesChanged);
    // Each toggle reopens the picker so that the choice or the cancel that follows has an open
    // picker to act on.
    controller->toggleLanguagePicker();
    emit picker->chosen(*LanguageCatalog::language(u"de"));
    EXPECT_EQ(recents.count(), 0);
    EXPECT_FALSE(picker->visible);
    controller->toggleLanguagePicker();
    emit picker->cancelled();
    EXPECT_FALSE(picker->visible);

    // Sinhala needs a Google key: the choice is taken, and Settings opens on the key screen.
    controller->setSelectedSettingsTab(SettingsTab::words);
    emit picker->chosen(*LanguageCatalog::language(u"si"));
    EXPECT_EQ(controller->targetLanguage(), QStringLiteral("si"));
    EXPECT_EQ(controller->selectedSettingsTab(), SettingsTab::general);
    EXPECT_TRUE(controller->showsGoogleKeyScreen());
    EXPECT_EQ(windows->settingsOpened, 1);

    // The picker hears whether a usable Google key is stored; a blank one is none.
    auto secrets = std::make_shared<FakeSecrets>();
    Native::ScopedOverride<Native::Secrets> secretsOverride(secrets);
    // A key of only whitespace counts as none; a non-blank key counts as one.
    for (const QString &stored : {QStringLiteral(" \n"), QStringLiteral("AIza-key")}) {
        ASSERT_TRUE(Testing::await(
            KeychainStorage::save(KeychainStorage::googleAPIKeyAccount, stored, KeychainStorage::licenseService)));
        // Forces the picker shut so the toggle opens it and records a new preparation each time.
        picker->visible = false;
        controller->toggleLanguagePicker();
        EXPECT_EQ(picker->preparations.back().hasGoogleKey, !stored.trimmed().isEmpty());
    }
    Testing::await(KeychainStorage::remove(KeychainStorage::googleAPIKeyAccount, KeychainStorage::licenseService));

    // Asking for accessibility enables the bus; when that is not enough, the help says what to do.
    accessibility->trusted = false;
    // The fake stays untrusted after the request, so accessibility appears in the help shown
    // below.
    controller->requestAccessibilityPermission();
    EXPECT_EQ(accessibility->trustRequests, 1);
    capture->screenRecordingGranted = false;
    controller->requestScreenRecordingPermission();
    // Help appears for both permissions, in the order they were requested.
    EXPECT_EQ(windows->help,
              (std::vector<CoordinatorWindows::Permission> {CoordinatorWindows::Permission::accessibility,
                                                            CoordinatorWindows::Permission::screenRecording}));
}

TEST_F(HoverTextControllerTest, SwitchingApplicationsAndDesktopsFollowsTheFrontApplication)
{
    // The front window before the controller exists; checkPermission reads it, so the app id is
    // known from the start.
    windowList->setActiveWindow(Native::ActiveWindow {1, 10, QStringLiteral("org.example.Editor")});
    const auto controller = make();
    controller->checkPermission();
    EXPECT_EQ(controller->currentFrontmostAppID(), QStringLiteral("org.example.Editor"));
    // With the limit on and only the editor allowed, switching to any other app must clear the
    // tooltip.
    controller->setLimitToSelectedApps(true);
    controller->setAllowedAppIDs({QStringLiteral("org.example.Editor")});

    struct Row
    {
        const char *name;
        std::optional<Native::ActiveWindow> active;
        std::optional<QString> frontmost;
        bool clears;
        int fetches; // refreshes of the capture cache
    };
    // Each real switch of application refreshes the capture cache once. The second row differs
    // from the kitty row only in its first field and counts as no switch; when nothing is in
    // front, the last app id is kept and nothing is fetched.
    const std::vector<Row> rows {
        {"a not-allowed application clears the tooltip", Native::ActiveWindow {2, 20, QStringLiteral("kitty")},
         QStringLiteral("kitty"), true, 1},
        {"another window of it is no switch", Native::ActiveWindow {3, 20, QStringLiteral("kitty")},
         QStringLiteral("kitty"), false, 0},
        {"nothing in front is no switch", std::nullopt, QStringLiteral("kitty"), false, 0},
        {"an allowed application keeps it", Native::ActiveWindow {1, 10, QStringLiteral("org.example.Editor")},
         QStringLiteral("org.example.Editor"), false, 1},
        {"an application without an id keeps it", Native::ActiveWindow {4, 30, std::nullopt}, std::nullopt, false, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Shown again each row so every row can show whether it clears the tooltip.
        overlay->visible = true;
        const int fetchesBefore = capture->fetchCount();
        windowList->setActiveWindow(row.active);
        input->sendDesktop(Native::DesktopEvent::Type::activeWindowChanged);
        EXPECT_EQ(controller->currentFrontmostAppID(), row.frontmost);
        EXPECT_EQ(overlay->visible, !row.clears);
        // The refresh runs asynchronously, so the test waits for it to finish before counting
        // fetches.
        ASSERT_TRUE(spinUntil([&] { return !controller->isRefreshingCaptureCache(); }));
        EXPECT_EQ(capture->fetchCount(), fetchesBefore + row.fetches);
    }

    // Another desktop clears the tooltip; with the program off the cache is only dropped.
    overlay->visible = true;
    // A change of desktop clears the tooltip while the program is on.
    input->sendDesktop(Native::DesktopEvent::Type::desktopChanged);
    EXPECT_FALSE(overlay->visible);
    ASSERT_TRUE(spinUntil([&] { return !controller->isRefreshingCaptureCache(); }));
    controller->setEnabled(false);
    const int fetches = capture->fetchCount();
    // With the program off the cache is dropped without a new fetch, so the fetch count does not
    // move.
    input->sendDesktop(Native::DesktopEvent::Type::desktopChanged);
    ASSERT_TRUE(spinUntil([&] { return !controller->isRefreshingCaptureCache(); }));
    EXPECT_EQ(capture->fetchCount(), fetches);
}

TEST_F(HoverTextControllerTest, AnOpenMenuStopsTrackingUntilTheLastMenuCloses)
{
    const auto controller = make();
    // Permissions were granted by the fakes' defaults here, so a check is enough to start
    // tracking.
    controller->checkPermission();
    ASSERT_TRUE(controller->isTracking());
    overlay->visible = true;

    QMenu menu;
    QMenu *submenu = menu.addMenu(QStringLiteral("More"));
    submenu->addAction(QStringLiteral("Item"));
    // Popping up a menu stops tracking and clears the tooltip.
    menu.popup(QPoint(10, 10));
    EXPECT_TRUE(controller->isMenuTracking());
    EXPECT_FALSE(controller->isTracking());
    EXPECT_FALSE(overlay->visible);

    // Turning on or checking permissions while a menu is open does not start tracking.
    controller->setEnabled(true);
    controller->checkPermission();
    EXPECT_FALSE(controller->isTracking());

    // The submenu opens and closes while the main menu is still open, so menu tracking must
    // continue until the last open menu closes.
    submenu->popup(QPoint(60, 10));
    submenu->hide();
    EXPECT_TRUE(controller->isMenuTracking()) << "the main menu is still open";
    menu.hide();
    EXPECT_FALSE(controller->isMenuTracking());
    EXPECT_TRUE(controller->isTracking());

    // A menu that closes while the program is off leaves the pointer alone.
    controller->setEnabled(false);
    // Opening and closing a menu while off must not start tracking when the menu goes.
    menu.popup(QPoint(10, 10));
    menu.hide();
    EXPECT_FALSE(controller->isTracking());

    // The tray menu as a status-notifier panel draws it: never shown as a widget, only announced.
    controller->setEnabled(true);
    QMenu tray;
    // Hands the controller this menu so that its show and hide signals count even though it is
    // never shown as a widget.
    controller->followMenu(tray);
    overlay->visible = true;
    emit tray.aboutToShow();
    // A second aboutToShow while the menu is open must not need a second aboutToHide, as the
    // single hide below shows.
    emit tray.aboutToShow(); // the panel may ask again while it is open
    EXPECT_TRUE(controller->isMenuTracking());
    EXPECT_FALSE(controller->isTracking());
    EXPECT_FALSE(overlay->visible);
    emit tray.aboutToHide();
    EXPECT_FALSE(controller->isMenuTracking());
    EXPECT_TRUE(controller->isTracking());
    // Shown as a widget (a tray that embeds the icon), both ways of telling count once.
    tray.addAction(QStringLiteral("Item"));
    // The widget popup brings both the aboutToShow signal and the widget being shown, yet a single
    // hide still ends menu tracking.
    tray.popup(QPoint(10, 10));
    EXPECT_TRUE(controller->isMenuTracking());
    tray.hide();
    EXPECT_FALSE(controller->isMenuTracking());
    EXPECT_TRUE(controller->isTracking());
}

TEST_F(HoverTextControllerTest, EndingWritesTheCacheThenTheWordBookThenTheDiagnostics)
{
    // A store backed by a real file, so the shutdown writes can be read back from disk.
    defaults = std::make_shared<PreferenceStore>(path(QStringLiteral("prefs.json")), clock);
    defaults->set(QStringLiteral("hasCompletedOnboarding"), true);
    ASSERT_TRUE(defaults->synchronize());
    const auto controller = make(false);
    // The translation store writes into the preference file, which is why its value is later
    // looked for in prefs.json.
    controller->translationCache().set(QStringLiteral("Haus"), QStringLiteral("de:auto:house"));
    book->save(lookup(QStringLiteral("house"), now()), now());
    ASSERT_FALSE(QFileInfo::exists(savedPath())) << "the save waits for its delay";

    int diagnostics = 0;
    // The flush is called last, so checking both files from inside it proves the order: cache and
    // preferences first, then the word book, then diagnostics.
    flushDiagnostics = [&](std::chrono::milliseconds limit) {
        EXPECT_EQ(limit, HoverTextController::terminationFlushLimit);
        // By now both earlier saves are on disk.
        EXPECT_TRUE(contents(path(QStringLiteral("prefs.json"))).contains("de:auto:house"));
        EXPECT_TRUE(contents(savedPath()).contains("\"house\""));
        ++diagnostics;
        return true;
    };
    EXPECT_TRUE(controller->applicationWillTerminate());
    // Only once: the quit hook after a signal finds it done.
    EXPECT_TRUE(controller->applicationWillTerminate());
    EXPECT_EQ(diagnostics, 1);

    // A write that overruns its limit is reported.
    const auto second = make(false);
    flushDiagnostics = [](std::chrono::milliseconds) { return false; };
    // A flush that returns false makes the shutdown report failure.
    EXPECT_FALSE(second->applicationWillTerminate());

    // A test host keeps no diagnostics file.
    const auto hosted = make(true);
    bool flushed = false;
    // Records whether the flush is called; a test host must not call it.
    flushDiagnostics = [&](std::chrono::milliseconds) { return flushed = true; };
    EXPECT_TRUE(hosted->applicationWillTerminate());
    EXPECT_FALSE(flushed);

    // So is one that fails: a file stands where the words' folder was.
    const QString wordsFolder = QFileInfo(savedPath()).absolutePath();
    ASSERT_TRUE(QDir(wordsFolder).removeRecursively());
    // A plain file now stands at the folder's path, so the pending word-book save cannot be
    // written and shutdown reports failure.
    put(wordsFolder, "not a folder");
    book->save(lookup(QStringLiteral("tree"), now()), now());
    EXPECT_FALSE(make(true)->applicationWillTerminate());
    QFile::remove(wordsFolder);
}

TEST_F(HoverTextControllerTest, WarmUpTouchesEachEngineInTurnAndFollowsATargetChangedMeanwhile)
{
    auto secrets = std::make_shared<FakeSecrets>();
    Native::ScopedOverride<Native::Secrets> secretsOverride(secrets);
    QString googleOnly;
    // Takes the first catalogue language without on-device support; the test needs at least one
    // such language.
    for (const Language &language : LanguageCatalog::allLanguages()) {
        if (!language.isAppleSupported()) {
            googleOnly = language.id;
            break;
        }
    }
    ASSERT_FALSE(googleOnly.isEmpty());

    std::vector<QString> calls;
    std::optional<std::function<void()>> duringTagger;
    // Each step records its name and, where it has one, its target, so the order and the targets
    // can be compared.
    warmUpSteps.google = [&](QString target) -> QCoro::Task<> {
        calls.push_back(QStringLiteral("google ") + target);
        co_return;
    };
    warmUpSteps.tagger = [&]() -> QCoro::Task<> {
        calls.push_back(QStringLiteral("tagger"));
        // Lets the last part change the target while the tagger step is running.
        if (duringTagger)
            (*duringTagger)();
        co_return;
    };
    warmUpSteps.onDevice = [&](QString target) -> QCoro::Task<> {
        calls.push_back(QStringLiteral("on device ") + target);
        co_return;
    };
    warmUpSteps.recognition = [&]() -> QCoro::Task<> {
        calls.push_back(QStringLiteral("recognition"));
        co_return;
    };

    struct Row
    {
        const char *name;
        QString target;
        bool googleKey;
        bool screenRecording;
        std::vector<QString> expected;
        bool preparesSession;
    };
    // The Google step runs only for a language without on-device support and only with a key
    // stored; the recognition step needs screen recording; only a target supported on the device
    // leads to a session being prepared.
    const std::vector<Row> rows {
        {"translated on this computer: no Google even with a key",
         QStringLiteral("es"),
         true,
         true,
         {QStringLiteral("tagger"), QStringLiteral("on device es"), QStringLiteral("recognition")},
         true},
        {"Google's language with a key",
         googleOnly,
         true,
         true,
         {QStringLiteral("google ") + googleOnly, QStringLiteral("tagger"), QStringLiteral("on device ") + googleOnly,
          QStringLiteral("recognition")},
         false},
        {"no key and no screen recording",
         googleOnly,
         false,
         false,
         {QStringLiteral("tagger"), QStringLiteral("on device ") + googleOnly},
         false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        preparedSessions.clear();
        if (row.googleKey)
            ASSERT_TRUE(Testing::await(KeychainStorage::save(KeychainStorage::googleAPIKeyAccount,
                                                             QStringLiteral("AIza"), KeychainStorage::licenseService)));
        else
            Testing::await(
                KeychainStorage::remove(KeychainStorage::googleAPIKeyAccount, KeychainStorage::licenseService));
        grant(true, row.screenRecording);
        const auto controller = make();
        controller->checkPermission();
        // setTargetLanguage prepares its own session, so the list is cleared afterwards and only
        // warm-up's preparation is counted.
        controller->setTargetLanguage(row.target);
        preparedSessions.clear();
        controller->warmUp();
        // One millisecond before the delay nothing may have run; the last millisecond starts the
        // steps.
        clock->advance(HoverTextController::warmUpDelay - 1ms);
        EXPECT_TRUE(calls.empty()) << "nothing before the delay";
        clock->advance(1ms);
        // The steps are coroutines, so the test spins the event loop until enough calls arrive.
        ASSERT_TRUE(spinUntil([&] { return calls.size() >= row.expected.size(); }, 30s)) << calls.size();
        EXPECT_EQ(calls, row.expected);
        EXPECT_EQ(!preparedSessions.empty(), row.preparesSession);
    }

    // The target changes while the tagger warms up: the next step warms the new one.
    calls.clear();
    // The last row removed the key, so no Google step runs here and calls[1] is the on-device step
    // after the tagger.
    const auto controller = make();
    controller->setTargetLanguage(QStringLiteral("es"));
    duringTagger = [&] { controller->setTargetLanguage(QStringLiteral("fr")); };
    controller->warmUp();
    clock->advance(HoverTextController::warmUpDelay);
    ASSERT_TRUE(spinUntil([&] { return calls.size() >= 2; }, 30s));
    EXPECT_EQ(calls[1], QStringLiteral("on device fr"));
}

TEST_F(HoverTextControllerTest, TheReportIsMailedOnceAtATimeAndOtherwiseLandsOnTheClipboard)
{
    // The controller is given this log through the fixture pointer, which must be set before
    // make().
    DiagnosticLog log(std::nullopt, false, 1s, clock);
    diagnosticLog = &log;
    const auto controller = make();
    // Set so the report's text can be recognised by its "translate to: de" line.
    controller->setTargetLanguage(QStringLiteral("de"));

    controller->emailDiagnosticReport();
    // The second request comes while the first is still sending, so it is ignored and one draft is
    // made.
    controller->emailDiagnosticReport();
    EXPECT_TRUE(controller->isSendingDiagnosticReport());
    ASSERT_TRUE(spinUntil([&] { return !controller->isSendingDiagnosticReport(); }));
    ASSERT_EQ(mail->drafts.size(), 1u) << "the second request while the first ran did nothing";
    QFile attached(mail->drafts[0].attachmentPath);
    ASSERT_TRUE(attached.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(attached.readAll()).contains(QStringLiteral("translate to: de")));
    // The attachment must be readable neither by the group nor by others.
    EXPECT_EQ(attached.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions {})
        << "the report stays the user's";
    EXPECT_TRUE(mail->clipboard.empty());
    EXPECT_TRUE(windows->reportNotices.empty()) << "an attached report speaks for itself";

    // The mail program fails: the report goes to the clipboard, its folder opens and the user is told;
    // then it may be sent again.
    mail->composeOutcome = {Native::MailHandOff::Status::failed, 1, QStringLiteral("exit 1")};
    controller->emailDiagnosticReport();
    ASSERT_TRUE(spinUntil([&] { return !controller->isSendingDiagnosticReport(); }));
    ASSERT_EQ(mail->clipboard.size(), 1u);
    EXPECT_TRUE(mail->clipboard[0].contains(QStringLiteral("translate to: de")));
    EXPECT_EQ(mail->folders.size(), 1u);
    // The failed attempt still makes a draft, and the notice below points to that draft's
    // attachment file.
    EXPECT_EQ(mail->drafts.size(), 2u);
    ASSERT_EQ(windows->reportNotices.size(), 1u);
    EXPECT_EQ(windows->reportNotices[0].route, DiagnosticReport::Delivery::Route::mailProgramFailed);
    EXPECT_EQ(windows->reportNotices[0].file, mail->drafts[1].attachmentPath);
}
