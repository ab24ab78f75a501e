// Whole calls on one series in different units: the default road (no switch files) on the
// generated AR(1) series of tests/fixtures/identification/ (see make_series.R there) scaled by
// 10^k returns the model and the forecasts and limits of the unscaled series, scaled by 10^k;
// a series beyond the scale the engine computes with is refused with its own code.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::OutputModel;

class ScaleCall : public qbx::testing::CallTest {
protected:
    // One call on the series times 10^k in a working directory of its own; the model the
    // engine holds afterwards goes to *model.
    HostCall call(int k, OutputModel* model = nullptr) {
        const std::string dir = work.file("k" + std::to_string(k + 100));
        std::filesystem::create_directories(dir);
        qbx::testing_hooks::set_call_directory(dir);
        std::vector<double> y = qbx::testing::identification_fixture("ar");
        for (double& v : y) v *= std::pow(10.0, k);
        HostCall h = qbx::testing::monthly_host(y);
        h.mode = 0;
        h.set_name(1, "SCALED");
        h.call();
        if (model) *model = qbx::testing::held_output_model();
        return h;
    }
    static bool near(double a, double b, double tol) { return std::fabs(a - b) <= tol * std::fabs(b); }
};

// Units of 1e-8 to 1e20: the same model (orders, lags, coefficients), constant, forecasts,
// lower and upper limits as in units of 1, to 1e-9 relative. One decision depends on the
// units by design: the power-transformation check refuses data whose mean is above 600 (and
// asks the user to scale them), so from units of 1e3 on the check is not made, and its
// re-estimate of the model with no transformation chosen (a tighter convergence) is not made
// either: those calls are compared with the call in units of 1e3. In units of 1e-8 the values lie
// near 1e-6 (once returned as 0, from the three decimals of the forecast file, and given
// limits from a variance floor of 1e-6); in units of 1e20 near 1e22, beyond the forecast
// file's F25.3 fields, which show their overflow marker while the host gets every digit
// (once a read failure, 2245). One call per step of k (-8, -5, -3, 3, 10, 20), as a call per
// power of ten is costly in Debug; the data become whole numbers from 1e6 on, whose forecasts
// are rounded to whole numbers, a difference below 1e-9 relative only from 1e10 on.
TEST_F(ScaleCall, SeriesInOtherUnitsGetTheSameModelAndForecastsScaled) {
    OutputModel base0;
    const HostCall h00 = call(0, &base0);
    ASSERT_EQ(h00.iresult, 0) << h00.message();
    const int nf = h00.modelp[0];
    ASSERT_EQ(nf, 12);
    ASSERT_EQ(h00.modelp[7], 3 * nf);
    OutputModel refused;
    HostCall h3;
    for (int k : {-8, -5, -3, 3, 10, 20}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        const double s = std::pow(10.0, k);
        OutputModel m;
        const HostCall h = call(k, &m);
        if (k == 3) {
            refused = m;
            refused.conval = m.conval / 1e3;
            h3 = h;
            for (int i = 0; i < 3 * nf; ++i) h3.forecasts[i] = h.forecasts[i] / 1e3;
            h3.statistics[4] = h.statistics[4] / 1e3;
        }
        const OutputModel& base = k >= 3 ? refused : base0;
        const HostCall& h0 = k >= 3 ? h3 : h00;
        ASSERT_EQ(h.iresult, 0) << h.message();
        EXPECT_EQ(m.iconst, base.iconst);
        EXPECT_EQ(m.nden, base.nden);
        EXPECT_EQ(m.nnum, base.nnum);
        EXPECT_EQ(m.dlag, base.dlag);
        EXPECT_EQ(m.npf, base.npf);
        ASSERT_EQ(m.lag, base.lag);
        for (size_t i = 0; i < m.par.size(); ++i) EXPECT_TRUE(near(m.par[i], base.par[i], 1e-9)) << m.par[i];
        EXPECT_TRUE(near(m.conval / s, base.conval, 1e-9)) << m.conval / s;
        ASSERT_EQ(h.modelp[0], nf);
        for (int i = 0; i < 3 * nf; ++i)
            EXPECT_TRUE(near(h.forecasts[i] / s, h0.forecasts[i], 1e-9))
                << "position " << i + 1 << ": " << h.forecasts[i] / s << " against " << h0.forecasts[i];
        EXPECT_TRUE(near(h.statistics[4] / s, h0.statistics[4], 1e-9));
    }
    // The forecast file keeps its layout: three decimals, and asterisks where a value
    // overflows the field.
    const std::vector<std::string> file = qbx::testing::file_lines(work.file("k120/QB50PRO.123"));
    ASSERT_GT(file.size(), 1u);
    EXPECT_EQ(file[1].substr(9, 25), std::string(25, '*'));
}

// Beyond the scale the engine computes with (sums of squares overflow near 1e300; failed fits
// can no longer be told from real ones) the call is refused with 2420 and its message, never
// a wrong model; so is a series too small for the estimation's floors.
TEST_F(ScaleCall, SeriesBeyondTheEnginesScaleAreRefused) {
    for (int k : {-12, 41, 298}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        const HostCall h = call(k);
        EXPECT_EQ(h.iresult, 2420);
        EXPECT_EQ(h.message(), qbx::testing::message_row(2420).substr(0, 60));
        EXPECT_EQ(h.modelp[0], 0);
    }
}

}  // namespace
