#pragma once

#include <QElapsedTimer>
#include <QObject>

#include "foundation/FrameTicker.h"

#include <functional>

// Work built a slice per frame, so that a long list never holds the main
// thread: the owner stays on the frame ticker while work is left.
namespace FrameSlices {

// Puts `owner`'s `slice` on the frame ticker while `pending`, takes it off
// otherwise.
inline void keep(QObject *owner, bool pending, const std::function<void()> &slice)
{
    FrameTicker &ticker = FrameTicker::instance();
    if (!pending)
        ticker.remove(owner);
    else if (!ticker.contains(owner))
        ticker.add(owner, [slice](double) { slice(); });
}

// Calls `next` until it says nothing is left (returns false), `limit` pieces
// were built, or `budgetSeconds` have passed. `next` sets its argument when
// it built a piece (not when it passed one already built).
inline void run(int limit, double budgetSeconds, const std::function<bool(bool &built)> &next)
{
    QElapsedTimer spent;
    spent.start();
    const qint64 budget = qint64(budgetSeconds * 1e9);
    for (int built = 0; built < limit && spent.nsecsElapsed() < budget;) {
        bool one = false;
        if (!next(one))
            return;
        built += one ? 1 : 0;
    }
}

} // namespace FrameSlices
