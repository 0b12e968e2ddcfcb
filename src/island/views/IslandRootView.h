#pragma once

#include "island/capsule/CompactCapsuleContentView.h"
#include "island/views/ExpandedIslandView.h"
#include "island/views/IslandRootViewState.h"
#include "island/views/IslandShellGeometry.h"
#include "island/views/IslandShellPainter.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class FileDropChooser;
class IslandPanelWindow;
class IslandSettings;
class IslandShellPresentation;
class IslandViewModel;
class QMenu;

// The one view the island panel hosts (and the settings preview shows): the
// shell that morphs between the capsule and the open island, painted from
// the shell geometry, with the capsule's content and, while mounted, the
// expanded island inside it. It owns the root view's state (the providers
// and their rule, the capsule's mode) and the shell's presentation (the
// animations of the view model's values).
//
// Clicks: on the collapsed capsule they open the island when the user opens
// it by clicking; anywhere else on the panel outside the island's content
// they collapse it (unless pinned or choosing a file-drop target). A
// secondary click on the open island shows the island's menu.
//
// Given a panel, it hands the panel the island's hit area (the outline, or
// the whole content frame while content overflows) and its outline on every
// change, so clicks beside the island reach the windows behind it.
class IslandRootView final : public QWidget {
    Q_OBJECT
public:
    IslandRootView(IslandViewModel &viewModel, IslandSettings &settings,
                   const IslandRootViewSamples &samples = IslandRootViewSamples(),
                   std::optional<IslandPreviewOverride> previewOverride = std::nullopt,
                   const IslandRootViewSources &sources = IslandRootViewSources(), QWidget *parent = nullptr);
    ~IslandRootView() override;

    IslandRootViewState &state() const { return *m_state; }
    IslandShellPresentation &presentation() const { return *m_presentation; }
    IslandViewModel &viewModel() const { return m_viewModel; }
    IslandSettings &settings() const { return m_settings; }

    // The panel the view is shown on (not owned): cut to the outline, it
    // shows what lies beyond only under a compositing manager.
    void setShownOn(IslandPanelWindow *panel);
    // As setShownOn, and the panel receives the hit area and the outline.
    void setPanel(IslandPanelWindow *panel);
    // Extra area that takes clicks and drops (a drag in progress), added to
    // the hit area handed to the panel.
    void setAdditionalInputShape(const QPainterPath &shape);

    // The capsule's content (side icons around the camera, or the camera
    // alone), laid over the capsule.
    CompactCapsuleContentView *compactContent() const { return m_compactContent; }
    ExpandedIslandView *expandedIsland() const { return m_expanded; }
    // The file-drop chooser's surfaces (shown while files are dragged over
    // the island), built on first use: when the chooser opens, or ahead of
    // need by prepareDeferredParts.
    FileDropChooser *fileDropChooser();
    // Builds the parts the view leaves out of its first frame (the
    // file-drop chooser), for the application to call once it is idle.
    void prepareDeferredParts();

    // The shell's geometry now, in this view's coordinates.
    IslandShellGeometry::Frame currentFrame() const;
    // Where the window is cut to: the shell's outline, or the file-drop
    // chooser's while it shows.
    QPainterPath outlineShape() const;
    QPainterPath hitShape() const;

    // The island's menu for a secondary click now; nullptr when it has no items.
    QMenu *makeContextMenu();

signals:
    // The hit area or the outline changed.
    void shapesChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window's shape while the file-drop chooser shows.
    static QPainterPath fileDropChooserShape(const FileDropChooser &chooser);
    void presentationChanged();
    void applyPresentation();
    void watchWindow();
    void hideCapsuleToolTipUnlessCollapsed();
    void feedCompactContent();
    void mountExpandedIslandIfNeeded();
    void layoutChildren(const IslandShellGeometry::Frame &frame);
    void pushShapes();
    // Whether the screen shows nothing of the shell beyond `frame`'s
    // outline: the panel is cut to it (no content overflows and the
    // file-drop chooser is away), but for the one device pixel all round a
    // compositing manager keeps.
    bool screenCutsToOutline(const IslandShellGeometry::Frame &frame) const;
    // The chrome as the screen shows it (`frame` is the one drawn).
    IslandShellPainter::Chrome chrome(const IslandShellGeometry::Frame &frame) const;
    // The file-drop chooser while the view model shows it (built then if
    // not yet, also when the window's shape is asked for while the view
    // model announces the opening), else nullptr.
    FileDropChooser *shownFileDropChooser() const;

    IslandViewModel &m_viewModel;
    IslandSettings &m_settings;
    std::unique_ptr<IslandRootViewState> m_state;
    IslandShellPresentation *m_presentation;
    QPointer<IslandPanelWindow> m_panel;
    QPointer<IslandPanelWindow> m_shownOn;
    QPainterPath m_additionalInputShape;
    QPointer<CompactCapsuleContentView> m_compactContent;
    QPointer<ExpandedIslandView> m_expanded;
    // Holds the expanded view and clips it to the outline. It is framed to
    // the outline's bounds: a widget given a new mask repaints all of its
    // rectangle outside the mask on its parent, which for the expanded
    // view's whole column was most of the panel on every frame of a motion.
    QPointer<QWidget> m_expandedClip;
    // The expanded island's pages kept between openings.
    QWidget *m_pageShelf = nullptr;
    QRect m_expandedColumn; // the expanded view's rectangle in this view
    // While the file-drop chooser fades the open island out, the island is
    // drawn from a picture taken as the fade began (its pages hold graphics
    // effects of their own, which cannot be drawn inside an opacity effect).
    QPointer<QWidget> m_expandedFade;
    FileDropChooser *m_fileDropChooser = nullptr;
    // The view model's file-drop opening trigger while no chooser was
    // built: a chooser built as the chooser opens plays that opening.
    int m_restingFileDropTrigger = 0;
    QPainterPath m_lastHitShape;
    QPainterPath m_lastOutline;
    // The clip's mask and the outline it was made from (in the clip).
    QPointer<QWidget> m_maskedView;
    QPainterPath m_maskOutline;
    QString m_capsuleToolTip; // the capsule's tooltip last shown
    bool m_pressOnShell = false;
    bool m_pressOnBackground = false;
    bool m_updatePending = false;
    bool m_layoutAtFrameEnd = false;
    TaskSlot m_layoutTask;
    QPointer<QWidget> m_watchedWindow;
    QRect m_lastPaintRect;
    // What the shell was last drawn from: the same paints the same pixels.
    struct ShellPaint {
        QPainterPath outline;
        QRectF shellRect;
        QRectF contentRect;
        QSizeF shellSize;
        IslandShellPainter::Chrome chrome;
        QRgb fill = 0;
        bool cutToOutline = false;
        friend bool operator==(const ShellPaint &, const ShellPaint &) = default;
    };
    std::optional<ShellPaint> m_lastShellPaint;
};
