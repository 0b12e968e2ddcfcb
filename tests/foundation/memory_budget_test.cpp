#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>

#include "foundation/MemoryBudget.h"
#include "foundation/Scheduler.h"

namespace {

constexpr qint64 budgetMiB = 1024 * 1024;

// A cache of the test: its cost, and the limits it was shrunk to.
// A cache of the test: its cost, what it keeps in any case, and the limits
// it was shrunk to. Like the picture caches, it drops whole entries of
// `entry` bytes each and never what it keeps.
struct BudgetedCache {
    qint64 cost = 0;
    qint64 kept = 0;
    qint64 entry = 1;
    QList<qint64> shrinks {};
    MemoryBudget::Member member()
    {
        return {QStringLiteral("test"), [this] { return cost; },
                [this](qint64 limit) {
                    shrinks.append(limit);
                    while (cost - entry >= kept && cost > limit)
                        cost -= entry;
                },
                [this] { return kept; }};
    }
};

TEST(MemoryBudgetTest, ShrinksEachCacheToItsShareOfTheBudget)
{
    struct Case {
        const char *name;
        qint64 a, b;          // costs before
        qint64 keptA, keptB;  // costs after
        bool trims;
    };
    const Case cases[] = {
        {"within the budget: untouched", 4 * budgetMiB, 6 * budgetMiB, 4 * budgetMiB, 6 * budgetMiB, false},
        {"over: shares as of the total", 30 * budgetMiB, 10 * budgetMiB, 9 * budgetMiB, 3 * budgetMiB, true},
        // 12.5 MiB over a budget of 12: each keeps 96 %, under 1 MiB freed.
        {"small release: no trim", 12 * budgetMiB, budgetMiB / 2, qint64(12 * budgetMiB * 0.96),
         qint64(budgetMiB / 2 * 0.96), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler clock;
        MemoryBudget budget;
        int trims = 0;
        budget.setTrimFunction([&trims] { ++trims; });
        budget.setLimit(12 * budgetMiB);
        BudgetedCache a{c.a}, b{c.b};
        budget.add(a.member());
        budget.add(b.member());
        EXPECT_EQ(budget.totalCost(), c.a + c.b);
        budget.shrink();
        EXPECT_NEAR(double(a.cost), double(c.keptA), 2);
        EXPECT_NEAR(double(b.cost), double(c.keptB), 2);
        // The trim waits for the scheduler, off the caller's frame.
        EXPECT_EQ(trims, 0);
        clock.advance(MemoryBudget::trimDelay);
        EXPECT_EQ(trims, c.trims ? 1 : 0);
    }
}

// What is on screen or current stays: a cache holding one cover larger than
// its share of the budget keeps it, and the others share what the floors
// leave.
TEST(MemoryBudgetTest, EachCacheKeepsItsFloor)
{
    constexpr qint64 kib = 1024;
    struct Case {
        const char *name;
        BudgetedCache a, b;
        qint64 keptA, keptB;
    };
    const Case cases[] = {
        // The artwork cache's one 256 KiB cover on screen, the thumbnails'
        // 20 MiB of which 2 MiB are shown (in 64 KiB pictures).
        {"one cover above its share", {256 * kib, 256 * kib, 256 * kib}, {20 * budgetMiB, 2 * budgetMiB, 64 * kib},
         256 * kib, 12 * budgetMiB - 256 * kib},
        {"floors past the budget: only the floors stay", {10 * budgetMiB, 8 * budgetMiB, kib},
         {10 * budgetMiB, 8 * budgetMiB, kib}, 8 * budgetMiB, 8 * budgetMiB},
        {"the rest shared as held past the floors", {31 * budgetMiB, budgetMiB, kib}, {11 * budgetMiB, budgetMiB, kib},
         budgetMiB + budgetMiB * 15 / 2, budgetMiB + budgetMiB * 5 / 2},
        {"a floor above the cost counts as the cost", {budgetMiB, 4 * budgetMiB, kib}, {20 * budgetMiB, 0, kib},
         budgetMiB, 11 * budgetMiB},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualScheduler clock;
        MemoryBudget budget;
        budget.setTrimFunction([] {});
        budget.setLimit(12 * budgetMiB);
        BudgetedCache a = c.a, b = c.b;
        budget.add(a.member());
        budget.add(b.member());
        budget.shrink();
        EXPECT_NEAR(double(a.cost), double(c.keptA), double(a.entry));
        EXPECT_NEAR(double(b.cost), double(c.keptB), double(b.entry));
        // No cache is asked to go below what it keeps.
        for (const auto &[after, before] : {std::pair{&a, &c.a}, std::pair{&b, &c.b}})
            for (const qint64 limit : after->shrinks)
                EXPECT_GE(limit, std::min(before->kept, before->cost));
    }
}

TEST(MemoryBudgetTest, OneTrimForReleasesCloseTogetherAndMembersLeaveWithTheirOwner)
{
    VirtualScheduler clock;
    MemoryBudget budget;
    int trims = 0;
    budget.setTrimFunction([&trims] { ++trims; });
    budget.releaseFreedMemory();
    budget.releaseFreedMemory();
    clock.advance(MemoryBudget::trimDelay);
    EXPECT_EQ(trims, 1);
    EXPECT_EQ(budget.trimCount(), 1);

    BudgetedCache kept{budgetMiB}, owned{budgetMiB};
    const int keptId = budget.add(kept.member());
    {
        QObject owner;
        budget.add(owned.member(), &owner);
        EXPECT_EQ(budget.memberCount(), 2);
    }
    EXPECT_EQ(budget.memberCount(), 1);
    budget.remove(keptId);
    EXPECT_EQ(budget.memberCount(), 0);
    EXPECT_EQ(budget.totalCost(), 0);
}

} // namespace
