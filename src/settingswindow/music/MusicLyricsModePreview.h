#pragma once

#include <QImage>
#include <QWidget>

#include "core/settings/SettingsEnums.h"
#include "kit/Theme.h"
#include "kit/settings/SettingsLayoutTier.h"

class DesktopLyricsSampleView;

// The music page's picture of a desktop (wallpaper, dock, top bar) with the
// chosen lyrics presentation drawn on it as it will look: the capsule at
// its width and font size, the desktop-lyrics block in its corner, colours
// and line count, or the tray label at its width. A badge in a corner
// states the values that matter. A picture only: no input, no state, no
// motion; any change of its inputs redraws it.
class MusicLyricsModePreview final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        LyricsPresentationMode mode = LyricsPresentationMode::desktop;
        double capsuleWidth = 460;
        double capsuleFontSize = 11;
        DesktopLyricsPosition desktopPosition = DesktopLyricsPosition::bottomLeft;
        DesktopLyricsColorMode desktopColorMode = DesktopLyricsColorMode::automatic;
        DesktopLyricsLineCount desktopLineCount = DesktopLyricsLineCount::five;
        bool desktopInteractive = false;
        // The tray label's width as the slider shows it.
        double trayDisplayedWidth = 200;
        bool trayShowsControls = true;
        bool operator==(const Inputs &) const = default;
    };

    static constexpr double height = 164;
    static constexpr double cornerRadius = 11;
    static constexpr double capsuleHeight = 30;

    explicit MusicLyricsModePreview(QWidget *parent = nullptr);

    const Inputs &inputs() const { return m_inputs; }
    void setInputs(const Inputs &inputs);

    // ---- rules ----------------------------------------------------------------
    // The capsule's drawn width: 400…650 mapped onto 228…330 (compact) or
    // 268…410, values outside drawn at the nearest end.
    static double drawnCapsuleWidth(double capsuleWidth, SettingsLayoutTier tier);
    // The tray label's drawn width: at least 110, at most 196 (compact) or 236.
    static double drawnTrayWidth(double displayedWidth, SettingsLayoutTier tier);
    // Drawn light exactly for desktop lyrics with dark text.
    static bool usesLightScheme(LyricsPresentationMode mode, DesktopLyricsColorMode colorMode);
    // The corner of the desktop-lyrics block and, away from it, of the badge.
    static Qt::Alignment lyricsAlignment(DesktopLyricsPosition position);
    static Qt::Alignment desktopBadgeCorner(DesktopLyricsPosition position);
    static QString badgeText(const Inputs &inputs);
    static QString badgeSymbol(const Inputs &inputs);
    // The sample lines (nine and eight characters).
    static QString firstSampleLine();
    static QString secondSampleLine();

    // ---- what is drawn now ------------------------------------------------------
    SettingsLayoutTier layoutTier() const;
    bool isLightScheme() const { return usesLightScheme(m_inputs.mode, m_inputs.desktopColorMode); }
    // The capsule's, tray label's, lyrics block's and badge's rectangles.
    QRectF capsuleRect() const;
    QRectF trayItemRect() const;
    QRectF lyricsBlockRect() const;
    QRectF badgeRect() const;
    bool showsDashedFrame() const
    {
        return m_inputs.mode == LyricsPresentationMode::desktop && m_inputs.desktopInteractive;
    }
    DesktopLyricsSampleView *desktopSample() const { return m_sample; }
    int paintCount() const { return m_paintCount; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void placeSample();
    // The parts that change only with the size, scheme and mode (backdrop,
    // the bar without the tray label, the frame), clipped to the rounded
    // picture: drawn once, so a width or font change repaints only what moved.
    const QImage &base(double dpr);
    void paintBackdrop(QPainter &painter, bool light) const;
    void paintTrayBar(QPainter &painter) const;
    void paintStandardBar(QPainter &painter, bool light) const;
    void paintCapsule(QPainter &painter) const;
    void paintTray(QPainter &painter) const;
    void paintDashedFrame(QPainter &painter, bool light) const;
    void paintBadge(QPainter &painter, bool light) const;

    Inputs m_inputs;
    DesktopLyricsSampleView *m_sample = nullptr;
    QImage m_base;
    QSize m_baseSize;
    bool m_baseLight = false;
    ColorScheme m_baseScheme = ColorScheme::light;
    LyricsPresentationMode m_baseMode = LyricsPresentationMode::desktop;
    int m_paintCount = 0;
};
