/*
 * Turns the provider's folder state into a page of widgets and the user's input back into provider
 * calls. Provider signals land in a few handlers that refresh the list, selection or fade and then
 * run syncContent, which picks the children that show and lays them out. Key capture is derived
 * from selection, preview and search focus, so code that changes one of these has updateCapture
 * work it out again. Delayed steps go through the Scheduler, and code that waits on a modal
 * question or a callback checks afterwards that the page still exists.
 */
#include "shelf/page/FilesGridView.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <cmath>

#include "core/filedata/FileDataAccess.h"
#include "foundation/AnimatedValue.h"
#include "kit/grid/EdgeAutoScrollController.h"
#include "kit/grid/GridDragHelpers.h"
#include "kit/grid/GridMotion.h"
#include "kit/grid/GridRevealScheduler.h"
#include "platform/AlertPresenter.h"
#include "platform/FileOpener.h"
#include "platform/SendToDevice.h"
#include "shelf/FileDataProvider.h"
#include "shelf/ShelfCopy.h"
#include "shelf/page/ExternalFileDragController.h"
#include "shelf/page/FilesGridDrag.h"
#include "shelf/page/FilePreviewOverlay.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesPageStates.h"
#include "shelf/page/FilesToolbar.h"
#include "kit/WindowActivation.h"

Animation FilesGridView::selectionFeedbackAnimation()
{
    return Animation::easeOut(0.045);
}

// Members are destroyed in reverse order of declaration, so m_keys, whose handler asks m_repeats
// about repeats, goes first and m_repeats outlives it.
FilesGridView::FilesGridView(FileDataProvider &provider, const FileDataLocation &location, bool acceptsKeyboard,
                             Hooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_location(location)
    , m_acceptsKeyboard(acceptsKeyboard)
    , m_hooks(std::move(hooks))
    , m_dragController(new ExternalFileDragController(m_hooks.fileDrags, this))
    , m_reveal(new GridRevealScheduler(this))
    , m_drag(std::make_unique<FilesGridDrag>(*this))
    , m_contentOpacity(new AnimatedValue(0, this))
    , m_repeats(this)
    , m_keys(this, [this](const QKeyEvent &key) { return handlePreviewKey(key.key(), m_repeats.isRepeat(key)); })
{
    setObjectName(QStringLiteral("FilesGridView"));
    // The repeat watch is switched together with the capture, so both follow the same key events;
    // the hook may be unset.
    m_keys.onChanged = [this](bool on) {
        m_repeats.setOn(on);
        if (m_hooks.onKeyboardCapture)
            m_hooks.onKeyboardCapture(on);
    };
    setAttribute(Qt::WA_TranslucentBackground);

    m_toolbar = new FilesToolbar(*this, this);
    m_errorRow = new FilesErrorRow(*this, this);
    m_gridArea = new FilesGridArea(*this, this);
    m_authorization = new FilesAuthorizationCard(this);
    m_authorization->onRequestAuthorization = [this](bool useDefault) {
        if (m_hooks.onRequestAuthorization)
            m_hooks.onRequestAuthorization(useDefault);
    };
    m_progress = new FilesProgressView(this);
    m_previewOverlay = new FilePreviewOverlay(*this, this);
    m_previewOverlay->hide();
    // The viewport doubles as the host view: selectFile and clearSearchFocus fetch it back from
    // the controller to activate its window and reset its cursor.
    m_dragController->setHostView(m_gridArea->viewport());

    // One value drives both the grid and the breadcrumb, so they fade in step during a folder
    // switch.
    connect(m_contentOpacity, &AnimatedValue::changed, this, [this] {
        m_gridArea->setContentOpacity(m_contentOpacity->value());
        m_toolbar->setBreadcrumbOpacity(m_contentOpacity->value());
    });
    connect(&m_provider, &FileDataProvider::filteredFilesChanged, this, &FilesGridView::filteredFilesChanged);
    connect(&m_provider, &FileDataProvider::currentDirectoryChanged, this, &FilesGridView::currentDirectoryChanged);
    connect(&m_provider, &FileDataProvider::isLoadingChanged, this, &FilesGridView::loadingChanged);
    // These changes need nothing beyond a new sync, unlike the three above, which also touch the
    // list, the selection or the fade. The braced list needs one common pointer type, so a signal
    // can join it only if its signature matches.
    for (auto signal : {&FileDataProvider::needsAuthorizationChanged, &FileDataProvider::loadErrorChanged,
                        &FileDataProvider::filesChanged, &FileDataProvider::searchTextChanged,
                        &FileDataProvider::categoryChanged, &FileDataProvider::sortOptionChanged,
                        &FileDataProvider::showsRemovedFilesChanged, &FileDataProvider::removedFileIDsChanged})
        connect(&m_provider, signal, this, &FilesGridView::syncContent);
    connect(m_reveal, &GridRevealScheduler::revealedIDsChanged, m_gridArea, &FilesGridArea::revealChanged);
    // When a drag ends, the in-grid drag is told first, so listeners of dragStateChanged read its
    // updated state.
    connect(m_dragController, &ExternalFileDragController::isDraggingChanged, this, [this](bool dragging) {
        if (!dragging)
            m_drag->externalDragEnded();
        emit dragStateChanged();
    });
    // The baseline filteredFilesChanged compares with; left empty, a first report of an unchanged
    // list would pass for a change.
    m_shownIDs = m_provider.filteredFileIDs();
    syncContent();
}

FilesGridView::~FilesGridView()
{
    // The island deletes the page when another tab is chosen: it leaves the
    // screen without a hide event reaching this class.
    if (m_isShown) {
        m_provider.cancelLoading();
        m_provider.setObservesDirectory(false);
    }
    m_directoryTransition.cancel();
    // Done while the hooks and m_repeats are still alive, because the change callback uses both.
    m_keys.setOn(false);
    // The toolbar and the grid ask this page about focus and the dragged file
    // on their way out: they go while it is still whole.
    delete m_toolbar;
    // Deleting a child takes it out of its parent's list, so ~QWidget does not delete it a second
    // time.
    m_toolbar = nullptr;
    delete m_gridArea;
    m_gridArea = nullptr;
}

// ---- events -------------------------------------------------------------------------

void FilesGridView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page can get a further show event while it already counts as shown; the flag keeps the
    // setup to one run until pageGone.
    if (!m_isShown)
        pageShown();
}

void FilesGridView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_isShown)
        pageGone();
}

void FilesGridView::pageShown()
{
    m_isShown = true;
    m_provider.useLocation(m_location);
    m_dragController->onDragStateChanged = m_hooks.onExternalDragStateChanged;
    // Files the provider already holds appear at once at full opacity. Otherwise the content stays
    // at 0 until loadingChanged fades it in.
    if (!m_provider.files().isEmpty()) {
        m_hasShownFileContent = true;
        m_contentOpacity->setWithoutAnimation(1);
    }
    m_provider.setObservesDirectory(true);
    m_provider.load();
    m_shownIDs = m_provider.filteredFileIDs();
    m_gridArea->setFiles(m_provider.filteredFiles(), Animation::none());
    // The empty old list makes the whole current list count as new, so the reveal starts from
    // nothing each time the page shows.
    m_reveal->listChanged({}, m_provider.filteredFileIDs());
    syncContent();
    updateCapture();
}

void FilesGridView::pageGone()
{
    // The flag drops first: capturesKeys then answers false, so the updateCapture below releases
    // the keys although the selection is left in place.
    m_isShown = false;
    m_provider.cancelLoading();
    m_provider.setObservesDirectory(false);
    cleanupTransientState();
    updateCapture();
}

void FilesGridView::setLocation(const FileDataLocation &location)
{
    if (location == m_location)
        return;
    m_location = location;
    // A pending folder switch belongs to the old location; left running, it would send the
    // provider there after the new one was set.
    m_directoryTransition.cancel();
    setPreviewFile(std::nullopt);
    m_provider.useLocation(location);
    m_provider.load();
}

void FilesGridView::setAcceptsKeyboard(bool accepts)
{
    if (accepts == m_acceptsKeyboard)
        return;
    m_acceptsKeyboard = accepts;
    // Without key capture, Space and Escape no longer reach the page to close a preview, so an
    // open one is closed here.
    if (!accepts)
        setPreviewFile(std::nullopt);
    updateCapture();
}

void FilesGridView::filteredFilesChanged()
{
    const QStringList old = m_shownIDs;
    const QStringList now = m_provider.filteredFileIDs();
    // Comes before the comparison because equal IDs do not mean equal entries: other fields of a
    // file may have changed.
    m_gridArea->setFiles(m_provider.filteredFiles(), m_isShown ? GridMotion::reflow() : Animation::none());
    if (old == now) {
        syncContent();
        return;
    }
    m_shownIDs = now;
    // The selection shrinks to the IDs still listed: {a, b} against a new list [b, c] leaves {b}.
    // An open preview is not touched.
    QSet<QString> kept;
    for (const QString &id : std::as_const(m_selectedFileIDs))
        if (now.contains(id))
            kept.insert(id);
    if (kept != m_selectedFileIDs)
        setSelection(kept, Animation::none());
    // No reveal runs for a hidden page; pageShown starts one from an empty list later.
    if (m_isShown)
        m_reveal->listChanged(old, now);
    syncContent();
}

void FilesGridView::currentDirectoryChanged()
{
    // Selection, preview and drag all refer to entries of the folder just left, so none of them
    // may carry over into the new one.
    setSelection({}, Animation::none());
    setPreviewFile(std::nullopt);
    m_drag->cancelDrag();
    syncContent();
}

void FilesGridView::loadingChanged()
{
    if (!m_provider.isLoading()) {
        m_hasShownFileContent = true;
        // This also undoes the fade to 0 that navigateToDirectory starts: after a folder switch
        // the content comes back once its load has finished.
        m_opacityRestore.set(Scheduler::instance().nextTurn(this, [this] {
            m_contentOpacity->set(1, Animation::easeOut(0.18));
        }));
    }
    m_gridArea->loadingChanged();
    syncContent();
}

// ---- what shows -----------------------------------------------------------------------

FilesGridView::Content FilesGridView::content() const
{
    if (m_provider.needsAuthorization())
        return Content::authorization;
    // m_hasShownFileContent is not reset once set, so the progress view is for the first load;
    // later loads leave the toolbar and grid in place.
    if (!m_provider.isLoading() || m_hasShownFileContent)
        return Content::main;
    return Content::progress;
}

FilesGridView::Placeholder FilesGridView::placeholder() const
{
    // The order of the tests decides the message. An empty result under a search or category is
    // put down to the filter, even in an empty folder. With no filter, five files of which none is
    // listed give showRemoved, while no files at all give emptyDirectory.
    if (!m_provider.filteredFiles().isEmpty() || m_provider.isLoading() || m_provider.loadError())
        return Placeholder::none;
    if (!m_provider.searchText().isEmpty() || m_provider.category() != FileCategory::all)
        return Placeholder::emptySearch;
    if (m_provider.files().isEmpty())
        return Placeholder::emptyDirectory;
    return Placeholder::showRemoved;
}

bool FilesGridView::showsErrorRow() const
{
    // An error with an empty text gets no row, although placeholder() still counts it as an error.
    return m_provider.loadError() && !m_provider.loadError()->isEmpty();
}

double FilesGridView::directoryContentOpacity() const
{
    return m_contentOpacity->value();
}

FilesGridView::Breadcrumb FilesGridView::breadcrumb(const QList<FilePathSegment> &segments)
{
    // For the path A, B, C the menu holds A and B and the current entry is C. A single segment A
    // gives no menu, and no segments leave just the active root.
    Breadcrumb b;
    b.rootActive = segments.isEmpty();
    if (segments.size() >= 2)
        b.menu = segments.mid(0, segments.size() - 1);
    if (!segments.isEmpty())
        b.current = segments.last();
    return b;
}

double FilesGridView::breadcrumbWidth(double width)
{
    const bool compact = isCompactToolbar(width);
    // A width of 1000 gives 1000 − 230 − 176 − 36 − 16 = 542. The compact width 700 gives 700 −
    // 132 − 80 − 24 − 8 = 456, and at 400 the result of 156 is raised to 180.
    const double s = compact ? 132 : 230, m = compact ? 80 : 176, spacing = compact ? 8 : 12, g = compact ? 8 : 16;
    return std::max(width - s - m - 3 * spacing - g, 180.0);
}

QWidget *FilesGridView::errorRow() const
{
    return m_errorRow;
}

QWidget *FilesGridView::progressView() const
{
    return m_progress;
}

void FilesGridView::syncContent()
{
    const Content c = content();
    // A button of the card that goes keeps no keys (Space would press it
    // again): they go to the page. Asked of the window, which remembers its
    // focus while another window (the folder chooser) has the keyboard.
    QWidget *focus = window()->focusWidget();
    const bool cardHadFocus = focus && (focus == m_authorization || m_authorization->isAncestorOf(focus));
    // Hiding the card can make Qt move the focus elsewhere, so the question above has to be asked
    // before this.
    m_authorization->setVisible(c == Content::authorization);
    if (cardHadFocus && c != Content::authorization)
        setFocus(Qt::OtherFocusReason);
    m_progress->setVisible(c == Content::progress);
    const bool main = c == Content::main;
    m_toolbar->setVisible(main);
    m_gridArea->setVisible(main);
    m_errorRow->setVisible(main && showsErrorRow());
    m_errorRow->sync();
    m_toolbar->sync();
    m_gridArea->syncPlaceholder();
    // Comes after the visibility changes, because layoutChildren gives the error row room only
    // while it is visible.
    layoutChildren();
    emit stateChanged();
}

void FilesGridView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void FilesGridView::layoutChildren()
{
    const QRect all = rect();
    m_authorization->setGeometry(all);
    m_progress->setGeometry(all);
    m_previewOverlay->setGeometry(all);
    // The toolbar spans 10 to 50, so the grid starts at 64. An error row 30 high moves it to 64 +
    // 30 + 14 = 108.
    int y = 10;
    m_toolbar->setGeometry(30, y, std::max(0, width() - 60), 40);
    y += 40 + 14;
    // isVisible is also false while the page itself is hidden; pageShown lays out again through
    // syncContent, which then makes room for the row.
    if (m_errorRow->isVisible()) {
        const int h = m_errorRow->sizeHint().height();
        m_errorRow->setGeometry(0, y, width(), h);
        y += h + 14;
    }
    m_gridArea->setGeometry(0, y, width(), std::max(0, height() - y));
    // The overlay covers the whole page, so it has to stay above its siblings.
    m_previewOverlay->raise();
}

// ---- navigation -------------------------------------------------------------------------

void FilesGridView::navigateToDirectory(const QString &path)
{
    navigateToDirectory(QUrl::fromLocalFile(path));
}

void FilesGridView::navigateToDirectory(const QUrl &url)
{
    // By the bytes: a folder whose name is not UTF-8 opens too.
    const QByteArray target = ShelfCopy::cleanNativePath(StagingFileItem::nativePathOf(url));
    // Going on with an empty path or the current folder would start the fade-out without a folder
    // change to follow it.
    if (target.isEmpty() || target == m_provider.currentDirectoryNativePath())
        return;
    // Of two navigations within the delay, the first is dropped and the later folder opens.
    m_directoryTransition.cancel();
    m_drag->cancelDrag();
    // The fade lasts as long as directorySwitchDelay, so the old folder is meant to be out of
    // sight when the provider switches.
    m_contentOpacity->set(0, Animation::easeOut(0.12));
    const QUrl destination = StagingFileItem::urlForNativePath(target);
    m_directoryTransition.set(Scheduler::instance().after(directorySwitchDelay, this, [this, destination] {
        m_provider.goToDirectory(destination);
    }));
}

void FilesGridView::clearFilters()
{
    m_provider.setSearchText(QString());
    m_provider.setCategory(FileCategory::all);
}

void FilesGridView::setSearchFocused(bool focused)
{
    if (focused == m_isSearchFocused)
        return;
    m_isSearchFocused = focused;
    updateCapture();
    emit stateChanged();
}

void FilesGridView::clearSearchFocus(bool resetCursor)
{
    if (!m_isSearchFocused)
        return;
    // The flag drops at once and the real focus a turn later. When the field then reports its
    // loss, setSearchFocused(false) finds nothing to change and returns.
    m_isSearchFocused = false;
    QPointer<QWidget> host = m_dragController->hostView();
    Scheduler::instance().nextTurn(this, [this, host, resetCursor] {
        // By the next turn another widget may have taken the focus, so it is cleared only if the
        // search field still has it.
        if (QWidget *focus = QApplication::focusWidget(); focus && focus == m_toolbar->searchLineEdit())
            focus->clearFocus();
        if (resetCursor && host)
            host->unsetCursor();
    });
    updateCapture();
    emit stateChanged();
}

// ---- selection, opening, Trash ------------------------------------------------------------

void FilesGridView::setSelection(const QSet<QString> &ids, const Animation &animation)
{
    // Pressing a file that is already the whole selection starts no animation and emits nothing.
    if (ids == m_selectedFileIDs)
        return;
    m_selectedFileIDs = ids;
    m_gridArea->selectionChanged(animation);
    updateCapture();
    emit selectionChanged();
}

void FilesGridView::selectFile(const StagingFileItem &file)
{
    // Must come before the selection is of use to the keyboard: handlePreviewKey refuses Space
    // while the search field counts as focused.
    clearSearchFocus(true);
    if (m_acceptsKeyboard) {
        // A window that is not active gets no key presses, so without this Space would not reach
        // the page after the click.
        if (QWidget *host = m_dragController->hostView(); host && host->window() && !host->window()->isActiveWindow())
            WindowActivation::activate(host);
    }
    setSelection({file.id}, selectionFeedbackAnimation());
}

void FilesGridView::cellPressed(const StagingFileItem &file)
{
    if (m_drag->isDraggingFile() || m_dragController->isDragging())
        return;
    selectFile(file);
}

void FilesGridView::selectForMenu(const StagingFileItem &file)
{
    if (m_drag->isDraggingFile() || m_dragController->isDragging())
        return;
    setSelection({file.id}, selectionFeedbackAnimation());
}

void FilesGridView::cellDoubleClicked(const StagingFileItem &file)
{
    selectFile(file);
    // Folders are tested first, so one that is also marked previewable is still entered. A
    // previewable file without directory access is merely selected; it does not fall through to
    // openInWorkspace.
    if (file.isDirectory)
        navigateToDirectory(file.url);
    else if (file.isPreviewable) {
        if (m_provider.hasDirectoryAccess())
            setPreviewFile(file);
    } else
        openInWorkspace(file);
}

void FilesGridView::openInWorkspace(const StagingFileItem &file)
{
    std::shared_ptr<FileDataAccess> access = m_provider.directoryAccess();
    if (!access || !m_hooks.fileOpener)
        return;
    QPointer<FilesGridView> self(this);
    const QString name = file.name;
    // The captured access keeps the FileDataAccess object alive until the opener drops its
    // callback. The page may be gone by then, in which case a failure is not reported.
    m_hooks.fileOpener->open(file.openableLocation(), [self, access, name](bool opened) {
        if (!opened && self)
            self->setFileOperationError(QString::fromUtf8("无法打开“") + name + QString::fromUtf8("”。"));
    });
}

void FilesGridView::requestTrash(const StagingFileItem &file)
{
    QPointer<FilesGridView> self(this);
    // runConfirmation returns only with the answer, so calling it directly would hold up the
    // handler that asked. If the page is deleted before the next turn, no question is put.
    Scheduler::instance().nextTurn(this, [self, file] {
        if (!self || !self->m_hooks.alerts)
            return;
        ConfirmationContent question;
        question.messageText = QString::fromUtf8("移到回收站？");
        question.informativeText =
            QString::fromUtf8("“") + file.name + QString::fromUtf8("”将移出 FileData，并可从回收站恢复。");
        question.cancelTitle = QString::fromUtf8("取消");
        question.confirmTitle = QString::fromUtf8("移到回收站");
        question.destructive = true;
        // The page can go while the question is up (the island closed): the
        // answer is the user's and is carried out all the same, through the
        // provider and the presenter, which outlive the page.
        QPointer<FileDataProvider> provider(&self->m_provider);
        AlertPresenter *alerts = self->m_hooks.alerts;
        // The folder's access too, which the provider lets go with the page.
        const std::shared_ptr<FileDataAccess> access = provider->directoryAccess();
        // The page may be gone when this returns, so self and provider are tested again below and
        // the rest comes from local copies.
        if (!alerts->runConfirmation(question))
            return;
        if (self)
            self->trashFile(file);
        else if (provider)
            trashFile(*provider, file, alerts, {}, access);
    });
}

void FilesGridView::trashFile(const StagingFileItem &file)
{
    trashFile(m_provider, file, m_hooks.alerts, this);
}

void FilesGridView::trashFile(FileDataProvider &provider, const StagingFileItem &file, AlertPresenter *alerts,
                              QPointer<FilesGridView> page, std::shared_ptr<FileDataAccess> access)
{
    provider.trashFile(file, [page, alerts](FileOperationResult result) {
        // No message means the operation succeeded. The page pointer is read only now, when the
        // result arrives, because the page may have gone since the request.
        if (!result.message)
            return;
        if (page)
            page->setFileOperationError(*result.message);
        else if (alerts)
            alerts->runModal(fileOperationErrorAlert(*result.message));
    }, std::move(access));
}

void FilesGridView::setRemovedFromList(const StagingFileItem &file, bool removed)
{
    m_provider.setRemovedFromList(removed, file.id);
}

void FilesGridView::setFileOperationError(const QString &message)
{
    // Two failures before the next turn leave just the later message here for presentPendingError
    // to show.
    m_fileOperationError = message;
    m_errorPresentation.set(Scheduler::instance().nextTurn(this, [this] { presentPendingError(); }));
}

AlertContent FilesGridView::fileOperationErrorAlert(const QString &message)
{
    AlertContent alert;
    alert.messageText = QString::fromUtf8("文件操作失败");
    alert.informativeText = message;
    alert.buttonTitle = QString::fromUtf8("知道了");
    alert.style = AlertContent::Style::warning;
    return alert;
}

void FilesGridView::presentPendingError()
{
    if (!m_fileOperationError)
        return;
    const AlertContent alert = fileOperationErrorAlert(*m_fileOperationError);
    // The page can be deleted while the alert is up, so members may be touched afterwards only if
    // self is still set.
    QPointer<FilesGridView> self(this);
    if (m_hooks.alerts)
        m_hooks.alerts->runModal(alert);
    if (self)
        self->m_fileOperationError.reset();
}

// ---- preview --------------------------------------------------------------------------------

void FilesGridView::setPreviewFile(const std::optional<StagingFileItem> &file)
{
    // Same means both empty, or both set with equal IDs; a fresh copy of the file already on show
    // does not reopen the overlay.
    const bool same = (file.has_value() == m_previewFile.has_value()) && (!file || file->id == m_previewFile->id);
    if (same)
        return;
    m_previewFile = file;
    if (file)
        m_previewOverlay->open(*file, m_provider.directoryAccess());
    else
        m_previewOverlay->close();
    updateCapture();
    emit previewFileChanged();
}

bool FilesGridView::handlePreviewKey(int key, bool isAutoRepeat)
{
    // With a preview open, Space and Escape are consumed even as repeats but act only on a new
    // press. Holding Space therefore opens the preview once instead of toggling it.
    if (m_previewFile) {
        if (key != Qt::Key_Space && key != Qt::Key_Escape)
            return false;
        if (!isAutoRepeat)
            setPreviewFile(std::nullopt);
        return true;
    }
    if (key != Qt::Key_Space || m_isSearchFocused || m_drag->isDraggingFile())
        return false;
    // A focused text widget anywhere in the application keeps its Space. qobject_cast turns a null
    // focus into null, so having no focus widget passes this test.
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return false;
    const StagingFileItem *candidate = nullptr;
    // The set of selected IDs has no order, so the list decides: the first selected entry in grid
    // order is previewed.
    for (const StagingFileItem &item : m_provider.filteredFiles()) {
        if (m_selectedFileIDs.contains(item.id)) {
            candidate = &item;
            break;
        }
    }
    if (!candidate)
        return false;
    // The key counts as handled even when nothing opens, as for a repeat or without directory
    // access, so it is not passed on.
    if (!isAutoRepeat && m_provider.hasDirectoryAccess())
        setPreviewFile(*candidate);
    return true;
}

bool FilesGridView::capturesKeys() const
{
    return m_acceptsKeyboard && m_isShown && (!m_selectedFileIDs.isEmpty() || m_previewFile || m_isSearchFocused);
}

void FilesGridView::updateCapture()
{
    m_keys.setOn(capturesKeys());
}

// ---- geometry ------------------------------------------------------------------------------

void FilesGridView::setGridGeometry(const QSizeF &areaSize, const QRectF &frame)
{
    m_geometry.setAreaSize(areaSize);
    // Scrolling reports many frames, but the signal goes out only when the inline send cell
    // crosses the top edge.
    if (m_geometry.updateFrame(frame))
        emit dragStateChanged();
}

std::optional<QRectF> FilesGridView::fileFrame(const StagingFileItem &file) const
{
    const std::optional<int> index = m_provider.filteredIndex(file.id);
    if (!index)
        return std::nullopt;
    // Entry 0 stands at grid position 1, because the send cell takes position 0.
    return m_geometry.cellFrame(*index + 1);
}

void FilesGridView::cleanupTransientState()
{
    m_directoryTransition.cancel();
    m_reveal->cancel();
    m_drag->cancelGesture();
    setPreviewFile(std::nullopt);
    // Set directly, without a signal or a new look at the key capture; pageGone calls
    // updateCapture right after this method.
    m_isSearchFocused = false;
}
