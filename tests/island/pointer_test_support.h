/*
 * Builds a pointer layer that tests can drive step by step without a real window, mouse or drag
 * session. A test moves the fake pointer or builds a drag event, the tracker or drop controller
 * reacts through the host, and the host keeps the frames, counts and delays for the test to read.
 * Points are in island coordinates, where y grows upwards, and are converted where the panel needs
 * y to grow downwards. Teardown runs against the order of setup, because the later objects are
 * given references to the earlier ones.
 */
#pragma once

// A pointer layer on a view model, with a panel that only records what it
// is asked, a hand-moved pointer and hand-started drags, on the virtual
// clock.

#include "core/settings/IslandSettings.h"
#include "island/drop/IslandDropController.h"
#include "island/geometry/IslandPointerGeometry.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/pointer/IslandPointerHost.h"
#include "island/pointer/IslandPointerTracker.h"
#include "platform/ScreenDescription.h"
#include "platform/testing/FakeDragSessionMonitor.h"
#include "platform/testing/FakePointerMonitor.h"
#include "platform/testing/RecordingSendToDevice.h"
#include "view_model_support.h"

// The fields are public on purpose: a test sets the state that the pointer layer will ask for next
// and reads back what it requested. The view model and the pointer are only referenced, so both
// must outlive the host.
class RecordingPointerHost final : public IslandPointerHost {
public:
    RecordingPointerHost(IslandViewModel &vm, FakePointerMonitor &pointer) : m_vm(vm), m_pointer(pointer) {}

    IslandViewModel &viewModel() override { return m_vm; }
    QRectF panelFrame() override { return frame; }
    bool hasPanel() override { return panelExists; }
    bool isPanelVisible() override { return visible; }
    bool usesFloatingPillOutline() override { return floatingPill; }
    QPointF pointerLocation() override { return space.fromQt(m_pointer.position()); }
    ScreenCoordinateSpace coordinateSpace() override { return space; }
    bool hasAttachedSheet() override { return sheet; }
    // Top-centred under the screen's top edge, like the panel.
    QRectF panelRect(QSizeF size) override
    {
        // The rectangle's y is its lower edge, as y grows upwards. The default envelope of 1200 by
        // 500 gives x = 960 - 600 = 360 and y = 1080 - 500 = 580, with the upper edge at 1080.
        return QRectF(screenCentreX - size.width() / 2, screenTop - size.height(), size.width(), size.height());
    }
    void applyPanelFrame(const QRectF &f, bool, bool) override
    {
        // Both flags are ignored: the new frame holds from here on, so a test need not wait for an
        // animation before reading it.
        frame = f;
        ++frameApplications;
    }
    void setPanelFrameToCurrentEnvelope(bool) override
    {
        frame = panelRect(envelope);
        ++envelopeResets;
    }
    // Only the requested delay is kept. No visibility check follows by itself, so a test compares
    // this list with the delays it expects.
    void schedulePanelVisibilityReconciliation(double delay) override { reconciliations.append(delay); }
    void cancelPanelVisibilityReconciliation() override { ++reconciliationCancels; }
    void panelInputRegionChanged() override { ++inputRegionChanges; }

    ScreenCoordinateSpace space{QRectF(0, 0, 1920, 1080)};
    double screenCentreX = 960;
    double screenTop = 1080;
    QSizeF envelope{1200, 500};
    // The initializer passes envelope to panelRect, which reads screenCentreX and screenTop.
    // Members are initialized in the order of declaration, so those three must stay above this
    // line.
    QRectF frame = panelRect(envelope);
    bool panelExists = true;
    bool visible = true;
    bool floatingPill = true;
    bool sheet = false;
    int frameApplications = 0;
    int envelopeResets = 0;
    QList<double> reconciliations;
    int reconciliationCancels = 0;
    int inputRegionChanges = 0;

private:
    IslandViewModel &m_vm;
    FakePointerMonitor &m_pointer;
};

class PointerFixture : public ViewModelFixture {
protected:
    void SetUp() override
    {
        make(false);
        host = std::make_unique<RecordingPointerHost>(vm(), pointer);
        tracker = std::make_unique<IslandPointerTracker>(*host, pointer);
        tracker->observe();
        tracker->installPointerMonitors();
    }
    void TearDown() override
    {
        tracker.reset();
        host.reset();
    }

    // Moves the pointer to `p` (island coordinates) and lets the turn end.
    void moveTo(QPointF p)
    {
        pointer.moveTo(host->space.toQt(p));
        clock.runPending();
    }
    // Clicks at `p` (island coordinates).
    void clickAt(QPointF p, Qt::MouseButton button = Qt::LeftButton)
    {
        pointer.moveTo(host->space.toQt(p));
        // Press and release share one turn, so work that the press leaves pending runs only after
        // the button is up again.
        pointer.press(button);
        pointer.release(button);
        clock.runPending();
    }

    // Worked out from the host's frame at each call, so it follows a frame applied since the last
    // one.
    QRectF capsuleRect() { return IslandPointerGeometry::topCentredRect(host->frame, vm().capsule().compactCapsuleSize()); }
    QPointF capsuleCentre() { return capsuleRect().center(); }
    QRectF shellRect() { return tracker->currentInteractiveShellRect(); }
    // A point well away from the panel.
    QPointF farAway() { return QPointF(100, 100); }

    FakePointerMonitor pointer;
    std::unique_ptr<RecordingPointerHost> host;
    std::unique_ptr<IslandPointerTracker> tracker;
};

// A drop target over the same pointer layer, with a fake shelf import, a
// fake folder prompt and recorded banners.
class DropFixture : public PointerFixture {
protected:
    void SetUp() override
    {
        PointerFixture::SetUp();
        IslandDropController::Environment env;
        env.importFiles = [this](const QList<QUrl> &urls, const FileDataLocation &location, QObject *context,
                                 std::function<void(const FileImportResult &)> done) {
            // The call is recorded at once and its result is chosen now, though delivered later.
            // Queued results are used up from the front; with an empty queue two files give a
            // default result starting with 2.
            imports.append({urls, location});
            // Reported in a later turn, as from another thread.
            const FileImportResult result = importResults.isEmpty() ? FileImportResult{int(urls.size()), {}, {}, false}
                                                                    : importResults.takeFirst();
            Scheduler::instance().nextTurn(context, [done, result] { done(result); });
        };
        env.promptAuthorization = [this](bool useDefault, const FileDataLocation &, bool elevated,
                                         const std::optional<QString> &message) {
            // Unlike the import, the prompt answers within the call. It notes whether the
            // tracker's alert flag is set at this moment. The outcome is not used up and serves
            // later prompts too.
            prompts.append({useDefault, elevated, message, tracker->isPresentingStandaloneAlert()});
            return promptOutcome;
        };
        env.showBanner = [this](const QString &title, const QString &message) { banners.append({title, message}); };
        env.sendToDevice = &sender;
        drop = std::make_unique<IslandDropController>(*host, *tracker, drags, env);
        drop->observe();
        drop->setExpandedShellSize(IslandShellLayout::contentSize(*settings, vm().selectedTopTab()));
    }
    void TearDown() override
    {
        drop.reset();
        PointerFixture::TearDown();
    }

    // A drag event at `p` (island coordinates) carrying `files`.
    IslandDragEvent dragAt(QPointF p, const QStringList &files = {QStringLiteral("/tmp/a.txt")},
                           QStringList formats = {QStringLiteral("text/uri-list")})
    {
        IslandDragEvent e;
        e.formats = formats;
        QList<QUrl> urls;
        for (const QString &f : files)
            urls.append(f.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(f) : QUrl(f));
        // The URLs are handed over only when asked for, and urlReads counts the requests. The list
        // is captured by value, so the event can outlive this call.
        e.readUrls = [this, urls] {
            ++urlReads;
            return urls;
        };
        // Turns an island point into a panel position with y growing downwards. In the default
        // frame (960, 1070) becomes x = 960 - 360 = 600 and y = 580 + 500 - 1070 = 10.
        e.position = QPointF(p.x() - host->frame.x(), host->frame.y() + host->frame.height() - p.y());
        return e;
    }
    // The chooser's target cards in island coordinates.
    QPointF stagingCardCentre() { return cardCentre(true); }
    QPointF sendCardCentre() { return cardCentre(false); }
    QPointF cardCentre(bool staging)
    {
        const QRectF bounds(QPointF(0, 0), host->frame.size());
        const QRectF shell = IslandPointerGeometry::topCentredWidgetRect(bounds, IslandFileDropLayout::chooserShellSize());
        const QRectF card = staging ? IslandFileDropLayout::stagingCardRect(shell) : IslandFileDropLayout::airDropCardRect(shell);
        // The reverse of the conversion in dragAt: a card centre 100 below the panel's top lies at
        // 580 + 500 - 100 = 980. While the frame stays the same, dragAt leads back to the same
        // spot.
        return QPointF(host->frame.x() + card.center().x(), host->frame.y() + host->frame.height() - card.center().y());
    }
    // Starts a drag session and brings it over the capsule until the
    // chooser is fully shown.
    void openChooserOverCapsule(const QStringList &files = {QStringLiteral("/tmp/a.txt")})
    {
        drags.beginDrag();
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(drop->updateFileDrop(dragAt(capsuleCentre(), files)));
        advance(2);
        ASSERT_TRUE(vm().fileDrop().isFileDropChooserVisible());
    }
    void authorize()
    {
        FileDataLocation location = FileDataLocation::defaultLocation();
        location.bookmark = QByteArray("/home/user/Documents");
        settings->home().setFileDataLocation(location);
    }

    struct Import {
        QList<QUrl> urls;
        FileDataLocation location;
    };
    // Filled from a braced list in the prompt callback, so the order of these members must match
    // the order there.
    struct Prompt {
        bool useDefault = false;
        bool elevated = false;
        std::optional<QString> message;
        bool modalFlagSet = false;
    };
    struct Banner {
        QString title;
        QString message;
    };

    FakeDragSessionMonitor drags;
    RecordingSendToDevice sender;
    // Declared after drags and sender, so it is destroyed before them even if TearDown has not
    // reset it.
    std::unique_ptr<IslandDropController> drop;
    QList<Import> imports;
    QList<FileImportResult> importResults;
    QList<Prompt> prompts;
    FileDataLocationAuthorizer::Outcome promptOutcome;
    QList<Banner> banners;
    int urlReads = 0;
};
