#pragma once

#include "core/playback/PlaybackSnapshot.h"
#include "lyrics/desktop/DesktopLyricsWindowController.h"
#include "lyrics/tray/MenuBarLyricsPresentation.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <memory>

class IslandSettings;
class LyricsProvider;
class PlaybackProvider;
class StatusNotifierItem;

// The lyrics as a tray item: the presentation text ("正在加载歌词…",
// "暂无歌词", the line or its translation) elided to the lyric width as the
// item's label and in full as its tool tip, updated only on change; with
// controls on, a menu with "上一首", "暂停"/"播放" and "下一首". A tray host
// draws plain text: no sung colour, scrolling or click zone.
class MenuBarLyricsController final : public QObject, public LyricsTrayPresenter {
    Q_OBJECT
public:
    using CommandRunner = std::function<void(PlaybackTransportCommand, bool allowFallback)>;

    static constexpr int previousId = 1;
    static constexpr int toggleId = 2;
    static constexpr int nextId = 3;
    static QString title() { return QStringLiteral("Tarrowin 托盘歌词"); }

    // `runCommand` defaults to the playback provider's transport commands.
    MenuBarLyricsController(PlaybackProvider &playback, LyricsProvider &lyrics, IslandSettings &settings,
                            QDBusConnection connection = QDBusConnection::sessionBus(), CommandRunner runCommand = {},
                            QObject *parent = nullptr);
    ~MenuBarLyricsController() override;

    void show() override;
    void hide() override;
    void updateLayout() override;

    bool hasItem() const { return m_item != nullptr; }
    StatusNotifierItem *item() const { return m_item.get(); }
    MenuBarLyricPresentation presentation() const;

private:
    void refresh();
    void runMenu(int id);

    PlaybackProvider &m_playback;
    LyricsProvider &m_lyrics;
    IslandSettings &m_settings;
    QDBusConnection m_connection;
    CommandRunner m_runCommand;
    std::unique_ptr<StatusNotifierItem> m_item;
    bool m_shown = false;
};
