// The simulated paths of the forecasts: the residual bootstrap of one period (pool, pulses
// put back, centring, seed advance, an empty pool), the paths and limits of a horizon with
// the limits file, the path file and the sample file they leave, the positive and
// whole-number rules of the limits, and the ranks that stay among the simulated values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "forecast/forecast_variance.h"
#include "forecast/simulation.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_work.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "forecast/simulation_files.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::write_file;

std::string trim_right(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

class SimulationTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UNITS.LOGU = 17;
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        RPTPAGE.IREPU = 14;
        ASSERT_EQ(io_open(14, "REPORT.TXT"), IO_OK);
        MODE = 2;
        RUNCTL.CLFORE = 95.0;
        RUNCTL.ISEED = 12345.0;
        RUNCTL.DOITAFLAG = 0;
        RUNCTL.IPOS = 0;
        RUNCTL.IINTEG = 0;
        SIMSET.set_limits(LimitMethod::simulation);
        SIMSET.NSIM = 500;
        SIMSET.PULSEFUT = 0;
        DATSET.NSERIE = NSERF = 1;
        DATSET.NOB = 40;
        DATSET.NF = 3;
        DATSET.IPERD = 12;
        DATSET.SERNAM(1) = "SALES";
        IAAPTR = 2;
        // Residuals 2..40: -19..19 (the pool's mean is 0).
        A.assign(10000, 0.0);
        for (int32_t t = 2; t <= 40; ++t) A[static_cast<size_t>(t - 1)] = t - 21.0;
    }
    FVec<const double> residuals() const { return FVec<const double>(A.data(), static_cast<long>(A.size())); }
    std::vector<double> shocks() const {
        return std::vector<double>(&SIMWORK.DRAWS(1), &SIMWORK.DRAWS(1) + SIMSET.NSIM);
    }
    std::string report() {
        io_close(14);
        return read_file(file("REPORT.TXT"));
    }
    std::vector<double> A;
};

// Every shock is a pool residual less the mean of the draws between the limits' ranks (13 and
// 487 of 500), so the shocks of those ranks average 0; the seed moves on by 759; the next
// period drawn from the advanced seed equals a first period started there.
TEST_F(SimulationTest, BootstrapDrawsCentredPoolResidualsAndAdvancesTheSeed) {
    SIMWORK.KPER = 1;
    BJSS(residuals());
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.ISEED, 12345.0 + 759.0);
    const std::vector<double> d1 = shocks();
    std::vector<double> ordered = d1;
    std::sort(ordered.begin(), ordered.end());
    double central = 0.0;
    for (int i = 12; i < 487; ++i) central += ordered[static_cast<size_t>(i)] / 475.0;
    EXPECT_NEAR(central, 0.0, 1e-12);
    // The offset is the same for every shock: shocks plus it are whole numbers of the pool.
    const double m = -d1[0] + std::round(d1[0]);
    for (double v : d1) {
        const double r = v + m;
        EXPECT_NEAR(r, std::round(r), 1e-9);
        EXPECT_GE(r, -19.0 - 1e-9);
        EXPECT_LE(r, 19.0 + 1e-9);
    }
    // Normal deviates through t(39): a spread of residuals, not a few values.
    EXPECT_LT(ordered[12], -8.0);
    EXPECT_GT(ordered[487], 8.0);

    SIMWORK.KPER = 2;
    BJSS(residuals());
    const std::vector<double> d2 = shocks();
    SetUp();
    RUNCTL.ISEED = 12345.0 + 759.0;
    SIMWORK.KPER = 1;
    BJSS(residuals());
    EXPECT_EQ(shocks(), d2);
    EXPECT_NE(d1, d2);
}

// The run log lists the residuals, the pool and the draws of every period as free writes
// "index value", and each draw's conversion as one formatted record. A listing of the same
// values is kept from the period before: it must follow the values to the bit (0 and -0
// print differently), period by period.
TEST_F(SimulationTest, RunLogListingsFollowEachPeriodsValues) {
    const double zeros[] = {0.0, -0.0, 0.0};
    for (int32_t k = 1; k <= 3; ++k) {
        A[4] = zeros[k - 1];  // the residual of period 5
        SIMWORK.KPER = k;
        BJSS(residuals());
        ASSERT_EQ(IER, 0);
    }
    const std::vector<std::string> log = file_lines(file("QUORBEX.TXT"));
    int32_t period = 0;
    for (std::size_t at = 0; at < log.size(); ++at) {
        if (log[at] == " MODEL RESIDUALS") {
            ++period;
            SCOPED_TRACE(period);
            ASSERT_GE(log.size(), at + 40);
            for (int32_t t = 2; t <= 40; ++t) {
                const double v = t == 5 ? zeros[period - 1] : A[static_cast<std::size_t>(t - 1)];
                EXPECT_EQ(log[at + static_cast<std::size_t>(t - 1)], list_text({t, v})) << t;
            }
        } else if (log[at] == "         RESID   SQR RESID PROB PER  CHOSEN RESID    TIME  ") {
            ASSERT_GE(log.size(), at + 1001);
            for (int32_t i = 1; i <= 500; ++i) {
                EXPECT_EQ(std::stoi(log[at + static_cast<std::size_t>(i)]), i);
                const std::string& c = log[at + 500 + static_cast<std::size_t>(i)];
                ASSERT_EQ(c.size(), 58u);
                EXPECT_EQ(std::stoi(c.substr(0, 4)), i);
            }
        }
    }
    EXPECT_EQ(period, 3);
}

// With future pulses the pool holds the residual of a pulse's period plus the pulse's
// coefficient (the last pulse input dated there counts); without them the plain residual.
TEST_F(SimulationTest, FuturePulsesPutThePulseEffectBackIntoThePool) {
    for (const int32_t pulsefut : {1, 0}) {
        SetUp();
        SIMSET.PULSEFUT = pulsefut;
        DATSET.NSERIE = NSERF = 3;
        DATSET.SERNAM(1) = "I~P00030";
        DATSET.SERNAM(2) = "I~P00030";
        DATSET.SERNAM(3) = "SALES";
        IMMODEL.IM_PAR(1, 1) = 500.0;
        IMMODEL.IM_PAR(1, 2) = 100.0;
        SIMWORK.KPER = 1;
        BJSS(residuals());
        ASSERT_EQ(IER, 0);
        io_close(17);
        const std::string log = read_file(file("QUORBEX.TXT"));
        const std::size_t at = log.find(" AFTER POSSIBLE AUGMENTATION ");
        ASSERT_NE(at, std::string::npos);
        // Pool entry 29 is the residual of period 30 (the pool starts at period 2).
        const std::size_t entry = log.find(" 29 ", at);
        ASSERT_NE(entry, std::string::npos);
        const double v = std::stod(log.substr(entry + 4, 30));
        EXPECT_DOUBLE_EQ(v, pulsefut == 1 ? 9.0 + 100.0 : 9.0) << "PULSEFUT " << pulsefut;
        // The largest shock comes from the pulse's entry.
        const std::vector<double> d = shocks();
        const double top = *std::max_element(d.begin(), d.end());
        if (pulsefut == 1) EXPECT_GT(top, 80.0);
        else EXPECT_LT(top, 21.0);
    }
}

// The pool has the spread of the error variance the weight-based limits use: its mean square
// equals the variance the engine forms from the same residuals (their sum of squares over
// the count less the model's parameters), for a long fit (11 parameters on 131 residuals), a
// short annual one (4 on 20), no parameters, and a model that leaves no degrees of freedom
// (the pool is then the residuals as they are). A pulse's effect put back into the pool is
// the estimated event itself: only the residual of its period is scaled.
TEST_F(SimulationTest, PoolHasTheSpreadOfTheErrorVarianceOfTheLimits) {
    struct Case {
        int32_t n, npmod;
        double scale;  // sqrt(n / (n - npmod)), or 1 with no degrees of freedom left
    };
    const Case cases[] = {
        {131, 11, std::sqrt(131.0 / 120.0)}, {20, 4, std::sqrt(20.0 / 16.0)}, {39, 0, 1.0},
        {5, 5, 1.0},                          {3, 7, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " residuals, " << c.npmod << " parameters");
        SetUp();
        IAAPTR = 3;
        DATSET.NOB = IAAPTR + c.n - 1;
        RSQOUT.NPMOD = c.npmod;
        std::vector<double> res;
        for (int32_t t = IAAPTR; t <= DATSET.NOB; ++t) {
            YW(t) = 5.0 * std::sin(1.3 * t) + 0.25 * t;  // not centred: the mean square counts
            res.push_back(YW(t));
        }
        SIMWORK.KPER = 1;
        BJSS(YW.view());
        ASSERT_EQ(IER, 0);
        EXPECT_DOUBLE_EQ(pool_scale(c.n), c.scale);
        double ss = 0.0;
        for (int32_t i = 1; i <= c.n; ++i) ss += SIMWORK.FDUM(i) * SIMWORK.FDUM(i);
        EXPECT_NEAR(ss / c.n, output_error_variance(), 1e-12 * output_error_variance());
        std::sort(res.begin(), res.end());
        for (int32_t i = 1; i <= c.n; ++i)
            EXPECT_DOUBLE_EQ(SIMWORK.FDUM(i), c.scale * res[static_cast<std::size_t>(i - 1)]) << i;
    }

    // Residual 9 at period 30, a pulse of 100 dated there: the pool's largest entry is the
    // scaled residual plus the unscaled pulse.
    SetUp();
    RSQOUT.NPMOD = 3;
    SIMSET.PULSEFUT = 1;
    DATSET.NSERIE = NSERF = 2;
    DATSET.SERNAM(1) = "I~P00030";
    DATSET.SERNAM(2) = "SALES";
    IMMODEL.IM_PAR(1, 1) = 100.0;
    SIMWORK.KPER = 1;
    BJSS(residuals());
    ASSERT_EQ(IER, 0);
    EXPECT_DOUBLE_EQ(SIMWORK.FDUM(39), 9.0 * std::sqrt(39.0 / 36.0) + 100.0);
    EXPECT_DOUBLE_EQ(SIMWORK.FDUM(38), 19.0 * std::sqrt(39.0 / 36.0));
}

// Whatever the pool holds (an outlier the fit left as a residual, or a past pulse put back
// as the estimated event) of 3 to 1000 times the residuals' spread, of either sign, early, in
// the middle or late, in pools of 60 and 140 residuals of data in units from 0.01 to 1e6: the
// forecast lies strictly inside its limits (the shocks of ranks 25 and 975 of 1000 straddle
// 0), near their middle, and the limits are as wide as those of the same draws without the
// outlier within 20 % (one value in 60 stays inside the tails of 2.5 %). Shocks centred on
// the mean of all the draws put both limits below the forecast for a pulse of 10 spreads or
// more.
TEST_F(SimulationTest, AnOutlierInThePoolLeavesTheForecastInsideItsLimits) {
    const double units[] = {0.01, 1.0, 1e6};
    int32_t index = 0;
    for (const int32_t n : {60, 140}) {
        for (const int32_t at : {3, n / 2, n - 1}) {
            for (const double size : {3.0, 10.0, 100.0, 1000.0, -3.0, -10.0, -100.0, -1000.0}) {
                for (const bool pulse : {true, false}) {
                    const double u = units[index++ % 3];
                    SCOPED_TRACE(::testing::Message() << n << " residuals, outlier " << size << " spreads at " << at
                                                      << (pulse ? " (pulse put back)" : " (residual)") << ", units " << u);
                    // Residuals t = 2 .. n + 1 evenly spread about 0; their spread n / sqrt(12).
                    const auto draw = [&](bool outlier) {
                        SetUp();
                        SIMSET.NSIM = 1000;
                        DATSET.NOB = n + 1;
                        A.assign(10000, 0.0);
                        for (int32_t t = 2; t <= n + 1; ++t) A[static_cast<size_t>(t - 1)] = u * (t - 0.5 * (n + 3));
                        const double event = u * size * n / std::sqrt(12.0);
                        if (outlier && pulse) {
                            SIMSET.PULSEFUT = 1;
                            DATSET.NSERIE = NSERF = 2;
                            char name[16];
                            std::snprintf(name, sizeof name, "I~P%05d", at);
                            DATSET.SERNAM(1) = name;
                            DATSET.SERNAM(2) = "SALES";
                            IMMODEL.IM_PAR(1, 1) = event;
                            A[static_cast<size_t>(at - 1)] = 0.0;  // the pulse took the period's value
                        } else if (outlier) {
                            A[static_cast<size_t>(at - 1)] = event;
                        }
                        SIMWORK.KPER = 1;
                        BJSS(residuals());
                        std::vector<double> d = shocks();
                        std::sort(d.begin(), d.end());
                        return d;
                    };
                    const std::vector<double> plain = draw(false);
                    const std::vector<double> d = draw(true);
                    ASSERT_EQ(IER, 0);
                    EXPECT_LT(d[24], 0.0);
                    EXPECT_GT(d[974], 0.0);
                    const double ratio = (d[974] - d[24]) / (plain[974] - plain[24]);
                    EXPECT_GT(-d[24] / (d[974] - d[24]), 0.4);
                    EXPECT_GT(d[974] / (d[974] - d[24]), 0.4);
                    EXPECT_GT(ratio, 0.8);
                    EXPECT_LT(ratio, 1.25);
                }
            }
        }
    }
}

// Pulses put back into a pool of 45 residuals (-22..22), K of them (1 to 4) of one sign and of
// 3 to 1000 times the residuals' spread, early, in the middle or late. With 1000 paths at 95 %:
// - the ranked shocks are the same for every seed (only their order moves), so a limit is the
//   pool's percentile, not one period's luck: one pulse (2.2 % of the pool, under the 2.5 %
//   tail) never gives the limit on its side (rank 25 or 976) a pulse's size, on 30 seeds (before,
//   about one period in three drew it 25 times or more); two or more (4.4 %) of 10 spreads do;
// - every ranked shock lies on the pulses' side of the same rank of the plain pool (no pulse
//   put back), so the limit on the other side is never further out (two negative pulses in 45
//   once moved the upper limit to 159 times its width);
// - the forecast lies inside its limits.
TEST_F(SimulationTest, PulsesPutBackMoveTheLimitsTowardTheirSignAlone) {
    const auto draw = [&](double seed, int k, double size, int at) {
        SetUp();
        SIMSET.NSIM = 1000;
        DATSET.NOB = 46;
        A.assign(10000, 0.0);
        for (int32_t t = 2; t <= 46; ++t) A[static_cast<size_t>(t - 1)] = t - 24.0;
        SIMSET.PULSEFUT = k > 0 ? 1 : 0;
        DATSET.NSERIE = NSERF = std::max(k, 0) + 1;
        for (int32_t j = 1; j <= k; ++j) {
            char name[16];
            std::snprintf(name, sizeof name, "I~P%05d", at + 3 * (j - 1));
            DATSET.SERNAM(j) = name;
            IMMODEL.IM_PAR(1, j) = size * 45.0 / std::sqrt(12.0);
        }
        DATSET.SERNAM(DATSET.NSERIE) = "SALES";
        RUNCTL.ISEED = seed;
        SIMWORK.KPER = 1;
        BJSS(residuals());
        std::vector<double> d = shocks();
        std::sort(d.begin(), d.end());
        return d;
    };
    const std::vector<double> plain = draw(1.0, 0, 0.0, 0);
    for (double seed = 2.0; seed <= 30.0; seed += 1.0) EXPECT_EQ(draw(seed, 0, 0.0, 0), plain) << seed;
    for (const int k : {1, 2, 4}) {
        for (const double size : {3.0, 10.0, 100.0, 1000.0, -3.0, -10.0, -100.0, -1000.0}) {
            for (const int at : {3, 20, 38}) {
                SCOPED_TRACE(::testing::Message() << k << " pulses of " << size << " spreads from " << at);
                const std::vector<double> d = draw(1.0, k, size, at);
                ASSERT_EQ(IER, 0);
                for (std::size_t i = 0; i < d.size(); ++i) {
                    if (size > 0.0) ASSERT_GE(d[i], plain[i] - 1e-9) << i;
                    else ASSERT_LE(d[i], plain[i] + 1e-9) << i;
                }
                EXPECT_LT(d[24], 0.0);
                EXPECT_GT(d[975], 0.0);
                const double tail = size > 0.0 ? d[975] : -d[24];
                const double event = std::fabs(size) * 45.0 / std::sqrt(12.0);
                if (k == 1) {
                    EXPECT_LT(tail, 30.0);
                    for (double seed = 2.0; seed <= 30.0; seed += 1.0) ASSERT_EQ(draw(seed, k, size, at), d) << seed;
                } else if (std::fabs(size) >= 10.0) {
                    EXPECT_GT(tail, 0.5 * event);
                }
            }
        }
    }
}

// No residual to resample: the simulation is switched off with a note, no error ends the
// forecasts, and no limits file is left for the report.
TEST_F(SimulationTest, EmptyPoolSwitchesTheSimulationOff) {
    write_file(file("SIPLIM.TXT"), "1\n");
    IAAPTR = 41;
    SIMWORK.KPER = 1;
    BJSS(residuals());
    EXPECT_EQ(IER, 0);
    EXPECT_FALSE(SIMSET.simulated());
    EXPECT_FALSE(std::filesystem::exists(file("SIPLIM.TXT")));
    SIPSIM(1, 100.0, 13, 487, 250);
    EXPECT_FALSE(std::filesystem::exists(file("SALES.FUM")));
    EXPECT_NE(report().find("*DISABLED SIMULATION: NO MODEL RESIDUALS TO RESAMPLE"), std::string::npos);
}

// A conversion record put together from the draw's fields and the pool value's fields kept
// from the pool's start is, byte for byte, the record of one write of all six: for values
// that overflow their fields, that are not finite, that round at a half or to a signed zero,
// for numbers past four digits, and for pools that differ from the last one only in the sign
// of a zero, in one value, or in their size.
TEST(SimulationConversion, RecordIsTheOneWriteOfAllItsFields) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {0.0,    -0.0,     0.0005,  -0.0005, 2.675,  1.0 / 3.0, -1.96, 99999.9995, 999999.9996,
                             -1e5,   123.4565, 1e300,   inf,     -inf,   nan,       0.9999, -0.00049, 12.3456};
    std::vector<double> pool(values, values + std::size(values));
    ConversionRecords conv;
    for (int round = 0; round < 4; ++round) {
        if (round == 1) pool[0] = -0.0;     // only the sign of a zero differs
        if (round == 2) pool.back() = 7.0625;  // only the last value differs
        if (round == 3) pool.push_back(-3.5);  // one more value
        const auto n = static_cast<int32_t>(pool.size());
        for (int rep = 0; rep < 2; ++rep) {  // the same pool started again keeps its fields
            conv.start(FVec<const double>(pool.data(), n), n);
            int32_t i = round * 10000 - 3;
            for (const double z : values) {
                for (const int32_t j : {1, 6, n}) {
                    const double p = values[(static_cast<std::size_t>(j) + 3) % std::size(values)];
                    StringRecords want;
                    ASSERT_EQ(write_records(want, "(I4,4F10.3,10X,I4)", {i, z, z * z, p, pool[static_cast<std::size_t>(j - 1)], j}),
                              IO_OK);
                    ASSERT_EQ(want.recs.size(), 1u);
                    EXPECT_EQ(conv.record(i, z, z * z, p, j), want.recs[0]) << round << " " << z << " " << j;
                    ++i;
                }
            }
        }
    }
}

TEST(SimulationRanks, BootstrapIndexStaysInThePool) {
    struct Case {
        int32_t nu;
        double p;
        int32_t n, j;
    };
    for (const Case& c : std::vector<Case>{{10, 0.5, 10, 6},
                                           {10, 0.0, 10, 1},
                                           {10, 0.95, 10, 10},
                                           {10, 1.0, 10, 10},  // int(11) is past the pool
                                           {10, 0.9999999, 10, 10},
                                           {70, 0.9, 20, 20},
                                           {10, -0.5, 10, 1},
                                           {10, std::numeric_limits<double>::quiet_NaN(), 10, 1},
                                           {10, 0.35, 10, 4},
                                           {10, 0.8999999, 10, 9},
                                           {1000, 0.0005, 2000, 1},
                                           {1000, 0.0015, 2000, 2},
                                           {10, 0.5, 0, 1},  // an empty pool still names position 1
                                           {10, 0.5, -3, 1},
                                           {10, 0.5, 1, 1}})
        EXPECT_EQ(bootstrap_index(c.nu, c.p, c.n), c.j) << c.nu << " " << c.p << " " << c.n;
}

TEST(SimulationRanks, CriticalRankStaysAmongTheValues) {
    struct Case {
        int32_t p, nsim, j;
    };
    for (const Case& c : std::vector<Case>{{95, 500, 475}, {90, 1000, 900}, {0, 500, 1}, {-5, 500, 1},
                                           {150, 500, 500}, {95, 1, 1}, {1, 50, 1}})
        EXPECT_EQ(critical_rank(c.p, c.nsim), c.j) << c.p << " " << c.nsim;
}

TEST(SimulationRanks, PercentileRanksStayAmongTheValues) {
    struct Case {
        int32_t nsim;
        double cl;
        int32_t lo, hi, med;
    };
    for (const Case& c : std::vector<Case>{{1000, 95.0, 25, 975, 500},
                                           {1000, 90.0, 50, 950, 500},
                                           {500, 95.0, 13, 487, 250},
                                           {1, 95.0, 1, 1, 1},
                                           {10, 0.0, 5, 5, 5},
                                           {10, -100.0, 10, 1, 5},
                                           {0, 95.0, 0, 0, 0}}) {
        const PercentileRanks r = percentile_ranks(c.nsim, c.cl);
        EXPECT_EQ(r.lo, c.lo) << c.nsim << " " << c.cl;
        EXPECT_EQ(r.hi, c.hi) << c.nsim << " " << c.cl;
        EXPECT_EQ(r.med, c.med) << c.nsim << " " << c.cl;
    }
}

// The ranks of few paths cover the stated confidence or give no limits. Between ranks lo and
// hi of n sorted draws lies on average (hi - lo) / (n + 1) of the distribution (the order
// statistics of a sample of n from a continuous law split it into n + 1 equal expected
// shares), so the smallest and largest of n paths reach c only from n = (1 + c) / (1 - c):
// 39 paths at 95 %, 9 at 80 %, 199 at 99 %. The rank rule stands where it falls short by at
// most half a point (500 and 1000 paths); elsewhere lo is the largest rank with
// (n + 1 - 2 lo) / (n + 1) >= c, and hi = n + 1 - lo.
TEST(SimulationRanks, FewPathsWidenOrGiveNoLimits) {
    struct Case {
        int32_t nsim;
        double cl;
        RankCover cover;
        int32_t lo, hi;  // after the call (the rule's own when kept)
    };
    for (const Case& c : std::vector<Case>{{1000, 95.0, RankCover::kept, 25, 975},
                                           {500, 95.0, RankCover::kept, 13, 487},
                                           {1000, 90.0, RankCover::kept, 50, 950},
                                           {41, 95.0, RankCover::widened, 1, 41},   // the rule: 2, 39 (88 %)
                                           {40, 95.0, RankCover::widened, 1, 40},   // the rule: 1, 39 (92.7 %)
                                           {39, 95.0, RankCover::widened, 1, 39},
                                           {100, 95.0, RankCover::widened, 2, 99},  // 97 / 101 = 96.0 %
                                           {10, 80.0, RankCover::widened, 1, 10},
                                           {38, 95.0, RankCover::too_few, 1, 37},
                                           {3, 95.0, RankCover::too_few, 1, 2},
                                           {2, 95.0, RankCover::too_few, 1, 1},
                                           {1, 95.0, RankCover::too_few, 1, 1},
                                           {8, 80.0, RankCover::too_few, 1, 7},
                                           {198, 99.0, RankCover::too_few, 1, 197}}) {
        PercentileRanks r = percentile_ranks(c.nsim, c.cl);
        EXPECT_EQ(cover_confidence(c.nsim, c.cl, r), c.cover) << c.nsim << " " << c.cl;
        EXPECT_EQ(r.lo, c.lo) << c.nsim << " " << c.cl;
        EXPECT_EQ(r.hi, c.hi) << c.nsim << " " << c.cl;
        if (c.cover != RankCover::too_few) {
            EXPECT_GE((r.hi - r.lo) / (c.nsim + 1.0), c.cl / 100.0 - 0.005) << c.nsim << " " << c.cl;
        }
    }
}

// A horizon of three periods from shocks set by hand: the paths are the point forecast plus
// the period's inflation factor times the shock; the limits file holds six records per
// period (lower and upper rank, the point forecast twice, the extremes) and the closing group
// of the summed paths; the path file holds the values in path order; the sample file one SIP
// element per period.
class SimulatedHorizon : public SimulationTest {
protected:
    void run(const std::vector<double>& draws, const std::vector<double>& fc, int32_t lo, int32_t hi, int32_t med) {
        const auto n = static_cast<int32_t>(draws.size());
        SIMSET.NSIM = n;
        DATSET.NF = static_cast<int32_t>(fc.size());
        // The running sums start from zero, as the forecast's simulation set-up leaves them.
        for (int32_t i = 1; i <= n; ++i) SIMWORK.SIMS(i, DATSET.NF + 1) = 0.0;
        for (int32_t q = 1; q <= DATSET.NF; ++q) {
            for (int32_t i = 1; i <= n; ++i) SIMWORK.DRAWS(i) = draws[static_cast<size_t>(i - 1)];
            SIPSIM(q, fc[static_cast<size_t>(q - 1)], lo, hi, med);
            ASSERT_EQ(IER, 0);
        }
        close_simulation(lo, hi);
        ASSERT_EQ(IER, 0);
    }
    std::vector<double> values(const std::string& name) {
        std::vector<double> v;
        for (const std::string& l : file_lines(file(name))) v.push_back(std::stod(l));
        return v;
    }
};

TEST_F(SimulatedHorizon, LimitsPathsAndSamplesOfThreePeriods) {
    write_file(file("FOREMUL.TXT"), " 1.0\n 2.0\n 4.0\n");
    const std::vector<double> draws{3.0, -1.0, 0.0, -4.0, 2.0};
    run(draws, {100.0, 110.0, 120.0}, 2, 4, 2);

    // Sorted shocks -4 -1 0 2 3: ranks 2 and 4 are -1 and 2.
    const std::vector<double> sip = values("SIPLIM.TXT");
    ASSERT_EQ(sip.size(), 6u * 3u + 6u);
    const double f[3] = {1.0, 2.0, 4.0}, fc[3] = {100.0, 110.0, 120.0};
    for (int q = 0; q < 3; ++q) {
        const std::vector<double> expect{fc[q] - f[q], fc[q] + 2.0 * f[q], fc[q], fc[q], fc[q] - 4.0 * f[q],
                                         fc[q] + 3.0 * f[q]};
        for (int r = 0; r < 6; ++r) EXPECT_DOUBLE_EQ(sip[static_cast<size_t>(6 * q + r)], expect[static_cast<size_t>(r)]) << q + 1 << " " << r + 1;
    }
    // The sums of equal ranks, 330 + 7 x (-4, -1, 0, 2, 3): ranks 2 and 4, the median rank
    // int(5 / 2) = 2, the summed point forecasts, the last period's extremes.
    const std::vector<double> closing{330.0 - 7.0, 330.0 + 14.0, 330.0 - 7.0, 330.0, 120.0 - 16.0, 120.0 + 12.0};
    for (int r = 0; r < 6; ++r) EXPECT_DOUBLE_EQ(sip[static_cast<size_t>(18 + r)], closing[static_cast<size_t>(r)]) << r + 1;

    // Path file: name, paths, periods, then every period's values in path order.
    const std::vector<std::string> fum = file_lines(file("SALES.FUM"));
    ASSERT_EQ(fum.size(), 3u + 15u);
    EXPECT_EQ(fum[0], "SALES");
    EXPECT_EQ(std::stoi(fum[1]), 5);
    EXPECT_EQ(std::stoi(fum[2]), 3);
    for (int q = 0; q < 3; ++q)
        for (int i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ(std::stod(fum[static_cast<size_t>(3 + 5 * q + i)]), fc[q] + f[q] * draws[static_cast<size_t>(i)]);

    // Sample file: header, three elements of three records, the closing tag.
    const std::vector<std::string> xml = file_lines(file("SALES.XML"));
    ASSERT_EQ(xml.size(), 1u + 3u * 3u + 1u);
    EXPECT_EQ(xml[0].size(), 140u);
    EXPECT_EQ(trim_right(xml[0]),
              "<SLURP  name=\"Example\" coherent=\"True\" about=\"Example SLURP of forecasts\" origin=\"Quorbex\">");
    // Period 1: values 103 99 100 96 102, mean 100, standard deviation sqrt(30 / 4); the
    // numbers in the general edit form of 15 columns with five significant digits.
    EXPECT_EQ(xml[1],
              "<SIP name=\"Forecast00001\" Base=\"     100.00    \" SipMean=\"     100.00    \" SipStd=\"     "
              "2.7386    \" SipMin=\"     96.000    \" SipMax=\"     103.00    \" type=\"CSV\" count=\"    5\" "
              "csvr=\"02\" about=\"Example SIP\">");
    EXPECT_EQ(xml[2], "       103.00,       99.00,      100.00,       96.00,      102.00");
    EXPECT_EQ(xml[3], "</SIP>");
    EXPECT_NE(xml[7].find("name=\"Forecast00003\""), std::string::npos);
    EXPECT_EQ(xml.back(), "</SLURP>");
}

// One path: every rank is that path, the sample's standard deviation is 0; without
// "FOREMUL.TXT" the shocks enter unscaled.
TEST_F(SimulatedHorizon, OnePathGivesZeroSpread) {
    run({2.5}, {10.0, 20.0}, 1, 0, 1);
    const std::vector<double> sip = values("SIPLIM.TXT");
    ASSERT_EQ(sip.size(), 6u * 2u + 6u);
    EXPECT_DOUBLE_EQ(sip[0], 12.5);
    EXPECT_DOUBLE_EQ(sip[1], 12.5);
    EXPECT_DOUBLE_EQ(sip[6], 22.5);
    const std::vector<std::string> xml = file_lines(file("SALES.XML"));
    ASSERT_EQ(xml.size(), 1u + 2u * 3u + 1u);
    EXPECT_NE(xml[1].find("SipStd=\"     0.0000    \""), std::string::npos) << xml[1];
}

// Positive forecasts floor the lower limit at 0 and leave the extremes; whole-number
// forecasts round the limits to the nearest whole number, halves away from zero, and floor
// nothing unless the forecasts are also positive.
TEST_F(SimulatedHorizon, PositiveAndWholeNumberRulesOfTheLimits) {
    struct Case {
        int32_t ipos, iinteg;
        double lo, hi;
    };
    for (const Case& c : std::vector<Case>{{1, 0, 0.0, 3.5}, {0, 1, -3.0, 4.0}, {1, 1, 0.0, 4.0}, {0, 0, -2.5, 3.5}}) {
        SetUp();
        RUNCTL.IPOS = c.ipos;
        RUNCTL.IINTEG = c.iinteg;
        run({-2.5, 3.5, -4.0, 5.0, 0.0}, {0.0}, 2, 4, 3);
        const std::vector<double> sip = values("SIPLIM.TXT");
        ASSERT_EQ(sip.size(), 12u);
        EXPECT_DOUBLE_EQ(sip[0], c.lo) << c.ipos << c.iinteg;
        EXPECT_DOUBLE_EQ(sip[1], c.hi) << c.ipos << c.iinteg;
        EXPECT_DOUBLE_EQ(sip[4], -4.0);  // the smallest value stays as drawn
    }
}

// A critical-value request at a percentage outside 1..100 tests a value among the period's
// values (the bounds-checked build stops at any other), and one that cannot be read is no
// request; the request file stays.
TEST_F(SimulatedHorizon, CriticalValueRequestAtAnyPercentage) {
    for (const char* request : {"0\n150.0\n", "150\n150.0\n", "-5\n150.0\n", "95\n", "x\ny\n"}) {
        SetUp();
        ITRIGGER(SW_LIMITVAL) = 1;
        write_file(file("LIMITVAL.KVP"), request);
        run({1.0, 2.0, 3.0}, {100.0, 100.0}, 1, 2, 1);
        EXPECT_EQ(IER, 0) << request;
        EXPECT_TRUE(std::filesystem::exists(file("LIMITVAL.KVP"))) << request;
        EXPECT_EQ(values("SIPLIM.TXT").size(), 18u) << request;
    }
}

// The path file's value records are gathered into blocks: they must be, byte for byte, the
// records a free write of each value makes, across block boundaries (6,000 values fill more
// than a block of 60 kB) and from period to period.
TEST_F(SimulationTest, PathFileRecordsAreTheFreeWritesOfTheValues) {
    std::vector<double> v;
    const double kinds[] = {0.0, -0.0, 1.0, -2.5, 1e-300, 123456789.125, -9.87654321e22, 1.0 / 3.0,
                            std::numeric_limits<double>::infinity()};
    for (int32_t i = 0; i < 6000; ++i) v.push_back(i % 10 < 9 ? kinds[i % 9] * (1.0 + i * 1e-4) : -i / 7.0);
    const auto n = static_cast<int32_t>(v.size());
    ASSERT_EQ(io_open(50, "REF.TXT"), IO_OK);
    for (int32_t q = 1; q <= 2; ++q) {
        write_path_block(DATSET.SERNAM(1), q, FVec<const double>(v.data(), n), n, 2);
        for (const double x : v) uwrite_list(50, {x});
        std::reverse(v.begin(), v.end());
    }
    close_path_file(false);
    io_close(50);
    const std::string fum = read_file(file("SALES.FUM"));
    const std::string ref = read_file(file("REF.TXT"));
    ASSERT_GT(ref.size() / 2, 61440u);  // each period takes more than one block
    const std::string head = "SALES\n" + list_text({n}) + "\n" + list_text({int32_t{2}}) + "\n";
    EXPECT_EQ(fum.substr(0, head.size()), head);
    EXPECT_TRUE(fum.substr(head.size()) == ref);
}

// The sample file's values record in its usual form "(F12.02)" is formed by one write of all
// the values: it must be, byte for byte, the record of one internal write per value (the
// path any other form takes, here "(F12.2)", the same edit), also for values that overflow
// the field, that are not finite, or that round at a half, and when the line can hold fewer
// values than there are.
TEST_F(SimulationTest, SampleValuesRecordIsOneWritePerValue) {
    const double kinds[] = {0.0, -0.0, 0.005, -0.015, 2.675, 123456789.125, -1e9, 1e300, 99999999.995,
                            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 1.0 / 3.0, -7.5e-3};
    for (const int32_t n : {1, 14, 12000}) {
        std::vector<double> v;
        for (int32_t i = 0; i < n; ++i) v.push_back(kinds[i % 14] * (i < 14 ? 1.0 : 1.0 + i * 1e-3));
        std::string line[2];
        for (int k = 0; k < 2; ++k) {
            SIMWORK.FMTSIM = k == 0 ? "(F12.02)" : "(F12.2)";
            int32_t nsim = n;
            open_sample_file(DATSET.SERNAM(1), nsim);
            write_sample_element(1, 5.0, FVec<const double>(v.data(), n), n);
            close_sample_file(false);
            const std::vector<std::string> xml = file_lines(file("SALES.XML"));
            ASSERT_EQ(xml.size(), 5u);
            line[k] = xml[2];
        }
        EXPECT_TRUE(line[0] == line[1]) << n;
        EXPECT_EQ(line[0].substr(0, 27), n == 1 ? "         0.00" : "         0.00,       -0.00,");
    }
}

// The sample's values in the twelve columns of F12.2, judged on the sample's largest value: a
// sample in ordinary units keeps its fixed fields (0.48 beside 444.57 stays "0.48"), except a
// value that would print as 0; one in small or large units takes the exponent form of those
// twelve columns throughout, so that the sample holds its values in every unit (0.00 and
// asterisks before); a value filling its field after the comma keeps its digits.
TEST_F(SimulationTest, SampleValuesOfEveryMagnitude) {
    const struct {
        std::vector<double> v;
        const char* line;
    } cases[] = {
        {{444.57, 0.48, -0.004, 0.0, 1.0}, "       444.57,        0.48, -0.4000E-02,        0.00,        1.00"},
        {{-12345678.12, 444.57}, " -12345678.12,      444.57"},
        {{4.4457e-5, -3.1e-5, 0.0}, "   0.4446E-04, -0.3100E-04,        0.00"},
        {{4.4457e16, 444.57}, "   0.4446E+17,  0.4446E+03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        int32_t nsim = static_cast<int32_t>(c.v.size());
        open_sample_file(DATSET.SERNAM(1), nsim);
        write_sample_element(1, 5.0, FVec<const double>(c.v.data(), nsim), nsim);
        close_sample_file(false);
        const std::vector<std::string> xml = file_lines(file("SALES.XML"));
        ASSERT_EQ(xml.size(), 5u);
        EXPECT_EQ(xml[2], c.line);
    }
}

}  // namespace
}  // namespace qbx
