#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "core/settings/SettingsEnums.h"
#include "island/geometry/NotchGeometry.h"
#include "kit/settings/DimVeil.h"

class AppButton;

// One selection card of the general page's pickers: a tile, a title and a
// one-line subtitle, and a check mark when selected. The whole rounded card
// takes the click.
class GeneralSelectionCard final : public QAbstractButton {
    Q_OBJECT
public:
    // Draws the tile into its box for the given selected state.
    using TilePainter = std::function<void(QPainter &, const QRectF &box, bool selected, const QWidget *card)>;

    GeneralSelectionCard(QSizeF tileSize, TilePainter tile, QWidget *parent = nullptr);

    void setTitle(const QString &title, const QFont &selectedFont, const QFont &idleFont);
    void setSubtitle(const QString &subtitle, const QFont &font);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString title() const { return m_title; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF m_tileSize;
    TilePainter m_tile;
    QString m_title;
    QString m_subtitle;
    QFont m_titleSelectedFont;
    QFont m_titleIdleFont;
    QFont m_subtitleFont;
    bool m_selected = false;
};

// "点击展开" and "悬浮展开" side by side. While disabled the row is drawn at
// 0.45 and takes no clicks.
class IslandExpansionModeVisualPicker final : public QWidget {
    Q_OBJECT
public:
    explicit IslandExpansionModeVisualPicker(IslandExpansionMode value, bool isEnabled, QWidget *parent = nullptr);
    void setValue(IslandExpansionMode value);
    IslandExpansionMode value() const { return m_value; }
    void setPickerEnabled(bool enabled);
    GeneralSelectionCard *card(IslandExpansionMode mode) const;
    double drawnOpacity() const { return m_enabled ? 1.0 : DimVeil::dimmedOpacity; }

signals:
    void chosen(IslandExpansionMode mode);

private:
    IslandExpansionMode m_value;
    bool m_enabled = true;
    GeneralSelectionCard *m_click = nullptr;
    GeneralSelectionCard *m_hover = nullptr;
    DimVeil *m_veil = nullptr;
};

// "系统字体" and "圆润字体", each drawn in its own design.
class FontPreferencePickerPreview final : public QWidget {
    Q_OBJECT
public:
    explicit FontPreferencePickerPreview(AppFontPreference value, QWidget *parent = nullptr);
    void setValue(AppFontPreference value);
    AppFontPreference value() const { return m_value; }
    GeneralSelectionCard *card(AppFontPreference preference) const;

signals:
    void chosen(AppFontPreference preference);

private:
    AppFontPreference m_value;
    GeneralSelectionCard *m_system = nullptr;
    GeneralSelectionCard *m_rounded = nullptr;
};

// A miniature screen that shows where the island sits: against a notch,
// on a pill, or floating in the top bar at the chosen horizontal position,
// with a status badge and, when the floating island is off centre, a
// "居中" button. 86 high.
class DisplayPlacementMiniPreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr double viewHeight = 86;

    DisplayPlacementMiniPreview(ScreenCutoutKind kind, double horizontalPosition, bool isEnabled,
                                std::function<void()> onResetCenter, QWidget *parent = nullptr);

    void setState(ScreenCutoutKind kind, double horizontalPosition, bool isEnabled);
    ScreenCutoutKind kind() const { return m_kind; }
    AppButton *centerButton() const { return m_center; }
    bool showsCenterButton() const;

    // Within 0.005 of the middle.
    static bool isCentered(double horizontalPosition);
    static QString statusBadgeText(ScreenCutoutKind kind, double horizontalPosition);
    // The island's centre x in a view `width` wide.
    static double islandCenterX(ScreenCutoutKind kind, double horizontalPosition, double width);
    static QSizeF islandSize(ScreenCutoutKind kind);

    QSize sizeHint() const override { return {360, int(viewHeight)}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF badgeRect() const;
    void placeButton();

    ScreenCutoutKind m_kind;
    double m_position;
    bool m_enabled;
    AppButton *m_center = nullptr;
};
