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
    return *new MediaLyricsFeed(&provider);
}

void MediaLyricsFeed::setState(const State &state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit changed();
}
