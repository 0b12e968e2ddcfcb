#pragma once

#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

// The lazily loaded pictures of one listed shelf entry, shared by every copy
// of its item: the icon (the placeholder until loaded) and the thumbnail
// (previewable entries only). The page may unload them by calling
// `unload()`; a later artwork load fills them again. Main thread only.
class StagingFileArtwork final : public QObject {
    Q_OBJECT
public:
    explicit StagingFileArtwork(QImage placeholder) : m_placeholder(placeholder), m_icon(std::move(placeholder)) {}

    QImage icon() const { return m_icon; }
    std::optional<QImage> thumbnail() const { return m_thumbnail; }
    bool isLoaded() const { return m_isLoaded; }
    QImage placeholder() const { return m_placeholder; }

    void setLoaded(QImage icon, std::optional<QImage> thumbnail)
    {
        m_icon = std::move(icon);
        m_thumbnail = std::move(thumbnail);
        m_isLoaded = true;
        emit changed();
    }
    void unload()
    {
        m_icon = m_placeholder;
        m_thumbnail.reset();
        m_isLoaded = false;
        emit changed();
    }

signals:
    void changed();

private:
    QImage m_placeholder;
    QImage m_icon;
    std::optional<QImage> m_thumbnail;
    bool m_isLoaded = false;
};

// One listed shelf entry, identified by its full path (equality by id).
struct StagingFileItem {
    QString id;            // full path
    QString name;          // last path component
    std::shared_ptr<StagingFileArtwork> artwork;
    QUrl url;
    bool isDirectory = false;
    qint64 size = 0;       // 0 for folders and when unknown
    QDateTime date;        // modification time; the listing time when unknown
    QString kind;          // "文件夹", "图片", "文档", …
    bool isPreviewable = false;
    QString typeIdentifier; // MIME type name; empty when unknown

    friend bool operator==(const StagingFileItem &a, const StagingFileItem &b) { return a.id == b.id; }

    // "0 B", "1023 B", "1.5 KB", "1.0 MB", "1.0 GB" (one decimal, point, no grouping).
    static QString formatSize(qint64 bytes);
    // "M/d HH:mm" in zh_CN (the preview's date), safe from any thread.
    static QString formatDate(const QDateTime &date);
};

inline size_t qHash(const StagingFileItem &item, size_t seed = 0) { return qHash(item.id, seed); }

// One step of the breadcrumb below the shelf root.
struct FilePathSegment {
    QString title;
    QUrl url;
    friend bool operator==(const FilePathSegment &, const FilePathSegment &) = default;
};

// The outcome of a Trash or a move: `message` is the user text of a failure.
struct FileOperationResult {
    bool succeeded = false;
    std::optional<QString> message;

    static FileOperationResult success() { return {true, std::nullopt}; }
    static FileOperationResult failure(const QString &text) { return {false, text}; }
};
