// The start model, method code and settings phase of the set-up and its later rules, run on
// their own in a fresh working directory on a data set put into the records: the settings a
// few typical data sets leave, the start-model files, the option files and what a value that
// cannot be used leaves, and the checks that stop the set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "foundation/trace.h"
#include "quorbex.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/end_of_run.h"
#include "run/settings_rules.h"
#include "run/start_model.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::EngineTest;
using testing::file_lines;
using testing::read_file;
using testing::write_file;

// Normal quantiles (R: qnorm) of 0.975, 0.95 and 0.9, and the accuracy of the engine's
// quantile (its erfc approximation is good to about 1e-5).
constexpr double kZ975 = 1.959963984540054;
constexpr double kZ95 = 1.644853626951472;
constexpr double kZ90 = 1.2815515655446004;
constexpr double kQuantileTolerance = 3e-5;

class StartModelTest : public EngineTest {
protected:
    // A single series "SALES" with the given values and periodicity, twelve forecasts asked
    // for, host mode 2, no settings file.
    void data(const std::vector<double>& y, int32_t iperd, int32_t nserie = 1) {
        DatsetRecord& d = DATSET;
        d.NSERIE = nserie;
        d.NOB = static_cast<int32_t>(y.size());
        d.IPERD = iperd;
        d.IYEAR0 = 2000;
        d.IPER0 = 1;
        d.NF = 12;
        for (int32_t k = 1; k <= nserie; ++k) {
            d.SERNAM(k) = k == nserie ? "SALES" : "IN" + std::to_string(k);
            for (int32_t t = 1; t <= d.NOB; ++t) {
                const double v = k == nserie ? y[t - 1] : 10.0 + (t * k) % 7;
                DATVAL.X(t, k) = v;
                DATVAL.XRAW((k - 1) * d.NOB + t) = v;
            }
        }
        d.ITYPE(0) = nserie - 1;
        d.ISERNO(0) = nserie;
        d.CURNAM = "SALES";
        d.LCURNM = 5;
        dataprop[0] = static_cast<int16_t>(nserie);
        dataprop[1] = static_cast<int16_t>(iperd);
        dataprop[4] = static_cast<int16_t>(d.NOB);
        HostArgsRecord& A = HOSTARGS;
        A.OBJECTIVES = objectives;
        A.DATAPROP = dataprop;
        A.MODELP = modelp;
        A.MODLINES = modlines.data();
        A.DATANAME = dataname.data();
        MODE = 2;
        RUNCTL.INEC = 1;  // as every call starts
    }
    // The whole phase and the later rules, without the phases in between.
    // Fresh records working in the test's directory.
    void fresh() {
        reset_all_records();
        io_set_workdir(dir.path());
    }
    void run_all() {
        ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
        settings_rules_before_calendar();
        ASSERT_EQ(IER, 0);
        settings_rules_after_calendar();
        ASSERT_EQ(final_settings_checks(), SetupEnd::Model);
    }
    int16_t objectives[QBX_OBJECTIVES_LEN] = {0, 0, 0};
    int16_t dataprop[QBX_DATAPROP_LEN] = {1, 12, 2000, 1, 0, 0, 0, 12};
    int16_t modelp[QBX_MODELP_LEN] = {};
    std::vector<char> modlines = std::vector<char>(QBX_MODLINES_LEN, ' ');
    std::vector<char> dataname = std::vector<char>(QBX_DATANAME_LEN, ' ');
};

std::vector<double> series(int32_t n, double (*f)(int32_t)) {
    std::vector<double> y;
    for (int32_t t = 1; t <= n; ++t) y.push_back(f(t));
    return y;
}

TEST_F(StartModelTest, SettingsLeftByTypicalDataSets) {
    struct Case {
        const char* what;
        std::vector<double> y;
        int32_t iperd, code;
        std::vector<std::pair<std::string, std::string>> files;  // switch files and their text
        std::vector<int32_t> switches;
        int32_t iinteg, ipos;
        double critt;
        int32_t maxout, interm;
    };
    const std::vector<Case> cases = {
        // Whole non-negative numbers: whole, non-negative forecasts. The intervention limit of
        // 144 observations is 12 (a tenth, less); necessity at 95 %.
        {"monthly 144", testing::read_airline(), 12, 0, {}, {}, 1, 1, kZ975, 12, 1},
        // The user's stepdown confidence of 90 % moves the critical value.
        {"monthly 144, stepdown at 90 %", testing::read_airline(), 12, 0, {{"STEPDOWN.KVP", "3 90\n"}},
         {SW_STEPDOWN}, 1, 1, kZ95, 12, 1},
        {"quarterly 40", series(40, [](int32_t t) { return 50.0 + 0.37 * t; }), 4, 0, {}, {}, 0, 1, kZ975, 10, 1},
        // Identification only: no intermittent-demand road.
        {"quarterly 40, identification only", series(40, [](int32_t t) { return 50.0 + 0.37 * t + (t % 3); }), 4,
         97, {}, {}, 0, 1, kZ975, 10, 0},
        {"annual 30, negative values", series(30, [](int32_t t) { return -20.5 + 1.5 * (t % 4) + 0.1 * t; }), 1, 0,
         {}, {}, 0, 0, kZ975, 3, 1},
        // Negative whole numbers: whole-number forecasts, but not bounded below.
        {"monthly 48, negative whole numbers", series(48, [](int32_t t) { return double(t % 9 - 4); }), 12, 0, {}, {},
         1, 0, kZ975, 9, 1},
        // Two non-zero counts among 24: no more interventions than non-zero values.
        {"monthly 24, sparse counts", series(24, [](int32_t t) { return t == 5 || t == 17 ? 3.0 : 0.0; }), 12, 0, {},
         {}, 1, 1, kZ975, 2, 1},
        {"monthly 144, no intermittent demand", testing::read_airline(), 12, 0, {{"NOINTERM.KVP", ""}},
         {SW_NOINTERM}, 1, 1, kZ975, 12, 0},
        // A variance of 2.5e-9 near 100 is no constant output in any units (the bound of 1e-20
        // goes with the output's): here 2.5e-23 in units of 1e-7.
        {"quarterly 40 in units of 1e-7", series(40, [](int32_t t) { return (100.0 + 1e-4 * (t % 2)) * 1e-7; }), 4,
         0, {}, {}, 0, 1, kZ975, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        testing::TempDir own;
        io_set_workdir(own.path());
        data(c.y, c.iperd);
        objectives[0] = static_cast<int16_t>(c.code);
        for (const auto& [name, text] : c.files) write_file(own.file(name), text);
        for (int32_t j : c.switches) ITRIGGER(j) = 1;

        run_all();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(RUNCTL.IINTEG, c.iinteg);
        EXPECT_EQ(RUNCTL.IPOS, c.ipos);
        EXPECT_NEAR(CRITVALS.CRITT, c.critt, kQuantileTolerance);
        EXPECT_EQ(RUNCTL.MAXOUT, c.maxout);
        EXPECT_EQ(RUNCTL.INTERM, c.interm);
        EXPECT_EQ(objectives[0], c.code);
        io_close_all();
    }
}

TEST_F(StartModelTest, MethodCodesTheDataSetAllows) {
    // Codes that name no model (negative codes, 96, 98, and 99 without model lines, MODELP(2)
    // at most 0 on the first pass) become 0 like the codes not offered.
    const struct {
        int32_t nserie, code, kept;
        int32_t lines = 1;  // MODELP(2) as the host passed it
    } cases[] = {
        {1, 19, 0},  {1, 51, 0},  {1, 0, 0},     {2, 12, 0},   {1, 12, 12}, {1, 18, 18}, {2, 51, 51},
        {2, 52, 52}, {1, 89, 0},  {1, 97, 97},   {2, 99, 99},  {1, 150, 0}, {2, 199, 199}, {1, 201, 201},
        {1, 202, 0}, {1, -3, 0},  {2, 100, 0},   {1, -32768, 0}, {1, 96, 0}, {2, 98, 0}, {1, 99, 99},
        {1, 99, 0, 0}, {2, 99, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nserie) + " series, code " + std::to_string(c.code) + ", lines " +
                     std::to_string(c.lines));
        fresh();
        data(std::vector<double>(20, 1.0), 12, c.nserie);
        ENTRY.model_lines_in = c.lines;
        objectives[0] = static_cast<int16_t>(c.code);
        normalise_method_code();
        EXPECT_EQ(objectives[0], c.kept);
        EXPECT_EQ(RUNCTL.ITFID, c.kept == 0 ? 1 : 0);
    }
}

TEST_F(StartModelTest, ModelLinesOtherModelsAndBarriers) {
    // The host's model lines: the first 41 characters of each 612-character record. Their
    // count is MODELP(2) as the host passed it, which the argument step keeps before it presets
    // the outputs.
    data(testing::read_airline(), 12);
    objectives[0] = 99;
    ENTRY.model_lines_in = 2;
    const std::string first = "RECORD ONE OF THE MODEL, FORTY-ONE CHARS.AND NOT THIS";
    const std::string second = "RECORD TWO";
    std::copy(first.begin(), first.end(), modlines.begin());
    std::copy(second.begin(), second.end(), modlines.begin() + 612);
    ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
    EXPECT_EQ(objectives[0], 99);
    EXPECT_EQ(METHOD, 99);
    const std::vector<std::string> lines = file_lines(file("STARTMOD.123"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], first.substr(0, 41));
    EXPECT_EQ(lines[1].substr(0, 10), second);

    // No model lines on a first pass: automatic modelling, whatever start model is there.
    fresh();
    data(testing::read_airline(), 12);
    objectives[0] = 99;
    ENTRY.model_lines_in = 0;
    ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
    EXPECT_EQ(objectives[0], 0);

    // Host mode 1: "OTHER.MDL" becomes the start model and goes; "OTHER.BUP" stays.
    fresh();
    data(testing::read_airline(), 12);
    MODE = 1;
    ENTRY.model_lines_in = 1;
    write_file(file("OTHER.MDL"), "OTHER MODEL\n");
    write_file(file("OTHER.BUP"), "BACKUP MODEL\n");
    ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
    EXPECT_EQ(objectives[0], 99);
    EXPECT_FALSE(std::filesystem::exists(file("OTHER.MDL")));
    EXPECT_TRUE(std::filesystem::exists(file("OTHER.BUP")));
    EXPECT_EQ(read_file(file("STARTMOD.123")), "BACKUP MODEL\n");

    // Barrier values in mode 2.
    fresh();
    data(testing::read_airline(), 12);
    objectives[1] = 7;
    objectives[2] = -4;
    ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
    // One value a record, as the forecast table reads them: the critical value is the second.
    const std::vector<std::string> barrier = file_lines(file("BARRIER.TXT"));
    ASSERT_EQ(barrier.size(), 2u);
    std::istringstream record1(barrier[0]), record2(barrier[1]);
    int a = 0, b = 0;
    record1 >> a;
    record2 >> b;
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, -4);
    EXPECT_EQ(read_file(file("CARRIER.TXT")), read_file(file("BARRIER.TXT")));
}

// A settings file of 45 lines for the stored-model runs: seed 45, forecast confidence 95.
std::string stored_model_settings() {
    std::string settings;
    for (int n = 1; n <= 45; ++n) {
        std::string label = "LINE " + std::to_string(n);
        label.resize(51, '.');
        const char* value = n == 4 ? "  45" : (n == 41 ? "  95" : (n == 2 || n == 21 || n == 23 ? "   0" : "   1"));
        settings += label + value + "\n";
    }
    return settings;
}

TEST_F(StartModelTest, StoredModelOfTheSeries) {
    // The series' own model file with switch USEMOD and a settings file: it becomes the start
    // model, its settings are the settings file's, and method 199 simulates with it.
    const std::string settings = stored_model_settings();
    const struct {
        int16_t code;
        int32_t isim, iest, ifore;
    } cases[] = {{0, 0, 0, 1}, {199, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        fresh();
        testing::TempDir own;
        io_set_workdir(own.path());
        data(testing::read_airline(), 12);
        // As in a call: the per-series file stem is not set yet at this point of the set-up.
        DATSET.CURNAM = "";
        DATSET.LCURNM = 0;
        objectives[0] = c.code;
        write_file(own.file("SALES.MOD"), "THE STORED MODEL\n");
        write_file(own.file("ENGINE.KVP"), settings);
        IENGIN = 1;
        ITRIGGER(SW_ENGINE) = 1;   // ENGINE
        ITRIGGER(SW_USEMOD) = 1;  // USEMOD
        ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(read_file(own.file("STARTMOD.123")), "THE STORED MODEL\n");
        EXPECT_EQ(read_file(own.file("STARTMOD.ORI")), "THE STORED MODEL\n");
        EXPECT_EQ(ITRIGGER(SW_STARTMOD), 1);  // STARTMOD.123
        EXPECT_EQ(SETREAD, 1);
        EXPECT_EQ(RUNCTL.ITFID, 0);
        EXPECT_EQ(RUNCTL.ISIM, c.isim);
        EXPECT_EQ(RUNCTL.IEST, c.iest);
        EXPECT_EQ(RUNCTL.IFORE, c.ifore);
        settings_rules_before_calendar();
        settings_rules_after_calendar();
        EXPECT_EQ(std::filesystem::exists(own.file("QUICKF.MOD")), c.code == 199);
        EXPECT_EQ(objectives[0], c.code);
        io_close_all();
    }
}

TEST_F(StartModelTest, StoredModelFileIsNamedAfterTheOutput) {
    // The output's name and ".MOD": the name cut to 8 characters in mode 0, the whole file
    // name to 26 characters in mode 1 and to 18 from mode 2 on. Only that file is taken; in
    // modes 0 and 1 a file named by its first 12 characters (as the copy of a final model is
    // named there) is taken when it stands alone.
    const struct {
        int32_t mode;
        const char* output;
        const char* file;
        bool alone = false;
    } cases[] = {
        {1, "SALESDATA1", "SALESDATA1.M", true},
        {0, "SALES", "SALES.MOD"},
        {0, "SALESDATA", "SALESDAT.MOD"},
        {1, "SALESDATA", "SALESDATA.MOD"},
        {1, "NORTHERN_REGION_SALES", "NORTHERN_REGION_SALES.MOD"},
        {2, "NORTHERN_REGION_SALES", "NORTHERN_REGIO.MOD"},
        {4, "SALESDATA", "SALESDATA.MOD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " in mode " + std::to_string(c.mode));
        fresh();
        testing::TempDir own;
        io_set_workdir(own.path());
        data(testing::read_airline(), 12);
        DATSET.SERNAM(1) = c.output;
        DATSET.CURNAM = "";
        DATSET.LCURNM = 0;
        MODE = c.mode;
        write_file(own.file(c.file), "THE STORED MODEL\n");
        // A file under the whole name beside it where the name is cut; one under the name cut
        // to 12 characters beside it where it is not.
        if (c.alone) {
        } else if (std::string(c.file) != std::string(c.output) + ".MOD")
            write_file(own.file(std::string(c.output) + ".MOD"), "ANOTHER MODEL\n");
        else if (std::string(c.file).size() > 12)
            write_file(own.file(std::string(c.file).substr(0, 12)), "ANOTHER MODEL\n");
        write_file(own.file("ENGINE.KVP"), stored_model_settings());
        IENGIN = 1;
        ITRIGGER(SW_ENGINE) = 1;   // ENGINE
        ITRIGGER(SW_USEMOD) = 1;  // USEMOD
        ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
        EXPECT_EQ(read_file(own.file("STARTMOD.123")), "THE STORED MODEL\n");
        EXPECT_EQ(ITRIGGER(SW_USEMOD), 1);
        io_close_all();
    }
}

// The model a call saves under "SAVEMOD.KVP" is the stored model the next call of the same
// series finds under "USEMOD.KVP", also for a daily series whose name carries its start date
// (__MMDDYY): the saved copy must not be renamed away from the name the lookup forms.
TEST_F(StartModelTest, SavedModelIsTheNextCallsStoredModel) {
    // Day serial of 26 February 2016, the day before the named start (serial 2 is 1 January 1900):
    // python3 -c "from datetime import date; print((date(2016,2,26)-date(1900,1,1)).days+2)"  -> 42426
    const struct {
        int32_t mode;
        const char* output;
        int32_t iperd, iday0;
    } cases[] = {
        {0, "__022716SALES", 7, 42426},
        {1, "__022716SALES", 7, 42426},
        {2, "__022716SALES", 7, 42426},
        {2, "SALES", 12, -1},
    };
    std::vector<double> y;
    for (int32_t t = 1; t <= 120; ++t) y.push_back(100.0 + (t * 7) % 11);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " in mode " + std::to_string(c.mode));
        testing::TempDir own;
        // The saving call's wrap-up, with the per-series stem as its set-up left it.
        fresh();
        io_set_workdir(own.path());
        data(y, c.iperd);
        MODE = MODEIN = c.mode;
        DATSET.SERNAM(1) = c.output;
        DATSET.CURNAM = c.output;
        DATSET.LCURNM = static_cast<int32_t>(std::string(c.output).size());
        if (MODE == 0) DATSET.LCURNM = std::min(DATSET.LCURNM, 8);
        IDAY0 = c.iday0;
        NDROPD = 0;
        CHOWRES.IBREAK = 1;
        ITRIGGER(SW_SAVEMOD) = 1;
        write_file(own.file("PASS2MOD.123"), "THE FINAL MODEL\n");
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        UNITS.LOGU = 17;
        DONE(DONE_NORMAL_END);
        io_close_all();
        // The next call of the series.
        fresh();
        io_set_workdir(own.path());
        data(y, c.iperd);
        MODE = MODEIN = c.mode;
        DATSET.SERNAM(1) = c.output;
        DATSET.CURNAM = "";
        DATSET.LCURNM = 0;
        IDAY0 = c.iday0;
        write_file(own.file("ENGINE.KVP"), stored_model_settings());
        IENGIN = 1;
        ITRIGGER(SW_ENGINE) = 1;
        ITRIGGER(SW_USEMOD) = 1;
        ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
        EXPECT_EQ(ITRIGGER(SW_USEMOD), 1);
        EXPECT_EQ(read_file(own.file("STARTMOD.123")), "THE FINAL MODEL\n");
        io_close_all();
    }
}

TEST_F(StartModelTest, ForecastCountFromItsFile) {
    // A count above what a series holds is kept so that the row check refuses the call; one
    // the engine cannot hold, or no count, leaves the host's count (a single series takes
    // the host's count on this road in any case: the final setting rules read the file again).
    const struct {
        const char* text;
        int32_t nf, ier;
    } cases[] = {
        {"   20000\n", 10001, 16},
        {"     700\n", 12, 0},
        {"      -2\n", 12, 0},
        {"lots\n", 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        reset_all_records();
        testing::TempDir own;
        io_set_workdir(own.path());
        data(testing::read_airline(), 12);
        write_file(own.file("NUMBFORE.KVP"), c.text);
        ITRIGGER(SW_NUMBFORE) = 1;
        const SetupEnd end = start_model_and_settings();
        EXPECT_EQ(IER, c.ier);
        EXPECT_EQ(end, c.ier == 0 ? SetupEnd::Model : SetupEnd::ErrorExit);
        EXPECT_EQ(DATSET.NF, c.nf);
        io_close_all();
    }
}

TEST_F(StartModelTest, ForecastConfidenceFiles) {
    // "FORECONF.KVP" during the settings, "FORECON.KVP" (under switch FORECONF) later.
    const struct {
        const char* name;
        const char* text;
        double clfore, p;  // p < 0: the file is refused with 2411
    } cases[] = {
        {"FORECONF.KVP", "90\n", 90.0, 0.95},
        {"FORECONF.KVP", "0\n", 0.0, 0.5},
        {"FORECONF.KVP", "100\n", 95.0, -1.0},
        {"FORECONF.KVP", "-5\n", 95.0, -1.0},
        {"FORECONF.KVP", "ninety\n", 95.0, -1.0},
        {"FORECONF.KVP", "/\n", 95.0, -1.0},  // an empty value names no level
        {"FORECONF.KVP", ",90\n", 95.0, -1.0},
        {"FORECON.KVP", "80\n", 80.0, 0.9},
        {"FORECON.KVP", "120\n", 95.0, -1.0},
        {"FORECON.KVP", "/\n", 95.0, -1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        reset_all_records();
        testing::TempDir own;
        io_set_workdir(own.path());
        data(testing::read_airline(), 12);
        write_file(own.file(c.name), c.text);
        ITRIGGER(SW_FORECONF) = 1;
        const bool refused_early = c.p < 0.0 && std::string(c.name) == "FORECONF.KVP";
        ASSERT_EQ(start_model_and_settings(), refused_early ? SetupEnd::ErrorExit : SetupEnd::Model);
        const double before = RUNCTL.ZFORE;
        if (!refused_early) {
            settings_rules_before_calendar();
            settings_rules_after_calendar();
        }
        EXPECT_EQ(RUNCTL.CLFORE, c.clfore);
        EXPECT_EQ(IER, c.p < 0.0 ? 2411 : 0);
        if (c.p > 0.0) {
            // The quantile of the two-sided level.
            EXPECT_NEAR(RUNCTL.ZFORE, c.p == 0.5 ? 0.0 : (c.p == 0.95 ? kZ95 : kZ90), kQuantileTolerance);
        } else {
            EXPECT_EQ(RUNCTL.ZFORE, before);  // the default quantile stays
        }
        io_close_all();
    }
}

TEST_F(StartModelTest, ConvergenceFile) {
    const struct {
        const char* text;
        int32_t maxit, iest;
        double pctss, pctpar;
    } cases[] = {
        {"25\n0.01\n0.002\n", 25, 1, 0.01, 0.002},
        {"0\n", 0, 0, 0.0, double(0.001f)},          // no estimation; the rest stays
        {"30\nfast\n", 30, 1, 0.0, double(0.001f)},  // what cannot be read stays
        {"many\n", 4, 1, 0.0, double(0.001f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        reset_all_records();
        testing::TempDir own;
        io_set_workdir(own.path());
        data(series(60, [](int32_t t) { return 10.0 + 0.5 * t + (t % 5); }), 12);
        write_file(own.file("CONVERGE.KVP"), c.text);
        ITRIGGER(SW_CONVERGE) = 1;
        ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
        settings_rules_before_calendar();
        EXPECT_EQ(RUNCTL.MAXIT, c.maxit);
        EXPECT_EQ(RUNCTL.IEST, c.iest);
        EXPECT_EQ(RUNCTL.PCTSS, c.pctss);
        EXPECT_EQ(RUNCTL.PCTPAR, c.pctpar);
        io_close_all();
    }
}

TEST_F(StartModelTest, MovingAverageOfSwitchClassic) {
    data(series(36, [](int32_t t) { return 100.0 + (t % 12); }), 12);
    write_file(file("CLASSIC.KVP"), "3\n");
    ITRIGGER(SW_CLASSIC) = 1;
    ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
    settings_rules_before_calendar();
    const ImmodelRecord& m = IMMODEL;
    EXPECT_EQ(m.ICONST, 0);
    EXPECT_EQ(m.IM_NF(1, 1), 1);
    EXPECT_EQ(m.IM_NPF(1, 1), 3);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(m.IM_LAG(i, 1), i);
        EXPECT_EQ(m.IM_PAR(i, 1), double(1.0f / 3.0f));
    }
    EXPECT_EQ(RUNCTL.IEST, 0);
    EXPECT_EQ(RUNCTL.ITFID, 0);
    EXPECT_EQ(ITRIGGER(SW_STEPUPDE), 1);
    EXPECT_EQ(ITRIGGER(SW_NOWEEKLY), 1);
    EXPECT_EQ(file_lines(file("STEPUPDE.KVP")).size(), 1u);
    EXPECT_EQ(std::stoi(file_lines(file("STEPUPDE.KVP"))[0]), 0);

    // A span longer than the series, or longer than a factor holds, changes nothing.
    for (const char* span : {"40\n", "60\n", "0\n"}) {
        SCOPED_TRACE(span);
        reset_all_records();
        testing::TempDir own;
        io_set_workdir(own.path());
        data(series(36, [](int32_t t) { return 100.0 + (t % 12); }), 12);
        write_file(own.file("CLASSIC.KVP"), span);
        ITRIGGER(SW_CLASSIC) = 1;
        ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
        const int32_t iest = RUNCTL.IEST;
        settings_rules_before_calendar();
        EXPECT_EQ(IMMODEL.IM_NF(1, 1), 0);
        EXPECT_EQ(RUNCTL.IEST, iest);
        EXPECT_EQ(ITRIGGER(SW_STEPUPDE), 0);
        io_close_all();
    }
}

TEST_F(StartModelTest, ChecksThatStopTheSetUp) {
    // A retained-data file and a start model together.
    data(testing::read_airline(), 12);
    ASSERT_EQ(start_model_and_settings(), SetupEnd::Model);
    write_file(file("DATAIN.123"), "1\n");
    write_file(file("STARTMOD.123"), "MODEL\n");
    settings_rules_before_calendar();
    EXPECT_EQ(IER, 2199);

    // The seasonal-dummy families need a season and three observations.
    const struct {
        int32_t nob, iperd, code;
        SetupEnd end;
        int32_t ier;
    } cases[] = {
        {14, 12, 11, SetupEnd::ErrorExit, 2105},
        {15, 12, 11, SetupEnd::Model, 0},
        {14, 12, 14, SetupEnd::ErrorExit, 2105},
        {14, 12, 0, SetupEnd::Model, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nob) + " observations, code " + std::to_string(c.code));
        fresh();
        data(series(c.nob, [](int32_t t) { return 5.0 + t; }), c.iperd);
        objectives[0] = static_cast<int16_t>(c.code);
        EXPECT_EQ(final_settings_checks(), c.end);
        EXPECT_EQ(IER, c.ier);
    }
}

TEST_F(StartModelTest, LongDailySeriesKeepRoomForInterventions) {
    // Above 800 daily observations 100 interventions are allowed, within the room the series
    // capacity leaves.
    const struct {
        int32_t nserie, maxout;
    } cases[] = {{1, 100}, {40, 100}, {60, 80}, {140, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nserie);
        fresh();
        data(series(900, [](int32_t t) { return 5.0 + (t % 7); }), 7, c.nserie);
        EXPECT_EQ(final_settings_checks(), SetupEnd::Model);
        EXPECT_EQ(RUNCTL.MAXOUT, c.maxout);
    }
}

}  // namespace
}  // namespace qbx
