// The forecast stage driver: the layout of the forecast arrays and its capacity, the rules it
// sets before the engine runs, and the retained values it stages for the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "forecast/forecast_stage.h"
#include "foundation/files.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/host_arrays.h"
#include "model/model_file.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_work.h"
#include "records/switches.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::ModelSpec;
using testing::read_file;
using testing::write_file;

class ForecastStageTest : public testing::ForecastFixture {
protected:
    // A constant-only model of 30 observations with 6 forecasts, run through the stage.
    void constant_model(int32_t ns = 1) {
        data(testing::test_series(30, 50.0), 6, ns);
        model(ns, ModelSpec{}, 1, 50.0);
    }
    void run_stage() {
        int32_t iu1 = RETAINED_UNIT, iu2 = FORECAST_UNIT;
        BJMAINF(iu1, iu2);
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
};

// Where each array starts: NF rows per series of forecasts, two blocks of 10600 weights per
// series, then the variances and the limits; the last array must end within the work area,
// however few retained values there are.
TEST_F(ForecastStageTest, LayoutOfTheForecastArrays) {
    const ForecastLayout one = forecast_layout(1, 12, 0);
    EXPECT_EQ(one.FCS, 1);
    EXPECT_EQ(one.PSI1, 13);
    EXPECT_EQ(one.PSI2, 10613);
    EXPECT_EQ(one.SIG2, 21213);
    EXPECT_EQ(one.FVAR, 21214);
    EXPECT_EQ(one.FLOW, 21226);
    EXPECT_EQ(one.FUPP, 21238);
    EXPECT_EQ(one.extent, 21249);
    EXPECT_TRUE(one.fits);

    struct Case {
        int32_t n, f, r;
        int64_t fupp;
        bool fits;
    };
    const Case cases[] = {
        {150, 600, 0, 3271351, false},
        {148, 600, 52, 3227749, true},   // the retained values' square still fits
        {149, 514, 0, 3236564, true},
        {149, 515, 0, 3236715, false},   // FUPP's forecasts would pass the end of the area
        {150, 375, 0, 3237151, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int32_t>{c.n, c.f, c.r}));
        const ForecastLayout L = forecast_layout(c.n, c.f, c.r);
        EXPECT_EQ(L.FUPP, c.fupp);
        EXPECT_EQ(L.fits, c.fits);
        EXPECT_EQ(L.fits, L.FUPP + c.f - 1 <= MAXRWS && L.FUPP + c.r * c.r <= MAXRWS);
    }
}

// A problem whose arrays do not fit is refused with the note, no forecasts and its own result
// code: the engine never runs and the forecasting copy of the retained count is back at 0.
TEST_F(ForecastStageTest, ArraysBeyondTheWorkAreaAreRefusedWithTheNote) {
    MAKEBJ1B();
    RUNCTL.IPRFOR = 1;
    data(testing::test_series(30, 50.0), 515, 149);
    model(149, ModelSpec{}, 1, 50.0);
    run_stage();
    EXPECT_EQ(IER, 2412);
    EXPECT_EQ(NFSTAGE, 0);
    EXPECT_EQ(ISNUC, 0);
    EXPECT_FALSE(exists("THETA.RPT"));
    io_close(14);
    EXPECT_NE(read_file(file("DETAILS.HTM")).find("NOTE -> NOT ENOUGH SPACE. PLEASE REDUCE # OF RETAINED OBS"),
              std::string::npos);
}

// Integer forecasts are switched off for intermittent data, by the NOINT switch and for a
// perfect fit; the input kind is 1 only with an input of supplied future values and the
// KVP2SIP switch off.
TEST_F(ForecastStageTest, RulesSetBeforeTheEngine) {
    struct Case {
        const char* name;
        int32_t ns;
        int32_t input_type;
        bool kvp2sip;
        bool noint;
        double r2;
        int32_t integer;
        int32_t itypin;
    };
    const Case cases[] = {
        {"one series", 1, 0, false, false, 0.5, 1, 0},
        {"perfect fit", 1, 0, false, false, 1.0 - 1e-7, 0, 0},
        {"NOINT", 1, 0, false, true, 0.5, 0, 0},
        {"stochastic input", 2, 0, false, false, 0.5, 1, 0},
        {"supplied input", 2, 1, false, false, 0.5, 1, 1},
        {"supplied input, KVP2SIP", 2, 1, true, false, 0.5, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all_records();
        SetUp();
        constant_model(c.ns);
        if (c.ns > 1) DATSET.ITYPE(1) = c.input_type;
        ITRIGGER(SW_KVP2SIP) = c.kvp2sip ? 1 : 0;
        ITRIGGER(SW_NOINT) = c.noint ? 1 : 0;
        RSQOUT.R = c.r2;
        RUNCTL.IINTEG = 1;
        run_stage();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(RUNCTL.IINTEG, c.integer);
        EXPECT_EQ(ITYPIN, c.itypin);
        EXPECT_EQ(NSERF, c.ns);
        EXPECT_EQ(ISNUC, 0);
        EXPECT_EQ(NFSTAGE, 1);
    }
}

// Retained values are staged in "TEMP4.KVP" only when there are some: from "DATARET.RET"
// without supplied future values, else block by block from the retained-values file at each
// series' place in it. A file short of values stops the stage with the code of an
// unreadable retained value.
TEST_F(ForecastStageTest, RetainedValuesStagedForTheEngine) {
    write_file(file("TEMP4.KVP"), "from an earlier stage\n");
    constant_model();
    run_stage();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(read_file(file("TEMP4.KVP")), "from an earlier stage\n");

    auto values = [&](const std::string& name) {
        std::vector<double> v;
        for (const std::string& line : file_lines(file(name))) v.push_back(std::stod(line));
        return v;
    };

    reset_all_records();
    SetUp();
    constant_model();
    DATSET.ISNU = 3;
    write_file(file("DATARET.RET"), " 51.5\n 52.5\n 53.5\n");
    run_stage();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(values("TEMP4.KVP"), (std::vector<double>{51.5, 52.5, 53.5}));

    // Two series with supplied future values: the input's block first, the output's second.
    reset_all_records();
    SetUp();
    constant_model(2);
    DATSET.ITYPE(1) = 1;
    DATSET.ISNU = 2;
    DATSET.IWNU = 8;
    write_file(file("DATARET.123"), " 1.0\n 2.0\n 3.0\n 4.0\n");
    ASSERT_EQ(io_open(RETAINED_UNIT, "DATARET.123"), 0);
    run_stage();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(values("TEMP4.KVP"), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));

    for (const char* content : {" 51.5\n 52.5\n", " 51.5\n 52.5\n x\n"}) {
        SCOPED_TRACE(content);
        reset_all_records();
        SetUp();
        constant_model();
        DATSET.ISNU = 3;
        write_file(file("DATARET.RET"), content);
        FILEDEL("TEMP4.KVP");
        run_stage();
        EXPECT_EQ(IER, ERR_FUTURE_RETAINED_VALUE);
        EXPECT_EQ(ISNUC, 0);
        EXPECT_EQ(NFSTAGE, 0);
        EXPECT_FALSE(exists("TEMP4.KVP"));
        io_close(17);
        EXPECT_NE(read_file(file("QUORBEX.TXT")).find(" RETAINED VALUES MISSING OR UNREADABLE IN DATARET.RET"),
                  std::string::npos);
        IER = 0;
    }
}

// With retained periods of the output that hold nothing and supplied future values, the
// forecasts are made again from each later origin while NF retained periods remain; a model
// without a constant gets none at any origin, whatever value the constant's place holds. An
// AR(1) model then continues its forecasts from the last observation, origin after origin.
TEST_F(ForecastStageTest, LaterOriginsKeepTheModelsConstant) {
    const std::vector<double> y = testing::test_series(40, 20.0);
    data(y, 4);
    model(1, ModelSpec{{}, {{{1, 0.6}}}, {}}, 0, 7.0);
    DATSET.ISNU = 12;
    DATSET.IWNU = 12;
    std::string zeros;
    for (int i = 0; i < 12; ++i) zeros += " 0.0\n";
    write_file(file("DATARET.123"), zeros);
    ASSERT_EQ(io_open(RETAINED_UNIT, "DATARET.123"), 0);
    run_stage();
    ASSERT_EQ(IER, 0);
    // Origins 40 .. 48: the last one forecasts periods 49 .. 52.
    double want = y.back();
    for (int32_t t = 41; t <= 52; ++t) {
        want *= 0.6;
        EXPECT_NEAR(DATVAL.X(t, 1), want, 1e-9 * std::fabs(want)) << t;
    }
}

// The stored model of an input without supplied future values is the first "PWnnn.123" whose
// name record names it: read into its slot of the input models, with its power pair taken
// over. An input without such a file, or with supplied future values, keeps its own pair.
TEST_F(ForecastStageTest, StoredModelsOfTheInputs) {
    constant_model(4);
    DATSET.SERNAM(1) = "PRICE";
    DATSET.SERNAM(2) = "PROMO";
    DATSET.SERNAM(3) = "EVENT";
    DATSET.ITYPE(3) = 1;
    // Stored models written from a scratch slot: "OTHER", "PRICE" (AR(1) 0.5, power 0.5 and
    // offset 2) and "EVENT".
    auto put = [&](const char* file_name, const char* series, double power) {
        IMMODEL.IM_NF(1, 4) = 1;
        IMMODEL.IM_NPF(1, 4) = 1;
        IMMODEL.IM_LAG(1, 4) = 1;
        IMMODEL.IM_PAR(1, 4) = 0.5;
        IMMODEL.IM_PWR(4, 1) = power;
        IMMODEL.IM_PWR(4, 2) = 2.0;
        ASSERT_EQ(io_open(70, file_name), 0);
        PUTMOD(70, series, 1, 4);
        io_close(70);
    };
    put("PW001.123", "OTHER", 0.25);
    put("PW002.123", "PRICE", 0.5);
    put("PW003.123", "EVENT", 0.75);
    model(4, ModelSpec{}, 1, 50.0);
    IMMODEL.IM_PWR(4, 1) = 1.0;
    IMMODEL.IM_PWR(4, 2) = 0.0;
    IMMODEL.IM_PWR(3, 2) = 7.0;
    run_stage();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(IPMODEL.IP_NF(1, 1), 1);
    EXPECT_DOUBLE_EQ(IPMODEL.IP_PAR(1, 1), 0.5);
    EXPECT_DOUBLE_EQ(IMMODEL.IM_PWR(1, 1), 0.5);
    EXPECT_DOUBLE_EQ(IMMODEL.IM_PWR(1, 2), 2.0);
    EXPECT_DOUBLE_EQ(IMMODEL.IM_PWR(2, 1), 1.0);  // no stored model names it
    EXPECT_EQ(IPMODEL.IP_NF(1, 2), 0);
    EXPECT_DOUBLE_EQ(IMMODEL.IM_PWR(3, 1), 1.0);  // supplied future values
    EXPECT_DOUBLE_EQ(IMMODEL.IM_PWR(3, 2), 7.0);
    EXPECT_EQ(IPMODEL.IP_NF(1, 3), 0);

    // A stored model that cannot be read stops the stage with the model file's error.
    reset_all_records();
    SetUp();
    constant_model(2);
    DATSET.SERNAM(1) = "PRICE";
    write_file(file("PW001.123"), "PRICE\n not a model\n");
    run_stage();
    EXPECT_EQ(IER, ERR_MODEL_FILE);
    EXPECT_EQ(NFSTAGE, 0);
    IER = 0;
}

// Intermittent data: the mean interval between demands leaves out the periods that carry a
// pulse input and is never below one period; the forecasts of the series before the
// conversion place its demand every v-th period after the last one (equal demands keep
// their size).
TEST_F(ForecastStageTest, IntermittentDemandIntervalsAndPlacement) {
    struct MeanCase {
        const char* name;
        std::vector<double> intervals;
        const char* pulse;  // name of a pulse input, or nullptr
        int32_t meanint;
    };
    const MeanCase means[] = {
        {"plain mean", {2, 3, 4, 3}, nullptr, 3},
        {"pulse period left out", {2, 9, 4, 3}, "I~P00002", 3},
        {"intervals that round to nothing", {0.2, 0.2, 0.3, 0.1}, nullptr, 1},
    };
    for (const MeanCase& c : means) {
        SCOPED_TRACE(c.name);
        reset_all_records();
        SetUp();
        const int32_t ns = c.pulse ? 3 : 2;
        data({4, 4, 4, 4}, 4, ns);
        DATSET.SERNAM(1) = "INTERVAL";
        if (c.pulse) DATSET.SERNAM(2) = c.pulse;
        for (int32_t t = 1; t <= 4; ++t) DATVAL.X(t, 1) = c.intervals[static_cast<size_t>(t - 1)];
        model(ns, ModelSpec{}, 1, 4.0);
        run_stage();
        EXPECT_EQ(MEANINT, c.meanint);
        EXPECT_EQ(RUNCTL.INTERM, 1);
        EXPECT_EQ(RUNCTL.IINTEG, 0);
        EXPECT_EQ(ISPFORE, 1);
        EXPECT_EQ(IER, 2162);  // no "FAST.SPA" holds the series before the conversion
    }

    // The series before the conversion: demands of 4 every third period, three trailing zeros.
    reset_all_records();
    SetUp();
    const std::vector<double> demand{0, 0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 0};
    data(demand, 8);
    DATSET.SERNAM(1) = "DEMAND";
    MAKD(1);
    ASSERT_EQ(IER, 0);
    FILECOPY("FAST.DAT", "FAST.SPA");
    reset_all_records();
    SetUp();
    data({4, 4, 4}, 8, 2);
    DATSET.SERNAM(1) = "INTERVAL";
    DATSET.SERNAM(2) = "DEMAND";
    DATSET.ITYPE(1) = 1;  // the interval input is not forecast from a model of its own
    for (int32_t t = 1; t <= 3; ++t) DATVAL.X(t, 1) = 3.0;
    for (int32_t t = 4; t <= 11; ++t) DATVAL.X(t, 1) = 5.0;  // the interval input's future
    model(2, ModelSpec{}, 1, 4.0);
    run_stage();
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(DATSET.NOB, 12);
    ASSERT_EQ(DATSET.NSERIE, 1);
    const double want[] = {0, 4, 0, 0, 0, 0, 4, 0};  // periods 14 and 19 are 5 after a demand
    for (int32_t i = 1; i <= 8; ++i) EXPECT_EQ(DATVAL.X(12 + i, 1), want[i - 1]) << i;
}

}  // namespace
}  // namespace qbx
