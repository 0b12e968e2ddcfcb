/*
 * Marks menu actions with a dynamic property and recolours them while the menu is painted. Adding
 * an item puts a proxy style on its menu; when that style draws an item, it looks up the action
 * and checks the mark. The property name is the link between the two sides.
 */
#include "kit/DestructiveMenuItems.h"

#include <QAction>
#include <QMenu>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "kit/AppColor.h"

namespace {

constexpr const char *marker = "destructive";

// The menu's style, drawing its marked items' titles in the destructive
// colour; everything else is the application's style.
class DestructiveMenuStyle final : public QProxyStyle {
public:
    DestructiveMenuStyle() : QProxyStyle(nullptr) {}

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        const auto *menu = qobject_cast<const QMenu *>(widget);
        if (element == CE_MenuItem && item && menu && (item->state & State_Enabled)
            && !(item->state & State_Selected)) {
            // The style option carries no action, so the action is found by the centre of the
            // item's rectangle.
            if (const QAction *action = menu->actionAt(item->rect.center());
                action && DestructiveMenuItems::isDestructive(action)) {
                // The option is const, so the colours go into a copy.
                QStyleOptionMenuItem marked(*item);
                const QColor ink = AppColor::destructive().resolved();
                for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                    marked.palette.setColor(role, ink);
                QProxyStyle::drawControl(element, &marked, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

namespace DestructiveMenuItems {

QAction *add(QMenu *menu, const QString &title)
{
    if (!dynamic_cast<DestructiveMenuStyle *>(menu->style())) {
        auto *style = new DestructiveMenuStyle;
        // QWidget::setStyle does not take ownership; as the menu's child the style is deleted with
        // it.
        style->setParent(menu);
        menu->setStyle(style);
    }
    QAction *action = menu->addAction(title);
    action->setProperty(marker, true);
    return action;
}

bool isDestructive(const QAction *action)
{
    return action && action->property(marker).toBool();
}

} // namespace DestructiveMenuItems
