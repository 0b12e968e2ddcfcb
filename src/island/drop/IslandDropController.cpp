/*
 * Turns Qt drag events on one surface into the island's file drop: hovering shows and updates the
 * chooser, and a drop sends the files on or imports them into the shelf. eventFilter() hands moves
 * to updateFileDrop(), leaves to draggingExited() and drops to performDragOperation(), which share
 * the session's payload and flags until clearDragSession(). Imports run on a worker pool, while
 * prompts run modally in a later turn of the event loop. Drops that meet an open prompt wait in
 * m_waitingDrops. Island coordinates grow upwards and panel coordinates downwards, so points are
 * converted between the two.
 */
#include "island/drop/IslandDropController.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeData>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandPointerGeometry.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/geometry/IslandShellReach.h"
#include "island/model/IslandViewModel.h"
#include "island/pointer/IslandPointerHost.h"
#include "island/pointer/IslandPointerRules.h"
#include "island/pointer/IslandPointerTracker.h"
#include "platform/DragSessionMonitor.h"
#include "platform/SendToDevice.h"
#include "shelf/ShelfImport.h"
#include "foundation/WorkThreads.h"

namespace Geometry = IslandPointerGeometry;

namespace {

const QString firstUseAuthorizationMessage = QStringLiteral(
    "首次使用文件暂存，请点击「授权并创建」授权「文档」目录，若缺少 Tarrowin/FileData 文件夹将自动创建并存入拖入的文件。");

void importInBackground(const QList<QUrl> &urls, const FileDataLocation &location, QObject *context,
                        std::function<void(const FileImportResult &)> done)
{
    auto *watcher = new QFutureWatcher<FileImportResult>(context);
    // Connected before the future is set, so that a quick import cannot finish unheard. With
    // `context` as parent and receiver, `done` is not called once the context is gone.
    QObject::connect(watcher, &QFutureWatcher<FileImportResult>::finished, context,
                     [watcher, done = std::move(done)] {
                         watcher->deleteLater();
                         done(watcher->result());
                     });
    // The worker gets its own copies of the URLs and the location and touches no controller state.
    watcher->setFuture(QtConcurrent::run(&WorkThreads::pool(), 
        [urls, location] { return ShelfImport::importFilesToStaging(urls, location); }));
}

} // namespace

IslandDropController::IslandDropController(IslandPointerHost &host, IslandPointerTracker &tracker,
                                           DragSessionMonitor &drags, Environment environment, QObject *parent)
    : QObject(parent), m_host(host), m_tracker(tracker), m_drags(drags), m_env(std::move(environment))
{
    // Functions left out of the environment get working defaults here, so later code calls both
    // without testing them.
    if (!m_env.importFiles)
        m_env.importFiles = importInBackground;
    if (!m_env.promptAuthorization)
        m_env.promptAuthorization = [choose = m_env.chooseFolder](bool useDefault, const FileDataLocation &current,
                                                                  bool elevated, const std::optional<QString> &message) {
            return FileDataLocationAuthorizer::prompt(useDefault, current, elevated, message, choose);
        };
    connect(&m_drags, &DragSessionMonitor::dragStarted, this, [this] {
        // A grace timer left from the previous drag would otherwise fire during this one and clear
        // its session.
        m_ended.cancel();
        m_releasePoint.reset();
        m_host.panelInputRegionChanged();
    });
    connect(&m_drags, &DragSessionMonitor::dragEnded, this, [this] {
        // dragInputRect() has a value only during a drag, so the input region changes at its start
        // and at its end.
        m_host.panelInputRegionChanged();
        // The drop, when the drag ended over the island, is still on its way;
        // the button came up where the pointer is now.
        if (m_isFileDropActive || m_hasNotifiedExternalDragSession || m_exit.isPending()) {
            m_releasePoint = m_host.pointerLocation();
            // A drop that arrives in time ends the session itself and cancels this timer. Without
            // a drop, the timer closes the session.
            m_ended.set(Scheduler::instance().after(endedGrace, this, [this] { draggingEnded(); }));
        }
    });
    // Resuming waits a turn, so that no new prompt opens from inside the code that announces the
    // end of the old one.
    connect(&m_tracker, &IslandPointerTracker::standaloneModalEnded, this, [this] {
        if (!m_waitingDrops.isEmpty())
            m_resume.set(Scheduler::instance().nextTurn(this, [this] { resumeWaitingDrops(); }));
    });
}

IslandDropController::~IslandDropController()
{
    if (m_surface)
        m_surface->removeEventFilter(this);
}

void IslandDropController::observe()
{
    // A second call would connect everything twice and run each chooser transition twice.
    if (m_observing)
        return;
    m_observing = true;
    IslandViewModel *vm = &m_host.viewModel();
    m_lastChooserVisible = vm->fileDrop().isFileDropChooserVisible();
    connect(&vm->fileDrop(), &IslandFileDropSequence::isFileDropChooserVisibleChanged, this, [this] {
        const bool visible = m_host.viewModel().fileDrop().isFileDropChooserVisible();
        // Only a real change goes through, as the transition resizes the panel and schedules work.
        if (m_lastChooserVisible == visible)
            return;
        m_lastChooserVisible = visible;
        fileDropChooserVisibilityDidChange(visible);
    });
    const auto authorizationRequested = [this] {
        if (!m_host.viewModel().relay().pendingFileAuthorizationRequest())
            return;
        // The request is read again in the later turn. If several notifications came in between,
        // the first turn takes the request and the others find none.
        Scheduler::instance().nextTurn(this, [this] {
            const std::optional<FileDataAuthorizationRequest> request =
                m_host.viewModel().relay().pendingFileAuthorizationRequest();
            if (!request)
                return;
            // Cleared before the prompt opens, so the same request cannot be taken again while the
            // prompt is up.
            m_host.viewModel().relay().setPendingFileAuthorizationRequest(std::nullopt);
            Scheduler::instance().nextTurn(this, [this, useDefault = request->useDefault] {
                presentFileDataAuthorization(useDefault, std::nullopt);
            });
        });
    };
    connect(&vm->relay(), &IslandRelay::pendingFileAuthorizationRequestChanged, this, authorizationRequested);
    // Picks up a request made before observing began.
    authorizationRequested();
}

void IslandDropController::attachDropSurface(QWidget *surface)
{
    if (m_surface == surface)
        return;
    // Only one surface is watched at a time; passing null just detaches the old one.
    if (m_surface)
        m_surface->removeEventFilter(this);
    m_surface = surface;
    if (!surface)
        return;
    surface->setAcceptDrops(true);
    surface->installEventFilter(this);
}

// ---------------------------------------------------------------- geometry

QRectF IslandDropController::panelBounds()
{
    return QRectF(QPointF(0, 0), m_host.panelFrame().size());
}

QRectF IslandDropController::localRect(const QRectF &r)
{
    // Flips the y axis and moves the origin to the panel's top left. With a frame at (100, 800) of
    // 400 × 200, a rectangle at (150, 950) of 50 × 30 lands at (50, 20), since 800 + 200 - 980 =
    // 20.
    const QRectF frame = m_host.panelFrame();
    return QRectF(r.x() - frame.x(), frame.y() + frame.height() - (r.y() + r.height()), r.width(), r.height());
}

QPointF IslandDropController::islandPoint(QPointF p)
{
    const QRectF frame = m_host.panelFrame();
    // The way back for points: in a frame at (100, 800) of 400 × 200, panel point (50, 20) is
    // island point (150, 980).
    return QPointF(frame.x() + p.x(), frame.y() + frame.height() - p.y());
}

QPointF IslandDropController::panelPoint(QPointF p)
{
    const QRectF frame = m_host.panelFrame();
    return QPointF(p.x() - frame.x(), frame.y() + frame.height() - p.y());
}

QPointF IslandDropController::dropPoint(const IslandDragEvent &event)
{
    // A drop carries the last position its source sent, and a busy source
    // sends the drop without the moves that came just before the release:
    // the files then land short of the card they were released over. Where
    // the button came up decides; a release still on its way is read first.
    if (m_drags.isDragInProgress())
        m_tracker.readPointerNow();
    // The state is asked again because the read above may have brought in the end of the drag, and
    // with it the release point. That point is in island coordinates, while the event's position
    // is already in the panel's.
    if (!m_drags.isDragInProgress() && m_releasePoint)
        return panelPoint(*m_releasePoint);
    return event.position;
}

QRectF IslandDropController::fileDropActivationRect()
{
    return Geometry::fileDropActivationRect(m_host.panelFrame(), m_tracker.shellState());
}

std::optional<QRectF> IslandDropController::dragInputRect()
{
    if (!m_drags.isDragInProgress())
        return std::nullopt;
    return localRect(fileDropActivationRect());
}

std::optional<double> IslandDropController::filePageImportTopInset()
{
    IslandViewModel &vm = m_host.viewModel();
    // Callers take the mere presence of a value to mean that the open file page receives the drop
    // itself, without the chooser.
    if (vm.presentationPhase() == IslandPresentationPhase::expanded && vm.selectedTopTab() == IslandTopTab::files
        && !vm.fileDrop().isFileDropChooserVisible())
        return IslandShellLayout::expandedTopInset(vm.settings()) + 64;
    return std::nullopt;
}

std::optional<IslandFileDropTarget> IslandDropController::fileDropTarget(QPointF p)
{
    // Hit testing rebuilds the shell from m_expandedShellSize, so that size must follow each
    // chooser transition.
    const QRectF shell = Geometry::topCentredWidgetRect(panelBounds(), m_expandedShellSize);
    return IslandFileDropLayout::targetAt(shell, p);
}

// ---------------------------------------------------------------- payload

bool IslandDropController::isInternal(const IslandDragEvent &event)
{
    return event.formats.contains(QString::fromLatin1(internalFileDragType));
}

QList<QUrl> IslandDropController::fileURLs(const QList<QUrl> &urls)
{
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        // Web links and other URLs without a local path are dropped; a drag with nothing else
        // counts as one without files.
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url);
    }
    return files;
}

std::optional<QString> IslandDropController::previewName(const QList<QUrl> &urls)
{
    if (urls.size() == 1) {
        QString path = urls.constFirst().toLocalFile();
        // A folder's URL may end in a slash, for which fileName() is empty: "/a/Photos/" is cut to
        // "/a/Photos" and gives "Photos". A lone "/" is kept.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        return QFileInfo(path).fileName();
    }
    return QString::number(urls.size()) + QStringLiteral(" 个项目");
}

IslandDropController::Payload IslandDropController::externalFileDragPayload(const IslandDragEvent &event)
{
    const quint64 sequence = m_drags.sequenceNumber();
    // The source is asked for its URLs once per drag sequence; later moves and the drop reuse the
    // answer.
    if (m_sequenceNumber && *m_sequenceNumber == sequence)
        return {m_urls, m_previewName};
    m_urls = event.readUrls ? fileURLs(event.readUrls()) : QList<QUrl>();
    m_previewName = m_urls.isEmpty() ? std::nullopt : previewName(m_urls);
    m_sequenceNumber = sequence;
    return {m_urls, m_previewName};
}

void IslandDropController::clearUnacceptedExternalDragPayloadIfNeeded()
{
    // An announced or active session still needs its files and preview name, even while the
    // pointer is at a place that takes no drop.
    if (m_hasNotifiedExternalDragSession || m_isFileDropActive)
        return;
    // A drag without files keeps its empty payload: its later updates are
    // refused without asking the source again.
    if (!m_urls.isEmpty()) {
        m_sequenceNumber.reset();
        m_urls.clear();
        m_previewName.reset();
    }
}

void IslandDropController::notifySessionIfNeeded()
{
    // The tracker hears of a session once, however many moves follow.
    // finishExternalFileDragSession() sends the matching end.
    if (m_hasNotifiedExternalDragSession || m_urls.isEmpty())
        return;
    m_hasNotifiedExternalDragSession = true;
    m_tracker.handleExternalFileDragSessionChanged(true);
}

void IslandDropController::setFileDropActive(bool active)
{
    m_isFileDropActive = active;
    m_tracker.setFileDropActive(active);
}

void IslandDropController::fileDragChanged(bool active, std::optional<IslandFileDropTarget> target,
                                           std::optional<QString> name)
{
    IslandViewModel &vm = m_host.viewModel();
    if (active) {
        vm.fileDrop().beginFileDrop(name);
        vm.fileDrop().updateFileDropTarget(target);
    } else {
        vm.fileDrop().finishFileDropInteraction();
    }
}

// ---------------------------------------------------------------- drag events

bool IslandDropController::updateFileDrop(const IslandDragEvent &event)
{
    // Coming back before the exit delay has run out continues the same session.
    m_exit.cancel();
    // Remembered for draggingExited(), where a leave has no formats to tell an internal drag by.
    m_currentDragIsInternal = isInternal(event);
    if (m_currentDragIsInternal)
        return false;
    const Payload payload = externalFileDragPayload(event);
    if (payload.urls.isEmpty())
        return false;
    const QPointF p = event.position;
    if (const std::optional<double> inset = filePageImportTopInset()) {
        const QRectF shell = Geometry::topCentredWidgetRect(panelBounds(), m_expandedShellSize);
        // On the file page only the part below the inset takes files. This branch never activates
        // the chooser; it only announces the session.
        if (!Geometry::filePageAcceptsDrop(shell, p, *inset)) {
            clearUnacceptedExternalDragPayloadIfNeeded();
            return false;
        }
        notifySessionIfNeeded();
        return true;
    }
    const std::optional<IslandFileDropTarget> target = fileDropTarget(p);
    // The activation area and the cards matter only for starting. Once active, the drop stays
    // accepted across the surface, with no target between the cards.
    if (!m_isFileDropActive && !Geometry::contains(fileDropActivationRect(), islandPoint(p)) && !target) {
        clearUnacceptedExternalDragPayloadIfNeeded();
        return false;
    }
    notifySessionIfNeeded();
    // Drag images belong to the drag source on this desktop; nothing to move.
    setFileDropActive(true);
    fileDragChanged(true, target, payload.previewName);
    return true;
}

void IslandDropController::draggingExited(std::optional<QPointF> screenPoint)
{
    if (m_currentDragIsInternal) {
        m_exit.cancel();
        return;
    }
    const QPointF p = screenPoint.value_or(m_host.pointerLocation());
    // A leave with the pointer still in the activation area keeps the chooser open and only clears
    // the target. A later drop, leave or end of the drag then closes the session.
    if (m_isFileDropActive && Geometry::contains(fileDropActivationRect(), p)) {
        m_exit.cancel();
        fileDragChanged(true, std::nullopt, m_previewName);
        return;
    }
    scheduleFileDropExit();
}

void IslandDropController::scheduleFileDropExit()
{
    m_exit.set(Scheduler::instance().after(exitDelay, this, [this] { finishExternalFileDragSession(true); }));
}

void IslandDropController::draggingEnded()
{
    finishExternalFileDragSession(true);
}

void IslandDropController::finishExternalFileDragSession(bool notifyInteractionEnded)
{
    m_exit.cancel();
    m_ended.cancel();
    // Both flags are copied first because clearDragSession() resets them, and the notices below
    // depend on what they were.
    const bool wasActive = m_isFileDropActive;
    const bool wasNotified = m_hasNotifiedExternalDragSession;
    clearDragSession();
    if (notifyInteractionEnded && wasActive)
        fileDragChanged(false, std::nullopt, std::nullopt);
    if (wasNotified)
        m_tracker.handleExternalFileDragSessionChanged(false);
}

bool IslandDropController::performDragOperation(const IslandDragEvent &event)
{
    m_exit.cancel();
    if (isInternal(event))
        return false;
    // Worked out before the session is finished, since finishing forgets the release point.
    const QPointF p = dropPoint(event);
    std::optional<IslandFileDropTarget> target;
    bool filePageImport = false;
    if (const std::optional<double> inset = filePageImportTopInset()) {
        const QRectF shell = Geometry::topCentredWidgetRect(panelBounds(), m_expandedShellSize);
        if (Geometry::filePageAcceptsDrop(shell, p, *inset))
            target = IslandFileDropTarget::staging;
        // Set even when the point is refused: the target then stays empty and the drop fails,
        // rather than falling through to the chooser's cards.
        filePageImport = true;
    } else {
        target = fileDropTarget(p);
    }
    // Copied out, as the session that holds the URLs is cleared before this method returns.
    const QList<QUrl> urls = externalFileDragPayload(event).urls;
    setFileDropActive(false);
    if (!urls.isEmpty() && handleFileDrop(urls, target, filePageImport)) {
        // False because the drop interaction is already settled here: handleFileDrop() closes it
        // on success, and the line after this block closes it on refusal.
        finishExternalFileDragSession(false);
        return true;
    }
    fileDragChanged(false, std::nullopt, std::nullopt);
    finishExternalFileDragSession(false);
    return false;
}

// ---------------------------------------------------------------- the drop

bool IslandDropController::handleFileDrop(const QList<QUrl> &urls, std::optional<IslandFileDropTarget> target,
                                          bool filePageImport)
{
    if (!target)
        return false;
    // Moves over the file page return before they begin a chooser interaction, so a page import
    // has none to finish.
    if (!filePageImport)
        m_host.viewModel().fileDrop().finishFileDropInteraction();
    switch (*target) {
    case IslandFileDropTarget::airDrop:
        if (m_env.sendToDevice)
            m_env.sendToDevice->send(urls);
        break;
    case IslandFileDropTarget::staging:
        handleStagingFileDrop(urls);
        break;
    }
    return true;
}

void IslandDropController::handleStagingFileDrop(const QList<QUrl> &urls)
{
    // Out of the drop event: the prompt runs a modal loop.
    Scheduler::instance().nextTurn(this, [this, urls] {
        // Tested in the later turn, not at the drop, because a prompt may have opened in between.
        if (m_tracker.isPresentingStandaloneAlert()) {
            // Another alert or prompt is up: this drop waits for it.
            m_waitingDrops.append(urls);
            return;
        }
        FileDataLocation location = m_host.viewModel().settings().home().fileDataLocation();
        if (!location.hasAuthorization()) {
            const std::optional<FileDataLocation> chosen =
                presentFileDataAuthorization(true, firstUseAuthorizationMessage);
            if (!chosen)
                return;
            location = *chosen;
        }
        // The stored location may have stopped working since it was authorised, so this first
        // attempt may prompt again.
        importIntoShelf(urls, location, true);
    });
}

void IslandDropController::importIntoShelf(const QList<QUrl> &urls, const FileDataLocation &location,
                                           bool mayAskAgain)
{
    m_env.importFiles(urls, location, this, [this, urls, mayAskAgain](const FileImportResult &result) {
        // The retry passes false for mayAskAgain, so a folder that fails again goes to
        // finishImport() as a failure instead of prompting without end.
        if (result.requiresAuthorization && mayAskAgain) {
            // The stored folder no longer works: ask once more.
            if (m_tracker.isPresentingStandaloneAlert()) {
                // Once resumed, the drop starts over in handleStagingFileDrop() and reads the
                // location afresh.
                m_waitingDrops.append(urls);
                return;
            }
            const std::optional<FileDataLocation> chosen =
                presentFileDataAuthorization(true, firstUseAuthorizationMessage);
            if (!chosen)
                return;
            importIntoShelf(urls, *chosen, false);
            return;
        }
        finishImport(result);
    });
}

void IslandDropController::finishImport(const FileImportResult &result)
{
    IslandViewModel &vm = m_host.viewModel();
    // The new token value marks the shelf's files as changed. It stays the same when nothing was
    // imported.
    if (result.importedCount > 0)
        vm.relay().setFileDataRefreshToken(vm.relay().fileDataRefreshToken() + 1);
    // The three reports are independent: one drop can import some files, find others already there
    // and fail on the rest.
    if (const std::optional<QString> message = result.alreadyInStagingMessage())
        vm.relay().presentStandaloneAlert(QStringLiteral("文件已在文档中"), *message, QStringLiteral("知道了"));
    if (const std::optional<QString> message = result.failureMessage(); message && m_env.showBanner)
        m_env.showBanner(QStringLiteral("文件导入失败"), *message);
}

void IslandDropController::resumeWaitingDrops()
{
    // Another alert may have opened since this turn was scheduled. The queue then stays as it is
    // until the next modal ends.
    if (m_waitingDrops.isEmpty() || m_tracker.isPresentingStandaloneAlert())
        return;
    const QList<QUrl> urls = m_waitingDrops.takeFirst();
    handleStagingFileDrop(urls);
    // The remaining drops are taken one per turn, in the order they came, and each turn checks
    // again whether an alert is up.
    if (!m_waitingDrops.isEmpty())
        m_resume.set(Scheduler::instance().nextTurn(this, [this] { resumeWaitingDrops(); }));
}

std::optional<FileDataLocation> IslandDropController::presentFileDataAuthorization(
    bool useDefault, const std::optional<QString> &customMessage)
{
    // When the modal cannot begin, the caller sees the same empty result as for a cancelled
    // prompt. endStandaloneModal() is owed only after a successful begin.
    if (!m_tracker.beginStandaloneModal())
        return std::nullopt;
    IslandSettings &settings = m_host.viewModel().settings();
    const FileDataLocationAuthorizer::Outcome outcome =
        m_env.promptAuthorization(useDefault, settings.home().fileDataLocation(), true, customMessage);
    m_tracker.endStandaloneModal();
    switch (outcome.kind) {
    case FileDataLocationAuthorizer::Outcome::Kind::authorized:
        // Stored so that later drops find an authorised location and skip the prompt.
        settings.home().setFileDataLocation(outcome.location);
        return outcome.location;
    case FileDataLocationAuthorizer::Outcome::Kind::failed:
        if (m_env.showBanner)
            m_env.showBanner(QStringLiteral("目录授权失败"), outcome.message);
        return std::nullopt;
    case FileDataLocationAuthorizer::Outcome::Kind::cancelled:
        break;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- panel

void IslandDropController::setPanelFrameForFileDropChooser(bool display)
{
    // Set even when there is no panel, because fileDropTarget() measures with it.
    m_expandedShellSize = IslandFileDropLayout::chooserShellSize();
    if (!m_host.hasPanel())
        return;
    const QSizeF canvas = m_host.viewModel().fileDrop().fileDropShellCanvasSize();
    const QRectF chooser = m_host.panelRect(canvas + QSizeF(IslandShellReach::shadowRoom, IslandShellReach::shadowRoom));
    const QRectF current = m_host.panelFrame();
    // The panel only grows here, each side by itself: 600 × 300 now and 500 × 400 for the chooser
    // give 600 × 400.
    const QRectF frame = m_host.panelRect(QSizeF(std::max(current.width(), chooser.width()),
                                                 std::max(current.height(), chooser.height())));
    if (frame != current)
        m_host.applyPanelFrame(frame, display, true);
}

void IslandDropController::fileDropChooserVisibilityDidChange(bool visible)
{
    IslandViewModel &vm = m_host.viewModel();
    m_tracker.fileDropChooserVisibilityDidChange(visible);
    if (visible) {
        // A reconciliation scheduled by an earlier hide could otherwise still run while the
        // chooser is showing.
        m_host.cancelPanelVisibilityReconciliation();
        setPanelFrameForFileDropChooser(false);
    } else {
        vm.hoverPin().cancelPendingCapsuleExpand();
        // The shell goes back to the size of the selected tab, which the file page's own drop test
        // relies on.
        m_expandedShellSize = IslandShellLayout::contentSize(vm.settings(), vm.selectedTopTab());
        m_host.setPanelFrameToCurrentEnvelope(false);
        m_host.schedulePanelVisibilityReconciliation(0.3);
    }
    m_host.panelInputRegionChanged();
}

void IslandDropController::clearDragSession()
{
    setFileDropActive(false);
    m_hasNotifiedExternalDragSession = false;
    // Without a stored number the next drag event reads the payload from its source again.
    m_sequenceNumber.reset();
    m_urls.clear();
    m_previewName.reset();
    m_currentDragIsInternal = false;
    m_releasePoint.reset();
}

void IslandDropController::resetForIslandDisabled()
{
    // The timers go first, so that none acts on the cleared session. An import already running in
    // the background is not stopped.
    m_exit.cancel();
    m_ended.cancel();
    m_resume.cancel();
    m_waitingDrops.clear(); // never imported once the island is back on
    clearDragSession();
}

// ---------------------------------------------------------------- Qt events

bool IslandDropController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_surface)
        return QObject::eventFilter(watched, event);
    const auto makeEvent = [](const QDropEvent *drop) {
        IslandDragEvent e;
        const QMimeData *mime = drop->mimeData();
        e.formats = mime ? mime->formats() : QStringList();
        // The mime data belongs to the Qt event, so the reader must not be called after this event
        // has been handled. The URLs are fetched only when asked for.
        e.readUrls = [mime] { return mime && mime->hasUrls() ? mime->urls() : QList<QUrl>(); };
        e.position = drop->position();
        return e;
    };
    const auto acceptCopy = [](QDropEvent *drop) {
        // Copy is preferred, since a source that is told its files were moved may remove the
        // originals.
        drop->setDropAction(drop->possibleActions() & Qt::CopyAction ? Qt::CopyAction : drop->proposedAction());
        drop->accept();
    };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both types.
        auto *move = static_cast<QDragMoveEvent *>(event);
        // An enter without a session the monitor saw: a new drag all the same.
        if (event->type() == QEvent::DragEnter && !m_drags.isDragInProgress() && !m_isFileDropActive
            && !m_hasNotifiedExternalDragSession)
            m_sequenceNumber.reset();
        if (updateFileDrop(makeEvent(move)))
            acceptCopy(move);
        else
            move->ignore();
        return true;
    }
    case QEvent::DragLeave:
        // A leave event carries no position, so draggingExited() asks the host where the pointer
        // is.
        draggingExited();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (performDragOperation(makeEvent(drop)))
            acceptCopy(drop);
        else
            drop->ignore();
        // Returning true, for a refused drop as well, keeps the event from the surface's own
        // handlers.
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}
