// The update feed: what is read from it and what is refused, and the updater against a feed served
// on the loopback interface (newer, same, older, malformed, huge and silent feeds).

#include "Native/Updates/AppcastUpdater.h"
#include "Support/TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

// Failures show the lists as text.
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '"' << list.join(QStringLiteral("\" \"")).toStdString() << '"';
}

using namespace Lumivox;
using namespace Lumivox::Native;
using namespace std::chrono_literals;

namespace {

QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.example.org/xml-namespaces/sparkle\">"
           "<channel><title>Lumivox</title>"
        + items + "</channel></rss>";
}

QByteArray release(const char *version, const char *link = "https://lumivox.app/download",
                   const char *display = nullptr)
{
    return QByteArray("<item><title>Lumivox</title><sparkle:version>") + version
        + "</sparkle:version><sparkle:shortVersionString>" + (display ? display : version)
        + "</sparkle:shortVersionString><link>" + link + "</link></item>";
}

// Serves one answer to every request: a body, a body that never ends, one that trickles in a byte at
// a time, silence, or a redirect to plain http that then serves the body.
class FeedServer : public QObject
{
public:
    enum class Mode { body, endless, trickle, silent, redirect };
    Mode mode = Mode::body;
    QByteArray body;
    /// Where a redirect leads; empty: this server's /moved.xml over plain http.
    QByteArray location;
    int requests = 0;

    FeedServer()
    {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                    socket->setProperty("request", request.contains("\r\n\r\n") ? QByteArray() : request);
                    if (!request.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    answer(socket, request);
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(server.serverPort())); }

private:
    void answer(QTcpSocket *socket, const QByteArray &request)
    {
        if (mode == Mode::silent)
            return;
        if (mode == Mode::redirect && !request.startsWith("GET /moved.xml ")) {
            const QByteArray to = location.isEmpty()
                ? "http://127.0.0.1:" + QByteArray::number(server.serverPort()) + "/moved.xml"
                : location;
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + to
                          + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const qint64 length = mode == Mode::endless ? qint64(100) * 1024 * 1024 : body.size();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(length) + "\r\n\r\n");
        if (mode == Mode::body || mode == Mode::redirect) {
            socket->write(body);
            socket->disconnectFromHost();
            return;
        }
        if (mode == Mode::trickle) {
            // Never quiet for long enough to trip an inactivity time-out.
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket, drip, rest = body]() mutable {
                socket->write(rest.left(1));
                rest.remove(0, 1);
                if (rest.isEmpty())
                    drip->stop();
            });
            drip->start(20);
            return;
        }
        // Writes more only as the reader takes it, so that the test itself holds little.
        const auto more = [socket] {
            if (socket->bytesToWrite() < 256 * 1024)
                socket->write(QByteArray(64 * 1024, 'x'));
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer server;
};

struct Recorder : UpdaterDelegate, UpdateUserDriver
{
    QStringList calls;
    std::function<void(UpdateChoice)> reply;

    void willInstallUpdateOnQuit(const UpdateItem &, std::function<void()>) override { calls << "installOnQuit"; }
    void willInstallUpdate(const UpdateItem &) override { calls << "install"; }
    void didAbortWithError(const QString &, int code) override { calls << QStringLiteral("abort %1").arg(code); }
    void userDidMakeChoice(UpdateChoice choice, const UpdateItem &) override
    {
        calls << QStringLiteral("choice %1").arg(int(choice));
    }
    void willShowModalAlert() override { }
    void didShowModalAlert() override { }
    bool shouldHandleShowingScheduledUpdate(const UpdateItem &, bool immediateFocus) override { return immediateFocus; }
    void willHandleShowingUpdate(bool handle, const UpdateItem &item) override
    {
        calls << QStringLiteral("offer %1 %2").arg(handle ? "window" : "gently", item.displayVersion);
    }
    void didReceiveUserAttention(const UpdateItem &) override { calls << "attention"; }
    void willFinishUpdateSession() override { calls << "end"; }

    void showUpdateFound(const UpdateItem &item, std::function<void(UpdateChoice)> r) override
    {
        calls << QStringLiteral("window found %1 %2").arg(item.displayVersion, item.pageURL.toString());
        reply = std::move(r);
    }
    void showUpToDate(const QString &version) override { calls << QStringLiteral("window up to date %1").arg(version); }
    void showCheckFailed(const QString &) override { calls << "window failed"; }
};

} // namespace

TEST(Appcast, ReadsReleasesAndRefusesWhatIsUnsafeOrBroken)
{
    struct Row
    {
        const char *name;
        QByteArray document;
        QStringList items; // "version display page"; empty with `error`
        bool error = false;
    };
    const QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">"
                              "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                              "<rss><channel><item><title>&c;</title></item></channel></rss>";
    const QByteArray items = release("1.2") + release("1.10", "https://lumivox.app/1.10", "1.10 (spring)");
    QByteArray hugeVersion = "1";
    for (int i = 1; i < 100000; ++i)
        hugeVersion += ".1";
    const QByteArray longestDisplay(Appcast::maximumDisplayVersionLength, 'v');
    QByteArray exactlyTheLimit = feed(items);
    exactlyTheLimit.insert(exactlyTheLimit.indexOf("<channel>"),
                           QByteArray(Appcast::maximumFeedBytes - exactlyTheLimit.size(), ' '));
    const std::vector<Row> rows {
        {"two releases, in document order, each shown as its short version",
         feed(items),
         {"1.2 1.2 https://lumivox.app/download", "1.10 1.10 (spring) https://lumivox.app/1.10"}},
        {"invalid versions and pages are skipped",
         feed(release("1.2beta") + release("") + release("-1") + release("1..2") + release("1234567890")
              + release("3.0", "http://lumivox.app/") + release("3.1", "file:///etc/passwd")
              + release("3.2", "javascript:alert(1)") + release("3.3", "https://user:secret@lumivox.app/")
              + release("3.4", "https://lumivox.app@example.com/") + release("3.5", "https:///no-host")
              + release("3.6", "https://:secret@lumivox.app/") + release("1.2.3.4.5.6.7.8.9") + release("4.0.123456789")
              + release("1.2.3.4.5.6.7.8")),
         {"4.0.123456789 4.0.123456789 https://lumivox.app/download",
          "1.2.3.4.5.6.7.8 1.2.3.4.5.6.7.8 https://lumivox.app/download"}},
        {"a version of 100,000 numbers (200 kilobytes) is not offered",
         feed(release(hugeVersion.constData(), "https://lumivox.app/download", "9")),
         {}},
        {"a shown version too long for a sentence gives way to the version",
         feed(release("9.1", "https://lumivox.app/9", longestDisplay.constData())
              + release("9.2", "https://lumivox.app/9", (longestDisplay + "!").constData())),
         {"9.1 " + QString::fromLatin1(longestDisplay) + " https://lumivox.app/9", "9.2 9.2 https://lumivox.app/9"}},
        {"the version from the enclosure, its page also after other elements",
         feed("<item><enclosure url=\"https://lumivox.app/lumivox-5.0.tar.gz\" sparkle:version=\"5\" "
              "sparkle:shortVersionString=\"5.0\"/><description>Faster.</description><pubDate>today</pubDate>"
              "</item>"),
         {"5 5.0 https://lumivox.app/lumivox-5.0.tar.gz"}},
        {"the elements win over the enclosure's attributes, and the link over its address",
         feed("<item><sparkle:version>6</sparkle:version><sparkle:shortVersionString>6.0</sparkle:shortVersionString>"
              "<link>https://lumivox.app/6</link><enclosure url=\"https://lumivox.app/6.tar.gz\" sparkle:version=\"7\" "
              "sparkle:shortVersionString=\"7.0\"/></item>"),
         {"6 6.0 https://lumivox.app/6"}},
        {"without a short version the version is shown",
         feed("<item><sparkle:version>8</sparkle:version><link>https://lumivox.app/8</link></item>"),
         {"8 8 https://lumivox.app/8"}},
        {"exactly the size limit",
         exactlyTheLimit,
         {"1.2 1.2 https://lumivox.app/download", "1.10 1.10 (spring) https://lumivox.app/1.10"}},
        {"one byte over the size limit", exactlyTheLimit + ' ', {}, true},
        {"an item outside the channel is not read",
         "<rss xmlns:sparkle=\"http://www.example.org/xml-namespaces/sparkle\">" + release("9")
             + "<channel><title>Lumivox</title></channel></rss>",
         {}},
        {"entities (a document type)", laughs, {}, true},
        {"not XML", "<rss><channel><item>", {}, true},
        {"no channel", "<html><body>not a feed</body></html>", {}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = Appcast::parse(row.document);
        ASSERT_EQ(std::holds_alternative<Appcast::Error>(parsed), row.error);
        if (row.error)
            continue;
        QStringList found;
        for (const auto &item : std::get<std::vector<Appcast::Item>>(parsed))
            found << QStringLiteral("%1 %2 %3").arg(item.version, item.displayVersion, item.pageURL.toString());
        EXPECT_EQ(found, row.items);
    }

    struct Comparison
    {
        const char *a;
        const char *b;
        int order;
    };
    for (const Comparison &c : std::initializer_list<Comparison> {{"1.10", "1.9", 1},
                                                                  {"2", "2.0.0", 0},
                                                                  {"0.1.0", "0.1.1", -1},
                                                                  {"1.2.1", "1.2", 1},
                                                                  {"1.2", "1.2.1", -1},
                                                                  {"999999999", "999999998.9", 1}}) {
        EXPECT_EQ(Appcast::compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order)
            << c.a << " against " << c.b;
    }
    // The newest release wins; of two that compare equal, the first listed.
    const std::vector<Appcast::Item> offered {{QStringLiteral("1.2"), QStringLiteral("1.2"), {}},
                                              {QStringLiteral("1.10"), QStringLiteral("1.10 first"), {}},
                                              {QStringLiteral("1.3"), QStringLiteral("1.3"), {}},
                                              {QStringLiteral("1.10.0"), QStringLiteral("1.10 again"), {}}};
    const auto newest = Appcast::newestUpdate(offered, QStringLiteral("1.2"));
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->displayVersion, QStringLiteral("1.10 first"));
    EXPECT_EQ(Appcast::newestUpdate(offered, QStringLiteral("1.1")).value_or(Appcast::Item {}).displayVersion,
              QStringLiteral("1.10 first"))
        << "not merely the first one newer than ours";
    EXPECT_EQ(Appcast::newestUpdate(offered, QStringLiteral("1.10")), std::nullopt);
}

TEST(AppcastUpdater, OffersANewerReleaseAndReportsWhatWentWrong)
{
    FeedServer server;
    Recorder recorder;
    QStringList opened;
    QString skipped;
    AppcastUpdater::Options options;
    options.feedURL = server.url();
    options.currentVersion = QStringLiteral("1.2");
    options.delegate = &recorder;
    options.userDriver = &recorder;
    options.openURL = [&opened](const QUrl &url) { opened << url.toString(); };
    options.skippedVersion = [&skipped] { return skipped; };
    options.setSkippedVersion = [&skipped](const QString &version) { skipped = version; };
    options.automaticChecks = false;
    options.timeout = 500ms;
    AppcastUpdater updater(options);
    EXPECT_FALSE(updater.canCheckForUpdates()) << "not before it has started";
    updater.start();
    ASSERT_TRUE(updater.canCheckForUpdates());

    const auto check = [&](FeedServer::Mode mode, const QByteArray &body) {
        server.mode = mode;
        server.body = body;
        recorder.calls.clear();
        updater.checkForUpdates();
        EXPECT_FALSE(updater.canCheckForUpdates()) << "one check at a time";
        EXPECT_TRUE(Testing::spinUntil([&] { return updater.canCheckForUpdates(); }, 10s)) << "the check ends";
        return recorder.calls;
    };

    EXPECT_EQ(check(FeedServer::Mode::body, feed(release("1.0") + release("1.3") + release("1.2"))),
              (QStringList {"window found 1.3 https://lumivox.app/download", "attention"}));
    recorder.reply(UpdateChoice::install);
    EXPECT_EQ(opened, QStringList {"https://lumivox.app/download"});
    EXPECT_EQ(recorder.calls.mid(2), (QStringList {"choice 1", "end"}));

    for (const QByteArray &items : {release("1.2"), release("1.1"), QByteArray()})
        EXPECT_EQ(check(FeedServer::Mode::body, feed(items)), (QStringList {"window up to date 1.2", "end"}));

    const QStringList invalid {"abort 2", "window failed", "end"};
    const QStringList network {"abort 1", "window failed", "end"};
    EXPECT_EQ(check(FeedServer::Mode::body, "<rss><channel><item>"), invalid);
    EXPECT_EQ(check(FeedServer::Mode::endless, {}), invalid) << "stopped at the size limit";
    EXPECT_EQ(check(FeedServer::Mode::silent, {}), network) << "given up after the time-out";
    EXPECT_EQ(check(FeedServer::Mode::trickle, feed(release("1.3"))), network) << "given up at the deadline";
    EXPECT_EQ(check(FeedServer::Mode::redirect, feed(release("1.3"))),
              (QStringList {"abort 3", "window failed", "end"}))
        << "a redirect to plain http is not followed";
    // Refused as it is announced: followed, it would end as a failed connection (abort 1) instead.
    server.location = "https://user:pw@127.0.0.1:" + QByteArray::number(server.url().port()) + "/moved.xml";
    EXPECT_EQ(check(FeedServer::Mode::redirect, feed(release("1.3"))),
              (QStringList {"abort 3", "window failed", "end"}))
        << "a redirect to an address with a user name and password is not followed";
    server.location.clear();
    // After all that, the next check still works.
    EXPECT_EQ(check(FeedServer::Mode::body, feed(release("2.0"))).first(),
              QStringLiteral("window found 2.0 https://lumivox.app/download"));
    recorder.reply(UpdateChoice::skip);
    EXPECT_EQ(skipped, QStringLiteral("2.0"));
}

TEST(AppcastUpdater, ScheduledChecksOfferGentlyAndLeaveSkippedVersionsAlone)
{
    FeedServer server;
    server.body = feed(release("2.0"));
    Recorder recorder;
    QString skipped;
    AppcastUpdater::Options options;
    options.feedURL = server.url();
    options.currentVersion = QStringLiteral("1.0");
    options.delegate = &recorder;
    options.userDriver = &recorder;
    options.skippedVersion = [&skipped] { return skipped; };
    options.firstCheckDelay = 10ms;
    options.checkInterval = 50ms;
    AppcastUpdater updater(options);
    updater.start();
    ASSERT_TRUE(Testing::spinUntil([&] { return !recorder.calls.isEmpty(); }, 10s));
    EXPECT_EQ(recorder.calls.first(), QStringLiteral("offer gently 2.0"));

    skipped = QStringLiteral("2.0");
    const int before = server.requests;
    ASSERT_TRUE(Testing::spinUntil([&] { return server.requests >= before + 2; }, 10s));
    updater.setAutomaticallyChecksForUpdates(false);
    EXPECT_TRUE(recorder.calls.filter(QStringLiteral("window")).isEmpty());
    EXPECT_EQ(recorder.calls.count(QStringLiteral("offer gently 2.0")), 1) << "a skipped version is not offered";

    // A plain-http feed on another host is never read.
    options.feedURL = QUrl(QStringLiteral("http://lumivox.app/appcast.xml"));
    options.automaticChecks = false;
    AppcastUpdater insecure(options);
    insecure.start();
    recorder.calls.clear();
    insecure.checkForUpdates();
    EXPECT_EQ(recorder.calls, (QStringList {"abort 3", "window failed", "end"}));
}
