// The files a default call leaves in its working directory, judged from what the host sees:
// the results and side files that stay, the work files the end of the call removes, the files
// that exist exactly when the call did what they report; and the debug switch, under which the
// residual work file stays while the histogram and simulation work files still go.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::TempDir;
using qbx::testing::write_file;

class FileSetCall : public qbx::testing::CallTest {
protected:
    // A default call in run mode 0 on the fixture series SERIES, named SALES, in directory DIR.
    HostCall call(const std::string& dir, const std::string& series) {
        qbx::testing_hooks::set_call_directory(dir);
        HostCall h = qbx::testing::monthly_host(qbx::testing::fixture_series("detection", series));
        h.mode = 0;
        h.set_name(1, "SALES");
        EXPECT_EQ(h.call(), 0) << h.message();
        return h;
    }
};

bool has(const std::string& dir, const std::string& name) { return std::filesystem::exists(dir + "/" + name); }

bool names_intervention(const HostCall& h) {
    for (int k = 1; k <= h.dataprop[0]; ++k)
        if (std::string(h.dataname.data() + (k - 1) * QBX_NAME_LEN, 2) == "I~") return true;
    return false;
}

// The file set after a default call on the level-shift and the autoregressive series. A
// stored model the host placed under the series' name before the call stays: the call did not
// write it and SAVEMOD is off.
TEST_F(FileSetCall, DefaultCall) {
    for (const char* series : {"uls", "uar"}) {
        SCOPED_TRACE(series);
        TempDir d;
        const std::string dir = d.path();
        write_file(dir + "/SALES.MOD", "HOST'S OWN MODEL\n");
        write_file(dir + "/CURRENT.INP", "FILE SET CHECK\n");
        const HostCall h = call(dir, series);
        const std::string report = read_file(dir + "/DETAILS.HTM");

        for (const char* f : {"DETAILS.HTM", "QB50PRO.123", "SALES.CSV", "FITTED.TXT", "FITTED.CSV", "EQUATION.TXT",
                              "EQUATION.CSV", "SALES.TRA", "PARAMIN.TXT", "PARAMOUT.TXT", "HISTFORE.TXT", "EARLYSIG.TXT",
                              "EARLYSIG.CSV", "LEVELRPT.CSV", "PULSERPT.CSV", "TRENDRPT.CSV", "SEASPULS.CSV",
                              "PARCHRPT.CSV", "VARCHRPT.CSV", "KVP2SIP.KVP", "SEED.SFA"})
            EXPECT_TRUE(has(dir, f)) << f;

        const bool simulated = report.find(" PROCEEDING WITH SIMULATION:  500") != std::string::npos;
        for (const char* f : {"SIPLIM.TXT", "SALES.FUM", "SALES.XML"}) EXPECT_EQ(has(dir, f), simulated) << f;
        const bool interventions = names_intervention(h);
        EXPECT_EQ(has(dir, "INTRVENT.HTM"), interventions);
        const bool untransformed = qbx::IMMODEL.IM_PWR(qbx::DATSET.NSERIE, 1) == 1.0;
        for (const char* f : {"MODIFIED.123", "ADJUSTED.TXT"})
            EXPECT_EQ(has(dir, f), interventions && untransformed) << f;
        EXPECT_EQ(has(dir, "TESTCON.TXT"), report.find(" STARTING CONSTANCY OF PARAMETERS") != std::string::npos);

        for (const char* f : {"SUMMARY.RSQ", "MAPECOMP.CSV", "TRIM.DAT", "DOPARCON.TXT", "CANWE.TXT", "RESIDACF.TXT",
                              "BEGHIST.TXT", "ENDHIST.TXT", "SIMHIST.TXT", "WDD.OUT", "TEST.ZZZ", "TEMP4.KVP",
                              "STARTMOD.123", "STARTMOD.999", "FITRESID.123", "SALES.AC3", "PW001.123", "KILLFREE.KVP"})
            EXPECT_FALSE(has(dir, f)) << f;
        EXPECT_FALSE(has(dir, "CURRENT.INP")) << "removed without QUILDERN.KVP";

        EXPECT_EQ(read_file(dir + "/SALES.MOD"), "HOST'S OWN MODEL\n");
    }
}

// With the debug switch the work files of the modelling stages stay for inspection, among them
// the fitted residuals; the residual correlation table, the histograms and the simulation's
// work file are removed at every end.
TEST_F(FileSetCall, DebugSwitch) {
    write_file(work.file("SNOOP.KVP"), "");
    call(work.path(), "uls");
    EXPECT_TRUE(exists("FITRESID.123"));
    for (const char* f : {"RESIDACF.TXT", "BEGHIST.TXT", "ENDHIST.TXT", "WDD.OUT"}) EXPECT_FALSE(exists(f)) << f;
}

}  // namespace
