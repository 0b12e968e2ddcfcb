// The check-only update feed: versions, addresses, the Atom reader and the
// controller against a local HTTP server.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/update/AppUpdateController.h"
#include "foundation/UserDefaults.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/RecordingUrlOpener.h"
#include "support/HttpFixtureServer.h"
#include "support/TestSupport.h"

namespace {

// Titles and links are pasted in without escaping, so callers pass text that is already valid
// inside XML. The entries share one id and one date, which leaves title, link and position as the
// differences a reader can choose by.
QByteArray feed(const QList<QPair<const char *, const char *>> &entries)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Releases</title>";
    for (const auto &[title, link] : entries)
        xml += QByteArray("<entry><id>x</id><title>") + title + "</title><link rel=\"alternate\" type=\"text/html\" href=\""
            + link + "\"/><updated>2026-11-01T00:00:00Z</updated></entry>";
    return xml + "</feed>";
}

// Every file below the isolated XDG folders.
QStringList filesUnderHome()
{
    // Sorted because the iterator promises no order, and two lists taken at different times are
    // compared as a whole. The list holds paths, so it shows files added or removed but not a file
    // whose contents changed.
    QStringList files;
    QDirIterator it(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

// An HTTP server on 127.0.0.1 with a thread of its own: it answers one
// request with a large feed, writing it as fast as the connection takes it,
// and counts the bytes the connection accepted until the client closed it
// (or the whole body went out).
class FastFeedServer {
public:
    // The port is left at zero so that the kernel picks a free one, and getsockname reads back
    // which. When a socket call fails the constructor returns early with m_port still 0 and no
    // thread running, so a test has to check port() before it uses the server.
    FastFeedServer(qint64 bodyBytes, bool announcesLength) : m_bodyBytes(bodyBytes), m_announcesLength(announcesLength)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // Started in the body, not in the initialiser list: the mutex, the condition variable and
        // the flags are declared after m_thread and would not exist yet when serve() first touched
        // them.
        m_thread = std::thread([this] { serve(); });
    }
    ~FastFeedServer()
    {
        // Nothing is notified here. The waits in the server thread wake every 100 ms and look at
        // m_stop, so the join takes about that long at worst. The listener is closed after the
        // join because the thread may still be polling it.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    quint16 port() const { return m_port; }
    // Lets the answer go (it waits until then, as over any real network
    // the answer comes after the client has set its request up).
    void release()
    {
        notify([this] { m_released = true; });
    }
    // The connection ended: the client closed it, or the body was all sent.
    bool isDone() const { return m_done; }
    // Has its final value once isDone() is true, as serveOne() sets it before serve() sets m_done.
    // Before that, false may just mean that the body is still going out.
    bool clientClosedEarly() const { return m_clientClosed; }
    // Counts the response head as well as the body, and counts bytes the kernel accepted, which
    // may be more than the client has read.
    qint64 bytesWritten() const { return m_written; }

    // Blocks the calling thread until the client stops taking the body (a
    // write waits a while for room), more than `bytes` went out, or the
    // connection ended; false when `boundMs` passed first.
    bool blockUntilStalledOrPast(qint64 bytes, int boundMs)
    {
        // m_stalled is not reset once set, so a later call on the same server returns at once.
        // Waiting here handles no Qt events on the calling thread, which is what keeps the client
        // from reading in the meantime.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(boundMs),
                                  [&] { return m_stalled || m_written > bytes || m_done; });
    }

private:
    // Waits for `events` on `fd`, waking now and then to see whether the
    // test is over; a write that finds no room for a whole slice marks the
    // connection stalled.
    bool waitFor(int fd, short events)
    {
        // Each poll lasts at most 100 ms, which bounds how long a set m_stop goes unnoticed. A
        // hang-up or socket error also makes poll return a positive number; the result is then
        // true and the caller's next accept, recv or send meets the error itself.
        while (!m_stop) {
            pollfd entry{fd, events, 0};
            const int ready = ::poll(&entry, 1, 100);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
            // A full 100 ms without room for writing counts as a stall. A slow accept or a slow
            // request does not, since those wait for POLLIN.
            if (ready == 0 && events == POLLOUT)
                notify([this] { m_stalled = true; });
        }
        return false;
    }

    // The change is made under the mutex so that a waiter cannot test its condition, miss the
    // change and then sleep through the notification. The lock is given up before notify_all, so
    // the woken thread need not wait for it again.
    template <typename Change> void notify(Change change)
    {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    void serve()
    {
        // All early returns of serveOne() lead back here, so m_done is set even when no client
        // came or accept failed, and a thread blocked on the condition is let go.
        serveOne();
        notify([this] { m_done = true; });
    }

    void serveOne()
    {
        if (!waitFor(m_listener, POLLIN))
            return;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        QByteArray request;
        char buffer[4096];
        // Reads up to the blank line that ends the request head. What was asked for is not looked
        // at: whatever the path, the answer is the same feed.
        while (!request.contains("\r\n\r\n") && waitFor(connection, POLLIN)) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
        }
        {
            std::unique_lock lock(m_mutex);
            // The timed wait is needed because the destructor sets m_stop without notifying; an
            // untimed one would leave the join hanging if release() was not called.
            while (!m_released && !m_stop)
                m_changed.wait_for(lock, std::chrono::milliseconds(100));
        }
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/atom+xml\r\nConnection: close\r\n";
        // Without this header the end of the body is marked by the connection closing, so the
        // client cannot learn the size in advance and has to count what arrives.
        if (m_announcesLength)
            head += "Content-Length: " + QByteArray::number(m_bodyBytes) + "\r\n";
        head += "\r\n";
        // The body is an opened feed followed by blanks, so the part up to the limit holds no
        // broken markup that could end the check for a reason other than size. A body of 200 MiB
        // goes out in 800 slices of 256 KiB.
        QByteArray chunk(256 * 1024, ' ');
        const QByteArray opening = "<?xml version=\"1.0\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">";
        chunk.replace(0, opening.size(), opening);
        bool closed = !sendAll(connection, head);
        qint64 sent = 0;
        while (!closed && sent < m_bodyBytes) {
            const qint64 size = std::min<qint64>(chunk.size(), m_bodyBytes - sent);
            // fromRawData wraps the slice without copying it. That holds because sendAll() has
            // finished with the bytes when it returns, before the chunk is refilled below.
            closed = !sendAll(connection, QByteArray::fromRawData(chunk.constData(), size));
            if (!closed) {
                sent += size;
                // Blanks out the opening tags after the first slice, so they are sent once.
                chunk.fill(' ');
            }
        }
        // sendAll() also gives false when the test is ending, and that must not be taken for the
        // client closing the connection.
        m_clientClosed = closed && !m_stop;
        ::close(connection);
    }

    // False when the client closed the connection (or the test ended).
    bool sendAll(int connection, const QByteArray &bytes)
    {
        qint64 offset = 0;
        while (offset < bytes.size()) {
            if (!waitFor(connection, POLLOUT))
                return false;
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; the SIGPIPE
            // it would otherwise raise ends the process by default. MSG_DONTWAIT keeps a large
            // slice from blocking inside send, where m_stop would not be seen.
            const ssize_t put = ::send(connection, bytes.constData() + offset, size_t(bytes.size() - offset),
                                       MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put < 0) {
                // The room poll reported may be gone, or a signal came in between: go back to
                // waitFor(), which also notices a stall. Other errors mean that the connection is
                // lost.
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                return false;
            }
            offset += put;
            // A send may take part of the slice, so progress is reported per send and not per
            // slice. This wakes a thread waiting in blockUntilStalledOrPast().
            notify([&] { m_written += put; });
        }
        return true;
    }

    const qint64 m_bodyBytes;
    const bool m_announcesLength;
    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    // Guards m_released and pairs with m_changed. The atomics are also read without it, by the
    // accessors and in the loops of the server thread.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<bool> m_stop{false};
    bool m_released = false; // under m_mutex
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_stalled{false};
    std::atomic<bool> m_clientClosed{false};
    std::atomic<qint64> m_written{0};
};

} // namespace

TEST(UpdateFeedTest, VersionsCompareNumerically)
{
    using UpdateFeed::compareVersions;
    using UpdateFeed::versionNumbers;
    // Parts compare as numbers, so 1.10 is above 1.9 because 10 > 9, where comparing text would
    // say the opposite. Missing parts at the end count as zero, which makes 1.0 equal to 1. A
    // leading v or V is dropped.
    const struct {
        const char *a;
        const char *b;
        int expected;
    } cases[] = {
        {"v1.10", "1.9", 1}, {"1.9", "1.10", -1}, {"1.0", "1", 0},   {"V2", "1.99.99", 1},
        {"0.1.0", "0.1", 0}, {"0.1.1", "0.1", 1}, {"10.0", "9.9", 1}, {"1.2.3", "1.2.10", -1},
    };
    for (const auto &c : cases) {
        const auto a = versionNumbers(QString::fromLatin1(c.a));
        const auto b = versionNumbers(QString::fromLatin1(c.b));
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        EXPECT_EQ(compareVersions(*a, *b), c.expected) << c.a << " vs " << c.b;
    }
    // A version needs digits in every part: a suffix, an empty part or a blank after the v makes
    // the whole text no version. The last one has fullwidth digits, which Unicode classes as
    // digits but which are refused here.
    for (const char *text : {"", "v", "1.2-beta", "Nightly", "1..2", ".1", "1.2.", "v 1.2", "１.２"})
        EXPECT_FALSE(versionNumbers(QString::fromUtf8(text))) << text;
}

TEST(UpdateFeedTest, FeedsAreHttpsOrLoopbackHttp)
{
    const struct {
        const char *url;
        bool allowed;
        bool redirectAllowed;
    } cases[] = {
        {"https://example.com/releases.atom", true, true},
        {"http://example.com/releases.atom", false, false},
        {"http://127.0.0.1:8080/feed", true, false},
        {"http://127.8.0.1/feed", true, false},
        {"http://[::1]:80/feed", true, false},
        {"http://localhost/feed", true, false},
        {"http://127.0.0.1.example.com/feed", false, false},
        {"ftp://example.com/feed", false, false},
        {"file:///etc/passwd", false, false},
        {"https:///nohost", false, false},
    };
    for (const auto &c : cases) {
        const QUrl url(QString::fromLatin1(c.url));
        EXPECT_EQ(UpdateFeed::isAllowedFeedURL(url), c.allowed) << c.url;
        EXPECT_EQ(UpdateFeed::isAllowedRedirectURL(url), c.redirectAllowed) << c.url;
    }
}

TEST(UpdateFeedTest, TheHighestVersionedEntryWins)
{
    // The winner is neither first nor last, and as text 1.9 would beat it, so neither position nor
    // string order passes. The title that is no version is skipped without failing the feed, and
    // the leading v is gone from the result.
    const UpdateFeed::ParseResult parsed = UpdateFeed::parse(feed({{"v1.9", "https://example.com/1.9"},
                                                                   {"Nightly build", "https://example.com/n"},
                                                                   {"v1.10", "https://example.com/1.10"},
                                                                   {"1.2", "https://example.com/1.2"}}));
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    ASSERT_TRUE(parsed.latest);
    EXPECT_EQ(parsed.latest->version, QStringLiteral("1.10"));
    EXPECT_EQ(parsed.latest->link, QUrl(QStringLiteral("https://example.com/1.10")));

    // Relative links resolve against the feed's address.
    const auto relative = UpdateFeed::parse(feed({{"2.0", "/releases/2.0"}}), QUrl(QStringLiteral("https://h.example/r.atom")));
    ASSERT_TRUE(relative.latest);
    EXPECT_EQ(relative.latest->link, QUrl(QStringLiteral("https://h.example/releases/2.0")));
}

TEST(UpdateFeedTest, MalformedAndHostileDocumentsAreRejected)
{
    // Some of these are well-formed XML: the rss document even carries a title that reads as a
    // version, but its root is not an Atom feed. Both documents with a DOCTYPE must fail, whether
    // it declares an entity inline or points to an outside file.
    const QByteArray documents[] = {
        "not xml at all",
        "{\"releases\": []}",
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>1.0</title>",
        "<rss><channel><item><title>9.9</title></item></channel></rss>",
        "<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY big \"AAAAAAAAAA\">]>"
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><title>&big;</title></entry></feed>",
        "<?xml version=\"1.0\"?><!DOCTYPE feed SYSTEM \"file:///etc/passwd\">"
        "<feed xmlns=\"http://www.w3.org/2005/Atom\"></feed>",
        "",
    };
    for (const QByteArray &document : documents) {
        const UpdateFeed::ParseResult parsed = UpdateFeed::parse(document);
        EXPECT_FALSE(parsed.error.isEmpty()) << document.constData();
        EXPECT_FALSE(parsed.latest) << document.constData();
    }
}

// Wires a real controller to a local HTTP server, with recorders in place of alerts and the
// browser. Timers follow the virtual clock while the network runs in real time. The usual order in
// a test is to set a handler, point the defaults at the server with setFeed(), then call check().
class UpdateControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::writeFile(path(), "{}");
        defaults = std::make_unique<UserDefaults>(path());
        controller = std::make_unique<AppUpdateController>(*defaults, AppUpdateController::Services{&alerts, &opener});
        // The baseline for the release tables: 1.10 is newer than this, while 1.9 and 1.8.7 are
        // not.
        controller->setCurrentVersion(QStringLiteral("1.9"));
        ASSERT_TRUE(server.listen());
    }

    QString path() const { return dir.path() + QStringLiteral("/defaults.json"); }
    void setFeed(const QString &feedPath)
    {
        // The server has to be listening already, since its port is part of the address. The path
        // brings its own leading slash.
        defaults->setString(QString::fromLatin1(AppUpdateController::feedURLKey),
                            server.baseUrl().toString() + feedPath);
    }
    // Runs one check and waits for its result.
    UpdateCheckResult check()
    {
        // The spy is in place before the check starts, because a check that ends without a request
        // may signal at once. If it did not, the work due on the virtual clock is run, and after
        // that the real event loop is given time for the network.
        QSignalSpy finished(controller.get(), &AppUpdateController::checkFinished);
        controller->checkForUpdates();
        if (finished.isEmpty())
            clock.runPending();
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(TestSupport::eventBoundMs));
        }
        // When no result came, the expectation above has already failed the test; the default
        // result merely spares the caller from reading an empty list.
        return finished.isEmpty() ? UpdateCheckResult{} : finished.first().first().value<UpdateCheckResult>();
    }

    VirtualScheduler clock;
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppUpdateController> controller;
    HttpFixtureServer server;
    RecordingAlertPresenter alerts;
    RecordingUrlOpener opener;
};

TEST_F(UpdateControllerTest, NewerEqualAndOlderReleases)
{
    const struct {
        QList<QPair<const char *, const char *>> entries;
        UpdateCheckResult::Kind kind;
        const char *alert;
    } cases[] = {
        {{{"v1.10", "https://example.com/v1.10"}, {"1.8", "https://example.com/1.8"}},
         UpdateCheckResult::Kind::newer, "发现新版本 1.10（当前 1.9）"},
        {{{"v1.9", "https://example.com/v1.9"}}, UpdateCheckResult::Kind::upToDate, "已是最新版本"},
        {{{"1.8.7", "https://example.com/1.8.7"}}, UpdateCheckResult::Kind::upToDate, "已是最新版本"},
    };
    for (const auto &c : cases) {
        const QByteArray body = feed(c.entries);
        // The body is captured by value because the server keeps the handler after this round's
        // local variables are gone.
        server.setHandler([body](const HttpFixtureServer::Request &) { return HttpFixtureServer::Reply{body}; });
        setFeed(QStringLiteral("/releases.atom"));
        // Cleared in each round so that the count of one below belongs to this check. The opened
        // pages are not cleared, so the count after the loop covers all the rows.
        alerts.shown.clear();
        const UpdateCheckResult result = check();
        EXPECT_EQ(result.kind, c.kind) << c.alert;
        ASSERT_EQ(alerts.shown.size(), 1);
        EXPECT_EQ(alerts.shown.first().messageText, QString::fromUtf8(c.alert));
    }
    // "查看发布页" of the newer release opened the page; nothing else was opened.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl(QStringLiteral("https://example.com/v1.10")));
    EXPECT_EQ(alerts.shown.isEmpty(), false);
}

TEST_F(UpdateControllerTest, FailuresAreReportedAndNothingIsWritten)
{
    // Taken before the first check, to be compared with the same listing after all the failures.
    const QStringList before = filesUnderHome();
    QByteArray big = feed({{"9.0", "https://example.com/9"}});
    // Blanks before the first entry keep the feed well-formed and its 9.0 newer than the current
    // version, so size is the one thing wrong with it. With 1 MiB of padding, the tags around it
    // carry the total over the limit.
    big.insert(big.indexOf("<entry>"), QByteArray(1024 * 1024, ' '));
    const struct {
        const char *name;
        HttpFixtureServer::Reply reply;
        // A piece of the expected reason, so that a row cannot pass by failing for some other
        // cause. In the last row the feed itself loads and it is the http link of the newer
        // release that is refused.
        const char *reasonPart;
    } cases[] = {
        {"not xml", {"<html><body>Sign in</body></html>"}, "Atom"},
        {"dtd", {"<?xml version=\"1.0\"?><!DOCTYPE feed [<!ENTITY a \"9.0\">]><feed xmlns=\"http://www.w3.org/2005/Atom\">"
                 "<entry><title>&a;</title></entry></feed>"},
         "Atom"},
        {"over 1 MiB", {big}, "1 MiB"},
        {"redirect to http", {QByteArray(), 302, false, false, {{"Location", "http://example.com/releases.atom"}}}, "https"},
        {"server error", {QByteArray(), 500}, "500"},
        {"no versions", {feed({{"Nightly", "https://example.com/n"}})}, "版本"},
        {"newer release on http", {feed({{"9.0", "http://example.com/9"}})}, "https"},
    };
    for (const auto &c : cases) {
        const HttpFixtureServer::Reply reply = c.reply;
        server.setHandler([reply](const HttpFixtureServer::Request &) { return reply; });
        setFeed(QStringLiteral("/feed"));
        alerts.shown.clear();
        const UpdateCheckResult result = check();
        EXPECT_EQ(result.kind, UpdateCheckResult::Kind::failed) << c.name;
        EXPECT_TRUE(result.reason.contains(QString::fromUtf8(c.reasonPart))) << c.name << ": " << result.reason.toStdString();
        ASSERT_EQ(alerts.shown.size(), 1) << c.name;
        EXPECT_TRUE(alerts.shown.first().messageText.startsWith(QStringLiteral("无法检查更新："))) << c.name;
    }
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_FALSE(controller->isChecking());
    // Writes out pending defaults first, so that the listing below sees the state after that
    // write.
    defaults->flush();
    // Only the test's own defaults file changed; no cache, cookie or download.
    EXPECT_EQ(filesUnderHome(), before);
}

// A feed far over the limit, served fast from this machine while this
// thread is busy: the network layer reads no further than its small buffer
// ahead of the check, and the check closes the connection at the limit, so
// what the process takes in stays near the limit however large and fast
// the body.
TEST_F(UpdateControllerTest, AnOversizedFeedIsCutOffAtTheLimit)
{
    // Far above the bound, so the two outcomes cannot be confused: a client that stops leaves the
    // count below 16 MiB, one that reads on drives it towards 200 MiB.
    const qint64 bodyBytes = 200LL * 1024 * 1024;
    // The loopback connection's own buffers (kernel, both ends) hold some
    // MiB on their own; a client that reads on takes the whole body.
    const qint64 bound = 16LL * 1024 * 1024;
    const struct {
        const char *name;
        bool announcesLength;
    } cases[] = {
        {"length announced", true},
        {"length not announced", false},
    };
    for (const auto &c : cases) {
        // A new server for each row, since it answers one request and then ends.
        FastFeedServer fast(bodyBytes, c.announcesLength);
        ASSERT_NE(fast.port(), 0) << c.name;
        defaults->setString(QString::fromLatin1(AppUpdateController::feedURLKey),
                            QStringLiteral("http://127.0.0.1:%1/releases.atom").arg(fast.port()));
        alerts.shown.clear();
        QSignalSpy finished(controller.get(), &AppUpdateController::checkFinished);
        controller->checkForUpdates();
        fast.release();
        // This wait does handle events, which lets the client connect and send its request. One
        // written byte, even of the head, shows that the answer is on its way.
        ASSERT_TRUE(TestSupport::waitFor([&] { return fast.bytesWritten() > 0; })) << c.name;
        // This thread stops handling events, as at a busy moment, until the
        // server cannot write on (or wrote more than the bound).
        ASSERT_TRUE(fast.blockUntilStalledOrPast(bound, TestSupport::eventBoundMs)) << c.name;
        ASSERT_TRUE(TestSupport::waitFor([&] { return !finished.isEmpty(); })) << c.name;
        const auto result = finished.first().first().value<UpdateCheckResult>();
        EXPECT_EQ(result.kind, UpdateCheckResult::Kind::failed) << c.name;
        EXPECT_EQ(result.reason, QStringLiteral("更新源超过 1 MiB")) << c.name;
        ASSERT_EQ(alerts.shown.size(), 1) << c.name;
        EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("无法检查更新：更新源超过 1 MiB")) << c.name;
        EXPECT_FALSE(controller->isChecking()) << c.name;
        // The client closed the connection; the server did not finish.
        ASSERT_TRUE(TestSupport::waitFor([&] { return fast.isDone(); })) << c.name;
        // Read after isDone() for its final value. Together with the count below it shows that the
        // transfer was broken off, not merely reported as too large.
        EXPECT_TRUE(fast.clientClosedEarly()) << c.name;
        EXPECT_LT(fast.bytesWritten(), bound) << c.name << ": " << fast.bytesWritten() << " bytes written";
    }
}

TEST_F(UpdateControllerTest, NoFeedMeansNoRequest)
{
    defaults->setString(QString::fromLatin1(AppUpdateController::feedURLKey), QString());
    // This path still signals an end and shows one alert, so check() works for it as for a real
    // request.
    const UpdateCheckResult result = check();
    EXPECT_EQ(result.kind, UpdateCheckResult::Kind::noFeed);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().messageText,
              QStringLiteral("此版本未设置更新源，请通过安装它的软件包管理器更新。"));
    EXPECT_TRUE(server.requests().isEmpty());

    // A plain-http feed off the machine is refused before any request.
    defaults->setString(QString::fromLatin1(AppUpdateController::feedURLKey),
                        QStringLiteral("http://example.com/releases.atom"));
    EXPECT_EQ(check().kind, UpdateCheckResult::Kind::failed);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(UpdateControllerTest, TwoClicksStartOneCheckAndTheTimeoutEndsIt)
{
    server.setHandler([](const HttpFixtureServer::Request &) {
        HttpFixtureServer::Reply reply;
        // The answer is held back so that the check stays open and time alone can end it.
        reply.hold = true;
        return reply;
    });
    setFeed(QStringLiteral("/slow.atom"));
    QSignalSpy started(controller.get(), &AppUpdateController::checkStarted);
    QSignalSpy finished(controller.get(), &AppUpdateController::checkFinished);
    controller->checkForUpdates();
    // Comes while the first check is running and must be ignored: one started signal here, and
    // still one request at the end.
    controller->checkForUpdates();
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(controller->hasStarted());
    // Waits in real time until the request has arrived, so the clock is moved with a request under
    // way and not before it was sent.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, TestSupport::eventBoundMs);
    // The two steps close in on the limit from both sides: 0.1 s before it nothing has ended, and
    // 0.2 s later, 0.1 s past it, the result is there without any further waiting.
    clock.advance(AppUpdateController::timeoutSeconds - 0.1);
    EXPECT_TRUE(finished.isEmpty());
    clock.advance(0.2);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.first().first().value<UpdateCheckResult>().reason, QStringLiteral("连接超时"));
    EXPECT_FALSE(controller->isChecking());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(UpdateControllerTest, ThePageThatCannotOpenIsReported)
{
    const QByteArray body = feed({{"2.0", "https://example.com/2.0"}});
    server.setHandler([body](const HttpFixtureServer::Request &) { return HttpFixtureServer::Reply{body}; });
    setFeed(QStringLiteral("/feed"));
    // The release is found as usual and the alert's first button chosen; it is the opening of the
    // page that fails, which must reach onOpenFailed once.
    opener.result = UrlOpener::Result::noLauncher;
    QStringList failures;
    controller->onOpenFailed = [&failures](const QString &message) { failures.append(message); };
    check();
    EXPECT_EQ(failures.size(), 1);
    // "稍后" opens nothing.
    alerts.choosesFirstButton = false;
    opener.opened.clear();
    check();
    EXPECT_TRUE(opener.opened.isEmpty());
    // The opener is still set to fail, so a second attempt to open the page would have added
    // another message.
    EXPECT_EQ(failures.size(), 1);
}
