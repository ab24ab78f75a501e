// Simulation of a series from the current model: the constant rule, the fallback variance a
// zero noise setting takes and keeps, a series shorter than the kept tail, the inputs and the
// data length kept with several series (a noise-free run gives the model's equation exactly,
// differenced inputs included, transformed back with the output's power), and the data that
// cannot be prepared.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "forecast/series_simulation.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::set_model_slot;

class SeriesSimulationTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UNITS.LOGU = 17;
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        RPTPAGE.IREPU = 14;
        ASSERT_EQ(io_open(14, "REPORT.TXT"), IO_OK);
        RUNCTL.ISEED = 4321.0;
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 2001;
        DATSET.IPER0 = 1;
    }
    // One series of the values y, modelled as white noise around CONVAL.
    void one_series(const std::vector<double>& y, int32_t iconst, double conval) {
        DATSET.NSERIE = 1;
        DATSET.NOB = static_cast<int32_t>(y.size());
        DATSET.SERNAM(1) = "SALES";
        for (std::size_t t = 0; t < y.size(); ++t) DATVAL.XRAW(static_cast<long>(t) + 1) = y[t];
        IMMODEL.ICONST = iconst;
        IMMODEL.CONVAL = conval;
        for (int k = 1; k <= 2; ++k) {
            IMMODEL.IM_PWR(k, 1) = 1.0;
            IMMODEL.IM_PWR(k, 2) = 0.0;
        }
    }
    std::vector<double> values(const std::string& name) const {
        std::vector<double> v;
        for (const std::string& l : file_lines(file(name))) v.push_back(std::stod(l));
        return v;
    }
};

// A constant within 1e-6 of zero (for data near 100) comes out as a zero constant marked
// present, and a noise variance of at most 1e-11 takes the fallback; both bounds go with the
// output's units, so the same model and setting on the data x 1e-8 or x 1e8 meet the same
// decisions. The data s (100 + t mod 5), t = 1..50, have the fallback variance 2 s^2 (mean
// 102 s, squares 1, 0, 1, 4, 4 around it, divisor 50). Each case lays its own data.
TEST_F(SeriesSimulationTest, SmallConstantAndNoiseVarianceBoundsGoWithTheUnits) {
    const struct {
        double conval;   // for data near 100
        double varnoi;
        bool zeroed;     // the constant is made 0
        bool fallback;   // the noise variance takes the fallback
    } cases[] = {{5e-7, 1.0, true, false},
                 {-1e-6, 1e-12, true, true},
                 {2e-6, 1e-10, false, false},
                 {-3e-6, 0.0, false, true}};
    for (const double scale : {1.0, 1e-8, 1e8}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << ", constant " << c.conval);
            std::vector<double> y;
            for (int t = 1; t <= 50; ++t) y.push_back(scale * (100.0 + t % 5));
            one_series(y, 0, c.conval * scale);
            const double varnoi = c.varnoi * scale * scale;
            RUNCTL.VARNOI = varnoi;
            VEZEDI();
            ASSERT_EQ(IER, 0);
            EXPECT_EQ(IMMODEL.ICONST, c.zeroed ? 1 : 0);
            EXPECT_EQ(IMMODEL.CONVAL, c.zeroed ? 0.0 : c.conval * scale);
            if (c.fallback)
                EXPECT_NEAR(RUNCTL.VARNOI, 2.0 * scale * scale, 1e-12 * scale * scale);
            else
                EXPECT_EQ(RUNCTL.VARNOI, varnoi);
        }
    }
}

// A noise variance of 0 takes the variance of the centred data after their first np values
// (divisor NOB - np) and keeps it; the shocks then have that variance. Data 1..10: np = 0
// gives 82.5 / 10 = 8.25; with a constant (np = 1) the values 2..10 give 60 / 9.
TEST_F(SeriesSimulationTest, ZeroNoiseVarianceTakesTheFallbackAndKeepsIt) {
    std::vector<double> y;
    for (int t = 1; t <= 10; ++t) y.push_back(t);
    const struct {
        int32_t iconst;
        double conval, fallback;
    } cases[] = {{0, 0.0, 8.25}, {1, 50.0, 60.0 / 9.0}};
    for (const auto& c : cases) {
        one_series(y, c.iconst, c.conval);
        RUNCTL.VARNOI = 0.0;
        VEZEDI();
        ASSERT_EQ(IER, 0);
        EXPECT_DOUBLE_EQ(RUNCTL.VARNOI, c.fallback);
        // The 300 kept values (the series was shorter) spread as the fallback says.
        const std::vector<double> v = values("SIMDATA.TXT");
        ASSERT_EQ(v.size(), 300u);
        double m = 0.0, s = 0.0;
        for (double x : v) m += x;
        m /= 300.0;
        for (double x : v) s += (x - m) * (x - m);
        EXPECT_NEAR(s / 299.0, c.fallback, 0.35 * c.fallback);
        EXPECT_NEAR(m, c.conval, 4.0 * std::sqrt(c.fallback / 300.0));
    }
}

// A series of fewer than 300 values still hands on the last 300 of the 10000 steps, which
// become the output series, and the export file describes them.
TEST_F(SeriesSimulationTest, ShortSeriesHandsOnTheLastThreeHundredSteps) {
    one_series(std::vector<double>{4, 6, 5, 7, 3, 5}, 1, 5.0);
    RUNCTL.VARNOI = 0.25;
    VEZEDI();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NOB, 300);
    const std::vector<double> v = values("SIMDATA.TXT");
    ASSERT_EQ(v.size(), 300u);
    for (int t = 1; t <= 300; ++t) {
        EXPECT_EQ(DATVAL.X(t, 1), v[static_cast<std::size_t>(t - 1)]);
        EXPECT_EQ(DATVAL.XRAW(t), v[static_cast<std::size_t>(t - 1)]);
    }
    const std::vector<std::string> asc = file_lines(file("SIMDATA.ASC"));
    ASSERT_EQ(asc.size(), 13u + 300u);
    const std::vector<std::string> head = {"   0", "   0", "   0", "   1", "  12", "2001", "   1",
                                           " 300", "   0", "   0", "  36", "SALES         ", "   0"};
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(asc[i], head[i]) << "record " << i + 1;
    EXPECT_EQ(std::stod(asc[13]), v[0]);
    EXPECT_EQ(std::stod(asc[312]), v[299]);
}

// With several series the data keep their length and the inputs their observed values. With
// the output constant the fallback variance is 0, so no shock moves the series and the kept
// values follow the model exactly:
//  - y = exp(0.5 + 0.2 x): a constant and a gain of 0.2, in logarithms (the output's power 0,
//    the input's 1: the output's power takes the series back);
//  - (1 - B) y = 3 (1 - B) x: both slots differenced, as the engine models a differenced
//    output; the expansion carries each input's differencing, so y = 3 x once the input has
//    started (zeros before it, as the constant of a differenced model is 0).
TEST_F(SeriesSimulationTest, SeveralSeriesKeepTheirLengthAndFollowTheModel) {
    const int32_t nob = 40;
    std::vector<double> x;
    for (int t = 1; t <= nob; ++t) x.push_back(static_cast<double>((t * 7) % 11));
    for (const bool differenced : {false, true}) {
        SCOPED_TRACE(differenced ? "differenced" : "logarithms");
        SetUp();
        DATSET.NSERIE = 2;
        DATSET.NOB = nob;
        DATSET.SERNAM(1) = "PRICE";
        DATSET.SERNAM(2) = "SALES";
        for (int t = 1; t <= nob; ++t) {
            DATVAL.XRAW(t) = x[static_cast<std::size_t>(t - 1)];
            DATVAL.XRAW(nob + t) = 5.0;
        }
        const std::vector<int32_t> dlag = differenced ? std::vector<int32_t>{1} : std::vector<int32_t>{};
        set_model_slot(1, dlag, {}, {{{0}, {differenced ? 3.0 : 0.2}}});
        set_model_slot(2, dlag, {}, {});
        IMMODEL.ICONST = differenced ? 0 : 1;
        IMMODEL.CONVAL = differenced ? 0.0 : 0.5;
        IMMODEL.IM_PWR(1, 1) = 1.0;
        IMMODEL.IM_PWR(2, 1) = differenced ? 1.0 : 0.0;
        RUNCTL.VARNOI = 0.0;
        VEZEDI();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NOB, nob);
        EXPECT_EQ(RUNCTL.VARNOI, 0.0);
        const std::vector<double> v = values("SIMDATA.TXT");
        ASSERT_EQ(v.size(), static_cast<std::size_t>(nob));
        for (int t = 1; t <= nob; ++t) {
            const double xt = x[static_cast<std::size_t>(t - 1)];
            const double expected = differenced ? 3.0 * xt : std::exp(0.5 + 0.2 * xt);
            EXPECT_NEAR(DATVAL.X(t, 2), expected, 1e-9 * expected + 1e-12) << "t " << t;
            EXPECT_EQ(DATVAL.XRAW(nob + t), DATVAL.X(t, 2));
            EXPECT_EQ(DATVAL.XRAW(t), xt);  // the input as observed
            EXPECT_NEAR(v[static_cast<std::size_t>(t - 1)], expected, 1e-6 * expected + 1e-9);
        }
    }
}

// Several series of 10000 observations keep that length, and the export file's count
// record, wider than its four columns, still reads back as 10000.
TEST_F(SeriesSimulationTest, FullLengthCountReadsBack) {
    DATSET.NSERIE = 2;
    DATSET.NOB = 10000;
    DATSET.SERNAM(1) = "PRICE";
    DATSET.SERNAM(2) = "SALES";
    for (int t = 1; t <= 20000; ++t) DATVAL.XRAW(t) = t % 7;
    for (int k = 1; k <= 2; ++k) IMMODEL.IM_PWR(k, 1) = 1.0;
    RUNCTL.VARNOI = 1.0;
    VEZEDI();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NOB, 10000);
    const std::vector<std::string> asc = file_lines(file("SIMDATA.ASC"));
    ASSERT_EQ(asc.size(), 13u + 10000u);
    EXPECT_EQ(std::stoi(asc[7]), 10000);
    EXPECT_EQ(asc[10], "  36");
}

// A series the output's power cannot take back (negative values under the power -1) is
// refused with 2449; the files still hold what was simulated.
TEST_F(SeriesSimulationTest, SeriesThatCannotBeTakenBackIsRefused) {
    one_series(std::vector<double>(20, -0.2), 1, -5.0);
    IMMODEL.IM_PWR(1, 1) = -1.0;
    RUNCTL.VARNOI = 1.0;
    VEZEDI();
    EXPECT_EQ(IER, 2449);
    EXPECT_EQ(values("SIMDATA.TXT").size(), 300u);
}

// A value beyond 1e100 stops the preparation: nothing is simulated.
TEST_F(SeriesSimulationTest, DataThatCannotBePreparedStopTheSimulation) {
    one_series(std::vector<double>{1.0, 2.0, 2e101, 3.0}, 0, 0.0);
    RUNCTL.VARNOI = 1.0;
    VEZEDI();
    EXPECT_EQ(IER, 1035);
    EXPECT_FALSE(std::filesystem::exists(file("SIMDATA.TXT")));
    EXPECT_EQ(DATSET.NOB, 4);
}

}  // namespace
}  // namespace qbx
