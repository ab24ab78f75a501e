// Inputs beside other inputs: each input that least squares finds at |t| >= 6 is kept at its
// true delay, its weight within 20 % of least squares' and the residual standard error within
// 1.25 times least squares', with detection on and off; an input without effect is kept no more
// often than before. Least squares is statsmodels' SARIMAX on the true structure (every input at
// its delay, the noise as generated, a constant unless the noise is a random walk, whose model
// is of the differences).
//
// Before, the identification read each input's cross-correlations alone: a stationary input
// beside a random-walk input met an output that its own prewhitening filter left a walk, and its
// lag did not show (lost, or kept at a lag of chance at 1.4-2.3 times least squares' error); an
// input correlated with its partners showed their lags in its window and never its own (lost,
// 2.1-2.4 times the error); a model whose difference came from a walk input beside another input
// differenced a stationary noise too, at 1.4 times the error; and a lone input acting 8 quarters
// later, whose correlations were read through a filter that left the output's seasonal noise,
// was searched at lag 0 and lost to a level shift.
//
// The series come from partner_series of input_call_support.h (tests/fixtures/
// input_cases_common.py's gen_partners is the same generator); tests/fixtures/input_partners/
// cases.py prints the references stored below ("/usr/bin/python3 cases.py"), and with a
// directory name writes the cases' CSV files for quorbex-run. The named cases are the files of
// that folder, run as "quorbex-run --seed 1 --switch NOSIM" (detection off: "--switch
// STEPUPDE=0 --switch NOPARCON").
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input_call_support.h"
#include "model_lines.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::Model;
using qbx::testing::PartnerInput;
using qbx::testing::PartnerNoise;
using qbx::testing::PartnerSeries;
using qbx::testing::read_model;
using qbx::testing::Slot;
using qbx::testing::weight_at;

// Least squares of one input: its weight and t-ratio.
struct Reference {
    double weight, t;
};

struct PartnerCase {
    int periodicity;
    PartnerNoise noise;
    double corr;  // the correlation of the inputs' shocks
    std::vector<PartnerInput> inputs;
    uint64_t seed;
    std::vector<Reference> ls;
    double se;  // least squares' residual standard error
};

constexpr bool W = true, A = false;
using N = PartnerNoise;

// Stationary inputs beside random walks, pairs and triples correlated at 0.5-0.9, delays 0-6,
// periodicity 1, 4 and 12, each noise; two inputs without effect (weight 0).
const std::vector<PartnerCase> kCases = {
    {4, N::white, 0.0, {{A, 1, 1.5}, {W, 2, -3.0}}, 1, {{1.5141, 14.95}, {-3.0147, -83.86}}, 1.0073},
    {12, N::ar, 0.5, {{A, 3, 2.0}, {W, 0, -2.0}}, 2, {{1.9614, 15.23}, {-1.9492, -24.89}}, 1.0740},
    {1, N::seasonal, 0.0, {{A, 0, -1.5}, {W, 4, 2.0}}, 3, {{-1.2186, -9.89}, {1.8203, 19.03}}, 1.0421},
    {12, N::white, 0.7, {{A, 2, -2.0}, {A, 5, -1.5}}, 4, {{-2.0605, -29.19}, {-1.5341, -20.36}}, 0.8923},
    {4, N::seasonal, 0.9, {{A, 6, 2.0}, {A, 1, -1.5}}, 5, {{2.0200, 18.12}, {-1.4510, -16.63}}, 0.9809},
    {1, N::ar, 0.5, {{A, 0, 1.5}, {A, 3, -2.0}}, 6, {{1.4767, 13.10}, {-1.9299, -14.95}}, 0.9240},
    {12, N::white, 0.7, {{A, 2, -2.0}, {A, 0, -1.5}, {A, 5, -2.0}}, 7,
     {{-2.0613, -24.82}, {-1.5346, -17.52}, {-2.0161, -22.73}}, 1.0463},
    {4, N::white, 0.8, {{A, 4, 1.5}, {A, 1, -2.0}, {A, 6, 0.0}}, 8,
     {{1.7031, 17.10}, {-1.9704, -19.56}, {-0.1880, -1.85}}, 0.9280},
    {1, N::seasonal, 0.6, {{A, 1, 2.0}, {A, 5, -1.5}, {A, 2, 1.5}}, 9,
     {{1.9967, 17.77}, {-1.4258, -17.94}, {1.3896, 9.55}}, 0.8767},
    {12, N::ar, 0.6, {{W, 3, 2.0}, {W, 1, -1.5}, {A, 4, 1.5}}, 10,
     {{2.0564, 30.11}, {-1.4871, -18.75}, {1.5324, 19.21}}, 0.9832},
    {12, N::white, 0.8, {{A, 4, 2.0}, {A, 1, 0.0}}, 11, {{2.0392, 22.15}, {0.0657, 0.66}}, 1.0738},
    {4, N::walk, 0.7, {{A, 2, -2.0}, {W, 5, 1.5}}, 12, {{-2.0055, -19.92}, {1.6131, 13.46}}, 1.0265},
};

std::string input_name(size_t j) { return std::string("X") + static_cast<char>('A' + j); }

class InputPartnersCall : public qbx::testing::CallTest {
protected:
    // Run mode 1, automatic identification, 12 forecasts; seed 1, no simulation; detection on
    // the default road or off. The working directory is emptied first.
    void run(const std::vector<std::vector<double>>& x, const std::vector<double>& y, int periodicity, int start_year,
             int future, bool detection) {
        qbx::testing::prepare_case_directory(work, 1, detection);
        std::vector<std::string> names;
        for (size_t j = 0; j < x.size(); ++j) names.push_back(input_name(j));
        // As the host: as many forecasts as the inputs' known future values, else 12.
        qbx::testing::call_series(h, x, names, y,
                                  {.periodicity = periodicity,
                                   .start_year = start_year,
                                   .future = future,
                                   .forecasts = future > 0 ? future : 12});
    }

    // Every input with |t| >= 6 in least squares kept at its delay with its weight, the error
    // within 1.25 times least squares'; returns the inputs without effect (|t| < 2) kept.
    int expect_found(const std::vector<int>& delays, const std::vector<Reference>& ls, double ls_se,
                     const std::string& what) {
        const Model m = read_model(h);
        const double se = h.statistics[1];
        EXPECT_LE(se, 1.25 * ls_se) << what << ": residual standard error (least squares " << ls_se << ")";
        int kept_without_effect = 0;
        for (size_t j = 0; j < delays.size(); ++j) {
            const Slot* s = qbx::testing::slot_named(m, input_name(j));
            if (std::fabs(ls[j].t) < 2.0) kept_without_effect += s != nullptr ? 1 : 0;
            if (std::fabs(ls[j].t) < 6.0) continue;
            if (s == nullptr) {
                ADD_FAILURE() << what << ": " << input_name(j) << " deleted (least squares " << ls[j].weight
                              << ", t " << ls[j].t << ")";
                continue;
            }
            const double w = weight_at(*s, delays[j]);
            EXPECT_LE(std::fabs(w - ls[j].weight), 0.2 * std::fabs(ls[j].weight))
                << what << ": " << input_name(j) << " at lag " << delays[j] << " has " << w << " (least squares "
                << ls[j].weight << ")";
        }
        return kept_without_effect;
    }
    HostCall h;
};

TEST_F(InputPartnersCall, EveryStrongInputIsKeptBesideItsPartners) {
    // The generator against gen_partners of input_cases_common.py (values of cases 1, 10 and 5).
    {
        const PartnerSeries a = qbx::testing::partner_series(4, kCases[0].inputs, 0.0, N::white, 1);
        ASSERT_EQ(a.y.size(), 100u);
        EXPECT_NEAR(a.x[0][0], 9.660589295773985, 1e-12);
        EXPECT_NEAR(a.x[1][50], 4.1049229825137825, 1e-12);
        EXPECT_NEAR(a.y[99], 33.37543089982257, 1e-11);
        const PartnerSeries b = qbx::testing::partner_series(12, kCases[9].inputs, 0.6, N::ar, 10);
        EXPECT_NEAR(b.x[2][7], 9.833376476099172, 1e-12);
        EXPECT_NEAR(b.y[131], 68.05781668925758, 1e-11);
        const PartnerSeries c = qbx::testing::partner_series(4, kCases[4].inputs, 0.9, N::seasonal, 5);
        EXPECT_NEAR(c.y[60], 54.34546890681097, 1e-11);
    }
    int kept_without_effect = 0;
    for (const PartnerCase& c : kCases)
        for (const bool detection : {false, true}) {
            char what[96];
            std::snprintf(what, sizeof what, "seed %llu, periodicity %d, %zu inputs, detection %s",
                          static_cast<unsigned long long>(c.seed), c.periodicity, c.inputs.size(),
                          detection ? "on" : "off");
            SCOPED_TRACE(what);
            const PartnerSeries s = qbx::testing::partner_series(c.periodicity, c.inputs, c.corr, c.noise, c.seed);
            ASSERT_NO_FATAL_FAILURE(run(s.x, s.y, c.periodicity, 2001, 0, detection));
            std::vector<int> delays;
            for (const PartnerInput& p : c.inputs) delays.push_back(p.delay);
            kept_without_effect += expect_found(delays, c.ls, c.se, what);
        }
    // Before: one of the four calls of the two inputs without effect kept its input (seed 11
    // with detection), none of the others.
    EXPECT_LE(kept_without_effect, 1);
}

// A case file of the folder: its inputs (history and future values) and the output's history.
struct CaseFile {
    std::vector<std::vector<double>> x;
    std::vector<double> y;
    int periodicity = 1, start_year = 0, future = 0;
};

CaseFile read_case(const std::string& name) {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/input_partners/" + name);
    CaseFile c;
    std::string line;
    std::getline(in, line);
    const auto columns = static_cast<size_t>(std::count(line.begin(), line.end(), ','));
    c.x.resize(columns - 2);
    for (bool first = true; std::getline(in, line); first = false) {
        std::vector<std::string> f;
        std::stringstream row(line);
        for (std::string v; std::getline(row, v, ',');) f.push_back(v);
        if (first) c.start_year = std::stoi(f[0]);
        c.periodicity = std::max(c.periodicity, std::stoi(f[1]));
        for (size_t j = 0; j + 2 < columns; ++j) c.x[j].push_back(std::stod(f[j + 2]));
        if (f.size() > columns && !f[columns].empty())
            c.y.push_back(std::stod(f[columns]));
        else
            ++c.future;
    }
    return c;
}

// The cases of the faults, as the host runs them.
TEST_F(InputPartnersCall, TheFoundCasesKeepTheirInputs) {
    struct Found {
        const char* file;
        bool detection;
        std::vector<int> delays;
        std::vector<Reference> ls;
        double se;
    };
    const std::vector<Found> found = {
        // XA at lag 6 with -0.316, s.e. 2.178.
        {"input_beside_walk_input.csv", false, {1, 2}, {{1.4235, 20.18}, {-2.9840, -116.49}}, 0.9320},
        // XB deleted, s.e. 1.929.
        {"inputs_correlated_pair.csv", false, {2, 5}, {{-2.1083, -28.72}, {-1.4569, -21.89}}, 0.8887},
        // XC deleted, s.e. 2.373 and 2.092.
        {"inputs_correlated_three.csv", false, {2, 0, 5}, {{3.0136, 28.12}, {-2.0059, -21.51}, {-1.9472, -21.05}},
         0.9442},
        {"inputs_correlated_three.csv", true, {2, 0, 5}, {{3.0136, 28.12}, {-2.0059, -21.51}, {-1.9472, -21.05}},
         0.9442},
        // XC lost, s.e. 3.28.
        {"inputs_correlated_walks.csv", false, {3, 0, 2}, {{5.0108, 149.28}, {3.0326, 81.22}, {2.9739, 102.61}},
         0.9928},
        // No input: a level shift at 21 and two seasonal pulses in its place, s.e. 1.266.
        {"input_replaced_by_level_shift.csv", true, {8}, {{-1.1464, -10.25}}, 0.9099},
    };
    for (const Found& f : found) {
        const std::string what = std::string(f.file) + (f.detection ? ", detection on" : ", detection off");
        SCOPED_TRACE(what);
        const CaseFile c = read_case(f.file);
        ASSERT_EQ(c.x.size(), f.delays.size());
        ASSERT_NO_FATAL_FAILURE(run(c.x, c.y, c.periodicity, c.start_year, c.future, f.detection));
        expect_found(f.delays, f.ls, f.se, what);
    }
}

}  // namespace
