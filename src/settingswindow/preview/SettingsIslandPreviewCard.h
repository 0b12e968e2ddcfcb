#pragma once

#include "island/views/IslandRootViewState.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "settingswindow/SettingsPages.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class HomeIslandPreviewSession;
class HomeIslandSimulationCanvas;
class IslandSettings;
class KitTextLabel;
class PillSegmentedControl;
class PreviewDisplayStage;
class QAbstractButton;
class QVBoxLayout;
class SettingsEditorModel;
class SettingsIslandPreviewDriver;
class StableButtonTitle;
struct SideStatusContext;

// The live island preview at the top of the home page: a title, a switch
// between a notched and a plain screen, the preview mode picker (默认, 播放中,
// 展开), the miniature display with the real island running on sample data
// over the user's settings, and a one-line hint. The preview session is made
// the first time the card is shown and released with the card.
class SettingsIslandPreviewCard final : public QWidget {
    Q_OBJECT
public:
    // `sources`: the services the preview island's views reach.
    SettingsIslandPreviewCard(IslandSettings &settings, SettingsEditorModel &model,
                              const SideStatusContext &sampleSideStatusContext,
                              const IslandRootViewSources &sources = {}, QWidget *parent = nullptr);
    ~SettingsIslandPreviewCard() override;

    // Display heights by layout tier (compact, regular, expanded).
    static double displayHeight(SettingsLayoutTier tier);

    // Null until the card was first shown.
    HomeIslandPreviewSession *session() const { return m_session.get(); }
    SettingsIslandPreviewDriver *driver() const { return m_driver; }
    HomeIslandSimulationCanvas *canvas() const { return m_canvas; }
    PreviewDisplayStage *stage() const { return m_stage; }
    PillSegmentedControl *modePicker() const { return m_picker; }
    QAbstractButton *screenShapeButton() const { return m_shapeButton; }
    QString hintText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildPreview();
    void applyTier();
    void updateHint();
    QRectF panelRect() const;

    IslandSettings &m_settings;
    SettingsEditorModel &m_model;
    const SideStatusContext &m_sample;
    IslandRootViewSources m_sources;
    std::unique_ptr<HomeIslandPreviewSession> m_session;
    SettingsIslandPreviewDriver *m_driver = nullptr;
    HomeIslandSimulationCanvas *m_canvas = nullptr;
    PreviewDisplayStage *m_stage = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_titleBlock = nullptr;
    QWidget *m_controls = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QWidget *m_stageHolder = nullptr;
    KitTextLabel *m_hint = nullptr;
    PillSegmentedControl *m_picker = nullptr;
    QAbstractButton *m_shapeButton = nullptr;
    SettingsLayoutTier m_tier = SettingsLayoutTier::regular;
    double m_opacity = 1;
};
