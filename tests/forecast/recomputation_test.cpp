// The recomputation of the fitted values and forecasts of the final model with the partition
// of every value, the rules that keep the simulated limits off, and the partition tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "forecast/recomputation.h"
#include "forecast/simulation_files.h"
#include "foundation/model_filter.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/forecast_work.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::set_model_slot;

// Reproducible shocks in (-1, 1).
struct Shocks {
    uint32_t s = 12345;
    double next() {
        s = s * 1103515245u + 12345u;
        return static_cast<double>((s >> 8) & 0xFFFF) / 32768.0 - 1.0;
    }
};

class RecomputationTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        for (const char* f : {"REPORT.TXT", "BREAKIN.TXT", "BREAKOUT.TXT", "SIPLIM.TXT"})
            std::filesystem::remove(file(f));
        RPTPAGE.IREPU = 14;
        ASSERT_EQ(io_open(14, "REPORT.TXT"), IO_OK);
        MODE = 2;
        RUNCTL.IEST2 = 1;
        RUNCTL.IDEFRUN = 0;
        RUNCTL.CLFORE = 95.0;
        SIMSET.set_limits(LimitMethod::psi_weights);
        SIMSET.NSIM = 500;
        A.assign(10000, 0.0);
        data(1, 24, 6);
    }
    // A monthly data set from January 2020 of ns series, the output "SALES" last.
    void data(int32_t ns, int32_t nob, int32_t nf) {
        DATSET.NSERIE = ns;
        NSERF = ns;
        DATSET.NOB = nob;
        DATSET.NF = nf;
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 2020;
        DATSET.IPER0 = 1;
        for (int32_t j = 1; j <= ns; ++j) {
            DATSET.SERNAM(j) = j == ns ? "SALES" : "INPUT" + std::to_string(j);
            DATSET.ISERNO(j) = j;
            IMMODEL.IM_PWR(j, 1) = 1.0;
        }
    }
    // The model with its constant expanded into MSEXOUT.
    void expand() {
        std::vector<double> b(150), s(150);
        int32_t kb = 0;
        const int32_t ns = DATSET.NSERIE;
        MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, FVec<double>(b.data(), 150), FVec<double>(s.data(), 150), ns, ns,
             expansion_model(IMMODEL), kb, expansion_output(MSEXOUT), 1);
        ASSERT_EQ(IER, 0);
    }
    // MSFILI as the forecasting engine calls it for the output series.
    void run() {
        const int32_t k = DATSET.NSERIE;
        const double c = IMMODEL.ICONST == 1 ? IMMODEL.CONVAL : 0.0;
        MSFILI(MSFILI_SITE_SINGLE_SERIES, 1, k, MSEXOUT.MLOST + 1, DATSET.NOB + DATSET.NF, DATSET.NOB, MSEXOUT, c,
               DATVAL.X.flat(), 10600, FVec<double>(A.data(), 10000));
    }
    double& x(int32_t t, int32_t j) { return DATVAL.X(t, j); }
    std::string report() {
        io_close(14);
        return testing::read_file(file("REPORT.TXT"));
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    // Constant + inputs + lagged output + error part of period t, from the partition.
    static double partition_sum(int32_t t, int32_t k, double c) {
        double s = c - XWORK(t, k) + XWORK(t, k + 1);
        for (int32_t j = 1; j < k; ++j) s += XWORK(t, j);
        return s;
    }

    std::vector<double> A;
};

// One model of the forecast table: how to set it up and the independent recursion that gives
// its residuals (history) and forecasts (horizon) from the series.
struct ForecastCase {
    const char* name;
    int32_t ns;
    std::function<void()> model;
    // y, x (input 1 or empty), nob, nf -> residuals a(1..nob) and forecasts f(1..nf).
    std::function<void(const std::vector<double>&, const std::vector<double>&, int, int, std::vector<double>&,
                       std::vector<double>&)>
        recursion;
};

TEST_F(RecomputationTest, ResidualsAndForecastsFollowTheModelEquation) {
    const double phi = 0.6, c = 4.0, th = 0.4, sth = 0.6;
    const std::vector<ForecastCase> cases = {
        {"AR(1) with constant", 1,
         [&] {
             set_model_slot(1, {}, {{{1}, {phi}}}, {});
             IMMODEL.ICONST = 1;
             IMMODEL.CONVAL = c;
         },
         [&](auto& y, auto&, int n, int nf, auto& a, auto& f) {
             for (int t = 2; t <= n; ++t) a[t] = y[t] - c - phi * y[t - 1];
             double prev = y[n];
             for (int h = 1; h <= nf; ++h) f[h] = prev = c + phi * prev;
         }},
        {"MA(1)", 1, [&] { set_model_slot(1, {}, {}, {{{1}, {th}}}); },
         [&](auto& y, auto&, int n, int nf, auto& a, auto& f) {
             for (int t = 1; t <= n; ++t) a[t] = y[t] + th * (t > 1 ? a[t - 1] : 0.0);
             f[1] = -th * a[n];
             for (int h = 2; h <= nf; ++h) f[h] = 0.0;
         }},
        {"ARIMA(0,1,1)(0,1,1)12", 1, [&] { set_model_slot(1, {1, 12}, {}, {{{1}, {th}}, {{12}, {sth}}}); },
         [&](auto& y, auto&, int n, int nf, auto& a, auto& f) {
             std::vector<double> z(y), e(n + nf + 1, 0.0);
             for (int t = 14; t <= n; ++t)
                 e[t] = a[t] = z[t] - z[t - 1] - z[t - 12] + z[t - 13] + th * e[t - 1] + sth * e[t - 12] -
                               th * sth * e[t - 13];
             z.resize(n + nf + 1);
             for (int t = n + 1; t <= n + nf; ++t)
                 f[t - n] = z[t] = z[t - 1] + z[t - 12] - z[t - 13] - th * e[t - 1] - sth * e[t - 12] +
                                   th * sth * e[t - 13];
         }},
        {"input with supplied future values and AR(1) noise", 2,
         [&] {
             set_model_slot(1, {}, {}, {{{0, 1}, {2.0, 0.5}}});  // 2.0 - 0.5 B
             set_model_slot(2, {}, {{{1}, {phi}}}, {});
             IMMODEL.ICONST = 1;
             IMMODEL.CONVAL = c;
         },
         [&](auto& y, auto& xin, int n, int nf, auto& a, auto& f) {
             // (1 - phi B) y = c + (2 - 0.5 B)(1 - phi B) x + a
             auto sys = [&](int t) {
                 return 2.0 * xin[t] - (0.5 + 2.0 * phi) * xin[t - 1] + 0.5 * phi * xin[t - 2];
             };
             for (int t = 2; t <= n; ++t) a[t] = y[t] - c - phi * y[t - 1] - sys(t);
             double prev = y[n];
             for (int h = 1; h <= nf; ++h) f[h] = prev = c + phi * prev + sys(n + h);
         }},
    };
    const int n = 60, nf = 8;
    for (const ForecastCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        TearDown();
        SetUp();
        data(fc.ns, n, nf);
        fc.model();
        expand();
        Shocks sh;
        std::vector<double> y(n + 1, 0.0), xin(n + nf + 1, 0.0);
        for (int t = 1; t <= n + nf; ++t) xin[t] = 10.0 + 3.0 * sh.next() + (t % 7 == 0 ? 5.0 : 0.0);
        for (int t = 1; t <= n; ++t) y[t] = 50.0 + 0.3 * t + 5.0 * sh.next() + (fc.ns == 2 ? 2.0 * xin[t] : 0.0);
        const int k = fc.ns;
        for (int t = 1; t <= n; ++t) x(t, k) = y[t];
        if (fc.ns == 2)
            for (int t = 1; t <= n + nf; ++t) x(t, 1) = xin[t];

        // The model filter's residuals of the same expansion.
        std::vector<double> ref(10000, 0.0);
        MSFILT(1, k, MSEXOUT.MLOST + 1, n, n, MSEXOUT.P0.view(), MSEXOUT.L0, MSEXOUT.P.flat(), MSEXOUT.LS.view(),
               10000, IMMODEL.ICONST == 1 ? c : 0.0, DATVAL.X.flat(), 10600, FVec<double>(ref.data(), 10000));
        ASSERT_EQ(IER, 0);
        std::vector<double> a(n + 1, 0.0), f(nf + 1, 0.0);
        fc.recursion(y, xin, n, nf, a, f);

        run();
        ASSERT_EQ(IER, 0);
        for (int t = MSEXOUT.MLOST + 1; t <= n; ++t) {
            EXPECT_NEAR(A[t - 1], ref[t - 1], 1e-9 * (1.0 + std::fabs(ref[t - 1]))) << "residual " << t;
            EXPECT_NEAR(A[t - 1], a[t], 1e-9 * (1.0 + std::fabs(a[t]))) << "residual " << t;
            EXPECT_EQ(x(t, k), y[t]) << "history is kept";
        }
        for (int h = 1; h <= nf; ++h)
            EXPECT_NEAR(x(n + h, k), f[h], 1e-9 * std::max(1.0, std::fabs(f[h]))) << "forecast " << h;
        // Every fitted and predicted value is the sum of its parts.
        const double cc = IMMODEL.ICONST == 1 ? c : 0.0;
        for (int t = MSEXOUT.MLOST + 1; t <= n + nf; ++t) {
            const double value = t <= n ? y[t] - A[t - 1] : x(t, k);
            EXPECT_NEAR(XWORK(t, k + 2), value, 1e-9 * std::max(1.0, std::fabs(value))) << "period " << t;
            EXPECT_NEAR(partition_sum(t, k, cc), XWORK(t, k + 2), 1e-9 * std::max(1.0, std::fabs(value)))
                << "period " << t;
        }
    }
}

TEST_F(RecomputationTest, RulesThatKeepTheSimulationOff) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::vector<std::string> lines;  // report lines expected, in order
        int32_t simcast;
        int32_t nosim_switch;
    };
    const std::string user_nosim = "*DISABLED SIMCAST DUE TO USER REQUEST VIA CONTROL FILE NOSIM.KVP   2 ";
    const std::string user_count = "*DISABLED SIMCAST DUE TO USER REQUEST VIA CONTROL FILE KVP2SIP.KVP    3 ";
    const std::string intermittent = "*SIM FEATURE  NOT AVAILABLE FOR INTERMITTENT DEMAND MODELS.";
    const std::vector<Case> cases = {
        {"user switch", [] { ITRIGGER(SW_NOSIM) = 1; }, {"", "", user_nosim, "", ""}, 0, 1},
        {"user count in a predictor run",
         [] {
             RUNCTL.DOITAFLAG = 1;
             ITRIGGER(SW_KVP2SIP) = 1;
             SIMSET.NSIM = 0;
         },
         {"", "", user_count, "", ""}, 0, 0},
        {"user count in the output's run",
         [] {
             ITRIGGER(SW_KVP2SIP) = 1;
             SIMSET.NSIM = 0;
         },
         {"", " PROCEEDING WITH SIMULATION:    0"}, 1, 0},
        {"power transform", [] { IMMODEL.IM_PWR(1, 1) = 0.0; }, {"*DISABLED SIMCAST DUE TO POWER TRANSFORM"}, 0, 1},
        {"power transform in an automatic run",
         [] {
             IMMODEL.IM_PWR(1, 1) = 0.5;
             RUNCTL.IDEFRUN = 1;
         },
         {"*DISABLED SIMULATION DUE TO POWER TRANSFORM DISABLES SIMULATION", "", ""}, 0, 0},
        {"intermittent demand",
         [] {
             ITRIGGER(SW_KVP2SIP) = 1;
             DATSET.SERNAM(1) = "INTERVAL";
         },
         {"*DISABLED SIMCAST DUE TO INTERMITTANT DEMAND MODEL"}, 0, 1},
        {"intermittent demand in an automatic run",
         [] {
             RUNCTL.IDEFRUN = 1;
             DATSET.SERNAM(1) = "INTERVAL";
         },
         {intermittent}, 0, 1},
        {"horizon beyond the simulation's capacity",
         [] { DATSET.NF = 150; },
         {"*SIM  DISABLED:FORECAST EXCEEDS MAXIMUM ALLOWED # OF SERIES", " REDUCE THE LENGTH OF THE FORECAST TO  149"},
         0, 0},
        {"horizon beyond the capacity in an automatic run",
         [] {
             DATSET.NF = 150;
             RUNCTL.IDEFRUN = 1;
         },
         {"*DISABLED SIMULATION DUE TO FORECAST LENGTH EXCEEDS MAX SERIES ", "", ""}, 0, 0},
        {"longest horizon", [] { DATSET.NF = 149; }, {"", " PROCEEDING WITH SIMULATION:  500"}, 1, 0},
        // A power within 1e-4 of 1 is no transform: it keeps nothing off.
        {"power 1.00005", [] { IMMODEL.IM_PWR(1, 1) = 1.0 + 5e-5; }, {"", " PROCEEDING WITH SIMULATION:  500"}, 1, 0},
        {"mixed input types",
         [] {
             DATSET.ITYPE(1) = 0;
             DATSET.ITYPE(2) = 1;
         },
         {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (std::string(c.what) == "mixed input types") data(3, 24, 6);
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 100.0;
        SIMSET.set_limits(LimitMethod::simulation);
        c.setup();
        expand();
        const int32_t k = DATSET.NSERIE;
        for (int t = 1; t <= DATSET.NOB; ++t) x(t, k) = 100.0 + t % 3;
        testing::write_file(file("SIPLIM.TXT"), "stale limits\n");
        HORIZON.KIND = LimitMethod::simulation;  // an earlier horizon's
        run();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(SIMSET.simulated(), c.simcast == 1);
        // The horizon has the simulation's limits exactly when its simulation wrote them.
        EXPECT_EQ(HORIZON.KIND == LimitMethod::simulation, SIMSET.simulated() && SIMSET.NSIM > 0);
        EXPECT_EQ(ITRIGGER(SW_NOSIM), c.nosim_switch);
        std::string want;
        for (const std::string& l : c.lines) want += l + "\n";
        if (SIMSET.simulated() && SIMSET.NSIM > 0) {
            // The simulation ran: its limits replace the stale file, its report follows.
            EXPECT_NE(testing::read_file(file("SIPLIM.TXT")), "stale limits\n");
            EXPECT_EQ(report().substr(0, want.size()), want);
        } else {
            EXPECT_FALSE(exists("SIPLIM.TXT")) << "no limits file is left for the report";
            EXPECT_EQ(report(), want);
        }
        // The forecasts are made whatever the simulation does.
        for (int h = 1; h <= DATSET.NF; ++h) EXPECT_DOUBLE_EQ(x(DATSET.NOB + h, k), 100.0);
    }
}

TEST_F(RecomputationTest, MixedInputTypesAreAllowedBySwitchFile) {
    data(3, 24, 6);
    DATSET.ITYPE(2) = 2;
    IMMODEL.ICONST = 1;
    SIMSET.set_limits(LimitMethod::simulation);
    expand();
    testing::write_file(file("GORVINME.KVP"), "");
    // The stochastic input's paths, which its own simulation would have left.
    const std::vector<double> paths(500, 1.0);
    for (int32_t q = 1; q <= 6; ++q) write_path_block(DATSET.SERNAM(1), q, FVec<const double>(paths.data(), 500), 500, 6);
    close_path_file(false);
    run();
    EXPECT_TRUE(SIMSET.simulated());
    EXPECT_EQ(RPTPAGE.LINE.trim(), "NOT ALLOWED TO MIX AND MATCH 0/1 SERIES SIMULATION SUSPENDED");
}

TEST_F(RecomputationTest, NumericalOverflowEndsTheCall) {
    // A coefficient beyond 1e100: the history of the output is as it was.
    data(2, 20, 4);
    expand();
    for (int t = 1; t <= 24; ++t) x(t, 1) = 1.0;
    for (int t = 1; t <= 20; ++t) x(t, 2) = 10.0 + t;
    MSEXOUT.P(2, 1) = 2e100;
    MSEXOUT.LS(1) = 2;
    run();
    EXPECT_EQ(IER, 67);
    for (int t = 1; t <= 20; ++t) EXPECT_EQ(x(t, 2), 10.0 + t);

    // A residual beyond 1e100 that the error part of a later period meets.
    TearDown();
    SetUp();
    set_model_slot(1, {}, {}, {{{1}, {0.5}}});
    expand();
    for (int t = 1; t <= 24; ++t) x(t, 1) = t == 10 ? 1e120 : 5.0;
    MODE = 0;
    run();
    EXPECT_EQ(IER, 29);
    EXPECT_FALSE(exists("BREAKIN.TXT"));
}

TEST_F(RecomputationTest, WithoutObservationsNothingIsTouched) {
    DATSET.NOB = 0;
    A.assign(10000, 7.0);
    expand();
    run();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(A[0], 7.0);
    EXPECT_EQ(A[9999], 7.0);
}

TEST_F(RecomputationTest, LedEventInputMovesItsFutureValuesBack) {
    data(2, 10, 4);
    DATSET.ITYPE(1) = 3;
    IMMODEL.IM_LEAD(1) = 2;
    expand();
    for (int t = 1; t <= 14; ++t) x(t, 1) = t;
    for (int t = 1; t <= 10; ++t) x(t, 2) = 3.0;
    run();
    ASSERT_EQ(IER, 0);
    const std::vector<double> want = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14};
    for (int t = 1; t <= 24; ++t) EXPECT_EQ(x(t, 1), want[t - 1]) << "row " << t;
    // y = x + a: the forecasts follow the moved values.
    EXPECT_EQ(x(11, 2), 13.0);
    EXPECT_EQ(x(14, 2), 14.0);
}

TEST_F(RecomputationTest, PartitionTablesOfTheConstantModel) {
    data(1, 3, 2);
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 100.0;
    expand();
    x(1, 1) = 99.0;
    x(2, 1) = 101.0;
    x(3, 1) = 100.5;
    MODE = 0;
    run();
    ASSERT_EQ(IER, 0);
    const std::string cell = "   100.00     (   100%)";
    const std::string two = cell + "     " + cell;
    const std::string pad = std::string(13, ' ');
    const std::string sep1 = std::string(25, ' ') + std::string(20, '-');
    const std::string sep2 = sep1 + std::string(8, ' ') + std::string(20, '-');
    const std::vector<std::string> fitted = {
        "",
        "                              PARTITIONING THE FITTED VALUE",
        "                                           (PERIOD)         ",
        "",
        std::string(23, ' ') + "2020/  1" + std::string(18, ' ') + "2020/  2",
        std::string(23, ' ') + "    1" + std::string(21, ' ') + "    2",
        "------",
        "CONSTANT:" + pad + two,
        sep2,
        "PREDICTION:" + std::string(11, ' ') + two,
        "",
        std::string(23, ' ') + "2020/  3",
        std::string(23, ' ') + "    3",
        "------",
        "CONSTANT:" + pad + cell,
        sep1,
        "PREDICTION:" + std::string(11, ' ') + cell,
    };
    EXPECT_EQ(testing::file_lines(file("BREAKIN.TXT")), fitted);
    const std::vector<std::string> predicted = {
        "",
        "                              PARTITIONING THE PREDICTED VALUE",
        "                              RESULTS PRESENTED HERE MAY DIFFER DUE TO SPECIAL RULES",
        "                                           (PERIOD)         ",
        "",
        std::string(23, ' ') + "2020/  4" + std::string(18, ' ') + "2020/  5",
        std::string(23, ' ') + "    4" + std::string(21, ' ') + "    5",
        "------",
        "CONSTANT:" + pad + two,
        sep2,
        "PREDICTION:" + std::string(11, ' ') + two,
    };
    EXPECT_EQ(testing::file_lines(file("BREAKOUT.TXT")), predicted);
    EXPECT_DOUBLE_EQ(A[0], -1.0);
    EXPECT_DOUBLE_EQ(A[2], 0.5);
}

// The partition tables take their bounds (a "LAG Y" or "ERROR" row only with a value above
// 1e-6, a share only of a prediction above 0.1) from data near 100, carried to the output's
// units: an AR(1) model with a constant on the data x 1e-8 or x 1e8 gives the tables of the
// data as they are, but for the values themselves (their G13.5 cells blanked here).
TEST_F(RecomputationTest, PartitionTablesAreTheSameInOtherUnits) {
    const auto tables = [&](double scale) {
        SetUp();
        data(1, 6, 2);
        set_model_slot(1, {}, {{{1}, {0.5}}}, {});
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 50.0 * scale;
        expand();
        const double y[] = {99.0, 101.0, 100.5, 98.0, 102.0, 100.0};
        for (int32_t t = 1; t <= 6; ++t) x(t, 1) = y[t - 1] * scale;
        MODE = 0;
        run();
        EXPECT_EQ(IER, 0);
        std::vector<std::string> lines;
        for (const char* name : {"BREAKIN.TXT", "BREAKOUT.TXT"})
            for (std::string l : testing::file_lines(file(name))) {
                for (const std::size_t at : {std::size_t{22}, std::size_t{50}})
                    if (l.size() > at && l.compare(0, 6, "------") != 0 && l.find('/') == std::string::npos)
                        l.replace(at, std::min<std::size_t>(13, l.size() - at), std::min<std::size_t>(13, l.size() - at), ' ');
                lines.push_back(l);
            }
        return lines;
    };
    const std::vector<std::string> plain = tables(1.0);
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(std::find_if(plain.begin(), plain.end(), [](const std::string& l) { return l.starts_with("  LAG Y"); }),
              plain.end());
    for (const double scale : {1e-8, 1e8}) EXPECT_EQ(tables(scale), plain) << "scale " << scale;
}

// After a break the data set's calendar starts at the break: period t is dated as observation
// t (as in the fitted-values table), while its number counts from the data's first period.
TEST_F(RecomputationTest, PartitionTablesAfterABreakDateFromTheMovedStart) {
    data(1, 3, 2);
    CHOWRES.IBREAK = 3;
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 100.0;
    expand();
    MODE = 0;
    run();
    ASSERT_EQ(IER, 0);
    const auto lines = testing::file_lines(file("BREAKIN.TXT"));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[4], std::string(23, ' ') + "2020/  1" + std::string(18, ' ') + "2020/  2");
    EXPECT_EQ(lines[5], std::string(23, ' ') + "    3" + std::string(21, ' ') + "    4");
}

// A table that cannot be opened (a directory holds its name) is logged and left out: the other
// table is still written and the forecasts go on with the run's error code untouched.
TEST_F(RecomputationTest, PartitionTableThatCannotBeOpenedIsSkipped) {
    for (const std::vector<std::string>& blocked :
         {std::vector<std::string>{"BREAKIN.TXT"}, std::vector<std::string>{"BREAKIN.TXT", "BREAKOUT.TXT"}}) {
        SCOPED_TRACE(blocked.size());
        TearDown();
        std::filesystem::remove(file("QUORBEX.TXT"));
        SetUp();
        for (const std::string& b : blocked) std::filesystem::create_directory(file(b));
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 10.0;
        expand();
        MODE = 0;
        run();
        EXPECT_EQ(IER, 0);
        EXPECT_DOUBLE_EQ(x(25, 1), 10.0);
        EXPECT_EQ(std::filesystem::is_regular_file(file("BREAKOUT.TXT")), blocked.size() == 1);
        io_close(UNITS.LOGU);
        EXPECT_NE(testing::read_file(file("QUORBEX.TXT")).find("BREAKIN.TXT NOT WRITTEN: THE FILE COULD NOT BE OPENED"),
                  std::string::npos);
        for (const std::string& b : blocked) std::filesystem::remove(file(b));
    }
}

TEST_F(RecomputationTest, PartitionTablesOnlyWhenAskedFor) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        bool tables;
    };
    for (const Case& c : std::vector<Case>{
             {"run mode 2", [] {}, false},
             {"BREAK switch", [] { ITRIGGER(SW_BREAK) = 1; }, true},
             {"run mode 3", [] { MODE = 3; }, true},
             {"run mode 3 while rolling",
              [] {
                  MODE = 3;
                  ITRIGGER(SW_ROLLING) = 1;
              },
              false},
             {"no auxiliary reports",
              [] {
                  MODE = 0;
                  ITRIGGER(SW_NOAUX) = 1;
              },
              false},
             {"automatic run",
              [] {
                  MODE = 0;
                  RUNCTL.IDEFRUN = 1;
              },
              false},
         }) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 10.0;
        expand();
        c.setup();
        run();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(exists("BREAKIN.TXT"), c.tables);
        EXPECT_EQ(exists("BREAKOUT.TXT"), c.tables);
    }
}

TEST_F(RecomputationTest, HolidayTakesThePlaceOfTheWeekdayEffect) {
    // Daily data: a holiday input and a weekly fixed effect for weekday position 1, both
    // entering with their own coefficient; period 15 is a holiday on that weekday.
    struct Case {
        bool norule;
        double want15;
    };
    for (const Case& c : std::vector<Case>{{false, 10.0 + 3.0}, {true, 10.0 + 3.0 + 5.0}}) {
        SCOPED_TRACE(c.norule ? "rules off" : "rules on");
        TearDown();
        SetUp();
        data(3, 14, 7);
        DATSET.IPERD = 7;
        DATSET.SERNAM(1) = "M_HOLIDAY";
        DATSET.SERNAM(2) = "FIXED_EFF_N10107";
        set_model_slot(1, {}, {}, {{{0}, {3.0}}});
        set_model_slot(2, {}, {}, {{{0}, {5.0}}});
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 10.0;
        ITRIGGER(SW_NORULE) = c.norule ? 1 : 0;
        expand();
        for (int t = 1; t <= 14; ++t) x(t, 3) = 20.0;
        x(15, 1) = 1.0;
        x(17, 1) = 1.0;  // a holiday on another weekday leaves the weekday effect alone
        run();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(x(15, 2), 1.0) << "the weekday effect is set on its days";
        EXPECT_DOUBLE_EQ(x(15, 3), c.want15);
        EXPECT_DOUBLE_EQ(x(16, 3), 10.0);
        EXPECT_DOUBLE_EQ(x(17, 3), 13.0);
        EXPECT_DOUBLE_EQ(x(8, 3) - A[7], 15.0) << "history periods keep the weekday effect";
    }
}

TEST_F(RecomputationTest, LongSeriesStayWithinTheWorkArrays) {
    // History and horizon reach past the partition's 10000 rows, and a led input past them.
    data(2, 9998, 12);
    DATSET.ITYPE(1) = 3;
    IMMODEL.IM_LEAD(1) = 5;
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 1.0;
    expand();
    for (int t = 1; t <= 10010; ++t) x(t, 1) = 2.0;
    for (int t = 1; t <= 9998; ++t) x(t, 2) = 3.0;
    MODE = 0;
    run();
    ASSERT_EQ(IER, 0);
    for (int t = 9999; t <= 10010; ++t) EXPECT_DOUBLE_EQ(x(t, 2), 3.0) << "forecast " << t;
    EXPECT_DOUBLE_EQ(DATVAL.YWORK(9998), 3.0) << "the output's history is kept aside";
    // The table ends with the partition's last row.
    const std::string out = testing::read_file(file("BREAKOUT.TXT"));
    EXPECT_NE(out.find(std::string(23, ' ') + " 9999" + std::string(21, ' ') + "10000\n"), std::string::npos);
    EXPECT_EQ(out.find("10001"), std::string::npos);
}

TEST_F(RecomputationTest, ArgumentsOutsideTheArraysAreRefused) {
    expand();
    struct Case {
        const char* what;
        int32_t k, last, orig;
    };
    for (const Case& c : std::vector<Case>{{"no output slot", 0, 30, 24},
                                           {"slot beyond the data matrix", 151, 30, 24},
                                           {"horizon beyond its rows", 1, 10601, 24},
                                           {"origin beyond the residuals", 1, 10600, 10001},
                                           {"origin after the horizon", 1, 20, 24}}) {
        SCOPED_TRACE(c.what);
        IER = 0;
        A.assign(10000, 7.0);
        MSFILI(MSFILI_SITE_SINGLE_SERIES, 1, c.k, 1, c.last, c.orig, MSEXOUT, 0.0, DATVAL.X.flat(), 10600,
               FVec<double>(A.data(), 10000));
        EXPECT_EQ(IER, 2402);
        EXPECT_EQ(A[0], 7.0) << "nothing is written";
    }
}

// The causal inputs of the simulated limits: an output SALES = 10 + 2 x(t - 2) + a driven by
// INPUT1 (slot 1), whose simulated paths the predictor run left in "INPUT1.FUM".
class CausalInputTest : public RecomputationTest {
protected:
    void SetUp() override {
        RecomputationTest::SetUp();
        for (const char* f : {"INPUT1.FUM", "INPUT1.ARI", "SALES.FUM", "SALES.XML", "WDD.OUT"})
            std::filesystem::remove(file(f));
        data(2, 24, 6);
        SIMSET.set_limits(LimitMethod::simulation);
        SIMSET.NSIM = 5;
        // Five paths serve limits at 60 % (their extremes cover 4 / 6 of the distribution);
        // at 95 % they are too few and the simulation would be off.
        RUNCTL.CLFORE = 60.0;
        RUNCTL.ISEED = 4711.0;
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 10.0;
        DATSET.ITYPE(1) = 0;
        lag = 2;
    }
    // The model and the data: x(t) = 1 + t / 10 over the history and future(q) in future row q.
    void prepare() {
        set_model_slot(1, {}, {}, {{{lag}, {2.0}}});
        expand();
        Shocks sh;
        for (int t = 1; t <= 24 + DATSET.NF; ++t) x(t, 1) = t <= 24 ? 1.0 + t / 10.0 : future(t - 24);
        for (int t = 1; t <= 24; ++t) x(t, 2) = 10.0 + 2.0 * (t > 2 ? x(t - 2, 1) : 0.0) + sh.next();
    }
    // The predictor run's path file of slot 1 through the engine's own writer: path i of
    // period q is x0 + q + i / 10.
    void input_paths(int32_t nsim, int32_t nf) {
        std::vector<double> v(static_cast<size_t>(nsim));
        for (int32_t q = 1; q <= nf; ++q) {
            for (int32_t i = 1; i <= nsim; ++i) v[static_cast<size_t>(i - 1)] = path(q, i);
            write_path_block(DATSET.SERNAM(1), q, FVec<const double>(v.data(), nsim), nsim, nf);
            ASSERT_EQ(IER, 0);
        }
        close_path_file(false);
    }
    static double path(int32_t q, int32_t i) { return 3.0 + q + i / 10.0; }
    // The values of the output's path file after its three header records.
    std::vector<double> output_paths() {
        std::vector<double> v;
        const std::vector<std::string> l = testing::file_lines(file("SALES.FUM"));
        for (std::size_t r = 3; r < l.size(); ++r) v.push_back(std::stod(l[r]));
        return v;
    }
    std::vector<std::string> report_lines() {
        io_close(14);
        return testing::file_lines(file("REPORT.TXT"));
    }
    // The input's future values differ from period to period, so that a path is seen to be
    // taken against the value of its own period.
    static double future(int32_t q) { return 2.5 + q / 4.0; }
    int32_t lag = 2;
};

// The scan and the reading of the inputs' paths: which inputs count, and every path file
// that cannot serve the run switches the simulation off with its report line (the limits
// file goes, so the report keeps the weight-based limits).
TEST_F(CausalInputTest, PathFilesThatCannotServeSwitchTheSimulationOff) {
    const std::string inconsistent = "*DISABLED SIMULATION INPUT1 HAS INCONSISTENT CONTENT IN INPUT1.FUM";
    // Replaces record R (from 1) of the input's path file, or drops it when TEXT is empty.
    const auto spoil = [this](std::size_t r, const std::string& text) {
        std::vector<std::string> l = testing::file_lines(file("INPUT1.FUM"));
        if (text.empty()) l.erase(l.begin() + static_cast<long>(r - 1));
        else l[r - 1] = text;
        std::string all;
        for (const std::string& s : l) all += s + "\n";
        testing::write_file(file("INPUT1.FUM"), all);
    };
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::vector<std::string> lines;  // the report (for a simulation that runs: its start)
        int32_t ncaus;
        int32_t pathok;
    };
    const std::vector<Case> cases = {
        {"stochastic input with its paths", [&] { input_paths(5, 6); }, {"", " PROCEEDING WITH SIMULATION:    5"}, 1, 1},
        {"stochastic input without a path file", [] {},
         {"*DISABLED CAUSAL SIMULATION DUE TO  INPUT1 AS (FUM) DOES NOT EXIST"}, 0, 0},
        {"terms reaching further back than the horizon",
         [&] {
             lag = 6;  // 7 terms, 6 forecasts
             input_paths(5, 6);
         },
         {"", "*DISABLED CAUSAL SIMULATION DUE TO MAX BOP VIOLATION FOR INPUT1", " INCREASE THE # OF FORECASTS TO    8", ""},
         0, 0},
        {"long terms without a path file",
         [&] { lag = 6; }, {"*DISABLED CAUSAL SIMULATION DUE TO  INPUT1 AS (FUM) DOES NOT EXIST"}, 0, 0},
        {"paths of another count", [&] { input_paths(4, 6); }, {inconsistent}, 1, 0},
        {"paths of a shorter horizon", [&] { input_paths(5, 5); }, {inconsistent}, 1, 0},
        {"a file that ends early",
         [&] {
             input_paths(5, 6);
             spoil(3 + 30, "");
         },
         {inconsistent}, 1, 0},
        {"a value that is not a number",
         [&] {
             input_paths(5, 6);
             spoil(3 + 17, "  1.5x");
         },
         {inconsistent}, 1, 0},
        {"a count that is not a number",
         [&] {
             input_paths(5, 6);
             spoil(2, "five");
         },
         {inconsistent}, 1, 0},
        {"supplied input", [] { DATSET.ITYPE(1) = 2; }, {"", " PROCEEDING WITH SIMULATION:    5"}, 0, 0},
        {"supplied simulation input without paths",
         [] {
             DATSET.ITYPE(1) = 2;
             DATSET.SERNAM(1) = "VEZEDI_X";
         },
         {"", " PROCEEDING WITH SIMULATION:    5"}, 1, 0},
        {"stochastic intervention", [] { DATSET.SERNAM(1) = "I~P00010"; }, {"", " PROCEEDING WITH SIMULATION:    5"},
         0, 0},
        {"stochastic fixed effect", [] { DATSET.SERNAM(1) = "FIXED_EFF_A"; },
         {"", " PROCEEDING WITH SIMULATION:    5"}, 0, 0},
        {"paths beyond the path store",
         [] {
             // 10000 paths of 149 periods: the second slot's block ends past 1,590,000 values
             // (the data set is set up in the loop).
             SIMSET.NSIM = 10000;
         },
         {"*DISABLED SIMULATION INPUT1 HAS MORE PATHS THAN THE PATH STORE HOLDS"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.setup();
        if (std::string(c.what) == "paths beyond the path store") {
            data(3, 24, 149);
            DATSET.SERNAM(1) = "FIXED_EFF_A";
            DATSET.SERNAM(2) = "INPUT1";
            DATSET.ITYPE(1) = DATSET.ITYPE(2) = 0;
            set_model_slot(2, {}, {}, {{{0}, {1.0}}});
            expand();
            testing::write_file(file("INPUT1.FUM"), "INPUT1\n10000\n149\n");
        } else {
            prepare();
        }
        testing::write_file(file("INPUT1.ARI"), "model\n");
        testing::write_file(file("SIPLIM.TXT"), "stale limits\n");
        run();
        ASSERT_EQ(IER, 0);
        const bool runs = c.lines.size() == 2 && c.lines[1].starts_with(" PROCEEDING");
        EXPECT_EQ(SIMSET.simulated(), runs);
        EXPECT_EQ(exists("SIPLIM.TXT"), runs);
        const std::vector<std::string> got = report_lines();
        if (runs) {
            ASSERT_GE(got.size(), 2u);
            EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 2), c.lines);
        } else {
            EXPECT_EQ(got, c.lines);
        }
        if (c.ncaus >= 1) {
            EXPECT_EQ(SIMWORK.CAUSNAM(1).trim(), DATSET.SERNAM(DATSET.NSERIE - 1).trim());
        }
        EXPECT_EQ(SIMWORK.NCAUS, c.ncaus);
        EXPECT_EQ(SIMWORK.PATHOK(1), c.pathok);
        // A path file that was read is kept, and the input's scratch model goes with it.
        EXPECT_EQ(exists("INPUT1.ARI"), c.pathok == 0);
    }
}

// With the debug switch the reading shows each period of the input's paths on the run log:
// a heading with the input's name and the period, the histogram, and the average (the
// average also on the report), whatever the name's length.
TEST_F(CausalInputTest, DebugListingOfTheInputsPathsNamesEveryPeriod) {
    for (const char* name : {"INPUT1", "LONGINPUTNAME1"}) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        DATSET.SERNAM(1) = name;
        std::filesystem::remove(file(std::string(name) + ".FUM"));
        prepare();
        input_paths(5, 6);
        IDEBUG = 1;
        run();
        IDEBUG = 0;
        ASSERT_EQ(IER, 0);
        ASSERT_EQ(SIMWORK.PATHOK(1), 1);
        io_close(UNITS.LOGU);
        const std::vector<std::string> log = testing::file_lines(file("QUORBEX.TXT"));
        const std::string rep = report();
        for (int32_t q = 1; q <= 6; ++q) {
            SCOPED_TRACE(q);
            char want[100];
            std::snprintf(want, sizeof want, " THIS IS THE HISTOGRAM FOR PREDICTOR SERIES %s FOR PERIOD:%4d", name, q);
            EXPECT_EQ(std::count(log.begin(), log.end(), std::string(want)), 1);
            char head[100];
            std::snprintf(head, sizeof head, " AVERAGE SIMCAST PERIOD:%5dFOR:%s ", 24 + q, name);
            const auto avg = std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(head); });
            ASSERT_NE(avg, log.end());
            // Paths 3 + q + i / 10 of i = 1..5 average 3.3 + q.
            EXPECT_NEAR(std::stod(avg->substr(std::strlen(head))), 3.3 + q, 1e-6);
            EXPECT_NE(rep.find(*avg), std::string::npos);
        }
    }
}

// The same draws with and without the input's paths: the output's paths differ by nothing
// in the periods whose input terms all lie in the history, and from period 3 by
// 2 (x - F) for the input's path x = NSIM + 1 - i of period q - 2 and the input's future
// value F of that period (output path i takes input path NSIM + 1 - i); the point forecasts
// in the limits file are the same.
TEST_F(CausalInputTest, InputPathsMoveTheOutputsPathsThroughTheInputTerms) {
    std::vector<double> plain, moved;
    std::string plain_limits, moved_limits;
    for (const int32_t type : {2, 0}) {
        TearDown();
        SetUp();
        DATSET.ITYPE(1) = type;
        prepare();
        input_paths(5, 6);
        MODE = 0;
        run();
        ASSERT_EQ(IER, 0);
        ASSERT_TRUE(SIMSET.simulated());
        EXPECT_EQ(SIMWORK.PATHOK(1), type == 0 ? 1 : 0);
        (type == 0 ? moved : plain) = output_paths();
        const std::vector<std::string> rep = report_lines();
        // The report names the input for the first three periods.
        EXPECT_EQ(std::count(rep.begin(), rep.end(), "* USING SIM PREDICTOR FOR INPUT1"), type == 0 ? 3 : 0);
        (type == 0 ? moved_limits : plain_limits) = testing::read_file(file("SIPLIM.TXT"));
        // Each path is the forecast plus the correction: the debug file keeps each one.
        if (type == 0) {
            const std::vector<std::string> wdd = testing::file_lines(file("WDD.OUT"));
            ASSERT_GE(wdd.size(), 30u);
            EXPECT_EQ(wdd[0].substr(0, 24), "     1     1     1     1");
            EXPECT_DOUBLE_EQ(std::stod(wdd[0].substr(24)), 0.0);
            EXPECT_EQ(wdd[10].substr(0, 24), "     1     3     1     1");
            EXPECT_NEAR(std::stod(wdd[10].substr(24)), 2.0 * (path(1, 5) - future(1)), 1e-9);
        }
    }
    ASSERT_EQ(plain.size(), 30u);
    ASSERT_EQ(moved.size(), 30u);
    for (int32_t q = 1; q <= 6; ++q)
        for (int32_t i = 1; i <= 5; ++i) {
            const double want = q <= 2 ? 0.0 : 2.0 * (path(q - 2, 5 + 1 - i) - future(q - 2));
            const std::size_t at = static_cast<std::size_t>((q - 1) * 5 + i - 1);
            EXPECT_NEAR(moved[at] - plain[at], want, 1e-9) << "period " << q << " path " << i;
        }
    // Records 3 and 4 of each period (the point forecast) agree; the limits move.
    const auto values = [](const std::string& text) {
        std::vector<double> v;
        std::istringstream in(text);
        for (double d; in >> d;) v.push_back(d);
        return v;
    };
    const std::vector<double> a = values(plain_limits), b = values(moved_limits);
    ASSERT_EQ(a.size(), 42u);
    ASSERT_EQ(b.size(), 42u);
    for (int32_t q = 1; q <= 6; ++q) EXPECT_EQ(a[static_cast<size_t>(6 * (q - 1) + 2)], b[static_cast<size_t>(6 * (q - 1) + 2)]);
    EXPECT_NE(a[6 * 2], b[6 * 2]);
}

}  // namespace
}  // namespace qbx
