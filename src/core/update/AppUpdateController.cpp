/*
 * Runs one update check at a time, from reading the feed address to announcing the outcome. A
 * check fetches the feed through the event loop, collects the body in a bounded buffer, parses it
 * and compares versions. Success, failure, timeout and a missing feed all end in the same
 * finishing step, which resets the shared state before it emits the result and perhaps shows an
 * alert. Handlers compare their reply with the current one, so a finished check cannot disturb a
 * later one.
 */
#include "core/update/AppUpdateController.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "foundation/BuildFacts.h"
#include "foundation/UserDefaults.h"
#include "platform/UrlOpener.h"

AppUpdateController::AppUpdateController(UserDefaults &defaults, Services services, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_services(services), m_currentVersion(BuildFacts::version())
{
}

AppUpdateController::~AppUpdateController()
{
    // Disconnecting comes first because abort() emits finished, which would otherwise call back
    // into an object being destroyed.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

AppUpdateController &AppUpdateController::shared()
{
    static AppUpdateController *controller = new AppUpdateController(UserDefaults::standard());
    return *controller;
}

void AppUpdateController::startUpdaterIfNeeded()
{
    if (m_hasStarted)
        return;
    // Set before the signal, so a slot that calls back in here does not emit started twice.
    m_hasStarted = true;
    emit started();
}

QString AppUpdateController::feedURL() const
{
    // A stored address of nothing but spaces trims to an empty one. It does not fall back to the
    // build's feed, and startCheck answers it with noFeed.
    if (const std::optional<QString> stored = m_defaults.stringValue(QString::fromLatin1(feedURLKey)))
        return stored->trimmed();
    return BuildFacts::updateFeedURL();
}

void AppUpdateController::checkForUpdates()
{
    startUpdaterIfNeeded();
    if (isChecking())
        return;
    // Set before the check starts, since finish reads and clears it. A check begun through
    // startCheck alone leaves it false and ends silently.
    m_presentsAlert = true;
    if (!startCheck())
        m_presentsAlert = false;
}

bool AppUpdateController::startCheck()
{
    if (isChecking())
        return false;
    // Set before any answer is queued, so a second call in the same turn is refused even when no
    // request will be sent.
    m_checking = true;
    const QString address = feedURL();
    if (address.isEmpty()) {
        UpdateCheckResult result;
        result.kind = UpdateCheckResult::Kind::noFeed;
        result.currentVersion = m_currentVersion;
        // The answer waits for the next turn, so checkFinished cannot arrive before startCheck has
        // returned to its caller. checkStarted is not emitted on this path.
        Scheduler::instance().nextTurn(this, [this, result] { finish(result); });
        return true;
    }
    // Strict parsing makes a malformed address invalid instead of repairing it, and the check
    // below then refuses it.
    const QUrl url(address, QUrl::StrictMode);
    if (!UpdateFeed::isAllowedFeedURL(url)) {
        UpdateCheckResult result;
        result.kind = UpdateCheckResult::Kind::failed;
        result.currentVersion = m_currentVersion;
        result.reason = QStringLiteral("更新源必须使用 https 地址");
        Scheduler::instance().nextTurn(this, [this, result] { finish(result); });
        return true;
    }

    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // With this policy Qt holds each redirect until redirectAllowed is emitted, which lets the
    // handler below judge every target before it is contacted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // The cache is neither read nor written, so an old copy of the feed cannot hide a new release.
    // Cookies are neither sent nor kept.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Accept", "application/atom+xml, application/xml;q=0.9, */*;q=0.1");
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Tarrowin/%1 (update check)").arg(m_currentVersion));

    m_requestURL = url;
    m_body.clear();
    QNetworkReply *reply = m_network->get(request);
    // The network thread holds at most this much unread: past it, it stops
    // reading the connection until we have taken what it holds. Without a
    // bound it pulls a fast body at the connection's speed, whatever its
    // size, and queues all of it to this thread.
    reply->setReadBufferSize(readBufferBytes);
    m_reply = reply;
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl &target) {
        if (reply != m_reply)
            return;
        if (!UpdateFeed::isAllowedRedirectURL(target)) {
            fail(QStringLiteral("更新源重定向到了非 https 地址"));
            return;
        }
        emit reply->redirectAllowed();
    });
    // Refuses early when the server declares too large a body. The header may be missing or wrong,
    // so the bytes received are counted as well.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply != m_reply)
            return;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maximumFeedBytes)
            fail(QStringLiteral("更新源超过 1 MiB"));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply != m_reply)
            return;
        // Asks for at most one byte beyond the limit, enough to tell full from too large:
        // 1,048,576 bytes pass and 1,048,577 fail. With 1,048,000 already held, at most 577 more
        // are read.
        m_body += reply->read(maximumFeedBytes + 1 - m_body.size());
        // Past the limit: the connection is closed at once (finish aborts
        // the reply), nothing more is read.
        if (m_body.size() > maximumFeedBytes)
            fail(QStringLiteral("更新源超过 1 MiB"));
    });
    connect(reply, &QNetworkReply::finished, this, &AppUpdateController::onReplyFinished);
    // The limit covers the whole check, not the pauses between packets: a body that keeps
    // trickling in is still cut off after 15 seconds.
    m_timeout.set(Scheduler::instance().after(timeoutSeconds, this, [this] {
        if (m_reply)
            fail(QStringLiteral("连接超时"));
    }));
    emit checkStarted();
    return true;
}

// Ends the check through finish, which drops the reply and the body. Callers must therefore return
// right after it and touch neither.
void AppUpdateController::fail(const QString &reason)
{
    UpdateCheckResult result;
    result.kind = UpdateCheckResult::Kind::failed;
    result.currentVersion = m_currentVersion;
    result.reason = reason;
    finish(result);
}

void AppUpdateController::onReplyFinished()
{
    QNetworkReply *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply != m_reply)
        return;
    // The status is looked at before the network error because Qt reports a 404 as an error too,
    // and the number makes the clearer message. The attribute is invalid when no HTTP answer
    // arrived, and then errorString explains.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttribute.toInt();
    if (statusAttribute.isValid() && (status < 200 || status > 299)) {
        fail(QStringLiteral("服务器返回 %1").arg(status));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
        return;
    }
    // Bytes may still be waiting in the reply when it finishes, so they are taken here under the
    // same limit.
    m_body += reply->read(maximumFeedBytes + 1 - m_body.size());
    if (m_body.size() > maximumFeedBytes) {
        fail(QStringLiteral("更新源超过 1 MiB"));
        return;
    }
    // reply->url() is the address after redirects, so relative links in the feed resolve against
    // where it really came from.
    const UpdateFeed::ParseResult parsed = UpdateFeed::parse(m_body, reply->url());
    if (!parsed.error.isEmpty()) {
        fail(parsed.error);
        return;
    }
    if (!parsed.latest) {
        fail(QStringLiteral("更新源中没有版本"));
        return;
    }
    UpdateCheckResult result;
    result.currentVersion = m_currentVersion;
    result.latestVersion = parsed.latest->version;
    const std::optional<QList<qulonglong>> current = UpdateFeed::versionNumbers(m_currentVersion);
    const std::optional<QList<qulonglong>> latest = UpdateFeed::versionNumbers(parsed.latest->version);
    // A current version that is not plain numbers counts as older than any release. Otherwise the
    // numbers decide: 1.10 is newer than 1.9, and 1.2.0 is not newer than 1.2.
    const bool newer = latest && (!current || UpdateFeed::compareVersions(*latest, *current) > 0);
    if (!newer) {
        result.kind = UpdateCheckResult::Kind::upToDate;
        finish(result);
        return;
    }
    // The link comes from the feed and may be opened in the browser, so it must be https. It is
    // checked only for a newer version, as the other outcomes do not use it.
    if (!UpdateFeed::isAllowedRedirectURL(parsed.latest->link)) {
        fail(QStringLiteral("新版本的发布页不是 https 地址"));
        return;
    }
    result.kind = UpdateCheckResult::Kind::newer;
    result.releasePage = parsed.latest->link;
    finish(result);
}

// Every check ends here, and the order matters. The reply is detached before it is aborted, so the
// finished signal from abort() does not start a second ending. It is deleted later because this
// often runs inside one of its own signals.
void AppUpdateController::finish(UpdateCheckResult result)
{
    m_timeout.cancel();
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_body.clear();
    m_checking = false;
    // Copied and cleared before the signal, because a slot of checkFinished may start another
    // check that sets the flag for itself.
    const bool present = m_presentsAlert;
    m_presentsAlert = false;
    emit checkFinished(result);
    // The alert comes last, when the controller is idle again and listeners already have the
    // result.
    if (present)
        presentResult(result);
}

// Only a newer version gets a second button. The other outcomes keep the single "好" set at the
// top.
AlertContent AppUpdateController::alertContent(const UpdateCheckResult &result)
{
    AlertContent alert;
    alert.buttonTitle = QStringLiteral("好");
    switch (result.kind) {
    case UpdateCheckResult::Kind::newer:
        alert.messageText = QStringLiteral("发现新版本 %1（当前 %2）").arg(result.latestVersion, result.currentVersion);
        alert.informativeText = QStringLiteral("请在发布页查看说明，并通过安装它的方式更新。");
        alert.buttonTitle = QStringLiteral("查看发布页");
        alert.alternateButtonTitle = QStringLiteral("稍后");
        break;
    case UpdateCheckResult::Kind::upToDate:
        alert.messageText = QStringLiteral("已是最新版本");
        alert.informativeText = QStringLiteral("当前版本 %1").arg(result.currentVersion);
        break;
    case UpdateCheckResult::Kind::failed:
        alert.messageText = QStringLiteral("无法检查更新：") + result.reason;
        alert.style = AlertContent::Style::warning;
        break;
    case UpdateCheckResult::Kind::noFeed:
        alert.messageText = QStringLiteral("此版本未设置更新源，请通过安装它的软件包管理器更新。");
        break;
    }
    return alert;
}

void AppUpdateController::presentResult(const UpdateCheckResult &result)
{
    // Without an alert presenter nothing is asked, so the release page is not opened either.
    if (!m_services.alerts)
        return;
    const AlertContent alert = alertContent(result);
    if (result.kind != UpdateCheckResult::Kind::newer) {
        m_services.alerts->runModal(alert);
        return;
    }
    if (!m_services.alerts->runModalChoice(alert))
        return;
    // A missing opener counts as a failure to open, so the user hears of it through onOpenFailed
    // in both cases.
    const bool opened =
        m_services.urls && m_services.urls->open(result.releasePage) == UrlOpener::Result::started;
    if (!opened && onOpenFailed)
        onOpenFailed(QStringLiteral("无法打开发布页：未找到可用的浏览器"));
}
