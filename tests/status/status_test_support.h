#pragma once

#include "foundation/Scheduler.h"
#include "status/DeviceInfoProvider.h"

#include <deque>

// Runs each sample pass at once and hands the result back on the next turn
// of the installed (virtual) scheduler, as the thread pool would.
class NextTurnSampleRunner final : public DeviceSampleRunner {
public:
    void run(std::function<DeviceInfoSampleResult()> pass, QObject *receiver,
             std::function<void(DeviceInfoSampleResult)> deliver) override
    {
        ++passes;
        DeviceInfoSampleResult result = pass();
        Scheduler::instance().nextTurn(receiver, [deliver, result]() mutable { deliver(std::move(result)); });
    }
    int passes = 0;
};

// Holds every pass until the test completes it, so a test can look at the
// provider while a pass "runs".
class ManualSampleRunner final : public DeviceSampleRunner {
public:
    struct Job {
        std::function<DeviceInfoSampleResult()> pass;
        std::function<void(DeviceInfoSampleResult)> deliver;
    };

    void run(std::function<DeviceInfoSampleResult()> pass, QObject *,
             std::function<void(DeviceInfoSampleResult)> deliver) override
    {
        jobs.push_back({std::move(pass), std::move(deliver)});
    }

    // Runs the oldest pass and delivers its result.
    void completeNext()
    {
        Job job = std::move(jobs.front());
        jobs.pop_front();
        job.deliver(job.pass());
    }

    std::deque<Job> jobs;
};
