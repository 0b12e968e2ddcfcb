/*
 * Combines the desktop's colour preference, the application palette and the accessibility
 * preferences into one snapshot and announces when it differs from the last. Both subscriptions
 * and the application's palette event lead to the same handler, which reads all four values
 * afresh, compares them and then signals and repaints. KitStyle::of() reads the live values
 * instead of the snapshot and lets the widget's environment override the colour scheme.
 */
#include "kit/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>

#include "kit/KitEnvironment.h"
#include "kit/StockWidgetScheme.h"
#include "platform/AccessibilityPreferences.h"
#include "platform/AppearanceSource.h"

Theme &Theme::instance()
{
    // Not deleted at exit, so no destructor runs after the application object is gone.
    static Theme *theme = new Theme;
    return *theme;
}

Theme::Theme(QObject *parent) : QObject(parent)
{
    AppearanceSource::subscribe(this, [this] { onSourcesChanged(); });
    AccessibilityPreferences::subscribe(this, [this] { onSourcesChanged(); });
    // The application object must exist at the first instance() call, since the filter is
    // installed just here.
    if (qApp)
        qApp->installEventFilter(this);
    m_last = read();
    StockWidgetScheme::apply(m_last.colorScheme);
}

ColorScheme Theme::paletteColorScheme()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255: 127 counts as dark, 128 as light.
    return window.lightness() < 128 ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme Theme::colorScheme() const
{
    switch (AppearanceSource::instance().colorSchemePreference()) {
    case ColorSchemePreference::dark:
        return ColorScheme::dark;
    case ColorSchemePreference::light:
        return ColorScheme::light;
    case ColorSchemePreference::noPreference:
        break;
    }
    return paletteColorScheme();
}

bool Theme::reduceMotion() const
{
    return AccessibilityPreferences::instance().reduceMotion();
}

bool Theme::reduceTransparency() const
{
    return AccessibilityPreferences::instance().reduceTransparency();
}

bool Theme::increaseContrast() const
{
    return AccessibilityPreferences::instance().increaseContrast();
}

Theme::Snapshot Theme::read() const
{
    return {colorScheme(), reduceMotion(), reduceTransparency(), increaseContrast()};
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application sees the events of other objects too; testing `watched` keeps
    // one palette change from being handled once per receiver.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp)
        onSourcesChanged();
    return QObject::eventFilter(watched, event);
}

void Theme::onSourcesChanged()
{
    const Snapshot now = read();
    // Again on any palette change too: a new application palette drops the
    // palettes of the classes.
    StockWidgetScheme::apply(now.colorScheme);
    if (now == m_last)
        return;
    // Stored before the signal, so a slot that leads back here with the same values does not
    // signal again.
    m_last = now;
    emit changed();
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        const auto widgets = QApplication::allWidgets();
        for (QWidget *w : widgets)
            w->update();
    }
}

KitStyle KitStyle::of(const QWidget *widget)
{
    const Theme &theme = Theme::instance();
    KitStyle style;
    style.colorScheme = KitEnvironment::colorSchemeOverride(widget).value_or(theme.colorScheme());
    style.reduceMotion = theme.reduceMotion();
    style.reduceTransparency = theme.reduceTransparency();
    style.increaseContrast = theme.increaseContrast();
    style.fontPreference = KitEnvironment::fontPreference(widget);
    return style;
}
