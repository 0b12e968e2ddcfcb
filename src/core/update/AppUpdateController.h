#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

#include "core/update/UpdateFeed.h"
#include "foundation/Scheduler.h"
#include "platform/AlertPresenter.h"

class QNetworkAccessManager;
class UrlOpener;
class QNetworkReply;
class UserDefaults;

// The outcome of one update check.
struct UpdateCheckResult {
    enum class Kind {
        newer,    // a higher version is released
        upToDate, // the highest released version is not higher
        failed,   // the feed could not be read
        noFeed,   // this build has no feed: the package manager updates it
    };
    Kind kind = Kind::failed;
    QString currentVersion;
    QString latestVersion; // newer and upToDate
    QUrl releasePage;      // newer
    QString reason;        // failed: why, shown after "无法检查更新："
};

// Where the update checker tells the user (not owned; they must outlive it).
struct AppUpdateServices {
    AlertPresenter *alerts = nullptr; // the result alerts (null: none shown)
    UrlOpener *urls = nullptr;        // opens the release page (null: it cannot open)
};

// The process's update checker. Checks only: it reads the Atom releases feed
// named by the defaults key "update.feedURL" (initialised from the build),
// compares the highest released version with this build's and tells the
// user; nothing is downloaded, installed or written to disk.
//
// The feed is fetched over https (http only to a loopback address), follows
// https redirects only, may be at most 1 MiB and must answer within 15
// seconds (on the Scheduler's clock). A larger body is cut off at the limit:
// the connection is read no further than a small buffer ahead of the check
// and closed there. One check runs at a time; a click while one runs is
// ignored. Main thread only.
class AppUpdateController : public QObject {
    Q_OBJECT
public:
    static constexpr const char *feedURLKey = "update.feedURL";
    static constexpr qint64 maximumFeedBytes = 1024 * 1024;
    static constexpr double timeoutSeconds = 15;
    // The most the network layer holds for us unread.
    static constexpr qint64 readBufferBytes = 64 * 1024;

    using Services = AppUpdateServices;

    // `defaults` is kept by reference and must outlive the controller.
    explicit AppUpdateController(UserDefaults &defaults, Services services = {}, QObject *parent = nullptr);
    ~AppUpdateController() override;

    // The one controller of the process (over UserDefaults::standard()),
    // created on first use and never released; the application gives it
    // its services.
    static AppUpdateController &shared();
    void setServices(Services services) { m_services = services; }

    bool hasStarted() const { return m_hasStarted; }
    // Starts the updater unless it was started before (at launch, or by the
    // about page's button). Starting checks nothing by itself.
    void startUpdaterIfNeeded();

    // The feed address: the stored "update.feedURL", else the build's.
    QString feedURL() const;
    // The version compared against (the build's unless a test set one).
    QString currentVersion() const { return m_currentVersion; }
    void setCurrentVersion(const QString &version) { m_currentVersion = version; }

    bool isChecking() const { return m_checking; }
    // The about page's "检查更新": starts a check unless one runs, and shows
    // the answer as an alert when it ends. With no feed it answers at once.
    void checkForUpdates();
    // The check alone, without an alert; the result is announced by
    // checkFinished. False (nothing started) while a check runs.
    bool startCheck();

    // The alert for a result: "发现新版本 X（当前 Y）" with "查看发布页",
    // "已是最新版本", "无法检查更新：…" or the no-feed note.
    static AlertContent alertContent(const UpdateCheckResult &result);
    // Shows the alert of `result`; "查看发布页" opens the page with the
    // desktop's URL opener and a page that cannot open is reported through
    // `onOpenFailed` (the application shows a banner).
    void presentResult(const UpdateCheckResult &result);
    std::function<void(const QString &message)> onOpenFailed;

signals:
    void started();
    void checkStarted();
    void checkFinished(const UpdateCheckResult &result);

private:
    void finish(UpdateCheckResult result);
    void fail(const QString &reason);
    void onReplyFinished();

    UserDefaults &m_defaults;
    Services m_services;
    bool m_hasStarted = false;
    bool m_presentsAlert = false;
    bool m_checking = false;
    QString m_currentVersion;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QUrl m_requestURL;
    QByteArray m_body;
    TaskSlot m_timeout;
};
