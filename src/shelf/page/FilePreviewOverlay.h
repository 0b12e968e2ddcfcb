#pragma once

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

#include "core/filedata/UserFileReads.h"
#include "shelf/StagingFileItem.h"

class AnimatedValue;
class ScaleFadeEffect;
class FileDataAccess;
class FilesGridView;
class QAbstractButton;
class QPlainTextEdit;

// How a shelf file is previewed in the card.
// `thumbnail`: a picture the system's thumbnailers made (a video frame, an
// audio cover, an office document's page) in place of the icon.
enum class FilePreviewKind { image, pdf, text, icon, thumbnail, failure };

// The preview card floating over the files page: the file's name with
// "open" and "close" buttons, its content (a fitted picture, a PDF's pages
// drawn by the PDF renderer's process (`PdfPagesView`), the first 64 KiB of
// a text file in its own encoding, else a large icon with kind and size,
// replaced by the system's thumbnail when one can be had off the main
// thread; a picture is decoded and a text read off the main thread too, its
// icon or an empty page showing meanwhile) and its kind, size and date,
// over a dimmed backdrop that closes it when clicked. A folder's size is
// the total of what it holds, measured off the main thread.
// The main thread never reads the file: the card starts from the kind its
// name gives, and the file's contents (which may tell another kind) are
// read by `UserFileReads`; a read for a card closed meanwhile is dropped.
// The card comes and goes scaled from 0.92 about its centre and faded, its
// buttons and content with it; the backdrop fades with it.
// The shelf folder stays open while the card shows a file.
class FilePreviewOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr double cardWidth = 420;
    static constexpr double cardHeight = 320;
    static constexpr qint64 textPreviewBytes = 64 * 1024;
    // The card's scale when it has gone.
    static constexpr double hiddenScale = 0.92;

    FilePreviewOverlay(FilesGridView &page, QWidget *parent = nullptr);
    ~FilePreviewOverlay() override;

    void open(const StagingFileItem &item, std::shared_ptr<FileDataAccess> access);
    void close();

    // The kind of preview a file gets by its contents (failure: it cannot
    // be read). It reads the file: never on the main thread.
    static FilePreviewKind kindFor(const QString &path);
    // The same for the file's bytes (a name that is not UTF-8).
    static FilePreviewKind kindFor(const QByteArray &nativePath);
    std::optional<FilePreviewKind> shownKind() const { return m_kind; }
    QWidget *contentView() const { return m_content; }
    QAbstractButton *openButton() const { return m_openButton; }
    QAbstractButton *closeButton() const { return m_closeButton; }
    QRectF cardRect() const;
    bool holdsAccess() const { return bool(m_access); }
    // The card with its buttons and content, drawn as one.
    QWidget *card() const { return m_card; }
    // How the card is drawn now: its scale about its centre and its opacity.
    double cardScale() const;
    double cardOpacity() const;
    // The size the footer shows: a file's listed size, a folder's measured
    // total (empty until measured).
    QString footerSizeText() const;

signals:
    // The system's thumbnail has taken the icon's place.
    void thumbnailShown();
    // A picture file was decoded (off the main thread) and now shows, or
    // could not be decoded and the failure text shows.
    void pictureShown();
    // A text file was read and decoded (off the main thread) and now shows,
    // or could not be read and the failure text shows.
    void textShown();
    // A folder's total size was measured and now shows.
    void folderSizeShown();
    // A PDF's first page now shows, or it could not be drawn (the document
    // cannot be read, or its page took too long) and the failure text shows.
    void pdfShown();
    // The shown file's contents were read and the card shows what they are.
    void contentRead();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    friend class FilePreviewCard;
    struct ContentRead;
    void paintCard(QPainter &p) const;
    void buildContent();
    // The kind a listed file gets by its name (and whether it is a folder).
    static FilePreviewKind kindByName(const StagingFileItem &item);
    // Reads the shown file's contents off the main thread, then shows them.
    void requestContent(const QString &path, const QByteArray &nativePath, FilePreviewKind named);
    static ContentRead readContent(const QByteArray &nativePath, const UserFileReads::Ticket &ticket);
    void showContent(const QString &path, const QByteArray &nativePath, FilePreviewKind named,
                     const ContentRead &read);
    // Asks the freedesktop thumbnails for the shown file, off the main thread.
    void requestThumbnail(const QString &path);
    // A picture file decoded fitted to twice the card's size; nothing when
    // it cannot be shown, and `refusal` gets what the user is told of a
    // picture refused for its size.
    static QImage decodePicture(const QByteArray &nativePath, QString *refusal = nullptr);
    // The failure text, or `why` when there is more to say.
    QWidget *makeFailureView(const QString &why = QString());
    QWidget *makeIconView();
    QWidget *makePdfView(const QByteArray &nativePath);
    QPlainTextEdit *makeTextView();
    void replaceContent(QWidget *view, FilePreviewKind kind);
    void place();
    void followPresence();
    // The card's content and file go once it has faded out.
    void dropShownContent();

    FilesGridView &m_page;
    std::optional<StagingFileItem> m_item;
    // What the card draws: the open item, or while it fades out the last one.
    std::optional<StagingFileItem> m_shownItem;
    std::shared_ptr<FileDataAccess> m_access;
    std::optional<FilePreviewKind> m_kind;
    QWidget *m_card;
    ScaleFadeEffect *m_cardEffect;
    QWidget *m_content = nullptr;
    QAbstractButton *m_openButton;
    QAbstractButton *m_closeButton;
    AnimatedValue *m_presence;
    double m_shownPresence = 0; // the presence the overlay is drawn at
    quint64 m_contentGeneration = 0;

    // Measures the shown folder off the main thread.
    void requestFolderSize(const QString &path, const QByteArray &nativePath);
    // Drops the reads for the shown file.
    void stopReads();
    QString m_folderSize; // the shown folder's total, once measured
    UserFileReads::Ticket m_contentRead;
    UserFileReads::Ticket m_thumbnailRead;
    UserFileReads::Ticket m_folderWalk;
};
