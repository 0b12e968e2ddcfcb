#pragma once

#include <QObject>

#include "core/settings/SettingsEnums.h"

class QWidget;

// Light or dark drawing. Only `dark` gets the dark value of a colour.
enum class ColorScheme { light, dark };

// The application's appearance as the interface draws it: the colour scheme
// (the desktop's preference through the settings portal, else the lightness
// of the application palette) and the three accessibility preferences. When
// any of them changes, `changed()` is emitted and every widget repaints, so
// colours resolved at draw time follow without code of the widget running.
class Theme final : public QObject {
    Q_OBJECT
public:
    static Theme &instance();

    ColorScheme colorScheme() const;
    bool reduceMotion() const;
    bool reduceTransparency() const;
    bool increaseContrast() const;

    // The scheme the palette suggests (dark when the window colour is dark).
    static ColorScheme paletteColorScheme();

signals:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit Theme(QObject *parent = nullptr);
    void onSourcesChanged();
    struct Snapshot {
        ColorScheme colorScheme = ColorScheme::light;
        bool reduceMotion = false;
        bool reduceTransparency = false;
        bool increaseContrast = false;
        bool operator==(const Snapshot &) const = default;
    };
    Snapshot read() const;
    Snapshot m_last;
};

// Everything a kit drawing depends on, resolved for one widget at draw time:
// its environment's colour scheme and font preference and the desktop's
// accessibility preferences.
struct KitStyle {
    ColorScheme colorScheme = ColorScheme::light;
    bool reduceMotion = false;
    bool reduceTransparency = false;
    bool increaseContrast = false;
    AppFontPreference fontPreference = AppFontPreference::system;

    bool isDark() const { return colorScheme == ColorScheme::dark; }

    // The style for `widget` (its environment, then the theme); nullptr gives
    // the theme's values with the default font preference.
    static KitStyle of(const QWidget *widget);
    static KitStyle current() { return of(nullptr); }

    bool operator==(const KitStyle &) const = default;
};
