/*
 * Picks the text for the tray lyrics and works out how much room it gets. A line with displayable
 * text wins over the status texts, and the label is cut to a clamped width.
 */
#include "lyrics/tray/MenuBarLyricsPresentation.h"

#include "kit/AppFonts.h"
#include "lyrics/LyricsProvider.h"

#include <QFontMetricsF>

#include <algorithm>

MenuBarLyricPresentation MenuBarLyricPresentation::of(const LyricsProvider &provider)
{
    std::optional<int> index = provider.desktopPresentationLineIndex();
    if (!index)
        index = provider.currentLineIndex();
    // The index is checked against the current list before use; one outside it ends in a status
    // text, as does a line whose display text is empty.
    if (index && *index >= 0 && *index < provider.lyrics().size()) {
        const LyricLine &line = provider.lyrics().at(*index);
        const QString text = LyricTimingEstimator::displayText(line);
        if (!text.isEmpty())
            return {line.id.toString(QUuid::WithoutBraces), text, provider.estimatedLine(index)};
    }
    if (provider.displayState().kind == LyricsDisplayState::Kind::loading)
        return {QStringLiteral("status.loading"), QStringLiteral("正在加载歌词…"), std::nullopt};
    return {QStringLiteral("status.unavailable"), QStringLiteral("暂无歌词"), std::nullopt};
}

namespace MenuBarLyricsLayout {

double lyricWidth(double setting, bool showsControls)
{
    return std::clamp(setting, 100.0, showsControls ? 147.0 : 200.0);
}

double itemLength(double setting, bool showsControls)
{
    // A setting of 180 gives 180 + 8 = 188 without controls, and 147 + 8 + 73 = 228 with them.
    return lyricWidth(setting, showsControls) + 8 + (showsControls ? controlsZoneWidth : 0);
}

QString label(const QString &text, double width)
{
    const QFontMetricsF metrics(AppFonts::font(fontSize, QFont::Medium));
    return metrics.elidedText(text, Qt::ElideRight, width);
}

} // namespace MenuBarLyricsLayout
