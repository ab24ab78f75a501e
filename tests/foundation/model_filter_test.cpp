// The model filter: residuals inside the sample, output values beyond it, start-up values,
// groups, leading dimensions and the two overflow stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/model_filter.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/msexout.h"
#include "records/runctl.h"
#include "run/records.h"
#include "test_support.h"

namespace qbx {
namespace {

// A filter problem held in the engine's own arrays: X of DATVAL (leading dimension 10600)
// and P of MSEXOUT (leading dimension 10000), with a residual array of 10600 places.
class ModelFilterTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RUNCTL.IEST2 = 1;
        ns = 1;
        set_p0({1.0});
        for (int j = 1; j <= 3; ++j) set_col(j, {1.0});
        A.assign(MAXROW, 0.0);
    }
    void set_p0(std::vector<double> p) {
        for (std::size_t i = 0; i < p.size(); ++i) MSEXOUT.P0(i + 1) = p[i];
        l0 = static_cast<int32_t>(p.size());
    }
    void set_col(int j, std::vector<double> p) {
        for (std::size_t i = 0; i < p.size(); ++i) MSEXOUT.P(i + 1, j) = p[i];
        MSEXOUT.LS(j) = static_cast<int32_t>(p.size());
    }
    double& Y(int t) { return DATVAL.X(t, ns); }
    double& X1(int t) { return DATVAL.X(t, 1); }
    void fill_output(int n) {
        for (int t = 1; t <= n; ++t) Y(t) = 10.0 + 3.0 * ((t * 7) % 5) - 0.25 * t;
    }
    void run(int32_t mode, int32_t t1, int32_t t2, int32_t tlast, double c) {
        MSFILT(mode, ns, t1, t2, tlast, MSEXOUT.P0.view(), l0, MSEXOUT.P.flat(),
               MSEXOUT.LS.view(), 10000, c, DATVAL.X.flat(), 10600,
               FVec<double>(A.data(), static_cast<long>(A.size())));
    }
    double& a(int t) { return A[t - 1]; }

    int32_t ns = 1;
    int32_t l0 = 1;
    std::vector<double> A;
};

TEST_F(ModelFilterTest, PureNoiseModelGivesTheSeriesAsResiduals) {
    fill_output(12);
    run(1, 1, 12, 12, 0.0);
    EXPECT_EQ(IER, 0);
    for (int t = 1; t <= 12; ++t) EXPECT_EQ(a(t), Y(t));
    EXPECT_EQ(TRACESTK.TRNAME(1), "MSFILT");
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

TEST_F(ModelFilterTest, ArOneWithAConstantCountsValuesBeforeTimeOneAsZero) {
    fill_output(10);
    set_p0({1.0, -0.5});
    run(1, 1, 10, 10, 2.0);
    EXPECT_EQ(a(1), Y(1) - 2.0);
    for (int t = 2; t <= 10; ++t) EXPECT_DOUBLE_EQ(a(t), Y(t) - 0.5 * Y(t - 1) - 2.0) << t;
}

TEST_F(ModelFilterTest, MaOneFeedsEarlierResidualsBack) {
    fill_output(10);
    set_col(1, {1.0, -0.4});
    a(3) = 55.0;  // cleared by the single-group start-up, since T1 = 3
    run(1, 3, 10, 10, 0.0);
    EXPECT_EQ(a(1), 0.0);
    EXPECT_EQ(a(2), 0.0);
    double prev = 0.0;
    for (int t = 3; t <= 10; ++t) {
        EXPECT_DOUBLE_EQ(a(t), Y(t) + 0.4 * prev) << t;
        prev = a(t);
    }
}

TEST_F(ModelFilterTest, BeyondTheLastObservationTheOutputIsForecast) {
    fill_output(8);
    for (int t = 9; t <= 12; ++t) Y(t) = 999.0;  // stale values: cleared first
    for (int t = 9; t <= 12; ++t) a(t) = 5.0;    // future shocks are 0 with one group
    set_p0({1.0, -0.5});
    run(1, 1, 12, 8, 2.0);
    EXPECT_DOUBLE_EQ(Y(9), 2.0 + 0.5 * Y(8));
    for (int t = 10; t <= 12; ++t) EXPECT_DOUBLE_EQ(Y(t), 2.0 + 0.5 * Y(t - 1)) << t;
    for (int t = 9; t <= 12; ++t) EXPECT_EQ(a(t), 0.0);
}

TEST_F(ModelFilterTest, SimulationModeIncludesTheCurrentShock) {
    fill_output(6);
    set_p0({1.0, -0.5});
    set_col(1, {1.0, -0.4});
    for (int t = 1; t <= 10; ++t) a(t) = 0.1 * t;  // given shocks: MODE 0 clears nothing
    run(0, 7, 10, 6, 1.5);
    for (int t = 7; t <= 10; ++t)
        EXPECT_DOUBLE_EQ(Y(t), 1.5 + 0.5 * Y(t - 1) + a(t) - 0.4 * a(t - 1)) << t;
    EXPECT_DOUBLE_EQ(a(7), 0.7);
}

TEST_F(ModelFilterTest, InputsEnterWithTheirOwnPolynomial) {
    ns = 2;
    fill_output(10);
    for (int t = 1; t <= 10; ++t) X1(t) = 1.0 + t % 3;
    set_col(1, {2.0, -0.5});  // 2 X(t) - 0.5 X(t-1)
    set_col(2, {1.0});
    run(1, 1, 10, 10, 0.0);
    EXPECT_DOUBLE_EQ(a(1), Y(1) - 2.0 * X1(1));
    for (int t = 2; t <= 10; ++t) EXPECT_DOUBLE_EQ(a(t), Y(t) - (2.0 * X1(t) - 0.5 * X1(t - 1))) << t;
}

TEST_F(ModelFilterTest, EmptyRangeStillRunsTheStartUp) {
    fill_output(6);
    for (int t = 1; t <= 6; ++t) a(t) = 9.0;
    run(1, 5, 3, 2, 0.0);
    for (int t = 1; t <= 5; ++t) EXPECT_EQ(a(t), 0.0) << t;
    EXPECT_EQ(a(6), 9.0);
    EXPECT_EQ(Y(3), 0.0);
    EXPECT_NE(Y(4), 0.0);
}

TEST_F(ModelFilterTest, LaterGroupsStartFromTheResidualsOfEarlierOnes) {
    RUNCTL.IEST2 = 2;
    fill_output(10);
    set_col(1, {1.0, -0.4});
    a(5) = 3.0;  // left by the previous group
    a(1) = 8.0;
    run(1, 6, 10, 10, 0.0);
    EXPECT_EQ(a(1), 8.0);
    EXPECT_DOUBLE_EQ(a(6), Y(6) + 0.4 * 3.0);
}

// With several groups the caller owns the residual array: beyond the last observation only
// the output is cleared, and the values held in A there serve as the future shocks. Output
// (1 - 0.5 B) Y = 2 + (1 - 0.4 B) a, so Y(t) = 2 + 0.5 Y(t-1) - 0.4 A(t-1) for t > TLAST.
TEST_F(ModelFilterTest, SeveralGroupsKeepTheShocksBeyondTheLastObservation) {
    RUNCTL.IEST2 = 3;
    fill_output(8);
    for (int t = 9; t <= 12; ++t) Y(t) = 999.0;  // stale values: cleared first
    for (int t = 9; t <= 12; ++t) a(t) = 0.5 * t;
    a(1) = 8.0;  // a residual of an earlier group, before T1
    set_p0({1.0, -0.5});
    set_col(1, {1.0, -0.4});
    run(1, 2, 12, 8, 2.0);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(a(1), 8.0);
    EXPECT_DOUBLE_EQ(a(2), Y(2) - 0.5 * Y(1) - 2.0 + 0.4 * 8.0);
    for (int t = 3; t <= 8; ++t) EXPECT_DOUBLE_EQ(a(t), Y(t) - 0.5 * Y(t - 1) - 2.0 + 0.4 * a(t - 1)) << t;
    for (int t = 9; t <= 12; ++t) {
        EXPECT_EQ(a(t), 0.5 * t) << t;  // kept
        EXPECT_DOUBLE_EQ(Y(t), 2.0 + 0.5 * Y(t - 1) - 0.4 * a(t - 1)) << t;
    }
}

TEST_F(ModelFilterTest, HonoursTheCallersLeadingDimensions) {
    // P with leading dimension 3 and X with leading dimension 7, two series.
    std::vector<double> p(3 * 2, -77.0), x(7 * 2, 0.0), aa(7, 0.0), p0 = {1.0, -0.5};
    std::vector<int32_t> ls = {2, 2};
    p[0] = 2.0, p[1] = -0.5;  // input 1
    p[3] = 1.0, p[4] = -0.4;  // noise
    for (int t = 1; t <= 7; ++t) x[(t - 1)] = t, x[7 + (t - 1)] = 10.0 + t * t;
    MSFILT(1, 2, 1, 7, 7, FVec<double>(p0.data(), 2), 2, FVec<double>(p.data(), 6),
           FVec<int32_t>(ls.data(), 2), 3, 1.0, FVec<double>(x.data(), 14), 7,
           FVec<double>(aa.data(), 7));
    double prev_a = 0.0, prev_y = 0.0, prev_x = 0.0;
    for (int t = 1; t <= 7; ++t) {
        const double y = x[7 + t - 1], xi = x[t - 1];
        EXPECT_DOUBLE_EQ(aa[t - 1], y - 0.5 * prev_y - 1.0 - (2.0 * xi - 0.5 * prev_x) + 0.4 * prev_a) << t;
        prev_a = aa[t - 1], prev_y = y, prev_x = xi;
    }
}

TEST_F(ModelFilterTest, HugeResidualSkipsThePointsItFeedsAndCompletesTheRange) {
    fill_output(10);
    Y(5) = 2e100;
    set_col(1, {1.0, -0.4});
    a(6) = 777.0;
    run(1, 1, 10, 10, 0.0);
    EXPECT_EQ(IER, 29);
    EXPECT_EQ(a(5), 2e100 + 0.4 * a(4));
    EXPECT_EQ(a(6), 777.0);  // kept
    EXPECT_DOUBLE_EQ(a(7), Y(7) + 0.4 * 777.0);
    EXPECT_DOUBLE_EQ(a(10), Y(10) + 0.4 * a(9));
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

TEST_F(ModelFilterTest, HugeInputCoefficientStopsWhenItsTermIsFirstUsed) {
    ns = 2;
    fill_output(6);
    for (int t = 1; t <= 6; ++t) X1(t) = 1.0;
    set_col(1, {1.0, 2e100});  // its lag-1 term is first used at t = 2
    set_col(2, {1.0});
    a(2) = 44.0;
    run(1, 1, 6, 6, 0.0);
    EXPECT_EQ(IER, 67);
    EXPECT_DOUBLE_EQ(a(1), Y(1) - 1.0);
    EXPECT_EQ(a(2), 44.0);  // the routine stopped before storing it
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

// The filter visits only the non-zero terms of its polynomials. Against the equation summed
// over every term (the reference below), the residuals, forecasts and error codes agree to the
// last bit on sparse seasonal polynomials, also where a value in reach of a zero term is not a
// number, infinite or beyond the overflow bound (0 x such a value is no longer 0), in both
// modes and with the residuals of earlier groups as start-up values. Beside a dense input the
// equation carries inputs shaped like interventions (a pulse, a step, a seasonal pulse, an
// input that is zero throughout), which the filter only visits where their lags meet a
// non-zero value; a huge coefficient of the zero input still stops the filter. The same holds
// while the inputs are held (the filter then keeps what it found of each input column from
// one call to the next, also across a call over another range).
struct Equation {
    std::vector<double> p0, py;
    std::vector<std::vector<double>> inputs;
};

// The filter's equation over every term: returns IER.
int32_t reference_filter(int32_t mode, const Equation& e, int32_t t1, int32_t t2, int32_t tlast, double c,
                         std::vector<std::vector<double>>& x, std::vector<double>& a, bool one_group) {
    const int32_t ns = static_cast<int32_t>(e.inputs.size()) + 1;
    std::vector<double>& y = x[static_cast<std::size_t>(ns - 1)];
    int32_t ier = 0;
    if (one_group && mode == 1)
        for (int32_t t = 1; t <= t1; ++t) a[t - 1] = 0.0;
    for (int32_t t = std::max(tlast + 1, 1); t <= t2; ++t) {
        y[t - 1] = 0.0;
        if (one_group && mode == 1) a[t - 1] = 0.0;
    }
    for (int32_t t = std::max(t1, 1); t <= t2; ++t) {
        double s0 = 0.0, sx = 0.0, sa = 0.0;
        for (int32_t i = 1; i <= std::min<int32_t>(static_cast<int32_t>(e.p0.size()), t); ++i)
            s0 += e.p0[i - 1] * y[t - i];
        for (int32_t j = 1; j < ns; ++j) {
            const std::vector<double>& p = e.inputs[static_cast<std::size_t>(j - 1)];
            for (int32_t i = 1; i <= std::min<int32_t>(static_cast<int32_t>(p.size()), t); ++i) {
                if (std::fabs(p[i - 1]) > 1e100) return 67;
                sx += p[i - 1] * x[static_cast<std::size_t>(j - 1)][t - i];
            }
        }
        bool overflow = false;
        for (int32_t i = mode + 1; i <= std::min<int32_t>(static_cast<int32_t>(e.py.size()), t); ++i) {
            if (std::fabs(a[t - i]) > 1e100) {
                overflow = true;
                break;
            }
            sa += e.py[i - 1] * a[t - i];
        }
        if (overflow) {
            ier = 29;
            continue;
        }
        if (t <= tlast)
            a[t - 1] = s0 - c - sx - sa;
        else
            y[t - 1] = c - s0 + sx + sa;
    }
    return ier;
}

// (1 - phi B**k) for k, as coefficients from lag 0.
std::vector<double> lag_factor(int k, double phi) {
    std::vector<double> p(static_cast<std::size_t>(k + 1), 0.0);
    p[0] = 1.0;
    p[static_cast<std::size_t>(k)] = -phi;
    return p;
}
std::vector<double> times(const std::vector<double>& u, const std::vector<double>& v) {
    std::vector<double> w(u.size() + v.size() - 1, 0.0);
    for (std::size_t i = 0; i < u.size(); ++i)
        for (std::size_t j = 0; j < v.size(); ++j) w[i + j] += u[i] * v[j];
    return w;
}

TEST_F(ModelFilterTest, SparsePolynomialsGiveTheFullSumsToTheLastBit) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        const char* name;
        int32_t mode, tlast;
        bool one_group;
        int bad_series;  // 0 none, 1 the dense input, 2 the output, 3 the residuals, 4 the pulse
        int bad_at;
        double bad;
        bool huge_zero_input = false;
        bool white_noise = false;  // no noise terms: a residual does not reach the later ones
    } const cases[] = {
        {"plain", 1, 60, true, 0, 0, 0.0},
        {"forecasts", 1, 48, true, 0, 0, 0.0},
        {"not a number in the input", 1, 60, true, 1, 20, nan},
        {"infinite output value", 1, 60, true, 2, 30, inf},
        {"infinite output beyond the sample", 1, 48, true, 2, 40, -inf},
        {"start-up residual beyond the bound", 1, 60, false, 3, 5, 1e101},
        {"start-up residual not a number", 1, 60, false, 3, 7, nan},
        {"simulation", 0, 48, true, 0, 0, 0.0},
        {"simulation, shock not a number", 0, 48, true, 3, 52, nan},
        {"simulation, shock beyond the bound", 0, 60, true, 3, 33, -1e101},
        {"not a number in the pulse", 1, 60, true, 4, 25, nan},
        {"huge coefficient of the zero input", 1, 60, true, 0, 0, 0.0, true},
        {"infinite output value, white noise", 1, 60, true, 2, 30, inf, false, true},
    };
    Equation e;
    e.p0 = times(times(lag_factor(1, 1.0), lag_factor(12, 1.0)), lag_factor(1, 0.3));
    const std::vector<double> py = times(lag_factor(1, 0.4), lag_factor(12, 0.6));
    const std::vector<double> ar = times(lag_factor(1, 1.0), lag_factor(1, 0.3));
    e.inputs = {times({0.0, 0.0, 2.0, -0.3}, lag_factor(4, 0.5)), times({4.0}, ar), times({0.0, -2.5}, ar),
                times({1.5}, lag_factor(12, 1.0)), times({0.7, 0.2}, ar)};
    e.inputs.push_back(times({0.05, 0.02}, ar));  // a trend from time 20
    constexpr int32_t t2 = 60, n_in = 6, out = n_in + 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // One call from T1 to T2 with a fresh problem, checked against the reference; every
        // call of CALLS (first time points) runs on the problem as the earlier ones left it.
        const auto check = [&](std::initializer_list<int32_t> calls) {
            reset_all_records();
            RUNCTL.IEST2 = k.one_group ? 1 : 2;
            ns = out;
            e.inputs[4][1] = k.huge_zero_input ? 2e100 : 0.2;
            e.py = k.white_noise ? std::vector<double>{1.0} : py;
            set_p0(e.p0);
            for (int j = 1; j <= n_in; ++j) set_col(j, e.inputs[static_cast<std::size_t>(j - 1)]);
            set_col(out, e.py);
            std::vector<std::vector<double>> x(out, std::vector<double>(t2, 0.0));
            std::vector<double> ref_a(MAXROW, 0.0);
            for (int t = 1; t <= t2; ++t) {
                x[0][t - 1] = 5.0 + ((t * 11) % 7);
                x[1][t - 1] = t == 25 ? 1.0 : 0.0;                      // a pulse
                x[2][t - 1] = t >= 30 ? 1.0 : 0.0;                      // a step
                x[3][t - 1] = t >= 7 && (t - 7) % 12 == 0 ? 1.0 : 0.0;  // a seasonal pulse
                x[5][t - 1] = t >= 20 ? t - 19.0 : 0.0;                 // a trend
                x[out - 1][t - 1] = t <= k.tlast ? 100.0 + 0.5 * t + ((t * 7) % 5) : 0.0;
                ref_a[t - 1] = k.one_group && k.mode == 1 ? 0.0 : 0.1 * ((t * 3) % 5) - 0.2;
            }
            if (k.bad_series == 1) x[0][k.bad_at - 1] = k.bad;
            if (k.bad_series == 2) x[out - 1][k.bad_at - 1] = k.bad;
            if (k.bad_series == 4) x[1][k.bad_at - 1] = k.bad;
            if (k.bad_series == 3) ref_a[k.bad_at - 1] = k.bad;
            for (int j = 1; j <= out; ++j)
                for (int t = 1; t <= t2; ++t) DATVAL.X(t, j) = x[j - 1][t - 1];
            A = ref_a;
            for (const int32_t t1 : calls) {
                SCOPED_TRACE(t1);
                const int32_t ref_ier = reference_filter(k.mode, e, t1, t2, k.tlast, 1.5, x, ref_a, k.one_group);
                IER = 0;
                run(k.mode, t1, t2, k.tlast, 1.5);
                EXPECT_EQ(IER, ref_ier);
                EXPECT_EQ(std::memcmp(A.data(), ref_a.data(), A.size() * sizeof(double)), 0);
                EXPECT_EQ(std::memcmp(&DATVAL.X(1, out), x[out - 1].data(), x[out - 1].size() * sizeof(double)), 0);
            }
        };
        check({3});
        const HeldFilterInputs held;
        check({30, 30, 3, 3, 30});
    }
}

// Within a held estimation the filter takes the residuals before the first time point that a
// changed input reaches from the run it kept, the non-zero terms of every polynomial whose
// coefficients are the kept run's from that run, and the output part from the last call that
// formed it, and without noise terms also the residuals after the last time point that a
// changed input reaches: a derivative's sequence of calls (one coefficient moved at a time,
// then a step that moves them all) must give the full equation's residuals to the last bit,
// with seasonal noise terms and without any. A call whose inputs are all those of the kept run
// takes the kept run's input part, also when that run formed only its later time points (it
// moved two inputs) and took the earlier ones from the run before.
TEST_F(ModelFilterTest, HeldEstimationCallsGiveTheFullResidualsToTheLastBit) {
    Equation base;
    base.p0 = times(lag_factor(12, 1.0), lag_factor(1, 0.3));
    base.py = times(lag_factor(1, 0.4), lag_factor(12, 0.6));
    base.inputs = {times({4.0}, base.p0), times({-2.5}, base.p0), times({0.0, 1.5}, lag_factor(12, 1.0)),
                   times({0.7, 0.2}, base.p0)};
    constexpr int32_t t2 = 60, n_in = 4, out = n_in + 1;
    std::vector<std::vector<double>> x(out, std::vector<double>(t2, 0.0));
    for (int t = 1; t <= t2; ++t) {
        x[0][t - 1] = t == 50 ? 1.0 : 0.0;                      // a late pulse
        x[1][t - 1] = t >= 35 ? 1.0 : 0.0;                      // a step
        x[2][t - 1] = t >= 7 && (t - 7) % 12 == 0 ? 1.0 : 0.0;  // a seasonal pulse
        x[3][t - 1] = t == 20 ? 1.0 : 0.0;                      // an early pulse
        x[out - 1][t - 1] = 100.0 + 0.5 * t + ((t * 7) % 5);
    }
    // Each call moves one thing of the base equation (by 1 %), or every coefficient (a step).
    enum What { Base, Constant, Output, Input, Noise, Step };
    struct Call {
        const char* name;
        What what;
        int input = 0;  // the input whose coefficient moves
        bool two_pulses = false;  // the early and the late pulse moved as well
    } const calls[] = {
        {"base", Base},
        {"constant", Constant},
        {"late pulse", Input, 1},
        {"step", Input, 2},
        {"seasonal", Input, 3},
        {"early pulse", Input, 4},
        {"noise", Noise},
        {"output", Output},
        {"late pulse again", Input, 1},
        {"a step of all", Step},
        {"step input after it", Input, 2},
        {"the same again", Step},
        {"base again", Base},
        {"two pulses", Base, 0, true},
        {"constant after two pulses", Constant, 0, true},
        {"noise after two pulses", Noise, 0, true},
        {"output after two pulses", Output, 0, true},
        {"step input after two pulses", Input, 2, true},
        {"late pulse last", Input, 1},
    };
    const auto move = [](std::vector<double>& p) {
        for (double& v : p)
            if (v != 0.0 && std::fabs(v) != 1.0) {
                v *= 1.01;
                return;
            }
    };
    for (const bool white : {false, true}) {
        SCOPED_TRACE(white ? "white noise" : "seasonal noise");
        reset_all_records();
        RUNCTL.IEST2 = 1;
        ns = out;
        for (int j = 1; j <= out; ++j)
            for (int t = 1; t <= t2; ++t) DATVAL.X(t, j) = x[j - 1][t - 1];
        if (white) base.py = {1.0};
        const HeldFilterInputs held;
        for (const Call& k : calls) {
            SCOPED_TRACE(k.name);
            Equation e = base;
            double c = 1.5;
            if (k.what == Constant) c *= 1.01;
            if (k.what == Output) e.p0[1] *= 1.01;
            if (k.what == Noise) move(e.py);
            if (k.what == Input) {  // its first and its last term, as a moved factor moves them
                std::vector<double>& p = e.inputs[static_cast<std::size_t>(k.input - 1)];
                p[k.input == 3 ? 1 : 0] *= 1.01;
                p.back() *= 1.01;
            }
            if (k.two_pulses)
                for (const int j : {1, 4}) e.inputs[static_cast<std::size_t>(j - 1)].back() *= 0.97;
            if (k.what == Step) {
                c *= 0.98;
                move(e.p0);
                move(e.py);
                for (auto& p : e.inputs) move(p);
            }
            set_p0(e.p0);
            for (int j = 1; j <= n_in; ++j) set_col(j, e.inputs[static_cast<std::size_t>(j - 1)]);
            set_col(out, e.py);
            std::vector<double> ref_a(MAXROW, 7.0);  // what the caller's array held before
            const int32_t ref_ier = reference_filter(1, e, 3, t2, t2, c, x, ref_a, true);
            A.assign(MAXROW, 7.0);
            IER = 0;
            run(1, 3, t2, t2, c);
            EXPECT_EQ(IER, ref_ier);
            EXPECT_EQ(std::memcmp(A.data(), ref_a.data(), A.size() * sizeof(double)), 0);
        }
    }
}
// A derivative's call forms the input part only over the time points that the moved input
// reaches, and each other input only where its window meets them: pulses whose windows meet
// in a single time point (at the start of the range formed, at its end, at the last time
// point of the sample) must each still add their term there, to the last bit.
TEST_F(ModelFilterTest, HeldCallsAddEveryInputThatMeetsTheFormedPointsInOnePoint) {
    constexpr int32_t t2 = 40, n_in = 4, out = n_in + 1;
    Equation base;
    base.p0 = lag_factor(1, 0.3);
    base.inputs = {{2.0, -0.6}, {1.5}, {0.0, 1.2}, {0.5, 0.3}};
    std::vector<std::vector<double>> x(out, std::vector<double>(t2, 0.0));
    x[0][29] = 1.0;       // window 30..31
    x[1][30] = 1.0;       // window 31..31: the last point of the first
    x[2][28] = 1.0;       // window 30..30: the first point of the first
    x[3][t2 - 1] = 1.0;   // window from the last time point on
    for (int t = 1; t <= t2; ++t) x[out - 1][t - 1] = 50.0 + 0.5 * t + ((t * 7) % 5);
    for (const bool white : {true, false}) {
        SCOPED_TRACE(white ? "white noise" : "noise terms");
        reset_all_records();
        RUNCTL.IEST2 = 1;
        ns = out;
        for (int j = 1; j <= out; ++j)
            for (int t = 1; t <= t2; ++t) DATVAL.X(t, j) = x[j - 1][t - 1];
        base.py = white ? std::vector<double>{1.0} : std::vector<double>{1.0, -0.4};
        const HeldFilterInputs held;
        // 0: the base equation; j: input j's last coefficient moved by 1 %.
        for (const int moved : {0, 1, 2, 3, 4, 0, 2, 1}) {
            SCOPED_TRACE(moved);
            Equation e = base;
            if (moved > 0) e.inputs[static_cast<std::size_t>(moved - 1)].back() *= 1.01;
            set_p0(e.p0);
            for (int j = 1; j <= n_in; ++j) set_col(j, e.inputs[static_cast<std::size_t>(j - 1)]);
            set_col(out, e.py);
            std::vector<double> ref_a(MAXROW, 7.0);
            const int32_t ref_ier = reference_filter(1, e, 2, t2, t2, 1.5, x, ref_a, true);
            A.assign(MAXROW, 7.0);
            IER = 0;
            run(1, 2, t2, t2, 1.5);
            EXPECT_EQ(IER, ref_ier);
            EXPECT_EQ(std::memcmp(A.data(), ref_a.data(), A.size() * sizeof(double)), 0);
        }
    }
}

// The facts the filter finds of an input column (where its non-zero values lie, whether they
// are all numbers) are kept from call to call, also between estimations: a column whose
// values change between calls at the same place and over the same range must be seen anew,
// outside a hold and at the start of a new one, as must a column that holds the same values
// again. Each call is checked against the full equation to the last bit.
TEST_F(ModelFilterTest, AnInputColumnChangedBetweenCallsIsSeenAnew) {
    constexpr int32_t t2 = 48, out = 3;
    Equation e;
    e.p0 = times(lag_factor(1, 1.0), lag_factor(12, 1.0));
    e.py = times(lag_factor(1, 0.4), lag_factor(12, 0.6));
    e.inputs = {times({2.0, -0.5}, lag_factor(1, 1.0)), times({-1.5}, lag_factor(12, 1.0))};
    const auto pulse = [](int32_t at) {
        std::vector<double> v(t2, 0.0);
        v[static_cast<std::size_t>(at - 1)] = 1.0;
        return v;
    };
    const auto step = [](int32_t from) {
        std::vector<double> v(t2, 0.0);
        for (int32_t t = from; t <= t2; ++t) v[static_cast<std::size_t>(t - 1)] = 1.0;
        return v;
    };
    std::vector<double> nan_pulse = pulse(30), negative_zero = pulse(30), dense(t2);
    nan_pulse[9] = std::nan("");
    negative_zero[4] = -0.0;
    for (int32_t t = 1; t <= t2; ++t) dense[static_cast<std::size_t>(t - 1)] = 0.5 + (t % 3);
    struct Change {
        const char* name;
        std::vector<double> first, second;  // the two input columns
    } const changes[] = {
        {"pulse moved", pulse(30), pulse(12)},
        {"step moved", step(20), step(35)},
        {"a value not a number", pulse(30), nan_pulse},
        {"a zero of the other sign", pulse(30), negative_zero},
        {"pulse to dense", pulse(30), dense},
        {"same again", pulse(30), pulse(30)},
    };
    for (const bool held : {false, true}) {
        for (const Change& k : changes) {
            SCOPED_TRACE(std::string(k.name) + (held ? ", each call in a hold of its own" : ""));
            reset_all_records();
            RUNCTL.IEST2 = 1;
            ns = out;
            set_p0(e.p0);
            for (int j = 1; j < out; ++j) set_col(j, e.inputs[static_cast<std::size_t>(j - 1)]);
            set_col(out, e.py);
            std::vector<std::vector<double>> x(out, std::vector<double>(t2, 0.0));
            x[1] = step(25);
            for (int t = 1; t <= t2; ++t) x[out - 1][t - 1] = 100.0 + 0.5 * t + ((t * 7) % 5);
            for (const auto* column : {&k.first, &k.second, &k.first}) {
                x[0] = *column;
                for (int j = 1; j <= out; ++j)
                    for (int t = 1; t <= t2; ++t) DATVAL.X(t, j) = x[j - 1][t - 1];
                std::vector<double> ref_a(MAXROW, 0.0);
                const int32_t ref_ier = reference_filter(1, e, 3, t2, t2, 1.5, x, ref_a, true);
                A.assign(MAXROW, 0.0);
                IER = 0;
                if (held) {
                    const HeldFilterInputs hold;
                    run(1, 3, t2, t2, 1.5);
                } else {
                    run(1, 3, t2, t2, 1.5);
                }
                EXPECT_EQ(IER, ref_ier);
                EXPECT_EQ(std::memcmp(A.data(), ref_a.data(), A.size() * sizeof(double)), 0);
            }
        }
    }
}
}  // namespace
}  // namespace qbx
