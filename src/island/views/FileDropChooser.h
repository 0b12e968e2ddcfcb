#pragma once

#include "island/geometry/IslandFileDropLayout.h"
#include "island/geometry/IslandTopTab.h"
#include "island/views/IslandShellGeometry.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class AnimatedValue;
class FileDropTargetCard;
class IslandContentMaterialization;
class IslandOpeningKeyframeAnimator;
class IslandSettings;
class IslandViewModel;
class PinButton;
class SettingsButton;
class TopTabButton;

// The outline behind the file-drop chooser: grown by the opening keyframes
// from the shell the drag began on to the chooser's 560 × 176 outline (or,
// without keyframes, the view model's own size and morph), in the notch or
// pill style, always with its chrome and shadow. Takes no clicks.
//
// A new surface starts from the view model's opening trigger, or from
// `restingTrigger`, the one its host saw before the chooser opened: a
// surface made as the chooser opens plays that opening from its start, as
// one made earlier does.
class FileDropShellSurface final : public QWidget {
    Q_OBJECT
public:
    FileDropShellSurface(IslandViewModel &viewModel, IslandSettings &settings, QWidget *parent = nullptr,
                         std::optional<int> restingTrigger = std::nullopt);
    ~FileDropShellSurface() override;

    // The outline's size and morph progress drawn now.
    QSizeF shellSize() const;
    double morphProgress() const;
    IslandShellVisualStyle visualStyle() const;
    IslandOpeningKeyframeAnimator &animator() const { return *m_animator; }
    // The outline in this widget's coordinates.
    QPainterPath outline() const;
    // The outline once the opening has settled (the full chooser, in the
    // current style), in this widget's coordinates.
    QPainterPath settledOutline() const;

    // Places the surface in a host `hostWidth` wide (top-centred).
    void place(double hostWidth);

signals:
    // The outline may have moved (its size, morph or style changed).
    void outlineChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void followTrigger();

    IslandViewModel &m_viewModel;
    IslandSettings &m_settings;
    IslandOpeningKeyframeAnimator *m_animator;
    AnimatedValue *m_width;
    AnimatedValue *m_height;
    AnimatedValue *m_morph;
};

// What the file-drop chooser shows inside its outline: the top bar (tabs,
// pin and settings) and the two target cards, clipped to the chooser's
// notch outline in either style. The view model steps the reveal: one item
// shows the top bar, two the staging card, three the send card; hidden
// items rise from 97 % and 5 points lower (or only fade under reduce
// motion) and take no clicks. The hovered target and the dragged item's
// name come from the view model.
class FileDropChooserContent final : public QWidget {
    Q_OBJECT
public:
    static constexpr double topBarHeight = 30;
    static constexpr double topBarTrailingPadding = 18;
    static constexpr double topBarSpacing = 8;

    FileDropChooserContent(IslandViewModel &viewModel, IslandSettings &settings, QWidget *parent = nullptr);
    ~FileDropChooserContent() override;

    std::function<void()> onOpenSettings;

    FileDropTargetCard *card(IslandFileDropTarget target) const;
    QWidget *topBar() const { return m_topBar; }
    TopTabButton *tabButton(IslandTopTab tab) const { return m_tabs[std::size_t(tab)]; }
    PinButton *pinButton() const { return m_pin; }
    SettingsButton *settingsButton() const { return m_settings; }
    IslandContentMaterialization *materialization(int item) const { return m_reveals[std::size_t(item)]; }
    // The chooser outline the content is clipped to (560 × 176).
    static QPainterPath clipPath();

    // Places the content in a host `hostWidth` wide (top-centred).
    void place(double hostWidth);

private:
    void sync();
    void followReveal();
    void layoutTopBar();

    IslandViewModel &m_viewModel;
    IslandSettings &m_islandSettings;
    QWidget *m_topBar = nullptr;
    std::array<TopTabButton *, 4> m_tabs{};
    PinButton *m_pin = nullptr;
    SettingsButton *m_settings = nullptr;
    FileDropTargetCard *m_staging = nullptr;
    FileDropTargetCard *m_airDrop = nullptr;
    std::array<IslandContentMaterialization *, 3> m_reveals{};
    AnimatedValue *m_opacity;
};

// The file-drop chooser of the root view: both surfaces, shown while the
// view model shows the chooser and kept above the island's other content.
// `restingTrigger` as for the outline.
class FileDropChooser final : public QObject {
    Q_OBJECT
public:
    FileDropChooser(IslandViewModel &viewModel, IslandSettings &settings, QWidget *host,
                    std::optional<int> restingTrigger = std::nullopt);
    ~FileDropChooser() override;

    FileDropShellSurface *shell() const { return m_shell; }
    FileDropChooserContent *content() const { return m_content; }
    bool isVisible() const;

    // Lays both out for the host's width and raises them while shown.
    void layout();

private:
    IslandViewModel &m_viewModel;
    QPointer<QWidget> m_host;
    QPointer<FileDropShellSurface> m_shell;
    QPointer<FileDropChooserContent> m_content;
};
