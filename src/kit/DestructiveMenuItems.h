#pragma once

class QAction;
class QMenu;
class QString;

// Menu items that delete something or cannot simply be undone, drawn as the
// kit's destructive buttons are: the title in the destructive colour of the
// application's scheme (the scheme the menus are drawn in). Highlighted or
// disabled, such an item looks as any other.
namespace DestructiveMenuItems {
// Adds an item titled `title` to `menu` with that look.
QAction *add(QMenu *menu, const QString &title);
bool isDestructive(const QAction *action);
} // namespace DestructiveMenuItems
