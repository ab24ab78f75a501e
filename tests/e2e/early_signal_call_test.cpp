// Two default calls in one directory on the series with a level shift of +5 at observation 73
// (tests/fixtures/detection/uls.txt), named A and B: the early-signal files and the intervention
// maps grow across the calls as a host running many series relies on. The maps show what each
// call returned: the level shift at 73, and the pulses the detection added. The second name
// begins with a double quote: the tables whose fields stand unquoted quote it, so that a CSV
// reader takes it as one field and the row keeps its columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::file_lines;

class EarlySignalCall : public qbx::testing::CallTest {
protected:
    // A default call in run mode 0 on the level-shift series under NAME; returns the sum of
    // the point forecasts the host received and keeps the observations of the pulses among
    // the series it returned.
    double call(const std::string& name) {
        qbx::testing::HostCall h = qbx::testing::monthly_host(qbx::testing::fixture_series("detection", "uls"));
        h.mode = 0;
        h.set_name(1, name);
        EXPECT_EQ(h.call(), 0) << h.message();
        std::vector<int> at;
        for (int k = 1; k <= h.dataprop[0]; ++k) {
            const std::string n(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
            if (n.rfind("I~P", 0) == 0) at.push_back(std::stoi(n.substr(3, 5)));
        }
        pulses.push_back(at);
        double s = 0.0;
        for (int k = 0; k < h.dataprop[7]; ++k) s += h.forecasts[static_cast<size_t>(k)];
        return s;
    }
    std::vector<std::vector<int>> pulses;  // per call
    std::vector<std::string> lines(const std::string& f) const { return file_lines(work.file(f)); }
};

TEST_F(EarlySignalCall, TwoCallsInOneDirectory) {
    const double total = call("A") + call("\"B");

    const std::vector<std::string> csv = lines("EARLYSIG.CSV");
    ASSERT_EQ(csv.size(), 16u) << "14 head lines and one line per call";
    EXPECT_EQ(csv[13].substr(0, 15), "ITEM          ,");
    EXPECT_EQ(csv[14].substr(0, 15), "A             ,");
    EXPECT_EQ(csv[15].substr(0, 15), "\"\"\"B         \",");

    const std::vector<std::string> txt = lines("EARLYSIG.TXT");
    ASSERT_EQ(txt.size(), 2u);
    EXPECT_EQ(txt[0].substr(40, 40), "    NOB  REG   ERR t   #  WARN  ACF(1) T") << "the header of a rebuilt file";
    ASSERT_GE(txt[1].size(), 175u);
    EXPECT_EQ(txt[1].substr(0, 14), "\"B            ");
    std::string cf = txt[1].substr(163, 12);
    cf[cf.find('D')] = 'E';
    EXPECT_NEAR(std::stod(cf), total, 5e-4 * std::fabs(total)) << "four significant digits";

    const std::vector<std::string> level = lines("LEVELRPT.CSV");
    ASSERT_EQ(level.size(), 3u) << "header and one row per call";
    for (size_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(level[i].substr(15, 3), "  1");
        EXPECT_EQ(level[i].substr(184, 2), "1,") << "observation 73";
        EXPECT_EQ(level[i].substr(21, 6), "  144,");
    }
    EXPECT_EQ(level[2].substr(0, 15), "\"\"\"B         \",");
    // The pulse map shows the pulses each call returned (a row only for a call with some).
    const std::vector<std::string> pulse = lines("PULSERPT.CSV");
    size_t row = 1;
    for (size_t c = 0; c < pulses.size(); ++c) {
        if (pulses[c].empty()) continue;
        ASSERT_LT(row, pulse.size());
        const std::string& r = pulse[row++];
        EXPECT_EQ(std::stoi(r.substr(15, 3)), static_cast<int>(pulses[c].size()));
        for (int t = 1; t <= 144; ++t) {
            const bool event = std::find(pulses[c].begin(), pulses[c].end(), t) != pulses[c].end();
            EXPECT_EQ(r.substr(static_cast<size_t>(40 + 2 * (t - 1)), 2), event ? "1," : " ,") << t;
        }
    }
    EXPECT_EQ(row, pulse.size());
    for (const char* m : {"TRENDRPT.CSV", "SEASPULS.CSV", "PARCHRPT.CSV", "VARCHRPT.CSV"})
        EXPECT_EQ(lines(m).size(), 1u) << m << ": header only";
    EXPECT_FALSE(exists("NUMBINT.TXT")) << "no ranked list without its switches";
}

// The tables that calls append to, left empty by a call killed just after it created them:
// the next call starts each afresh with its heading, as a call on a fresh directory does,
// and never appends rows to a file without one.
TEST_F(EarlySignalCall, TablesLeftEmptyByAKilledCallGetTheirHeadings) {
    const std::vector<std::string> tables = {"EARLYSIG.CSV", "PULSERPT.CSV", "LEVELRPT.CSV", "TRENDRPT.CSV",
                                             "SEASPULS.CSV", "PARCHRPT.CSV", "VARCHRPT.CSV"};
    call("A");
    std::vector<std::vector<std::string>> fresh;
    for (const std::string& t : tables) fresh.push_back(lines(t));
    const std::string first_heading = lines("EARLYSIG.TXT").at(0);
    for (const std::string& t : tables) qbx::testing::write_file(work.file(t), "");
    qbx::testing::write_file(work.file("EARLYSIG.TXT"), "");
    call("A");
    for (std::size_t i = 0; i < tables.size(); ++i) EXPECT_EQ(lines(tables[i]), fresh[i]) << tables[i];
    const std::vector<std::string> txt = lines("EARLYSIG.TXT");
    ASSERT_EQ(txt.size(), 2u);
    EXPECT_EQ(txt[0], first_heading) << "the heading of a new file";
}

}  // namespace

namespace {

// The twelve-column value of the early-warning line at COL (from 0), read back as a number.
double csv_value(const std::string& line, size_t col) { return std::stod(line.substr(col, 12)); }

// The fitted value (fifth field) of the last row of "FITTED.CSV".
double last_fitted(const std::string& path) {
    const std::vector<std::string> rows = file_lines(path);
    std::string field = rows.back();
    for (int i = 0; i < 4; ++i) field = field.substr(field.find(',') + 1);
    field = field.substr(0, field.find(','));
    field.erase(std::remove(field.begin(), field.end(), '"'), field.end());
    return std::stod(field);
}

}  // namespace

// The expected value of the early-warning line, when no pulse stands on the last observation,
// is the model's fitted value there, as "FITTED.CSV" gives it: with and without interventions,
// under a power (the logarithms, the square root from the settings) and under differencing.
// Without interventions the output's column of X holds the fitted values once the fit table
// is written, and the line once read the fitted value less the residual (the airline without
// interventions: 435.678 for a fitted 433.839; in logarithms 442.141 for 442.118).
TEST_F(EarlySignalCall, ExpectedIsTheLastFittedValue) {
    struct Case {
        const char* name;
        std::vector<double> y;
        std::vector<const char*> switches;  // switch files of the call ("NAME" or "NAME=value")
        const char* power;                  // the settings' fixed power ("" for none)
        double lambda;                      // the output's power the model holds
        bool interventions;                 // the model holds interventions
    };
    const std::vector<double> airline = qbx::testing::read_airline();
    const std::vector<double> uls = qbx::testing::fixture_series("detection", "uls");
    // A random walk about 50 with the draws of a fixed generator (differenced once).
    std::vector<double> walk(120);
    uint32_t r = 12345u;
    double level = 50.0;
    for (double& v : walk) {
        r = r * 1103515245u + 12345u;
        level += (static_cast<double>((r >> 8) % 2001u) - 1000.0) / 1000.0;
        v = level;
    }
    const std::vector<Case> cases = {
        {"airline, no interventions", airline, {"STEPUPDE=0", "NOPARCON"}, "", 1.0, false},
        {"airline in logarithms, no interventions", airline, {"STEPUPDE=0", "NOPARCON", "NOTSAY"}, "", 0.0, false},
        {"airline square root, no interventions", airline, {"STEPUPDE=0", "NOPARCON", "NOTSAY"}, " 0.5", 0.5, false},
        {"random walk, no interventions", walk, {"STEPUPDE=0", "NOPARCON", "NOVARCON"}, "", 1.0, false},
        {"level shift", uls, {}, "", 1.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qbx::testing::TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        qbx::testing::write_file(dir.file("SEED.KVP"), "7\n");
        qbx::testing::write_file(dir.file("NOSIM.KVP"), "");
        for (const std::string s : c.switches) {
            const size_t eq = s.find('=');
            qbx::testing::write_file(dir.file(s.substr(0, eq) + ".KVP"),
                                     eq == std::string::npos ? "" : s.substr(eq + 1) + "\n");
        }
        if (*c.power)
            qbx::testing::write_file(dir.file("ENGINE.KVP"), qbx::testing::settings_file(
                                                                 "  95", {{30, "   1"}, {31, c.power}, {32, "   1"}}));
        qbx::testing::HostCall h = qbx::testing::monthly_host(c.y);
        h.mode = 1;
        h.set_name(1, "Y");
        ASSERT_EQ(h.call(), 0) << h.message();
        const int32_t ns = qbx::DATSET.NSERIE;
        EXPECT_EQ(qbx::IMMODEL.IM_PWR(ns, 1), c.lambda);
        EXPECT_EQ(ns > 1, c.interventions);
        const std::string line = file_lines(dir.file("EARLYSIG.CSV")).back();
        const double fitted = last_fitted(dir.file("FITTED.CSV"));
        EXPECT_NEAR(csv_value(line, 26), c.y.back(), 5e-4);
        EXPECT_NEAR(csv_value(line, 39), fitted, 5e-4) << line;
        EXPECT_NEAR(csv_value(line, 39), h.fit[c.y.size() - 1], 5e-4);
    }
    qbx::testing_hooks::set_call_directory(work.path());
}
