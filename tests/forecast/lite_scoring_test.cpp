// The lite-model scorer on the fixture files of tests/fixtures/lite/: forecasts worked out by
// hand, the power transform, the marker value 32.0, the debug copy, and lite-model files that
// are malformed, too large or whose lags reach values they do not hold.
//
// ar1.*: 10 observations, 3 forecasts, no input, y(t) = 4 + 0.5 y(t - 1), y(10) = 10, columns
// 41-50 of the header blank: 9, 8.5, 8.25.
// input.*: the input PRICE with terms 2.0 x(t) + 0.5 x(t - 1), x(10) = 3 and future values 4,
// 32, 32, baselines 1: 1 + 8 + 1.5 = 10.5; 1 + 64 + 2 = 67; period 3 meets 32.0 throughout
// its window and gets nothing: 1.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "forecast/lite_scoring.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/switches.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::write_file;

std::string fixture(const std::string& name) {
    return read_file(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/lite/" + name);
}

class LiteScoring : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        host.bind(HOSTARGS);
        host.modelp[0] = 99;
        DATSET.NOB = 144;
        DATSET.NSERIE = 1;
    }
    // Puts the fixture STEM's files in place as "RBEXLITE.*" (a file whose text is given in
    // TEXTS replaces the fixture's) and scores them.
    void score(const std::string& stem, const std::vector<std::pair<std::string, std::string>>& texts = {}) {
        for (const char* ext : {"QBL", "HIS", "FUT"})
            if (std::filesystem::exists(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/lite/" + stem + "." + ext))
                write_file(file(std::string("RBEXLITE.") + ext), fixture(stem + "." + ext));
        for (const auto& [name, text] : texts) {
            if (text == "-")
                std::filesystem::remove(file(name));
            else
                write_file(file(name), text);
        }
        LITESCOR(HOSTARGS);
    }
    testing::HostCall host;
};

TEST_F(LiteScoring, ForecastsOfTheFixtures) {
    struct Case {
        const char* label;
        const char* stem;
        std::string header_power;  // columns 41-50 of the header, or empty to keep the fixture's
        std::vector<double> want;
        bool no_inputs;
        bool shortest_lag_first = false;  // the output's terms listed from lag 0 up
    };
    // With the power 0.5 the recursion runs on the model's scale and each forecast is squared.
    const Case cases[] = {
        {"no input, blank power", "ar1", "", {9.0, 8.5, 8.25}, true},
        {"no input, power 0.5", "ar1", "     0.500", {81.0, 72.25, 68.0625}, true},
        {"dynamic input, 32.0 marker", "input", "", {10.5, 67.0, 1.0}, false},
        // The stored history is read whatever the order of the terms.
        {"no input, lag 0 listed first", "ar1", "", {9.0, 8.5, 8.25}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempDir sub;
        io_set_workdir(sub.path());
        IER = 0;
        std::vector<std::pair<std::string, std::string>> texts;
        std::string model = fixture(std::string(c.stem) + ".QBL");
        if (!c.header_power.empty()) model.insert(model.find('\n'), c.header_power);
        if (c.shortest_lag_first) {
            const std::string terms = "   1             0.5000000000\n   0             0.0000000000\n";
            ASSERT_NE(model.find(terms), std::string::npos);
            model.replace(model.find(terms), terms.size(), "   0             0.0000000000\n   1             0.5000000000\n");
        }
        if (!c.header_power.empty() || c.shortest_lag_first) texts.push_back({"RBEXLITE.QBL", model});
        for (const char* ext : {"QBL", "HIS", "FUT"}) {
            const std::string src = std::string(QBX_SOURCE_DIR) + "/tests/fixtures/lite/" + c.stem + "." + ext;
            if (std::filesystem::exists(src)) write_file(sub.file(std::string("RBEXLITE.") + ext), read_file(src));
        }
        for (const auto& [name, text] : texts) write_file(sub.file(name), text);
        LITESCOR(HOSTARGS);
        ASSERT_EQ(IER, 0);
        std::vector<double> got;
        for (const std::string& l : file_lines(sub.file("SIMFORE.TXT")))
            if (l.rfind("*FINAL FORECAST", 0) == 0) {
                EXPECT_EQ(l.size(), 50u);  // the line is 50 columns
                got.push_back(std::stod(l.substr(24, 25)));
            }
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k], c.want[k], 1e-9) << k;
            EXPECT_NEAR(host.forecasts[k], c.want[k], 1e-9) << k;
        }
        EXPECT_EQ(host.modelp[0], 3);
        EXPECT_EQ(host.modelp[7], 3);
        EXPECT_EQ(host.modelp[1], 0);
        const std::string text = read_file(sub.file("SIMFORE.TXT"));
        EXPECT_EQ(text.find("NO DYNAMIC INPUT SERIES") != std::string::npos, c.no_inputs);
        // The model text is in MODLINES from record 1, 60 characters a record.
        const std::vector<std::string> q = file_lines(sub.file("RBEXLITE.QBL"));
        EXPECT_EQ(host.modelp[8], static_cast<int16_t>(q.size()));
        EXPECT_EQ(std::string(host.modlines.data() + 60, 60), (q[1] + std::string(60, ' ')).substr(0, 60));
        EXPECT_EQ(DATSET.NOB, 10);
        EXPECT_EQ(DATSET.NF, 3);
        EXPECT_EQ(DATSET.NSERIE, c.no_inputs ? 1 : 2);
    }
}

// With the snoop switch the forecasts also go to "<output series>.PRE", one per record "(F15.6)".
// The model of ar1 in units of 1e15 and 1e-9 (baseline and history scaled) forecasts 9, 8.5
// and 8.25 in those units: the copy and the trace's final forecasts ("(F25.10)") print them in
// exponent form in their columns, not as asterisks or zeros.
TEST_F(LiteScoring, DebugCopyOfTheForecasts) {
    struct Case {
        const char* units;  // the baseline 4 and the last value 10 in these units ("" for 1)
        std::vector<std::string> pre, final;
    } cases[] = {
        {"",
         {"       9.000000", "       8.500000", "       8.250000"},
         {"             9.0000000000", "             8.5000000000", "             8.2500000000"}},
        {"E+15",
         {"  0.9000000E+16", "  0.8500000E+16", "  0.8250000E+16"},
         {"            0.9000000E+16", "            0.8500000E+16", "            0.8250000E+16"}},
        {"E-09",
         {"  0.9000000E-08", "  0.8500000E-08", "  0.8250000E-08"},
         {"            0.9000000E-08", "            0.8500000E-08", "            0.8250000E-08"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        SetUp();
        IDEBUG = 1;
        std::vector<std::pair<std::string, std::string>> texts;
        if (*c.units != '\0') {
            std::string model = fixture("ar1.QBL");
            const std::string base = "                    4.000                    1.000\n";
            std::string scaled = "4.0" + std::string(c.units);
            scaled = std::string(25 - scaled.size(), ' ') + scaled + "                    1.000\n";
            for (std::size_t at; (at = model.find(base)) != std::string::npos;) model.replace(at, base.size(), scaled);
            const std::string last = "10.0" + std::string(c.units);
            texts = {{"RBEXLITE.QBL", model}, {"RBEXLITE.HIS", std::string(25 - last.size(), ' ') + last + "\n"}};
        }
        score("ar1", texts);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(file_lines(file("AR1.PRE")), c.pre);
        std::vector<std::string> final;
        for (const std::string& l : file_lines(file("SIMFORE.TXT")))
            if (l.rfind("*FINAL FORECAST", 0) == 0) final.push_back(l.substr(24, 25));
        EXPECT_EQ(final, c.final);
    }
}

// No "RBEXLITE.QBL": nothing happens at all.
TEST_F(LiteScoring, NoModelNoScoring) {
    LITESCOR(HOSTARGS);
    EXPECT_EQ(IER, 0);
    EXPECT_FALSE(std::filesystem::exists(file("SIMFORE.TXT")));
    EXPECT_EQ(host.modelp[0], 99);
}

// Files the scorer cannot use stop it with a code and a line in "SIMFORE.TXT"; the data-set
// counts stay the run's, and the host's forecasts and counts are not changed.
TEST_F(LiteScoring, RefusedFiles) {
    const std::string ar1 = fixture("ar1.QBL");
    std::vector<std::string> lines;
    for (size_t p = 0, n; p < ar1.size(); p = n + 1) {
        n = ar1.find('\n', p);
        lines.push_back(ar1.substr(p, n - p));
    }
    const auto join = [](std::vector<std::string> v) {
        std::string s;
        for (const std::string& l : v) s += l + "\n";
        return s;
    };
    std::vector<std::string> short_file(lines.begin(), lines.begin() + 7);
    std::vector<std::string> bad_baseline = lines;
    bad_baseline[7] = "                 4.0x0";
    std::vector<std::string> many_forecasts = lines;
    many_forecasts[0].replace(20, 4, " 601");
    std::vector<std::string> far_lag = lines;
    far_lag[3].replace(0, 4, "   5");
    std::vector<std::string> huge = lines;
    huge.insert(huge.end(), 22950, "");
    struct Case {
        const char* label;
        std::string qbl;      // "RBEXLITE.QBL"
        bool history;         // "RBEXLITE.HIS" left in place
        int32_t code;
    };
    const Case cases[] = {
        {"short model text", join(short_file), true, 2450},
        {"baseline not a number", join(bad_baseline), true, 2450},
        {"history file missing", join(lines), false, 2450},
        {"601 forecasts", join(many_forecasts), true, 2451},
        {"more records than MODLINES holds", join(huge), true, 2451},
        {"output lag beyond the stored history", join(far_lag), true, 2452},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempDir sub;
        io_set_workdir(sub.path());
        IER = 0;
        DATSET.NOB = 144;
        DATSET.NF = 12;
        DATSET.NSERIE = 1;
        host.modelp[0] = 99;
        write_file(sub.file("RBEXLITE.QBL"), c.qbl);
        if (c.history) write_file(sub.file("RBEXLITE.HIS"), fixture("ar1.HIS"));
        LITESCOR(HOSTARGS);
        EXPECT_EQ(IER, c.code);
        EXPECT_NE(read_file(sub.file("SIMFORE.TXT")).find(" LITE MODEL NOT SCORED: "), std::string::npos);
        EXPECT_EQ(DATSET.NOB, 144);
        EXPECT_EQ(DATSET.NF, 12);
        EXPECT_EQ(host.modelp[0], 99);
        EXPECT_EQ(host.forecasts[0], 123.0);
    }
}

}  // namespace
}  // namespace qbx
