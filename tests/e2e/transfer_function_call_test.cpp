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
#include <cstdlib>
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
    if (std::getenv("H27DUMP")) { std::fprintf(stderr, "MODEL %s\n", c.label); for (int i = 0; i < h.modelp[1]; ++i) { std::string l(h.modlines.data() + static_cast<size_t>(i) * QBX_MODLINES_OUT_REC, 60); while (!l.empty() && l.back() == ' ') l.pop_back(); std::fprintf(stderr, "%s\n", l.c_str()); } }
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
// Every series keeps the differencing its own identification gives it: the stationary TF-A,
// TF-B and EV stay in levels, with a constant and an AR noise (TF-A and EV: X's weight at lag 2
// near the generator's 2, P near its +4, residual sums of squares 35.5 and 35.1, R's refit of
// the form from row 3 or 21 at 31.2 and 35.6). The random walks of TF-C and BJSALES are
// differenced by their own autocorrelations. TF-B's decaying response is not identified in
// levels: monthly identification examines lags 0..3, the order search keeps one weight at lag 1
// and the output's AR(1) of 0.93 takes the decay (residual sum of squares 435.5; in differences
// three numerator weights had approximated it at 166.5). Under the default switches EV ends with
// X at lag 2, P, an AR(1) and four events, a residual sum of squares of 29.9; R's refit from
// row 3.
const std::vector<Case> kCases = {
    {"TFA", {{"X", "tfa_x", 2}, {"Y", "tfa_y", -1}}, false, true,
     "Y c=3.699 ar(1:0.4862 2:0.1429) | X num(2:1.964)",
     {}, 21,
     {5, {-0.4320986754, 0.8033138254, -0.04351678196, 0.2533386657}, 35.51707543,
      {{"ar1", 0.495548, 0.088648}, {"ar2", 0.101667, 0.089919}, {"intercept", 9.972724, 0.111844},
       {"z.X", 1.003398, 0.022792}},
      {31.1692016, 31.1692016, 31.1692016},
      {10.23729782, 11.42852909, 12.41019913, 12.30941969, 10.000535, 7.888388543, 6.267358336, 6.039729279,
       5.201526416, 4.772929128, 4.231935205, 8.006688761},
      {1.010095548, 1.123156504, 1.186701794, 1.214095898, 1.227283872, 1.233520975, 1.236506623, 1.237935253,
       1.238619969, 1.238948218, 1.239105622, 1.239181108}}},
    {"TFB", {{"X", "tfb_x", 2}, {"Y", "tfb_y", -1}}, false, true,
     "Y c=0.5854 ar(1:0.9256) | X num(1:2.403)",
     {}, 21,
     {3, {-0.03353847754, -1.737672179, -0.615510481, -2.461872196}, 435.4699054,
      {{"ar1", 0.923048, 0.037819}, {"intercept", 8.881200, 2.041189}, {"z.X", 1.003186, 0.059416}},
      {374.7682655, 374.7682655, 374.7682655},
      {0.1674437717, -1.039030602, 0.3920399333, 4.198447698, 3.087646479, 1.297813148, 1.928109546, 7.018857588,
       2.947105323, 6.865444875, 2.612088286, 6.822982334},
      {3.498525034, 4.767162872, 5.631137515, 6.277460233, 6.782376085, 7.186796208, 7.515989143, 7.786959446,
       8.011823417, 8.199569065, 8.35706338, 8.489670811}}},
    {"TFC", {{"X", "tfc_x", 2}, {"Y", "tfc_y", -1}}, false, true, "Y d1 | X d1 num(1:1.459)", {}, 21,
     {3, {0.042316262, -0.37091519, 0.322923632, -0.503124569}, 11.20559865,
      {{"z.X", 0.998822, 0.018237}},
      {9.709173636, 9.709173636, 9.709173636},
      {7.534562708, 9.517744933, 10.20582538, 7.749362524, 8.37859129, 7.200355414, 8.240855854, 9.431410067,
       11.13478235, 13.58167563, 14.17685863, 13.80605962},
      {0.5572130613, 0.7880182684, 0.965121333, 1.114426122, 1.245966283, 1.364887679, 1.474247188, 1.576036537,
       1.671639184, 1.762062415, 1.848066653, 1.930242666}}},
    {"EV", {{"X", "tfa_x", 2}, {"P", "ev_p", 1}, {"Y", "ev_y", -1}}, false, true,
     "Y c=3.718 ar(1:0.4975 2:0.1303) | X num(2:1.964) | P num(0:3.824)",
     {}, 3,
     {5, {-0.4288427034, 0.8012887912, -0.05251958112, 0.2373211232}, 35.05897277,
      {{"ar1", 0.497503, 0.083071}, {"ar2", 0.130329, 0.083994}, {"intercept", 9.989703, 0.113399},
       {"z.X", 0.999950, 0.021211}, {"P", 3.824144, 0.128822}},
      {35.55980935, 35.55980935, 35.55980935},
      {10.2436522, 11.43611514, 16.24409892, 12.32077976, 10.0131201, 7.901890422, 6.281561011, 9.878458146,
       5.216648779, 4.788343762, 4.247565876, 8.0224784},
      {1.007270284, 1.125038506, 1.187658297, 1.214645592, 1.227367689, 1.233304551, 1.23610086, 1.237418523,
       1.23804022, 1.238333636, 1.238472149, 1.238537542}}},
    {"DYN", {{"DYN_03", "dyn_x", 1}, {"Y", "dyn_y", -1}}, false, true,
     "Y c=2.016 | DYN_03 num(0:0.9594 1:-0.7628 2:-0.5884 3:-0.424)", {}, 21,
     {1, {0.6877727838, -0.5038776894, -0.213732058, 0.048015728}, 32.70451718,
      {{"intercept", 2.005305, 0.042193}, {"z.DYN_03", 0.991526, 0.017633}},
      {27.33122202, 27.33122202, 27.33122202},
      {1.643007863, 4.163878054, 3.599200947, 2.475161224, 1.374998298, 0.8925838384, 0.1179961698, 1.068544407,
       0.9816302244, 0.149325737, 1.616319509, 1.287017601},
      std::vector<double>(12, 0.9587597279)}},
    {"BJSALES", {{"LEAD", "sales_lead", 2}, {"SALES", "sales_y", -1}}, true, true,
     "SALES d1 ar(1:-0.4787 2:-0.2021) | LEAD d1 den(1:0.7424) num(3:4.754 5:0.2418)",
     {}, 21,
     {9, {0.0685930958, -0.1132725094, -0.1038157559, 0.1103931417}, 6.658763572,
      {{"ar1", -0.500858, 0.089563}, {"ar2", -0.191565, 0.089152}, {"z.LEAD", 0.993725, 0.009814}},
      {6.166452023, 7.05804605, 7.429577624},
      {257.0632421, 257.4515996, 259.5310677, 260.7501891, 262.9479084, 262.9756543, 262.3559058, 261.2176564,
       261.5899505, 262.285382},
      {0.4527030359, 0.5105225269, 0.567676874, 0.6357306342, 0.6889597919, 0.73915961, 0.7872256874, 0.8318932382,
       0.8743734097, 0.9149564526}}},
    {"EVDefault", {{"X", "tfa_x", 2}, {"P", "ev_p", 1}, {"Y", "ev_y", -1}}, false, false,
     "Y c=3.664 ar(1:0.6334) | X num(2:1.965) | P num(0:3.787) | I~S00029Y num(0:-0.3895) | "
     "I~S00109Y num(0:0.6037) | I~P00013Y num(0:1.036) | I~P00032Y num(0:-0.9443)",
     {"TEMP001.PTH", "TEMP003.PTH", "TEMP004.PTH"}, 3,
     {4, {-0.6599736684, 0.8463406461, -0.07665688405, 0.1286866692}, 29.89922812,
      {{"ar1", 0.634054, 0.066101}, {"intercept", 9.994826, 0.106583}, {"z.X", 1.000196, 0.019554},
       {"P", 3.786566, 0.113471}, {"I~S00029Y", -0.389407, 0.123953}, {"I~S00109Y", 0.603763, 0.224630},
       {"I~P00013Y", 1.036359, 0.389519}, {"I~P00032Y", -0.944576, 0.396072}},
      {30.1112223, 30.1112223, 30.1112223},
      {10.85915685, 11.43347665, 16.20292269, 12.31622649, 9.619141579, 7.897978855, 6.278477242, 9.839721317,
       5.215698412, 4.788140433, 4.24783375, 8.025234115},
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
