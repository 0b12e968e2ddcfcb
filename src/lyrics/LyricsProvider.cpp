#include "lyrics/LyricsProvider.h"

LyricsProvider::LyricsProvider(bool observesMediaQueue, QObject *parent)
    : LyricsProvider(true, observesMediaQueue, parent)
{
}

LyricsProvider::LyricsProvider(bool usesLiveServices, bool observesMediaQueue, QObject *parent)
    : QObject(parent)
    , m_usesLiveServices(usesLiveServices)
    , m_observesMediaQueue(observesMediaQueue)
{
}

LyricsProvider::~LyricsProvider() = default;

std::unique_ptr<LyricsProvider> LyricsProvider::disabled()
{
    return std::unique_ptr<LyricsProvider>(new LyricsProvider(false, false, nullptr));
}

void LyricsProvider::clear()
{
    // Nothing is loaded or synchronised yet.
}
