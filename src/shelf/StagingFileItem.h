#pragma once

#include <QDateTime>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

struct statx;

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
    // Which file this is, beyond its path: the device, the inode and the
    // birth (else the status-change) time. Another file written under the
    // same name has another identity. Empty when unknown.
    QByteArray identity;
    // The path's bytes when its name is not UTF-8 (the id and name then
    // show U+FFFD in place of what does not decode, and `url` carries the
    // bytes percent-encoded); empty otherwise.
    QByteArray nativePath;

    // The bytes to hand the file system.
    QByteArray fileSystemPath() const;
    // What to hand a program that opens the file: the path, or for a name
    // that is not UTF-8 its file URI (which carries the bytes).
    QString openableLocation() const;

    friend bool operator==(const StagingFileItem &a, const StagingFileItem &b) { return a.id == b.id; }

    // "0 B", "1023 B", "1.5 KB", "1.0 MB", "1.0 GB" (one decimal, point, no grouping).
    static QString formatSize(qint64 bytes);
    // "M/d HH:mm" in zh_CN (the preview's date), safe from any thread.
    static QString formatDate(const QDateTime &date);
    // The identity of the file at `nativePath` (not followed when a link).
    static QByteArray fileIdentity(const QByteArray &nativePath);
    // The same from a status already read (unfollowed, with STATX_INO and
    // STATX_BTIME or STATX_CTIME).
    static QByteArray fileIdentity(const struct statx &status);
    // The file URL of a path's bytes: the plain one for UTF-8, else the bytes
    // percent-encoded (so they survive); and back: the bytes a file URL names.
    static QUrl urlForNativePath(const QByteArray &nativePath);
    static QByteArray nativePathOf(const QUrl &url);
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
