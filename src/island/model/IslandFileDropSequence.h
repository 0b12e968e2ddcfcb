#pragma once

#include "island/model/IslandModelTypes.h"
#include "island/model/MotionTask.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class IslandFileDropHost;

// The file-drop chooser's sequence, owned by its IslandViewModel (which it
// reaches only through `IslandFileDropHost`): a drag
// over the island opens the chooser over the capsule or the open island
// and reveals its items one by one; the end of the drag closes it back to
// the capsule (or leaves it while pinned); a drag that comes back while it
// closes grows it again; choosing a tab restores the open island from it.
//
// Its published members (`isFileDropChooserVisible` … `fileDropRestorationTarget`
// in `IslandViewModel::Property`) are the view model's like any other:
// announced with the view model's other changes of the same step, with the
// view model's `propertyChanged()` and `lastAnimation()`, and with the
// change signals below.
//
// Main thread only.
class IslandFileDropSequence : public QObject {
    Q_OBJECT
public:
    explicit IslandFileDropSequence(IslandFileDropHost &host);

    // ---- published state -------------------------------------------------
    bool isFileDropChooserVisible() const { return m_isFileDropChooserVisible; }
    std::optional<IslandFileDropTarget> fileDropHoverTarget() const { return m_fileDropHoverTarget; }
    std::optional<QString> fileDropPreviewName() const { return m_fileDropPreviewName; }
    QSizeF fileDropShellSize() const { return m_fileDropShellSize; }
    double fileDropShellMorphProgress() const { return m_fileDropShellMorphProgress; }
    QSizeF fileDropOpeningSourceSize() const { return m_fileDropOpeningSourceSize; }
    double fileDropOpeningSourceMorphProgress() const { return m_fileDropOpeningSourceMorphProgress; }
    QSizeF fileDropShellCanvasSize() const { return m_fileDropShellCanvasSize; }
    int fileDropOpeningAnimationTrigger() const { return m_fileDropOpeningAnimationTrigger; }
    bool usesFileDropOpeningKeyframes() const { return m_usesFileDropOpeningKeyframes; }
    double fileDropContentOpacity() const { return m_fileDropContentOpacity; }
    int fileDropVisibleItemCount() const { return m_fileDropVisibleItemCount; }
    double fileDropSourceShellOpacity() const { return m_fileDropSourceShellOpacity; }
    std::optional<IslandTopTab> fileDropRestorationTarget() const { return m_fileDropRestorationTarget; }

    // ---- the drag ------------------------------------------------------------------
    void beginFileDrop(const std::optional<QString> &previewName);
    void updateFileDropTarget(std::optional<IslandFileDropTarget> target);
    void finishFileDropInteraction();

    // ---- the island's requests ---------------------------------------------------
    // The chooser closes back to the capsule (the pin was released).
    void dismissFileDropChooser();
    // A tab was chosen: the open island is restored from the chooser.
    void restoreIslandFromFileDrop(IslandTopTab tab);
    // The island was switched off: nothing runs. `assignClosedForIslandDisabled`
    // then clears the chooser inside the view model's step.
    void resetForIslandDisabled();
    void assignClosedForIslandDisabled();

signals:
    void isFileDropChooserVisibleChanged();
    void fileDropHoverTargetChanged();
    void fileDropPreviewNameChanged();
    void fileDropShellSizeChanged();
    void fileDropShellMorphProgressChanged();
    void fileDropOpeningSourceSizeChanged();
    void fileDropOpeningSourceMorphProgressChanged();
    void fileDropShellCanvasSizeChanged();
    void fileDropOpeningAnimationTriggerChanged();
    void usesFileDropOpeningKeyframesChanged();
    void fileDropContentOpacityChanged();
    void fileDropVisibleItemCountChanged();
    void fileDropSourceShellOpacityChanged();
    void fileDropRestorationTargetChanged();

private:
    using Self = QPointer<IslandFileDropSequence>;

    void resumeFileDropChooser();
    void loadFileDropContent(MotionTask *task, int generation, std::function<void(bool)> answer);
    void revealFileDropItem(MotionTask *task, int generation, int item, std::function<void(bool)> answer);
    double fileDropOpeningTime() const;
    double fileDropResumeTime() const;
    // Clears the hover target and the preview name inside the current step.
    void clearDragDetails();

    // Frees the file-drop slot when it still holds `task`: a file-drop
    // sequence that stops on a stale generation frees its slot, so that a
    // later drag is not taken for an opening still under way.
    static std::function<void()> taskEnd(Self self, MotionTask *task);
    // The sequence still counts after a wait: the view model exists and the
    // task is current; otherwise the task's slot is freed.
    static bool goesOn(const Self &self, MotionTask *task, int generation);
    // The chooser is still shown by the task of `generation`.
    bool isShownBy(const MotionTask &task, int generation) const;

    IslandFileDropHost &m_host;
    bool m_isFileDropChooserVisible = false;
    std::optional<IslandFileDropTarget> m_fileDropHoverTarget;
    std::optional<QString> m_fileDropPreviewName;
    QSizeF m_fileDropShellSize{560, 176};
    double m_fileDropShellMorphProgress = 1;
    QSizeF m_fileDropOpeningSourceSize{560, 176};
    double m_fileDropOpeningSourceMorphProgress = 1;
    QSizeF m_fileDropShellCanvasSize{560, 176};
    int m_fileDropOpeningAnimationTrigger = 0;
    bool m_usesFileDropOpeningKeyframes = false;
    double m_fileDropContentOpacity = 1;
    int m_fileDropVisibleItemCount = 0;
    double m_fileDropSourceShellOpacity = 0;
    std::optional<IslandTopTab> m_fileDropRestorationTarget;

    MotionTaskSlot m_fileDropTransitionTask;
    bool m_isFileDropDismissing = false;
    bool m_pendingFileDropDismissal = false;
};
