#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "kit/HoverTracking.h"
#include "kit/settings/SettingsSectionCard.h"
#include "settingswindow/home/HomeSideIconCatalog.h"
#include "status/SideStatusContext.h"

class AnimatedValue;
class AppSettingsToggleRow;
class IslandSettings;
class KitTextLabel;
class QGridLayout;
class SettingsEditorModel;

// One icon of the grid: badge, title, sample text and a trailing mark
// (a check on the edited side's icon, "对侧" on the other side's).
class HomeSideOptionTile final : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    HomeSideOptionTile(SettingsHomeSideIcon item, QString iconName, QString sampleText, QWidget *parent = nullptr);
    SettingsHomeSideIcon item() const { return m_item; }
    const QString &sampleText() const { return m_sample; }
    void setMarks(bool selected, bool onOppositeSide);
    bool isSelected() const { return m_selected; }
    bool isOnOppositeSide() const { return m_opposite; }
    // 0 … 1: how far the selected look is drawn (springs with settingsQuick).
    double selectionProgress() const;
    QSize sizeHint() const override { return {150, 50}; }
    QSize minimumSizeHint() const override { return {90, 50}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsHomeSideIcon m_item;
    QString m_iconName;
    QString m_sample;
    bool m_selected = false;
    bool m_opposite = false;
    bool m_marked = false;
    AnimatedValue *m_selection;
};

// The miniature collapsed capsule: two wings beside a camera mark. Clicking
// a wing chooses the side being edited.
class HomeSideCapsuleStage final : public QWidget {
    Q_OBJECT
public:
    HomeSideCapsuleStage(const SideStatusContext &context, QWidget *parent = nullptr);
    void setState(SettingsHomeSideIcon left, SettingsHomeSideIcon right, HomeSideSlot active);
    QRectF wingRect(HomeSideSlot slot) const;
    // 0 = the left wing is drawn as edited … 1 = the right one (springs).
    double activeProgress() const;
    QSize sizeHint() const override { return {500, 46}; }

signals:
    void wingClicked(HomeSideSlot slot);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintWing(QPainter &painter, HomeSideSlot slot, SettingsHomeSideIcon icon) const;
    QRectF capsuleRect() const;

    SideStatusContext m_context;
    SettingsHomeSideIcon m_left = SettingsHomeSideIcon::none;
    SettingsHomeSideIcon m_right = SettingsHomeSideIcon::none;
    HomeSideSlot m_active = HomeSideSlot::left;
    AnimatedValue *m_activeMotion;
    bool m_hasState = false;
};

// The five category filters and the option count.
class HomeSideCategoryBar final : public QWidget {
    Q_OBJECT
public:
    explicit HomeSideCategoryBar(QWidget *parent = nullptr);
    void setState(HomeSideIconCategory selected, SettingsHomeSideIcon edited);
    QRectF buttonRect(HomeSideIconCategory category) const;
    // Where the selected pill is drawn now (it slides to a new category).
    QRectF selectionRect() const;
    QSize sizeHint() const override;

signals:
    void categoryClicked(HomeSideIconCategory category);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double buttonWidth(HomeSideIconCategory category) const;
    HomeSideIconCategory m_selected = HomeSideIconCategory::featured;
    SettingsHomeSideIcon m_edited = SettingsHomeSideIcon::none;
    AnimatedValue *m_pillX;
    AnimatedValue *m_pillWidth;
    bool m_hasState = false;
};

// The card that edits the capsule's two side icons and their switch. It
// stores nothing: the icons and the switch live in the editor model and the
// settings; its own state is the edited side and the category.
class HomeResponsiveSideIconsCard final : public SettingsSectionCard {
    Q_OBJECT
public:
    HomeResponsiveSideIconsCard(IslandSettings &settings, SettingsEditorModel &model,
                                const SideStatusContext &context, QWidget *parent = nullptr);

    static QString footerText(bool on);
    HomeSideSlot activeSlot() const { return m_activeSlot; }
    HomeSideIconCategory selectedCategory() const { return m_category; }
    void setActiveSlot(HomeSideSlot slot);
    void setSelectedCategory(HomeSideIconCategory category);
    void choose(SettingsHomeSideIcon icon);
    void swapSides();
    void clearActiveSide();

    AppSettingsToggleRow *toggleRow() const { return m_toggleRow; }
    QWidget *editor() const { return m_editor; }
    QWidget *divider() const { return m_divider; }
    QAbstractButton *clearButton() const { return m_clear; }
    QAbstractButton *swapButton() const { return m_swap; }
    HomeSideCapsuleStage *stage() const { return m_stage; }
    HomeSideCategoryBar *categoryBar() const { return m_bar; }
    const QList<HomeSideOptionTile *> &tiles() const { return m_tiles; }
    int gridColumns() const { return m_columns; }
    int gridRows() const;
    QString countText() const;
    QString statusText() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SettingsHomeSideIcon activeSelection() const;
    SettingsHomeSideIcon oppositeSelection() const;
    void refresh();
    void rebuildGrid();
    void applySwitch(bool on);

    IslandSettings &m_settings;
    SettingsEditorModel &m_model;
    SideStatusContext m_context;
    HomeSideSlot m_activeSlot = HomeSideSlot::left;
    HomeSideIconCategory m_category = HomeSideIconCategory::featured;
    AppSettingsToggleRow *m_toggleRow;
    QWidget *m_divider;
    QWidget *m_editor;
    QWidget *m_stageBox;
    QWidget *m_dot = nullptr;
    HomeSideCapsuleStage *m_stage;
    KitTextLabel *m_statusPrefix;
    KitTextLabel *m_statusValue;
    QAbstractButton *m_swap;
    QAbstractButton *m_clear;
    HomeSideCategoryBar *m_bar;
    KitTextLabel *m_count;
    QGridLayout *m_grid;
    QList<HomeSideOptionTile *> m_tiles;
    QList<QWidget *> m_fillers;
    int m_columns = 0;
    std::optional<HomeSideIconCategory> m_builtCategory;
};
