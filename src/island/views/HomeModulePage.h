#pragma once

#include "island/views/MediaModuleController.h"

#include <QPointer>
#include <QWidget>

#include <utility>

#include "launcher/quickapps/QuickAppsCardView.h"

class EmptyModulesView;
class ExpandedIslandView;
class ModuleCardSlot;
class ModuleRowDragGesture;
class ModuleRowView;

// The home tab's page: the module row inset 24 points at the sides, with
// each module's content built into its slot. The weather card reads the
// root view's weather provider; the quick-apps, shortcuts and mirror cards
// show the stores and cameras of the root view's page services. Cards whose
// features are not here yet, or whose store or camera the services lack,
// keep an empty slot.
class HomeModulePage final : public QWidget {
    Q_OBJECT
public:
    explicit HomeModulePage(ExpandedIslandView &island, QWidget *parent = nullptr);
    ~HomeModulePage() override;

    ModuleRowView *row() const { return m_row; }
    ModuleRowDragGesture *dragGesture() const { return m_dragGesture; }
    // The card shown instead of the row while every module is off.
    EmptyModulesView *emptyView() const { return m_emptyView; }
    // The expanded island's reveal progress (0…1), for the row or the empty card.
    void setContentRevealProgress(double progress);
    // The media card's controller while the media module is on.
    MediaModuleController *mediaController() const { return m_mediaController; }
    // The alert's message for a quick app whose application is gone.
    static QString unavailableAppMessage(const QString &name);
    // The alert (title, message) for a quick app that did not start: its
    // entry gone, its program missing, or its Exec line unreadable.
    static std::pair<QString, QString> unavailableAppAlert(const QuickAppItem &item);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutRow();
    QWidget *makeContent(ModuleCardSlot &slot);
    QWidget *makeWeatherContent(ModuleCardSlot &slot);
    QWidget *makeMediaContent(ModuleCardSlot &slot);
    QWidget *makeMirrorContent(ModuleCardSlot &slot);
    QWidget *makeImageCardContent();
    QWidget *makeQuickAppsContent();

    ExpandedIslandView &m_island;
    ModuleRowView *m_row = nullptr;
    QPointer<QuickAppsCardView> m_quickAppsCard;
    EmptyModulesView *m_emptyView = nullptr;
    ModuleRowDragGesture *m_dragGesture = nullptr;
    QPointer<MediaModuleController> m_mediaController;
};
