#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "kit/AppButton.h"
#include "kit/HoverTracking.h"
#include "kit/settings/DimVeil.h"
#include "kit/settings/PillSegmentedControl.h"

class AppSwitch;
class KitTextLabel;
class QHBoxLayout;
class QVBoxLayout;

// The rounded tile with a tinted symbol at the start of a settings row:
// 26 × 26, accent symbol at 14 points on the soft accent.
class SettingsRowIconTile final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRowIconTile(const QString &symbol, QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// One setting in a section card: an optional tinted symbol, a title with an
// optional subtitle, and a trailing control (the accessory), with a hover
// highlight, a dimmed disabled state and a hairline divider under it.
//
// The content line is padded 14 left and right and 10 top and bottom and is
// at least 44 high; the label and the accessory are at least 44 apart (a
// flexible gap of at least 20 between two spacings of 12); the accessory
// keeps its own width and the title column narrows and wraps. A disabled
// row is drawn at 45 % opacity and takes no input, its accessory included.
class SettingsRow : public HoverTracking<QWidget> {
    Q_OBJECT
public:
    static constexpr double minimumLineHeight = 44;
    static constexpr double highlightRadius = 9;
    static constexpr double disabledOpacity = DimVeil::dimmedOpacity;

    // `icon` empty: no icon; `subtitle` absent or empty: no subtitle line.
    SettingsRow(const QString &icon, const QString &title, const std::optional<QString> &subtitle, bool isEnabled,
                bool showsDivider, QWidget *accessory, QWidget *parent = nullptr);
    ~SettingsRow() override;

    QString icon() const { return m_icon; }
    QString title() const;
    bool showsDivider() const { return m_showsDivider; }
    QWidget *accessory() const { return m_accessory; }
    KitTextLabel *titleLabel() const { return m_titleLabel; }
    // Null when no subtitle line is shown.
    KitTextLabel *subtitleLabel() const { return m_subtitleLabel; }
    // Replaces the subtitle; absent or empty removes the line.
    void setSubtitle(const std::optional<QString> &subtitle);
    // Where the divider starts: 50 with an icon, 14 without.
    double dividerLeadingInset() const;
    // The opacity the row and its accessory are drawn at: 1, or 0.45 while
    // disabled.
    double drawnOpacity() const;
    // The highlight is shown (hovered and enabled).
    bool showsHighlight() const { return isHovering() && isEnabled(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateDimming();

    QString m_icon;
    bool m_showsDivider = false;
    QWidget *m_accessory = nullptr;
    QWidget *m_veil = nullptr;
    KitTextLabel *m_titleLabel = nullptr;
    KitTextLabel *m_subtitleLabel = nullptr;
    QVBoxLayout *m_textColumn = nullptr;
};

// A settings row whose accessory is a switch. The value belongs to the
// caller: `setOn()` shows it; a flip by the user is reported by `toggled()`.
class AppSettingsToggleRow final : public SettingsRow {
    Q_OBJECT
public:
    AppSettingsToggleRow(const QString &icon, const QString &title, const std::optional<QString> &subtitle,
                         bool isEnabled, bool showsDivider, bool isOn, QWidget *parent = nullptr);

    bool isOn() const;
    void setOn(bool on);
    AppSwitch *toggle() const { return m_switch; }

signals:
    void toggled(bool isOn);

private:
    AppSwitch *m_switch = nullptr;
};

// A settings row whose accessory is one button (`actionTitle`, drawn in the
// given role, not selected) that runs `action`.
class SettingsActionRow final : public SettingsRow {
    Q_OBJECT
public:
    SettingsActionRow(const QString &icon, const QString &title, const std::optional<QString> &subtitle,
                      const QString &actionTitle, bool isEnabled, bool showsDivider, AppButtonRole role,
                      std::function<void()> action, QWidget *parent = nullptr);

    AppButton *button() const { return m_button; }

private:
    AppButton *m_button = nullptr;
};

// A settings row whose accessory is a pill segmented control. The selection
// belongs to the caller: `setSelection()` shows it; a press is reported by
// `selectionWritten()`.
class SettingsSegmentedRow final : public SettingsRow {
    Q_OBJECT
public:
    SettingsSegmentedRow(const QString &icon, const QString &title, const std::optional<QString> &subtitle,
                         const QList<QVariant> &options, PillSegmentedControl::TitleFunction optionTitle,
                         bool isEnabled, bool showsDivider, const QVariant &selection, QWidget *parent = nullptr);

    PillSegmentedControl *control() const { return m_control; }
    QVariant selection() const;
    void setSelection(const QVariant &selection);

signals:
    void selectionWritten(const QVariant &option);

private:
    PillSegmentedControl *m_control = nullptr;
};
