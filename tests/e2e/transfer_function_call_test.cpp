// Whole calls with transfer-function inputs, each checked against R on the model it returns:
// the model's form, its residuals recomputed from the returned model lines, a refit of the
// returned transfer functions by R's arima, and the forecasts with supplied future values.
// The series are tests/fixtures/tfcalls/ (make_series.R there; BJSALES is R's BJsales with its
// leading indicator); R's values come from refit.R there, which the test does not run, on the
// model lines each call returns (stated below with each case: a change of the returned model
// asks for a rerun of refit.R).
//
// Conventions of a returned model: an input numerator is c1 B^l1 - c2 B^l2 - ..., its delay in
// the lags; a denominator is 1 - d B; the output's factors are 1 - phi B (autoregressive) and
// 1 - theta B (moving average); each input carries its own differencing; the constant belongs to
// the common-denominator equation; values before the first observation count as 0 and the
// residuals start after the observations the expanded equation loses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "model_lines.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::Model;
using qbx::testing::read_model;
using qbx::testing::Slot;
using qbx::testing::write_file;

// The model in one line, coefficients to the four digits of the model lines: per slot its name,
// "c=" and the constant (output), "d" and the differencing lags, then each factor as
// den/num(lag:value ...) (ar/ma for the output).
std::string describe(const Model& m) {
    std::string s;
    char buf[32];
    for (size_t k = 0; k < m.slots.size(); ++k) {
        const Slot& sl = m.slots[k];
        if (k > 0) s += " | ";
        s += sl.name;
        if (k == 0 && m.constant) {
            std::snprintf(buf, sizeof buf, " c=%.4g", m.conval);
            s += buf;
        }
        if (!sl.dlag.empty()) {
            s += " d";
            for (int d : sl.dlag) s += std::to_string(d);
        }
        for (int part = 0; part < 2; ++part) {
            const auto& lags = part == 0 ? sl.den_lags : sl.num_lags;
            const auto& pars = part == 0 ? sl.den : sl.num;
            for (size_t f = 0; f < lags.size(); ++f) {
                s += k == 0 ? (part == 0 ? " ar(" : " ma(") : (part == 0 ? " den(" : " num(");
                for (size_t i = 0; i < lags[f].size(); ++i) {
                    std::snprintf(buf, sizeof buf, "%s%d:%.4g", i ? " " : "", lags[f][i], pars[f][i]);
                    s += buf;
                }
                s += ")";
            }
        }
    }
    return s;
}

struct Series {
    const char* name;
    const char* file;  // tests/fixtures/tfcalls/<file>.txt
    int type;          // input type; -1 for the output, which comes last
};

// R's refit of one coefficient: "z.<input>" the filtered input (its coefficient near 1), "arN"
// and "maN" the output's noise at lag N (R writes the moving average with a plus sign),
// "intercept", or a regression input's name.
struct Refit {
    const char* name;
    double value, se;
};

// What R gives for the returned model (refit.R).
struct Reference {
    int first;             // first residual row (the rows lost to the expanded equation, plus 1)
    double resid[4];       // residuals at rows first, 50, 100 and the last
    double sos;            // their sum of squares from row first on
    std::vector<Refit> refit;
    double css[3];         // the refit's sum of squares at the returned denominator and at -0.02, +0.02
    std::vector<double> forecasts, half;  // forecasts and limit half-widths of the returned model
};

struct Case {
    const char* label;
    std::vector<Series> series;
    bool annual;      // BJSALES: periodicity 1, 140 values, 10 forecasts
    bool profile;     // the switch files of the checks; otherwise the default switches
    std::string model;          // what the call returns (seed-fixed), in describe()'s form
    std::vector<const char*> traces;  // candidate trace files present (default switches)
    int refit_first;  // first row of R's refit
    Reference r;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

class TfCall : public qbx::testing::CallTest {
protected:
    // One call: the inputs with their history and (types 1 and 2) their future values, the
    // output last; the profile keeps detection, the tournament, the constancy and variance
    // tests and the simulation out, and runs estimations to convergence; "SNOOP.KVP" keeps
    // the work files.
    void run(const std::vector<Series>& series, bool annual, bool profile) {
        nob = annual ? 140 : 144;
        nf = annual ? 10 : 12;
        if (profile) {
            qbx::testing::write_first_forecast_profile(work.path(), "TRANSFER FUNCTION CHECK", true);
            write_file(work.file("CONVERGE.KVP"), "100\n1e-10\n1e-10\n");
        }
        write_file(work.file("SNOOP.KVP"), "");
        const int ns = static_cast<int>(series.size());
        const int16_t props[QBX_DATAPROP_LEN] = {static_cast<int16_t>(ns), static_cast<int16_t>(annual ? 1 : 12),
                                                 static_cast<int16_t>(annual ? 1 : 1949), 1,
                                                 static_cast<int16_t>(nob), static_cast<int16_t>(nf), 0,
                                                 static_cast<int16_t>(nf)};
        std::copy(std::begin(props), std::end(props), h.dataprop);
        h.mode = 0;
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        size_t next = 0;
        y.clear();
        for (int k = 0; k < ns; ++k) {
            const Series& s = series[static_cast<size_t>(k)];
            const std::vector<double> v = qbx::testing::fixture_series("tfcalls", s.file);
            ASSERT_GE(v.size(), static_cast<size_t>(nob + (s.type > 0 ? nf : 0))) << s.file;
            h.set_name(k + 1, s.name);
            std::copy(v.begin(), v.begin() + nob, h.histdata.begin() + k * nob);
            if (s.type >= 0) h.datatype[static_cast<size_t>(k)] = static_cast<int16_t>(s.type);
            if (s.type > 0)
                for (int t = 0; t < nf; ++t) h.futdata[next++] = v[static_cast<size_t>(nob + t)];
            if (s.type < 0) y.assign(v.begin(), v.begin() + nob);
        }
        ASSERT_EQ(h.call(), 0) << h.message();
    }
    // The type of a returned input: the case's, or 1 for an intervention the call added.
    int type_of(const Case& c, const std::string& name) const {
        for (const Series& s : c.series)
            if (name == s.name) return s.type;
        EXPECT_EQ(name.rfind("I~", 0), 0u) << name;
        return 1;
    }
    HostCall h;
    int nob = 0, nf = 0;
    std::vector<double> y;
};

class TransferFunctionCall : public TfCall, public ::testing::WithParamInterface<Case> {};

// Facts the identification makes certain whatever the data: a stochastic input has at most one
// denominator, of one coefficient at lag 1 (nothing adds one later); numerator lags ascend
// strictly; a regression input has one coefficient at lag 0, a distributed lag "DYN_03" its lags
// within 0..3.
void check_structure(const Model& m, const std::vector<int>& types) {
    for (size_t k = 1; k < m.slots.size(); ++k) {
        const Slot& s = m.slots[k];
        SCOPED_TRACE(s.name);
        const int type = types[k - 1];
        for (const std::vector<int>& lags : s.num_lags) {
            for (size_t i = 1; i < lags.size(); ++i) EXPECT_LT(lags[i - 1], lags[i]);
        }
        if (type == 0 || type == 2) {
            ASSERT_LE(s.den_lags.size(), 1u);
            if (!s.den_lags.empty()) {
                EXPECT_EQ(s.den_lags[0], std::vector<int>{1});
            }
        } else if (s.name.rfind("DYN", 0) == 0) {
            EXPECT_TRUE(s.den_lags.empty());
            ASSERT_EQ(s.num_lags.size(), 1u);
            for (int l : s.num_lags[0]) EXPECT_TRUE(l >= 0 && l <= 3) << l;
        } else {
            EXPECT_TRUE(s.den_lags.empty());
            ASSERT_EQ(s.num_lags.size(), 1u);
            EXPECT_EQ(s.num_lags[0], std::vector<int>{0});
        }
    }
}

// The first coefficient at LAG of the output's autoregressive (den) or moving-average factor.
double output_coefficient(const Model& m, bool moving_average, int lag) {
    const Slot& out = m.slots[0];
    const auto& lags = moving_average ? out.num_lags : out.den_lags;
    const auto& pars = moving_average ? out.num : out.den;
    for (size_t f = 0; f < lags.size(); ++f)
        for (size_t i = 0; i < lags[f].size(); ++i)
            if (lags[f][i] == lag) return pars[f][i];
    ADD_FAILURE() << "the output has no lag-" << lag << " " << (moving_average ? "moving-average" : "autoregressive")
                  << " term";
    return 0.0;
}

TEST_P(TransferFunctionCall, ReturnedModelRefitsInR) {
    const Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(run(c.series, c.annual, c.profile));
    const Model m = read_model(h);
    ASSERT_FALSE(m.slots.empty());
    std::vector<int> types;
    for (size_t k = 1; k < m.slots.size(); ++k) types.push_back(type_of(c, m.slots[k].name));

    // 1. Form: the certain facts, then the model this call returns (seed-fixed).
    check_structure(m, types);
    EXPECT_EQ(describe(m), c.model);

    // 2. Residuals: R's recomputation from the model lines matches RESIDUALS from the first
    // residual on, within 1 % of the residual standard deviation (the four digits of the model
    // lines); a sign, delay or constant mistake moves them by the size of an input's effect.
    const Reference& r = c.r;
    const double sd = std::sqrt(r.sos / (nob - r.first + 1));
    int first = 1;
    while (first <= nob && h.residuals[static_cast<size_t>(first - 1)] == 0.0) ++first;
    EXPECT_EQ(first, r.first);
    const int rows[4] = {r.first, 50, 100, nob};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(h.residuals[static_cast<size_t>(rows[i] - 1)], r.resid[i], 0.01 * sd) << "row " << rows[i];
    double sos = 0.0;
    for (int t = r.first; t <= nob; ++t) sos += h.residuals[static_cast<size_t>(t - 1)] * h.residuals[static_cast<size_t>(t - 1)];
    EXPECT_NEAR(sos, r.sos, 0.02 * r.sos);

    // 3. Refit: each filtered input's coefficient within 0.03 of 1, the noise within 0.05 of
    // the returned coefficients, a regression input's within 0.03 + 0.3 SE of the returned one;
    // the sum of squares does not fall when a returned denominator moves by 0.02.
    for (const Refit& f : r.refit) {
        SCOPED_TRACE(f.name);
        const std::string name = f.name;
        if (name.rfind("z.", 0) == 0) {
            EXPECT_NEAR(f.value, 1.0, 0.03);
        } else if ((name.rfind("ar", 0) == 0 || name.rfind("ma", 0) == 0) && name.size() > 2 &&
                   std::isdigit(static_cast<unsigned char>(name[2]))) {
            const bool ma = name[1] == 'a' && name[0] == 'm';
            EXPECT_NEAR(ma ? -f.value : f.value, output_coefficient(m, ma, std::stoi(name.substr(2))), 0.05);
        } else if (name != "intercept") {
            // An event in the first rows of the refit is not identified there (the rows
            // before it are left out and the first one conditions the noise).
            if (name.rfind("I~", 0) == 0 && std::stoi(name.substr(3, 5)) <= c.refit_first + 1) continue;
            const auto s = std::find_if(m.slots.begin(), m.slots.end(), [&name](const Slot& sl) { return sl.name == name; });
            ASSERT_NE(s, m.slots.end());
            EXPECT_NEAR(f.value, s->num.at(0).at(0), 0.03 + 0.3 * f.se);
        }
    }
    EXPECT_GE(r.css[1], r.css[0]);
    EXPECT_GE(r.css[2], r.css[0]);

    // 4. Forecasts with the supplied future values: R's solution of the model's difference
    // equation with future shocks 0, within 0.1 % of the level; under the profile the limits are
    // F -/+ z s (sum of psi^2)^(1/2), z the two-sided 95 % t quantile with NOB degrees of freedom
    // (1.976575 for 144, 1.977054 for 140), psi of the noise model alone, the lower one at least 0
    // for an output without negative values.
    ASSERT_EQ(h.modelp[0], nf);
    double level = 0.0;
    for (double v : y) level += std::fabs(v) / nob;
    const double floor = *std::min_element(y.begin(), y.end()) >= 0.0 ? 0.0 : -HUGE_VAL;
    for (int k = 0; k < nf; ++k) {
        const double f = h.forecasts[static_cast<size_t>(k)];
        EXPECT_NEAR(f, r.forecasts[static_cast<size_t>(k)], 1e-3 * level) << "period " << k + 1;
        if (!c.profile) continue;
        EXPECT_NEAR(h.forecasts[static_cast<size_t>(nf + k)], std::max(floor, f - r.half[static_cast<size_t>(k)]),
                    0.01 * r.half[static_cast<size_t>(k)])
            << "period " << k + 1;
        EXPECT_NEAR(h.forecasts[static_cast<size_t>(2 * nf + k)] - f, r.half[static_cast<size_t>(k)],
                    0.01 * r.half[static_cast<size_t>(k)])
            << "period " << k + 1;
    }

    // 6. The tournament's candidates (default switches): with several series candidate 5 is
    // skipped, and with a regression input candidate 2.
    if (!c.profile)
        for (int n = 1; n <= 5; ++n) {
            char file[32];
            std::snprintf(file, sizeof file, "TEMP%03d.PTH", n);
            const bool want = std::find_if(c.traces.begin(), c.traces.end(),
                                           [&file](const char* t) { return std::string(t) == file; }) != c.traces.end();
            EXPECT_EQ(exists(file), want) << file;
        }
}

// The values of refit.R, printed there in this order (the half-widths, which scale with the
// quantile, were those of the earlier multiplier 2.27 times qt(0.975, n) / 2.27, the quantile
// from scipy 1.10.1's stats.t.ppf(0.975, n) where R was not at hand). Under the profile: TF-A, y = 10 +
// 2 x(t-2) + AR(1) noise; TF-B, y = 10 + 3 x(t-1)/(1 - 0.6B) + e; TF-C, a random-walk input
// driving at lag 1 a random-walk output; EV, TF-A plus a promotion P (type 1, +4); DYN, a
// distributed lag over lags 0-3 of a regression input "DYN_03"; BJSALES. Then EV under the
// default switches, with the interventions the call adds rebuilt from their names.
//
// Every stochastic input's baseline is a random walk with drift, so the transfer functions adopt
// a lag-1 difference, and monthly identification examines lags 0..3 without a denominator: TF-B's
// dynamics come out as three numerator weights over the output's AR(1); the moving average of
// lag 1 that its sufficiency check adds (t 1.22) is removed again by the necessity check, which
// leaves 166.5 against 163.3 for one parameter fewer. In EV the identification
// keeps a single weight at lag 1 (its cross-correlation at lag 1 passes the delay threshold, and
// the two-weight form fails the F test of the order search with P 0.25); the estimation is the
// least-squares optimum on its own residual rows, which R's refit reproduces from row 3 (from
// row 21 the misspecified form gives 1.095 for X and 3.381 for P). Under the default switches
// the residual cross-correlation of X at the lag its numerator lacks is strong (|c| >= 0.25,
// |t| >= 3), so diagnostic checking extends the input before its noise rules run; the model
// ends with X's weight at lag 2 (the generator's 2), P near its +4, an AR(2) and two seasonal
// pulses, a residual sum of squares of 35.2 (696 with the profile's form); R's refit from row 3.
const std::vector<Case> kCases = {
    {"TFA", {{"X", "tfa_x", 2}, {"Y", "tfa_y", -1}}, false, true, "Y d1 ar(1:-0.3289) | X d1 num(2:1.944)", {}, 21,
     {5, {-0.4424926869, 0.8724445179, 0.1889037293, 0.3187528209}, 41.20508366,
      {{"ar1", -0.306558, 0.085722}, {"z.X", 1.003605, 0.022701}},
      {36.94236929, 36.94236929, 36.94236929},
      {10.28676908, 11.51751507, 12.5250058, 12.45080515, 10.18272515, 8.104228435, 6.508052827, 6.288544011,
       5.462887754, 5.041435216, 4.507874983, 8.245522225},
      {1.080063201, 1.300736579, 1.549296004, 1.745139293, 1.926439161, 2.090468554, 2.24302723, 2.385697484,
       2.520352003, 2.648153484, 2.770069591, 2.88684008}}},
    {"TFB", {{"X", "tfb_x", 2}, {"Y", "tfb_y", -1}}, false, true,
     "Y d1 ar(1:0.3475) | X d1 num(0:-0.2608 1:-2.544 2:-0.9843)", {}, 21,
     {5, {-0.5534808128, -0.6027120254, 1.181607061, -1.63702246}, 166.5333262,
      {{"ar1", 0.353175, 0.087427}, {"z.X", 0.994607, 0.032032}},
      {149.4283975, 149.4283975, 149.4283975},
      {0.7246935089, -0.5212978134, -0.6375375485, 3.464008927, 3.465946441, 0.5192596755, -0.5867393048,
       5.05196256, 1.984146412, 4.540153042, 0.8279293662, 3.350086806},
      {2.187229911, 3.670218879, 4.876852102, 5.890228521, 6.768871505, 7.550794741, 8.260579339, 8.914528018,
       9.523841983, 10.09650464, 10.63840318, 11.15401136}}},
    {"TFC", {{"X", "tfc_x", 2}, {"Y", "tfc_y", -1}}, false, true, "Y d1 | X d1 num(1:1.459)", {}, 21,
     {3, {0.042316262, -0.37091519, 0.322923632, -0.503124569}, 11.20559865,
      {{"z.X", 0.998822, 0.018237}},
      {9.709173636, 9.709173636, 9.709173636},
      {7.534562708, 9.517744933, 10.20582538, 7.749362524, 8.37859129, 7.200355414, 8.240855854, 9.431410067,
       11.13478235, 13.58167563, 14.17685863, 13.80605962},
      {0.5572130613, 0.7880182684, 0.965121333, 1.114426122, 1.245966283, 1.364887679, 1.474247188, 1.576036537,
       1.671639184, 1.762062415, 1.848066653, 1.930242666}}},
    {"EV", {{"X", "tfa_x", 2}, {"P", "ev_p", 1}, {"Y", "ev_y", -1}}, false, true,
     "Y d1 | X d1 num(1:-0.6406) | P d1 num(0:3.657)", {}, 3,
     {3, {1.93018809, 3.396606993, 1.91715197, 1.61963636}, 716.8785281,
      {{"z.X", 1.000043, 0.248830}, {"P", 3.656798, 0.462915}},
      {716.878527, 716.878527, 716.878527},
      {5.750004609, 5.4173532, 9.099020144, 6.189342182, 6.874285795, 7.400260675, 7.472597227, 11.40167222,
       7.883552377, 8.059374656, 6.827719941, 5.6700699},
      {4.472723806, 6.325386667, 7.74698488, 8.945447615, 10.00131448, 10.95589109, 11.83371487, 12.65077334,
       13.41817141, 14.14399457, 14.83434665, 15.49396976}}},
    {"DYN", {{"DYN_03", "dyn_x", 1}, {"Y", "dyn_y", -1}}, false, true,
     "Y c=2.016 | DYN_03 num(0:0.9594 1:-0.7628 2:-0.5884 3:-0.424)", {}, 21,
     {1, {0.6877727838, -0.5038776894, -0.213732058, 0.048015728}, 32.70451718,
      {{"intercept", 2.005305, 0.042193}, {"z.DYN_03", 0.991526, 0.017633}},
      {27.33122202, 27.33122202, 27.33122202},
      {1.643007863, 4.163878054, 3.599200947, 2.475161224, 1.374998298, 0.8925838384, 0.1179961698, 1.068544407,
       0.9816302244, 0.149325737, 1.616319509, 1.287017601},
      std::vector<double>(12, 0.9587597279)}},
    {"BJSALES", {{"LEAD", "sales_lead", 2}, {"SALES", "sales_y", -1}}, true, true,
     "SALES c=0.01387 d1 ar(1:-0.4234) | LEAD d1 den(1:0.7221) num(3:4.756)", {}, 21,
     {6, {-0.000435025, -0.283775047, -0.1330869075, -0.02459487522}, 6.976835526,
      {{"ar1", -0.452001, 0.081261}, {"intercept", 0.032708, 0.015111}, {"z.LEAD", 0.999258, 0.011504}},
      {6.375409968, 7.057994703, 7.068727468},
      {257.1353033, 257.5592567, 259.6592871, 260.8896667, 263.1712623, 263.2099665, 262.6778559, 261.5422268,
       261.9208267, 262.5842982},
      {0.4562596516, 0.5266949823, 0.6295625746, 0.7018675197, 0.773428657, 0.8365253217, 0.8961235434,
       0.9516235304, 1.004210501, 1.054116911}}},
    {"EVDefault", {{"X", "tfa_x", 2}, {"P", "ev_p", 1}, {"Y", "ev_y", -1}}, false, false,
     "Y d1 ar(1:-0.3572 2:-0.2312) | X d1 num(2:1.969) | P d1 num(0:3.827) | I~S00029Y d1 num(0:-0.399) | "
     "I~S00110Y d1 num(0:-0.5035)",
     {"TEMP001.PTH", "TEMP003.PTH", "TEMP004.PTH"}, 3,
     {6, {-0.4940255614, 0.9127519292, 0.1471606551, 0.1674704646}, 35.21693785,
      {{"ar1", -0.349907, 0.081539}, {"ar2", -0.231676, 0.082146}, {"z.X", 1.000958, 0.019680},
       {"P", 3.827057, 0.118181}, {"I~S00029Y", -0.399761, 0.130631}, {"I~S00110Y", -0.506702, 0.238962}},
      {35.8634949, 35.8634949, 35.8634949},
      {10.15002785, 10.94909939, 16.32808526, 12.40160733, 9.708012864, 8.006315059, 6.387429896, 9.991814882,
       5.329151667, 4.902124723, 4.361617338, 8.147397112},
      {}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TransferFunctionCall, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.label); });

// The tournament's candidates under the default switches on the other two rows of its table: an
// output named "Close..." runs three candidates, of which the regression input P skips the
// second; TF-A with its input alone runs four (the fifth is skipped with several series).
struct TournamentCase {
    const char* label;
    std::vector<Series> series;
    std::vector<bool> present;  // TEMP001.PTH .. TEMP005.PTH
};

void PrintTo(const TournamentCase& c, std::ostream* os) { *os << c.label; }

class TournamentWithInputs : public TfCall, public ::testing::WithParamInterface<TournamentCase> {};

TEST_P(TournamentWithInputs, CandidateTraceFiles) {
    const TournamentCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(run(c.series, false, false));
    for (int n = 1; n <= 5; ++n) {
        char file[32];
        std::snprintf(file, sizeof file, "TEMP%03d.PTH", n);
        EXPECT_EQ(exists(file), c.present[static_cast<size_t>(n - 1)]) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TournamentWithInputs,
    ::testing::Values(TournamentCase{"Close", {{"X", "tfa_x", 2}, {"P", "ev_p", 1}, {"Close1", "ev_y", -1}},
                                     {true, false, true, false, false}},
                      TournamentCase{"InputAlone", {{"X", "tfa_x", 2}, {"Y", "tfa_y", -1}}, {true, true, true, true, false}}),
    [](const ::testing::TestParamInfo<TournamentCase>& i) { return std::string(i.param.label); });

}  // namespace
