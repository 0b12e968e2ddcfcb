/*
 * Hands out one shared media player bus, which a caller can replace.
 */
#include "platform/MediaPlayerBus.h"

#include "platform/linux/MprisMediaPlayerBus.h"

#include <QDBusConnection>

namespace {
MediaPlayerBus *installed = nullptr;
}

MediaPlayerBus &MediaPlayerBus::instance()
{
    if (installed)
        return *installed;
    // Built on the first call that finds none installed.
    static MprisMediaPlayerBus real(QDBusConnection::sessionBus());
    return real;
}

void MediaPlayerBus::setInstance(MediaPlayerBus *bus)
{
    installed = bus;
}
