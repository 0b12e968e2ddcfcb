#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One load of a desktop picture that callers can wait for together: it
// finishes once, with a picture or none, and then tells every waiter on the
// next turn of the main thread (a waiter whose context is gone is skipped).
// Cancelling finishes it with none at once; a result arriving after that is
// dropped. Main thread only.
class WallpaperLoad {
public:
    using Callback = std::function<void(std::optional<QImage>)>;

    bool isFinished() const { return m_finished; }
    bool isCancelled() const { return m_cancelled; }
    const std::optional<QImage> &value() const { return m_value; }

    // Calls `fn` with the value once finished (on a later turn, never inside
    // this call), unless `context` is destroyed first.
    void onFinished(QObject *context, Callback fn);
    // Finishes with `value` unless already finished.
    void finish(std::optional<QImage> value);
    // Finishes with none (the waiters get none).
    void cancel();

    // A load that is already finished with `value`.
    static std::shared_ptr<WallpaperLoad> finished(std::optional<QImage> value);

private:
    struct Waiter {
        QPointer<QObject> context;
        bool hadContext = false;
        Callback fn;
    };
    void deliver(Waiter waiter);

    bool m_finished = false;
    bool m_cancelled = false;
    std::optional<QImage> m_value;
    std::vector<Waiter> m_waiters;
};
