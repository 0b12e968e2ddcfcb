#include "shelf/page/FilePreviewOverlay.h"



#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QFile>
#include <QFileInfo>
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
#include <QApplication>

#include <cmath>

#include "core/filedata/FileDataAccess.h"
#include "core/filedata/UserFileReads.h"
#include "core/image/PictureFile.h"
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
    stopReads(); // a read left running would hold its thread for nothing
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
    // A picture the reader has no plugin for (HEIC, AVIF) is still one:
    // its read says which format is not read.
    if (type.name().startsWith(QLatin1String("image/")))
        return FilePreviewKind::image;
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
    stopReads();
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
    // It may wait for a thumbnailer for seconds, off the main thread.
    m_thumbnailRead = UserFileReads::start(
        this, [path](const UserFileReads::Ticket &) { return FreedesktopThumbnails::thumbnail(path); },
        [this, path, generation](const std::optional<QImage> &image) {
            if (!image || generation != m_contentGeneration || !m_item || m_item->id != path
                || m_kind != FilePreviewKind::icon)
                return; // another file, or the card closed meanwhile
            replaceContent(new FittedImageView(*image, m_card), FilePreviewKind::thumbnail);
            emit thumbnailShown();
        });
}

QWidget *FilePreviewOverlay::makeFailureView(const QString &why)
{
    auto *label = new QLabel(why.isEmpty() ? QString::fromUtf8("无法打开快速查看。") : why, m_card);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, whiteColor(0.6));
    label->setPalette(palette);
    label->setFont(AppFonts::font(12, QFont::Medium));
    return label;
}

QImage FilePreviewOverlay::decodePicture(const QByteArray &nativePath, QString *refusal)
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
    // Read straight at the fitted size where the format allows (a PNG row
    // by row, a JPEG scaled), and refused past the decode bounds.
    std::optional<QImage> image = PictureFile::readFile(*file, fitted, refusal);
    return image ? std::move(*image) : QImage();
}

// What the reading thread found in a shown file: its kind by its contents,
// and the picture or text it holds.
struct FilePreviewOverlay::ContentRead {
    FilePreviewKind kind = FilePreviewKind::failure;
    bool regularFile = false;
    QImage picture;
    // What the user is told of a picture refused for its size.
    QString refusal;
    QString text;
};

FilePreviewOverlay::ContentRead FilePreviewOverlay::readContent(const QByteArray &nativePath,
                                                                const UserFileReads::Ticket &ticket)
{
    ContentRead read;
    read.kind = kindFor(nativePath);
    if (!ticket.wanted())
        return read;
    switch (read.kind) {
    case FilePreviewKind::image:
        read.picture = decodePicture(nativePath, &read.refusal);
        if (read.picture.isNull())
            read.kind = FilePreviewKind::failure;
        break;
    case FilePreviewKind::text:
        if (const std::optional<QString> text = readTextStart(nativePath))
            read.text = *text;
        else
            read.kind = FilePreviewKind::failure;
        break;
    case FilePreviewKind::icon: {
        struct stat st {};
        read.regularFile = ::stat(nativePath.constData(), &st) == 0 && S_ISREG(st.st_mode);
        break;
    }
    case FilePreviewKind::pdf:
    case FilePreviewKind::thumbnail:
    case FilePreviewKind::failure:
        break;
    }
    return read;
}

FilePreviewKind FilePreviewOverlay::kindByName(const StagingFileItem &item)
{
    if (item.isDirectory)
        return FilePreviewKind::icon;
    const QMimeType type = item.typeIdentifier.isEmpty() ? QMimeType()
                                                          : QMimeDatabase().mimeTypeForName(item.typeIdentifier);
    if (!type.isValid())
        return FilePreviewKind::icon;
    if (type.inherits(QStringLiteral("application/pdf")))
        return FilePreviewKind::pdf;
    if (type.name().startsWith(QLatin1String("image/")))
        return FilePreviewKind::image;
    if (type.inherits(QStringLiteral("text/plain")))
        return FilePreviewKind::text;
    return FilePreviewKind::icon;
}

void FilePreviewOverlay::requestContent(const QString &path, const QByteArray &nativePath, FilePreviewKind named)
{
    const quint64 generation = m_contentGeneration;
    // The file is opened, sniffed and read on the user file reads' threads:
    // on a slow disk the card shows its icon (or an empty page) meanwhile,
    // and a read for a card closed or showing another file is dropped.
    m_contentRead = UserFileReads::start(
        this, [nativePath](const UserFileReads::Ticket &ticket) { return readContent(nativePath, ticket); },
        [this, path, nativePath, named, generation](const ContentRead &read) {
            if (generation != m_contentGeneration || !m_item || m_item->id != path)
                return;
            showContent(path, nativePath, named, read);
        });
}

void FilePreviewOverlay::showContent(const QString &path, const QByteArray &nativePath, FilePreviewKind named,
                                     const ContentRead &read)
{
    switch (read.kind) {
    case FilePreviewKind::image:
        replaceContent(new FittedImageView(read.picture, m_card), FilePreviewKind::image);
        break;
    case FilePreviewKind::text: {
        auto *edit = qobject_cast<QPlainTextEdit *>(m_content);
        if (!edit || m_kind != FilePreviewKind::text) {
            edit = makeTextView();
            replaceContent(edit, FilePreviewKind::text);
        }
        edit->setPlainText(read.text);
        break;
    }
    case FilePreviewKind::pdf:
        if (m_kind != FilePreviewKind::pdf)
            replaceContent(makePdfView(nativePath), FilePreviewKind::pdf);
        break;
    case FilePreviewKind::icon:
        if (m_kind != FilePreviewKind::icon)
            replaceContent(makeIconView(), FilePreviewKind::icon);
        // Only a file's contents make a thumbnail: a pipe would keep a
        // thumbnailer waiting.
        if (read.regularFile)
            requestThumbnail(path);
        break;
    case FilePreviewKind::thumbnail:
        break;
    case FilePreviewKind::failure:
        replaceContent(makeFailureView(read.refusal), FilePreviewKind::failure);
        break;
    }
    if (read.kind == FilePreviewKind::image || named == FilePreviewKind::image)
        emit pictureShown();
    if (read.kind == FilePreviewKind::text || named == FilePreviewKind::text)
        emit textShown();
    emit contentRead();
}

void FilePreviewOverlay::replaceContent(QWidget *view, FilePreviewKind kind)
{
    delete m_content;
    m_kind = kind;
    m_content = view;
    m_content->setObjectName(QStringLiteral("PreviewContent"));
    m_content->show();
    place();
}

QPlainTextEdit *FilePreviewOverlay::makeTextView()
{
    auto *edit = new QPlainTextEdit(m_card);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setFont(QFont(QStringLiteral("monospace"), 10));
    drawOnCard(edit);
    return edit;
}

QWidget *FilePreviewOverlay::makeIconView()
{
    const QImage icon = m_item->artwork ? m_item->artwork->icon() : QImage();
    return new IconPreviewView(icon, m_item->kind,
                               m_item->isDirectory ? QString() : StagingFileItem::formatSize(m_item->size), m_card);
}

QWidget *FilePreviewOverlay::makePdfView(const QByteArray &nativePath)
{
    // Drawn by the renderer's process: the main thread never waits for a
    // page, and one that takes too long is given up.
    auto *pages = new PdfPagesView(nativePath, m_card);
    drawOnCard(pages);
    const quint64 generation = m_contentGeneration;
    connect(pages, &PdfPagesView::firstPageShown, this, [this] { emit pdfShown(); });
    connect(pages, &PdfPagesView::failed, this, [this, pages, generation](bool needsPassword) {
        if (generation != m_contentGeneration || m_content != pages)
            return;
        pages->hide();
        pages->deleteLater(); // it is still telling its failure
        m_content = nullptr;
        replaceContent(makeFailureView(needsPassword ? QString::fromUtf8("此 PDF 需要密码。") : QString()),
                       FilePreviewKind::failure);
        emit pdfShown();
    });
    return pages;
}

void FilePreviewOverlay::buildContent()
{
    ++m_contentGeneration;
    stopReads();
    m_folderSize.clear();
    delete m_content;
    m_content = nullptr;
    m_kind.reset();
    if (!m_item || !m_access)
        return;
    const QString path = m_item->id;
    // Read by the file's bytes, so that a name that is not UTF-8 previews too.
    const QByteArray nativePath = m_item->fileSystemPath();
    // The main thread never reads the file: its kind by its name, as
    // listed, until its contents are read.
    const FilePreviewKind named = kindByName(*m_item);
    QWidget *view = nullptr;
    switch (named) {
    case FilePreviewKind::pdf:
        view = makePdfView(nativePath);
        break;
    case FilePreviewKind::text:
        view = makeTextView(); // an empty page until the text is read
        break;
    case FilePreviewKind::image: // the file's icon until the picture is decoded
    case FilePreviewKind::icon:
    case FilePreviewKind::thumbnail:
    case FilePreviewKind::failure:
        view = makeIconView();
        break;
    }
    m_kind = named;
    m_content = view;
    m_content->setObjectName(QStringLiteral("PreviewContent"));
    m_content->show();
    place();
    if (m_item->isDirectory)
        requestFolderSize(path, nativePath);
    else if (named != FilePreviewKind::pdf)
        requestContent(path, nativePath, named);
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

void FilePreviewOverlay::stopReads()
{
    m_contentRead.drop();
    m_thumbnailRead.drop();
    m_folderWalk.drop();
}

void FilePreviewOverlay::requestFolderSize(const QString &path, const QByteArray &nativePath)
{
    const quint64 generation = m_contentGeneration;
    // A huge or slow tree holds a reading thread for a while; closing the
    // card or showing another file ends the walk.
    m_folderWalk = UserFileReads::start(
        this,
        [nativePath](const UserFileReads::Ticket &ticket) {
            return FolderSize::text(FolderSize::measure(nativePath, ticket.droppedFlag()));
        },
        [this, path, generation](const QString &size) {
            if (generation != m_contentGeneration || !m_item || m_item->id != path)
                return;
            m_folderSize = size;
            if (auto *icon = dynamic_cast<IconPreviewView *>(m_content))
                icon->setSize(size);
            m_card->update();
            emit folderSizeShown();
        },
        UserFileReads::Urgency::ahead);
}
