/*
 * Fetches one address into memory and reports the body or nothing through a single callback. The
 * reply's signals check the size as data arrives, and every outcome they report goes through
 * finish, which detaches the reply, schedules deletion and only then calls back. Decoding is a
 * separate step that goes to a worker thread and returns through the main event loop.
 */
#include "nowplaying/ArtworkDownload.h"

#include "foundation/NetworkPolicy.h"
#include "foundation/Scheduler.h"
#include "nowplaying/PlaybackArtworkImageCache.h"
#include "foundation/WorkThreads.h"

#include <QCoreApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThreadPool>

ArtworkDownload::ArtworkDownload(const QUrl &url, qint64 maximumBytes, Done done, QObject *parent)
    : QObject(parent)
    , m_maximumBytes(maximumBytes)
    , m_done(std::move(done))
{
    if (!isAllowed(url)) {
        // Answering on a later turn keeps the callback from running inside the constructor, before
        // the caller has the pointer.
        Scheduler::instance().nextTurn(this, [this] { finish(std::nullopt); });
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(timeoutMilliseconds);
    m_reply = manager().get(request);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        // A missing length header reads as 0 and passes, so the bytes received are counted as
        // well.
        const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced > m_maximumBytes)
            finish(std::nullopt);
    });
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        m_body += m_reply->readAll();
        if (m_body.size() > m_maximumBytes)
            finish(std::nullopt);
    });
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        if (!m_reply)
            return;
        m_body += m_reply->readAll();
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A redirect can end at another address, so the final one is checked like the first. A
        // body of exactly the maximum size is accepted.
        const bool ok = m_reply->error() == QNetworkReply::NoError && status >= 200 && status < 300
            && m_body.size() <= m_maximumBytes && isAllowed(m_reply->url());
        finish(ok ? std::optional<QByteArray>(m_body) : std::nullopt);
    });
}

ArtworkDownload::~ArtworkDownload()
{
    // Dropped first, so that destruction cannot lead to an answer.
    m_done = nullptr;
    cancel();
}

bool ArtworkDownload::isAllowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && NetworkPolicy::allows(url);
}

QNetworkAccessManager &ArtworkDownload::manager()
{
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager(QCoreApplication::instance());
        return m;
    }();
    return *manager;
}

void ArtworkDownload::cancel()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    // abort can emit finished synchronously, so the member is cleared and the signals disconnected
    // before it is called.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void ArtworkDownload::finish(std::optional<QByteArray> body)
{
    cancel();
    // Moving the callback out lets it run at most once, even if finish is entered again.
    Done done = std::move(m_done);
    m_done = nullptr;
    // A finished download goes away by itself.
    deleteLater();
    if (done)
        done(std::move(body));
}

void decodeArtworkOffMainThread(const QByteArray &bytes, int maxPixelSize, QObject *context,
                                std::function<void(QImage)> done)
{
    // The worker only carries this guard along; it is tested on the main thread, just before the
    // callback, so a context destroyed during decoding means no answer.
    QPointer<QObject> guard(context);
    WorkThreads::pool().start([bytes, maxPixelSize, guard, done = std::move(done)]() mutable {
        const auto decoded = PlaybackArtworkImageCache::downsampledImage(bytes, maxPixelSize);
        QImage image = decoded ? decoded->image : QImage();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, image = std::move(image), done = std::move(done)] {
                if (guard)
                    done(image);
            },
            Qt::QueuedConnection);
    });
}
