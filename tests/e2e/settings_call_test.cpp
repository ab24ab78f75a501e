// The method code, the forecast count and confidence and the run settings seen from the host:
// whole calls of QUORBEX with switch files and settings files in the host's directory, read
// back from the arguments, the result code and the run log. (Until the modelling run is
// built, a call that gets through the set-up ends at the results step, which finds no
// forecasts; what the set-up decided is in the arguments by then.)
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fault_injection.h"
#include "foundation/messages.h"
#include "model/model_file.h"
#include "quorbex.h"
#include "records/runctl.h"
#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::monthly_host;
using qbx::testing::settings_file;
using qbx::testing::write_file;

// The first 60 characters of the message row of a code, as the host receives it.
std::string message_of(int32_t code) { return qbx::testing::message_row(code).substr(0, 60); }

// An input "PRICE" before the output "SALES", both 144 monthly values; with TYPE 1 the input
// comes with its twelve future values.
HostCall with_input(int16_t type) {
    HostCall h = monthly_host();
    const std::vector<double> y = qbx::testing::read_airline();
    h.dataprop[0] = 2;
    h.set_name(1, "PRICE");
    h.set_name(2, "SALES");
    h.datatype[0] = type;
    for (int t = 1; t <= 144; ++t) {
        h.histdata[t - 1] = 50.0 + (t * 7) % 11;
        h.histdata[143 + t] = y[t - 1];
    }
    if (type != 0) {
        h.dataprop[5] = 12;
        for (int t = 1; t <= 12; ++t) h.futdata[t - 1] = 50.0 + t % 11;
    }
    return h;
}


class SettingsCall : public qbx::testing::CallTest {};

TEST_F(SettingsCall, MethodCodeIsNormalisedAndWrittenBack) {
    const struct {
        const char* what;
        int nserie;
        int16_t code, back;
        bool start_model_file;
    } cases[] = {
        {"one series, 19", 1, 19, 0, false},
        {"one series, 51", 1, 51, 0, false},
        {"one series, 0", 1, 0, 0, false},
        {"two series, 12", 2, 12, 0, false},
        // A user model without model lines on a first pass: automatic modelling, even with a
        // start model in the directory.
        {"user model without lines", 1, 99, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        if (c.start_model_file) write_file(dir.file("STARTMOD.123"), "A STORED MODEL\n");
        HostCall h = c.nserie == 1 ? monthly_host() : with_input(0);
        h.objectives[0] = c.code;
        h.call();
        EXPECT_EQ(h.objectives[0], c.back);
    }
}

TEST_F(SettingsCall, ForecastConfidenceReachesTheHost) {
    // STATISTICS(8) is the confidence of the returned limits. An option file with a level
    // outside 0 to below 100, or no number, is refused with 2411 and its message row, as the
    // settings file's own confidence is.
    const std::string row = message_of(2411);
    ASSERT_EQ(row.substr(0, 60), " 2411 FORECAST CONFIDENCE NOT FROM 0 TO BELOW 100 (KVP FILE)");
    const struct {
        const char* what;
        const char* file;
        const char* text;
        double level;  // STATISTICS(8) of a call that goes on
        int32_t result;
    } cases[] = {
        {"default", nullptr, nullptr, 95.0, -1},
        {"option file 90", "FORECONF.KVP", "90\n", 90.0, -1},
        {"option file 0: limits of zero width", "FORECONF.KVP", "0\n", 0.0, -1},
        {"option file 100", "FORECONF.KVP", "100\n", 0.0, 2411},
        {"option file -5", "FORECONF.KVP", "-5\n", 0.0, 2411},
        {"option file without a number", "FORECONF.KVP", "high\n", 0.0, 2411},
        {"settings file 90", "ENGINE.KVP", nullptr, 90.0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        if (c.file) write_file(dir.file(c.file), c.text ? c.text : settings_file());
        HostCall h = monthly_host();
        const int32_t result = h.call();
        if (c.result > 0) {
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(h.message(), row.substr(0, 60));
        } else {
            EXPECT_NE(result, 2411);
            EXPECT_EQ(h.statistics[7], c.level);
            // The limits about every forecast; at a confidence of 0 both are the forecast.
            const int nf = h.modelp[0];
            ASSERT_GT(nf, 0);
            for (int j = 0; j < nf; ++j) {
                const double f = h.forecasts[j], lo = h.forecasts[nf + j], up = h.forecasts[2 * nf + j];
                if (c.level == 0.0) {
                    EXPECT_EQ(lo, f) << j;
                    EXPECT_EQ(up, f) << j;
                } else {
                    EXPECT_LT(lo, f) << j;
                    EXPECT_GT(up, f) << j;
                }
            }
        }
    }
}

TEST_F(SettingsCall, ObservationsAndForecastsBeyondASeriesStopTheCall) {
    const std::string row = message_of(16);
    ASSERT_EQ(row.substr(0, 45), "   16 # OF OBSERVATIONS + NUMBER OF FORECASTS");
    {
        SCOPED_TRACE("NUMBFORE.KVP holding 20000");
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("NUMBFORE.KVP"), "   20000\n");
        HostCall h = monthly_host();
        EXPECT_EQ(h.call(), 16);
        EXPECT_EQ(h.message(), row);
    }
    {
        SCOPED_TRACE("9500 observations and 600 forecasts");
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        HostCall h;
        h.dataprop[4] = 9500;
        h.dataprop[7] = 600;
        for (int t = 1; t <= 9500; ++t) h.histdata[t - 1] = 100.0 + (t * 37) % 101;
        EXPECT_EQ(h.call(), 16);
        EXPECT_EQ(h.message(), row);
    }
}

TEST_F(SettingsCall, MalformedSettingsFileReturnsItsCode) {
    // The confidence line cannot be read: the reader's own code and message reach the host,
    // with and without the future values of an input.
    for (int16_t type : {int16_t{-1}, int16_t{1}}) {
        SCOPED_TRACE(type < 0 ? "one series" : "input with future values");
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("ENGINE.KVP"), settings_file("  xx"));
        HostCall h = type < 0 ? monthly_host() : with_input(type);
        EXPECT_EQ(h.call(), 2061);
        EXPECT_EQ(h.message(), message_of(2061));
    }
}

// The last two numbers of the run log's trace line of the settings saved by the last checks
// (the automatic-method flag and the no-model switch, as every traced line records them),
// and whether the settings file was read.
struct LoggedSettings {
    int automatic = -1, no_model = -1;
    bool settings_file_read = false;
};

LoggedSettings logged_settings(const std::string& log) {
    LoggedSettings s;
    bool after_checks = false;
    for (const std::string& line : file_lines(log)) {
        if (line.find("READKVP") != std::string::npos) s.settings_file_read = true;
        if (line.find("SETCHECK") != std::string::npos) after_checks = true;
        if (after_checks && line.find("STO1-") != std::string::npos) {
            std::istringstream in(line);
            std::vector<std::string> words;
            for (std::string w; in >> w;) words.push_back(w);
            s.automatic = std::stoi(words[words.size() - 2]);
            s.no_model = std::stoi(words.back());
            break;
        }
    }
    return s;
}

TEST_F(SettingsCall, SwitchAndSettingsFilesChangeTheLoggedSettings) {
    const struct {
        const char* what;
        const char* file;
        int automatic, no_model;
        bool settings_file_read;
    } cases[] = {
        {"defaults", nullptr, 1, 0, false},
        // No model: nothing automatic is left.
        {"NOMOD.KVP", "NOMOD.KVP", 0, 1, false},
        // The settings file replaces the defaults: not an automatic run.
        {"ENGINE.KVP", "ENGINE.KVP", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("SNOOP.KVP"), "");
        if (c.file) write_file(dir.file(c.file), std::string(c.file) == "ENGINE.KVP" ? settings_file() : "");
        HostCall h = monthly_host();
        h.call();
        const LoggedSettings s = logged_settings(dir.file("QUORBEX.TXT"));
        EXPECT_EQ(s.automatic, c.automatic);
        EXPECT_EQ(s.no_model, c.no_model);
        EXPECT_EQ(s.settings_file_read, c.settings_file_read);
    }
}

TEST_F(SettingsCall, NecessityTestingWithoutSettingsFile) {
    // Without future values and without a settings file the defaults leave necessity testing
    // as the call started it: on, unless the host fixed a method in modes 2 and 3.
    const struct {
        int16_t mode, code;
        int inec;
    } cases[] = {{2, 0, 1}, {0, 0, 1}, {2, 12, 0}, {0, 12, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", code " + std::to_string(c.code));
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        // The call stops right after the set-up phases that decide the setting: at the first
        // generators of the identification road, the week-in-month inputs after the fixed
        // effects, which the switch "2SEASON.KVP" asks for (it has no part in the setting), or, where the method code
        // installs a start model, at the reconciliation of the stored model with the data.
        write_file(dir.file("2SEASON.KVP"), "");
        qbx::testing_hooks::set_injected_error("WEEKINMO", 2402);
        qbx::testing_hooks::set_injected_error("NAMECHEK", 2402);
        HostCall h = monthly_host();
        h.mode = c.mode;
        h.objectives[0] = c.code;
        EXPECT_EQ(h.call(), 2402);
        EXPECT_EQ(qbx::RUNCTL.INEC, c.inec);
        qbx::testing_hooks::clear_injected_faults();
    }
}

TEST_F(SettingsCall, StartModelWithAPowerBeyondTheTransformsIsRefused) {
    // A start model whose power transform is -99 would raise the series to the -99th power
    // and forecast the constant 1 with result 0; it ends the call with 2190 and the reason in
    // the run log.
    write_file(work.file("ENGINE.KVP"), settings_file());
    write_file(work.file("STARTMOD.123"), "SALES                 1949    1   12    1 \n     1\n  0.1000D+03\n"
                                          " -0.9900D+02  0.0000D+00\n     1     0     0\n     1\n     1\n"
                                          "  0.5000D+00\n");
    HostCall h = monthly_host();
    EXPECT_EQ(h.call(), qbx::ERR_MODEL_FILE);
    EXPECT_EQ(h.message(), message_of(qbx::ERR_MODEL_FILE));
    const std::vector<std::string> log = file_lines(work.file("QUORBEX.TXT"));
    EXPECT_NE(std::find(log.begin(), log.end(),
                        " MODEL FILE QUICKF.MOD REFUSED: A POWER TRANSFORM OUTSIDE -2 TO 2"),
              log.end());
}

}  // namespace
