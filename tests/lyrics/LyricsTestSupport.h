#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "lyrics/LyricsModels.h"
#include "support/TestSupport.h"

namespace LyricsTest {
// Runs the event loop until `done()` holds (work on other threads or
// sockets delivers through it). A real-time guard only stops a broken test
// from hanging; nothing is timed by it.
template<class Predicate>
bool waitUntil(Predicate done, int guardMs = TestSupport::eventBoundMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > guardMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline LyricLine line(double ms, const QString &words)
{
    LyricLine l;
    l.startTimeMS = ms;
    l.words = words;
    return l;
}
} // namespace LyricsTest
