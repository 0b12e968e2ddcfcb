#include "shelf/page/ExternalFileDragController.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>

#include "core/filedata/FileDataAccess.h"

namespace {

class QDragFileDragStarter final : public FileDragStarter {
public:
    Qt::DropAction exec(QWidget *source, QMimeData *data, const QPixmap &picture, const QPoint &hotSpot) override
    {
        auto *drag = new QDrag(source);
        drag->setMimeData(data);
        drag->setPixmap(picture);
        drag->setHotSpot(hotSpot);
        // Not deleted here: the receiver may still fetch the data after
        // exec returns; the platform's drag code releases the drag once the
        // receiver finished (else it goes with its source widget).
        return drag->exec(Qt::CopyAction, Qt::CopyAction);
    }
};

} // namespace

std::unique_ptr<FileDragStarter> FileDragStarter::create()
{
    return std::make_unique<QDragFileDragStarter>();
}

ExternalFileDragController::ExternalFileDragController(FileDragStarter *starter, QObject *parent)
    : QObject(parent), m_starter(starter)
{
}

ExternalFileDragController::~ExternalFileDragController() = default;

QMimeData *ExternalFileDragController::mimeData(const StagingFileItem &item)
{
    auto *data = new QMimeData;
    data->setUrls({item.url});
    // A name that is not UTF-8 reaches other programs by its URI (its bytes).
    data->setText(item.nativePath.isEmpty() ? item.url.toLocalFile() : QString::fromLatin1(item.url.toEncoded()));
    data->setData(QString::fromLatin1(internalFileDragType), item.id.toUtf8());
    return data;
}

QImage ExternalFileDragController::dragImage(const StagingFileItem &item, double size, double devicePixelRatio)
{
    const int pixels = std::max(1, int(std::lround(size * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QImage picture;
    if (item.artwork)
        picture = item.artwork->thumbnail().value_or(item.artwork->icon());
    if (!picture.isNull()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, size, size), picture, QRectF(picture.rect()));
    }
    return image;
}

bool ExternalFileDragController::startDragging(const StagingFileItem &item, std::shared_ptr<FileDataAccess> access)
{
    if (m_isDragging || !m_hostView || !m_starter)
        return false;
    const double dpr = m_hostView->devicePixelRatioF();
    QPixmap picture = QPixmap::fromImage(dragImage(item, dragImageSize, dpr));
    picture.setDevicePixelRatio(dpr);
    m_directoryAccess = std::move(access);
    m_isDragging = true;
    emit isDraggingChanged(true);
    if (onDragStateChanged)
        onDragStateChanged(true, item.name);
    const int half = int(dragImageSize / 2);
    QPointer<ExternalFileDragController> self(this);
    m_starter->exec(m_hostView, mimeData(item), picture, QPoint(half, half));
    // Whatever the receiver did (or a cancel), the drag is over.
    if (self)
        endDrag();
    return true;
}

void ExternalFileDragController::endDrag()
{
    m_directoryAccess.reset();
    m_isDragging = false;
    emit isDraggingChanged(false);
    if (onDragStateChanged)
        onDragStateChanged(false, std::nullopt);
}
