#pragma once

#include "island/views/MediaModuleController.h"

#include <QPointer>
#include <QWidget>

#include "launcher/quickapps/QuickAppsCardView.h"

class ExpandedIslandView;
class ModuleCardSlot;
class ModuleRowView;

// The home tab's page: the module row inset 24 points at the sides, with
// each module's content built into its slot. The weather card reads the
// root view's weather provider; cards whose features are not here yet keep
// an empty slot.
class HomeModulePage final : public QWidget {
    Q_OBJECT
public:
    explicit HomeModulePage(ExpandedIslandView &island, QWidget *parent = nullptr);
    ~HomeModulePage() override;

    ModuleRowView *row() const { return m_row; }
    // The media card's controller while the media module is on.
    MediaModuleController *mediaController() const { return m_mediaController; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRow();
    QWidget *makeContent(ModuleCardSlot &slot);
    QWidget *makeWeatherContent(ModuleCardSlot &slot);
    QWidget *makeMediaContent(ModuleCardSlot &slot);
    QWidget *makeMirrorContent(ModuleCardSlot &slot);
    QWidget *makeQuickAppsContent();

    ExpandedIslandView &m_island;
    ModuleRowView *m_row = nullptr;
    QPointer<QuickAppsCardView> m_quickAppsCard;
    QPointer<MediaModuleController> m_mediaController;
};
