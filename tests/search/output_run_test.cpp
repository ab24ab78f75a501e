// The modelling run of the output series and the candidate run, on prepared records in a
// fresh working directory: what the run leaves of its files, the seasonal cap, the start
// polynomials of distributed-lag inputs, and the report page and data files of a candidate
// and of the final run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "run/records.h"
#include "runtime/iounit.h"
#include "search/output_run.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::EngineTest;
using testing::read_file;
using testing::write_file;

class OutputRunTest : public EngineTest {
protected:
    // A monthly data set of NOB observations: the output "SALES" last, NINPUTS inputs before
    // it; the single run (no tournament), no detection.
    void prepare(int32_t nob, int32_t ninputs = 0) {
        DatsetRecord& d = DATSET;
        const int32_t ns = ninputs + 1;
        d.NSERIE = ns;
        d.NOB = d.NOBIMP = nob;
        d.IPERD = 12;
        d.IYEAR0 = 2020;
        d.IPER0 = 1;
        d.NF = 6;
        d.ISERNO(0) = ns;
        d.ITYPE(0) = ns - 1;
        for (int32_t k = 1; k <= ns; ++k) {
            d.ISERNO(k) = k;
            d.SERNAM(k) = k < ns ? "IN" + std::to_string(k) : std::string("SALES");
            for (int32_t t = 1; t <= nob; ++t) {
                DATVAL.X(t, k) = 100.0 + 3.0 * k + t % 5;
                DATVAL.XRAW((k - 1) * nob + t) = DATVAL.X(t, k);
            }
        }
        RunctlRecord& r = RUNCTL;
        r.ITFID = 1;
        r.IEST = 1;
        r.IFORE = 1;
        r.SEASMAX = 12;
        r.NST = 7;
        r.MAXIT = 100;
        for (int32_t j = 1; j <= 10; ++j) WFUNIT(j) = 40 + j;
        MODE = 2;
        CHOWRES.IBREAK = 1;
    }
    void both1() {
        int32_t kind = 1, work = 0, work2 = 0, famflag = 0;
        BOTH1(kind, HostVec<int16_t>(modelp, QBX_MODELP_LEN), HostVec<int16_t>(objectives, QBX_OBJECTIVES_LEN),
              HostVec<int16_t>(dataprop, QBX_DATAPROP_LEN), work, work2, famflag);
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    void TearDown() override {
        testing_hooks::clear_injected_faults();
        EngineTest::TearDown();
    }

    int16_t modelp[QBX_MODELP_LEN] = {};
    int16_t objectives[QBX_OBJECTIVES_LEN] = {};
    int16_t dataprop[QBX_DATAPROP_LEN] = {};
};

// With the switch ECM the run models nothing and says so: no report, no forecast file,
// settings untouched, and the code of a call that modelled nothing.
TEST_F(OutputRunTest, EcmSwitchReturnsAtOnce) {
    prepare(30);
    ITRIGGER(SW_ECM) = 1;
    both1();
    EXPECT_EQ(IER, ERR_ECM_NOT_MODELLED);
    EXPECT_EQ(RUNCTL.SEASMAX, 12);
    EXPECT_FALSE(exists("DETAILS.HTM"));
    EXPECT_FALSE(exists("QB50PRO.123"));
}

// The longest seasonal period is at most a third of the observations; the single run keeps
// the forecast file (filled with the future values, then with the forecast table) of one
// series, and keeps it with inputs and retained values too: it holds the forecasts the results
// step hands the host.
TEST_F(OutputRunTest, SingleRun) {
    struct Case {
        int32_t nob, ninputs, isnu;
        int32_t seasmax;
        bool forecast_file;
        bool future;
    } cases[] = {{30, 0, 0, 10, true, true},   {60, 0, 0, 12, true, true}, {60, 1, 2, 12, true, true},
                 {60, 1, 0, 12, true, true},   {60, 0, 0, 12, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nob * 1000 + c.ninputs * 100 + c.isnu * 10 + c.future);
        reset_all_records();
        io_set_workdir(dir.path());
        std::filesystem::remove(file("QB50PRO.123"));
        std::filesystem::remove(file("DATAYOU.123"));
        if (c.future) write_file(file("DATAYOU.123"), "future\n");
        prepare(c.nob, c.ninputs);
        DATSET.ISNU = c.isnu;
        // Retained values come with the output's own copy of them, as the data import leaves it.
        std::filesystem::remove(file("DATARET.RET"));
        if (c.isnu > 0) {
            std::string values;
            for (int32_t i = 1; i <= c.isnu; ++i) values += " 1.5\n";
            write_file(file("DATARET.RET"), values);
        }
        RUNCTL.IPCON = 1;  // inputs are kept, though the model explains nothing
        both1();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(RUNCTL.SEASMAX, c.seasmax);
        EXPECT_EQ(exists("QB50PRO.123"), c.forecast_file);
        // The table behind the forecast file is the one the results step hands the host.
        EXPECT_EQ(FCTABLE.FINAL, c.forecast_file);
        EXPECT_EQ(FCTABLE.PERIODS.size(), c.forecast_file ? static_cast<size_t>(DATSET.NF) : 0u);
        EXPECT_FALSE(FCTABLE.FINAL_RUN);
        io_close_all();
        EXPECT_NE(read_file(file("DETAILS.HTM")).find("</html>"), std::string::npos);
    }
}

// The simulation road: the start model is kept as "SIMULATE.MOD", the series simulated from
// it is modelled twice (identification, then a full run with detection), and the report page
// is closed; the stepdown switch file of an earlier run does not apply to the simulated series.
TEST_F(OutputRunTest, SimulationRoad) {
    prepare(48);
    RUNCTL.ISIM = 1;
    write_file(file("STARTMOD.123"), "model\n");
    write_file(file("STEPUPDE.KVP"), "0\n");
    both1();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(read_file(file("SIMULATE.MOD")), "model\n");
    EXPECT_FALSE(exists("STARTMOD.123"));
    EXPECT_FALSE(exists("STEPUPDE.KVP"));
    EXPECT_EQ(DATSET.NOB, 48);
    EXPECT_EQ(RUNCTL.ISIM, 0);
    EXPECT_EQ(METHOD, 199);
    io_close_all();
    EXPECT_NE(read_file(file("DETAILS.HTM")).find("</html>"), std::string::npos);
}

// A stop of the baseline forecasts of the inputs (the user's stop file, found after the first
// input's baseline run) ends the run with that error: the reopened forecast file of a stored
// model that is only to forecast, and the file steps of the simulation road, would clear it
// and model on.
TEST_F(OutputRunTest, BaselineErrorEndsTheRun) {
    constexpr int32_t BASELINE_ERROR = 21;
    for (const bool simulation : {false, true}) {
        SCOPED_TRACE(simulation ? "simulation road" : "stored model to forecast");
        reset_all_records();
        io_set_workdir(dir.path());
        testing_hooks::clear_injected_faults();
        prepare(48, 1);
        // A stored model of the two series: no constant, no factors.
        write_file(file("STARTMOD.123"),
                   "SALES                 2020    1   12    2\n     0\n"
                   "         1.0         0.0\n     0     0     0     0\n"
                   "INPUT\n         1.0         0.0\n     0     0     0     0\n");
        if (simulation) {
            RUNCTL.ISIM = 1;
        } else {
            RUNCTL.ITFID = 0;
            RUNCTL.IEST = 0;
        }
        write_file(file("KILLFREE.KVP"), "");
        both1();
        std::filesystem::remove(file("KILLFREE.KVP"));
        EXPECT_EQ(IER, BASELINE_ERROR);
        EXPECT_TRUE(exists("PREFILT.TXT"));  // the pass's report, kept after a stop
        EXPECT_FALSE(exists("SIMULATE.MOD"));
        EXPECT_NE(METHOD, 199);
        io_close_all();
        EXPECT_EQ(read_file(file("DETAILS.HTM")).find("</html>"), std::string::npos);
    }
}

// Distributed-lag inputs by name: the lag count, capped at 50, and digits that do not read as
// a number make no distributed lag.
TEST(DistributedLag, NamesAndStartPolynomials) {
    struct Case {
        const char* name;
        int32_t strict, any;  // count for the start-model road and for the plain model
    } cases[] = {
        {"DYN_99", 50, 50}, {"DYN_12", 12, 12}, {"DYN_ 7", 7, 7}, {"DYN12", -1, -1},  {"DYNAMO", -1, -1},
        {"M_DYN_12", 12, 12}, {"M_DYN12", -1, 2}, {"M_DYN_1X", -1, -1}, {"DYN_XY04", -1, 4}, {"DYNAMIC_04", -1, -1}, {"PRICE", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(distributed_lag_count(c.name), c.strict);
        EXPECT_EQ(distributed_lag_count_any(c.name), c.any);
    }
    reset_all_records();
    set_distributed_lag_start(2, 12);
    const ImmodelRecord& m = IMMODEL;
    EXPECT_EQ(m.IM_NF(1, 2), 0);
    EXPECT_EQ(m.IM_NF(2, 2), 1);
    EXPECT_EQ(m.IM_NPF(1, 2), 13);
    EXPECT_EQ(m.IM_LAG(1, 2), 0);
    EXPECT_EQ(m.IM_LAG(13, 2), 12);
    EXPECT_EQ(m.IM_PAR(1, 2), static_cast<double>(0.02f));
    EXPECT_FLOAT_EQ(static_cast<float>(m.IM_PAR(13, 2)), 0.14f);
    set_distributed_lag_start(1, 50);
    EXPECT_EQ(m.IM_NPF(1, 1), 51);
    EXPECT_EQ(m.IM_LAG(51, 1), 50);
}

TEST(CandidateRun, ReportNames) {
    EXPECT_EQ(candidate_report_name("SALES", 3), "SALES003.RRR");
    EXPECT_EQ(candidate_report_name("XY                    ", 12), "XY012.RRR");
    EXPECT_EQ(candidate_report_name("AIRLINE", 1), "AIRLI001.RRR");
}

// A candidate's report page is deleted after its run unless the debug switch is on; what the
// run left in "KVPSCR.W2" becomes the forecast file.
TEST_F(OutputRunTest, CandidatePage) {
    for (int32_t debug : {0, 1}) {
        SCOPED_TRACE(debug);
        reset_all_records();
        io_set_workdir(dir.path());
        prepare(48);
        RUNCTL.IDEFRUN = 1;
        TOURNEY.ICAND = 3;
        IDEBUG = debug;
        GAMBIT(HostVec<int16_t>(modelp, QBX_MODELP_LEN));
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(exists("SALES003.RRR"), debug == 1);
        EXPECT_FALSE(exists("KVPSCR.W2"));
        EXPECT_TRUE(exists("QB50PRO.123"));
        EXPECT_FALSE(exists("DETAILS.HTM"));
        std::filesystem::remove(file("SALES003.RRR"));
    }
}

// The final run opens "DATARET.123" and "QB50PRO.123" even when they are absent, writes
// "DETAILS.HTM", and leaves the forecast table in the forecast file, also where it first
// copied the future values. A file step that fails ends the run with its error.
TEST_F(OutputRunTest, FinalRunFiles) {
    prepare(48);
    GAMBIT(HostVec<int16_t>(modelp, QBX_MODELP_LEN));
    EXPECT_EQ(IER, 0);
    const std::string audit = read_file(file("SESAME.TXT"));
    EXPECT_NE(audit.find("DATARET.123"), std::string::npos);
    EXPECT_NE(audit.find("QB50PRO.123"), std::string::npos);
    const std::string heading = "   DATE                FORECAST";
    EXPECT_EQ(read_file(file("QB50PRO.123")).rfind(heading, 0), 0u);
    EXPECT_NE(read_file(file("DETAILS.HTM")).find("</html>"), std::string::npos);

    write_file(file("DATAYOU.123"), "future\n");
    GAMBIT(HostVec<int16_t>(modelp, QBX_MODELP_LEN));
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(read_file(file("QB50PRO.123")).rfind(heading, 0), 0u);

    std::filesystem::remove(file("DATAYOU.123"));
    std::filesystem::remove(file("DATARET.123"));
    std::filesystem::create_directories(file("DATARET.123/held"));
    GAMBIT(HostVec<int16_t>(modelp, QBX_MODELP_LEN));
    EXPECT_EQ(IER, 2415);  // a directory where the file must be created
}

}  // namespace
}  // namespace qbx
