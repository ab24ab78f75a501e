// Whole calls that bring a stored model: the host's model lines (method code 99) name an
// intervention input that the host does not send, which the set-up makes again from its name
// before the model is estimated and forecast; and the series' own model file "SALES.MOD"
// under the model-reuse switch "USEMOD.KVP".
//
// The series is the level-shift series of tests/fixtures/detection/ (make_series.R there); the
// reference values come from tests/fixtures/stored_model/refit.R.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/power_transform.h"
#include "model/model_file.h"
#include "model/stored_model.h"
#include "records/datset.h"
#include "records/model.h"
#include "runtime/clock.h"
#include "normals.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;

class StoredModelCall : public qbx::testing::CallTest {
protected:
    // A real of a model file, "(D12.4)": 0.2315 is "  0.2315D+00".
    static std::string d12(double v) {
        if (v == 0.0) return "  0.0000D+00";
        char e[32];
        std::snprintf(e, sizeof e, "%.3E", v);  // "-2.315E-01"
        std::string m(e), sign;
        if (m[0] == '-') sign = "-", m = m.substr(1);
        const int exponent = std::stoi(m.substr(m.find('E') + 1)) + 1;
        char out[32];
        std::snprintf(out, sizeof out, "%12s", (sign + "0." + m.substr(0, 1) + m.substr(2, 3) + "D" +
                                                (exponent < 0 ? "-" : "+") + (std::abs(exponent) < 10 ? "0" : "") +
                                                std::to_string(std::abs(exponent)))
                                                   .c_str());
        return out;
    }
    // "Y.MOD" in the single-series form: one autoregressive (AR true) or moving-average factor
    // with coefficients PARS at lags LAGS, and the constant that puts the equation at LEVEL.
    static std::string one_factor_model(bool ar, const std::vector<int>& lags, const std::vector<double>& pars,
                                        double level) {
        double gain = 1.0;
        if (ar)
            for (double p : pars) gain -= p;
        std::string t = "Y                     2000    1   12    1\n     1\n" + d12(level * gain) +
                        "\n  0.1000D+01  0.0000D+00\n" + (ar ? "     1     0     0\n" : "     0     0     1\n");
        char n[8];
        std::snprintf(n, sizeof n, "%6zu", lags.size());
        t += std::string(n) + "\n";
        for (int l : lags) {
            std::snprintf(n, sizeof n, "%6d", l);
            t += n;
        }
        t += "\n";
        for (double p : pars) t += d12(p);
        return t + "\n";
    }
    // 200 monthly values around 50 from January 2000.
    static HostCall around_fifty() {
        std::vector<double> y;
        std::mt19937 gen(70);
        std::normal_distribution<double> noise(0.0, 2.0);
        for (int t = 0; t < 200; ++t) y.push_back(std::round(1000.0 * (50.0 + noise(gen))) / 1000.0);
        HostCall h = qbx::testing::monthly_host(y);
        h.dataprop[2] = 2000;
        h.set_name(1, "Y");
        h.mode = 2;
        return h;
    }
    // The host's model lines: records of 612 characters, of which the engine takes 41.
    static void set_model_lines(HostCall& h, const std::vector<std::string>& lines) {
        for (std::size_t j = 0; j < lines.size(); ++j)
            lines[j].copy(h.modlines.data() + j * QBX_MODLINES_IN_REC, lines[j].size());
        h.modelp[1] = static_cast<int16_t>(lines.size());
    }
    // The fields after "CONSTANT" on the constant's row of the coefficient table
    // "EQUATION.CSV" in DIR: the coefficient, then the standard error, P and T values the
    // row shows ({coefficient, "NA"} for a constant no estimation of the call produced).
    static std::vector<std::string> constant_row(const qbx::testing::TempDir& dir) {
        for (const std::string& line : qbx::testing::file_lines(dir.file("EQUATION.CSV"))) {
            const auto at = line.find("CONSTANT");
            if (at == std::string::npos) continue;
            std::istringstream fields(line.substr(at + 8));
            std::vector<std::string> out;
            for (std::string f; fields >> f;) out.push_back(f);
            return out;
        }
        return {};
    }
    // Name K (from 1) of the series the host received, trimmed at its NUL or blanks.
    static std::string name(const HostCall& h, int k) {
        std::string s(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        s = s.substr(0, s.find('\0'));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

// The level-shift series alone, with the model lines of an AR(1) output and the level-shift
// input "I~L00073SALES" of gain 5: the host receives that input, 0 before row 73 and 1 from
// it; the estimates and forecasts are those of an independent fit of the same model.
// R 4.2 (refit.R): arima(y, c(1, 0, 0), xreg = d, method = "CSS") gives ar1 0.0741857270373 and
// d 5.1427922777617; its forecasts for 1961 run from 104.887945011 to 104.935170735.
TEST_F(StoredModelCall, InterventionOfTheModelLinesIsMadeFromItsName) {
    qbx::testing::write_first_forecast_profile(work.path(), "STORED", true);
    HostCall h = qbx::testing::monthly_host(qbx::testing::detection_fixture("uls"));
    h.mode = 2;
    h.set_name(1, "SALES");
    h.objectives[0] = 99;
    set_model_lines(h, {
                           "SALES                 1949    1   12    2",
                           "     1",
                           "  0.1000D+03",
                           "  0.1000D+01  0.0000D+00",
                           "     1     0     0     0",
                           "     1",
                           "     1",
                           "  0.3000D+00",
                           "I~L00073SALES",
                           "  0.1000D+01  0.0000D+00",
                           "     0     0     1     0",
                           "     1",
                           "     0",
                           "  0.5000D+01",
                       });
    ASSERT_EQ(h.call(), 0) << h.message();

    ASSERT_EQ(h.dataprop[0], 2);
    EXPECT_EQ(name(h, 1), "I~L00073SALES");
    EXPECT_EQ(h.datatype[0], 1);
    // The history rows of the input's block (the block leaves room for the forecast periods).
    ASSERT_GE(h.dataprop[4], 144);
    for (int t = 1; t <= 144; ++t) EXPECT_EQ(h.histdata[static_cast<size_t>(t - 1)], t >= 73 ? 1.0 : 0.0) << "row " << t;

    const qbx::ImmodelRecord& m = qbx::IMMODEL;
    ASSERT_EQ(m.IM_NF(1, 2), 1);
    ASSERT_EQ(m.IM_NPF(1, 2), 1);
    EXPECT_NEAR(m.IM_PAR(1, 2), 0.0741857270373, 0.02);
    EXPECT_NEAR(m.IM_PAR(1, 1), 5.1427922777617, 0.02);
    const double r[12] = {104.887945011, 104.931667261, 104.934910828, 104.935151454, 104.935169305, 104.935170629,
                          104.935170728, 104.935170735, 104.935170735, 104.935170735, 104.935170735, 104.935170735};
    for (int k = 1; k <= 12; ++k)
        EXPECT_NEAR(h.forecasts[static_cast<size_t>(k - 1)], r[k - 1], 0.01 * r[k - 1]) << "period " << k;
}

// The series' own model file under "USEMOD.KVP" with a settings file: a sound file is the
// call's model as it stands (not identified or estimated again) in every run mode; a file that
// cannot be a model ends the call with 2190, a model with more parameters than residuals with
// 2210 and a non-invertible one with 2414, and the run log says why; without the file the
// call models the series as it would without the switch. Without a settings file the series
// is identified afresh and the file is not read, even one of random bytes.
TEST_F(StoredModelCall, SeriesModelFileUnderTheReuseSwitch) {
    // Seasonal difference, AR(1) of 0.8 and a constant of 5 in the single-series form.
    const std::vector<std::string> stored = {
        "SALES                 1949    1   12    1",
        "     1",
        "  0.5000D+01",
        "  0.1000D+01  0.0000D+00",
        "     1     1     0",
        "    12",
        "     1",
        "     1",
        "  0.8000D+00",
    };
    std::string sound;
    for (const std::string& l : stored) sound += l + "\n";
    std::string power = sound;
    power.replace(power.find("  0.1000D+01  0.0000D+00"), 24, " -0.9900D+02  0.0000D+00");
    const std::string truncated = sound.substr(0, sound.find("    12\n"));
    // Models that cannot be forecast as they stand, each with a constant of 25: a
    // non-invertible MA(1) (its residuals grow as 2**t), an AR lag that leaves no residual of
    // the 144 observations, a lag 0 and a blank lag record (what no lag polynomial is), and a
    // lag no expansion holds.
    const auto model = [](const char* counts_and_lists) {
        return std::string("SALES                 1949    1   12    1\n     1\n  0.2500D+02\n  0.1000D+01  0.0000D+00\n") +
               counts_and_lists;
    };
    const std::string ma2 = model("     0     0     1\n     1\n     1\n  0.2000D+01\n");
    const std::string lag300 = model("     1     0     0\n     1\n   300\n  0.5000D+00\n");
    const std::string lag0 = model("     0     0     1\n     1\n     0\n  0.2000D+01\n");
    const std::string blank_lag = model("     0     0     1\n     1\n\n  0.2000D+01\n");
    const std::string lag30000 = model("     1     0     0\n     1\n 30000\n  0.5000D+00\n");
    std::string noise(600, ' ');
    std::mt19937 gen(50);
    for (char& c : noise) c = static_cast<char>(gen() & 0xFF);

    // The stored model's forecasts: w(t) = y(t) - y(t-12) = 5 + 0.8 w(t-1), rounded to whole
    // numbers as the series is.
    std::vector<double> y = qbx::testing::read_airline();
    for (int k = 1; k <= 12; ++k) {
        const size_t t = y.size();
        y.push_back(y[t - 12] + 5.0 + 0.8 * (y[t - 1] - y[t - 13]));
    }

    // The call's point forecasts.
    const auto point = [](const HostCall& h) {
        return std::vector<double>(h.forecasts.begin(), h.forecasts.begin() + h.modelp[0]);
    };
    // Calls without the switch, as the references of the calls that model the series afresh.
    std::vector<double> automatic[2];
    for (const bool settings : {false, true}) {
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        if (settings) qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
        HostCall h = qbx::testing::monthly_host();
        h.mode = 1;
        ASSERT_EQ(h.call(), 0) << h.message();
        automatic[settings] = point(h);
    }

    enum Expect { USED, REFUSED, AUTOMATIC };
    const struct {
        const char* what;
        int16_t mode;
        const std::string* file;  // null: no model file
        bool settings;
        Expect expect;
        const char* reason;
        int32_t code = qbx::ERR_MODEL_FILE;  // of a refusal
    } cases[] = {
        {"sound, mode 0", 0, &sound, true, USED, nullptr},
        {"sound, mode 1", 1, &sound, true, USED, nullptr},
        {"sound, mode 2", 2, &sound, true, USED, nullptr},
        {"sound, mode 4", 4, &sound, true, USED, nullptr},
        {"random bytes", 0, &noise, true, REFUSED, " REFUSED: "},
        {"truncated", 2, &truncated, true, REFUSED, " REFUSED: A RECORD IS MISSING OR HOLDS NO NUMBER"},
        {"power -99", 4, &power, true, REFUSED, " REFUSED: A POWER TRANSFORM OUTSIDE -2 TO 2"},
        {"non-invertible MA", 1, &ma2, true, REFUSED,
         " STORED MODEL REFUSED: MOVING-AVERAGE FACTOR 1 OF THE OUTPUT IS NOT INVERTIBLE", 2414},
        {"AR lag beyond the data", 2, &lag300, true, REFUSED,
         " STORED MODEL REFUSED: 2 PARAMETERS BUT 0 RESIDUALS: ITS LAGS TAKE 300 OF THE 144 OBSERVATIONS", 2210},
        {"lag 0", 4, &lag0, true, REFUSED,
         " REFUSED: A LAG OF THE OUTPUT'S AUTOREGRESSIVE OR MOVING-AVERAGE FACTORS IS 0"},
        {"blank lag", 0, &blank_lag, true, REFUSED, " REFUSED: A RECORD IS MISSING OR HOLDS NO NUMBER"},
        {"lag 30000", 1, &lag30000, true, REFUSED, " REFUSED: A LAG ABOVE 9999, BEYOND WHAT AN EXPANDED POLYNOMIAL HOLDS"},
        {"absent", 1, nullptr, true, AUTOMATIC, nullptr},
        {"no settings file", 1, &noise, false, AUTOMATIC, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::write_file(dir.file("USEMOD.KVP"), "");
        if (c.settings) qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
        if (c.file) std::ofstream(dir.file("SALES.MOD"), std::ios::binary) << *c.file;
        HostCall h = qbx::testing::monthly_host();
        h.mode = c.mode;
        const int16_t result = h.call();
        if (c.expect == REFUSED) {
            EXPECT_EQ(result, c.code);
            // A model file that cannot be read is named in the message (the copy the call
            // reads is "STARTMOD.123").
            const std::string named = " 2190 SALES.MOD MALFORMED (STARTMOD.123)";
            EXPECT_EQ(h.message(), c.code == qbx::ERR_MODEL_FILE ? named + std::string(60 - named.size(), ' ')
                                                                 : qbx::testing::message_row(c.code).substr(0, 60));
            EXPECT_NE(qbx::testing::read_file(dir.file("QUORBEX.TXT")).find(c.reason), std::string::npos);
            continue;
        }
        ASSERT_EQ(result, 0) << h.message();
        if (c.expect == AUTOMATIC) {
            EXPECT_EQ(point(h), automatic[c.settings]);
            // The series' files carry its name, as in a call without the switch.
            EXPECT_TRUE(std::filesystem::exists(dir.file("SALES.ACF")));
            EXPECT_FALSE(std::filesystem::exists(dir.file(".ACF")));
            // A model file the call does not use for want of a settings file is named in the run log.
            EXPECT_EQ(qbx::testing::read_file(dir.file("QUORBEX.TXT"))
                              .find(" USEMOD.KVP WITHOUT A SETTINGS FILE (ENGINE.KVP): THE STORED MODEL SALES.MOD IS "
                                    "NOT USED, THE SERIES IS MODELLED AFRESH") != std::string::npos,
                      c.file != nullptr);
            continue;
        }
        ASSERT_EQ(h.modelp[1], static_cast<int16_t>(stored.size()));
        for (size_t i = 0; i < stored.size(); ++i) {
            std::string line(h.modlines.data() + i * QBX_MODLINES_OUT_REC, stored[i].size());
            EXPECT_EQ(line, stored[i]) << "model line " << i + 1;
        }
        ASSERT_EQ(h.modelp[0], 12);
        for (int k = 1; k <= 12; ++k)
            EXPECT_NEAR(h.forecasts[static_cast<size_t>(k - 1)], y[143 + static_cast<size_t>(k)], 0.5) << "period " << k;
    }

    // No regular file under the model's name: a link to a sound model, a fifo (never opened:
    // the call would wait for a writer) and a directory are read as no stored model, which the
    // run log names.
    qbx::testing::TempDir elsewhere;
    qbx::testing::write_file(elsewhere.file("SALES.MOD"), sound);
    for (const char* kind : {"link", "fifo", "directory"}) {
        SCOPED_TRACE(kind);
        namespace fs = std::filesystem;
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::write_file(dir.file("USEMOD.KVP"), "");
        qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
        const std::string model = dir.file("SALES.MOD");
        if (kind[0] == 'l') fs::create_symlink(elsewhere.file("SALES.MOD"), model);
        if (kind[0] == 'f') {
            ASSERT_EQ(::mkfifo(model.c_str(), 0644), 0);
        }
        if (kind[0] == 'd') fs::create_directory(model);
        HostCall h = qbx::testing::monthly_host();
        h.mode = 1;
        ASSERT_EQ(h.call(), 0) << h.message();
        EXPECT_EQ(point(h), automatic[true]);
        EXPECT_NE(qbx::testing::read_file(dir.file("QUORBEX.TXT"))
                      .find(" USEMOD.KVP: SALES.MOD IS NOT A REGULAR FILE (A LINK, A FIFO OR A DIRECTORY): IT IS NOT "
                            "READ, THE SERIES IS MODELLED AFRESH"),
                  std::string::npos);
        EXPECT_TRUE(fs::exists(dir.file("SALES.ACF")));
    }
}

// A stored factor of any lags and any count of coefficients is checked by the roots of its
// polynomial: a model used as it stands whose factor has a root inside the unit circle is
// refused with 2414 (its forecasts once ran to 1e25 for a moving average at lags 1-4 and to
// 110 for data at 50 with an autoregression at lags 1 and 12), and one whose roots all lie
// outside forecasts near the data. Each pair of coefficients puts the largest reciprocal root
// of the factor (in B**12 for lags 12 and 24) at 0.970 and 1.030, from python3 with numpy:
// max(abs(numpy.roots([1, -p1, ...]))) over the polynomial's terms, e.g. lags 1 and 13 with
// 0.6054 each: 1.0300026.
TEST_F(StoredModelCall, StoredFactorsOfAnyLagsAreCheckedByTheirRoots) {
    const struct {
        std::vector<int> lags;
        std::vector<double> inside, outside;
    } shapes[] = {
        {{1, 2, 3, 4}, {0.2315, 0.2315, 0.2315, 0.2315}, {0.269, 0.269, 0.269, 0.269}},
        {{1, 7}, {0.3634, -0.5451}, {0.4874, -0.7312}},
        {{1, 12}, {0.4045, 0.4045}, {0.598, 0.598}},
        {{1, 13}, {0.3973, 0.3973}, {0.6054, 0.6054}},
        {{2, 5, 7}, {0.2886, 0.2886, 0.2886}, {0.3819, 0.3819, 0.3819}},
        {{12, 24}, {0.9409, -0.9409}, {1.0609, -1.0609}},
    };
    for (const auto& shape : shapes) {
        for (const bool ar : {true, false}) {
            for (const bool inside : {true, false}) {
                SCOPED_TRACE(std::string(ar ? "AR" : "MA") + " lags from " + std::to_string(shape.lags[0]) + " to " +
                             std::to_string(shape.lags.back()) + (inside ? ", inside" : ", outside"));
                qbx::testing::TempDir dir;
                qbx::testing_hooks::set_call_directory(dir.path());
                qbx::testing::write_file(dir.file("USEMOD.KVP"), "");
                qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
                qbx::testing::write_file(dir.file("Y.MOD"),
                                         one_factor_model(ar, shape.lags, inside ? shape.inside : shape.outside, 50.0));
                HostCall h = around_fifty();
                const int16_t result = h.call();
                if (!inside) {
                    EXPECT_EQ(result, 2414);
                    EXPECT_NE(qbx::testing::read_file(dir.file("QUORBEX.TXT"))
                                  .find(ar ? "AUTOREGRESSIVE FACTOR 1 OF THE OUTPUT IS EXPLOSIVE"
                                           : "MOVING-AVERAGE FACTOR 1 OF THE OUTPUT IS NOT INVERTIBLE"),
                              std::string::npos);
                    continue;
                }
                ASSERT_EQ(result, 0) << h.message();
                ASSERT_EQ(h.modelp[0], 12);
                // Within 12 of the level (the data's noise has a standard deviation of 2, which a
                // factor near the circle carries on; the refused ones once gave 1e25 and 110).
                for (int k = 0; k < 12; ++k) EXPECT_NEAR(h.forecasts[static_cast<size_t>(k)], 50.0, 12.0) << "period " << k + 1;
            }
        }
    }
}

// The seed the host gives ("SEED.KVP") is the seed of the stored model's simulated limits
// even where the settings file asks for one from the clock (its line 4 is 0): two calls at
// different times give the same limits. (The clock's seed once replaced the host's, and three
// calls gave 46.29..54.76, 46.17..54.29 and 46.16..54.97.)
TEST_F(StoredModelCall, HostSeedRepeatsTheStoredModelsLimits) {
    std::vector<double> got[2];
    for (int run = 0; run < 2; ++run) {
        qbx::clock_fix({2024, 5, 17, 9 + run, 30 + 7 * run, 15 + 11 * run});
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::write_file(dir.file("USEMOD.KVP"), "");
        qbx::testing::write_file(dir.file("SEED.KVP"), "1\n");
        qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
        qbx::testing::write_file(dir.file("Y.MOD"), one_factor_model(true, {1}, {0.5}, 50.0));
        HostCall h = around_fifty();
        ASSERT_EQ(h.call(), 0) << h.message();
        ASSERT_EQ(h.modelp[0], 12);
        got[run].assign(h.forecasts.begin(), h.forecasts.begin() + h.modelp[7]);  // MODELP(8) values
    }
    ASSERT_EQ(got[0].size(), 36u);
    EXPECT_EQ(got[0], got[1]);
}

// The 200 monthly values around 50 of tests/fixtures/stored_model/power_models.py: an AR(1)
// of 0.5 about 50 with deterministic shocks from -2 to 2.
std::vector<double> series_at_50() {
    std::vector<double> y;
    double prev = 50.0;
    for (int t = 1; t <= 200; ++t) {
        prev = 50.0 + 0.5 * (prev - 50.0) + static_cast<double>((7919 * t) % 101 - 50) / 25.0;
        y.push_back(prev);
    }
    return y;
}

// Period K (from 1) of block B of FORECASTS (0 forecasts, 1 lower, 2 upper limits).
double fc(const HostCall& h, int b, int k) { return h.forecasts[static_cast<size_t>(b * h.modelp[0] + k - 1)]; }

// A stored model with a power transform used as it stands is filtered on that power and its
// forecasts and limits are taken back through it, as those of an estimated model are: the
// files' AR(1) of 0.5 with the square, the square root and the logarithm, each with the
// constant that holds the level at 50, forecast the series at 50 as an independent filter of
// the same model does, with ordered limits (before, the raw series went through the
// transformed model: 8.99e11 for the log, a lower limit above the forecast). A series that
// the power cannot take (a 0 under the log, a negative value under the square root or the
// square) ends the call with 2470 and the value in the run log; the estimation would drop the
// power, a model used as it stands cannot.
// References: /usr/bin/python3 tests/fixtures/stored_model/power_models.py (numpy).
TEST_F(StoredModelCall, StoredPowerTransformAppliedToTheSeries) {
    const auto model = [](const char* power, const char* constant) {
        return std::string("Y                     2000    1   12    1\n     1\n") + constant + "\n" + power +
               "  0.0000D+00\n     1     0     0\n     1\n     1\n  0.5000D+00\n";
    };
    const struct {
        const char* what;
        std::string file;
        bool refused;   // a value the power cannot take is put at observation 17
        double bad;     // that value
        double ref[3];  // period 1: forecast, lower and upper limit (90%)
    } cases[] = {
        {"square", model("  0.2000D+01", "  0.1250D+04"), false, 0.0, {49.727204010847935, 47.735955398666206, 51.64172924728153}},
        {"root", model("  0.5000D+00", "  0.3536D+01"), false, 0.0, {49.73264911036928, 47.82242292467229, 51.68028302729936}},
        {"log", model("  0.0000D+00", "  0.1956D+01"), false, 0.0, {49.72512722648501, 47.84006830417303, 51.684463783979176}},
        {"log of 0", model("  0.0000D+00", "  0.1956D+01"), true, 0.0, {}},
        {"root of -3", model("  0.5000D+00", "  0.3536D+01"), true, -3.0, {}},
        {"square of -3", model("  0.2000D+01", "  0.1250D+04"), true, -3.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::write_file(dir.file("USEMOD.KVP"), "");
        qbx::testing::write_file(dir.file("NOSIM.KVP"), "");
        qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
        qbx::testing::write_file(dir.file("Y.MOD"), c.file);
        std::vector<double> y = series_at_50();
        if (c.refused) y[16] = c.bad;
        HostCall h = qbx::testing::monthly_host(y);
        h.mode = 2;
        h.set_name(1, "Y");
        const int16_t result = h.call();
        if (c.refused) {
            EXPECT_EQ(result, qbx::ERR_POWER_DATA);
            EXPECT_EQ(h.message(), qbx::testing::message_row(qbx::ERR_POWER_DATA).substr(0, 60));
            const std::string log = qbx::testing::read_file(dir.file("QUORBEX.TXT"));
            EXPECT_NE(log.find(" STORED MODEL REFUSED: ITS "), std::string::npos);
            EXPECT_NE(log.find(" CANNOT TAKE THE OUTPUT'S VALUE " + std::string(c.bad < 0 ? "-3.000" : "0.000") +
                               " AT OBSERVATION 17"),
                      std::string::npos);
            continue;
        }
        ASSERT_EQ(result, 0) << h.message();
        ASSERT_EQ(h.modelp[0], 12);
        for (int b = 0; b < 3; ++b) EXPECT_NEAR(fc(h, b, 1), c.ref[b], 1e-5 * c.ref[b]) << "block " << b;
        for (int k = 1; k <= 12; ++k) {
            EXPECT_NEAR(fc(h, 0, k), 50.0, 1.0) << "period " << k;
            EXPECT_LT(fc(h, 1, k), fc(h, 0, k)) << "period " << k;
            EXPECT_LT(fc(h, 0, k), fc(h, 2, k)) << "period " << k;
        }
    }
}

// A model estimated on a power transform from the settings (the log, and the square, which
// the model files once refused although the engine wrote it), saved by "SAVEMOD.KVP" and used
// as it stands on the same data gives the estimating call's forecasts and limits (without
// simulation) within what the file's four significant digits move them: a half unit in the
// fourth digit of the constant (about 2 for the log, 1250 for the square) and of the AR
// coefficient times the transformed level moves the forecasts by at most 7e-4 of themselves.
TEST_F(StoredModelCall, PowerTransformedModelSavedAndUsedAsItStands) {
    const struct {
        const char* lambda;     // the settings' lambda field
        const char* power;      // the power record the file holds
    } cases[] = {{"   0", "  0.0000D+00  0.0000D+00"}, {"   2", "  0.2000D+01  0.0000D+00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lambda);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        const std::string settings =
            qbx::testing::settings_file("  90", {{30, "   1"}, {31, c.lambda}, {32, "   1"}});
        qbx::testing::write_file(dir.file("NOSIM.KVP"), "");
        std::vector<double> out[2];
        for (const char* road : {"SAVEMOD.KVP", "USEMOD.KVP"}) {
            SCOPED_TRACE(road);
            qbx::testing::write_file(dir.file("ENGINE.KVP"), settings);
            qbx::testing::write_file(dir.file(road), "");
            HostCall h = qbx::testing::monthly_host(series_at_50());
            h.mode = 2;
            h.set_name(1, "Y");
            ASSERT_EQ(h.call(), 0) << h.message();
            ASSERT_EQ(h.modelp[0], 12);
            out[road[0] == 'U'].assign(h.forecasts.begin(), h.forecasts.begin() + 36);
            std::filesystem::remove(dir.file(road));
            if (road[0] == 'S') {
                const std::vector<std::string> file = qbx::testing::file_lines(dir.file("Y.MOD"));
                ASSERT_GE(file.size(), 4u);
                EXPECT_EQ(file[3], c.power);
            }
        }
        for (int i = 0; i < 36; ++i) EXPECT_NEAR(out[1][i], out[0][i], 7e-4 * out[0][i]) << "value " << i;
    }
}

// 96 monthly values of an AR(1) of PHI about 100, the shocks 2 z of qbx::testing::Normals(SEED).
std::vector<double> ar1_about_100(int seed, double phi) {
    qbx::testing::Normals z(seed);
    std::vector<double> y;
    double e = 0.0;
    for (int t = 0; t < 96; ++t) {
        e = phi * e + 2.0 * z.next();
        y.push_back(100.0 + e);
    }
    return y;
}

// The forecast blocks (36 values: points, lower and upper limits) of two calls in one directory,
// both in mode 2 without simulation: one that saves Y's model ("SAVEMOD.KVP", without variance
// weights, FORECONF.KVP holding SAVING_LEVEL when it is not empty), then one that uses it as it
// stands ("USEMOD.KVP" with a settings file at REUSE_LEVEL). MODEL_FILE receives "Y.MOD" as the
// first call left it.
std::array<std::vector<double>, 2> saved_and_reused(const std::vector<double>& y, const std::string& saving_level,
                                                    const std::string& reuse_level, std::string& model_file) {
    qbx::testing::TempDir dir;
    qbx::testing_hooks::set_call_directory(dir.path());
    std::array<std::vector<double>, 2> out;
    for (const bool reuse : {false, true}) {
        for (const char* f : {"SAVEMOD.KVP", "NOVARCON.KVP", "FORECONF.KVP", "USEMOD.KVP", "ENGINE.KVP"})
            std::filesystem::remove(dir.file(f));
        qbx::testing::write_file(dir.file("NOSIM.KVP"), "");
        qbx::testing::write_file(dir.file("SEED.KVP"), "1\n");
        if (reuse) {
            qbx::testing::write_file(dir.file("USEMOD.KVP"), "");
            qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file(reuse_level));
        } else {
            qbx::testing::write_file(dir.file("SAVEMOD.KVP"), "");
            qbx::testing::write_file(dir.file("NOVARCON.KVP"), "");
            if (!saving_level.empty()) qbx::testing::write_file(dir.file("FORECONF.KVP"), saving_level + "\n");
        }
        HostCall h = qbx::testing::monthly_host(y);
        h.mode = 2;
        h.set_name(1, "Y");
        EXPECT_EQ(h.call(), 0) << h.message();
        EXPECT_EQ(h.modelp[0], 12);
        out[reuse].assign(h.forecasts.begin(), h.forecasts.begin() + 36);
        if (!reuse) model_file = qbx::testing::read_file(dir.file("Y.MOD"));
    }
    qbx::testing_hooks::set_call_directory("");
    return out;
}

// A model with interventions saved by "SAVEMOD.KVP" (the default road, at 90 %, without
// simulation or variance weights) and used as it stands under "USEMOD.KVP" with a settings
// file at 90 % gives the saving call's limits within 10 % in every period: its error variance
// comes from its own residuals. The airline passengers' model holds pulses and a level shift,
// and 96 monthly values of an AR(1) of 0.5 about 100 with 12 added every 12th month from month
// 41 a seasonal pulse. Before, the reused model took the data less their mean as its residuals:
// limits 14 times too wide for the airline (240 and 649 around 445 at 90 %), 2.2 times for the
// seasonal pulse.
TEST_F(StoredModelCall, ReusedModelWithInterventionsKeepsTheSavingCallsLimits) {
    std::vector<double> seasonal = ar1_about_100(41, 0.5);
    for (int t = 40; t < 96; t += 12) seasonal[static_cast<size_t>(t)] += 12.0;
    for (const std::vector<double>& y : {qbx::testing::read_airline(), seasonal}) {
        SCOPED_TRACE(y.size());
        std::string model;
        const std::array<std::vector<double>, 2> out = saved_and_reused(y, "90", "  90", model);
        ASSERT_NE(model.find("I~"), std::string::npos);
        for (int k = 0; k < 12; ++k) {
            const double saved = out[0][24 + k] - out[0][12 + k], reused = out[1][24 + k] - out[1][12 + k];
            EXPECT_NEAR(reused / saved, 1.0, 0.1) << "period " << k + 1;
        }
    }
}

// A model saved on the default road (95 %, the t quantile of the series' length for the limits
// of its psi weights) and used as it stands with a settings file at 95 % gives the saving
// call's limits: the same multiplier, R's qt(0.975, 96) = 1.98498 for 96 values, where the
// reused model once took the settings' normal 1.95996 (widths 0.9874 of the saving call's).
// Within what the 4 significant digits of the model file's coefficients move them (1e-3).
TEST_F(StoredModelCall, ReusedModelTakesTheSavingCallsQuantile) {
    std::string model;
    const std::array<std::vector<double>, 2> out = saved_and_reused(ar1_about_100(52, 0.6), "", "  95", model);
    ASSERT_FALSE(model.empty());
    for (int k = 0; k < 12; ++k) {
        const double saved = out[0][24 + k] - out[0][12 + k], reused = out[1][24 + k] - out[1][12 + k];
        EXPECT_NEAR(reused / saved, 1.0, 1e-3) << "period " << k + 1;
    }
}

// A stored power model used as it stands, about 117: the series is put on the model's power
// whatever the settings file's iteration limit, and the fit comes back on the data's scale.
// With MAXIT 0 the estimation step was skipped, and with it the transform: the untransformed
// series went through the transformed model (6.165e50, exp(117), for the log; 13715.8 for the
// root, 10.84 for the square). With either limit the call returned the statistics of the
// transformed residuals (a residual standard error of 0.0100 for the log) and neither FIT nor
// RESIDUALS (MODELP(5) and (6) 0), where the estimating road returns them on the data's
// scale: the fitted value is the model's one-step forecast taken back, and STATISTICS(9),
// (2) and (10) come from the actual less it.
// References: /usr/bin/python3 tests/fixtures/stored_model/power_models.py (numpy).
TEST_F(StoredModelCall, StoredPowerModelForecastsAndFitsOnTheDataScale) {
    const auto model = [](const char* power, const char* constant) {
        return std::string("Y                     2000    1   12    1\n     1\n") + constant + "\n" + power +
               "  0.0000D+00\n     1     0     0\n     1\n     1\n  0.5000D+00\n";
    };
    const struct {
        const char* what;
        std::string file;
        double lambda;
        double forecast, rss, se;  // period 1, the residual sum of squares and standard error
    } cases[] = {
        {"square", model("  0.2000D+01", "  0.6845D+04"), 2.0, 116.72891387686967, 270.5511134457795, 1.171902686154503},
        {"root", model("  0.5000D+00", "  0.5408D+01"), 0.5, 116.7192275179185, 270.4018215397489, 1.171579309684997},
        {"log", model("  0.0000D+00", "  0.2381D+01"), 0.0, 116.71598015566751, 270.3569217573357, 1.1714820362279355},
    };
    std::vector<double> y = series_at_50();
    for (double& v : y) v += 67.0;
    for (const auto& c : cases) {
        for (const char* maxit : {"   0", "  10"}) {
            SCOPED_TRACE(std::string(c.what) + ", MAXIT" + maxit);
            qbx::testing::TempDir dir;
            qbx::testing_hooks::set_call_directory(dir.path());
            qbx::testing::write_file(dir.file("USEMOD.KVP"), "");
            qbx::testing::write_file(dir.file("NOSIM.KVP"), "");
            qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file("  90", {{16, maxit}}));
            qbx::testing::write_file(dir.file("Y.MOD"), c.file);
            HostCall h = qbx::testing::monthly_host(y);
            h.mode = 2;
            h.set_name(1, "Y");
            ASSERT_EQ(h.call(), 0) << h.message();
            ASSERT_EQ(h.modelp[0], 12);
            EXPECT_NEAR(fc(h, 0, 1), c.forecast, 1e-7 * c.forecast);
            ASSERT_EQ(h.modelp[4], 200);
            ASSERT_EQ(h.modelp[5], 200);
            EXPECT_EQ(h.statistics[9], 197.0);
            EXPECT_NEAR(h.statistics[8], c.rss, 1e-6 * c.rss);
            EXPECT_NEAR(h.statistics[1], c.se, 1e-6 * c.se);
            double rss = 0.0;
            for (int t = 2; t <= 200; ++t) {
                const double f = h.fit[static_cast<size_t>(t - 1)], e = h.residuals[static_cast<size_t>(t - 1)];
                EXPECT_NEAR(f + e, y[static_cast<size_t>(t - 1)], 1e-9 * y[static_cast<size_t>(t - 1)]) << t;
                rss += e * e;
            }
            EXPECT_NEAR(rss, c.rss, 1e-6 * c.rss);
            // The fitted value of the last observation: the model's one-step forecast from the
            // one before it, taken back.
            const auto power = [&](double v) { return c.lambda == 0.0 ? std::log(v) : std::pow(v, c.lambda); };
            const auto back = [&](double v) { return c.lambda == 0.0 ? std::exp(v) : std::pow(v, 1.0 / c.lambda); };
            const double constant = std::stod(c.file.substr(c.file.find("\n     1\n") + 8, 12).replace(8, 1, "E"));
            EXPECT_NEAR(h.fit[199], back(constant + 0.5 * power(y[198])), 1e-9 * y[199]);
        }
    }
}

// A stored model with the engine's own trend input "TIME" (method code 8: the output on TIME;
// 9: the same with an AR(1) of the noise), saved by one call and used as it stands by the
// next under "USEMOD.KVP" with the settings file: the data hold no TIME, so the set-up makes
// it again from its name (1, 2, 3, ... from the first observation, forecast rows included),
// as it makes the interventions, and the stored model forecasts as the call that saved it did,
// to the four digits the model file keeps. The trend was once dropped from the model, which
// then forecast 0 for every period with result 0. An annual series of a collection (N0154,
// 37 values from 1947) and 30 annual values of a trend with a cycle.
TEST_F(StoredModelCall, EngineTrendOfAStoredModelIsMadeAgain) {
    std::vector<double> cycle;
    for (int t = 1; t <= 30; ++t) cycle.push_back(std::round(10.0 * (200.0 + 12.0 * t + 15.0 * std::sin(1.3 * t))) / 10.0);
    const struct {
        const char* what;
        int16_t method;
        std::vector<double> y;
    } cases[] = {
        {"method 8, N0154", 8, {1041,   898,    854,  609.5,  745.5,  783,    765,    816.5, 879,    966.5,
                                878.5,  614.5,  552,  704.5,  488.5,  532,    491,    794.5, 1190.5, 1025.5,
                                725,    1259,   1182, 765.5,  794.5,  1063.5, 2196.5, 4614.5, 3062,  2392,
                                3011,   2664,   3286.5, 4529, 5543,   2795,   2327.5}},
        {"method 9, trend and cycle", 9, cycle},
    };
    const auto call = [](const qbx::testing::TempDir& dir, const std::vector<double>& y, int16_t method) {
        qbx::testing_hooks::set_call_directory(dir.path());
        HostCall h = qbx::testing::monthly_host(y);
        h.dataprop[1] = 1;  // annual, from 1947
        h.dataprop[2] = 1947;
        h.set_name(1, "VALUE");
        h.objectives[0] = method;
        h.mode = 1;
        h.call();
        return h;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qbx::testing::TempDir saving, using_it;
        for (const char* f : {"NOVARCON.KVP", "NOINT.KVP", "SAVEMOD.KVP"}) qbx::testing::write_file(saving.file(f), "");
        const HostCall first = call(saving, c.y, c.method);
        ASSERT_EQ(first.iresult, 0) << first.message();
        ASSERT_TRUE(std::filesystem::exists(saving.file("VALUE.MOD")));
        ASSERT_NE(qbx::testing::read_file(saving.file("VALUE.MOD")).find("TIME"), std::string::npos);
        std::filesystem::copy_file(saving.file("VALUE.MOD"), using_it.file("VALUE.MOD"));
        qbx::testing::write_file(using_it.file("ENGINE.KVP"), qbx::testing::settings_file());
        for (const char* f : {"NOVARCON.KVP", "NOINT.KVP", "USEMOD.KVP"}) qbx::testing::write_file(using_it.file(f), "");
        const HostCall second = call(using_it, c.y, 199);
        ASSERT_EQ(second.iresult, 0) << second.message();
        EXPECT_NE(qbx::testing::read_file(using_it.file("EQUATION.TXT")).find("TIME"), std::string::npos);
        // The model file holds no standard errors and the call estimates nothing: the constant
        // has none, nor a T value (it once showed the one of the input's baseline model).
        EXPECT_EQ(constant_row(using_it).size(), 2u);
        EXPECT_EQ(constant_row(using_it).back(), "NA");
        ASSERT_EQ(second.modelp[0], 12);
        for (int k = 0; k < 12; ++k) {
            const double f = first.forecasts[static_cast<size_t>(k)];
            EXPECT_NEAR(second.forecasts[static_cast<size_t>(k)], f, 2e-3 * std::fabs(f)) << "period " << k + 1;
        }
        qbx::testing_hooks::set_call_directory(work.path());
    }
}

// The other inputs the engine makes itself, in a stored model used as it stands under
// "USEMOD.KVP" (method code 199, with the settings file), the data holding the output alone:
// the Fourier model's inputs ("TRIGS02" the sine of the first harmonic, "TRIGC03" the cosine
// of the second), the month effects of dated daily data ("MONTH_EFF05", May) and the holidays
// and long weekends of the call's country calendar "ROS01.HLD" are made again from their
// names, so the model forecasts its constant plus each input's weight times its value (a
// holiday with a lead of 1 on the day before it); an input made from what this call does not
// have (the week of the month, a holiday without its calendar or of data that are not daily,
// a month effect of data that are not daily) refuses the model with 2458. A column of the
// data named as a holiday stays the input's. The check of the stored model once dropped each
// of them from the model without a word: the Fourier model then forecast a straight line, the
// daily model lost its months and holidays, and a monthly series with a dated name got daily
// month effects, with result 0.
// Interventions are counted from the model file's start (its header), the start of the saving
// call's data: after a parameter break that is the break, later than the series' first
// observation. On data that start elsewhere each is made again at the date the saving call
// found it (and named so), and one before the data's first observation refuses the model
// (2458). They were once made at the same observation number from the data's start: a pulse
// found at 1958/2 by a call cut at 1955/10 came back at 1951/5. References (hand, checked
// with numpy): /usr/bin/python3 -c 'import numpy as np; t=np.arange(1,61);
//   print(100+2.5*((t-8)%12==0), 100+0.5*np.where(t>=43,t-42,0))'
// gives the seasonal pulse's forecasts (2.5 at period 8 only, row 56) and the local trend's
// (103.5 + 0.5 (k - 1) for period k, the trend 1 at row 43).
// Daily data are dated by their names, and every daily model file's header reads "1 1 7": the
// distance of the starts is the days from the data's first day to the header name's date
// (moved by the header's period after a parameter break). A day-of-week dummy from a model
// that began on another weekday refuses the model (2458); from one whole weeks away, or whose
// break falls on the data's first day, it stays on its weekday; interventions and the trend
// move by the days. The distance once came from the "1 1 7" alone: a Friday effect saved from
// Monday 1 January came back on the Sundays of data from Wednesday 31 January, with result 0.
TEST_F(StoredModelCall, EngineInputsOfAStoredModelAreMadeAgainOrRefused) {
    // Forecasts of 100 + 2.5 sin(2 pi t / 12) - 1.5 cos(4 pi t / 12), t = 49 .. 60:
    // /usr/bin/python3 -c 'import numpy as np; t=np.arange(49,61);
    //   print(100+2.5*np.sin(2*np.pi*t/12)-1.5*np.cos(4*np.pi*t/12))'
    const std::vector<double> fourier = {100.500000, 102.915064, 104.000000, 102.915064, 100.500000, 98.500000,
                                         98.000000,  98.584936,  99.000000,  98.584936,  98.000000,  98.500000};
    // 100 days from Wednesday 4 January 2012 (day 40912) end on 12 April; of the 30 days
    // forecast, 13 April to 12 May, the last 12 are in May (periods 19 to 30).
    std::vector<double> may(30, 100.0);
    for (int k = 18; k < 30; ++k) may[static_cast<size_t>(k)] = 102.5;
    // The calendar: G_FREEDOM on Fridays 6 January (row 3) and 27 April (period 15), so that
    // its long weekend is periods 15 to 18; G_WORKERSDAY on Tuesday 1 May (period 19); HOL_A
    // on Monday 7 May (period 25), whose long weekend is periods 22 to 25. With G_WORKERSDAY
    // 2.5, LONGWEEKEND 1.5 and HOL_A 4.0 at lead 1 (period 24):
    // /usr/bin/python3 -c 'import numpy as np; p=np.arange(1,31);
    //   lw=((p>=15)&(p<=18))|((p>=22)&(p<=25)); print(100+2.5*(p==19)+1.5*lw+4.0*(p==24))'
    const std::vector<qbx::testing::Hol> calendar = {
        {"G_FREEDOM", {40914, 41026}}, {"G_WORKERSDAY", {41030}}, {"HOL_A", {41036}}};
    std::vector<double> holidays(30, 100.0), column(30, 100.0);
    for (int p : {15, 16, 17, 18, 22, 23, 24, 25})
        holidays[static_cast<size_t>(p - 1)] = column[static_cast<size_t>(p - 1)] = 101.5;
    holidays[18] += 2.5;
    holidays[23] += 4.0;
    // With G_WORKERSDAY a column of the data, 1 on period 3 alone: 100 + 2.5 (p == 3) + 1.5 lw.
    column[2] += 2.5;
    struct Input {
        std::string name, weight;  // the weight "(D12.4)"
        int lead = 0;
    };
    const std::vector<Input> holiday_model = {{"G_WORKERSDAY", "  0.2500D+01"}, {"LONGWEEKEND", "  0.1500D+01"},
                                              {"HOL_A", "  0.4000D+01", 1}};
    // Weekly data from the week of Monday 2 January 2012 (day 40910): G_FREEDOM in weeks 1 and
    // 17, HOL_A (a Monday) in week 19:
    // /usr/bin/python3 -c 'import datetime as d; o=d.date(1899,12,30); s=d.date(2012,1,2);
    //   print([((o+d.timedelta(x))-s).days//7+1 for x in (40914,41026,41036)])'
    const std::vector<Input> weekly_model = {
        {"G_FREEDOM", "  0.2500D+01"}, {"HOL_A", "  0.4000D+01"}, {"LONGWEEKEND", "  0.1500D+01"}};
    enum Files { NONE, CALENDAR, CALENDAR_AND_COLUMN, EMPTY_CALENDAR, MALFORMED_CALENDAR };
    enum Build { BOTH, CURRENT, EARLIER };
    const std::vector<double> flat(12, 100.0);
    std::vector<double> trend;
    for (int k = 1; k <= 12; ++k) trend.push_back(103.5 + 0.5 * (k - 1));
    const char* outside = " STORED MODEL REFUSED: ITS INPUT I~P00005Y FALLS OUTSIDE THE DATA'S OBSERVATIONS";
    // The trend and the Fourier inputs count from the model's start: TIME = t - 12 for a model
    // from 2001/1, the sine at t - 3 for one from 2000/4, t = 49 .. 60:
    // /usr/bin/python3 -c 'import numpy as np; t=np.arange(49,61);
    //   print(100+0.5*(t-12)); print(np.round(100+2.5*np.sin(2*np.pi*(t-3)/12),6))'
    std::vector<double> time_from_2001;
    for (int k = 1; k <= 12; ++k) time_from_2001.push_back(118.5 + 0.5 * (k - 1));
    const std::vector<double> sine_from_april = {97.834936, 98.75,  100.0, 101.25, 102.165064, 102.5,
                                                 102.165064, 101.25, 100.0, 98.75,  97.834936,  97.5};
    // A dummy of the first month (t mod 12 = 1) from a model a year later: period 1 (t = 49).
    std::vector<double> first_month(12, 100.0);
    first_month[0] = 102.5;
    // Daily data from Wednesday 4 January 2012, forecast from Friday 13 April (t = 101): the
    // dummy of day 3 of the week (t mod 7 = 3) falls on the Fridays, periods 1, 8, 15, 22, 29.
    std::vector<double> fridays(30, 100.0);
    for (int k = 1; k <= 30; k += 7) fridays[static_cast<size_t>(k - 1)] = 102.5;
    // TIME = t - 4 for a model from Sunday 8 January: 100 + 0.5 (96 + k) for period k.
    std::vector<double> time_from_day5;
    for (int k = 1; k <= 30; ++k) time_from_day5.push_back(148.0 + 0.5 * k);
    const struct {
        const char* what;
        const char* output;  // the output's name, and "<name>.MOD" the model's file
        int16_t periodicity;
        std::vector<Input> inputs;
        Files files;  // the calendar file; the first input a column of the data
        int32_t result;
        std::vector<double> expect;                       // forecasts
        const char* start = "2000    1   12";             // the header's year, period and periodicity
        const char* named = nullptr;                      // the first input's name in the call's equation
        std::vector<std::pair<int, double>> fitted = {};  // fitted values at rows
        const char* refusal = nullptr;                    // the run log's line of a refusal
        Build build = BOTH;                               // the build the case is for
        const char* header = nullptr;                     // the header's name, when not the output's
    } cases[] = {
        {"Fourier", "Y", 12, {{"TRIGS02", "  0.2500D+01"}, {"TRIGC03", " -0.1500D+01"}}, NONE, 0, fourier},
        {"month effect", "__010412Y", 7, {{"MONTH_EFF05", "  0.2500D+01"}}, NONE, 0, may},
        {"holidays and a long weekend", "__010412Y", 7, holiday_model, CALENDAR, 0, holidays},
        {"holiday column of the data", "__010412Y", 7, {holiday_model[0], holiday_model[1]}, CALENDAR_AND_COLUMN, 0,
         column},
        {"holidays without the calendar", "__010412Y", 7, holiday_model, NONE, qbx::ERR_NO_INPUT_SOURCE, {}},
        {"holidays of an empty calendar", "__010412Y", 7, {{"LONGWEEKEND", "  0.2500D+01"}}, EMPTY_CALENDAR,
         qbx::ERR_NO_INPUT_SOURCE, {}},
        // No holiday step makes holidays for monthly data: such names are the user's inputs,
        // and left out when the data lack them.
        {"holiday names of monthly data",
         "Y",
         12,
         {{"M_XMASPROMO", "  0.2500D+01"}, {"HOL_A", "  0.2500D+01"}, {"LONGWEEKEND", "  0.2500D+01"}},
         CALENDAR,
         0,
         flat},
        // The user's inputs beside a calendar without its index: left out, one refusal line.
        {"user inputs and a malformed calendar", "__010412Y", 7, {{"USER1", "  0.2500D+01"}, {"USER2", "  0.2500D+01"}},
         MALFORMED_CALENDAR, 0, std::vector<double>(30, 100.0)},
        {"fixed-day name of daily data", "__010412Y", 7, {{"FIXDAY15", "  0.2500D+01"}}, NONE, 0,
         std::vector<double>(30, 100.0)},
        {"weekly holidays, current build", "__010412Y", 52, weekly_model, CALENDAR, 0, flat, "2012    1   52", nullptr,
         {{1, 100.0}, {17, 100.0}, {19, 100.0}}, nullptr, CURRENT},
        {"weekly holidays, earlier build", "__010412Y", 52, weekly_model, CALENDAR, 0, flat, "2012    1   52",
         "G_FREEDOM", {{1, 102.5}, {16, 100.0}, {17, 102.5}, {18, 100.0}, {19, 104.0}}, nullptr, EARLIER},
        {"weekly holiday the calendar lacks", "__010412Y", 52, {{"M_CHRISTMAS", "  0.2500D+01"}}, CALENDAR,
         qbx::ERR_NO_INPUT_SOURCE, {}, "2012    1   52", nullptr, {}, nullptr, EARLIER},
        {"month effect of monthly data", "__010412Y", 12, {{"MONTH_EFF05", "  0.2500D+01"}}, NONE,
         qbx::ERR_NO_INPUT_SOURCE, {}},
        {"week of the month", "__010412Y", 7, {{"WKINM02", "  0.2500D+01"}}, NONE, qbx::ERR_NO_INPUT_SOURCE, {}},
        {"long weekend without the calendar", "__010412Y", 7, {{"LONGWEEKEND", "  0.2500D+01"}}, NONE,
         qbx::ERR_NO_INPUT_SOURCE, {}},
        {"pulse, model from 2001/1", "Y", 12, {{"I~P00005Y", "  0.2500D+01"}}, NONE, 0, flat, "2001    1   12", "I~P00017Y",
         {{5, 100.0}, {17, 102.5}}},
        {"level shift, model from 1999/7", "Y", 12, {{"I~L00020Y", "  0.2500D+01"}}, NONE, 0, std::vector<double>(12, 102.5),
         "1999    7   12", "I~L00014Y", {{13, 100.0}, {14, 102.5}, {20, 102.5}}},
        {"seasonal pulse, model from 2000/4", "Y", 12, {{"I~S00005Y", "  0.2500D+01"}}, NONE, 0,
         {100, 100, 100, 100, 100, 100, 100, 102.5, 100, 100, 100, 100}, "2000    4   12", "I~S00008Y",
         {{5, 100.0}, {8, 102.5}, {44, 102.5}}},
        {"local trend, model from 2000/4", "Y", 12, {{"I~T00040Y", "  0.5000D+00"}}, NONE, 0, trend, "2000    4   12",
         "I~T00043Y", {{42, 100.0}, {43, 100.5}, {48, 103.0}}},
        {"annual, model from 2003", "Y", 1, {{"I~P00005Y", "  0.2500D+01"}}, NONE, 0, flat, "2003    1    1", "I~P00008Y",
         {{5, 100.0}, {8, 102.5}}},
        {"pulse, same start", "Y", 12, {{"I~P00005Y", "  0.2500D+01"}}, NONE, 0, flat, "2000    1   12", "I~P00005Y",
         {{5, 102.5}, {17, 100.0}}},
        {"pulse before the data", "Y", 12, {{"I~P00005Y", "  0.2500D+01"}}, NONE, qbx::ERR_NO_INPUT_SOURCE, {},
         "1999    1   12", nullptr, {}, outside},
        {"trend, model from 2001/1", "Y", 12, {{"TIME", "  0.5000D+00"}}, NONE, 0, time_from_2001, "2001    1   12"},
        {"Fourier, model from 2000/4", "Y", 12, {{"TRIGS02", "  0.2500D+01"}}, NONE, 0, sine_from_april,
         "2000    4   12"},
        {"seasonal dummy, model a year later", "Y", 12, {{"FIXED_EFF_N10112", "  0.2500D+01"}}, NONE, 0, first_month,
         "2001    1   12"},
        {"seasonal dummy, model from 2000/4", "Y", 12, {{"FIXED_EFF_N10112", "  0.2500D+01"}}, NONE,
         qbx::ERR_NO_INPUT_SOURCE, {}, "2000    4   12", nullptr, {},
         " STORED MODEL REFUSED: ITS INPUT FIXED_EFF_N10112 COUNTS ITS SEASON FROM THE MODEL'S START"},
        {"pulse after the data", "Y", 12, {{"I~P00005Y", "  0.2500D+01"}}, NONE, qbx::ERR_NO_INPUT_SOURCE, {},
         "2004    1   12", nullptr, {}, outside},
        // Daily data are dated by the name, and every daily header reads "1 1 7": the model
        // starts on its header name's date moved by its header's period (a parameter break).
        {"day dummy, daily model from a week earlier", "__010412Y", 7, {{"FIXED_EFF_N10307", "  0.2500D+01"}}, NONE, 0,
         fridays, "   1    1    7", nullptr, {}, nullptr, BOTH, "__122811Y"},
        {"day dummy, daily model after a break on the data's first day", "__010412Y", 7,
         {{"FIXED_EFF_N10307", "  0.2500D+01"}}, NONE, 0, fridays, "   1    4    7", nullptr, {}, nullptr, BOTH,
         "__010112Y"},
        {"day dummy, daily model from three days earlier", "__010412Y", 7, {{"FIXED_EFF_N10307", "  0.2500D+01"}},
         NONE, qbx::ERR_NO_INPUT_SOURCE, {}, "   1    1    7", nullptr, {},
         " STORED MODEL REFUSED: ITS INPUT FIXED_EFF_N10307 COUNTS ITS SEASON FROM THE MODEL'S START, -3 "
         "OBSERVATIONS FROM THE DATA'S",
         BOTH, "__010112Y"},
        {"day dummy, daily model from 30 days earlier", "__013124Y", 7, {{"FIXED_EFF_N10507", "  0.3920D+01"}}, NONE,
         qbx::ERR_NO_INPUT_SOURCE, {}, "   1    1    7", nullptr, {},
         " STORED MODEL REFUSED: ITS INPUT FIXED_EFF_N10507 COUNTS ITS SEASON FROM THE MODEL'S START, -30 "
         "OBSERVATIONS FROM THE DATA'S",
         BOTH, "__010124Y"},
        {"pulse, daily model from three days earlier", "__010412Y", 7, {{"I~P00010Y", "  0.2500D+01"}}, NONE, 0,
         std::vector<double>(30, 100.0), "   1    1    7", "I~P00007Y", {{7, 102.5}, {10, 100.0}}, nullptr, BOTH,
         "__010112Y"},
        {"trend, daily model from four days later", "__010412Y", 7, {{"TIME", "  0.5000D+00"}}, NONE, 0,
         time_from_day5, "   1    1    7", nullptr, {}, nullptr, BOTH, "__010812Y"},
    };
    for (const auto& c : cases) {
        if (c.build == (qbx::kEarlierBuild ? CURRENT : EARLIER)) continue;
        SCOPED_TRACE(c.what);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        std::string model = std::string(c.header ? c.header : c.output);
        model.resize(22, ' ');
        model += std::string(c.start) + "    " + std::to_string(c.inputs.size() + 1) +
                 "\n     1\n  0.1000D+03\n  0.1000D+01  0.0000D+00\n     0     0     0     0\n";
        for (const Input& in : c.inputs)
            model += in.name + "\n  0.1000D+01  0.0000D+00\n     0     0     1     " + std::to_string(in.lead) +
                     "\n     1\n     0\n" + in.weight + "\n";
        qbx::testing::write_file(dir.file(std::string(c.output) + ".MOD"), model);
        qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
        qbx::testing::write_file(dir.file("USEMOD.KVP"), "");
        if (c.files != NONE) {
            std::string text = qbx::testing::calendar_file(c.files == EMPTY_CALENDAR ? std::vector<qbx::testing::Hol>{} : calendar);
            if (c.files == MALFORMED_CALENDAR) text.resize(text.find("      IAAA"));
            qbx::testing::write_file(dir.file("ROS01.HLD"), text);
        }
        const bool daily = c.periodicity == 7, weekly = c.periodicity == 52;
        const int nob = daily ? 100 : 48, nf = daily ? 30 : 12;
        const int column_of_output = c.files == CALENDAR_AND_COLUMN ? 1 : 0;
        HostCall h;
        h.dataprop[0] = static_cast<int16_t>(column_of_output + 1);
        h.dataprop[1] = c.periodicity;
        h.dataprop[2] = daily ? 1 : weekly ? 2012 : 2000;
        h.dataprop[3] = 1;
        h.dataprop[4] = static_cast<int16_t>(nob);
        h.dataprop[7] = static_cast<int16_t>(nf);
        for (int t = 0; t < nob; ++t)
            h.histdata[static_cast<size_t>(column_of_output * nob + t)] = 100.0 + 0.37 * (t % 3 - 1);
        if (column_of_output == 1) {
            h.set_name(1, c.inputs[0].name);
            h.datatype[0] = 1;
            for (int t = 0; t < nob; ++t) h.histdata[static_cast<size_t>(t)] = t % 10 == 4 ? 1.0 : 0.0;
            h.dataprop[5] = static_cast<int16_t>(nf);
            h.futdata[2] = 1.0;
        }
        h.set_name(column_of_output + 1, c.output);
        h.objectives[0] = 199;
        h.mode = 1;
        const int16_t result = h.call();
        qbx::testing_hooks::set_call_directory(work.path());
        ASSERT_EQ(result, c.result) << h.message();
        if (c.files == MALFORMED_CALENDAR) {
            const std::string log = qbx::testing::read_file(dir.file("QUORBEX.TXT"));
            const auto first = log.find(" HOLIDAY FILE REFUSED: NO INDEX MARKER IAAA");
            ASSERT_NE(first, std::string::npos);
            EXPECT_EQ(log.find(" HOLIDAY FILE REFUSED", first + 1), std::string::npos);
        }
        if (c.result != 0) {
            EXPECT_EQ(h.message(), qbx::testing::message_row(c.result).substr(0, 60));
            EXPECT_NE(qbx::testing::read_file(dir.file("QUORBEX.TXT"))
                          .find(c.refusal ? std::string(c.refusal)
                                          : " STORED MODEL INPUT WITHOUT VALUES (NOT IN THE DATA, NOT MADE FROM ITS NAME): " +
                                                c.inputs[0].name),
                      std::string::npos);
            continue;
        }
        ASSERT_EQ(h.modelp[0], static_cast<int16_t>(c.expect.size()));
        for (size_t k = 0; k < c.expect.size(); ++k)
            EXPECT_NEAR(h.forecasts[k], c.expect[k], 1e-4) << "period " << k + 1;
        if (c.named) {
            EXPECT_NE(qbx::testing::read_file(dir.file("EQUATION.TXT")).find(c.named), std::string::npos);
        }
        if (!c.fitted.empty()) {
            ASSERT_EQ(h.modelp[4], nob);  // a fitted value per observation
        }
        for (const auto& [row, value] : c.fitted)
            EXPECT_NEAR(h.fit[static_cast<size_t>(row - 1)], value, 1e-4) << "row " << row;
        // Nothing was estimated: the constant shows no standard error, P "NA" and no T value.
        EXPECT_EQ(constant_row(dir), (std::vector<std::string>{"100.", "NA"}));
    }
}

// A stored model whose seasonal dummies count from its own start, 1 to 3 periods before the
// data's: the user passes the dummies as columns in the model's phase (as the refusal's way on
// says), and the call keeps them, so the forecasts are those the model gives its own
// calendar: 100 plus the weight of the dummy that is 1 at model row r = t + shift (r mod s =
// j for dummy j). Without the columns the model is refused, naming the first dummy. Each
// model is tried with the engine's trend beside the dummies (more series than the data) and
// without it (as many). The daily weekday dummies were once given the data's phase again when
// the forecasts were recomputed (104 for 101.5); the weekly history spans more than a year, so
// that every dummy is 1 somewhere in it.
TEST_F(StoredModelCall, DummyColumnsPassedInTheModelsPhaseAreKept) {
    const double weight[3] = {2.5, 1.5, -1.0};
    const char* weight_text[3] = {"  0.2500D+01", "  0.1500D+01", " -0.1000D+01"};
    const struct {
        const char* what;
        int16_t periodicity;
    } kinds[] = {{"daily", 7}, {"weekly", 52}, {"quarterly", 4}, {"monthly", 12}};
    for (const auto& kind : kinds) {
        const int s = kind.periodicity;
        const bool daily = s == 7;
        const int nob = daily ? 100 : s == 52 ? 110 : 48, nf = daily ? 30 : 12;
        const std::string output = daily ? "__010412Y" : "Y";
        for (int shift = 1; shift <= 3; ++shift) {
            for (const bool trend : {false, true}) {
                for (const bool columns : {true, false}) {
                    SCOPED_TRACE(std::string(kind.what) + ", model " + std::to_string(shift) + " periods earlier" +
                                 (trend ? ", with its trend" : "") + (columns ? "" : ", no columns"));
                    qbx::testing::TempDir dir;
                    qbx::testing_hooks::set_call_directory(dir.path());
                    char dummy[3][40];
                    for (int j = 0; j < 3; ++j) std::snprintf(dummy[j], sizeof dummy[j], "FIXED_EFF_N1%02d%02d", j + 1, s);
                    // Daily data from Wednesday 4 January 2012: the model's header names its
                    // own first day, SHIFT days earlier.
                    std::string model = daily ? "__01" + std::string(shift == 3 ? "01" : shift == 2 ? "02" : "03") + "12Y"
                                              : output;
                    model.resize(22, ' ');
                    char head[32];
                    std::snprintf(head, sizeof head, "%4d    1 %4d", daily ? 1 : 2000, s);
                    model += std::string(head) + "    " + std::to_string(trend ? 5 : 4) +
                             "\n     1\n  0.1000D+03\n  0.1000D+01  0.0000D+00\n     0     0     0     0\n";
                    if (trend) model += "TIME\n  0.1000D+01  0.0000D+00\n     0     0     1     0\n     1\n     0\n  0.0000D+00\n";
                    for (int j = 0; j < 3; ++j)
                        model += std::string(dummy[j]) + "\n  0.1000D+01  0.0000D+00\n     0     0     1     0\n     1\n     0\n" +
                                 weight_text[j] + "\n";
                    qbx::testing::write_file(dir.file(output + ".MOD"), model);
                    qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
                    qbx::testing::write_file(dir.file("USEMOD.KVP"), "");
                    const int inputs = columns ? 3 : 0;
                    HostCall h;
                    h.dataprop[0] = static_cast<int16_t>(inputs + 1);
                    h.dataprop[1] = kind.periodicity;
                    h.dataprop[2] = daily ? 1 : 2000;
                    h.dataprop[3] = static_cast<int16_t>(daily ? 1 : 1 + shift);
                    h.dataprop[4] = static_cast<int16_t>(nob);
                    h.dataprop[5] = static_cast<int16_t>(columns ? nf : 0);
                    h.dataprop[7] = static_cast<int16_t>(nf);
                    for (int t = 0; t < nob; ++t)
                        h.histdata[static_cast<size_t>(inputs * nob + t)] = 100.0 + 0.37 * (t % 3 - 1);
                    for (int j = 0; j < inputs; ++j) {
                        h.set_name(j + 1, dummy[j]);
                        h.datatype[j] = 1;
                        for (int t = 1; t <= nob + nf; ++t) {
                            const double v = (t + shift) % s == j + 1 ? 1.0 : 0.0;
                            if (t <= nob) h.histdata[static_cast<size_t>(j * nob + t - 1)] = v;
                            else h.futdata[static_cast<size_t>(j * nf + t - nob - 1)] = v;
                        }
                    }
                    h.set_name(inputs + 1, output);
                    h.objectives[0] = 199;
                    h.mode = 1;
                    const int16_t result = h.call();
                    qbx::testing_hooks::set_call_directory(work.path());
                    if (!columns) {
                        ASSERT_EQ(result, qbx::ERR_NO_INPUT_SOURCE) << h.message();
                        EXPECT_NE(qbx::testing::read_file(dir.file("QUORBEX.TXT"))
                                      .find(std::string(" STORED MODEL REFUSED: ITS INPUT ") + dummy[0] +
                                            " COUNTS ITS SEASON FROM THE MODEL'S START"),
                                  std::string::npos);
                        continue;
                    }
                    ASSERT_EQ(result, 0) << h.message() << "\n" << qbx::testing::read_file(dir.file("QUORBEX.TXT"));
                    ASSERT_EQ(h.modelp[0], static_cast<int16_t>(nf));
                    for (int k = 1; k <= nf; ++k) {
                        const int r = (nob + k + shift) % s;
                        const double expect = 100.0 + (r >= 1 && r <= 3 ? weight[r - 1] : 0.0);
                        EXPECT_NEAR(h.forecasts[static_cast<size_t>(k - 1)], expect, 1e-4) << "period " << k;
                    }
                }
            }
        }
    }
}

}  // namespace

namespace {

// Runs CALL in a child process that ends, as a killed process would, just after the call wrote
// the start model "STARTMOD.123" for itself: the file is then there whatever the machine's load
// (a kill sent on seeing the file appear could land after the call had gone on and removed it).
// True when the child ended so.
template <class Call>
bool killed_with_its_start_model(Call call) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        qbx::testing_hooks::set_injected_kill("START-MODEL-FILE", true);
        call();
        ::_exit(0);  // not killed: the call wrote no start model
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 137;
}

// Runs CALL in a child process that ends as a killed process would at the N-th run of the
// fault point NAME. True when the child ended so (false: the call ran to its end before).
template <class Call>
bool killed_at(const char* name, int32_t n, Call call) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        qbx::testing_hooks::set_injected_kill_at(name, n);
        call();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 137;
}

}  // namespace

// A call killed after it made the start model "STARTMOD.123" for itself: from the series' stored
// model under "USEMOD.KVP", and from the host's model lines (method code 99). The next call in
// the directory, with a settings file and without either request, on other data, models its
// own series as a call on a fresh directory does; before, it took the killed call's file as
// the host's start model and forecast another series' model (an AR(1) about 50 for the
// airline passengers). The stored model stays as the host placed it.
TEST_F(StoredModelCall, AStartModelOfAKilledCallIsNotTheNextCallsModel) {
    namespace fs = std::filesystem;
    const std::string stored = one_factor_model(true, {1}, {0.5}, 50.0);
    const auto next_call = [](const qbx::testing::TempDir& dir) {
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
        qbx::testing::write_file(dir.file("SEED.KVP"), "1\n");
        HostCall h = qbx::testing::monthly_host();
        h.mode = 1;
        EXPECT_EQ(h.call(), 0) << h.message();
        return h;
    };
    qbx::testing::TempDir fresh;
    const HostCall lone = next_call(fresh);
    const struct {
        const char* what;
        bool stored_model;  // "USEMOD.KVP" and "Y.MOD"; otherwise the model lines
    } roads[] = {{"the stored model", true}, {"the host's model lines", false}};
    for (const auto& r : roads) {
        SCOPED_TRACE(r.what);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
        qbx::testing::write_file(dir.file("Y.MOD"), stored);
        if (r.stored_model) qbx::testing::write_file(dir.file("USEMOD.KVP"), "");
        const bool killed = killed_with_its_start_model([&] {
            HostCall h = around_fifty();
            if (!r.stored_model) {
                h.objectives[0] = 99;
                std::vector<std::string> lines;
                std::istringstream in(stored);
                for (std::string line; std::getline(in, line);) lines.push_back(line);
                set_model_lines(h, lines);
            }
            h.call();
        });
        ASSERT_TRUE(killed) << "the call was not killed with its start model in place";
        ASSERT_TRUE(fs::exists(dir.file("STARTMOD.123")));
        fs::remove(dir.file("USEMOD.KVP"));  // the killed call's request, which its host removes
        const HostCall next = next_call(dir);
        EXPECT_EQ(next.modlines, lone.modlines);
        EXPECT_EQ(next.forecasts, lone.forecasts);
        EXPECT_FALSE(fs::exists(dir.file("STARTMOD.123")));
        EXPECT_EQ(qbx::testing::read_file(dir.file("Y.MOD")), stored);
    }
    qbx::testing_hooks::set_call_directory(work.path());
}

// A save ("SAVEMOD.KVP") over an earlier stored model "Y.MOD", ended as a killed process would
// at every text copy of the call, once the copy's output is open and again with its records
// written: the stored model left is the earlier one or the saved one, byte for byte, and where
// the kill fell on the model's own copy the next call under "USEMOD.KVP" ends with 0 and
// forecasts as a call with that model does. Before, the copy removed the old model first: a
// call ended there left "Y.MOD" empty, and every later call with the switch ended with 2190.
// A stored model that cannot be read is named in the message; one far larger than any model
// is refused unread.
TEST_F(StoredModelCall, ASaveKilledAtEveryCopyLeavesAWholeModel) {
    namespace fs = std::filesystem;
    const std::string earlier = one_factor_model(true, {1}, {0.5}, 50.0);
    const auto prepare = [&](const qbx::testing::TempDir& dir, const std::string& model, const char* request) {
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
        qbx::testing::write_file(dir.file(request), "");
        qbx::testing::write_file(dir.file("Y.MOD"), model);
    };
    const auto saving_call = [] {
        HostCall h = around_fifty();
        return h.call();
    };
    // The next call: the stored model used, its forecasts.
    const auto using_call = [&](const qbx::testing::TempDir& dir) {
        fs::remove(dir.file("SAVEMOD.KVP"));
        qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file());
        qbx::testing::write_file(dir.file("USEMOD.KVP"), "");
        qbx::testing_hooks::set_call_directory(dir.path());
        HostCall h = around_fifty();
        EXPECT_EQ(h.call(), 0) << h.message();
        return h.forecasts;
    };
    qbx::testing::TempDir whole;
    prepare(whole, earlier, "SAVEMOD.KVP");
    ASSERT_EQ(saving_call(), 0);
    const std::string saved = qbx::testing::read_file(whole.file("Y.MOD"));
    ASSERT_NE(saved, earlier);
    const std::string models[] = {earlier, saved};
    std::vector<decltype(HostCall::forecasts)> forecasts;
    for (const std::string& m : models) {
        qbx::testing::TempDir dir;
        prepare(dir, m, "USEMOD.KVP");
        forecasts.push_back(using_call(dir));
    }
    ASSERT_NE(forecasts[0], forecasts[1]);

    int32_t points = 0, model_copies = 0;
    for (int32_t n = 1;; ++n) {
        SCOPED_TRACE("killed at text copy point " + std::to_string(n));
        qbx::testing::TempDir dir;
        prepare(dir, earlier, "SAVEMOD.KVP");
        if (!killed_at("TEXT-COPY", n, saving_call)) break;
        ++points;
        const std::string left = qbx::testing::read_file(dir.file("Y.MOD"));
        const bool was_earlier = left == earlier;
        ASSERT_TRUE(was_earlier || left == saved) << "Y.MOD holds " << left.size() << " bytes";
        // The kill fell on the model's copy: its temporary file is there beside the model.
        if (!fs::exists(dir.file("~Y.MOD"))) continue;
        ++model_copies;
        EXPECT_EQ(using_call(dir), forecasts[was_earlier ? 0 : 1]);
        EXPECT_EQ(qbx::testing::read_file(dir.file("Y.MOD")), left);
    }
    EXPECT_GE(points, 4);
    EXPECT_GE(model_copies, 2);  // the copy to the model file, open and written

    // A model that cannot be read, and one beyond any model's size: refused, the file named.
    const struct {
        const char* what;
        std::uintmax_t size;  // a file of that many NUL bytes, else the model as it stands
        std::string model;
        const char* message;
    } refused[] = {
        {"empty", 0, "", " 2190 Y.MOD MALFORMED (STARTMOD.123)"},
        {"cut", 0, saved.substr(0, saved.size() / 2), " 2190 Y.MOD MALFORMED (STARTMOD.123)"},
        {"20 MB", 20u << 20, "", " 2190 Y.MOD OF 20 MB: NO MODEL IS SO LARGE"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        qbx::testing::TempDir dir;
        prepare(dir, r.model, "USEMOD.KVP");
        if (r.size > 0) fs::resize_file(dir.file("Y.MOD"), r.size);
        HostCall h = around_fifty();
        EXPECT_EQ(h.call(), qbx::ERR_MODEL_FILE);
        EXPECT_EQ(h.message(), std::string(r.message) + std::string(60 - std::strlen(r.message), ' '));
        EXPECT_FALSE(fs::exists(dir.file("STARTMOD.123")));
    }
    qbx::testing_hooks::set_call_directory(work.path());
}

