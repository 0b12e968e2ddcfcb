#pragma once

#include "foundation/AnimatedValue.h"
#include "lyrics/desktop/DesktopLyricsStyle.h"
#include "lyrics/desktop/LyricsTimelineController.h"

#include <QPointF>
#include <QVariantList>
#include <QWidget>

#include <optional>

class SeenFrames;

// The desktop panel's content: a stack of three or five rows scrolled so
// that the current line sits in the middle, fading at its edges, the rows
// dimmed and blurred by their distance from the current one and the current
// one sung green from the left; or a placeholder ("正在加载歌词...", the
// unavailable message). Only the current row repaints per frame, and only
// while the panel is visible, playback runs and the line is not yet sung,
// and while the row can be seen.
class DesktopLyricsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double horizontalPadding = 12;
    static constexpr double fadeLength = 8;

    DesktopLyricsView(LyricsTimelineController &timeline, DesktopLyricsAppearanceController &appearance,
                      QWidget *parent = nullptr);
    ~DesktopLyricsView() override;

    // A compositor blends translucent windows (else surfaces are opaque).
    void setCompositing(bool compositing);

    // What the root view shows.
    enum class Content { loading, stack, message };
    Content content() const;
    QString placeholderText() const;
    double stackHeight() const;
    double listOffset() const { return m_listOffset.value(); }
    double listOffsetTarget() const { return m_listOffset.target(); }
    const Animation &lastScrollAnimation() const { return m_listOffset.lastAnimation(); }
    double contentOpacity() const { return m_opacity.value(); }
    // How far the text colours have moved towards dark text (0 light, 1
    // dark): a change of `usesDarkText` eases over 0.2 s.
    double darkTextAmount() const { return m_darkText.value(); }
    // How far the rows' styles have moved from the previous current line to
    // this one (1 at rest).
    double styleProgress() const { return m_styleProgress.value(); }
    const Animation &lastStyleAnimation() const { return m_styleProgress.lastAnimation(); }
    static inline const Animation colorAnimation = Animation::easeInOut(0.2);
    bool isAnimatingRow() const;
    // The row rectangle of entry `index` in view coordinates.
    QRectF rowRect(int index) const;

    static inline const Animation scrollAnimation = Animation::spring(0.44, 0.92, 0.1);

    // What the view paints, as a shape (rows at rest, the placeholder): the
    // window's outline where no compositor blends translucent pixels. Empty
    // without a compositor while the pointer rests on the lyrics (they are
    // hidden then).
    QPainterPath paintedShape() const;

    // The drawn pieces at rest (the stack, each shown row's text, the
    // placeholder) for the layout checks of the tests.
    Q_INVOKABLE QVariantList layoutBoxes() const;

    // Paints everything for a playback time (screenshots, benchmarks).
    void paintAll(QPainter &painter, double time);

signals:
    void dragChanged(QSizeF translation);
    void dragEnded();
    // The painted shape changed.
    void shapeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // A repaint while the panel can be seen; otherwise one when it shows
    // again (nothing paints for a panel nobody sees).
    void redraw();
    void redrawIfStale();
    double anchorY() const;
    double topPadding() const;
    double targetOffset(std::optional<int> index) const;
    void resetPosition();
    void onCurrentIndexChanged();
    void refreshRowTimeline();
    void paintStack(QPainter &painter, double time, const QRectF &clip);
    void paintStackRows(QPainter &painter, double time, const QRectF &clip, const DesktopLyricsPalette &palette);
    void paintPlaceholder(QPainter &painter, const QString &text, bool surface);
    void paintPlaceholderIn(QPainter &painter, const QString &text, bool surface, const DesktopLyricsPalette &palette);
    // Runs `paint` once per palette shown: one while the colours rest, the
    // light and the dark one cross-faded while they change.
    template <typename Paint> void paintPalettes(QPainter &painter, Paint &&paint);
    bool isMoving() const;
    QRectF stackRect() const;
    // The rows shown once the list has settled on the current line: those
    // within two lines of it, where they come to rest.
    struct SettledRow {
        int index;
        int distance;
        QRectF rect;
    };
    QList<SettledRow> settledRows() const;
    static QFont placeholderFont();
    // The placeholder's box, centred, around `text`.
    QRectF placeholderRect(const QString &text) const;

    LyricsTimelineController &m_timeline;
    DesktopLyricsAppearanceController &m_appearance;
    AnimatedValue m_listOffset;
    AnimatedValue m_opacity{1};
    AnimatedValue m_darkText;
    AnimatedValue m_styleProgress{1};
    LyricRowPainter m_rows;
    std::optional<int> m_shownIndex;
    SeenFrames *m_rowFrames;
    // The current line the styles are moving away from.
    std::optional<int> m_styleFromIndex;
    bool m_compositing = true;
    bool m_stale = false;
    std::optional<QPointF> m_dragStart;
    QImage m_buffer;
};

// The settings page's still sample: five (or three) rows of an evening
// street scene, frozen 1.15 s into the third line, at 0.6 scale, 120 wide.
class DesktopLyricsSampleView final : public QWidget {
    Q_OBJECT
public:
    explicit DesktopLyricsSampleView(QWidget *parent = nullptr);
    void setLineCount(DesktopLyricsLineCount count);
    void setUsesDarkText(bool dark);
    QSize sizeHint() const override;

    static const QList<DesktopLyricEntry> &sampleEntries();
    static double sampleTime();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DesktopLyricsLineCount m_lineCount = DesktopLyricsLineCount::five;
    bool m_usesDarkText = false;
    LyricRowPainter m_rows;
};

// The rounded surface behind a placeholder message.
void paintDesktopLyricsFocusSurface(QPainter &painter, const QRectF &rect, const DesktopLyricsPalette &palette,
                                    bool reduceTransparency, bool compositing);
