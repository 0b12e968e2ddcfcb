#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A record written back lazily: the clipboard offers the declared types and
// the stored files are read only when another application pastes. The
// clipboard owns it and deletes it when another client takes over, which
// is when the store learns the files are no longer needed.
class ClipboardLazyMimeData final : public QMimeData {
    Q_OBJECT
public:
    // Offers image/png and image/tiff from a stored PNG.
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
    void detachFromStore() { onFinished = nullptr; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    ClipboardLazyMimeData() = default;
    QByteArray bytesFor(const QString &mimeType) const;

    bool m_isImage = false;
    QString m_pngPath;
    std::optional<QString> m_plainText;
    std::optional<QString> m_rtfPath;
    std::optional<QString> m_htmlPath;
};
