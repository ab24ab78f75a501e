// The intermittent-demand road and the special runs of the set-up, run on their own in a fresh
// working directory: which output series are handed to the sparse-data preparation, what the
// weekly rule for few demands does, how the preparation's outcomes end the set-up, the switch
// effects of the restricted profile, and the rolling critical values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "run/intermittent_road.h"
#include "run/results_to_host.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// "FAST.DAT" of the given series (names and values), periodicity p from January 2020.
std::string data_file(int p, const std::vector<std::string>& names, const std::vector<std::vector<double>>& series) {
    std::ostringstream s;
    const std::size_t nob = series.front().size();
    s << nob << ' ' << names.size() << ' ' << p << " 2020 1\n";
    for (std::size_t k = 0; k < names.size(); ++k) s << (k + 1 == names.size() ? '0' : '1');
    s << '\n';
    for (const std::string& n : names) s << n << '\n';
    for (const auto& x : series)
        for (double v : x) s << v << '\n';
    return s.str();
}

// n values of v, then the given tail.
std::vector<double> run_of(int n, double v, std::vector<double> tail = {}) {
    std::vector<double> x(n, v);
    x.insert(x.end(), tail.begin(), tail.end());
    return x;
}

// A demand of 3 in the first `lead` periods, then `events` isolated demands of 4, each after
// `gap` zeros, then zeros up to nob.
std::vector<double> demand(int nob, int lead, int events, int gap) {
    std::vector<double> x(nob, 0.0);
    for (int t = 0; t < lead; ++t) x[t] = 3.0;
    for (int e = 1; e <= events; ++e) x[lead - 1 + e * (gap + 1)] = 4.0;
    return x;
}

// n demands of 2 with a zero in every fifth period.
std::vector<double> every_fifth_zero(int n) {
    std::vector<double> x(n, 2.0);
    for (int t = 5; t <= n; t += 5) x[t - 1] = 0.0;
    return x;
}

class IntermittentRoad : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        KVPOPEN(UNITS.LOGU, "QUORBEX.TXT");
        RUNCTL.INTERM = 1;
        RUNCTL.IDSUF = 1;
        SIMSET.set_limits(LimitMethod::simulation);
        MODE = 2;
    }
    void TearDown() override {
        testing_hooks::clear_injected_faults();
        EngineTest::TearDown();
    }
    // Loads the data set from "FAST.DAT" as the set-up holds it before the road.
    void load(int p, const std::vector<std::vector<double>>& series,
              std::vector<std::string> names = {}) {
        if (names.empty()) {
            for (std::size_t k = 1; k < series.size(); ++k) names.push_back("IN" + std::to_string(k));
            names.push_back("DEMAND");
        }
        write_file(file("FAST.DAT"), data_file(p, names, series));
        RDA2(1);
        ASSERT_EQ(IER, 0);
    }
    bool prespar_ran() {
        io_close(UNITS.LOGU, false);
        const bool ran = read_file(file("QUORBEX.TXT")).find(" IN PRESPAR AFTER SPARSE ") != std::string::npos;
        KVPOPEN(UNITS.LOGU, "QUORBEX.TXT");
        return ran;
    }
};

TEST_F(IntermittentRoad, SeriesTakeTheSparseRoadByZeroShareOnsetsAndLength) {
    struct Case {
        const char* what;
        int p;
        std::vector<double> x;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<int32_t> switches;
        int32_t interm_before;
        bool prespar;
        int32_t interm, iperd;
    };
    const std::vector<Case> cases = {
        // 30 zeros reach int(0.25 x 40) = 10, five onsets.
        {"40 obs, 30 zeros, 5 events", 12, demand(40, 5, 5, 5), {}, {}, 1, true, 0, 12},
        {"8 zeros", 12, every_fifth_zero(40), {}, {}, 1, false, 0, 12},
        {"output zero throughout", 12, run_of(40, 0.0), {}, {}, 1, false, 1, 12},
        {"four onsets", 12, demand(40, 5, 4, 6), {}, {}, 1, true, 0, 12},
        {"three onsets", 12, demand(40, 5, 3, 8), {}, {}, 1, false, 0, 12},
        // Leading zeros are dropped before the counts: 40 observations remain.
        {"leading zeros", 12, run_of(3, 0.0, demand(40, 5, 5, 5)), {}, {}, 1, true, 0, 12},
        {"7 observations", 12, {3, 0, 0, 4, 0, 4, 0}, {}, {}, 1, false, 0, 12},
        {"zero share from file", 12, demand(40, 5, 5, 5), {{"SPARSE.KVP", "0.9\n"}}, {19}, 1, false, 0, 12},
        {"unreadable zero share", 12, demand(40, 5, 5, 5), {{"SPARSE.KVP", "many\n"}}, {19}, 1, true, 0, 12},
        {"switched off", 12, demand(40, 5, 5, 5), {}, {67}, 1, false, 0, 12},
        {"daily data disabled", 7, demand(40, 5, 5, 5), {}, {144}, 1, false, 0, 7},
        {"parameter file", 12, demand(40, 5, 5, 5), {{"RWFPARAMS.RWF", "x\n"}}, {}, 1, false, 0, 12},
        // 30 weeks, 22 zeros, demands in three runs: too few onsets, and with 8 demands the
        // weeks are no season.
        {"weekly, 8 demands", 52, {3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 0, 0, 0, 0, 0},
         {}, {}, 1, false, 0, 1},
        // The weekly rule counts the demands also when the road did not run.
        {"weekly, road not run, 10 demands", 52, run_of(20, 0.0, run_of(10, 1.0)), {}, {}, 0, false, 0, 1},
        {"weekly, road not run, 11 demands", 52, run_of(19, 0.0, run_of(11, 1.0)), {}, {}, 0, false, 0, 52},
        {"weekly, intermittent off", 52, run_of(20, 0.0, run_of(10, 1.0)), {}, {}, -1, false, -1, 52},
    };
    for (const Case& c : cases) {
        reset_all_records();
        io_close_all();
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
        SetUp();
        for (const auto& [name, text] : c.files) write_file(file(name), text);
        load(c.p, {c.x});
        for (int32_t j : c.switches) ITRIGGER(j) = 1;
        RUNCTL.INTERM = c.interm_before;
        DATSET.IWNU = 3;
        // The conversion stops at once: a series that reached it ends the set-up with its code.
        testing_hooks::set_injected_error("SPARSE", 2147);
        EXPECT_EQ(intermittent_demand_road(), c.prespar ? SetupEnd::ErrorExit : SetupEnd::Model) << c.what;
        EXPECT_EQ(IER, c.prespar ? 2147 : 0) << c.what;
        EXPECT_EQ(prespar_ran(), c.prespar) << c.what;
        EXPECT_EQ(RUNCTL.INTERM, c.interm) << c.what;
        EXPECT_EQ(DATSET.IPERD, c.iperd) << c.what;
        EXPECT_EQ(DATSET.IWNU, c.prespar ? 0 : 3) << c.what;
        const bool not_seasonal = c.iperd == 1;
        for (int32_t j : {33, 80, 99, 102}) EXPECT_EQ(ITRIGGER(j), not_seasonal ? 1 : 0) << c.what << " switch " << j;
        EXPECT_EQ(RUNCTL.IDSUF, not_seasonal ? 0 : 1) << c.what;
        EXPECT_EQ(SIMSET.simulated(), !not_seasonal) << c.what;
    }
}

TEST_F(IntermittentRoad, LeadingZerosMoveTheSavedStart) {
    load(12, {run_of(3, 0.0, demand(40, 5, 5, 5))});
    write_file(file("RWFPARAMS.RWF"), "x\n");  // the road ends after the counts
    intermittent_demand_road();
    EXPECT_FALSE(prespar_ran());
    EXPECT_EQ(DATSET.NOB, 40);
    EXPECT_EQ(PROP0(1), 12);
    EXPECT_EQ(PROP0(2), 2020);
    EXPECT_EQ(PROP0(3), 4);
}

// The interval series the sparse preparation leaves in front of the output: the interval
// model's settings, and the interval input's model starts from its mean interval. (The
// output's demands come at one interval in sizes that vary, so the preparation restores the
// data as they were.)
TEST_F(IntermittentRoad, IntervalDataGetTheIntervalModelSettings) {
    const std::vector<double> interval = run_of(30, 3.0, run_of(10, 5.0));  // mean 3.5
    std::vector<double> output = demand(40, 5, 5, 5);
    for (int e = 1; e <= 5; ++e) output[4 + e * 6] = 4.0 + e;
    load(12, {interval, output}, {"INTERVAL", "DEMAND"});
    DATSET.ISNU = 0;
    RUNCTL.IPCON = RUNCTL.ISPULS = RUNCTL.ITREND = RUNCTL.IFIXUP = 1;
    RUNCTL.IEST = RUNCTL.IINTEG = RUNCTL.IPOS = RUNCTL.IPULSE = 0;
    EXPECT_EQ(intermittent_demand_road(), SetupEnd::Model);
    EXPECT_TRUE(prespar_ran());
    EXPECT_EQ(RUNCTL.INTERM, 0);
    EXPECT_EQ(ITRIGGER(SW_NOLEVEL), 1);
    EXPECT_EQ(RUNCTL.IPCON + RUNCTL.ISPULS + RUNCTL.ITREND + RUNCTL.IFIXUP, 0);
    EXPECT_EQ(RUNCTL.IEST + RUNCTL.IINTEG + RUNCTL.IPOS + RUNCTL.IPULSE + RUNCTL.IDSUF, 5);
    EXPECT_EQ(RUNCTL.NST, 20);  // half of 40 observations
    EXPECT_EQ(IPMODEL.IP_ICON(1), 1);
    EXPECT_EQ(IPMODEL.IP_CONST(1), 4.0);  // int(3.5 + 0.5)
}

class SparseOutcome : public IntermittentRoad {
protected:
    void SetUp() override {
        IntermittentRoad::SetUp();
        h.bind(HOSTARGS);
        load(12, {demand(40, 5, 5, 5)});
        DATSET.NF = 3;
        DATSET.CURNAM = "DEMAND";
        DATSET.LCURNM = 6;
        NDROPD = 2;
    }
    testing::HostCall h;
};

// The forecast file of the sparse model: a heading, then period, forecast and limits.
constexpr const char* kSparseForecasts =
    " H\n"
    "        1                    0.000                    0.000                    0.000\n"
    "        2                    0.000                    0.000                    0.000\n"
    "        3                    7.000                    7.000                    7.000\n";

// Annual demands whose events all have size 2 per period (intervals 3, 3, 4, 3): the quick
// forecast int(31/14 x 3 + 0.5) = 7 every third year goes to the host without limits.
TEST_F(SparseOutcome, QuickForecastGoesToTheHostWithoutLimits) {
    load(1, {{5, 0, 0, 6, 0, 2, 4, 0, 0, 0, 8, 0, 0, 6}});
    DATSET.NF = 3;
    EXPECT_EQ(intermittent_demand_road(), SetupEnd::SparseExit);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(NDROPD, 0);
    EXPECT_EQ(std::vector<double>(h.forecasts.begin(), h.forecasts.begin() + 3), (std::vector<double>{0, 0, 7}));
    EXPECT_EQ(h.modelp[0], 3);
    EXPECT_EQ(h.modelp[7], 3);  // the point forecasts alone: there are no limits
    EXPECT_EQ(DATSET.NOB, 14);  // the unconverted data
    EXPECT_FALSE(fs::exists(file("FAST.SPA")));
}

// A forecast table with a value that is not a number is a failure of the results step: its
// code goes back through the common exit, not a result of 0.
TEST_F(SparseOutcome, ForecastThatIsNotANumberIsNoResult) {
    FCTABLE.FILE = FORECAST_FILE;
    FCTABLE.FINAL = true;
    FCTABLE.PERIODS.assign(3, ForecastPeriod{});
    FCTABLE.PERIODS[1].point = std::nan("");
    testing_hooks::set_injected_error("SPARSE", 2149);
    EXPECT_EQ(intermittent_demand_road(), SetupEnd::CommonExit);
    EXPECT_EQ(IER, 2245);
}

TEST_F(SparseOutcome, FailedPreparationStopsWithItsError) {
    struct Case {
        const char* what;
        int32_t hook;  // what the preparation leaves in IER
        bool forecast_file;
        bool table;  // a final forecast table stands behind the file
        int32_t ier;
    };
    const std::vector<Case> cases = {
        // The sparse model said its forecasts are made but left no forecast table (a file
        // without one is no forecast): a failure.
        {"forecasts said made, no file", 2149, false, false, 2245},
        {"forecasts said made, a file but no table", 2149, true, false, 2245},
        {"error", 2147, false, false, 2147},
        // A forecast table of an earlier run does not hide the error.
        {"error beside a forecast table", 2148, true, true, 2148},
    };
    for (const Case& c : cases) {
        IER = 0;
        std::error_code ec;
        fs::remove(file("QB50PRO.123"), ec);
        if (c.forecast_file) write_file(file("QB50PRO.123"), kSparseForecasts);
        FCTABLE.reset();
        if (c.table) {
            FCTABLE.FILE = FORECAST_FILE;
            FCTABLE.FINAL = true;
            FCTABLE.PERIODS.assign(3, ForecastPeriod{});
        }
        load(12, {demand(40, 5, 5, 5)});
        RUNCTL.INTERM = 1;
        testing_hooks::set_injected_error("SPARSE", c.hook);
        EXPECT_EQ(intermittent_demand_road(), SetupEnd::ErrorExit) << c.what;
        EXPECT_EQ(IER, c.ier) << c.what;
        EXPECT_EQ(h.forecasts[2], 123.0) << c.what;  // nothing handed to the host
    }
}

class SpecialRuns : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        KVPOPEN(UNITS.LOGU, "QUORBEX.TXT");
        MODE = 2;
        CRYPTMODE = 1;
        IENGIN = 0;
        RUNCTL.ISSUF = RUNCTL.IDSUF = RUNCTL.IVARCH = 1;
    }
    void TearDown() override {
        testing_hooks::clear_injected_faults();
        EngineTest::TearDown();
    }
    std::string log() {
        io_close(UNITS.LOGU, false);
        const std::string text = read_file(file("QUORBEX.TXT"));
        KVPOPEN(UNITS.LOGU, "QUORBEX.TXT");
        return text;
    }
};

TEST_F(SpecialRuns, RestrictedProfileSwitchesAndTranscription) {
    const std::vector<int32_t> off = {9, 50, 51, 53, 77, 88, 96, 128, 106, 110, 140};
    for (int32_t j : off) ITRIGGER(j) = 1;
    write_file(file("ROLLING.KVP"), "1\n");
    ENTRY.twexo = 1;
    EXPECT_EQ(special_runs_and_handover(), SetupEnd::Model);
    for (int32_t j : off) EXPECT_EQ(ITRIGGER(j), 0) << "switch " << j;
    EXPECT_EQ(ITRIGGER(SW_NOMGMT), 1);
    EXPECT_EQ(ITRIGGER(SW_MUTE), 1);
    EXPECT_FALSE(fs::exists(file("ROLLING.KVP")));
    EXPECT_NE(log().find(" IN CRYPT  - 1 "), std::string::npos);  // the transcription ran
    EXPECT_EQ(CRYPTMODE, 1);
}

TEST_F(SpecialRuns, WithoutTheProfileNothingChanges) {
    for (int32_t j : {9, 128}) ITRIGGER(j) = 1;
    write_file(file("ROLLING.KVP"), "1\n");
    EXPECT_EQ(special_runs_and_handover(), SetupEnd::Model);
    EXPECT_EQ(ITRIGGER(SW_KVP2SIP) + ITRIGGER(SW_ROLLING), 2);
    EXPECT_EQ(ITRIGGER(SW_NOMGMT) + ITRIGGER(SW_MUTE), 0);
    EXPECT_TRUE(fs::exists(file("ROLLING.KVP")));
    EXPECT_EQ(log().find(" IN CRYPT"), std::string::npos);
}

TEST_F(SpecialRuns, ZanthorpClearsTheTestsWithoutASettingsFile) {
    ITRIGGER(SW_ZANTHORP) = 1;
    special_runs_and_handover();
    EXPECT_EQ(RUNCTL.ISSUF + RUNCTL.IDSUF + RUNCTL.IVARCH, 0);

    RUNCTL.ISSUF = RUNCTL.IDSUF = RUNCTL.IVARCH = 1;
    IENGIN = 1;
    special_runs_and_handover();
    EXPECT_EQ(RUNCTL.ISSUF + RUNCTL.IDSUF + RUNCTL.IVARCH, 3);
}

TEST_F(SpecialRuns, RecoveryFileRunsTheRecovery) {
    write_file(file("RECOVERY.KVP"), "x\n");
    EXPECT_EQ(special_runs_and_handover(), SetupEnd::Model);
    EXPECT_EQ(CRYPTMODE, 2);
    EXPECT_TRUE(fs::exists(file("RECOVERY.ASC")));  // the recovery ran
    EXPECT_FALSE(fs::exists(file("RECOVERY.KVP")));
}

// The family aggregates end the call through the error exit with whatever they left: the
// result carried so far and their own error code (here a record of "FAMILY.KVP" that names
// no family).
TEST_F(SpecialRuns, FamilyRunEndsTheCall) {
    ITRIGGER(SW_FAMILY) = 1;
    ENTRY.result_value = 0;
    EXPECT_EQ(special_runs_and_handover(), SetupEnd::ErrorExit);
    EXPECT_EQ(IER, 0);

    write_file(file("FAMILY.KVP"), "X REGION 000001 000002\n");
    EXPECT_EQ(special_runs_and_handover(), SetupEnd::ErrorExit);
    EXPECT_EQ(IER, 2448);
    EXPECT_EQ(ENTRY.result_value, 0);
}

TEST_F(SpecialRuns, SimulationOnlyRunEndsWith9800WhateverTheSimulationDid) {
    for (int32_t mode : {2, 4}) {
        MODE = mode;
        write_file(file("DETAILS.HTM"), "an earlier page\n");
        write_file(file("SIMDATA.TXT"), "x\n");
        ITRIGGER(SW_VEZEDI) = 1;
        IER = 0;
        EXPECT_EQ(special_runs_and_handover(), SetupEnd::ErrorExit) << mode;
        EXPECT_EQ(IER, 9800) << mode;
        EXPECT_EQ(ENTRY.result_value, 9800) << mode;
        EXPECT_EQ(read_file(file("DETAILS.HTM")), " FINISHED MAKING VEZEDI.FUM \n") << mode;
        // The simulation itself runs outside the host modes 2 and 3 only (here it fails with
        // 1035: the data set holds no series).
        EXPECT_EQ(fs::exists(file("SIMDATA.TXT")), mode == 2) << mode;
    }
}

// A review of three origins: the first origin's critical values are written, the later
// origins are modelled with exactly them, and the file goes after the last origin. The values
// are those settings give, which three decimals do not hold: the stepdown's 1.96 in single
// precision, the normal quantile of 97.5 % and the multiplier of limits at a confidence of
// 0.001 % (qnorm(0.975) and qnorm(0.500005) in R).
TEST_F(SpecialRuns, RollingOriginsShareTheFirstOriginsCriticalValues) {
    const double first[4] = {single(1.96f), 1.9599639845400536, 2.5, 1.2533141373565232e-05};
    ROLLSET.NORIG1 = 3;
    for (int32_t pass = 1; pass <= 3; ++pass) {
        ROLLSET.IPASS = pass;
        // What the settings of each pass would give.
        CRITVALS.CRITT = pass == 1 ? first[0] : 1.5 + pass;
        CRITVALS.CRITSUF = pass == 1 ? first[1] : 2.5 + pass;
        ZCRIT = pass == 1 ? first[2] : 3.5 + pass;
        RUNCTL.ZFORE = pass == 1 ? first[3] : 4.5 + pass;
        EXPECT_EQ(special_runs_and_handover(), SetupEnd::Model);
        EXPECT_EQ(CRITVALS.CRITT, first[0]) << pass;
        EXPECT_EQ(CRITVALS.CRITSUF, first[1]) << pass;
        EXPECT_EQ(ZCRIT, first[2]) << pass;
        EXPECT_EQ(RUNCTL.ZFORE, first[3]) << pass;
        EXPECT_EQ(fs::exists(file("TVALS.ROL")), pass < 3) << pass;
    }
    EXPECT_EQ(IER, 0);
}

TEST_F(SpecialRuns, RollingCriticalValuesOnlyInAReviewAndNeverFromADamagedFile) {
    // Outside a review no file is made.
    ROLLSET.IPASS = 0;
    CRITVALS.CRITT = 1.96;
    special_runs_and_handover();
    EXPECT_FALSE(fs::exists(file("TVALS.ROL")));

    // A later origin whose file cannot be read keeps its own values.
    ROLLSET.IPASS = 2;
    ROLLSET.NORIG1 = 3;
    write_file(file("TVALS.ROL"), "damaged\n");
    special_runs_and_handover();
    EXPECT_EQ(CRITVALS.CRITT, 1.96);
    EXPECT_EQ(IER, 0);
}

}  // namespace
}  // namespace qbx
