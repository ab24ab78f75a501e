// The last steps of the output series' forecasts: floors and integer rounding of forecasts and
// limits, the limits under a power transform, the pulse constant of an intermittent-demand
// model, the cumulative variance, the retained values for the reports and the forecast table.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "forecast/forecast_engine.h"
#include "forecast/output_forecasts.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

constexpr int32_t IU_TABLE = 20;   // the forecast file, outside the unit pool
constexpr int32_t IU_REPORT = 21;  // the report

class OutputForecastsTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        series({"SALES"}, 20);
        RUNCTL.CLFORE = 95.0;
        RUNCTL.ZFORE = 1.0;
        RUNCTL.IEST = 1;
        CHOWRES.IBREAK = 1;
        IAAPTR = 1;
        RSQOUT.NPMOD = 1;
        for (int32_t t = 1; t <= 20; ++t) YW(t) = (t % 2 ? 1.0 : -1.0);
        ASSERT_EQ(io_open(IU_REPORT, "REPORT.TXT"), 0);
        RPTPAGE.IREPU = IU_REPORT;
    }
    // The data set: the named series (the output last), NOB observations, monthly from 2000.
    static void series(const std::vector<std::string>& names, int32_t nob) {
        DatsetRecord& d = DATSET;
        d.NSERIE = static_cast<int32_t>(names.size());
        for (size_t k = 0; k < names.size(); ++k) {
            d.SERNAM(k + 1) = names[k];
            d.ISERNO(k + 1) = static_cast<int32_t>(k + 1);
            IMMODEL.IM_PWR(k + 1, 1) = 1.0;
        }
        d.ITYPE(0) = d.NSERIE - 1;
        d.NOB = nob;
        d.IPERD = 12;
        d.IYEAR0 = 2000;
        d.IPER0 = 1;
    }
    // Forecasts f from the origin NOB + shift_, the psi weights weights_ (the inverted-form
    // weights are a decaying pattern unlike any of them) with error variance sd^2, limits lo and hi as the arrays hold
    // them before the steps; then the steps.
    void run(std::vector<double> f, double sd, int32_t TR = 1, std::vector<double> lo = {},
             std::vector<double> hi = {}) {
        const int32_t nf = static_cast<int32_t>(f.size());
        const int32_t ns = DATSET.NSERIE;
        DATSET.NF = nf;
        fcs_.assign(static_cast<size_t>(nf) * ns, 0.0);
        psi1_.assign(static_cast<size_t>(MAXPSI) * ns, 0.0);
        psi2_.assign(static_cast<size_t>(MAXPSI) * ns, 0.0);
        for (int32_t k = 0; k < ns; ++k) {
            for (size_t j = 0; j < weights_.size(); ++j) psi2_[k * MAXPSI + j] = weights_[j];
            for (size_t j = 0; j < 5; ++j) psi1_[k * MAXPSI + j] = 1.0 - 0.2 * static_cast<double>(j);
        }
        sig2_.assign(ns, sd * sd);
        fvar_.assign(nf, 0.0);
        flow_ = lo.empty() ? std::vector<double>(nf, 0.0) : lo;
        fupp_ = hi.empty() ? std::vector<double>(nf, 0.0) : hi;
        S.o = DATSET.NOB + shift_;
        for (int32_t j = 0; j < nf; ++j) DATVAL.X(S.o + j + 1, ns) = f[j];
        S.NF = nf;
        S.FCS = FMat<double>(fcs_.data(), nf, ns);
        S.PSI1 = FMat<double>(psi1_.data(), MAXPSI, ns);
        S.PSI2 = FMat<double>(psi2_.data(), MAXPSI, ns);
        S.SIG2 = FVec<double>(sig2_.data(), ns);
        S.FVAR = FVec<double>(fvar_.data(), nf);
        S.FLOW = FVec<double>(flow_.data(), nf);
        S.FUPP = FVec<double>(fupp_.data(), nf);
        S.TR = TR;
        ASSERT_EQ(io_open(IU_TABLE, "QB50PRO.123"), 0);
        S.IU2 = IU_TABLE;
        finish_output_forecasts(S);
        io_close(IU_TABLE);
    }
    double fc(int32_t j) const { return DATVAL.X(DATSET.NOB + shift_ + j, DATSET.NSERIE); }
    ForecastOrigin S;
    int32_t shift_ = 0;  // the origin's periods after NOB
    std::vector<double> weights_ = {1.0};  // white noise
    std::vector<double> fcs_, psi1_, psi2_, sig2_, fvar_, flow_, fupp_;
};

TEST_F(OutputForecastsTest, WholeNumberAndPositiveForecastsAndLimits) {
    // Z = 1, so the limits are the forecast -/+ sd before the rounding and the floors.
    struct Case {
        const char* what;
        int32_t ipos, integ, palunek;
        double f, sd;
        double want_f, want_lo, want_hi;
    };
    const Case cases[] = {
        {"whole non-negative data: halves up, lower limit floored", 1, 1, 0, 2.5, 3.2, 3.0, 0.0, 6.0},
        {"whole non-negative data: positive limits rounded", 1, 1, 0, 2.4, 1.0, 2.0, 1.0, 3.0},
        {"without integer forecasts: not rounded, still floored", 1, 0, 0, 2.5, 3.2, 2.5, 0.0, 5.7},
        {"whole data with negatives: halves away from zero", 0, 1, 0, -2.5, 3.2, -3.0, -5.7, 1.0},
        {"whole data with negatives: -0.5 to -1, limit 0.5 to 1", 0, 1, 0, -0.5, 1.0, -1.0, -1.5, 1.0},
        {"fractional data with negatives: untouched", 0, 0, 0, -2.5, 3.2, -2.5, -5.7, 0.7},
        {"beyond 32-bit integers", 1, 1, 0, 3000000000.4, 0.5, 3000000000.0, 3000000000.0, 3000000001.0},
        {"whole non-negative data, forecast below 0: the model's limits -5.6 and 0.8 floored", 1, 1, 0, -2.4, 3.2,
         0.0, 0.0, 1.0},
        {"summary switch: the forecast and the model's limits floored, nothing rounded", 1, 1, 1, -0.5, 1.0, 0.0, 0.0,
         0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RUNCTL.IPOS = c.ipos;
        RUNCTL.IINTEG = c.integ;
        ITRIGGER(SW_PALUNEK) = c.palunek;
        run({c.f}, c.sd);
        EXPECT_DOUBLE_EQ(fc(1), c.want_f);
        EXPECT_NEAR(S.FLOW(1), c.want_lo, 1e-9);
        EXPECT_NEAR(S.FUPP(1), c.want_hi, 1e-9);
        EXPECT_EQ(IER, 0);
    }
}

TEST_F(OutputForecastsTest, PositiveSwitchFloorsForecastsAndLimits) {
    ITRIGGER(SW_POSITIVE) = 1;
    // Limits given (intermittent data: no limits of their own): all three become 0.
    RUNCTL.INTERM = 1;
    run({-3.2}, 1.8, 1, {-5.0}, {-1.4});
    EXPECT_EQ(fc(1), 0.0);
    EXPECT_EQ(S.FLOW(1), 0.0);
    EXPECT_EQ(S.FUPP(1), 0.0);
    // The model's own limits, formed about its forecast before the floor and floored with it:
    // -2.8 and 0.8 become 0 and 0.8 (not 0 and 1.8 about the floored forecast). An interval
    // wholly below 0 keeps its width above the floor: -5.0 and -1.4 about -3.2 become 0 and 1.8
    // (they once became 0 and 0, limits of no width for a forecast whose variance is not 0).
    RUNCTL.INTERM = 0;
    run({-3.2, -1.0}, 1.8);
    EXPECT_EQ(fc(1), 0.0);
    EXPECT_EQ(S.FLOW(1), 0.0);
    EXPECT_NEAR(S.FUPP(1), 1.8, 1e-12);
    EXPECT_EQ(fc(2), 0.0);
    EXPECT_EQ(S.FLOW(2), 0.0);
    EXPECT_NEAR(S.FUPP(2), 0.8, 1e-12);
}

TEST_F(OutputForecastsTest, TransformedOutputComesBackWithOrderedLimits) {
    struct Case {
        const char* what;
        double power;
        int32_t nolimits, integ;
        double f, sd;  // in the transformed metric
        double want_f, want_lo, want_hi;
    };
    const double third = 1.0 / 3.0;
    const Case cases[] = {
        {"negative power: limits swapped before the way back", -1.0, 0, 0, 0.5, 0.25, 2.0, 4.0 / 3.0, 4.0},
        {"no limits wanted: limits are the forecast", 0.0, 1, 0, std::log(5.0), 0.3, 5.0, 5.0, 5.0},
        {"log with integers: 2 stays 2", 0.0, 0, 1, std::log(2.0), 0.1, 2.0, 2.0, 2.0},
        {"cube root with integers: forecast floored, lower limit not", third, 0, 1, std::cbrt(-0.4), 0.66, 0.0,
         -3.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IMMODEL.IM_PWR(1, 1) = c.power;
        RUNCTL.IINTEG = c.integ;
        RUNCTL.ZFORE = c.nolimits ? 0.0 : 1.0;
        S.nolimits = c.nolimits;
        run({c.f}, c.sd, 2);
        EXPECT_NEAR(fc(1), c.want_f, 1e-9);
        EXPECT_NEAR(S.FLOW(1), c.want_lo, 1e-9);
        EXPECT_NEAR(S.FUPP(1), c.want_hi, 1e-9);
        EXPECT_EQ(IER, 0);
    }
}

// Floors of the series' own scale do not act on forecasts and limits that are still in the
// log metric: the smallest observation (100) would become e^100, a limit floored at 0 would
// come back as 1.
TEST_F(OutputForecastsTest, FloorsOfTheSeriesScaleLeaveTheTransformedMetricAlone) {
    for (int32_t t = 1; t <= 20; ++t) DATVAL.XRAW(t) = 100.0 + t;
    IMMODEL.IM_PWR(1, 1) = 0.0;
    struct Case {
        const char* what;
        int32_t usemin, positive;
        double want_lo;
    };
    const Case cases[] = {
        {"smallest observation", 1, 0, 150.0 / std::exp(1.0)},
        {"positive forecasts and limits", 0, 1, 0.5 / std::exp(1.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ITRIGGER(SW_USEMIN) = c.usemin;
        ITRIGGER(SW_POSITIVE) = c.positive;
        const double f = c.usemin ? 150.0 : 0.5;
        run({std::log(f)}, 1.0, 2);
        EXPECT_NEAR(fc(1), f, 1e-9);
        EXPECT_NEAR(S.FLOW(1), c.want_lo, 1e-9);
        EXPECT_NEAR(S.FUPP(1), f * std::exp(1.0), 1e-9);
        EXPECT_EQ(IER, 0);
    }
}

TEST_F(OutputForecastsTest, ForecastsThatCannotComeBackFailWith81) {
    IMMODEL.IM_PWR(1, 1) = -1.0;  // a value at or below 0 has no inverse under 1/x
    run({-0.5}, 0.1, 2);
    EXPECT_EQ(IER, 81);
}

TEST_F(OutputForecastsTest, IntermittentDemandModelGetsTheAveragePulseEffect) {
    // Two pulse inputs of sizes 4 and 2 over 100 observations: 0.06 on forecast and limits.
    for (int32_t off : {0, 1}) {
        SCOPED_TRACE(off ? "switched off" : "on");
        series({"INTERVAL", "I~P00012", "I~P00040", "SALES"}, 100);
        IMMODEL.IM_PAR(1, 2) = 4.0;
        IMMODEL.IM_PAR(1, 3) = 2.0;
        RUNCTL.INTERM = 1;
        ITRIGGER(SW_NOPULADJ) = off;
        run({2.0}, 1.0, 1, {1.0}, {3.0});
        const double c = off ? 0.0 : 0.06;
        EXPECT_NEAR(fc(1), 2.0 + c, 1e-12);
        EXPECT_NEAR(S.FLOW(1), 1.0 + c, 1e-12);
        EXPECT_NEAR(S.FUPP(1), 3.0 + c, 1e-12);
    }
    io_close(IU_REPORT);
    const auto lines = file_lines(file("REPORT.TXT"));
    int found = 0;
    for (const auto& l : lines)
        if (l == " A CONSTANT WAS ADDED TO REFLECT THE AVERAGE EFFECT OF PULSES=     0.060") ++found;
    EXPECT_EQ(found, 1);
}

TEST_F(OutputForecastsTest, DailyRuleKeepsItsPeriodsAtZeroWidthFromTheFirstOriginOnly) {
    // Daily data with an input, the output 0 at every history row of cycle position 3 (rows
    // 3, 10, 17; row 24 is the next): that period keeps forecast = lower = upper = 0 through
    // the limits formed afterwards, while the others get their limits. At a later origin row
    // 24 is a retained observation, which no rule may change.
    for (int32_t shift : {0, 1}) {
        SCOPED_TRACE(shift);
        series({"PROMO", "SALES"}, 23);
        DATSET.IPERD = 7;
        for (int32_t t = 1; t <= 23; ++t) DATVAL.X(t, 2) = t % 7 == 3 ? 0.0 : 50.0 + t * t % 11;
        DATVAL.X(24, 2) = 42.0;
        std::filesystem::remove(file("QUORBEX.TXT"));
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), 0);
        shift_ = shift;
        run({10.0, 11.0, 12.0, 13.0}, 2.0);
        io_close(UNITS.LOGU);
        if (shift == 0) {
            EXPECT_EQ(fc(1), 0.0);
            EXPECT_EQ(S.FLOW(1), 0.0);
            EXPECT_EQ(S.FUPP(1), 0.0);
        } else {
            EXPECT_EQ(DATVAL.X(24, 2), 42.0);
            EXPECT_EQ(testing::read_file(file("QUORBEX.TXT")).find("RULE"), std::string::npos);
        }
        EXPECT_DOUBLE_EQ(fc(2), 11.0);
        EXPECT_LT(S.FLOW(2), 9.0);
        EXPECT_GT(S.FUPP(2), 13.0);
    }
}

TEST_F(OutputForecastsTest, CumulativeVarianceComesFromThePsiWeightsAtEveryOrigin) {
    S.cumvar = 99.0;  // left by an earlier series
    run({10.0, 11.0, 12.0}, 2.0);
    EXPECT_EQ(S.cumflag, 1);
    EXPECT_NEAR(S.cumvar, 12.0, 1e-9);  // white noise: the sum of three variances of 4
    // A random walk: the sum of three forecasts errs by 3 a1 + 2 a2 + a3, variance 14 x 4.
    IMMODEL.IM_ND(1) = 1;
    IMMODEL.IM_DLAG(1, 1) = 1;
    weights_ = {1.0, 1.0, 1.0};
    run({10.0, 11.0, 12.0}, 2.0);
    EXPECT_NEAR(S.cumvar, 56.0, 1e-9);
}

TEST_F(OutputForecastsTest, ForecastTableIsWrittenFromTheOriginWithLimitsOrWithout) {
    struct Case {
        int32_t interm, shift;
        const char* first_date;  // 20 monthly values from 2000/1
    };
    for (const Case& c : {Case{0, 0, "2001/  9"}, Case{1, 0, "2001/  9"}, Case{0, 1, "2001/ 10"}}) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int32_t>{c.interm, c.shift}));
        const int32_t interm = c.interm;
        RUNCTL.INTERM = interm;
        shift_ = c.shift;
        run({10.0, 11.0}, 2.0);
        const auto t = file_lines(file("QB50PRO.123"));
        ASSERT_EQ(t.size(), 3u);
        EXPECT_EQ(t[0].substr(44, 16), " LOWER 95% LIMIT");
        EXPECT_EQ(t[1].substr(1, 8), c.first_date);
        EXPECT_EQ(t[1].substr(9, 25), std::string(19, ' ') + "10.000");
        EXPECT_EQ(t[1].substr(34, 25), interm ? std::string(25, ' ') : std::string(20, ' ') + "8.000");
        EXPECT_EQ(DATSET.NOB, 20);
    }
}

TEST_F(OutputForecastsTest, VanishedErrorVarianceWithoutDegreesOfFreedomGivesFiniteLimits) {
    RSQOUT.NPMOD = 40;  // more parameters than residuals
    run({10.0}, 0.0);
    EXPECT_EQ(S.SIG2(1), 0.0);
    EXPECT_TRUE(std::isfinite(S.FLOW(1)));
    EXPECT_TRUE(std::isfinite(S.FUPP(1)));
    EXPECT_DOUBLE_EQ(S.FLOW(1), 10.0);
}

TEST_F(OutputForecastsTest, RetainedValuesAreReadBlockBySeries) {
    // Two series, three retained values each, two forecasts: each series keeps the first two
    // of its own block.
    series({"PRICE", "SALES"}, 20);
    RUNCTL.INTERM = 1;
    DATSET.ISNU = 3;
    write_file(file("TEMP.KVP"), "1\n2\n3\n4\n5\n6\n");
    // The retained-value copy of the modelling run does not count without values to place.
    write_file(file("DATARET.601"), "4\n5\n6\n");
    run({10.0, 11.0}, 1.0);
    EXPECT_EQ(S.FCS(1, 1), 1.0);
    EXPECT_EQ(S.FCS(2, 1), 2.0);
    EXPECT_EQ(S.FCS(1, 2), 4.0);
    EXPECT_EQ(S.FCS(2, 2), 5.0);
    EXPECT_EQ(IER, 0);
}

}  // namespace
}  // namespace qbx
