// A monthly output driven by one input with supplied future values (type 1, 12 future
// values the host passes): the forecasts carry the input's future values, so that moving
// them moves the forecasts by the model's response to the input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::HostCall;

constexpr int kNob = 144, kFuture = 12;

// The output responds to the input one period later: y(t) = 200 + 0.1 t + a season +
// 1.5 x(t - 1) + an AR(1) noise. RAISE is added to every future value of the input.
void prepare(HostCall& h, double raise) {
    const int16_t props[QBX_DATAPROP_LEN] = {2, 12, 1960, 1, kNob, kFuture, 0, kFuture};
    std::memcpy(h.dataprop, props, sizeof props);
    h.mode = 0;
    h.set_name(1, "DRIVER");
    h.set_name(2, "RESPONSE");
    h.datatype[0] = 1;
    std::uint32_t state = 12345u;
    const auto shock = [&state] {  // roughly normal: the sum of four uniforms, centred
        double s = 0.0;
        for (int i = 0; i < 4; ++i) {
            state = state * 1664525u + 1013904223u;
            s += static_cast<double>(state >> 8) / 16777216.0;
        }
        return s - 2.0;
    };
    std::vector<double> x(kNob + kFuture);
    for (int t = 0; t < kNob + kFuture; ++t) x[t] = 50.0 + 10.0 * std::sin(0.37 * t) + 3.0 * shock();
    double ar = 0.0;
    for (int t = 0; t < kNob; ++t) {
        ar = 0.6 * ar + shock();
        const double season = 8.0 * std::sin(2.0 * M_PI * (t % 12) / 12.0);
        h.histdata[t] = x[t];
        h.histdata[kNob + t] = 200.0 + 0.1 * t + season + 1.5 * (t > 0 ? x[t - 1] : x[0]) + 2.0 * ar;
    }
    for (int t = 0; t < kFuture; ++t) h.futdata[t] = x[kNob + t] + raise;
}

class InputForecastCall : public qbx::testing::CallTest {};

TEST_F(InputForecastCall, ForecastsMoveWithTheInputsFutureValues) {
    HostCall base, raised;
    prepare(base, 0.0);
    ASSERT_EQ(base.call(), 0) << base.message();
    prepare(raised, 20.0);
    ASSERT_EQ(raised.call(), 0) << raised.message();
    // The call returns the input in its model with a response of lag 0 and no dynamics, so
    // every forecast rises by that response times 20, the same in every period; forecasts
    // without the input's future rows would not move at all.
    const double first = raised.forecasts[0] - base.forecasts[0];
    EXPECT_GT(std::fabs(first), 1.0);
    for (int h = 0; h < kFuture; ++h)
        EXPECT_NEAR(raised.forecasts[static_cast<size_t>(h)] - base.forecasts[static_cast<size_t>(h)], first, 1e-6)
            << "period " << h + 1;
}

}  // namespace

namespace {

// Two inputs with supplied future values, the host giving 24 of them where 12 periods are
// forecast: the values past the horizon must not throw the second input's block out of
// reach. The call gives the same forecasts as with exactly 12 values per input.
void prepare_two(HostCall& h, int16_t supplied) {
    constexpr int n = 120;
    const int16_t props[QBX_DATAPROP_LEN] = {3, 12, 1990, 1, n, supplied, 0, kFuture};
    std::memcpy(h.dataprop, props, sizeof props);
    h.mode = 0;
    h.set_name(1, "FIRST");
    h.set_name(2, "SECOND");
    h.set_name(3, "RESPONSE");
    h.datatype[0] = 1;
    h.datatype[1] = 1;
    std::uint32_t state = 777u;
    const auto shock = [&state] {
        double s = 0.0;
        for (int i = 0; i < 4; ++i) {
            state = state * 1664525u + 1013904223u;
            s += static_cast<double>(state >> 8) / 16777216.0;
        }
        return s - 2.0;
    };
    std::vector<double> a(n + 24), b(n + 24);
    for (int t = 0; t < n + 24; ++t) {
        a[t] = 30.0 + 8.0 * std::sin(0.41 * t) + 2.0 * shock();
        b[t] = 20.0 + 6.0 * std::cos(0.23 * t) + 2.0 * shock();
    }
    for (int t = 0; t < n; ++t) {
        h.histdata[t] = a[t];
        h.histdata[n + t] = b[t];
        h.histdata[2 * n + t] = 100.0 + 1.5 * a[t] - 2.0 * b[t] + shock();
    }
    for (int t = 0; t < supplied; ++t) {
        h.futdata[t] = a[n + t];
        h.futdata[supplied + t] = b[n + t];
    }
}

TEST_F(InputForecastCall, FutureValuesBeyondTheHorizonKeepTheBlocksInStep) {
    HostCall exact, longer;
    prepare_two(exact, kFuture);
    ASSERT_EQ(exact.call(), 0) << exact.message();
    prepare_two(longer, 2 * kFuture);
    ASSERT_EQ(longer.call(), 0) << longer.message();
    for (int k = 0; k < 3 * kFuture; ++k)
        EXPECT_NEAR(longer.forecasts[static_cast<size_t>(k)], exact.forecasts[static_cast<size_t>(k)], 1e-9) << k;
    for (const std::string& l : qbx::testing::file_lines(work.file("QUORBEX.TXT")))
        if (l.find("FUTURE VALUES") != std::string::npos) ADD_FAILURE() << l;
}

}  // namespace
