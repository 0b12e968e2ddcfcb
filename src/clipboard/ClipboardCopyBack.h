#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A record written back lazily: the clipboard offers the declared types and
// the stored files are read only when another application pastes. The
// clipboard owns it and deletes it when another client takes over, which
// is when the store learns the files are no longer needed.
class ClipboardLazyMimeData final : public QMimeData {
    Q_OBJECT
public:
    // Offers image/png and image/tiff from a stored PNG. Nothing is read or
    // encoded until a paste asks for the picture: the PNG is then read, and
    // the TIFF encoded on the thread pool (a picture of 2560 × 2560 takes a
    // quarter of a second), so the main thread, which answers, never
    // encodes; it waits only for a TIFF asked before it is ready. Dropping
    // the data (another copy) never waits for an encoding.
    static ClipboardLazyMimeData *image(const QString &pngPath);
    // Offers RTF (text/rtf, application/rtf), HTML and plain text; each
    // only when present.
    static ClipboardLazyMimeData *richText(const std::optional<QString> &plainText,
                                           const std::optional<QString> &rtfPath,
                                           const std::optional<QString> &htmlPath);
    ~ClipboardLazyMimeData() override;

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;
    // The stored files this data may read.
    QStringList referencedFiles() const;
    // The same content with every type read now; null when nothing could
    // be read.
    QMimeData *materialized() const;

    // Called once when the clipboard drops this data.
    std::function<void()> onFinished;
    // Whether the TIFF's encoding began, and whether it is ready (tests).
    bool isTiffStarted() const;
    bool isTiffReady() const;
    // Runs on the thread that encodes a TIFF, before it encodes (tests).
    static void setTiffEncodeHookForTesting(std::function<void()> hook);
    void detachFromStore() { onFinished = nullptr; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    ClipboardLazyMimeData() = default;
    QByteArray bytesFor(const QString &mimeType) const;
    // Starts the TIFF's encoding once.
    void startTiff() const;

    struct TiffAhead;
    bool m_isImage = false;
    QString m_pngPath;
    std::shared_ptr<TiffAhead> m_tiff;
    std::optional<QString> m_plainText;
    std::optional<QString> m_rtfPath;
    std::optional<QString> m_htmlPath;
};
