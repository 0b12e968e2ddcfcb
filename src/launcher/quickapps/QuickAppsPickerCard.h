#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "launcher/ApplicationItem.h"
#include "kit/AppButton.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/SettingsSectionCard.h"

class AppButton;
class EmptyStateView;
class KitTextLabel;
class PillSegmentedControl;
class QAbstractButton;
class QLineEdit;
class QVBoxLayout;
class QuickAppsSettingsModel;

// The picker's grid of application cards, drawn in one widget so that a
// list of hundreds of applications costs only the cards in view. A click
// on a card (or its switch) adds or removes the application; blocked cards
// (the shelf is full) take no clicks.
class QuickAppsPickerGrid final : public QWidget {
    Q_OBJECT
public:
    static constexpr double cardHeight = 52;
    static constexpr double spacing = 8;
    static constexpr double horizontalPadding = 14;
    static constexpr double verticalPadding = 12;

    explicit QuickAppsPickerGrid(QuickAppsSettingsModel &model, QWidget *parent = nullptr);

    void setApplications(QList<ApplicationItem> applications, QHash<QString, int> slotMap, bool limitReached);
    void setColumns(int columns);
    int columns() const { return m_columns; }
    const QList<ApplicationItem> &applications() const { return m_applications; }

    QRectF cardRect(int index) const;
    std::optional<int> cardAt(const QPointF &point) const;
    // What card `index` shows.
    std::optional<int> slotNumber(int index) const;
    bool isBlocked(int index) const;
    QString subtitle(int index) const;
    double cardOpacity(int index) const { return isBlocked(index) ? 0.45 : 1.0; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void paintCard(QPainter &p, int index);

    QuickAppsSettingsModel &m_model;
    QList<ApplicationItem> m_applications;
    QList<ApplicationItem> m_missingIcons; // painted without an icon yet
    QHash<QString, int> m_slotMap;
    bool m_limitReached = false;
    int m_columns = 2;
    std::optional<int> m_hovered;
    std::optional<int> m_pressed;
};

// The application picker card "本机应用": search, the all/pinned filter,
// then the loading row, the grid or an empty state.
class QuickAppsPickerCard final : public SettingsSectionCard {
    Q_OBJECT
public:
    explicit QuickAppsPickerCard(QuickAppsSettingsModel &model, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QAbstractButton *clearSearchButton() const { return m_clear; }
    KitTextLabel *countLabel() const { return m_count; }
    PillSegmentedControl *filterControl() const { return m_filter; }
    QuickAppsPickerGrid *grid() const { return m_grid; }
    QWidget *loadingRow() const { return m_loading; }
    // Null unless the empty state shows.
    EmptyStateView *emptyState() const;
    // The empty state's "显示全部" (null when it has none).
    AppButton *showAllButton() const { return m_showAll; }
    bool usesThreePickerColumns() const { return m_threeColumns; }
    // The measured content width (the card's width − 28).
    void applyMeasuredWidth(double contentWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QuickAppsSettingsModel &m_model;
    QLineEdit *m_search = nullptr;
    QAbstractButton *m_clear = nullptr;
    KitTextLabel *m_count = nullptr;
    PillSegmentedControl *m_filter = nullptr;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_loading = nullptr;
    QuickAppsPickerGrid *m_grid = nullptr;
    QWidget *m_emptyHolder = nullptr;
    QPointer<EmptyStateView> m_empty;
    QPointer<AppButton> m_showAll;
    bool m_threeColumns = false;
    std::optional<std::pair<int, bool>> m_emptyShape; // filter, has button
};
