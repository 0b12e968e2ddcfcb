#pragma once

#include <QString>

// Opt-in frame accounting for measuring the island's motion. With the
// environment variable TARROWIN_FRAME_STATS set to a file path, every frame
// is counted with the main thread's CPU time it took (from the frame tick
// through the window's repaint and flush), and after each motion (once
// nothing was presented for half a second) one line is appended to that
// file:
//
//   frames=<presented> ticks=<frame ticks> slowest_ms=<…> total_ms=<…>
//
// Without the variable `active()` is null and each hook costs one test of a
// pointer. Main thread only.
class FrameStats {
public:
    // The process-wide recorder, or nullptr when frames are not counted.
    static FrameStats *active() { return s_active; }
    // Reads the environment once (at start-up).
    static void initializeFromEnvironment();

    // The frame clock ticked: a new frame begins.
    void tickStarted();
    // A window begins and finishes presenting a frame (paint and flush).
    void presentStarted();
    void presentFinished();

    // Frames presented since start-up (never reset; benchmarks count with it).
    int framesPresented() const { return m_presented; }

    // The summary of frames so far, as the line written to the file, and a
    // fresh start (exposed for tests).
    QString takeSummary();

    explicit FrameStats(QString path);

private:
    void flushLater();
    void writeWhenQuiet();

    static FrameStats *s_active;
    QString m_path;
    double m_tickCpu = -1;    // thread CPU seconds at the last tick not yet presented
    double m_presentCpu = -1; // at the start of the present in progress
    int m_frames = 0;
    int m_presented = 0;
    int m_ticks = 0;
    double m_slowest = 0;
    double m_total = 0;
    bool m_flushPending = false;
    double m_lastPresent = 0;
};
