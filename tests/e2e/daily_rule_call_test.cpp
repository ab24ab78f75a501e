// Whole calls of a daily output with one event input: the history shows the output at 0 on
// every event day and at 5 on one weekday, so the daily rules fix those forecast periods at
// those values with zero-width limits; every other period is what the call gives with the
// rules switched off ("NORULE.KVP"). Both without simulation ("NOSIM.KVP") and with it (the
// default, whose report hands the host the simulation's forecasts and limits, drawn before the
// rules ran).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

constexpr int kNob = 140, kNf = 14;

// Events at every 9th day off cycle position 4 (history and future); the output is 0 on an event day, 5 on every
// day at cycle position 4 (t mod 7 = 4, t from 1) that is no event, and otherwise 100 plus a
// deterministic wobble.
bool event(int t) { return t % 9 == 0 && t % 7 != 4; }

void prepare(HostCall& h) {
    const int16_t props[QBX_DATAPROP_LEN] = {2, 7, 2020, 1, kNob, kNf, 0, kNf};
    std::memcpy(h.dataprop, props, sizeof props);
    h.mode = 0;
    h.set_name(1, "PROMO");
    h.set_name(2, "SALES");
    h.datatype[0] = 1;
    for (int t = 1; t <= kNob; ++t) {
        h.histdata[static_cast<size_t>(t - 1)] = event(t) ? 1.0 : 0.0;
        const double y = event(t) ? 0.0 : t % 7 == 4 ? 5.0 : 100.0 + 7.0 * std::sin(1.7 * t) + 0.05 * t;
        h.histdata[static_cast<size_t>(kNob + t - 1)] = y;
    }
    for (int p = 1; p <= kNf; ++p) h.futdata[static_cast<size_t>(p - 1)] = event(kNob + p) ? 1.0 : 0.0;
}

class DailyRuleCall : public qbx::testing::CallTest {
protected:
    int16_t call(bool norule, bool nosim) {
        std::filesystem::remove(work.file("NORULE.KVP"));
        std::filesystem::remove(work.file("NOSIM.KVP"));
        if (norule) write_file(work.file("NORULE.KVP"), "");
        if (nosim) write_file(work.file("NOSIM.KVP"), "");
        h = HostCall();
        prepare(h);
        return h.call();
    }
    double F(int j) const { return h.forecasts[static_cast<size_t>(j - 1)]; }
    double L(int j) const { return h.forecasts[static_cast<size_t>(kNf + j - 1)]; }
    double U(int j) const { return h.forecasts[static_cast<size_t>(2 * kNf + j - 1)]; }
    HostCall h;
};

TEST_F(DailyRuleCall, RuledPeriodsAreFixedAndTheOthersAreTheModels) {
    ASSERT_EQ(call(true, true), 0) << h.message();
    ASSERT_EQ(h.modelp[0], kNf);
    const std::vector<double> free(h.forecasts.begin(), h.forecasts.begin() + 3 * kNf);
    ASSERT_EQ(call(false, true), 0) << h.message();
    const std::vector<double> ruled(h.forecasts.begin(), h.forecasts.begin() + 3 * kNf);
    const std::string log = read_file(work.file("QUORBEX.TXT"));
    EXPECT_NE(log.find(" FORECAST RESET VIA RULE "), std::string::npos);
    for (const bool simulated : {false, true}) {
        SCOPED_TRACE(simulated ? "simulated" : "not simulated");
        if (simulated) {
            ASSERT_EQ(call(false, false), 0) << h.message();
        }
        for (int p = 1; p <= kNf; ++p) {
            SCOPED_TRACE(p);
            const int t = kNob + p;
            if (event(t) || t % 7 == 4) {
                const double v = event(t) ? 0.0 : 5.0;
                EXPECT_EQ(F(p), v);
                EXPECT_EQ(L(p), v);
                EXPECT_EQ(U(p), v);
            } else if (!simulated) {
                EXPECT_EQ(F(p), free[static_cast<size_t>(p - 1)]);
                EXPECT_EQ(L(p), free[static_cast<size_t>(kNf + p - 1)]);
                EXPECT_EQ(U(p), free[static_cast<size_t>(2 * kNf + p - 1)]);
            } else {
                // The model's forecast between the simulation's own limits.
                EXPECT_EQ(F(p), ruled[static_cast<size_t>(p - 1)]);
                EXPECT_LT(L(p), F(p));
                EXPECT_GT(U(p), F(p));
            }
        }
    }
}

}  // namespace
