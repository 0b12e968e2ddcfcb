#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "core/settings/IslandPanelModule.h"
#include "kit/HoverTracking.h"
#include "settingswindow/SettingsPages.h"

class AnimatedValue;
class AppButton;
class AppleSettingsIconBadge;
class AppSwitch;
class HomeModuleOrderSheet;
class KitTextLabel;
class QGridLayout;

// The small "配置" / "来源" capsule of a card.
class WidgetSettingsButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit WidgetSettingsButton(const QString &label, QWidget *parent = nullptr);
    void setCardEnabled(bool enabled);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_cardEnabled = true;
};

// One card kind: badge, title, description, an optional settings button and
// a switch. The switch only asks for a flip; the shown state always comes
// back through setCardEnabled().
class WidgetOptionCard final : public HoverTracking<QWidget> {
    Q_OBJECT
public:
    WidgetOptionCard(SettingsWidget widget, bool enabled, std::function<void()> onToggle,
                     std::function<void()> onSettings, QWidget *parent = nullptr);

    SettingsWidget widget() const { return m_widget; }
    bool isCardEnabled() const { return m_enabled; }
    void setCardEnabled(bool enabled);

    AppSwitch *toggle() const { return m_switch; }
    WidgetSettingsButton *settingsButton() const { return m_settingsButton; }
    QColor badgeColor() const;
    // The fill and border width at rest in the current state.
    QColor baseFill() const;
    double borderWidth() const;
    // 0 (off) … 1 (on): the drawn state, which springs to a new state
    // (settingsStandard; at once with reduce motion).
    double stateProgress() const;
    const AnimatedValue &stateMotion() const { return *m_state; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fillFor(bool enabled) const;

    SettingsWidget m_widget;
    bool m_enabled;
    AnimatedValue *m_state;
    AppleSettingsIconBadge *m_badge;
    KitTextLabel *m_title;
    WidgetSettingsButton *m_settingsButton = nullptr;
    AppSwitch *m_switch;
};

// The home page's card switches: the header with the count and "调整顺序",
// and a grid of one card per kind (one column compact, two otherwise). The
// section stores nothing; it acts through its callbacks and shows what its
// sources report.
class HomeResponsiveWidgetsSection final : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        QList<SettingsWidget> widgets;
        std::function<QList<IslandPanelModule>()> orderedModules;
        std::function<int()> enabledCount;
        std::function<bool(SettingsWidget)> isWidgetEnabled;
        std::function<void(SettingsWidget)> onToggle;
        std::function<void(SettingsWidget)> onSettings;
        std::function<void(IslandPanelModule, IslandPanelModule)> onMoveModule;
        std::function<void(IslandPanelModule, int)> onStepModule;
    };

    explicit HomeResponsiveWidgetsSection(Sources sources, QWidget *parent = nullptr);
    ~HomeResponsiveWidgetsSection() override;

    // Reads the sources again (after an outside change); writes nothing.
    void refresh();

    int columnCount() const { return m_columns; }
    int rowCount() const;
    QString countText() const;
    AppButton *orderButton() const { return m_orderButton; }
    const QList<WidgetOptionCard *> &cards() const { return m_cards; }
    // The cell at (row, column): a card or a transparent filler.
    QWidget *cellAt(int row, int column) const;
    HomeModuleOrderSheet *orderSheet() const;
    void showOrderSheet();

protected:
    bool event(QEvent *event) override;

private:
    void layoutGrid();

    Sources m_sources;
    KitTextLabel *m_count;
    AppButton *m_orderButton;
    QWidget *m_grid;
    QGridLayout *m_gridLayout;
    QList<WidgetOptionCard *> m_cards;
    QList<QWidget *> m_fillers;
    int m_columns = 0;
    QPointer<HomeModuleOrderSheet> m_sheet;
};
