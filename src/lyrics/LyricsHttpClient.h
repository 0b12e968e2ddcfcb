#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace detail {
class LyricsHttpExchange;
}

// One GET in flight; cancelling aborts it and its completion never runs.
class LyricsHttpRequest {
public:
    LyricsHttpRequest() = default;
    explicit LyricsHttpRequest(std::shared_ptr<detail::LyricsHttpExchange> exchange);
    void cancel();
    bool isActive() const;

private:
    std::shared_ptr<detail::LyricsHttpExchange> m_exchange;
};

// The lyrics services' one web client: GET only, replies read whole. A
// request gives up after `requestTimeout` seconds without data and after
// `resourceTimeout` seconds in all, both on the Scheduler's clock. Only the
// body counts (not the status); a transport failure, a time-out or a body
// over `maxBodyBytes` gives none.
class LyricsHttpClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        double requestTimeout = 6;
        double resourceTimeout = 8;
        qint64 maxBodyBytes = 4 * 1024 * 1024;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using Completion = std::function<void(std::optional<QByteArray>)>;

    explicit LyricsHttpClient(QObject *parent = nullptr);
    LyricsHttpClient(Options options, QObject *parent = nullptr);
    ~LyricsHttpClient() override;

    // `completion` runs once on this thread, later, unless cancelled.
    LyricsHttpRequest get(const QUrl &url, const Headers &headers, Completion completion);

    const Options &options() const { return m_options; }

private:
    Options m_options;
    QNetworkAccessManager *m_network = nullptr;
};
