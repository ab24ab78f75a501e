// Whole calls on one series in different units: the default road (no switch files) on the
// generated AR(1) series of tests/fixtures/identification/ (see make_series.R there) scaled by
// 10^k returns the model and the forecasts and limits of the unscaled series, scaled by 10^k;
// so do the airline passengers and that series without rounding to whole numbers, at every
// scale the engine computes with; a series beyond that scale is refused with its own code.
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
    // One call on the series times 10^k in a working directory of its own: the AR series, or
    // with SERIES "airline" or "ar" that series with "NOINT.KVP" (no rounding to whole
    // numbers). The model the engine holds afterwards goes to *model.
    HostCall call(int k, OutputModel* model = nullptr, const std::string& series = "") {
        const std::string dir = work.file(series + "k" + std::to_string(k + 100));
        std::filesystem::create_directories(dir);
        qbx::testing_hooks::set_call_directory(dir);
        if (!series.empty()) qbx::testing::write_file(dir + "/NOINT.KVP", "");
        std::vector<double> y =
            series == "airline" ? qbx::testing::read_airline() : qbx::testing::identification_fixture("ar");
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
    // The forecast file keeps its layout: a value that overflows three decimals in its 25
    // columns (the airline's first forecast at 10^20, 1.017e22) is written there with seven
    // significant digits in exponent form ("0.1017372E+23").
    const std::vector<std::string> file = qbx::testing::file_lines(work.file("k120/QB50PRO.123"));
    ASSERT_GT(file.size(), 1u);
    const std::string first = file[1].substr(9, 25);
    EXPECT_EQ(first.find('*'), std::string::npos) << first;
    EXPECT_NE(first.find("E+23"), std::string::npos) << first;
    EXPECT_TRUE(near(std::stod(first) / 1e20, h3.forecasts[0], 1e-6)) << first;
}

// Without rounding to whole numbers ("NOINT.KVP"), the airline passengers (104 to 622) and
// the AR series (97 to 104) get at every scale the engine computes with (values within 1e-6
// to 1e40) the model of units of 1: the same differencing, factors, lags and interventions
// (kind and date), coefficients and the interventions' effects to 1e-6 relative, and
// forecasts and limits to 1e-6 relative. Once the airline got twelve interventions in units of
// 1e-8 (effects with standard errors below an absolute floor were never deleted) and from 1e12
// on lost one of its nine or, from 1e16 on, its constant (a start of 0.1 moved residuals of
// 1e18 by less than their rounding) and with it the whole model. A floor bites the more the
// smaller the data, and a step or bound fixed in absolute terms the more the larger they are,
// so the scales tried are the two ends of the range (10^-8 for the airline, 10^-7 for the AR
// series, whose smallest value would fall below 1e-6 at 10^-8, and 10^37 for both) and the
// airline at 10^20, the middle of the range where the call once trimmed its data. As above,
// the power-transformation check is made only on data whose mean is at most 600: calls in
// units of 10^1 and more are compared with the call in units of 10^3 (the AR series' model
// differs there from units of 1 in the fifth digit), the others with units of 1.
TEST_F(ScaleCall, UnroundedSeriesGetTheSameModelAtEveryScale) {
    struct Case {
        std::string series;
        std::vector<int> k;
    };
    for (const Case& c : {Case{"airline", {-8, 20, 37}}, Case{"ar", {-7, 37}}}) {
        SCOPED_TRACE(c.series);
        const auto inputs = [] {
            std::vector<std::pair<std::string, OutputModel>> v;
            for (int j = 1; j < qbx::DATSET.NSERIE; ++j)
                v.emplace_back(qbx::DATSET.SERNAM(j).str(), qbx::testing::held_output_model(j));
            return v;
        };
        struct Reference {
            OutputModel model;
            HostCall h;
            std::vector<std::pair<std::string, OutputModel>> inputs;
        };
        Reference refs[2];
        for (int r = 0; r < 2; ++r) {
            refs[r].h = call(3 * r, &refs[r].model, c.series);
            ASSERT_EQ(refs[r].h.iresult, 0) << refs[r].h.message();
            refs[r].inputs = inputs();
        }
        const int nf = refs[0].h.modelp[0];
        ASSERT_GT(nf, 0);
        for (int k : c.k) {
            SCOPED_TRACE("k = " + std::to_string(k));
            const int r = k >= 1 ? 1 : 0;
            const double s = std::pow(10.0, k - 3 * r);
            const OutputModel& base = refs[r].model;
            const HostCall& h0 = refs[r].h;
            const auto& base_inputs = refs[r].inputs;
            OutputModel m;
            const HostCall h = call(k, &m, c.series);
            ASSERT_EQ(h.iresult, 0) << h.message();
            EXPECT_EQ(m.iconst, base.iconst);
            EXPECT_EQ(m.dlag, base.dlag);
            EXPECT_EQ(m.npf, base.npf);
            ASSERT_EQ(m.lag, base.lag);
            for (size_t i = 0; i < m.par.size(); ++i) EXPECT_TRUE(near(m.par[i], base.par[i], 1e-6)) << m.par[i];
            EXPECT_TRUE(near(m.conval / s, base.conval, 1e-6)) << m.conval / s;
            const auto in = inputs();
            ASSERT_EQ(in.size(), base_inputs.size());
            for (size_t j = 0; j < in.size(); ++j) {
                EXPECT_EQ(in[j].first, base_inputs[j].first);
                const OutputModel& a = in[j].second;
                const OutputModel& b = base_inputs[j].second;
                ASSERT_EQ(a.npf, b.npf) << in[j].first;
                // The effects (numerator coefficients) carry the output's units, the
                // denominators none.
                int den = 0;
                for (int f = 0; f < a.nden; ++f) den += a.npf[static_cast<size_t>(f)];
                for (size_t i = 0; i < a.par.size(); ++i) {
                    const double u = static_cast<int>(i) < den ? 1.0 : s;
                    EXPECT_TRUE(near(a.par[i] / u, b.par[i], 1e-6)) << in[j].first << ": " << a.par[i] / u;
                }
            }
            ASSERT_EQ(h.modelp[0], nf);
            for (int i = 0; i < 3 * nf; ++i)
                EXPECT_TRUE(near(h.forecasts[i] / s, h0.forecasts[i], 1e-6))
                    << "position " << i + 1 << ": " << h.forecasts[i] / s << " against " << h0.forecasts[i];
        }
    }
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
