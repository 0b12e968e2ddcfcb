#include <benchmark/benchmark.h>

#include "foundation/AnimatedValue.h"
#include "foundation/Animation.h"
#include "foundation/Scheduler.h"

// Cost of one sample of a spring, per damping regime.
static void BM_SpringSample(benchmark::State &state)
{
    const double zeta = double(state.range(0)) / 100;
    const SpringMotion motion({0.42, zeta, 0}, 0, 1, 0.3);
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(motion.sample(t));
        t += 1.0 / 240;
        if (t > 1)
            t = 0;
    }
}
BENCHMARK(BM_SpringSample)->Arg(75)->Arg(100)->Arg(180);

// Settling-time estimate, paid once per spring change.
static void BM_SpringSettlingTime(benchmark::State &state)
{
    const double zeta = double(state.range(0)) / 100;
    for (auto _ : state) {
        const SpringMotion motion({0.42, zeta, 0}, 0, 1, 0.3);
        benchmark::DoNotOptimize(motion.settlingTime());
    }
}
BENCHMARK(BM_SpringSettlingTime)->Arg(75)->Arg(100)->Arg(180);

// One sample of a timing curve (progress → parameter solve included).
static void BM_CurveSample(benchmark::State &state)
{
    const TimingCurve curve = TimingCurve::custom(0.28, 0.46, 0.32, 1.0);
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.value(x));
        x += 0.013;
        if (x > 1)
            x = 0;
    }
}
BENCHMARK(BM_CurveSample);

// One sample of a shell-opening style track (spring then hold).
static void BM_KeyframeSample(benchmark::State &state)
{
    KeyframeTrack track(0);
    track.spring(1, 0.4758, SpringParameters::fromSettlingDuration(0.4758, 1), 0.0).linear(1, 0.3042);
    KeyframeTrack width(0);
    width.spring(1, 0.78, {0.419328, 0.7512230297658895, 0}, 0.238);
    double t = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(track.sample(t));
        benchmark::DoNotOptimize(width.sample(t));
        t += 1.0 / 240;
        if (t > 0.8)
            t = 0;
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_KeyframeSample);

// A full 60 Hz spring animation of one value on the virtual clock: frames,
// sampling and signals together.
static void BM_AnimatedValueSpringRun(benchmark::State &state)
{
    VirtualScheduler clock;
    AnimatedValue value(0);
    double target = 1;
    for (auto _ : state) {
        value.set(target, Animation::spring(0.3, 0.86));
        clock.advance(1.0);
        target = 1 - target;
    }
}
BENCHMARK(BM_AnimatedValueSpringRun);

// Deriving a spring from the time it must settle in (once per opening).
static void BM_SpringFromSettlingDuration(benchmark::State &state)
{
    const double zeta = double(state.range(0)) / 100;
    for (auto _ : state)
        benchmark::DoNotOptimize(SpringParameters::fromSettlingDuration(0.4758, zeta));
}
BENCHMARK(BM_SpringFromSettlingDuration)->Arg(70)->Arg(100);
