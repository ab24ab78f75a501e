// Whole calls in run mode 0 on one directory's files between calls and under the switch files
// that keep, strip or save results: a second call on the same name leaves nothing of the first
// that it did not write itself; "QUILDERN.KVP" keeps "CURRENT.INP"; MUTE removes the echoes and
// the report; SAVEMOD keeps the final model under the series' name; "TWEXO.KVP" strips the
// call of its reports; switch files the call makes or deletes are seen so by its later looks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::write_file;

constexpr const char* kMaps[] = {"PULSERPT.CSV", "LEVELRPT.CSV", "TRENDRPT.CSV",
                                 "SEASPULS.CSV", "PARCHRPT.CSV", "VARCHRPT.CSV"};

class SwitchFilesCall : public qbx::testing::CallTest {
protected:
    // A default call in run mode 0 on the series SALES with the values of the detection fixture
    // NAME (144 monthly values from 1949/1).
    HostCall call(const std::string& series) {
        HostCall h = qbx::testing::monthly_host(qbx::testing::fixture_series("detection", series));
        h.mode = 0;
        h.set_name(1, "SALES");
        EXPECT_EQ(h.call(), 0) << h.message();
        return h;
    }
    void place(const std::string& name, const std::string& text = "") { write_file(work.file(name), text); }
    std::vector<std::string> lines(const std::string& f) const { return file_lines(work.file(f)); }
    bool report_holds(const std::string& text) const {
        return qbx::testing::read_file(work.file("DETAILS.HTM")).find(text) != std::string::npos;
    }
};

// A default call on SALES simulates its limits and leaves SALES.FUM and SALES.XML; a second
// call on the same name with other data and no simulation writes neither, and the clean-up
// before its run removes the first call's, so the host never reads them as the second call's.
// SALES.CSV holds the second call's forecasts. The run description "CURRENT.INP" goes at the
// end of a call unless "QUILDERN.KVP" keeps it.
// Switch files the call itself makes and deletes are seen as it left them by its later looks:
// the start-up scan copies "MAKEALLI.KVP" to "ALLIN.KVP", which the report scan then lists and
// the end of the call deletes; the report scan lists "NOARIMA.KVP" as the host placed it, and
// "MAXCOMBO.KVP" (with a series name whose eighth character is blank) then deletes it while
// the host's arguments are taken, so the report's switch echo, made later, does not say it
// was assumed.
TEST_F(SwitchFilesCall, SecondCallLeavesNoStaleFilesOfTheFirst) {
    place("CURRENT.INP", "FIRST RUN\n");
    const HostCall first = call("uls");
    ASSERT_TRUE(report_holds(" PROCEEDING WITH SIMULATION:  500"));
    ASSERT_TRUE(exists("SALES.FUM"));
    ASSERT_TRUE(exists("SALES.XML"));
    EXPECT_FALSE(exists("CURRENT.INP"));

    place("NOSIM.KVP");
    place("QUILDERN.KVP");
    place("CURRENT.INP", "SECOND RUN\n");
    place("MAKEALLI.KVP");
    place("MAXCOMBO.KVP");
    place("NOARIMA.KVP");
    const HostCall second = call("uar");
    const std::vector<std::string> found = lines("KVP.RPT");
    const auto listed = [&found](const std::string& name) {
        for (const std::string& line : found)
            if (line.rfind(name, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(listed("ALLIN.KVP"));
    EXPECT_TRUE(listed("MAKEALLI.KVP"));
    EXPECT_TRUE(listed("NOARIMA.KVP"));
    EXPECT_FALSE(report_holds("NOARIMA WAS ASSUMED"));
    EXPECT_FALSE(exists("ALLIN.KVP"));
    EXPECT_FALSE(exists("NOARIMA.KVP"));
    EXPECT_FALSE(report_holds(" PROCEEDING WITH SIMULATION"));
    EXPECT_FALSE(exists("SALES.FUM"));
    EXPECT_FALSE(exists("SALES.XML"));
    EXPECT_TRUE(exists("CURRENT.INP"));

    const std::vector<std::string> csv = lines("SALES.CSV");
    const int nf = second.modelp[0];
    ASSERT_GT(nf, 0);
    ASSERT_EQ(csv.size(), static_cast<size_t>(nf) + 1) << "a header and one line per forecast";
    bool differs = false;
    for (int k = 1; k <= nf; ++k) {
        char value[40];
        std::snprintf(value, sizeof value, "%.3f", second.forecasts[static_cast<size_t>(k - 1)]);
        EXPECT_NE(csv[static_cast<size_t>(k)].find(value), std::string::npos) << "period " << k << ": " << value;
        differs = differs || second.forecasts[static_cast<size_t>(k - 1)] != first.forecasts[static_cast<size_t>(k - 1)];
    }
    EXPECT_TRUE(differs) << "the two calls' forecasts are told apart";
}

// MUTE removes the echoes of the call, the audit of its opens, the simulation's and forecast
// table's files and, in run mode 0, the report; no early-signal line is written. SAVEMOD keeps
// the final model as SALES.MOD, line for line as the host received it in MODLINES.
TEST_F(SwitchFilesCall, MuteAndSavemod) {
    place("MUTE.KVP");
    place("SAVEMOD.KVP");
    const HostCall h = call("uls");
    for (const char* f : {"PARAMOUT.TXT", "PARAMIN.TXT", "SESAME.TXT", "SIPLIM.TXT", "QB50PRO.123", "DETAILS.HTM",
                          "EARLYSIG.TXT", "EARLYSIG.CSV"})
        EXPECT_FALSE(exists(f)) << f;

    const std::vector<std::string> model = lines("SALES.MOD");
    const int n = h.modelp[1];
    ASSERT_GT(n, 0);
    ASSERT_EQ(model.size(), static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        std::string line(h.modlines.data() + static_cast<size_t>(j) * QBX_MODLINES_OUT_REC, 60);
        line.erase(line.find_last_not_of(' ') + 1);
        EXPECT_EQ(model[static_cast<size_t>(j)], line) << "line " << j + 1;
    }
}

// "TWEXO.KVP" strips the call of its reports: the report page, the echo, the history and
// forecast file, the equation and the series' forecast and simulation files are gone, and no
// intervention map or early-signal line is written, although the series has a level shift.
TEST_F(SwitchFilesCall, TwexoStripsTheReports) {
    place("TWEXO.KVP");
    const HostCall h = call("uls");
    EXPECT_GT(h.modelp[0], 0) << "the host still receives its forecasts";
    for (const char* f : {"DETAILS.HTM", "PARAMOUT.TXT", "HISTFORE.TXT", "EQUATION.TXT", "SALES.CSV", "SALES.XML",
                          "SALES.HIS", "EARLYSIG.TXT", "EARLYSIG.CSV"})
        EXPECT_FALSE(exists(f)) << f;
    for (const char* m : kMaps) {
        EXPECT_LE(lines(m).size(), 1u) << m << ": no row";
    }
}

// Files the host placed stay byte for byte on the roads that once removed or rewrote them: its
// data file "FAST.DAT" under "TWEXO.KVP", which strips the call of its reports, and its
// preset-model code "ZANTHORP.KVP" holding 15 on the short-series road (one monthly series
// of 24 values that changes twice), where the engine would preset model 11 itself.
TEST_F(SwitchFilesCall, HostFilesStayOnTheRoadsThatStripOrPreset) {
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        const char* switch_file;  // nullptr: none
    };
    // The data file in the engine's own layout: a call that reads the host's "FAST.DAT" writes
    // the data set as modelled back into it, which here is the file as planted.
    std::string fast = "        36         1        12      2019         1\n0\nSALES\n";
    for (int t = 0; t < 36; ++t) fast += " " + std::to_string(100 + 10 * (t % 12) + t) + ".0\n";
    const Case cases[] = {{"TWEXO.KVP with the host's FAST.DAT", "FAST.DAT", fast, "TWEXO.KVP"},
                          {"ZANTHORP.KVP on the short-series road", "ZANTHORP.KVP", "15\n", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"FAST.DAT", "ZANTHORP.KVP", "TWEXO.KVP"}) std::remove(work.file(f).c_str());
        place(c.file, c.text);
        if (c.switch_file) place(c.switch_file);
        HostCall h;
        h.mode = 0;
        if (c.switch_file) {
            h.dataprop[4] = 0;  // the data come from the host's "FAST.DAT"
        } else {
            for (int t = 0; t < 24; ++t) h.histdata[static_cast<size_t>(t)] = t < 10 ? 50.0 : t < 17 ? 52.0 : 51.0;
        }
        EXPECT_EQ(h.call(), 0) << h.message();
        EXPECT_EQ(qbx::testing::read_file(work.file(c.file)), c.text);
        EXPECT_FALSE(exists("ZANTHORP.000"));
    }
}

}  // namespace
