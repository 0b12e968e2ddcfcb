#pragma once

#include "kit/AppColor.h"
#include "kit/settings/SettingsLayoutTier.h"

#include <QSet>
#include <QStringList>
#include <QWidget>

#include <optional>

class AppSwitch;
class AppleSettingsIconBadge;
class AppleSettingsSlider;
class KitTextLabel;
class SettingsMenuPicker;
class QGridLayout;

// The rows of the notification settings page. Each row shows the values the
// page hands in and reports a user's edit through a signal; it never writes a
// value of its own and never repairs a stored text that is not among its
// options. The page pushes new values with the setters.

// Shared frame: the hairline divider (0.5 point, `AppColor.divider`) at the
// bottom edge, inset `leading` / `trailing`.
class NotificationRowFrame : public QWidget {
    Q_OBJECT
public:
    bool showsDivider() const { return m_showsDivider; }
    double dividerLeadingInset() const { return m_dividerLeading; }

protected:
    NotificationRowFrame(bool showsDivider, double dividerLeading, double dividerTrailing, QWidget *parent);
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showsDivider;
    double m_dividerLeading;
    double m_dividerTrailing;
};

// A section's header: badge (coloured while on, grey otherwise), title and
// the section's master switch.
class NotificationMasterHeaderRow final : public NotificationRowFrame {
    Q_OBJECT
public:
    NotificationMasterHeaderRow(const QString &icon, const DynamicColor &iconColor, const QString &title, bool isOn,
                                bool showsDivider, QWidget *parent = nullptr);
    QString title() const;
    bool isOn() const;
    void setOn(bool on);
    AppSwitch *toggle() const { return m_switch; }
    AppleSettingsIconBadge *badge() const { return m_badge; }

signals:
    void toggled(bool isOn);

private:
    void updateBadge();
    DynamicColor m_iconColor;
    AppleSettingsIconBadge *m_badge = nullptr;
    KitTextLabel *m_title = nullptr;
    AppSwitch *m_switch = nullptr;
};

// A threshold picked from a short ordered list of texts with a stepped
// slider; the value chip shows the stored text itself.
class NotificationDiscreteSliderRow final : public NotificationRowFrame {
    Q_OBJECT
public:
    static constexpr double compactTrackWidth = 128;
    static constexpr double regularTrackWidth = 168;

    // `icon` empty: no badge.
    NotificationDiscreteSliderRow(const QString &icon, const QString &title, const QStringList &options,
                                  const QString &selection, bool isSubRow, bool showsDivider,
                                  QWidget *parent = nullptr);

    // The slider position of `selection`: the index of the first equal
    // option, 0 when none is equal.
    static double sliderIndex(const QStringList &options, const QString &selection);
    // What moving the slider to `value` writes: the option at the rounded,
    // clamped index, or nothing when there are no options or that option is
    // already stored.
    static std::optional<QString> writtenOption(const QStringList &options, const QString &selection, double value);

    QString title() const;
    bool isSubRow() const { return m_isSubRow; }
    QString selection() const { return m_selection; }
    void setSelection(const QString &selection);
    void setLayoutTier(SettingsLayoutTier tier);
    AppleSettingsSlider *slider() const { return m_slider; }
    QWidget *valueChip() const { return m_chip; }
    bool isSliderFocused() const;
    // The chip's click: gives the slider keyboard focus.
    void focusSlider();

signals:
    void selectionWritten(const QString &option);

private:
    QStringList m_options;
    QString m_selection;
    bool m_isSubRow;
    KitTextLabel *m_title = nullptr;
    AppleSettingsSlider *m_slider = nullptr;
    QWidget *m_chip = nullptr;
};

// A multiple choice shown as a grid of chips, with a "selected / all" count.
class NotificationChipGridRow final : public NotificationRowFrame {
    Q_OBJECT
public:
    NotificationChipGridRow(const QString &icon, const QString &title, const QStringList &options,
                            const QSet<QString> &selectedOptions, int columnCount, bool showsDivider,
                            QWidget *parent = nullptr);

    static QString chipSymbol(const QString &option, bool isSelected);
    // Number of grid lines for `count` options in `columns` columns.
    static int lineCount(int count, int columns);

    QString title() const;
    int columnCount() const { return m_columns; }
    void setColumnCount(int columns);
    QSet<QString> selectedOptions() const { return m_selected; }
    void setSelectedOptions(const QSet<QString> &selected);
    QString countText() const;
    // The chip of `option`, or null.
    QWidget *chip(const QString &option) const;
    // The cell at line `line`, column `column` (a chip or an empty filler).
    QWidget *cell(int line, int column) const;
    int lineCountShown() const;

signals:
    void optionToggled(const QString &option);

private:
    void rebuildGrid();

    QStringList m_options;
    QSet<QString> m_selected;
    int m_columns;
    KitTextLabel *m_count = nullptr;
    QGridLayout *m_grid = nullptr;
    QWidget *m_gridHolder = nullptr;
};

// A choice among texts in a menu.
class NotificationMenuPickerRow final : public NotificationRowFrame {
    Q_OBJECT
public:
    NotificationMenuPickerRow(const QString &title, const QStringList &options, const QString &selection,
                              bool showsDivider, QWidget *parent = nullptr);
    QString title() const;
    SettingsMenuPicker *picker() const { return m_picker; }
    void setSelection(const QString &selection);

signals:
    void selectionWritten(const QString &option);

private:
    KitTextLabel *m_title = nullptr;
    SettingsMenuPicker *m_picker = nullptr;
};

// A start and an end time, each from a menu; any pair is accepted.
class NotificationTimeRangeRow final : public NotificationRowFrame {
    Q_OBJECT
public:
    NotificationTimeRangeRow(const QString &title, const QStringList &startOptions, const QStringList &endOptions,
                             const QString &startSelection, const QString &endSelection, bool showsDivider,
                             QWidget *parent = nullptr);
    QString title() const;
    SettingsMenuPicker *startPicker() const { return m_start; }
    SettingsMenuPicker *endPicker() const { return m_end; }
    void setSelections(const QString &start, const QString &end);

signals:
    void startWritten(const QString &time);
    void endWritten(const QString &time);

private:
    KitTextLabel *m_title = nullptr;
    SettingsMenuPicker *m_start = nullptr;
    SettingsMenuPicker *m_end = nullptr;
};
