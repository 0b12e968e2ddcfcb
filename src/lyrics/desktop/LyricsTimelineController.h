#pragma once

#include "core/playback/PlaybackTimeAnchor.h"
#include "core/settings/SettingsEnums.h"
#include "lyrics/LyricTimingEstimator.h"
#include "lyrics/LyricsProvider.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>

class PlaybackProvider;

// One displayable line of the desktop panel.
struct DesktopLyricEntry {
    QUuid id;
    int sourceIndex = 0;
    QString text;
    EstimatedLyricLine timing;
    friend bool operator==(const DesktopLyricEntry &, const DesktopLyricEntry &) = default;
};

// What the desktop panel draws: the shown lines with their timing, the
// current line, the playback anchor the rows compute their time from, the
// width the lines around the current one need, and the window's flags.
// Publishes only on real changes; nothing here runs per frame.
class LyricsTimelineController final : public QObject {
    Q_OBJECT
public:
    static constexpr double anchorRatio = 0.5;
    static constexpr double fixedLineHeight = 36;
    static constexpr double rowSpacing = 0;
    static constexpr double defaultContentWidth = 180;
    static constexpr double measuringFontSize = 17;

    // Either provider may be null (tests feed the controller directly).
    LyricsTimelineController(PlaybackProvider *playbackProvider, LyricsProvider *lyricsProvider,
                             QObject *parent = nullptr);

    // Follows the snapshot, the lines and timeline, the desktop line index
    // and the display state.
    void start();

    const QList<DesktopLyricEntry> &lyrics() const { return m_lyrics; }
    std::optional<int> currentIndex() const { return m_currentIndex; }
    const LyricsDisplayState &displayState() const { return m_displayState; }
    double contentWidth() const { return m_contentWidth; }
    const PlaybackTimeAnchor &playbackAnchor() const { return m_playbackAnchor; }
    bool playbackIsPlaying() const { return m_playbackIsPlaying; }
    bool windowIsVisible() const { return m_windowIsVisible; }
    bool isPointerHovering() const { return m_isPointerHovering; }
    bool isInteractionEnabled() const { return m_isInteractionEnabled; }
    DesktopLyricsLineCount lineCount() const { return m_lineCount; }
    const QString &trackIdentity() const { return m_trackIdentity; }

    void handlePlayback(const PlaybackSnapshot &snapshot);
    void rebuildLyrics(const QList<LyricLine> &lines);
    void updateCurrentIndex(std::optional<int> sourceIndex);
    std::optional<int> mappedEntryIndex(std::optional<int> source) const;
    void setLineCount(DesktopLyricsLineCount count);
    void updateContentWidth();
    void setDisplayState(const LyricsDisplayState &state);

    // Written by the window controller, each only on change.
    void setWindowIsVisible(bool visible);
    void setPointerHovering(bool hovering);
    void setInteractionEnabled(bool enabled);

    double documentCenterY(int index) const;
    double documentHeight() const;

    // Where the entries come from when rebuilding (the provider's by default).
    std::function<std::optional<EstimatedLyricLine>(int)> timingLookup;

signals:
    void lyricsChanged();
    void currentIndexChanged();
    void displayStateChanged();
    // Emitted on every recomputation, also when unchanged.
    void contentWidthChanged(double width);
    void playbackChanged();
    void windowIsVisibleChanged();
    void isPointerHoveringChanged();
    void isInteractionEnabledChanged();
    void lineCountChanged();

private:
    QPointer<PlaybackProvider> m_playbackProvider;
    QPointer<LyricsProvider> m_lyricsProvider;
    QList<DesktopLyricEntry> m_lyrics;
    std::optional<int> m_currentIndex;
    LyricsDisplayState m_displayState;
    double m_contentWidth = defaultContentWidth;
    PlaybackTimeAnchor m_playbackAnchor;
    bool m_playbackIsPlaying = false;
    bool m_windowIsVisible = false;
    bool m_isPointerHovering = false;
    bool m_isInteractionEnabled = false;
    DesktopLyricsLineCount m_lineCount = DesktopLyricsLineCount::five;
    QString m_trackIdentity;
    bool m_started = false;
};

// Whether the desktop lyrics use dark text on a light surface.
class DesktopLyricsAppearanceController final : public QObject {
    Q_OBJECT
public:
    static constexpr double changeDuration = 0.2; // ease-in-out

    using QObject::QObject;
    bool usesDarkText() const { return m_usesDarkText; }
    DesktopLyricsColorMode mode() const { return m_mode; }
    // Dark text only for `darkText`; `automatic` shows light text.
    void setMode(DesktopLyricsColorMode mode);
    void setDarkText(bool dark);

signals:
    void usesDarkTextChanged(bool dark);

private:
    bool m_usesDarkText = false;
    DesktopLyricsColorMode m_mode = DesktopLyricsColorMode::automatic;
};
