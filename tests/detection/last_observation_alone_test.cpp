// Whether a set of interventions can act on the last observation alone: the pulse there that
// the engine does not keep, by another name. Rows of sets on series of 40 observations; the
// expectation of each row is worked by hand from the columns (1 at a pulse's observation; from
// a level shift's observation on; at a seasonal pulse's observation and every period after it;
// 1, 2, 3 ... from a trend's observation on).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detection/last_observation_alone.h"
#include "records/intervention_kinds.h"

namespace qbx {
namespace {

TEST(LastObservationAlone, SetsThatActOnTheLastObservationAlone) {
    constexpr int32_t n = 40;
    struct Row {
        std::string name;
        int32_t period;
        std::vector<InterventionAt> set;
        bool alone;
    };
    const std::vector<Row> rows = {
        {"pulse at n", 12, {{KIND_PULSE, n}}, true},
        {"pulse at n - 1", 12, {{KIND_PULSE, n - 1}}, false},
        // Acts at 28 and 40; the pulse at 28 takes up the first.
        {"seasonal from n - 12 with a pulse there", 12, {{KIND_SEASONAL, n - 12}, {KIND_PULSE, n - 12}}, true},
        {"seasonal from n - 12 alone", 12, {{KIND_SEASONAL, n - 12}}, false},
        {"seasonal from n - 4, its pulse elsewhere", 4, {{KIND_SEASONAL, n - 4}, {KIND_PULSE, n - 5}}, false},
        // Acts at 32, 36, 40: two pulses take up both earlier occurrences; one leaves 36.
        {"seasonal from n - 8, pulses at n - 8 and n - 4", 4,
         {{KIND_SEASONAL, n - 8}, {KIND_PULSE, n - 8}, {KIND_PULSE, n - 4}}, true},
        {"seasonal from n - 8, a pulse at n - 8", 4, {{KIND_SEASONAL, n - 8}, {KIND_PULSE, n - 8}}, false},
        // The difference of the two seasonal pulses is a pulse at 32, not at 40.
        {"two seasonals of one phase, a pulse at the first", 4,
         {{KIND_SEASONAL, n - 8}, {KIND_SEASONAL, n - 4}, {KIND_PULSE, n - 8}}, false},
        {"level shift from n - 1 with a pulse there", 1, {{KIND_LEVEL, n - 1}, {KIND_PULSE, n - 1}}, true},
        {"level shift from n - 2, pulses at n - 2 and n - 1", 1,
         {{KIND_LEVEL, n - 2}, {KIND_PULSE, n - 2}, {KIND_PULSE, n - 1}}, true},
        {"level shift from n - 2, a pulse at n - 2", 1, {{KIND_LEVEL, n - 2}, {KIND_PULSE, n - 2}}, false},
        // An early level shift beside the set does not hide it.
        {"a level shift and a seasonal, with pulses", 12,
         {{KIND_LEVEL, 10}, {KIND_SEASONAL, n - 12}, {KIND_PULSE, n - 12}}, true},
        {"an early level shift and a seasonal from n - 12", 12, {{KIND_LEVEL, 10}, {KIND_SEASONAL, n - 12}}, false},
        // A trend from 39 is 1 at 39 and 2 at 40.
        {"trend from n - 1 with a pulse there", 1, {{KIND_TREND, n - 1}, {KIND_PULSE, n - 1}}, true},
        // The trend from 1 and the level shift from 1 (the constant) span every straight line:
        // no combination is zero before the last observation and not at it.
        {"trend and level from the start", 1, {{KIND_TREND, 1}, {KIND_LEVEL, 1}}, false},
        {"trend pair", 12, {{KIND_TREND, 1}, {KIND_TREND, 20}, {KIND_PULSE, 39}}, false},
        {"outside the sample", 12, {{KIND_PULSE, n + 1}, {KIND_SEASONAL, 0}}, false},
        {"nothing", 12, {}, false},
    };
    for (const Row& r : rows) EXPECT_EQ(acts_on_last_observation_alone(r.set, n, r.period), r.alone) << r.name;
}

}  // namespace
}  // namespace qbx
