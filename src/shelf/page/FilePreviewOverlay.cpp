#include "shelf/page/FilePreviewOverlay.h"



#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <QLabel>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QtConcurrent/QtConcurrentRun>
#include <QApplication>

#include <cmath>

#include "core/filedata/FileDataAccess.h"
#include "core/image/DownsampledPngReader.h"
#include "core/text/TextFileDecoding.h"
#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/ScaleFadeEffect.h"
#include "kit/SymbolRegistry.h"
#include "kit/ThinScrollBar.h"
#include "shelf/FolderSize.h"
#include "shelf/FreedesktopThumbnails.h"
#include "shelf/page/FilesGridView.h"
#include "shelf/page/PdfPagesView.h"

namespace {
constexpr double margin = 16;
constexpr double headerHeight = 12 + 20;
constexpr double footerHeight = 14 + 12;
// How far the card's shadow reaches around it.
constexpr double shadowReach = 24;

class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(const QString &symbol, double size, const QColor &color, QWidget *parent)
        : QAbstractButton(parent), m_symbol(symbol), m_size(size), m_color(color)
    {
        // A click leaves the keyboard where it was (the page's search).
        setFocusPolicy(Qt::NoFocus);
        HandCursor::install(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        SymbolRegistry::paint(p, SymbolRegistry::boxForPointSize(m_size, QRectF(rect()).center()), m_symbol, m_color);
    }

private:
    QString m_symbol;
    double m_size;
    QColor m_color;
};

// A picture fitted into the view with its proportions.
class FittedImageView final : public QWidget {
public:
    FittedImageView(QImage image, QWidget *parent) : QWidget(parent), m_image(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF drawn = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn), m_image);
    }

private:
    QImage m_image;
};

// A large icon with the file's kind and size, for types without a preview.
class IconPreviewView final : public QWidget {
public:
    IconPreviewView(QImage icon, QString kind, QString size, QWidget *parent)
        : QWidget(parent), m_icon(std::move(icon)), m_kind(std::move(kind)), m_size(std::move(size))
    {
    }
    // A folder's total, once measured.
    void setSize(const QString &size)
    {
        m_size = size;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(width() / 2.0 - 48, height() / 2.0 - 64, 96, 96);
        if (!m_icon.isNull()) {
            const QSizeF drawn = QSizeF(m_icon.size()).scaled(box.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), m_icon);
        } else {
            SymbolRegistry::paint(p, box, QStringLiteral("doc.fill"), whiteColor(0.7));
        }
        p.setFont(AppFonts::font(12, QFont::Medium, FontDesign::rounded));
        p.setPen(whiteColor(0.7));
        // A folder shows its kind alone until its total is measured.
        p.drawText(QRectF(0, box.bottom() + 10, width(), 18), Qt::AlignCenter,
                   m_size.isEmpty() ? m_kind : m_kind + QStringLiteral(" · ") + m_size);
    }

private:
    QImage m_icon;
    QString m_kind;
    QString m_size;
};

// The file opened by its bytes (a name need not be UTF-8); nothing when it
// cannot be read.
std::unique_ptr<QFile> openNative(const QByteArray &nativePath, QObject *parent = nullptr)
{
    // Only a regular file is opened: a pipe that took the file's place
    // never blocks the page.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>(parent);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// A text or PDF view drawn on the card's own fill, in the island's text
// colour, with the island's thin scroll bar. It paints no background of its
// own: the card fades through a ScaleFadeEffect, inside which an opaque
// widget's area would keep whatever the screen showed there before.
void drawOnCard(QAbstractScrollArea *view)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Dark, Qt::transparent); // around a PDF's pages
    palette.setColor(QPalette::Text, AppColor::islandTextPrimary());
    view->setPalette(palette);
    view->setFrameShape(QFrame::NoFrame);
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
    ThinScrollBar::install(view, ThinScrollBar::Tone::island);
}

// The file's first bytes as text in the file's own encoding; nothing when
// it cannot be read.
std::optional<QString> readTextStart(const QByteArray &nativePath)
{
    const std::unique_ptr<QFile> file = openNative(nativePath);
    if (!file)
        return std::nullopt;
    // One byte more than shown tells whether the read holds the whole file.
    QByteArray bytes = file->read(FilePreviewOverlay::textPreviewBytes + 1);
    if (file->error() != QFileDevice::NoError)
        return std::nullopt;
    const bool whole = bytes.size() <= FilePreviewOverlay::textPreviewBytes;
    bytes.truncate(FilePreviewOverlay::textPreviewBytes);
    return TextFileDecoding::decode(bytes, whole).text;
}
} // namespace

// The card: its shadow, fill, name and footer, and the buttons and content
// inside it, drawn as one picture while it comes and goes. A click on it
// goes on to the overlay.
class FilePreviewCard final : public QWidget {
public:
    explicit FilePreviewCard(FilePreviewOverlay &overlay) : QWidget(&overlay), m_overlay(overlay)
    {
        setObjectName(QStringLiteral("FilePreviewCard"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.translate(-pos()); // drawn in the overlay's coordinates
        m_overlay.paintCard(p);
    }

private:
    FilePreviewOverlay &m_overlay;
};

FilePreviewOverlay::FilePreviewOverlay(FilesGridView &page, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_card(new FilePreviewCard(*this))
    , m_cardEffect(new ScaleFadeEffect(m_card))
    , m_openButton(new SymbolButton(QStringLiteral("arrow.up.forward.square"), 14, whiteColor(0.7), m_card))
    , m_closeButton(new SymbolButton(QStringLiteral("xmark.circle.fill"), 16, whiteColor(0.5), m_card))
    , m_presence(new AnimatedValue(0, this))
{
    // A spring carries the scale a little past 1.
    m_cardEffect->setReach(QMarginsF(4, 4, 4, 4));
    m_cardEffect->setSourceWidget(m_card);
    m_card->setGraphicsEffect(m_cardEffect);
    setObjectName(QStringLiteral("FilePreviewOverlay"));
    m_openButton->setToolTip(QString::fromUtf8("在默认应用中打开"));
    m_openButton->setAccessibleName(QString::fromUtf8("在默认应用中打开"));
    connect(m_openButton, &QAbstractButton::clicked, this, [this] {
        if (m_item)
            m_page.openInWorkspace(*m_item);
    });
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { m_page.setPreviewFile(std::nullopt); });
    connect(m_presence, &AnimatedValue::changed, this, [this] { followPresence(); });
    connect(m_presence, &AnimatedValue::settled, this, [this](double v) {
        if (v <= 0 && !m_item) {
            dropShownContent();
            hide();
        }
    });
    followPresence();
}

void FilePreviewOverlay::followPresence()
{
    // The backdrop and the card are drawn at the same frame's value.
    m_shownPresence = m_presence->value();
    m_cardEffect->setLook(m_shownPresence, hiddenScale + (1 - hiddenScale) * m_shownPresence, 0);
    update();
}

double FilePreviewOverlay::cardScale() const
{
    return m_cardEffect->scale();
}

double FilePreviewOverlay::cardOpacity() const
{
    return m_cardEffect->drawnOpacity();
}

void FilePreviewOverlay::dropShownContent()
{
    delete m_content;
    m_content = nullptr;
    m_shownItem.reset();
    m_folderSize.clear();
    m_card->hide();
}

FilePreviewOverlay::~FilePreviewOverlay()
{
    stopFolderWalk(); // a walk left running would hold its thread for nothing
}

FilePreviewKind FilePreviewOverlay::kindFor(const QString &path) { return kindFor(QFile::encodeName(path)); }

FilePreviewKind FilePreviewOverlay::kindFor(const QByteArray &nativePath)
{
    struct stat st {};
    if (::stat(nativePath.constData(), &st) != 0)
        return FilePreviewKind::failure;
    // A folder (or a pipe, a socket, a device) has no preview of its
    // contents: its large icon with kind and size.
    if (!S_ISREG(st.st_mode))
        return FilePreviewKind::icon;
    const std::unique_ptr<QFile> file = openNative(nativePath);
    if (!file)
        return FilePreviewKind::failure;
    const QString name = QFile::decodeName(nativePath.mid(nativePath.lastIndexOf('/') + 1));
    const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(name, file.get());
    if (type.inherits(QStringLiteral("application/pdf")))
        return FilePreviewKind::pdf;
    if (type.name().startsWith(QLatin1String("image/"))) {
        file->seek(0);
        QImageReader reader(file.get());
        return reader.canRead() ? FilePreviewKind::image : FilePreviewKind::failure;
    }
    if (type.inherits(QStringLiteral("text/plain")))
        return FilePreviewKind::text;
    return FilePreviewKind::icon;
}

void FilePreviewOverlay::open(const StagingFileItem &item, std::shared_ptr<FileDataAccess> access)
{
    m_item = item;
    m_shownItem = item;
    m_access = std::move(access);
    buildContent();
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_card->show();
    show();
    raise();
    m_presence->set(1, Animation::spring(0.35, 0.85, 0));
    update();
}

void FilePreviewOverlay::close()
{
    ++m_contentGeneration;
    stopFolderWalk();
    m_item.reset();
    m_kind.reset();
    m_access.reset();
    // The closing card goes as it was shown, its content and buttons with
    // it; clicks reach the grid beneath at once.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_presence->set(0, Animation::spring(0.35, 0.85, 0));
    if (!isVisible() || m_presence->value() <= 0) {
        dropShownContent();
        hide();
    }
}

void FilePreviewOverlay::requestThumbnail(const QString &path)
{
    const quint64 generation = m_contentGeneration;
    QPointer<FilePreviewOverlay> self(this);
    // The thread touches only the file, the thumbnail cache and its result.
    // It may wait for a thumbnailer for seconds: never on Qt's global pool.
    (void)QtConcurrent::run(&FreedesktopThumbnails::pool(), [self, path, generation] {
        const std::optional<QImage> image = FreedesktopThumbnails::thumbnail(path);
        if (!image)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [self, path, generation, image] {
                if (!self || generation != self->m_contentGeneration || !self->m_item || self->m_item->id != path
                    || self->m_kind != FilePreviewKind::icon)
                    return; // another file, or the card closed meanwhile
                delete self->m_content;
                self->m_content = new FittedImageView(*image, self->m_card);
                self->m_content->setObjectName(QStringLiteral("PreviewContent"));
                self->m_kind = FilePreviewKind::thumbnail;
                self->m_content->show();
                self->place();
                emit self->thumbnailShown();
            },
            Qt::QueuedConnection);
    });
}

QWidget *FilePreviewOverlay::makeFailureView()
{
    auto *label = new QLabel(QString::fromUtf8("无法打开快速查看。"), m_card);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, whiteColor(0.6));
    label->setPalette(palette);
    label->setFont(AppFonts::font(12, QFont::Medium));
    return label;
}

QImage FilePreviewOverlay::decodePicture(const QByteArray &nativePath)
{
    const std::unique_ptr<QFile> file = openNative(nativePath);
    if (!file)
        return {};
    const QSize bound(int(2 * cardWidth), int(2 * cardHeight));
    const auto fitted = [bound](QSize full) {
        return full.width() > bound.width() || full.height() > bound.height()
                   ? full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1))
                   : full;
    };
    // A PNG is read row by row straight at the fitted size, whatever its
    // depth and interlacing (the image reader would hold it whole first, a
    // 16-bit one at 8 bytes a pixel), and refused past the work bound.
    DownsampledPngReader::Result png = DownsampledPngReader::readDescriptorAtSize(int(file->handle()), fitted);
    if (png.status == DownsampledPngReader::Status::decoded)
        return std::move(png.image);
    if (png.status == DownsampledPngReader::Status::failed || !file->seek(0))
        return {};
    QImageReader reader(file.get());
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && fitted(full) != full)
        reader.setScaledSize(fitted(full));
    return reader.read();
}

void FilePreviewOverlay::requestPicture(const QString &path, const QByteArray &nativePath)
{
    const quint64 generation = m_contentGeneration;
    QPointer<FilePreviewOverlay> self(this);
    // The pool thread touches only the file and its result; a picture of
    // another file, or one that arrives after the card closed, is dropped.
    (void)QtConcurrent::run([self, path, nativePath, generation] {
        const QImage image = decodePicture(nativePath);
        QMetaObject::invokeMethod(
            qApp,
            [self, path, generation, image] {
                if (!self || generation != self->m_contentGeneration || !self->m_item || self->m_item->id != path
                    || self->m_kind != FilePreviewKind::image)
                    return;
                delete self->m_content;
                if (image.isNull()) {
                    self->m_kind = FilePreviewKind::failure;
                    self->m_content = self->makeFailureView();
                } else {
                    self->m_content = new FittedImageView(image, self->m_card);
                }
                self->m_content->setObjectName(QStringLiteral("PreviewContent"));
                self->m_content->show();
                self->place();
                emit self->pictureShown();
            },
            Qt::QueuedConnection);
    });
}

void FilePreviewOverlay::buildContent()
{
    ++m_contentGeneration;
    stopFolderWalk();
    m_folderSize.clear();
    delete m_content;
    m_content = nullptr;
    m_kind.reset();
    if (!m_item || !m_access)
        return;
    const QString path = m_item->id;
    // Read by the file's bytes, so that a name that is not UTF-8 previews too.
    const QByteArray nativePath = m_item->fileSystemPath();
    FilePreviewKind kind = kindFor(nativePath);
    QWidget *view = nullptr;
    switch (kind) {
    case FilePreviewKind::image: {
        // The file's icon stands in until the picture is decoded.
        const QImage icon = m_item->artwork ? m_item->artwork->icon() : QImage();
        view = new IconPreviewView(icon, m_item->kind, StagingFileItem::formatSize(m_item->size), m_card);
        requestPicture(path, nativePath);
        break;
    }
    case FilePreviewKind::pdf: {
        // Drawn by the renderer's process: the main thread never waits for
        // a page, and one that takes too long is given up.
        auto *pages = new PdfPagesView(nativePath, m_card);
        drawOnCard(pages);
        const quint64 generation = m_contentGeneration;
        connect(pages, &PdfPagesView::firstPageShown, this, [this] { emit pdfShown(); });
        connect(pages, &PdfPagesView::failed, this, [this, pages, generation] {
            if (generation != m_contentGeneration || m_content != pages)
                return;
            pages->hide();
            pages->deleteLater(); // it is still telling its failure
            m_kind = FilePreviewKind::failure;
            m_content = makeFailureView();
            m_content->setObjectName(QStringLiteral("PreviewContent"));
            m_content->show();
            place();
            emit pdfShown();
        });
        view = pages;
        break;
    }
    case FilePreviewKind::text: {
        // An empty page until the text is read and decoded.
        auto *edit = new QPlainTextEdit(m_card);
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::NoFocus);
        edit->setFont(QFont(QStringLiteral("monospace"), 10));
        drawOnCard(edit);
        view = edit;
        requestText(path, nativePath);
        break;
    }
    case FilePreviewKind::icon: {
        const QImage icon = m_item->artwork ? m_item->artwork->icon() : QImage();
        view = new IconPreviewView(icon, m_item->kind,
                                   m_item->isDirectory ? QString() : StagingFileItem::formatSize(m_item->size), m_card);
        // Only a file's contents make a thumbnail: a folder has none, and a
        // pipe would keep a thumbnailer waiting.
        struct stat st {};
        if (::stat(nativePath.constData(), &st) == 0 && S_ISREG(st.st_mode))
            requestThumbnail(path);
        else if (m_item->isDirectory)
            requestFolderSize(path, nativePath);
        break;
    }
    case FilePreviewKind::thumbnail:
    case FilePreviewKind::failure:
        break;
    }
    if (kind == FilePreviewKind::failure)
        view = makeFailureView();
    m_kind = kind;
    m_content = view;
    m_content->setObjectName(QStringLiteral("PreviewContent"));
    m_content->show();
    place();
}

QRectF FilePreviewOverlay::cardRect() const
{
    return QRectF((width() - cardWidth) / 2, (height() - cardHeight) / 2, cardWidth, cardHeight);
}

void FilePreviewOverlay::place()
{
    const QRectF card = cardRect();
    // The card's widget holds its shadow too, as far as the overlay
    // reaches: the same on both sides, so that it scales about the card's
    // centre.
    const double reachX = std::clamp(std::floor(std::min(card.left(), width() - card.right())), 0.0, shadowReach);
    const double reachY = std::clamp(std::floor(std::min(card.top(), height() - card.bottom())), 0.0, shadowReach);
    m_card->setGeometry(card.adjusted(-reachX, -reachY, reachX, reachY).toAlignedRect());
    const QPointF origin = m_card->pos();
    m_closeButton->setGeometry(QRectF(card.right() - margin - 20, card.top() + 12, 20, 20).translated(-origin).toRect());
    m_openButton->setGeometry(
        QRectF(card.right() - margin - 20 - 8 - 20, card.top() + 12, 20, 20).translated(-origin).toRect());
    if (m_content) {
        const QRectF area(card.left() + margin, card.top() + headerHeight + 12, card.width() - 2 * margin,
                          card.height() - headerHeight - 12 - 12 - footerHeight);
        m_content->setGeometry(area.translated(-origin).toRect());
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), area.size()), 12, 12);
        m_content->setMask(QRegion(clip.toFillPolygon().toPolygon()));
    }
}

void FilePreviewOverlay::resizeEvent(QResizeEvent *)
{
    place();
}

void FilePreviewOverlay::mousePressEvent(QMouseEvent *event)
{
    if (!cardRect().contains(event->position()))
        m_page.setPreviewFile(std::nullopt);
}

void FilePreviewOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const double v = std::clamp(m_shownPresence, 0.0, 1.0);
    p.fillRect(rect(), blackColor(0.6 * v));
}

void FilePreviewOverlay::paintCard(QPainter &p) const
{
    if (!m_shownItem)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    QPainterPath shape;
    shape.addRoundedRect(card, 16, 16);
    // A soft shadow all around the card (faded with the card).
    p.setPen(Qt::NoPen);
    for (int i = 1; i <= 6; ++i) {
        QPainterPath halo;
        halo.addRoundedRect(card.adjusted(-4 * i, -4 * i, 4 * i, 4 * i), 16 + 4 * i, 16 + 4 * i);
        p.fillPath(halo, QColor(0, 0, 0, int(255 * 0.5 / 8)));
    }
    p.fillPath(shape, AppColor::sheetDark());
    const QFont nameFont = AppFonts::font(13, QFont::DemiBold, FontDesign::rounded);
    p.setFont(nameFont);
    p.setPen(whiteColor(1));
    const double nameWidth = card.width() - 2 * margin - 56;
    p.drawText(QRectF(card.left() + margin, card.top() + 12, nameWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(m_shownItem->name, Qt::ElideRight, nameWidth));
    p.setFont(AppFonts::font(10, QFont::Medium, FontDesign::rounded));
    p.setPen(whiteColor(0.5));
    const QRectF footer(card.left() + margin, card.bottom() - 12 - 14, card.width() - 2 * margin, 14);
    p.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, m_shownItem->kind);
    p.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter, footerSizeText());
    p.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, StagingFileItem::formatDate(m_shownItem->date));
}

QString FilePreviewOverlay::footerSizeText() const
{
    if (!m_shownItem)
        return {};
    // A folder's listed size is 0: its measured total instead.
    return m_shownItem->isDirectory ? m_folderSize : StagingFileItem::formatSize(m_shownItem->size);
}

void FilePreviewOverlay::requestText(const QString &path, const QByteArray &nativePath)
{
    const quint64 generation = m_contentGeneration;
    QPointer<FilePreviewOverlay> self(this);
    // The pool thread touches only the file and its result; the text of
    // another file, or one that arrives after the card closed, is dropped.
    (void)QtConcurrent::run([self, path, nativePath, generation] {
        const std::optional<QString> text = readTextStart(nativePath);
        QMetaObject::invokeMethod(
            qApp,
            [self, path, generation, text] {
                if (!self || generation != self->m_contentGeneration || !self->m_item || self->m_item->id != path
                    || self->m_kind != FilePreviewKind::text)
                    return;
                if (text) {
                    if (auto *edit = qobject_cast<QPlainTextEdit *>(self->m_content))
                        edit->setPlainText(*text);
                } else {
                    delete self->m_content;
                    self->m_kind = FilePreviewKind::failure;
                    self->m_content = self->makeFailureView();
                    self->m_content->setObjectName(QStringLiteral("PreviewContent"));
                    self->m_content->show();
                    self->place();
                }
                emit self->textShown();
            },
            Qt::QueuedConnection);
    });
}

void FilePreviewOverlay::stopFolderWalk()
{
    if (m_folderWalkCancel)
        m_folderWalkCancel->store(true);
    m_folderWalkCancel.reset();
}

void FilePreviewOverlay::requestFolderSize(const QString &path, const QByteArray &nativePath)
{
    const quint64 generation = m_contentGeneration;
    QPointer<FilePreviewOverlay> self(this);
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_folderWalkCancel = cancel;
    // A huge or slow tree holds a thread of the walks' own for a while;
    // closing the card or showing another file ends the walk.
    (void)QtConcurrent::run(&FolderSize::pool(), [self, path, nativePath, generation, cancel] {
        const FolderSize::Total total = FolderSize::measure(nativePath, cancel.get());
        if (cancel->load())
            return;
        const QString size = FolderSize::text(total);
        QMetaObject::invokeMethod(
            qApp,
            [self, path, generation, size] {
                if (!self || generation != self->m_contentGeneration || !self->m_item || self->m_item->id != path)
                    return;
                self->m_folderSize = size;
                if (auto *icon = dynamic_cast<IconPreviewView *>(self->m_content))
                    icon->setSize(size);
                self->m_card->update();
                emit self->folderSizeShown();
            },
            Qt::QueuedConnection);
    });
}
