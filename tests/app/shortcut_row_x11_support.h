#pragma once

// The island's shortcuts card as a user reaches it: a shortcut pinned to
// its first slot (its icon the "play" preset) is started and stopped with a
// click on its row.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QVariantMap>

#include <cstdlib>
#include <optional>
#include <utility>

#include "app/started_app_x11_support.h"
#include "shortcuts/ShortcutIconPreset.h"
#include "shortcuts/ShortcutItem.h"
#include "shortcuts/ShortcutsTestSupport.h"
#include "support/TestSupport.h"

namespace ShortcutRow {

// The colour of the row's icon tile (the "play" preset), at its top left,
// where the tile's gradient starts: nothing else on the island is this pink.
inline QColor tileColour() { return ShortcutIconPresets::color(ShortcutIconPreset::play); }

// The centre of the tile's pixels in the upper half of `screen`, when there
// are enough of them to be the tile.
inline std::optional<QPoint> tileOn(const QImage &screen)
{
    const QColor colour = tileColour();
    qint64 x = 0, y = 0, count = 0;
    for (int row = 0; row < screen.height() / 2; ++row) {
        for (int column = 0; column < screen.width(); ++column) {
            const QColor p = screen.pixelColor(column, row);
            if (std::abs(p.red() - colour.red()) < 24 && std::abs(p.green() - colour.green()) < 24
                && std::abs(p.blue() - colour.blue()) < 24) {
                x += column;
                y += row;
                ++count;
            }
        }
    }
    if (count < 30)
        return std::nullopt;
    return QPoint(int(x / count), int(y / count));
}

// The stored settings that show the shortcuts card alone, with the one
// shortcut in `home`'s shortcuts folder (`environment`: the application's)
// pinned to its first slot; nothing when the shortcut is not listed.
inline std::optional<QVariantMap> pinnedShortcutSettings(const QProcessEnvironment &environment)
{
    QProcess lister;
    lister.setProcessEnvironment(environment);
    lister.start(QStringLiteral(TARROWIN_SHORTCUTS_TOOL), {QStringLiteral("list"), QStringLiteral("--show-identifiers")});
    if (!lister.waitForFinished(TestSupport::eventBoundMs))
        return std::nullopt;
    const QList<ShortcutItem> listed = ShortcutListing::parse(lister.readAllStandardOutput());
    if (listed.size() != 1)
        return std::nullopt;
    const ShortcutItem item = listed.first();
    return QVariantMap{
        {QStringLiteral("settings.showShortcutsModule"), true},
        {QStringLiteral("settings.showWeatherModule"), false},
        {QStringLiteral("settings.showImageCardModule"), false},
        {QStringLiteral("settings.showDeviceInfoModule"), false},
        {QStringLiteral("settings.shortcuts"), ShortcutSlotsCoding::encode({item, std::nullopt})},
        {QString::fromLatin1(ShortcutIconPresets::storageKey),
         QVariantMap{{ShortcutText::canonical(item.id), QStringLiteral("play")}}},
    };
}

// Opens the island under the pointer and clicks the shortcut's row once it
// shows, still, in two looks in a row; `waitWhileRunning` asks while the
// application runs.
template<typename WaitWhileRunning>
bool click(WaitWhileRunning waitWhileRunning)
{
    std::optional<QPoint> tile, before;
    int look = 0;
    const bool shown = waitWhileRunning([&] {
        const QImage screen = StartedApp::screenshot();
        before = std::exchange(tile, tileOn(screen));
        if (tile && before && (*tile - *before).manhattanLength() <= 1)
            return true;
        if (!screen.isNull() && !tile)
            StartedApp::movePointer(screen.width() / 2 + look++ % 2, 4);
        return false;
    });
    if (!shown)
        return false;
    StartedApp::movePointer(tile->x(), tile->y());
    return StartedApp::run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

} // namespace ShortcutRow
