// Whole calls that find the model of a plain monthly series themselves, under the
// first-forecast profile with whole-number rounding off ("NOINT.KVP") and estimations run to
// convergence ("CONVERGE.KVP"): identification (the differencing decision and the order
// search), estimation, the stepdown of what is not necessary and the diagnostic checks, then
// the forecasts. Each returned model is checked against an independent fit of its orders.
//
// The series are stored in tests/fixtures/identification/ (144 values from January 1949, made
// with R 4.2 by tests/fixtures/identification/make_series.R): white noise (wn), an AR(1) of
// 0.6 (ar), a random walk (rw), a random walk with a drift of half its shock's standard
// deviation (rwd), a seasonal random walk x(t) = x(t-12) + e(t) (srw), a (0,1,1)(0,1,1)12
// series with theta 0.4 and Theta 0.6 (air) and an AR(1) of 0.98 (ar98), all about level 100.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

// The single-series model file as it is returned in MODLINES: the header, the constant flag,
// the constant, the power pair, the counts (denominator factors, differencing factors,
// numerator factors), the differencing lags, the coefficients per factor, the lags and the
// coefficient values.
using FileModel = qbx::testing::OutputModel;

FileModel read_model(const std::string& path) {
    std::vector<std::string> lines = file_lines(path);
    std::string text;
    for (size_t i = 1; i < lines.size(); ++i) text += lines[i] + " ";
    for (char& c : text)
        if (c == 'D') c = 'E';
    std::istringstream in(text);
    FileModel m;
    double pwr1 = 0.0, pwr2 = 0.0;
    in >> m.iconst;
    if (m.iconst == 1) in >> m.conval;
    in >> pwr1 >> pwr2 >> m.nden >> m.nd >> m.nnum;
    m.dlag.resize(static_cast<size_t>(m.nd));
    for (int& d : m.dlag) in >> d;
    m.npf.resize(static_cast<size_t>(m.nden + m.nnum));
    int np = 0;
    for (int& k : m.npf) {
        in >> k;
        np += k;
    }
    m.lag.resize(static_cast<size_t>(np));
    for (int& l : m.lag) in >> l;
    m.par.resize(static_cast<size_t>(np));
    for (double& p : m.par) in >> p;
    EXPECT_FALSE(in.fail()) << path;
    return m;
}

// The autoregressive polynomial of a model without moving-average factors, with its
// differencing expanded: x(t) = c + sum a(j) x(t - j) + e(t); A(0) is unused.
std::vector<double> expanded_ar(const FileModel& m) {
    std::vector<double> poly{1.0};  // 1 - sum a(j) B^j, as coefficients of B^0, B^1, ...
    const auto multiply = [&poly](const std::vector<double>& f) {
        std::vector<double> r(poly.size() + f.size() - 1, 0.0);
        for (size_t i = 0; i < poly.size(); ++i)
            for (size_t j = 0; j < f.size(); ++j) r[i + j] += poly[i] * f[j];
        poly = r;
    };
    size_t k = 0;
    for (int f = 0; f < m.nden; ++f) {
        std::vector<double> factor{1.0};
        for (int c = 0; c < m.npf[static_cast<size_t>(f)]; ++c, ++k) {
            factor.resize(static_cast<size_t>(m.lag[k]) + 1, 0.0);
            factor[static_cast<size_t>(m.lag[k])] -= m.par[k];
        }
        multiply(factor);
    }
    for (int d : m.dlag) {
        std::vector<double> factor(static_cast<size_t>(d) + 1, 0.0);
        factor[0] = 1.0;
        factor[static_cast<size_t>(d)] = -1.0;
        multiply(factor);
    }
    std::vector<double> a(poly.size());
    for (size_t j = 1; j < poly.size(); ++j) a[j] = -poly[j];
    return a;
}

using IdentificationCall = qbx::testing::FirstForecastCall;

// The output's ".AC2" file, written before identification, holds the autocorrelations of the
// series as read with their standard errors sqrt((1 + 2 sum_{j<k} r_j^2) / n), then the
// partial autocorrelations with 1 / sqrt(n): 24 lag records per block for 144 monthly values.
// From R: x <- scan("wn.txt"); acf(x, lag.max = 24, plot = FALSE)$acf[-1];
// pacf(x, lag.max = 24, plot = FALSE)$acf; the errors by the formula from the same acf.
TEST_F(IdentificationCall, DependentSeriesFileHoldsTheAutocorrelationsOfR) {
    const double acf[24] = {0.0352211343,  0.0555820656,  -0.1583921752, -0.0927996143, -0.0530946200,
                            0.0006493341,  0.0119239567,  -0.0052999165, 0.1099815254,  0.0104366926,
                            0.0359961997,  -0.0644594016, -0.0418968154, -0.0809381648, 0.0327235746,
                            -0.0405366268, 0.0872967129,  -0.0520081523, 0.0062793697,  -0.0881149930,
                            -0.1825979457, 0.1083706035,  0.0469602598,  0.1537169128};
    const double se[24] = {0.0833333333, 0.0834366466, 0.0836933801, 0.0857497956, 0.0864444060, 0.0866705754,
                           0.0866706092, 0.0866820006, 0.0866842509, 0.0876479234, 0.0876565532, 0.0877591449,
                           0.0880873206, 0.0882255961, 0.0887397416, 0.0888235014, 0.0889518796, 0.0895448500,
                           0.0897543731, 0.0897574239, 0.0903561396, 0.0928833432, 0.0937572886, 0.0939204869};
    const double pacf[24] = {0.0352211343,  0.0544090332,  -0.1628431570, -0.0863538686, -0.0294138602,
                             -0.0119831612, -0.0115566056, -0.0266641092, 0.1058976570,  0.0045042041,
                             0.0183858609,  -0.0381894589, -0.0237319474, -0.0581130066, 0.0305523802,
                             -0.0541966494, 0.0636932036,  -0.0697622225, -0.0114635839, -0.0779600622,
                             -0.1909010894, 0.1379996869,  0.0500713966,  0.0717201564};
    ASSERT_EQ(call(qbx::testing::identification_fixture("wn"), "WN"), 0) << h.message();
    const std::vector<std::string> lines = file_lines(work.file("WN.AC2"));
    ASSERT_EQ(lines.size(), 50u);
    for (int block = 0; block < 2; ++block) {
        std::istringstream head(lines[static_cast<size_t>(block * 25)]);
        int count = 0;
        head >> count;
        EXPECT_EQ(count, 24);
        for (int k = 1; k <= 24; ++k) {
            std::istringstream rec(lines[static_cast<size_t>(block * 25 + k)]);
            int lag = 0;
            double value = 0.0, error = 0.0;
            rec >> lag >> value >> error;
            EXPECT_EQ(lag, k);
            EXPECT_NEAR(value, block == 0 ? acf[k - 1] : pacf[k - 1], 1e-6) << "block " << block << " lag " << k;
            EXPECT_NEAR(error, block == 0 ? se[k - 1] : 1.0 / 12.0, 1e-6) << "block " << block << " lag " << k;
        }
    }
}

// What the differencing decision rests on, read from the series' ".AC2" file (the statistics
// of the series as read).
enum class Decided {
    Nothing,   // no regular step (r1 at most 0.88 or pacf1 at most 0.85) and no seasonal one
    Regular,   // r1 above 0.88 (144 values), r2 >= 0.9 r1^2, r3 >= 0.9 r2^2 and pacf1 above 0.85
    Seasonal,  // no regular step; r12 significant, at least 0.73 and below the strong rule's 0.8
};

struct Case {
    const char* name;
    std::vector<int> dlag;        // the differencing of the returned model
    std::vector<int> ar_lags;     // its autoregressive lags, factor after factor
    int factors;                  // its autoregressive factors
    Decided decided;
    std::vector<double> r_coef;   // R's CSS estimates of the same orders on the differenced series
    int iconst;                   // the model keeps its constant
    double r_constant;            // R's mean times (1 - sum of the AR coefficients); NaN: the mean
};

// R 4.2: w <- x, differenced as the engine did; m <- arima(w, order = c(p, 0, 0), seasonal =
// list(order = c(P, 0, 0), period = 12), include.mean = (the model has a constant), method =
// "CSS"); the constant is coef(m)["intercept"] * (1 - sum(ar)) * (1 - sum(sar)).
//
// The identification alone gave wn AR(1,2,3) (lag 3's r = -0.158 passes 0.6 times the
// critical ratio), rw, srw and ar98 AR(1,2), air one factor at lag 12, all with a constant: the
// stepdown takes out what is not necessary, and the residual checks of air add the lag-1
// factor its first differences still need.
const Case kCases[] = {
    {"wn", {}, {}, 0, Decided::Nothing, {}, 1, NAN},
    {"ar", {}, {1}, 1, Decided::Nothing, {0.629443}, 1, 37.100647},
    {"rw", {1}, {}, 0, Decided::Regular, {}, 0, 0.0},
    {"rwd", {1}, {}, 0, Decided::Regular, {}, 1, 0.538502},
    {"srw", {12}, {}, 0, Decided::Seasonal, {}, 0, 0.0},
    {"air", {1}, {12, 1}, 2, Decided::Regular, {0.758110, -0.353426}, 0, 0.0},
    {"ar98", {1}, {}, 0, Decided::Regular, {}, 0, 0.0},
};

// The model of each generated series: its differencing and the statistics that decided it,
// its autoregressive structure (no moving-average factor for these series: the search gives
// none to an undifferenced series and finds none in the differenced ones), estimates within
// 0.02 of R's conditional least squares and the constant within 2 %; no coefficient the
// stepdown kept has |t| below 1.8 (the constant is dropped at |t| <= 1.96, so the random walk
// loses it and the drifting one keeps it); the model file returned in MODLINES agrees with the
// model held; the forecasts follow the model's difference equation and their limits are
// Z sqrt(sigma^2 sum psi^2) with sigma^2 = STATISTICS(9) / STATISTICS(10) and Z = 1.976575066,
// the two-sided 95 % t quantile with 144 degrees of freedom (scipy 1.10.1:
// /usr/bin/python3 -c "from scipy import stats; print(stats.t.ppf(0.975, 144))").
TEST_F(IdentificationCall, GeneratedSeriesGetTheirDifferencingAndOrders) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> y = qbx::testing::identification_fixture(c.name);
        ASSERT_EQ(y.size(), 144u);
        ASSERT_EQ(call(y, c.name), 0) << h.message();
        // The model the engine holds (full precision); the file must agree with it to its four
        // significant digits.
        const FileModel m = qbx::testing::held_output_model();
        EXPECT_EQ(m.dlag, c.dlag);
        EXPECT_EQ(m.lag, c.ar_lags);
        EXPECT_EQ(m.nnum, 0);
        ASSERT_EQ(m.nden, c.factors);
        ASSERT_EQ(m.par.size(), c.r_coef.size());
        for (size_t i = 0; i < m.par.size(); ++i) {
            EXPECT_NEAR(m.par[i], c.r_coef[i], 0.02) << "coefficient " << i + 1;
            EXPECT_GE(std::fabs(m.par[i] / qbx::IMMODEL.IM_SE(static_cast<int>(i) + 1, 1)), 1.8)
                << "coefficient " << i + 1;
        }
        ASSERT_EQ(m.iconst, c.iconst);
        if (c.iconst == 1) {
            double mean = 0.0;
            for (double v : y) mean += v / 144.0;
            const double constant = std::isnan(c.r_constant) ? mean : c.r_constant;
            EXPECT_NEAR(m.conval, constant, 0.02 * std::fabs(constant));
            EXPECT_GT(std::fabs(m.conval / qbx::IMMODEL.CONSE), 1.959963984540054);
        }

        // The returned model lines are the model file, and it holds the model to four digits.
        const FileModel f = read_model(work.file("PASS2MOD.123"));
        EXPECT_EQ(std::string(h.modlines.data(), std::string(c.name).size()), c.name);
        EXPECT_EQ(f.dlag, m.dlag);
        EXPECT_EQ(f.lag, m.lag);
        EXPECT_EQ(f.iconst, m.iconst);
        for (size_t i = 0; i < f.par.size(); ++i) EXPECT_NEAR(f.par[i], m.par[i], 5e-4 * std::fabs(m.par[i]));
        if (m.iconst == 1) {
            EXPECT_NEAR(f.conval, m.conval, 5e-4 * std::fabs(m.conval));
        }

        // The statistics the decision rests on.
        const std::vector<std::string> ac2 = file_lines(work.file(std::string(c.name) + ".AC2"));
        ASSERT_EQ(ac2.size(), 50u);
        const auto stat = [&ac2](int block, int lag, int field) {
            std::istringstream rec(ac2[static_cast<size_t>(block * 25 + lag)]);
            double v[3] = {0, 0, 0};
            rec >> v[0] >> v[1] >> v[2];
            return v[field];
        };
        const double r1 = stat(0, 1, 1), r2 = stat(0, 2, 1), r3 = stat(0, 3, 1), p1 = stat(1, 1, 1);
        const double r12 = stat(0, 12, 1), se12 = stat(0, 12, 2);
        const bool regular = r1 > 0.88 && r2 >= 0.9 * r1 * r1 && r3 >= 0.9 * r2 * r2 && p1 > 0.85;
        const bool seasonal = !regular && r12 >= 0.73 && std::fabs(r12 / se12) >= 1.959963984540054;
        EXPECT_EQ(regular, c.decided == Decided::Regular);
        EXPECT_EQ(seasonal, c.decided == Decided::Seasonal);
        EXPECT_LE(std::fabs(r12), 0.8);  // the strong-seasonal rule adds no second factor
        const bool announced = read_file(work.file("DETAILS.HTM")).find(" WE NOW DIFFERENCE THE DATA ") !=
                               std::string::npos;
        EXPECT_EQ(announced, !c.dlag.empty());

        // Forecasts from the difference equation and limits from the psi weights.
        const std::vector<double> a = expanded_ar(m);
        std::vector<double> x = y;
        std::vector<double> psi{1.0};
        const double sigma2 = h.statistics[8] / h.statistics[9];
        double sum_psi2 = 0.0;
        ASSERT_EQ(h.modelp[0], 12);
        for (int k = 1; k <= 12; ++k) {
            double next = m.iconst == 1 ? m.conval : 0.0;
            for (size_t j = 1; j < a.size(); ++j) next += a[j] * x[x.size() - j];
            x.push_back(next);
            sum_psi2 += psi.back() * psi.back();
            double w = 0.0;
            for (size_t j = 1; j < a.size() && j <= psi.size(); ++j) w += a[j] * psi[psi.size() - j];
            psi.push_back(w);
            EXPECT_NEAR(fc(0, k), next, 6e-4) << "period " << k;  // the table carries 3 decimals
            const double half = 1.976575066 * std::sqrt(sigma2 * sum_psi2);
            EXPECT_NEAR((fc(2, k) - fc(0, k)) / half, 1.0, 1e-3) << "period " << k;
            EXPECT_NEAR((fc(0, k) - fc(1, k)) / half, 1.0, 1e-3) << "period " << k;
        }
    }
}

// A straight line 1, 2, ..., 144 needs no search: the set-up gives it the shortcut model of
// one difference with constant 1 ("QUICKF.MOD" keeps it; the debug switch keeps that work
// file past the end of the call), and it is forecast exactly, 145, 146, ..., with no residual
// variance, so both limits equal the forecast.
TEST_F(IdentificationCall, StraightLineIsForecastExactly) {
    std::vector<double> y(144);
    for (size_t t = 0; t < y.size(); ++t) y[t] = static_cast<double>(t + 1);
    qbx::testing::write_file(work.file("SNOOP.KVP"), "");
    ASSERT_EQ(call(y, "LINE"), 0) << h.message();
    ASSERT_TRUE(exists("QUICKF.MOD"));
    const FileModel q = read_model(work.file("QUICKF.MOD"));
    EXPECT_EQ(q.dlag, std::vector<int>{1});
    EXPECT_EQ(q.nden + q.nnum, 0);
    EXPECT_EQ(q.iconst, 1);
    EXPECT_DOUBLE_EQ(q.conval, 1.0);
    ASSERT_EQ(h.modelp[0], 12);
    for (int k = 1; k <= 12; ++k) {
        EXPECT_NEAR(fc(0, k), 144.0 + k, 1e-9) << "period " << k;
        EXPECT_NEAR(fc(1, k), 144.0 + k, 1e-9) << "period " << k;
        EXPECT_NEAR(fc(2, k), 144.0 + k, 1e-9) << "period " << k;
    }
}

}  // namespace
