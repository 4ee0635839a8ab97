// The Google key through the settings window against the real keyring of the private session, over
// restarts: each step below runs in a process of its own (this program started again), building the
// window and the real key store afresh, as a restarted program would; one of them ends the way the
// program ends, right after a save. secret-tool, another client of the same service, checks what
// really is stored.

#include "Fakes/FakeCoordinator.h"
#include "Features/Settings/Views/GoogleKeyView.h"
#include "Features/Settings/Views/SettingsWidgets.h"
#include "Features/Settings/Views/SettingsWindow.h"
#include "Native/Secrets/Secrets.h"
#include "Shared/Platform/KeychainStorage.h"
#include "Support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace Lumivox;
using namespace Lumivox::Testing;

// The xcb platform's keymap set-up trips the sanitizer inside libxkbcommon; the window is driven
// through its widgets, which needs no display.
[[maybe_unused]] static const bool offscreenPlatform =
    qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qputenv("QT_QPA_PLATFORM", "offscreen");

namespace {

const QString key = QStringLiteral("AIzaSyRoundTrip-9876");

QByteArray secretToolLookup()
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("lookup"), QStringLiteral("service"), KeychainStorage::licenseService,
                QStringLiteral("account"), KeychainStorage::googleAPIKeyAccount});
    if (!tool.waitForFinished(10000))
        return QByteArrayLiteral("<secret-tool did not finish>");
    return tool.readAllStandardOutput();
}

// One start of the program: the settings window, opened on the key screen from the General pane.
class RestartedProgram : public ::testing::Test, protected CoordinatorOverFakes
{
protected:
    Appearance appearance {std::nullopt};
    std::unique_ptr<SettingsWindow> window;

    void SetUp() override
    {
        SettingsWindow::Dependencies d;
        d.controller = controller.get();
        d.appearance = &appearance;
        d.apps =
            AppsSettingsModel::Sources {[] { return std::vector<InstalledApp>(); }, [] { return std::set<QString>(); }};
        window = std::make_unique<SettingsWindow>(std::move(d));
        window->present();
        QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("general.googleKey")), Qt::LeftButton);
        ASSERT_NE(window->googleKeyView(), nullptr);
    }

    GoogleKeyModel &model() const { return *window->googleKeyView()->model(); }
    bool settled() const { return !model().isBusy(); }
};

// Runs one step in a fresh process; true when it passed.
bool runStep(const char *step, const char *fixture = "RestartedProgram")
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
         QStringLiteral("--gtest_filter=%1.DISABLED_%2").arg(QString::fromLatin1(fixture), QString::fromLatin1(step))});
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace

TEST_F(RestartedProgram, DISABLED_SaveKey)
{
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("googleKey.field")), QStringLiteral(" ") + key);
    QTest::mouseClick(window->findChild<PrimaryButton *>(QStringLiteral("googleKey.save")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return model().hasSavedKey(); }, std::chrono::seconds(20)))
        << model().errorMessage().toStdString();
}

TEST_F(RestartedProgram, DISABLED_SavedScreenShowsTheKeyMasked)
{
    ASSERT_TRUE(spinUntil([&] { return model().hasSavedKey(); }, std::chrono::seconds(20)));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("googleKey.tail"))->text(), QStringLiteral("9876"));
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("googleKey.remove")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !model().hasSavedKey() && settled(); }, std::chrono::seconds(20)))
        << model().errorMessage().toStdString();
}

TEST_F(RestartedProgram, DISABLED_EntryScreenAfterRemoval)
{
    // The keyring's answer arrives after the window opens; give it time to turn up a key (it must not).
    const auto loaded =
        await(KeychainStorage::load(KeychainStorage::googleAPIKeyAccount, KeychainStorage::licenseService));
    ASSERT_FALSE(loaded.failure.has_value()) << loaded.failure->detail.toStdString();
    QCoreApplication::processEvents();
    EXPECT_FALSE(model().hasSavedKey());
    EXPECT_TRUE(window->findChild<QLineEdit *>(QStringLiteral("googleKey.field"))->isVisible());
}

// The session's keyring, answering only after a while, as one that is still starting or busy does:
// so the window is surely on screen before a read's answer comes, or the program's end surely comes
// while a key is on its way.
// While set, the keyring holds its answers to reads: a test that needs its window shown before the
// answer comes releases them then, which no fixed delay can promise on a busy machine.
std::atomic<bool> readsHeld {false};

class SlowToAnswer final : public Native::Secrets
{
public:
    SlowToAnswer(std::chrono::milliseconds readDelay, std::chrono::milliseconds writeDelay)
        : m_readDelay(readDelay)
        , m_writeDelay(writeDelay)
    { }
    Outcome read(const QString &service, const QString &account, std::chrono::milliseconds timeout) override
    {
        std::this_thread::sleep_for(m_readDelay);
        for (int i = 0; readsHeld && i < 6000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_keyring->read(service, account, timeout);
    }
    Outcome write(const QString &service, const QString &account, const QString &label, const QByteArray &data,
                  std::chrono::milliseconds timeout) override
    {
        std::this_thread::sleep_for(m_writeDelay);
        return m_keyring->write(service, account, label, data, timeout);
    }
    Outcome remove(const QString &service, const QString &account, std::chrono::milliseconds timeout) override
    {
        return m_keyring->remove(service, account, timeout);
    }

private:
    std::chrono::milliseconds m_readDelay;
    std::chrono::milliseconds m_writeDelay;
    std::shared_ptr<Native::Secrets> m_keyring = Native::Secrets::makeDefault();
};

class QuitRightAfterASave : public RestartedProgram
{
protected:
    Native::ScopedOverride<Native::Secrets> slow {
        std::make_shared<SlowToAnswer>(std::chrono::milliseconds(0), std::chrono::milliseconds(500))};
};

// Save, and the program ends at once, the way every end of it goes: what is pending is written, each
// write waited for a bounded time, and the process ends without taking anything apart (nor waiting
// for the keyring's worker).
TEST_F(QuitRightAfterASave, DISABLED_SaveKeyAndQuitAtOnce)
{
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    QTest::keyClicks(window->findChild<QLineEdit *>(QStringLiteral("googleKey.field")), key);
    QTest::mouseClick(window->findChild<PrimaryButton *>(QStringLiteral("googleKey.save")), Qt::LeftButton);
    ASSERT_TRUE(model().isBusy()) << "the save is on its way";
    const bool written = controller->applicationWillTerminate();
    std::fflush(nullptr);
    std::_Exit(written ? 0 : 1);
}

// A start with a key already in the keyring: Settings opens before the keyring has answered, and the
// General pane's key row turns to the stored key by itself once it does.
class StartWithAStoredKey : public ::testing::Test, protected CoordinatorOverFakes
{
protected:
    StartWithAStoredKey() { readsHeld = true; }
    ~StartWithAStoredKey() override { readsHeld = false; }

    Native::ScopedOverride<Native::Secrets> slow {
        std::make_shared<SlowToAnswer>(std::chrono::milliseconds(0), std::chrono::milliseconds(0))};
};

TEST_F(StartWithAStoredKey, DISABLED_GeneralRowShowsTheKeyWithoutATabSwitch)
{
    Appearance appearance {std::nullopt};
    SettingsWindow::Dependencies d;
    d.controller = controller.get();
    d.appearance = &appearance;
    d.apps =
        AppsSettingsModel::Sources {[] { return std::vector<InstalledApp>(); }, [] { return std::set<QString>(); }};
    SettingsWindow window(std::move(d));
    window.present();
    auto *button = window.findChild<QPushButton *>(QStringLiteral("general.googleKey"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Add Key…")) << "the keyring answered before the window showed";
    readsHeld = false;
    EXPECT_TRUE(spinUntil([&] { return button->text() == QStringLiteral("Manage Key…"); }, std::chrono::seconds(20)))
        << button->text().toStdString();
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("general.googleSubtitle"))->text(),
              QStringLiteral("Your Google Cloud key is active in your keyring"));
}

TEST(SettingsKeyring, AKeyStoredBeforeTheStartShowsInTheGeneralPane)
{
    QProcess store;
    store.start(QStringLiteral("secret-tool"),
                {QStringLiteral("store"), QStringLiteral("--label=Lumivox"), QStringLiteral("service"),
                 KeychainStorage::licenseService, QStringLiteral("account"), KeychainStorage::googleAPIKeyAccount});
    ASSERT_TRUE(store.waitForStarted(10000));
    store.write(key.toUtf8());
    store.closeWriteChannel();
    ASSERT_TRUE(store.waitForFinished(10000) && store.exitCode() == 0) << store.readAllStandardError().toStdString();

    EXPECT_TRUE(runStep("GeneralRowShowsTheKeyWithoutATabSwitch", "StartWithAStoredKey"));

    QProcess::execute(QStringLiteral("secret-tool"),
                      {QStringLiteral("clear"), QStringLiteral("service"), KeychainStorage::licenseService,
                       QStringLiteral("account"), KeychainStorage::googleAPIKeyAccount});
}

TEST(SettingsKeyring, AKeySavedJustBeforeQuitIsThereAtTheNextStart)
{
    ASSERT_TRUE(runStep("SaveKeyAndQuitAtOnce", "QuitRightAfterASave"));
    EXPECT_EQ(secretToolLookup(), key.toUtf8());
    // The next start shows the key, then removes it.
    ASSERT_TRUE(runStep("SavedScreenShowsTheKeyMasked"));
    EXPECT_EQ(secretToolLookup(), QByteArray());
}

TEST(SettingsKeyring, SaveRestartRemoveRestart)
{
    ASSERT_TRUE(runStep("SaveKey"));
    EXPECT_EQ(secretToolLookup(), key.toUtf8()) << "stored trimmed, under the program's service and account";
    ASSERT_TRUE(runStep("SavedScreenShowsTheKeyMasked"));
    EXPECT_EQ(secretToolLookup(), QByteArray());
    ASSERT_TRUE(runStep("EntryScreenAfterRemoval"));
}
