#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include "kit/HoverTracking.h"
#include "nowplaying/MusicPlayers.h"

class AppSwitch;
class AppleSettingsIconBadge;
class KitTextLabel;
class MusicNowPlayingStatusPill;
class PlaybackProvider;
class QGridLayout;
class SettingsEditorModel;
struct DesktopEntry;

// The players the music page lets the user allow, in this order. On this
// desktop each is found by its desktop entry (see MusicPlayers); the
// identifiers stay the players' identities.
enum class SettingsMusicSupportedApp { appleMusic, spotify, qqMusic, netEaseMusic };

namespace SettingsMusicSupportedApps {
const QList<SettingsMusicSupportedApp> &allCases();
// "音乐播放器", "Spotify", "QQ音乐", "网易云音乐".
QString title(SettingsMusicSupportedApp app);
QStringList bundleIdentifiers(SettingsMusicSupportedApp app);
// The first bundle identifier.
QString id(SettingsMusicSupportedApp app);
QString symbolName(SettingsMusicSupportedApp app);
QColor fallbackColor(SettingsMusicSupportedApp app);
// "直连" (read directly over MPRIS) or "媒体中心" (through the media adapter).
QString connectionLabel(SettingsMusicSupportedApp app);
MusicLaunchTarget launchTarget(SettingsMusicSupportedApp app);
// The icon of the player: the shared NetEase picture for NetEase; else the
// installed entry's Icon (a path, or a name in the icon theme); nothing
// when none is found.
QImage resolveIcon(SettingsMusicSupportedApp app, const std::optional<DesktopEntry> &installed);
} // namespace SettingsMusicSupportedApps

struct MusicAppMetadata {
    bool isInstalled = false;
    QImage icon;
};

// What is known about each player here. Icons found are kept for the life
// of the process (by player), so a later install changes only
// `isInstalled`; a player without an icon is looked up again each time.
// Synchronous: in-memory lookups of the desktop-entry index.
namespace SettingsMusicAppMetadataCache {
QHash<SettingsMusicSupportedApp, MusicAppMetadata> resolveAll();
// The icons kept so far.
const QHash<SettingsMusicSupportedApp, QImage> &cachedIcons();
void clearForTesting();
} // namespace SettingsMusicAppMetadataCache

// One player's card: icon, title, installed state, how it is reached and
// the access switch. The switch reports clicks only (`toggled`); the shown
// state comes back through setOn().
class MusicPlayerSourceCard final : public HoverTracking<QWidget> {
    Q_OBJECT
public:
    MusicPlayerSourceCard(SettingsMusicSupportedApp app, bool isOn, QWidget *parent = nullptr);

    SettingsMusicSupportedApp app() const { return m_app; }
    bool isOn() const { return m_on; }
    void setOn(bool on);
    void setMetadata(const std::optional<MusicAppMetadata> &metadata);
    const std::optional<MusicAppMetadata> &metadata() const { return m_metadata; }
    AppSwitch *toggle() const { return m_switch; }
    // "已安装", "未安装", or empty before the section resolved the player.
    QString installedText() const;
    bool showsIconImage() const { return m_metadata && !m_metadata->icon.isNull(); }
    double iconOpacity() const { return m_on ? 1.0 : 0.65; }
    QColor cardFill() const;
    double borderWidth() const { return m_on ? 0.75 : 0.55; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void toggled(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SettingsMusicSupportedApp m_app;
    bool m_on;
    std::optional<MusicAppMetadata> m_metadata;
    AppleSettingsIconBadge *m_badge;
    KitTextLabel *m_title;
    AppSwitch *m_switch;
};

// The music page's second card: "播放来源" with the count of allowed
// players and the now-playing pill, a grid of the four players (one column
// compact, two otherwise) and the footnote. Each showing resolves the
// players again.
class MusicSourcesSectionView final : public QWidget {
    Q_OBJECT
public:
    MusicSourcesSectionView(SettingsEditorModel &model, PlaybackProvider *provider, QWidget *parent = nullptr);

    static QString footnote();
    bool isAllowed(SettingsMusicSupportedApp app) const;
    void setAllowed(SettingsMusicSupportedApp app, bool allowed);
    int enabledCount() const;
    QString countText() const;
    int columnCount() const { return m_columns; }
    int rowCount() const { return (int(m_cards.size()) + m_columns - 1) / std::max(1, m_columns); }
    const QList<MusicPlayerSourceCard *> &cards() const { return m_cards; }
    MusicPlayerSourceCard *card(SettingsMusicSupportedApp app) const;
    MusicNowPlayingStatusPill *statusPill() const { return m_pill; }
    // Resolves the players (done on every showing).
    void resolveMetadata();
    // Reads the access switches again; writes nothing.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void layoutGrid();

    SettingsEditorModel &m_model;
    KitTextLabel *m_count;
    MusicNowPlayingStatusPill *m_pill = nullptr;
    QGridLayout *m_grid;
    QList<MusicPlayerSourceCard *> m_cards;
    QList<QWidget *> m_fillers;
    int m_columns = 0;
};
