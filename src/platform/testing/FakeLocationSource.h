#pragma once

#include "platform/LocationSource.h"

#include <QPointer>

#include <vector>

// A location source for tests: availability is what the test sets; each
// request waits until the test answers it (`answer`), and requests are
// counted. `setLastFix` plays the fix a real source remembers.
class FakeLocationSource final : public LocationSource {
public:
    Availability availability() const override { return m_availability; }
    void setAvailability(Availability availability)
    {
        if (availability == m_availability)
            return;
        m_availability = availability;
        emit availabilityChanged();
    }

    void requestLocation(QObject *context, std::function<void(LocationResult)> done) override
    {
        ++requestCount;
        m_pending.push_back({context, context != nullptr, std::move(done)});
    }

    int pendingCount() const { return int(m_pending.size()); }
    // Answers every waiting request (on this turn; the real source answers
    // on a later one, which callers must not rely on either way).
    void answer(const LocationResult &result)
    {
        if (result.fix)
            rememberFix(*result.fix);
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (auto &request : pending) {
            if (request.hadContext && !request.context)
                continue;
            request.done(result);
        }
    }
    void answer(const LocationFix &fix) { answer(LocationResult{fix}); }
    void fail(LocationError error, bool timedOut = false)
    {
        LocationResult result;
        result.error = error;
        result.timedOut = timedOut;
        answer(result);
    }
    void setLastFix(const LocationFix &fix) { rememberFix(fix); }

    int requestCount = 0;

private:
    struct Pending {
        QPointer<QObject> context;
        bool hadContext = false;
        std::function<void(LocationResult)> done;
    };
    Availability m_availability = Availability::available;
    std::vector<Pending> m_pending;
};
