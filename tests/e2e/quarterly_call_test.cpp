// Whole calls on one quarterly series (80 values with a trend and seasonal effects,
// tests/fixtures/detection/uquarter.txt) on the default switches: the predefined model with
// the trend "TIME" and three seasonal fixed effects runs once from its start model, with no
// candidate tournament; with "NOFIXED.KVP" the series takes the automatic road instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::CallTest;
using qbx::testing::HostCall;
using qbx::testing::write_file;

class QuarterlyCall : public CallTest {
protected:
    // The series as the output "QSALES" from 2001/1, eight forecasts, run mode 0, debug switch on.
    int16_t call(bool nofixed) {
        write_file(work.file("SNOOP.KVP"), "");
        if (nofixed) write_file(work.file("NOFIXED.KVP"), "");
        y = qbx::testing::fixture_series("detection", "uquarter");
        h.mode = 0;
        h.set_name(1, "QSALES");
        h.dataprop[1] = 4;
        h.dataprop[2] = 2001;
        h.dataprop[3] = 1;
        h.dataprop[4] = static_cast<int16_t>(y.size());
        h.dataprop[7] = 8;
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(y.begin(), y.end(), h.histdata.begin());
        return h.call();
    }
    std::string name(int k) const {
        // The name as returned: trimmed and ended by a NUL.
        std::string n(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        n = n.substr(0, n.find('\0'));
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    std::vector<std::string> traced(const std::string& what) const {
        std::vector<std::string> found;
        for (const std::string& line : qbx::testing::file_lines(work.file("SNOOPOUT.TXT")))
            if (line.find(what) != std::string::npos) found.push_back(line);
        return found;
    }
    // Files of the working directory whose names end with SUFFIX.
    int files_ending(const std::string& suffix) const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(work.path())) {
            const std::string f = e.path().filename().string();
            if (f.size() >= suffix.size() && f.compare(f.size() - suffix.size(), suffix.size(), suffix) == 0) ++n;
        }
        return n;
    }
    HostCall h;
    std::vector<double> y;
};

// The trend and the fixed effects are the first four series the host gets back, of type 1,
// before the output; their history blocks are the trend 1, 2, ... and the dummies counted from
// the first observation. One modelling run (kind 3), no candidate runs, no tournament trace.
TEST_F(QuarterlyCall, FixedEffectsModelRunsOnceFromItsStartModel) {
    ASSERT_EQ(call(false), 0) << h.message();
    EXPECT_FALSE(exists("TEMP001.PTH"));
    EXPECT_EQ(files_ending(".RRR"), 0) << "no candidate page";
    EXPECT_EQ(traced("BJMAIN 3").size(), 1u);
    EXPECT_TRUE(traced("GAMBIT").empty());
    EXPECT_TRUE(exists("IMPLICIT.MOD"));

    const int series = h.dataprop[0];
    const int stride = h.dataprop[4];  // the history's 80 rows and the 8 forecast rows
    ASSERT_GE(series, 5);
    ASSERT_EQ(h.modelp[4], 80);
    ASSERT_EQ(stride, 88);
    const std::vector<std::string> generated = {"TIME", "FIXED_EFF_N10104", "FIXED_EFF_N10204", "FIXED_EFF_N10304"};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(generated[k - 1]);
        EXPECT_EQ(name(k), generated[k - 1]);
        EXPECT_EQ(h.datatype[static_cast<size_t>(k - 1)], 1);
        for (int t = 1; t <= 80; ++t) {
            const double want = k == 1 ? t : ((t - (k - 1)) % 4 == 0 ? 1.0 : 0.0);
            EXPECT_EQ(h.histdata[static_cast<size_t>((k - 1) * stride + t - 1)], want) << "row " << t;
        }
    }
    EXPECT_EQ(name(series), "QSALES");
    EXPECT_EQ(h.datatype[static_cast<size_t>(series - 1)], 0);
    for (int t = 1; t <= 80; ++t)
        EXPECT_NEAR(h.histdata[static_cast<size_t>((series - 1) * stride + t - 1)], y[t - 1], 1e-9);
}

// "NOFIXED.KVP": no generated inputs, and the five candidate runs of the tournament.
TEST_F(QuarterlyCall, NoFixedEffectsTakesTheTournament) {
    ASSERT_EQ(call(true), 0) << h.message();
    for (int k = 1; k <= h.dataprop[0]; ++k) {
        EXPECT_NE(name(k), "TIME");
        EXPECT_NE(name(k).rfind("FIXED_EFF", 0), 0u) << name(k);
    }
    for (const char* n : {"001", "002", "003", "004", "005"}) EXPECT_TRUE(exists(std::string("TEMP") + n + ".PTH")) << n;
    EXPECT_TRUE(traced("BJMAIN 3").empty());
}

}  // namespace
