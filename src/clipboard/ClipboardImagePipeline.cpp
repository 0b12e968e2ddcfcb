/*
 * Turns the raw bytes of a copied picture into a PNG file, away from the calling thread.
 * `enqueue()` puts the job in one waiting slot and posts `drain()` unless a worker is already
 * active; `drain()` then takes jobs from the slot until it finds it empty. A job passes through
 * `normalizeToPng()`, gets its hash, name and path, and is written. One mutex guards the slot, the
 * latest id and the worker flag, and a job whose id is no longer the latest counts as overtaken.
 */
#include "clipboard/ClipboardImagePipeline.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

#include "clipboard/ClipboardHistoryFiles.h"
#include "clipboard/ClipboardModels.h"
#include "clipboard/ClipboardText.h"
#include "clipboard/ClipboardWorkQueue.h"
#include "core/image/DownsampledPngReader.h"
#include "core/image/ImageDecodeBound.h"

ClipboardImagePipeline::ClipboardImagePipeline() : m_queue(std::make_unique<ClipboardWorkQueue>("clip-image"))
{
    // A copied picture the reader must decode whole (an interlaced PNG)
    // may take what this pipeline's own bound allows.
    ImageDecodeBound::applyToImageReader();
}

ClipboardImagePipeline::~ClipboardImagePipeline()
{
    // Must come before the queue goes: it raises the id and empties the slot, so a running job
    // fails its next id check and `drain()` finds nothing more to start.
    cancelAll();
    m_queue.reset(); // runs what is queued: every job ends without result
}

void ClipboardImagePipeline::enqueue(Job job)
{
    std::optional<Job> superseded;
    bool startWorker = false;
    {
        std::lock_guard lock(m_mutex);
        // Numbering and filling the slot under one lock keeps the waiting job's id equal to the
        // latest one.
        job.id = ++m_latestJobId;
        superseded = std::move(m_pending);
        m_pending = std::move(job);
        startWorker = !m_isWorkerActive;
        // Set under the same lock that read it, so two callers at once cannot both post a
        // `drain()`.
        m_isWorkerActive = true;
    }
    // Called after the lock is released: the mutex is not recursive, so a completion that called
    // back into `enqueue()` would otherwise deadlock.
    if (superseded && superseded->completion)
        superseded->completion(std::nullopt);
    if (startWorker)
        m_queue->post([this] { drain(); });
}

void ClipboardImagePipeline::cancelAll()
{
    std::optional<Job> cancelled;
    {
        std::lock_guard lock(m_mutex);
        // Uses up an id that no job owns. If job 5 is running, the latest becomes 6, so job 5 no
        // longer matches, and the next job gets 7.
        ++m_latestJobId;
        cancelled = std::move(m_pending);
        // A moved-from optional still holds a value; without the reset `drain()` would take the
        // emptied job as a real one.
        m_pending.reset();
    }
    if (cancelled && cancelled->completion)
        cancelled->completion(std::nullopt);
}

quint64 ClipboardImagePipeline::latestJobId() const
{
    std::lock_guard lock(m_mutex);
    return m_latestJobId;
}

void ClipboardImagePipeline::waitUntilIdle()
{
    m_queue->waitUntilDone();
}

void ClipboardImagePipeline::drain()
{
    for (;;) {
        Job job;
        {
            std::lock_guard lock(m_mutex);
            if (!m_pending) {
                // Cleared under the lock that saw the empty slot. A job enqueued just before is
                // found here, and one enqueued just after sees the flag down and posts a new
                // `drain()`.
                m_isWorkerActive = false;
                return;
            }
            job = std::move(*m_pending);
            m_pending.reset();
        }
        const auto fail = [&job] {
            if (job.completion)
                job.completion(std::nullopt);
        };
        if (latestJobId() != job.id) {
            fail();
            continue;
        }
        if (beforeNormalizeHook)
            beforeNormalizeHook();
        QString whyNot;
        const std::optional<ClipboardNormalizedImage> image =
            normalizeToPng(job.rawImageData, job.maxPixelDimension, &whyNot);
        if (!image && job.failed)
            job.failed(whyNot);
        // Decoding can take long enough for a newer job to arrive, so the id is compared again
        // before anything is written.
        if (!image || latestJobId() != job.id) {
            fail();
            continue;
        }
        ClipboardPreparedImage prepared;
        prepared.jobId = job.id;
        prepared.contentHash = ClipboardText::sha256Hex(image->png, QStringLiteral("img:"));
        prepared.itemId = QUuid::createUuid();
        prepared.fileName = ClipboardItem::idText(prepared.itemId) + QStringLiteral(".png");
        prepared.filePath = job.imagesDirectory + QLatin1Char('/') + prepared.fileName;
        prepared.pixelWidth = image->width;
        prepared.pixelHeight = image->height;
        prepared.byteCount = image->png.size();
        prepared.sourceAppName = job.sourceAppName;
        prepared.sourceIdentifier = job.sourceIdentifier;
        prepared.createdAt = job.createdAt;
        // Without a folder there is nowhere to write, so the job ends with no result instead of
        // building a path from the root.
        if (job.imagesDirectory.isEmpty()) {
            fail();
            continue;
        }
        // A file that cannot be written now (a full disk) does not lose the
        // picture: the history keeps it and writes it with its next write.
        if (!ClipboardHistoryFiles::ensurePrivateDirectory(job.imagesDirectory)
            || ClipboardHistoryFiles::writePrivateFile(prepared.filePath, image->png) != 0)
            prepared.unwrittenPng = image->png;
        if (job.completion)
            job.completion(std::move(prepared));
    }
}

std::optional<ClipboardNormalizedImage> ClipboardImagePipeline::normalizeToPng(const QByteArray &data,
                                                                              int maxPixelDimension, QString *whyNot)
{
    const auto refuse = [whyNot](const QString &reason) -> std::optional<ClipboardNormalizedImage> {
        if (whyNot)
            *whyNot = reason;
        return std::nullopt;
    };
    // QBuffer works on a non-const array, and this local one outlives the reader that pulls from
    // it.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return refuse(QStringLiteral("无法识别的图片数据（%1 字节）").arg(data.size()));
    if (!ImageDecodeBound::allowsSource(size))
        return refuse(ImageDecodeBound::tooLargeText(size));
    const auto undecodable = [&](const QString &why) {
        return refuse(QStringLiteral("无法解码图片（%1 × %2 像素）：%3").arg(size.width()).arg(size.height()).arg(why));
    };
    // A PNG brought down is read row by row straight at the stored size,
    // whatever its depth and interlacing: the image reader would hold it
    // whole first (a 16-bit one at 8 bytes a pixel, past its limit). PNGs
    // carry no orientation.
    const DownsampledPngReader::Result png = DownsampledPngReader::readData(data, maxPixelDimension);
    if (png.status == DownsampledPngReader::Status::failed)
        return png.refusedSize.isValid() ? refuse(ImageDecodeBound::tooLargeText(png.refusedSize))
                                         : undecodable(QStringLiteral("PNG 数据已损坏"));
    QImage image = png.image;
    if (png.status == DownsampledPngReader::Status::notHandled) {
        // Read scaled where the reader can (a JPEG never holds its full
        // size), else whole within the memory bound.
        const int longer = std::max(size.width(), size.height());
        // A limit of 0 or less turns scaling off. With 2560, a 4000 × 3000 picture is scaled,
        // while one of 2560 × 1440 is read as it is.
        const bool scaled = maxPixelDimension > 0 && longer > maxPixelDimension;
        if ((!scaled || !reader.supportsOption(QImageIOHandler::ScaledSize))
            && !ImageDecodeBound::allowsHoldingWhole(size, reader.imageFormat()))
            return refuse(ImageDecodeBound::tooLargeText(size));
        if (scaled)
            reader.setScaledSize(DownsampledPngReader::downsampledSize(size, maxPixelDimension));
        image = reader.read();
        if (image.isNull())
            return undecodable(reader.errorString());
    }
    ClipboardNormalizedImage result;
    QBuffer out(&result.png);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "png");
    if (!writer.write(image) || result.png.isEmpty())
        return refuse(QStringLiteral("无法编码为 PNG：") + writer.errorString());
    // Taken from the decoded image, not from `size`: scaling shrinks it, and turning it upright
    // can swap the sides.
    result.width = image.width();
    result.height = image.height();
    return result;
}
