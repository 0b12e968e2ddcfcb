#include "shelf/page/ExternalFileDragController.h"

#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include "core/filedata/FileDataAccess.h"
#include "foundation/Scheduler.h"
#include "platform/DragDataServer.h"

namespace {

class QDragFileDragStarter final : public QObject, public FileDragStarter {
public:
    explicit QDragFileDragStarter(DragDataServer *dragData) : m_dragData(dragData) {}

    void start(QMimeData *data, const QPixmap &picture, const QPoint &hotSpot,
               std::function<void(Qt::DropAction)> finished) override
    {
        if (m_dragData) {
            DragDataServer::Formats formats;
            for (const QString &type : data->formats())
                formats.append({type.toLatin1(), data->data(type)});
            m_dragData->offer(formats);
        }
        // The drag is this long-lived object's child: the receiver fetches
        // the data after the drop, and the platform's drag code releases the
        // drag once it finished, whatever became of the page meanwhile.
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        drag->setPixmap(picture);
        drag->setHotSpot(hotSpot);
        Scheduler::instance().nextTurn(this, [this, drag = QPointer<QDrag>(drag), finished = std::move(finished)]() mutable {
            Qt::DropAction action = Qt::IgnoreAction;
            // A button let go meanwhile ended the gesture: no drag then (it
            // would wait for a release that already came).
            if (drag && (QGuiApplication::mouseButtons() & Qt::LeftButton))
                action = drag->exec(Qt::CopyAction, Qt::CopyAction);
            else if (drag)
                drag->deleteLater();
            // Qt's drag ends at the drop; the receiver asks for the data after.
            if (m_dragData)
                m_dragData->dragEnded();
            const auto done = std::move(finished);
            done(action);
        });
    }

private:
    DragDataServer *m_dragData;
};

} // namespace

std::unique_ptr<FileDragStarter> FileDragStarter::create(DragDataServer *dragData)
{
    return std::make_unique<QDragFileDragStarter>(dragData);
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
    m_directoryAccess = access;
    m_isDragging = true;
    emit isDraggingChanged(true);
    if (onDragStateChanged)
        onDragStateChanged(true, item.name);
    const int half = int(dragImageSize / 2);
    // The drag holds the folder open to its end, also when this controller
    // (with its page) is gone by then.
    m_starter->start(mimeData(item), picture, QPoint(half, half),
                     [self = QPointer<ExternalFileDragController>(this), access = std::move(access)](Qt::DropAction) {
                         // Whatever the receiver did (or a cancel), the drag is over.
                         if (self)
                             self->endDrag();
                     });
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
