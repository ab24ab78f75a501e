// Two default calls in one directory on the series with a level shift of +5 at observation 73
// (tests/fixtures/detection/uls.txt), named A and B: the early-signal files and the intervention
// maps grow across the calls as a host running many series relies on. The maps show what each
// call returned: the level shift at 73, and the pulses the detection added. The second name
// begins with a double quote: the tables whose fields stand unquoted quote it, so that a CSV
// reader takes it as one field and the row keeps its columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
