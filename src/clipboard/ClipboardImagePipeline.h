#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ClipboardWorkQueue;

// A copied image made ready for the history: a PNG file in the images
// folder, its size and content hash.
struct ClipboardPreparedImage {
    quint64 jobId = 0;
    QUuid itemId;
    QString fileName; // upper-case id + ".png"
    QString filePath;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    qint64 byteCount = 0;
    QString contentHash; // "img:" + SHA-256 of the PNG
    std::optional<QString> sourceAppName;
    std::optional<QString> sourceIdentifier;
    QDateTime createdAt;
    // The PNG when its file could not be written (a full disk): kept by the
    // history until a later write succeeds.
    QByteArray unwrittenPng;
};

struct ClipboardNormalizedImage {
    QByteArray png;
    int width = 0;
    int height = 0;
};

// Turns copied images into PNG files on one worker thread ("clip-image"),
// newest first: one job runs, at most one waits in a single slot, and a
// job overtaken by a newer one or by `cancelAll()` writes nothing.
class ClipboardImagePipeline {
public:
    using Completion = std::function<void(std::optional<ClipboardPreparedImage>)>;

    struct Job {
        quint64 id = 0;
        QByteArray rawImageData;
        QString imagesDirectory;
        int maxPixelDimension = 2560;
        std::optional<QString> sourceAppName;
        std::optional<QString> sourceIdentifier;
        QDateTime createdAt;
        // Called exactly once, from any thread.
        Completion completion;
        // Called from the worker, before `completion`, when the picture
        // itself cannot be stored (not for a job dropped before it ran):
        // why, as a short text.
        std::function<void(const QString &reason)> failed;
    };

    ClipboardImagePipeline();
    ~ClipboardImagePipeline();

    // Any thread. Replaces a waiting job (completed without a result).
    void enqueue(Job job);
    // Any thread. The waiting job and the running one end without result.
    void cancelAll();
    quint64 latestJobId() const;
    // Blocks until the worker is idle.
    void waitUntilIdle();

    // Runs on the worker before each normalisation (tests pause it here).
    std::function<void()> beforeNormalizeHook;

    // Decodes (upright, longer side at most `maxPixelDimension`, never
    // enlarged) and encodes PNG; nothing for undecodable data or a picture
    // past ImageDecodeBound's work bound (a full decode is within it; the
    // program sets the image reader's allocation limit to match), and then
    // `whyNot`, when given, says why.
    static std::optional<ClipboardNormalizedImage> normalizeToPng(const QByteArray &data, int maxPixelDimension,
                                                                  QString *whyNot = nullptr);

private:
    void drain();

    mutable std::mutex m_mutex;
    quint64 m_latestJobId = 0;
    std::optional<Job> m_pending;
    bool m_isWorkerActive = false;
    std::unique_ptr<ClipboardWorkQueue> m_queue;
};
