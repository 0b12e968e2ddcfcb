/*
 * Shows the title of the current entry on a button and opens a freshly built menu when clicked. A
 * pick goes through choose(), which emits the entry's value and leaves the current one alone; the
 * shown title changes when the caller answers with setCurrent(). Painting and menu both find the
 * chosen entry by value through currentIndex().
 */
#include "kit/settings/SettingsMenuPicker.h"

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/KeyboardReturn.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"

#include <QActionGroup>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPalette>

SettingsMenuPicker::SettingsMenuPicker(QList<Entry> entries, const QString &current, double width, QWidget *parent)
    : AppButton(AppButtonRole::secondary, QString(), parent), m_entries(std::move(entries)), m_current(current),
      m_width(width), m_keyboard(new ClickedControlKeyboard(this))
{
    setFixedWidth(int(width));
    connect(this, &QAbstractButton::clicked, this, &SettingsMenuPicker::openMenu);
}

void SettingsMenuPicker::setEntries(QList<Entry> entries)
{
    // An open menu is not rebuilt, and its picks are looked up by index in the new list. Keep the
    // order of the values when only titles change.
    m_entries = std::move(entries);
    update();
}

void SettingsMenuPicker::setCurrent(const QString &value)
{
    if (value == m_current)
        return;
    m_current = value;
    update();
}

int SettingsMenuPicker::currentIndex() const
{
    // The first match wins if two entries share a value.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].value == m_current)
            return i;
    }
    return -1;
}

QMenu *SettingsMenuPicker::buildMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The menu in the picker's colour scheme: a popup does not follow the
    // scheme a page forces on its widgets.
    const KitStyle style = KitStyle::of(this);
    QPalette palette = menu->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, AppColor::solidSurface().resolve(style));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, AppColor::textPrimary().resolve(style));
    palette.setColor(QPalette::Highlight, AppColor::accent().resolve(style));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // This must follow the loops above: setColor() without a group writes all colour groups and
    // would overwrite the disabled colours.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, AppColor::textDisabled().resolve(style));
    menu->setPalette(palette);
    // Action groups are exclusive by default, so at most one entry is checked; with index -1 none
    // is. The menu owns the group.
    auto *group = new QActionGroup(menu);
    const int checked = currentIndex();
    for (int i = 0; i < m_entries.size(); ++i) {
        QAction *action = menu->addAction(m_entries[i].title);
        action->setCheckable(true);
        action->setChecked(i == checked);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { choose(i); });
    }
    return menu;
}

void SettingsMenuPicker::choose(int index)
{
    // Also covers a pick from a menu opened before the entries were replaced by a shorter list.
    if (index < 0 || index >= m_entries.size())
        return;
    // Emitted even when the current entry is picked again.
    emit chosen(m_entries[index].value);
}

void SettingsMenuPicker::openMenu()
{
    QMenu *menu = buildMenu(this);
    // Each click builds a new menu owned by the picker; without this, closed menus would pile up
    // until the picker is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The field the user typed into before the click (a sheet's title, the
    // sidebar's search) types on after the menu, picked or not.
    m_keyboard->giveBackAfter(menu);
    // Opens at the button's lower left corner. popup() returns at once, and the pick arrives later
    // through the action's signal.
    menu->popup(mapToGlobal(QPoint(0, height())));
}

QSize SettingsMenuPicker::sizeHint() const
{
    return {int(m_width), int(AppButtonStyle::minimumHeight)};
}

void SettingsMenuPicker::paintEvent(QPaintEvent *event)
{
    AppButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(10, 0, -8, 0);
    const QColor color = AppColor::textPrimary().resolve(this);
    const int index = currentIndex();
    painter.setFont(AppFonts::font(12.5, QFont::Medium));
    painter.setPen(color);
    // Room for the chevrons: in a button 160 wide the box runs from 10 to 152, the title ends by
    // 136 and the symbol is centred at 147.
    const QRectF textBox = box.adjusted(0, 0, -16, 0);
    if (index >= 0) {
        const QString shown = QFontMetricsF(painter.font()).elidedText(m_entries[index].title, Qt::ElideRight,
                                                                       textBox.width());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
    }
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10, QPointF(box.right() - 5, box.center().y())),
                          QStringLiteral("chevron.up.chevron.down"), AppColor::textSecondary().resolve(this));
}
