/*
 * Derives one opaque palette from the application's colours and hands it to Qt by class name, so
 * stock widgets pick it up without being touched one by one. The building functions are pure: the
 * same scheme gives the same palette. Only apply() changes global state, and it first compares
 * what Qt holds with what is wanted, which ends the loop of palette change, theme and apply(). The
 * confirm button's palette starts from the shared one and is registered after the listed classes.
 */
#include "kit/StockWidgetScheme.h"

#include <QApplication>
#include <QToolTip>

#include "kit/AppColor.h"
#include "platform/DestructiveAlertButton.h"

namespace {

// `color` laid over the opaque `ground`.
QColor over(const QColor &color, const QColor &ground)
{
    // The alpha serves as the mixing weight, so the colour itself goes in opaque; otherwise its
    // transparency would count twice.
    QColor opaque = color;
    opaque.setAlphaF(1);
    return mixColor(ground, opaque, color.alphaF());
}

// The closing nullptr ends the loop in apply(), so a new class name belongs before it.
constexpr const char *stockClasses[] = {"QMenu",       "QTipLabel",   "QMessageBox", "QInputDialog",
                                        "QFileDialog", "StockDialog", nullptr};

} // namespace

namespace StockWidgetScheme {

const char *const *classNames()
{
    return stockClasses;
}

QPalette palette(ColorScheme scheme)
{
    // The ground is made opaque first because the translucent colours below are blended onto it.
    QColor ground = AppColor::solidSurface().resolve(scheme);
    ground.setAlphaF(1);
    const QColor text = over(AppColor::textPrimary().resolve(scheme), ground);
    const QColor secondary = over(AppColor::textSecondary().resolve(scheme), ground);
    const QColor disabled = over(AppColor::textDisabled().resolve(scheme), ground);
    const QColor placeholder = over(AppColor::textTertiary().resolve(scheme), ground);
    const QColor control = over(AppColor::controlFill().resolve(scheme), ground);
    const QColor border = over(AppColor::border().resolve(scheme), ground);
    const QColor divider = over(AppColor::divider().resolve(scheme), ground);
    QColor accent = AppColor::accent().resolve(scheme);
    accent.setAlphaF(1);

    QPalette p;
    // Active and Inactive receive the same colours, so a piece looks alike whether or not its
    // window has the focus; Disabled alone differs, in its text and highlight.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, ground);
        p.setColor(group, QPalette::Base, ground);
        p.setColor(group, QPalette::AlternateBase, control);
        p.setColor(group, QPalette::Button, control);
        p.setColor(group, QPalette::ToolTipBase, ground);
        p.setColor(group, QPalette::WindowText, off ? disabled : text);
        p.setColor(group, QPalette::Text, off ? disabled : text);
        p.setColor(group, QPalette::ButtonText, off ? disabled : text);
        p.setColor(group, QPalette::ToolTipText, off ? disabled : text);
        p.setColor(group, QPalette::BrightText, text);
        p.setColor(group, QPalette::PlaceholderText, placeholder);
        p.setColor(group, QPalette::Highlight, off ? control : accent);
        p.setColor(group, QPalette::HighlightedText, off ? disabled : QColor(Qt::white));
        p.setColor(group, QPalette::Link, accent);
        p.setColor(group, QPalette::LinkVisited, accent);
        // Frames, separators and bevels.
        p.setColor(group, QPalette::Light, scheme == ColorScheme::dark ? border : QColor(Qt::white));
        p.setColor(group, QPalette::Midlight, divider);
        p.setColor(group, QPalette::Mid, border);
        p.setColor(group, QPalette::Dark, secondary);
        p.setColor(group, QPalette::Shadow, over(blackColor(0.4), ground));
    }
    return p;
}

QPalette destructiveButtonPalette(ColorScheme scheme)
{
    QPalette p = palette(scheme);
    QColor ink = AppColor::destructive().resolve(scheme);
    ink.setAlphaF(1);
    // Disabled is left out, so a disabled button keeps the dimmed title from the shared palette.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::ButtonText, ink);
    return p;
}

void apply(ColorScheme scheme)
{
    // Class palettes belong to QApplication; with no application object, or one without widgets,
    // there is nothing to set.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Compared first: setting a class palette announces a palette change,
    // which brings the theme back here.
    const auto holds = [](const char *name, const QPalette &wanted) {
        // Palette equality looks at the brushes alone, so the resolve masks, which mark the roles
        // set explicitly, are compared too.
        return QApplication::palette(name) == wanted && QApplication::palette(name).resolveMask() == wanted.resolveMask();
    };
    const QPalette wanted = palette(scheme);
    for (const char *const *name = classNames(); *name; ++name) {
        if (holds(*name, wanted))
            continue;
        if (qstrcmp(*name, "QTipLabel") == 0)
            QToolTip::setPalette(wanted);
        else
            QApplication::setPalette(wanted, *name);
    }
    // The class name comes from the meta-object, so it follows a renaming of the class.
    const char *destructive = DestructiveAlertButton::staticMetaObject.className();
    if (const QPalette button = destructiveButtonPalette(scheme); !holds(destructive, button))
        QApplication::setPalette(button, destructive);
}

} // namespace StockWidgetScheme
