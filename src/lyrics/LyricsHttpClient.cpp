/*
 * Runs GET requests with two time limits and a size limit, and reports each result through a
 * completion. The client's get() makes one exchange per request and returns a handle to it. The
 * exchange holds the reply, the collected body and both timers, and keeps itself alive through a
 * reference to itself while it runs. Whatever comes first, the end of the reply, a failure, a
 * time-out or a cancel, drops that reference and stops the rest.
 */
#include "lyrics/LyricsHttpClient.h"

#include "foundation/NetworkPolicy.h"
#include "foundation/Scheduler.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <vector>

namespace detail {

// State of one request, shared by the caller's handle and by `m_keepAlive`. Callbacks hold it
// weakly, so a late signal or timer finds either a live exchange or nothing. Dropping the handle
// without cancelling does not stop the request.
class LyricsHttpExchange : public std::enable_shared_from_this<LyricsHttpExchange> {
public:
    LyricsHttpExchange(LyricsHttpClient::Options options, LyricsHttpClient::Completion completion)
        : m_options(options)
        , m_completion(std::move(completion))
    {
    }

    ~LyricsHttpExchange() { abortReply(); }

    void start(QNetworkAccessManager *network, const QNetworkRequest &request)
    {
        m_reply = network->get(request);
        std::weak_ptr<LyricsHttpExchange> weak = weak_from_this();
        auto self = [weak] { return weak.lock(); };
        m_connections = {
            QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply,
                             [self] {
                                 if (auto exchange = self())
                                     exchange->onData();
                             }),
            QObject::connect(m_reply, &QNetworkReply::metaDataChanged, m_reply,
                             [self] {
                                 // The arrival of headers counts as a sign of life and starts the
                                 // idle time again.
                                 if (auto exchange = self())
                                     exchange->armIdleTimer();
                             }),
            QObject::connect(m_reply, &QNetworkReply::finished, m_reply,
                             [self] {
                                 if (auto exchange = self())
                                     exchange->onFinished();
                             }),
        };
        armIdleTimer();
        // Set once and not renewed by data. With the default limits, a reply that sends a little
        // every 5 seconds never meets the idle limit of 6 but still ends at 8.
        m_resourceTimer.set(Scheduler::instance().after(m_options.resourceTimeout, m_reply, [self] {
            if (auto exchange = self())
                exchange->fail();
        }));
        // Keep the exchange alive while the request runs.
        m_keepAlive = shared_from_this();
    }

    void cancel()
    {
        // The completion goes first, so nothing that happens during the abort can reach it.
        // Dropping `m_keepAlive` is harmless here because LyricsHttpRequest::cancel() holds its
        // own reference during the call.
        m_completion = nullptr;
        m_keepAlive.reset();
        abortReply();
    }

    // A refused request has no reply, only `m_keepAlive`, and counts as active until its failure
    // is delivered.
    bool isActive() const { return m_reply != nullptr || m_keepAlive != nullptr; }

    // Answers none on a later turn (a request that could not be made).
    void failLater(QObject *context)
    {
        // Without this reference the exchange would die with a dropped handle and the completion
        // would never run.
        m_keepAlive = shared_from_this();
        std::weak_ptr<LyricsHttpExchange> weak = weak_from_this();
        QMetaObject::invokeMethod(
            context,
            [weak] {
                if (auto exchange = weak.lock())
                    exchange->fail();
            },
            Qt::QueuedConnection);
    }

private:
    void armIdleTimer()
    {
        if (!m_reply)
            return;
        std::weak_ptr<LyricsHttpExchange> weak = weak_from_this();
        m_idleTimer.set(Scheduler::instance().after(m_options.requestTimeout, m_reply, [weak] {
            if (auto exchange = weak.lock())
                exchange->fail();
        }));
    }

    void onData()
    {
        if (!m_reply)
            return;
        armIdleTimer();
        m_body.append(m_reply->readAll());
        // Checked on each arrival, so an oversized reply is cut off early instead of being
        // collected to its end. A body of exactly `maxBodyBytes` is accepted.
        if (m_body.size() > m_options.maxBodyBytes)
            fail();
    }

    void onFinished()
    {
        if (!m_reply)
            return;
        // Picks up what arrived since the last readyRead; the size is therefore checked again
        // below.
        m_body.append(m_reply->readAll());
        const QNetworkReply::NetworkError error = m_reply->error();
        // The status is not examined: HTTP error statuses still carry a body.
        const bool httpStatusError = (error >= QNetworkReply::ContentAccessDenied
                                      && error <= QNetworkReply::UnknownContentError)
            || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
        // Qt reports a 404 as ContentNotFoundError, which lies in the first range, so its body is
        // delivered. A refused connection lies in neither and gives none.
        if ((error != QNetworkReply::NoError && !httpStatusError) || m_body.size() > m_options.maxBodyBytes) {
            fail();
            return;
        }
        finish(std::move(m_body));
    }

    void fail() { finish(std::nullopt); }

    void finish(std::optional<QByteArray> body)
    {
        // `m_keepAlive` may be the last reference, so this local one keeps the object valid until
        // the completion returns. The completion is moved out before it runs, so it cannot run
        // twice, even if it cancels the request itself.
        auto keep = shared_from_this();
        abortReply();
        m_keepAlive.reset();
        if (auto completion = std::exchange(m_completion, nullptr))
            completion(std::move(body));
    }

    void abortReply()
    {
        m_idleTimer.cancel();
        m_resourceTimer.cancel();
        const std::vector<QMetaObject::Connection> connections = std::exchange(m_connections, {});
        // `m_reply` is emptied before the abort, because abort() emits finished() at once and the
        // handlers return when there is no reply. A second call finds nothing to do.
        if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
            // Only our own connections: the reply's inner ones carry the
            // abort to the connection, which then closes its socket.
            for (const QMetaObject::Connection &connection : connections)
                QObject::disconnect(connection);
            if (reply->isRunning())
                reply->abort();
            // Not deleted directly, since this may run inside one of the reply's own signals.
            reply->deleteLater();
        }
    }

    LyricsHttpClient::Options m_options;
    LyricsHttpClient::Completion m_completion;
    // The client's network access deletes its replies when it goes first.
    QPointer<QNetworkReply> m_reply;
    std::vector<QMetaObject::Connection> m_connections;
    QByteArray m_body;
    TaskSlot m_idleTimer;
    TaskSlot m_resourceTimer;
    std::shared_ptr<LyricsHttpExchange> m_keepAlive;
};

} // namespace detail

LyricsHttpRequest::LyricsHttpRequest(std::shared_ptr<detail::LyricsHttpExchange> exchange)
    : m_exchange(std::move(exchange))
{
}

void LyricsHttpRequest::cancel()
{
    // The handle lets go first, so a second cancel does nothing. The local reference keeps the
    // exchange alive through its own cancel().
    if (auto exchange = std::exchange(m_exchange, nullptr))
        exchange->cancel();
}

bool LyricsHttpRequest::isActive() const
{
    return m_exchange && m_exchange->isActive();
}

LyricsHttpClient::LyricsHttpClient(QObject *parent)
    : LyricsHttpClient(Options{}, parent)
{
}

LyricsHttpClient::LyricsHttpClient(Options options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_network(new QNetworkAccessManager(this))
{
}

LyricsHttpClient::~LyricsHttpClient() = default;

LyricsHttpRequest LyricsHttpClient::get(const QUrl &url, const Headers &headers, Completion completion)
{
    auto exchange = std::make_shared<detail::LyricsHttpExchange>(m_options, std::move(completion));
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        || !NetworkPolicy::allows(url)) {
        // Refused URLs take the same path as failed requests: the completion gets none on a later
        // turn, and the handle can still cancel it.
        exchange->failLater(this);
        return LyricsHttpRequest(exchange);
    }
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    exchange->start(m_network, request);
    return LyricsHttpRequest(exchange);
}
