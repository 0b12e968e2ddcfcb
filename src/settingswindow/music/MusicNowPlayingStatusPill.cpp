/*
 * Reduces a playback snapshot to a small comparable summary and shows it as a capsule widget.
 * Snapshots arrive in the constructor or through the provider's signal, pass through of(), and
 * reach apply(), which decides what changed before it touches visibility, layout or painting.
 * sizeHint() and paintEvent() share the constants below and the same label text, so a change to
 * one calculation has to be matched in the other.
 */
#include "settingswindow/music/MusicNowPlayingStatusPill.h"

#include <QFontMetricsF>
#include <QPainter>

#include "kit/AppColor.h"
#include "kit/AppTypography.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "nowplaying/PlaybackProvider.h"

namespace {
constexpr double pillHeight = 22;
constexpr double symbolSize = 9.5;
constexpr double spacing = 5;
constexpr double sidePadding = 8;
constexpr double maximumLabelWidth = 220;
} // namespace

MusicNowPlayingSummary MusicNowPlayingSummary::of(const PlaybackSnapshot &snapshot)
{
    // The values are matched by position: two bools, then two strings. Swapping neighbours would
    // still compile.
    return {snapshot.isLive, snapshot.state == PlaybackState::playing, snapshot.shownName(), snapshot.title};
}

MusicNowPlayingStatusPill::MusicNowPlayingStatusPill(PlaybackProvider *provider, QWidget *parent)
    : QWidget(parent), m_provider(provider)
{
    setObjectName(QStringLiteral("musicNowPlayingStatusPill"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (provider) {
        m_summary = MusicNowPlayingSummary::of(provider->snapshot());
        connect(provider, &PlaybackProvider::snapshotChanged, this,
                [this](const PlaybackSnapshot &snapshot) { apply(MusicNowPlayingSummary::of(snapshot)); });
    }
    setVisible(m_summary.isLive);
    setAccessibleName(labelText());
}

QString MusicNowPlayingStatusPill::labelText(const MusicNowPlayingSummary &summary)
{
    const QString app = summary.appName.trimmed();
    const QString title = summary.title.trimmed();
    // A title without an app name is dropped: a blank app with the title "Song" still gives the
    // generic text.
    if (app.isEmpty())
        return QStringLiteral("正在播放");
    if (!title.isEmpty())
        return app + QStringLiteral(" · ") + title;
    return app;
}

QString MusicNowPlayingStatusPill::symbolName() const
{
    return m_summary.isPlaying ? QStringLiteral("waveform") : QStringLiteral("pause.fill");
}

void MusicNowPlayingStatusPill::apply(const MusicNowPlayingSummary &summary)
{
    if (summary == m_summary)
        return;
    // Compares the texts, not the summaries: a pause swaps one symbol for another of equal size
    // and needs a repaint but no new layout.
    const bool sizeChanged = labelText(summary) != labelText(m_summary);
    m_summary = summary;
    ++m_changes;
    setAccessibleName(labelText());
    // isHidden() reads this widget's own flag. isVisible() would also be false while a parent is
    // hidden and would trigger needless calls.
    if (isHidden() == m_summary.isLive)
        setVisible(m_summary.isLive);
    if (sizeChanged)
        updateGeometry();
    update();
}

QSize MusicNowPlayingStatusPill::sizeHint() const
{
    const QFontMetricsF metrics(AppTypography::caption());
    const double text = std::min(metrics.horizontalAdvance(labelText()), maximumLabelWidth);
    // The fixed parts add up to 16 + 9.5 + 5 = 30.5, so a label of 220 or more asks for
    // ceil(250.5) = 251 pixels.
    return QSize(int(std::ceil(sidePadding * 2 + symbolSize + spacing + text)), int(pillHeight));
}

QSize MusicNowPlayingStatusPill::minimumSizeHint() const
{
    // Leaves 24 for an elided label: 30.5 + 24 = 54.5, cut to 54.
    return QSize(int(sidePadding * 2 + symbolSize + spacing + 24), int(pillHeight));
}

void MusicNowPlayingStatusPill::paintEvent(QPaintEvent *)
{
    if (!m_summary.isLive)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(0, (height() - pillHeight) / 2, width(), pillHeight);
    const bool playing = m_summary.isPlaying;
    painter.fillPath(Painting::capsule(r), playing ? AppColor::positive().opacity(0.12).resolve(this)
                                                   : AppColor::controlFill().resolve(this));
    const QColor fg = playing ? AppColor::positive().resolve(this) : AppColor::textSecondary().resolve(this);
    const double cy = r.center().y();
    SymbolRegistry::paint(painter, QRectF(sidePadding, cy - symbolSize / 2, symbolSize, symbolSize), symbolName(), fg);
    const double x = sidePadding + symbolSize + spacing;
    // The text starts at 8 + 9.5 + 5 = 22.5. A 100 pixel pill leaves 69.5 for it, and the clamp
    // keeps a very narrow one from getting a negative width.
    const QRectF textRect(x, r.top(), std::max(0.0, r.width() - x - sidePadding), r.height());
    const QFont font = AppTypography::caption();
    painter.setFont(font);
    painter.setPen(fg);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(labelText(), Qt::ElideRight, textRect.width()));
}
