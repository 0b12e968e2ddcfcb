#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

class ActivitySpinner;

// The floating new-reminder panel's look: always dark, with fixed white
// and black opacities whatever the desktop's appearance.
namespace ReminderPanelLook {
inline constexpr double chipHeight = 30;
inline constexpr double dateChipWidth = 126;
inline constexpr double timeChipWidth = 92;
inline constexpr double locationChipWidth = 128;
inline constexpr double chipMargin = 11;
inline constexpr double dateListPopoverWidth = 290;
inline constexpr double timeListPopoverWidth = 250;
inline constexpr double calendarPopoverWidth = 226;

// The system font in its rounded design.
QFont rounded(double size, QFont::Weight weight);
QFont plain(double size, QFont::Weight weight);
// Forces the dark scheme on a window's widgets (palette and environment).
void applyDarkScheme(QWidget *root);
} // namespace ReminderPanelLook

// The capsule button style of the panel's footer.
struct ReminderPanelButtonStyle {
    enum class Kind { primary, secondary };
    Kind kind = Kind::secondary;
    bool isEnabled = true;

    double fillOpacity(bool pressed) const;
    double textOpacity() const { return isEnabled ? 0.94 : 0.38; }
};

// "取消" and "添加": a capsule with the label in 13 pt semibold rounded,
// 16 pt side margins, 30 pt high.
class ReminderPanelButton final : public QAbstractButton {
    Q_OBJECT
public:
    ReminderPanelButton(const QString &title, ReminderPanelButtonStyle::Kind kind, QWidget *parent = nullptr);
    ReminderPanelButtonStyle style() const { return {m_kind, isEnabled()}; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReminderPanelButtonStyle::Kind m_kind;
};

// The common capsule of the panel's chips: an icon (11 pt semibold) and a
// one-line title (12 pt semibold rounded) 6 pt apart, 11 pt side margins,
// 30 pt high; a fixed width when `fixedWidth` > 0, else the content's.
class ReminderChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit ReminderChip(const QString &systemName, double fixedWidth = 0, QWidget *parent = nullptr);

    QString systemName() const { return m_systemName; }
    // The text shown, verbatim (elided at the end when it does not fit).
    void setChipTitle(const QString &title);
    QString chipTitle() const { return m_title; }
    void setContentOpacity(double opacity);
    double contentOpacity() const { return m_contentOpacity; }
    // The look of a chip that is on: content 0.92 and fill 0.13 instead of
    // 0.58 and 0.08.
    void setActive(bool active);
    double fillOpacity() const { return m_fillOpacity; }
    void setIconOpacity(double opacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The icon's 12 × 12 box.
    QRectF iconBox() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemName;
    QString m_title;
    double m_fixedWidth;
    double m_contentOpacity = 0.58;
    double m_fillOpacity = 0.08;
    double m_iconOpacity = 1;
};

// The alarm chip: one text; a click flips it; brighter when on.
class ReminderToggleChip final : public ReminderChip {
    Q_OBJECT
public:
    ReminderToggleChip(const QString &systemName, const QString &title, QWidget *parent = nullptr);
    // Shows `on` (does not emit `toggled`).
    void setOn(bool on);
    bool isOn() const { return m_on; }

signals:
    // A click asks for `on`.
    void toggleRequested(bool on);

private:
    bool m_on = false;
};

// The location chip: 128 pt wide, the title dimmed while it is "添加位置";
// while resolving, a small spinner stands in for the icon.
class ReminderLocationChip final : public ReminderChip {
    Q_OBJECT
public:
    explicit ReminderLocationChip(QWidget *parent = nullptr);
    static QString placeholderTitle() { return QStringLiteral("添加位置"); }
    void setState(const QString &title, bool isResolving);
    bool isResolving() const { return m_resolving; }
    ActivitySpinner *spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    ActivitySpinner *m_spinner;
    bool m_resolving = false;
};
