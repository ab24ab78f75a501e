// Whole calls on a daily series: the calendar inputs the call generates come back to the host
// in DATANAME and HISTDATA, equal to the calendar's indicators ("NOSTEPDN.KVP" keeps the
// insignificant ones in the model); on the daily road the model is a regression with a
// constant and no noise model, so R's lm on the returned inputs is its reference: coefficients,
// residuals, forecasts and limits; an undated name gets the position dummies only, and the
// switches that bring back the noise model change that.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model_lines.h"
#include "test_support.h"

namespace {

using qbx::testing::CallTest;
using qbx::testing::HostCall;

class DailyCalendarCall : public CallTest {
protected:
    // NOB daily values from the start in NAME, NF forecasts: level 100, a day-of-week pattern,
    // +5 in December and -2 in July, and a small irregular part.
    int16_t call(const char* name, int nob, int nf) {
        qbx::testing::write_file(work.file("NOSTEPDN.KVP"), "");  // every generated input stays
        h.set_name(1, name);
        h.dataprop[0] = 1;
        h.dataprop[1] = 7;
        h.dataprop[2] = 2012;
        h.dataprop[3] = 1;
        h.dataprop[4] = static_cast<int16_t>(nob);
        h.dataprop[7] = static_cast<int16_t>(nf);
        uint32_t s = 12345;
        for (int t = 1; t <= nob; ++t) {
            s = s * 1103515245u + 12345u;
            const double noise = static_cast<double>((s >> 8) % 2000) / 1000.0 - 1.0;
            const int month = month_of_row(t);
            h.histdata[static_cast<std::size_t>(t - 1)] =
                100.0 + (t % 7 == 0 ? 6.0 : 0.0) - (t % 7 == 3 ? 3.0 : 0.0) + (month == 12 ? 5.0 : 0.0) -
                (month == 7 ? 2.0 : 0.0) + noise;
        }
        return h.call();
    }
    // Calendar month of row t from 4 January 2012, as R gives it:
    //   d <- seq(as.Date("2012-01-04"), by = "day", length.out = 434)
    //   rle(as.integer(format(d, "%m")))  # tests/fixtures/calendar/month_runs.R
    static int month_of_row(int t) {
        static const int last_row[] = {28, 57, 88, 118, 149, 179, 210, 241, 271, 302, 332, 363, 394, 422, 434};
        for (int m = 0; m < 15; ++m)
            if (t <= last_row[m]) return m % 12 + 1;
        return 0;
    }
    std::string name(int k) const {
        std::string n(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        n = n.substr(0, n.find('\0'));
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    HostCall h;
};

// 420 days from 4 January 2012 (the daily road's fixture): every month but the base
// (December, the month before the start month) has its input, equal to R's indicator.
TEST_F(DailyCalendarCall, MonthEffectsComeBackAsTheCalendarsIndicators) {
    ASSERT_EQ(call("__010412", 420, 14), 0) << h.message();
    const int series = h.dataprop[0];
    const int stride = h.dataprop[4];
    ASSERT_GE(series, 12);
    EXPECT_EQ(h.dataprop[5], 14);  // the inputs carry NF future values
    int found = 0;
    for (int k = 1; k < series; ++k) {
        const std::string n = name(k);
        if (n.rfind("MONTH_EFF", 0) != 0) continue;
        ++found;
        const int mm = std::stoi(n.substr(9, 2));
        EXPECT_EQ(h.datatype[static_cast<std::size_t>(k - 1)], 1) << n;
        for (int t = 1; t <= 420; ++t)
            ASSERT_EQ(h.histdata[static_cast<std::size_t>((k - 1) * stride + t - 1)], month_of_row(t) == mm ? 1.0 : 0.0)
                << n << " row " << t;
    }
    EXPECT_EQ(found, 11);
    EXPECT_EQ(name(1), "MONTH_EFF01");
    EXPECT_EQ(name(11), "MONTH_EFF11");
    EXPECT_EQ(name(series), "__010412");
}

// ---- Fixture D against R's lm ----
//
// The output is tests/fixtures/fixed_days/fixture_d.csv (make_fixture_d.R there): 420 daily
// values from 4 January 2012, level 100, +6 at position t mod 7 = 0 and -3 at position 3, +5
// in December and -2 in July, +8 on the 15th, uniform noise with sd 1. R's values come from
// daily_calls.R there, which builds every regressor from the dates and fits lm on the inputs
// each call returns (listed with each reference below: a change of them asks for a rerun).

using qbx::testing::Model;
using qbx::testing::Slot;

std::vector<double> fixture_d_output() {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/fixed_days/fixture_d.csv");
    std::string line;
    std::getline(in, line);  // header
    std::vector<double> y;
    while (std::getline(in, line)) y.push_back(std::stod(line.substr(0, line.find(','))));
    return y;
}

// Column COLUMN of daily_calls_residuals.csv: R's residuals of one call.
std::vector<double> r_residuals(const std::string& column) {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/fixed_days/daily_calls_residuals.csv");
    std::string line, cell;
    std::getline(in, line);
    std::istringstream head(line);
    std::size_t col = 0;
    for (std::size_t j = 0; std::getline(head, cell, ','); ++j)
        if (cell == column) col = j;
    std::vector<double> r;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        for (std::size_t j = 0; std::getline(row, cell, ','); ++j)
            if (j == col) r.push_back(std::stod(cell));
    }
    return r;
}

using Date = std::chrono::sys_days;
constexpr Date kFixtureStart = std::chrono::year{2012} / std::chrono::January / 4;

// Row T of a returned input, rebuilt from its name and the date of row 1: a month indicator
// (calendar month mm), a position indicator (t mod 7 = jj), a day-of-month indicator, or an
// intervention at the row in characters 4-8 (pulse, level shift, seasonal pulse of period 7,
// local trend).
double regressor(const std::string& name, Date start, int t) {
    using namespace std::chrono;
    const year_month_day d{start + days{t - 1}};
    const auto code = [&name](std::size_t at) { return std::stoi(name.substr(at, 2)); };
    if (name.rfind("MONTH_EFF", 0) == 0) return static_cast<int>(static_cast<unsigned>(d.month())) == code(9);
    if (name.rfind("FIXED_EFF_N1", 0) == 0) return t % 7 == code(12);
    if (name.rfind("FIXED_DAY", 0) == 0) return static_cast<int>(static_cast<unsigned>(d.day())) == code(9);
    if (name.rfind("I~", 0) == 0 && name.size() >= 8) {
        const int t0 = std::stoi(name.substr(3, 5));
        switch (name[2]) {
            case 'P': return t == t0;
            case 'L': return t >= t0;
            case 'S': return t >= t0 && (t - t0) % 7 == 0;
            case 'T': return std::max(0, t - t0 + 1);
            default: break;
        }
    }
    ADD_FAILURE() << "no rebuild for " << name;
    return std::nan("");
}

// Half a unit in the fourth significant digit of X: the precision of a model line's real.
double four_digits(double x) { return 0.5001 * std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 3.0); }

// R's lm on the inputs a call returns (daily_calls.R).
struct LmReference {
    std::vector<std::string> inputs;  // the returned inputs in order (the output follows them)
    std::vector<double> coef;         // the constant, then one coefficient per input
    std::vector<double> forecasts;    // predict on the rows after the history
    double s;                         // sqrt(SS / residual degrees of freedom)
    const char* residuals;            // column of daily_calls_residuals.csv, or nullptr
};

class DailyRoadCall : public qbx::testing::CallTest {
protected:
    // One call of the first NOB values of fixture D under NAME with NF forecasts. PROFILE: the
    // first-forecast profile, estimations run to convergence and "NOSTEPDN.KVP"; otherwise
    // the default switches. SWITCHES: further empty switch files.
    int16_t call(const char* name, int nob, int nf, bool profile, const std::vector<const char*>& switches = {}) {
        if (profile) {
            qbx::testing::write_first_forecast_profile(here->path(), "DAILY ROAD CHECK", true);
            qbx::testing::write_file(here->file("CONVERGE.KVP"), "100\n1e-10\n1e-10\n");
            qbx::testing::write_file(here->file("NOSTEPDN.KVP"), "");
        }
        for (const char* f : switches) qbx::testing::write_file(here->file(f), "");
        h = HostCall();
        h.mode = 0;
        h.set_name(1, name);
        const int16_t props[QBX_DATAPROP_LEN] = {1, 7, 2012, 1, static_cast<int16_t>(nob), 0, 0, static_cast<int16_t>(nf)};
        std::copy(std::begin(props), std::end(props), h.dataprop);
        const std::vector<double> y = fixture_d_output();
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(y.begin(), y.begin() + nob, h.histdata.begin());
        this->nob = nob;
        this->nf = nf;
        return h.call();
    }
    std::string name(int k) const {
        std::string n(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        n = n.substr(0, n.find('\0'));
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    std::vector<std::string> inputs() const {
        std::vector<std::string> v;
        for (int k = 1; k < h.dataprop[0]; ++k) v.push_back(name(k));
        return v;
    }
    double hist(int k, int t) const {
        return h.histdata[static_cast<std::size_t>((k - 1) * h.dataprop[4] + t - 1)];
    }
    double fc(int b, int p) const { return h.forecasts[static_cast<std::size_t>(b * h.modelp[0] + p - 1)]; }

    // Every returned input is of type 1 and its history equals its rebuild from the name.
    void expect_inputs_rebuilt(Date start) const {
        for (int k = 1; k < h.dataprop[0]; ++k) {
            const std::string n = name(k);
            EXPECT_EQ(h.datatype[static_cast<std::size_t>(k - 1)], 1) << n;
            for (int t = 1; t <= nob; ++t) ASSERT_EQ(hist(k, t), regressor(n, start, t)) << n << " row " << t;
        }
    }

    // The returned model is R's regression: the output untransformed, with the constant and
    // neither noise factors nor differencing; one lag-0 weight per input and no differencing;
    // the coefficients R's to the four digits of the model lines; RESIDUALS R's within
    // RESID_TOL standard deviations; the forecasts R's within 0.001.
    void expect_lm(const LmReference& r, double resid_tol) const {
        const Model m = qbx::testing::read_model(h);
        ASSERT_EQ(m.slots.size(), r.inputs.size() + 1);
        const Slot& out = m.slots[0];
        EXPECT_EQ(out.power, 1.0);
        EXPECT_TRUE(out.dlag.empty());
        EXPECT_TRUE(out.den.empty());
        EXPECT_TRUE(out.num.empty());
        ASSERT_TRUE(m.constant);
        EXPECT_NEAR(m.conval, r.coef[0], four_digits(r.coef[0]));
        for (std::size_t k = 1; k < m.slots.size(); ++k) {
            const Slot& s = m.slots[k];
            SCOPED_TRACE(s.name);
            EXPECT_EQ(s.name, r.inputs[k - 1]);
            EXPECT_TRUE(s.dlag.empty());
            EXPECT_TRUE(s.den.empty());
            ASSERT_EQ(s.num_lags, std::vector<std::vector<int>>{{0}});
            EXPECT_NEAR(s.num[0][0], r.coef[k], four_digits(r.coef[k]));
        }
        if (r.residuals) {
            const std::vector<double> e = r_residuals(r.residuals);
            ASSERT_EQ(e.size(), static_cast<std::size_t>(nob));
            for (int t = 1; t <= nob; ++t)
                ASSERT_NEAR(h.residuals[static_cast<std::size_t>(t - 1)], e[static_cast<std::size_t>(t - 1)], resid_tol * r.s)
                    << "row " << t;
        }
        ASSERT_EQ(h.modelp[0], nf);
        for (std::size_t p = 1; p <= r.forecasts.size(); ++p)
            EXPECT_NEAR(fc(0, static_cast<int>(p)), r.forecasts[p - 1], 1e-3) << "period " << p;
    }

    HostCall h;
    int nob = 0, nf = 0;
    const qbx::testing::TempDir* here = &work;  // the directory the calls work in
};

// The calendar inputs of fixture D in the order the call inserts them: the months FIRST..LAST,
// positions, and the fixed days DAYS.
std::vector<std::string> calendar_inputs(const std::vector<int>& days, int first = 1, int last = 11) {
    std::vector<std::string> v;
    char n[32];
    for (int m = first; m <= last; ++m) v.push_back((std::snprintf(n, sizeof n, "MONTH_EFF%02d", m), n));
    for (int j = 1; j <= 6; ++j) v.push_back((std::snprintf(n, sizeof n, "FIXED_EFF_N1%02d07", j), n));
    for (int d : days) v.push_back((std::snprintf(n, sizeof n, "FIXED_DAY%02d", d), n));
    return v;
}

// Fixture D under the profile, NF 21 (to 19 March 2013, so that a 15th and a 16th fall among
// the forecasts; rows 421-434 hold none of the kept days). R: the "profile" block of
// daily_calls.R, on the days of its emulation of the search.
TEST_F(DailyRoadCall, FixtureDIsRsRegressionOnTheCalendar) {
    ASSERT_EQ(call("__010412", 420, 21, true), 0) << h.message();

    // The generated inputs: the months (December the base), the positions (position 0 the
    // base) and the fixed days kept, which are those of R's emulation of the search (lm on the
    // calendar inputs, the days kept so far and candidate c; kept when |b / s| > 1.5, s with
    // sigma^2 = SS / n): 15 (the effect), 16, 23, 26 and 29. Each equals R's indicator, and the
    // inputs carry NF future values.
    const std::vector<std::string> want = calendar_inputs({15, 16, 23, 26, 29});
    ASSERT_EQ(inputs(), want);
    EXPECT_EQ(name(h.dataprop[0]), "__010412");
    EXPECT_EQ(h.dataprop[5], 21);
    ASSERT_NO_FATAL_FAILURE(expect_inputs_rebuilt(kFixtureStart));

    const LmReference r{want,
                        {110.9071484, -4.872622448, -4.860059985, -5.086380442, -4.8837932, -5.063002219,
                         -4.817239332, -7.028114971, -4.930714232, -4.83486801, -4.641707534, -4.980771237,
                         -5.807339439, -5.624115113, -8.77260796, -5.906439419, -5.725476531, -5.762732735,
                         8.020746824, -0.6325840358, -0.5940143677, -0.4451233124, -0.4175867877},
                        {100.2397489681, 100.4229732947, 97.0481599913, 99.9143285315, 100.0952914204,
                         100.0580352163, 105.8207679510, 100.0134285115, 100.1966528381, 97.0481599913,
                         99.9143285315, 100.0952914204, 100.0580352163, 105.8207679510, 100.0134285115,
                         100.1966528381, 105.0689068155, 99.2817444957, 100.0952914204, 100.0580352163,
                         105.8207679510},
                        1.0031091676,
                        "profile"};
    expect_lm(r, 1e-6);

    // 15 March 2013 (period 17) and 8 March (period 10) share the position and the month, so
    // the 15th adds b15 to the forecast: its row is rebuilt at forecast time.
    EXPECT_NEAR(fc(0, 17) - fc(0, 10), 8.020746824, 1e-3);
    // Without simulated limits: psi = 1, 0, ..., so the limits are F -/+ z s, s from the
    // residual sum of squares over NOB - NPMOD (STATISTICS 9 and 10), which is R's, and z the
    // two-sided 95 % t quantile with NOB = 420 degrees of freedom, from scipy 1.10.1:
    //   /usr/bin/python3 -c "from scipy import stats; print(stats.t.ppf(0.975, 420))"
    const double z = 1.965628284;
    EXPECT_EQ(h.statistics[9], 420 - 23);
    const double s = std::sqrt(h.statistics[8] / h.statistics[9]);
    EXPECT_NEAR(s, r.s, 1e-6);
    for (int p = 1; p <= 21; ++p) {
        EXPECT_NEAR(fc(1, p), fc(0, p) - z * s, 1e-6) << "period " << p;
        EXPECT_NEAR(fc(2, p), fc(0, p) + z * s, 1e-6) << "period " << p;
    }
}

// Fixture D under the default switches: the stepdowns drop days 26 and 29, detection adds a
// seasonal pulse, no power transform is chosen, and the model is still R's lm on the returned
// inputs, the intervention rebuilt from its name. R: the "default" block of daily_calls.R. The
// estimation stops at its default iteration limit, so the residuals are R's within 1e-4
// standard deviations (they differ by 3e-5), not 1e-6.
TEST_F(DailyRoadCall, DefaultSwitchesKeepRsRegression) {
    ASSERT_EQ(call("__010412", 420, 14, false), 0) << h.message();
    std::vector<std::string> want = calendar_inputs({15, 16, 23});
    want.push_back("I~S00362__010412");
    ASSERT_EQ(inputs(), want);
    ASSERT_NO_FATAL_FAILURE(expect_inputs_rebuilt(kFixtureStart));
    expect_lm({want,
               {110.867769, -4.910968506, -4.896867353, -5.061167163, -4.85420766, -5.037436498, -4.792837166,
                -6.998213501, -4.905523469, -4.805077131, -4.616590425, -4.956110844, -5.809061928, -5.634282389,
                -8.760984265, -5.908859888, -5.875514234, -5.758993033, 8.086028063, -0.5785540189, -0.5399843508,
                0.9293660537},
               {100.1618397316, 100.3366192707, 97.0456175844, 99.8977419609, 100.8604536689, 100.0476088156,
                105.8066018490, 99.9975399208, 100.1723194600, 97.0456175844, 99.8977419609, 100.8604536689,
                100.0476088156, 105.8066018490},
               0.9998753741,
               "default"},
              1e-4);
}

// The month inputs of a series that starts on 31 January 2017 with NOB 200 and NF 14: the
// history (to 18 August) holds neither December, the base, nor September to November, so
// those months get no input and January, the start month, is the base; MONTH_EFF02-08 remain.
// They reach the last history rows (1-18 August: rows 183-200 of MONTH_EFF08) and the
// forecast rows (19-31 August) in the future values ("DATAYOU.123", kept by "SNOOP.KVP"). The
// forecasts are R's (the "span" block of daily_calls.R, on the inputs this call returns); the
// September period, which no input marks, is at the base month's level.
TEST_F(DailyRoadCall, MonthEffectsCoverTheHistoryAndTheForecastRows) {
    ASSERT_EQ(call("__013117", 200, 14, true, {"SNOOP.KVP"}), 0) << h.message();
    const Date start = std::chrono::year{2017} / std::chrono::January / 31;
    const std::vector<std::string> want = calendar_inputs({1, 12, 13, 14}, 2, 8);
    ASSERT_EQ(inputs(), want);
    ASSERT_NO_FATAL_FAILURE(expect_inputs_rebuilt(start));
    for (int t = 183; t <= 200; ++t) EXPECT_EQ(hist(7, t), 1.0) << "row " << t;

    // The future values: a name record, then NF values, per input.
    const std::vector<std::string> lines = qbx::testing::file_lines(here->file("DATAYOU.123"));
    int checked = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string n = lines[i].substr(0, lines[i].find(' '));
        if (n.rfind("MONTH_EFF", 0) != 0) continue;
        ++checked;
        ASSERT_LT(i + 14, lines.size());
        for (int p = 1; p <= 14; ++p)
            EXPECT_EQ(std::stod(lines[i + static_cast<std::size_t>(p)]), regressor(n, start, 200 + p)) << n << " period " << p;
    }
    EXPECT_EQ(checked, 7);

    // With no month left without history, the design is of full rank: R's coefficients too.
    expect_lm({want,
               {107.4756135, -1.687695208, -1.005263873, -1.663053344, -1.428436591, -1.528740809, -1.48431563,
                -3.266360556, -5.801456588, -5.62747515, -8.663913595, -6.335489618, -5.115166937, -6.313301242,
                -0.9257585355, 3.558658195, 1.86285491, 1.106976636},
               {99.0940860218, 97.8959517172, 104.2092529590, 98.4077963714, 98.5817778088, 95.5453393638,
                97.8737633410, 99.0940860218, 97.8959517172, 104.2092529590, 98.4077963714, 98.5817778088,
                95.5453393638, 100.2143653611},
               1.7151301447,
               nullptr},
              0.0);
}

// An undated name ("DAYSALES", the same data, default switches, "SNOOP.KVP"): no month or
// fixed-day inputs. By itself the call returns the six position dummies and a regression
// without noise or candidate tournament; "USEARIMA.KVP" keeps the dummies and brings back the
// tournament (without candidate 2 for the regression inputs, nor 5 with several series) and a
// noise model; "NOFIXED.KVP" drops the dummies and models one series with a period of 7, all
// five candidates. The detected interventions come on top (each rebuilt from its name); the
// noise models are seed-fixed.
TEST_F(DailyRoadCall, UndatedNameSwitchTable) {
    struct Case {
        const char* switch_file;
        bool dummies;
        std::vector<std::vector<int>> ar;  // the output's autoregressive lags
        std::vector<int> candidates;       // the candidate trace files "TEMP00n.PTH" present
    };
    const Case cases[] = {
        {nullptr, true, {}, {}},
        {"USEARIMA.KVP", true, {{1, 2}}, {1, 3, 4}},
        {"NOFIXED.KVP", false, {{7}}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switch_file ? c.switch_file : "no switch");
        qbx::testing::TempDir dir;  // each call in a fresh directory
        qbx::testing_hooks::set_call_directory(dir.path());
        here = &dir;
        std::vector<const char*> switches = {"SNOOP.KVP"};
        if (c.switch_file) switches.push_back(c.switch_file);
        ASSERT_EQ(call("DAYSALES", 420, 14, false, switches), 0) << h.message();

        std::vector<std::string> calendar;
        for (const std::string& n : inputs())
            if (n.rfind("I~", 0) != 0) calendar.push_back(n);
        const std::vector<std::string> all = calendar_inputs({});
        EXPECT_EQ(calendar, c.dummies ? std::vector<std::string>(all.begin() + 11, all.end()) : std::vector<std::string>{});
        ASSERT_NO_FATAL_FAILURE(expect_inputs_rebuilt(kFixtureStart));

        const Model m = qbx::testing::read_model(h);
        ASSERT_FALSE(m.slots.empty());
        EXPECT_TRUE(m.slots[0].dlag.empty());
        EXPECT_EQ(m.slots[0].den_lags, c.ar);
        EXPECT_TRUE(m.slots[0].num_lags.empty());
        for (int n = 1; n <= 5; ++n) {
            const std::string f = "TEMP00" + std::to_string(n) + ".PTH";
            EXPECT_EQ(std::filesystem::exists(dir.file(f)), std::find(c.candidates.begin(), c.candidates.end(), n) != c.candidates.end()) << f;
        }
        here = &work;
    }
}

}  // namespace
