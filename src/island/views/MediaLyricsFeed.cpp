/*
 * Mirrors the values a lyrics provider publishes into one comparable state, and announces it
 * through `changed` just when the combined state differs from the last one.
 */
#include "island/views/MediaLyricsFeed.h"

#include "lyrics/LyricsProvider.h"

MediaLyricsFeed::MediaLyricsFeed(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("MediaLyricsFeed"));
}

MediaLyricsFeed &MediaLyricsFeed::of(LyricsProvider &provider)
{
    if (auto *feed = provider.findChild<MediaLyricsFeed *>(QString(), Qt::FindDirectChildrenOnly))
        return *feed;
    // The provider becomes the parent, so the lookup above finds this feed next time, and the
    // pointers captured below live as long as their connections need.
    auto *feed = new MediaLyricsFeed(&provider);
    // The card follows the provider's lines, current line and status.
    auto refresh = [feed, p = &provider] {
        feed->setState({p->lyrics(), p->currentLineIndex(), p->isLoading(), p->statusText()});
    };
    for (auto signal : {&LyricsProvider::lyricsChanged, &LyricsProvider::currentLineIndexChanged,
                        &LyricsProvider::isLoadingChanged, &LyricsProvider::statusTextChanged})
        QObject::connect(&provider, signal, feed, refresh);
    feed->syncAfterSeek = [p = &provider](double elapsed) { p->syncAfterSeek(elapsed); };
    refresh();
    return *feed;
}

void MediaLyricsFeed::setState(const State &state)
{
    // An update that raises several of the four signals without altering the state again stops
    // here.
    if (m_state == state)
        return;
    m_state = state;
    emit changed();
}
