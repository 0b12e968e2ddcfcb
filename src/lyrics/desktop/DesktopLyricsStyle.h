#pragma once

#include "core/playback/PlaybackTimeAnchor.h"
#include "lyrics/desktop/LyricsTimelineController.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainterPath>

// The desktop lyrics' colours for dark or light text.
struct DesktopLyricsPalette {
    bool usesDarkText = false;
    QColor foreground;
    QColor progressForeground;
    QColor contrastHalo;
    double shadowOpacity = 0.92;
    double shadowRadius = 3;

    explicit DesktopLyricsPalette(bool usesDarkText);
};

// How a row looks at a distance (in rows) from the current line.
struct LyricsVisualStyle {
    double opacity = 0;
    double blurRadius = 1.25;
    double scale = 0.97;
    double fontSize = 14.5;
    QFont::Weight fontWeight = QFont::Medium;
    double shadowStrength = 0;
    bool isCurrent = false;

    explicit LyricsVisualStyle(int distance);
    friend bool operator==(const LyricsVisualStyle &, const LyricsVisualStyle &) = default;
};

// Draws one lyric row: the base layer with its shadows and blur, and the
// sung layer clipped to the revealed width. Both layers are rendered once
// into cached images per text, style, palette, width and scale, so a frame
// of the current row is two image draws.
class LyricRowPainter {
public:
    static constexpr double rowHeight = 36;
    static constexpr double insetX = 3;
    static constexpr double insetY = 2;

    // Whether the row needs a frame per display refresh.
    static bool needsContinuousTimeline(const DesktopLyricEntry &entry, const LyricsVisualStyle &style,
                                        const PlaybackTimeAnchor &anchor, bool isPlaying, bool isVisible);
    // The revealed width at the anchor's time now (0 for other rows).
    static double revealedWidth(const DesktopLyricEntry &entry, const LyricsVisualStyle &style, double time);

    // Paints the row into `rect` (its top-left and width; height 36).
    void paint(QPainter &painter, const QRectF &rect, const DesktopLyricEntry &entry, const LyricsVisualStyle &style,
               const DesktopLyricsPalette &palette, double time);

    // The row's text outline with a margin for its halo, where `paint` draws
    // it (the window's shape without a compositor).
    static QPainterPath textShape(const QRectF &rect, const DesktopLyricEntry &entry, const LyricsVisualStyle &style);

    void clear() { m_cache.clear(); }
    int cachedImageCount() const { return int(m_cache.size()); }

private:
    QImage layer(const DesktopLyricEntry &entry, const LyricsVisualStyle &style, const DesktopLyricsPalette &palette,
                 double width, double dpr, bool progress);
    QHash<QString, QImage> m_cache;
};

// A soft blur of an image by about `radius` logical pixels.
QImage blurredImage(const QImage &image, double radius);
