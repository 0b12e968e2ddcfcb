/*
 * Fills a secondary-click menu with actions that reach the view model, the settings and the
 * caller's callback, and posts the application's quit. Labels and icons are taken from the pin
 * state and language at filling time, so each opening needs a freshly filled menu. The handlers
 * run after populate has returned, on what they captured.
 */
#include "island/views/IslandContextMenu.h"

#include "core/settings/IslandSettings.h"
#include "island/model/IslandViewModel.h"
#include "kit/MenuSymbolIcon.h"

#include <QCoreApplication>
#include <QMenu>

namespace IslandContextMenu {

bool populate(QMenu &menu, IslandViewModel &viewModel, IslandSettings &settings,
              const std::function<void()> &onOpenSettings)
{
    // Checked before any item is added, so a false result leaves the menu as it came and the
    // caller can discard it.
    if (!viewModel.enablesLiveServices() || viewModel.presentationPhase() != IslandPresentationPhase::expanded)
        return false;

    IslandViewModel *vm = &viewModel;
    IslandSettings *s = &settings;
    QAction *open =
        menu.addAction(MenuSymbolIcon::symbol(menu, QStringLiteral("macwindow")), QStringLiteral("打开设置"));
    // The callback is captured by copy, because the caller's reference may be gone by the time the
    // item is chosen. With vm as context, the connection ends when the view model does.
    QObject::connect(open, &QAction::triggered, vm, [vm, onOpenSettings] {
        // The island stays open while the settings window comes up.
        vm->hoverPin().cancelScheduledCollapse();
        // Calling an empty std::function would throw.
        if (onOpenSettings)
            onOpenSettings();
    });

    const bool pinned = viewModel.hoverPin().isPinned();
    QAction *pin = menu.addAction(
        MenuSymbolIcon::symbol(menu, pinned ? QStringLiteral("lock.open") : QStringLiteral("lock")),
        pinned ? QStringLiteral("取消固定展开") : QStringLiteral("固定展开"));
    QObject::connect(pin, &QAction::triggered, vm, [vm] { vm->hoverPin().togglePin(); });

    QMenu *language =
        menu.addMenu(MenuSymbolIcon::symbol(menu, QStringLiteral("character")), QStringLiteral("选择语言"));
    const struct {
        IslandLanguage value;
        const char *title;
    } languages[] = {{IslandLanguage::chinese, "中文"}, {IslandLanguage::english, "English"}};
    for (const auto &entry : languages) {
        // The current language is marked by a checkmark icon, not by a checkable action.
        QAction *choice = entry.value == settings.general().language()
                              ? language->addAction(MenuSymbolIcon::symbol(*language, QStringLiteral("checkmark")),
                                                    QString::fromUtf8(entry.title))
                              : language->addAction(QString::fromUtf8(entry.title));
        const IslandLanguage value = entry.value;
        QObject::connect(choice, &QAction::triggered, s, [s, value] { s->general().setLanguage(value); });
    }

    menu.addSeparator();
    QAction *quit = menu.addAction(MenuSymbolIcon::symbol(menu, QStringLiteral("rectangle.portrait.and.arrow.right")),
                                   QStringLiteral("退出 Tarrowin"));
    QObject::connect(quit, &QAction::triggered, &menu, [] { quitApplication(); });
    return true;
}

// The quit is queued, so the menu action's handler returns before the event loop is told to stop.
// Without an application instance nothing happens.
void quitApplication()
{
    // Leaving the event loop runs the application's stop order.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace IslandContextMenu
