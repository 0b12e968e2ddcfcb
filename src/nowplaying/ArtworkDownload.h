#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One careful GET for now playing's artwork: only http and https
// addresses, only 2xx replies, and the transfer aborted once the body
// passes `maximumBytes`. The answer (the body, or nothing) comes on the
// main thread; a cancelled or destroyed download answers nothing. A
// download that answered deletes itself later.
class ArtworkDownload final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 searchLimit = 1024 * 1024;
    static constexpr qint64 imageLimit = 5 * 1024 * 1024;
    static constexpr int timeoutMilliseconds = 15000;

    using Done = std::function<void(std::optional<QByteArray>)>;

    // Starts the download at once. Addresses that are not http or https
    // answer nothing on the next turn.
    ArtworkDownload(const QUrl &url, qint64 maximumBytes, Done done, QObject *parent = nullptr);
    ~ArtworkDownload() override;

    static bool isAllowed(const QUrl &url);
    // The manager used by every download (main thread).
    static QNetworkAccessManager &manager();

    void cancel();

private:
    void finish(std::optional<QByteArray> body);

    QNetworkReply *m_reply = nullptr;
    qint64 m_maximumBytes;
    Done m_done;
    QByteArray m_body;
};

// Decodes bytes into a picture off the main thread and answers on the
// main thread (for `context` while it lives): a null image when the bytes
// are not an image. The picture is shrunk to `maxPixelSize` on its longer side.
void decodeArtworkOffMainThread(const QByteArray &bytes, int maxPixelSize, QObject *context,
                                std::function<void(QImage)> done);
