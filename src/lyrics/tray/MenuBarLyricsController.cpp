/*
 * Keeps a tray item in step with the lyrics, the playback state and the settings. Provider signals
 * all lead to refresh(), which recomputes label, tool tip and menu from scratch and leaves it to
 * the item to drop values that did not change. The item is created on the first show() and kept
 * through hide(), while m_shown stops refreshes in between. Menu clicks come back through
 * runMenu() and leave as transport commands.
 */
#include "lyrics/tray/MenuBarLyricsController.h"

#include "core/settings/IslandSettings.h"
#include "lyrics/LyricsProvider.h"
#include "lyrics/tray/StatusNotifierItem.h"
#include "nowplaying/PlaybackProvider.h"

MenuBarLyricsController::MenuBarLyricsController(PlaybackProvider &playback, LyricsProvider &lyrics,
                                                 IslandSettings &settings, QDBusConnection connection,
                                                 CommandRunner runCommand, QObject *parent)
    : QObject(parent), m_playback(playback), m_lyrics(lyrics), m_settings(settings),
      m_connection(std::move(connection)), m_runCommand(std::move(runCommand))
{
    if (!m_runCommand)
        m_runCommand = [this](PlaybackTransportCommand command, bool fallback) {
            m_playback.runTransportCommand(command, fallback);
        };
    auto onChange = [this] { refresh(); };
    // The loop works because these signals share one pointer type; a signal with another signature
    // needs its own connect.
    for (auto signal : {&LyricsProvider::lyricsChanged, &LyricsProvider::estimatedTimelineChanged,
                        &LyricsProvider::currentLineIndexChanged, &LyricsProvider::desktopPresentationLineIndexChanged,
                        &LyricsProvider::displayStateChanged})
        connect(&m_lyrics, signal, this, onChange);
    connect(&m_playback, &PlaybackProvider::snapshotChanged, this, onChange);
}

MenuBarLyricsController::~MenuBarLyricsController() = default;

MenuBarLyricPresentation MenuBarLyricsController::presentation() const
{
    return MenuBarLyricPresentation::of(m_lyrics);
}

void MenuBarLyricsController::show()
{
    if (!m_item) {
        m_item = std::make_unique<StatusNotifierItem>(m_connection);
        m_item->setTitle(title());
        m_item->onMenuClicked = [this](int id) { runMenu(id); };
    }
    // Set before refresh(), which does nothing while the flag is false. The refresh in turn
    // precedes the item's show(), so label and menu are filled in before the item is announced.
    m_shown = true;
    refresh();
    m_item->show();
}

void MenuBarLyricsController::hide()
{
    m_shown = false;
    if (m_item)
        m_item->hide();
}

void MenuBarLyricsController::updateLayout()
{
    if (m_shown)
        refresh();
}

void MenuBarLyricsController::refresh()
{
    if (!m_item || !m_shown)
        return;
    const bool controls = m_settings.music().menuBarLyricsShowsPlaybackControls();
    // The controls setting lowers the upper limit: a width of 180 stays 180 without controls and
    // becomes 147 with them.
    const double width = MenuBarLyricsLayout::lyricWidth(m_settings.music().menuBarLyricsWidth(), controls);
    const MenuBarLyricPresentation p = presentation();
    m_item->setLabel(MenuBarLyricsLayout::label(p.text, width), p.text);
    m_item->setToolTip(title(), p.text);
    if (controls) {
        const bool playing = m_playback.snapshot().state == PlaybackState::playing;
        m_item->setMenu({{previousId, QStringLiteral("上一首")},
                         {toggleId, playing ? QStringLiteral("暂停") : QStringLiteral("播放")},
                         {nextId, QStringLiteral("下一首")}});
    } else {
        // An empty menu also makes the item report its placeholder menu path.
        m_item->setMenu({});
    }
}

void MenuBarLyricsController::runMenu(int id)
{
    // The setting is read again here because a click may still arrive from a menu the host opened
    // before the controls were turned off.
    if (!m_settings.music().menuBarLyricsShowsPlaybackControls())
        return;
    switch (id) {
    case previousId:
        m_runCommand(PlaybackTransportCommand::previous, false);
        return;
    case toggleId:
        // Only the toggle allows the fallback; previous and next do not.
        m_runCommand(PlaybackTransportCommand::toggle, true);
        return;
    case nextId:
        m_runCommand(PlaybackTransportCommand::next, false);
        return;
    default:
        return;
    }
}
