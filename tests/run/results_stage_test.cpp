// The results stage after modelling, run on its own over a prepared data set in a fresh
// working directory: the per-series copies, the work files of screened inputs, the files of
// the plain-summary switch, and the constant-mean model of a model-reuse run whose data could
// not be written out again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "run/entry.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

class ResultsStage : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A case of a table starts in an empty directory.
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        HostArgsRecord& A = HOSTARGS;
        A.MODE = &mode_arg;
        A.OBJECTIVES = objectives;
        A.DATAPROP = dataprop;
        A.MODELP = modelp;
        A.MODLINES = modlines.data();
        A.FORECASTS = forecasts.data();
        A.STATISTICS = statistics.data();
        A.IRESULT = &iresult;
        mode(2);
        // The output series SALES: 1, 2, 3, 6 (mean 3) and three forecasts to come.
        DatsetRecord& D = DATSET;
        D.NSERIE = 1;
        D.NOB = 4;
        D.NF = 3;
        D.IPERD = 12;
        D.IYEAR0 = 2020;
        D.IPER0 = 1;
        D.SERNAM(1) = "SALES";
        D.CURNAM = "SALES";
        D.LCURNM = 5;
        const double y[] = {1, 2, 3, 6};
        for (int t = 1; t <= 4; ++t) {
            DATVAL.X(t, 1) = y[t - 1];
            DATVAL.XRAW(t) = y[t - 1];
        }
        RUNCTL.IEST = 1;
        RUNCTL.MAXIT = 4;
    }
    void mode(int32_t m) {
        MODE = MODEIN = m;
        mode_arg = static_cast<int16_t>(m);
    }
    // Runs the stage as the pass does (the run log open, no error pending) and closes every
    // unit afterwards, so that the files can be read.
    Flow run() {
        EXPECT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        UNITS.LOGU = 17;
        IER = 0;
        const Flow f = results_stage();
        io_close_all();
        return f;
    }
    bool exists(const std::string& name) const { return fs::exists(file(name)); }
    void touch(const std::string& name, const std::string& text = "x\n") const { write_file(file(name), text); }

    int16_t mode_arg = 2;
    int16_t objectives[QBX_OBJECTIVES_LEN] = {0, 0, 0};
    int16_t dataprop[QBX_DATAPROP_LEN] = {1, 12, 2020, 1, 4, 0, 0, 3};
    int16_t modelp[QBX_MODELP_LEN] = {};
    std::vector<char> modlines = std::vector<char>(QBX_MODLINES_LEN, ' ');
    std::vector<double> forecasts = std::vector<double>(QBX_FORECASTS_LEN, -999.999);
    std::vector<double> statistics = std::vector<double>(QBX_STATISTICS_LEN, 0.0);
    int16_t iresult = -1;
};

// A model-reuse run whose data set cannot be written out again ("SIM.ASC" is a directory here)
// still returns result 0: the model is the mean of the series, every forecast row holds the
// mean, the residuals are the observations less the mean, the report says why, and the data
// file and the report as they stood are kept under the series' name. When the write succeeds
// nothing of this happens.
TEST_F(ResultsStage, AFailedModelReuseFallsBackToTheMean) {
    for (const bool write_fails : {true, false}) {
        SCOPED_TRACE(write_fails);
        SetUp();
        METHOD = 199;
        objectives[0] = 199;
        dataprop[4] = 0;
        touch("CURRENT.ASC", "data as written\n");
        touch("DETAILS.HTM", "<html>\n");
        // The forecast file of the model that was to be reused, and its table.
        std::string stale = " HEADER\n";
        FCTABLE.FILE = FORECAST_FILE;
        FCTABLE.FINAL = true;
        for (int k = 1; k <= 3; ++k) {
            char rec[90];
            std::snprintf(rec, sizeof rec, "%9d%25.3f%25.3f%25.3f\n", k, 900.0 + k, 800.0, 1000.0);
            stale += rec;
            ForecastPeriod p;
            p.point = 900.0 + k;
            p.lower = 800.0;
            p.upper = 1000.0;
            p.limits = true;
            FCTABLE.PERIODS.push_back(p);
        }
        touch("QB50PRO.123", stale);
        if (write_fails) fs::create_directory(file("SIM.ASC"));
        EXPECT_EQ(run(), Flow::Next);
        EXPECT_EQ(iresult, 0);
        EXPECT_EQ(objectives[0], 0);
        const std::string report = read_file(file("DETAILS.HTM"));
        const bool lines = report.find(" SERIES IS NOT STOCHASTIC (D)\n"
                                       " MODEL IS A SIMPLE MEAN AS PROBLEMS WERE ENCOUNTERED.\n") !=
                           std::string::npos;
        EXPECT_EQ(lines, write_fails) << report;
        EXPECT_EQ(exists("SALES.B01"), write_fails);
        EXPECT_EQ(exists("SALES.B02"), write_fails);
        if (write_fails) {
            EXPECT_EQ(read_file(file("SALES.B01")), "data as written\n");
            EXPECT_EQ(read_file(file("SALES.B02")), "<html>\n");
            EXPECT_EQ(IMMODEL.CONVAL, 3.0);
            for (int k = 1; k <= 3; ++k) {
                EXPECT_EQ(DATVAL.X(4 + k, 1), 3.0) << k;
                EXPECT_EQ(RWORK(k), 3.0) << k;
            }
            const double e[] = {-2, -1, 0, 3};
            for (int t = 1; t <= 4; ++t) EXPECT_EQ(YW(t), e[t - 1]) << t;
            // The host receives the mean as every forecast and limit, not the forecasts of
            // the model that failed.
            EXPECT_EQ(modelp[0], 3);
            for (int k = 0; k < 9; ++k) EXPECT_EQ(forecasts[k], 3.0) << k;
            EXPECT_EQ(forecasts[9], -999.999);
        } else {
            EXPECT_TRUE(fs::is_regular_file(file("SIM.ASC")));
        }
        TearDown();
    }
}

// Under the mute switch the fallback writes nothing into the report.
TEST_F(ResultsStage, TheFallbackIsSilentUnderTheMuteSwitch) {
    METHOD = 199;
    ITRIGGER(SW_MUTE) = 1;
    touch("DETAILS.HTM", "<html>\n");
    fs::create_directory(file("SIM.ASC"));
    EXPECT_EQ(run(), Flow::Next);
    EXPECT_EQ(iresult, 0);
    EXPECT_EQ(read_file(file("DETAILS.HTM")), "<html>\n");
    EXPECT_EQ(DATVAL.X(5, 1), 3.0);
}

// The work files of screened candidate inputs go with their list; other files stay, and a
// listed name that is not a plain file name deletes nothing.
TEST_F(ResultsStage, ScreenedInputFilesGoWithTheirList) {
    touch("KITCHSNK.LST", "PRICE\nTEMPERATURE1\n\n../SALES\n");
    touch("PRICE.ARI");
    touch("TEMPERATURE1.ARI");
    touch("TEMPERATURE1");
    touch("SALES.ARI");
    EXPECT_EQ(run(), Flow::Next);
    EXPECT_FALSE(exists("KITCHSNK.LST"));
    EXPECT_FALSE(exists("PRICE.ARI"));
    EXPECT_FALSE(exists("TEMPERATURE1.ARI"));
    EXPECT_TRUE(exists("TEMPERATURE1"));
    EXPECT_TRUE(exists("SALES.ARI"));
    EXPECT_EQ(iresult, 0);
}

// The copies under the series' name: the forecast file from mode 4 on; with the plain-summary
// switch the equation and history files (mode 4 or more, no rolling review, unless both host
// programs sit in the directory), the intervention list always, the adjusted series with
// "ADJUSTED.KVP" and no rolling review; the forecast file as "GROUPT.PRO" for a host name
// with "GROUPT" in columns 9-14; "ENGINE.GO" deleted in modes 2 and 3.
TEST_F(ResultsStage, PerSeriesCopiesFollowModeAndSwitches) {
    struct Case {
        int mode;
        bool swiss, programs, rolling, adjusted, groupt;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {3, false, false, false, false, false, {}, {"SALES.PRO", "SALES.INT", "SALES.EQU", "ENGINE.GO"}},
        {5, false, false, false, false, false, {"SALES.PRO", "ENGINE.GO"}, {"SALES.INT", "SALES.EQU"}},
        {4, true, false, false, true, false, {"SALES.PRO", "SALES.EQU", "SALES.HIS", "SALES.INT", "SALES.ADJ"}, {}},
        // (In mode 4 the end-of-pass wrap-up copies the equation file under the series' name
        // whatever these switches say, so the history file shows the rule here.)
        {4, true, true, false, false, false, {"SALES.INT"}, {"SALES.HIS", "SALES.ADJ"}},
        {4, true, false, true, true, false, {"SALES.INT"}, {"SALES.HIS", "SALES.ADJ"}},
        {2, true, false, false, false, true, {"SALES.INT", "GROUPT.PRO"}, {"SALES.PRO", "SALES.EQU"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.swiss ? " swiss" : "") + (c.programs ? " programs" : "") +
                     (c.rolling ? " rolling" : "") + (c.groupt ? " groupt" : ""));
        SetUp();
        mode(c.mode);
        ISWISS = c.swiss ? 1 : 0;
        ITRIGGER(SW_ROLLING) = c.rolling ? 1 : 0;
        ITRIGGER(SW_ADJUSTED) = c.adjusted ? 1 : 0;
        if (c.groupt) HOSTNAME = "SALES_W1GROUPT";
        for (const char* f : {"QB50PRO.123", "EQUATION.TXT", "HISTFORE.TXT", "INTRVENT.HTM", "ADJUSTED.TXT", "ENGINE.GO"})
            touch(f);
        if (c.programs) {
            touch("QBEXB.EXE");
            touch("QUORBEX.EXE");
        }
        run();
        for (const auto& f : c.present) EXPECT_TRUE(exists(f)) << f;
        for (const auto& f : c.absent) EXPECT_FALSE(exists(f)) << f;
        TearDown();
    }
}

// The interventions are dated from the data start saved at import, and once a list has dated
// them the data set's start goes back there: the host's start (DATAPROP(3), (4)) is the saved
// one when the estimation run's report lines or the per-series files of "SWISS.KVP" listed
// them before the data were returned, the data set's own start when neither did; the data
// return's own list leaves the saved start behind in every case.
TEST_F(ResultsStage, TheInterventionListsPutTheSavedStartBack) {
    struct Case {
        const char* what;
        int32_t iest;
        bool swiss;
        int16_t year, period;  // DATAPROP(3), (4)
    } cases[] = {
        {"estimation run", 1, false, 2019, 11},
        {"per-series files without estimation", 0, true, 2019, 11},
        {"neither", 0, false, 2021, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // A detected pulse at observation 2 before the output series; the data set's start has
        // moved on from the saved 2019/11.
        DatsetRecord& D = DATSET;
        D.NSERIE = 2;
        D.SERNAM(1) = "I~P00002SALES";
        D.ISERNO(1) = 0;
        D.SERNAM(2) = "SALES";
        D.ISERNO(2) = 1;
        const double y[] = {1, 2, 3, 6};
        for (int t = 1; t <= 4; ++t) {
            DATVAL.X(t, 1) = DATVAL.XRAW(t) = t == 2 ? 1.0 : 0.0;
            DATVAL.X(t, 2) = DATVAL.XRAW(4 + t) = y[t - 1];
        }
        IMMODEL.IM_PAR(1, 1) = 1.5;
        PROP0(1) = 12;
        PROP0(2) = 2019;
        PROP0(3) = 11;
        D.IYEAR0 = 2021;
        D.IPER0 = 3;
        RUNCTL.IEST = c.iest;
        ISWISS = c.swiss ? 1 : 0;
        EXPECT_EQ(run(), Flow::Next);
        EXPECT_TRUE(exists("INTRVENT.HTM"));
        EXPECT_EQ(dataprop[2], c.year);
        EXPECT_EQ(dataprop[3], c.period);
        EXPECT_EQ(D.IYEAR0, 2019);
        EXPECT_EQ(D.IPER0, 11);
        TearDown();
    }
}

// A final forecast table whose first point forecast is not a number (the forecast file shows
// stars) ends the call with 2245: the host gets the code's text in MODLINES and FORECASTS
// keeps its presets, the first place included.
TEST_F(ResultsStage, AForecastThatIsNotANumberEndsWithItsMessageAndThePresets) {
    FCTABLE.FILE = FORECAST_FILE;
    FCTABLE.FINAL = true;
    FCTABLE.PERIODS.assign(1, ForecastPeriod{});
    FCTABLE.PERIODS[0].point = std::nan("");
    FCTABLE.PERIODS[0].lower = 1.0;
    FCTABLE.PERIODS[0].upper = 2.0;
    FCTABLE.PERIODS[0].limits = true;
    EXPECT_EQ(run(), Flow::Return);
    EXPECT_EQ(iresult, 2245);
    EXPECT_EQ(std::string(modlines.data(), 60),
              std::string(" 2245 ERROR READING QB50PRO.123 AN INTERIM FORECAST FILE").append(4, ' '));
    for (int k = 0; k < QBX_FORECASTS_LEN; ++k) ASSERT_EQ(forecasts[k], -999.999) << k;
    for (int k = 0; k < 9; ++k) EXPECT_EQ(modelp[k], 0) << k;
}

}  // namespace
}  // namespace qbx
