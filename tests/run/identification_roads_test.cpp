// The set-up phase after the road split, run on prepared records in a fresh working
// directory: the shortcut models (a single observation, a constant output, a straight line, a
// flat series) and what they leave for the modelling run; the stops of the future values of
// cause series without identification; the season count and the fixed-effect scheme; the lead
// search's errors inside and outside the fixed-effects branch; the reconciliation of a stored
// model with the inputs at hand; the simulation run's name and length.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/save_areas.h"
#include "model/model_file.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/identification_roads.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::set_model_slot;
using testing::write_file;

// 1, 2, ..., 144.
std::vector<double> line_values() {
    std::vector<double> y;
    for (int32_t t = 1; t <= 144; ++t) y.push_back(t);
    return y;
}

class IdentificationRoads : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        io_open(UNITS.LOGU, "QUORBEX.TXT");
        HOSTARGS.OBJECTIVES = objectives;
        HOSTARGS.DATAPROP = dataprop;
        MODE = 2;
        RunctlRecord& r = RUNCTL;
        r.ITFID = 1;
        r.IDEFRUN = 1;
        r.IEST = 1;
        r.IFORE = 1;
        r.INTERM = 0;
        r.IDSUF = 1;
        r.IFIXUP = 0;
        r.MAXOUT = 10;
        r.MAXIT = 4;
        r.MAXLED = 0;
        r.IVARCH = 1;
        r.IVARCH2 = 1;
        r.INEC = 0;
    }
    // Series given in order (the output last), each with the same number of values; the data
    // file is written from them so that the steps that read it back find the same data set.
    void load(const std::vector<std::pair<std::string, std::vector<double>>>& series, int32_t iperd = 12) {
        DatsetRecord& s = DATSET;
        s.NSERIE = static_cast<int32_t>(series.size());
        s.NOB = static_cast<int32_t>(series[0].second.size());
        s.IPERD = iperd;
        s.IYEAR0 = 2020;
        s.IPER0 = 1;
        s.NF = 6;
        for (int32_t k = 1; k <= s.NSERIE; ++k) {
            s.SERNAM(k) = series[k - 1].first;
            SERNAM2(k) = series[k - 1].first;
            s.ITYPE(k) = 0;
            s.ISERNO(k) = k;
            for (int32_t t = 1; t <= s.NOB; ++t) {
                const double v = series[k - 1].second[t - 1];
                DATVAL.XRAW(static_cast<long>(k - 1) * s.NOB + t) = v;
                DATVAL.X(t, k) = v;
            }
        }
        s.ITYPE(0) = s.NSERIE - 1;
        s.ISERNO(0) = s.NSERIE;
        MAKD(0);
        ASSERT_EQ(IER, 0);
    }
    static std::vector<double> noise(int32_t n, double level = 50.0) {
        std::vector<double> y;
        for (int32_t t = 1; t <= n; ++t) y.push_back(level + 3.0 * std::sin(1.7 * t) + std::cos(0.3 * t * t));
        return y;
    }
    static std::vector<double> line(int32_t n, double start, double slope) {
        std::vector<double> y;
        for (int32_t t = 1; t <= n; ++t) y.push_back(start + slope * (t - 1));
        return y;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    // The model of the file NAME as the engine reads it back, for N series.
    void read_back(const std::string& name, int32_t n) {
        IMMODEL.reset();
        const int32_t keep = DATSET.NSERIE;
        DATSET.NSERIE = n;
        ASSERT_EQ(io_open(61, name), IO_OK);
        GETMOD(0, 61);
        io_close(61);
        DATSET.NSERIE = keep;
        ASSERT_EQ(IER, 0);
    }
    // The header name (columns 1-22) of the model file NAME.
    std::string header_name(const std::string& name) const {
        const std::vector<std::string> lines = file_lines(file(name));
        return lines.empty() ? std::string() : std::string(trim_right(lines[0].substr(0, 22)));
    }

    int16_t objectives[3] = {0, 0, 0};
    int16_t dataprop[8] = {1, 12, 2020, 1, 24, 0, 0, 6};
};

// ---- Shortcut models ----

TEST_F(IdentificationRoads, SingleObservationGetsTheConstantModelOnTheOutputAlone) {
    load({{"PRICE", {3.0}}, {"SALES", {7.5}}});
    DATSET.IWNU = 6;
    DATSET.ISNU = 1;
    FUTVAL.NEXTRA = 2;
    write_file(file("DATAYOU.123"), "PRICE\n1.0\n");
    write_file(file("DATARET.123"), " 3.0\n 7.5\n");
    set_model_slot(2, {1}, {{{1}, {0.5}}}, {});

    EXPECT_EQ(identification_roads(), SetupEnd::Model);
    EXPECT_EQ(IER, 0);

    const DatsetRecord& d = DATSET;
    EXPECT_EQ(d.NSERIE, 1);
    EXPECT_EQ(d.SERNAM(1).trim(), "SALES");
    EXPECT_EQ(DATVAL.X(1, 1), 7.5);
    EXPECT_EQ(d.IWNU, 0);
    EXPECT_EQ(d.ISNU, 0);
    EXPECT_EQ(FUTVAL.NEXTRA, 0);
    EXPECT_FALSE(exists("DATAYOU.123"));
    EXPECT_FALSE(exists("DATARET.123"));
    // Constant only, at the mean of the one value.
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(IMMODEL.CONVAL, 7.5);
    EXPECT_EQ(IMMODEL.IM_ND(1), 0);
    EXPECT_EQ(IMMODEL.IM_NF(1, 1) + IMMODEL.IM_NF(2, 1), 0);
    const RunctlRecord& r = RUNCTL;
    EXPECT_EQ(r.ITFID, 0);  // kept: no model file, but the shortcut model is the model
    EXPECT_EQ(r.IEST, 0);
    EXPECT_EQ(r.IDEFRUN, 0);
    EXPECT_EQ(r.IVARCH, 0);
    EXPECT_EQ(r.IARBND, 1);
    EXPECT_EQ(r.ARBOUND, static_cast<double>(0.95f));
    // The data file holds the output alone, so no later re-read brings the input back.
    RDA2(0);
    EXPECT_EQ(DATSET.NSERIE, 1);
    // The model for the host, under the header name "STARTMOD.123"; the series keeps its name.
    EXPECT_EQ(header_name("PASS2MOD.123"), "STARTMOD.123");
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "SALES");
}

TEST_F(IdentificationRoads, ConstantOutputGetsTheConstantModelAtItsMean) {
    // One series, and the same with two inputs: the output alone is modelled, the future and
    // retained files stay.
    for (const bool with_inputs : {false, true}) {
        SCOPED_TRACE(with_inputs ? "with inputs" : "one series");
        if (with_inputs) {
            io_close_all();
            SetUp();
            load({{"A", noise(50, 3.0)}, {"B", noise(50, 9.0)}, {"Y", std::vector<double>(50, 4.25)}});
            write_file(file("DATAYOU.123"), "A\n1.0\n");
        } else {
            load({{"Y", std::vector<double>(50, 4.25)}});
        }
        EXPECT_EQ(identification_roads(), SetupEnd::Model);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, 1);
        EXPECT_EQ(DATSET.SERNAM(1).trim(), "Y");
        EXPECT_EQ(DATVAL.X(50, 1), 4.25);
        EXPECT_EQ(IMMODEL.ICONST, 1);
        EXPECT_EQ(IMMODEL.CONVAL, 4.25);
        EXPECT_EQ(IMMODEL.IM_ND(1), 0);
        const RunctlRecord& r = RUNCTL;
        EXPECT_EQ(r.ITFID, 0);
        EXPECT_EQ(r.IEST, 0);
        EXPECT_EQ(r.MAXIT, 0);
        EXPECT_EQ(r.IDEFRUN, 0);
        EXPECT_EQ(r.IVARCH2, 0);
        EXPECT_EQ(exists("DATAYOU.123"), with_inputs);
        EXPECT_TRUE(exists("PASS2MOD.123"));
        EXPECT_FALSE(exists("STARTMOD.123"));
    }
}

TEST_F(IdentificationRoads, StraightLineGetsOneDifferenceAndItsSlope) {
    // 1, 2, ..., 144: the differences are all 1.
    load({{"LINE", line(144, 1.0, 1.0)}});
    EXPECT_EQ(identification_roads(), SetupEnd::Model);
    EXPECT_EQ(IER, 0);
    const RunctlRecord& r = RUNCTL;
    EXPECT_EQ(r.IDSUF, 0);
    EXPECT_EQ(r.ITFID, 0);
    EXPECT_EQ(r.IDEFRUN, 0);
    EXPECT_EQ(r.IEST, 1);
    EXPECT_EQ(r.INEC, 1);
    EXPECT_EQ(WFNAME(5).trim(), "STARTMOD.123");
    // The stored-model step read the model back: one difference at lag 1, constant 1.
    EXPECT_EQ(IMMODEL.IM_ND(1), 1);
    EXPECT_EQ(IMMODEL.IM_DLAG(1, 1), 1);
    EXPECT_EQ(IMMODEL.IM_NF(1, 1) + IMMODEL.IM_NF(2, 1), 0);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(IMMODEL.CONVAL, 1.0);
    // "QUICKF.MOD" holds the same model, under the output's name.
    EXPECT_EQ(header_name("QUICKF.MOD"), "LINE");
    read_back("QUICKF.MOD", 1);
    EXPECT_EQ(IMMODEL.IM_ND(1), 1);
    EXPECT_EQ(IMMODEL.IM_DLAG(1, 1), 1);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(IMMODEL.CONVAL, 1.0);
    EXPECT_EQ(header_name("PASS2MOD.123"), "STARTMOD.123");
}

TEST_F(IdentificationRoads, StraightLineWithInputsMakesEveryInputAPlainRegressor) {
    // A line falling by 0.5 with two inputs; the output's start model has an autoregressive
    // and a moving-average factor, of which only the moving-average one stays.
    load({{"A", noise(40, 3.0)}, {"B", noise(40, 9.0)}, {"Y", line(40, 100.0, -0.5)}});
    set_model_slot(1, {}, {{{1}, {0.3}}}, {{{0, 1}, {2.0, 0.4}}});
    set_model_slot(3, {}, {{{1, 2}, {0.5, 0.2}}}, {{{12}, {0.7}}});
    EXPECT_EQ(identification_roads(), SetupEnd::Model);
    EXPECT_EQ(IER, 0);
    const ImmodelRecord& m = IMMODEL;
    for (int32_t k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m.IM_NF(1, k), 0);
        EXPECT_EQ(m.IM_NF(2, k), 1);
        EXPECT_EQ(m.IM_NPF(1, k), 1);
        EXPECT_EQ(m.IM_LAG(1, k), 0);
        // 0.1 as the stored model holds it (four digits), read back by the stored-model step.
        EXPECT_NEAR(m.IM_PAR(1, k), 0.1, 1e-12);
    }
    EXPECT_EQ(m.IM_NF(1, 3), 0);
    EXPECT_EQ(m.IM_NF(2, 3), 1);
    EXPECT_EQ(m.IM_NPF(1, 3), 1);
    EXPECT_EQ(m.IM_LAG(1, 3), 12);
    EXPECT_NEAR(m.IM_PAR(1, 3), 0.7, 1e-12);
    EXPECT_EQ(m.ICONST, 1);
    EXPECT_EQ(m.CONVAL, 0.5);
    EXPECT_EQ(DATSET.NSERIE, 3);
    EXPECT_EQ(RUNCTL.ITFID, 0);
    EXPECT_TRUE(exists("QUICKF.MOD"));
}

TEST_F(IdentificationRoads, FlatSeriesBecomesARandomWalk) {
    // Changes of 1e-6 at a level of 1e6: not constant, not a straight line, but nothing moves
    // by more than 1e-5. (A one-pass sum of squares would lose this variance to the level.)
    std::vector<double> y;
    for (int32_t t = 1; t <= 60; ++t) y.push_back(1e6 + (t % 3 == 0 ? 1e-6 : 0.0));
    load({{"FLAT", y}});
    EXPECT_EQ(identification_roads(), SetupEnd::Model);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_ND(1), 1);
    EXPECT_EQ(IMMODEL.IM_DLAG(1, 1), 1);
    EXPECT_EQ(IMMODEL.ICONST, 0);
    const RunctlRecord& r = RUNCTL;
    EXPECT_EQ(r.IEST, 0);
    EXPECT_EQ(r.IDSUF, 0);
    EXPECT_EQ(r.ITFID, 0);
    EXPECT_EQ(r.IDEFRUN, 0);
    EXPECT_EQ(r.IVARCH, 0);
    EXPECT_EQ(header_name("PASS2MOD.123"), "STARTMOD.123");
}

TEST_F(IdentificationRoads, OrdinarySeriesIsLeftToIdentification) {
    load({{"WN", noise(60)}});
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 0.25;
    EXPECT_EQ(identification_roads(), SetupEnd::Model);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.ITFID, 1);
    EXPECT_EQ(RUNCTL.IEST, 1);
    EXPECT_EQ(RUNCTL.IDSUF, 1);
    EXPECT_EQ(IMMODEL.CONVAL, 0.25);
    EXPECT_EQ(IMMODEL.IM_ND(1), 0);
    EXPECT_FALSE(exists("PASS2MOD.123"));
    EXPECT_FALSE(exists("QUICKF.MOD"));
}

TEST_F(IdentificationRoads, IntermittentDemandSkipsTheShortcutModels) {
    load({{"Y", std::vector<double>(50, 4.0)}});
    RUNCTL.INTERM = 1;
    EXPECT_EQ(identification_roads(), SetupEnd::Model);
    EXPECT_EQ(RUNCTL.ITFID, 1);
    EXPECT_EQ(RUNCTL.IEST, 1);
    EXPECT_FALSE(exists("PASS2MOD.123"));
}

// ---- Future values of cause series, without identification ----

TEST_F(IdentificationRoads, CauseSeriesWithoutFutureValuesStop) {
    struct Case {
        const char* what;
        const char* a;
        const char* b;
        int32_t any_typed;   // the host gave some series a type
        const char* slot3;   // the future-values file named in the work-file table
        int32_t maxled;
        bool datayou;        // "DATAYOU.123" present
        int32_t ier;
    };
    const Case cases[] = {
        {"causal inputs, no DATAYOU.123", "PRICE", "ADVERT", 1, "", 0, false, 2151},
        {"generated inputs need none", "I~PRICE", "X~ADVERT", 1, "", 0, false, 0},
        {"with the file", "PRICE", "ADVERT", 1, "DATAYOU.123", 0, true, 0},
        {"named file missing", "PRICE", "ADVERT", 0, "DATAYOU.123", 0, false, 1055},
        {"named file missing, leads searched", "PRICE", "ADVERT", 0, "DATAYOU.123", 2, false, 0},
        {"nothing named", "PRICE", "ADVERT", 0, "", 0, false, 1056},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io_close_all();
        SetUp();
        load({{c.a, noise(30, 2.0)}, {c.b, noise(30, 5.0)}, {"SALES", noise(30)}});
        DATSET.ITYPE(1) = 1;
        DATSET.ITYPE(2) = 1;
        DATSET.IWNU = 6;
        RUNCTL.ITFID = 0;
        RUNCTL.MAXLED = c.maxled;
        ENTRY.any_typed = c.any_typed;
        WFNAME(3) = c.slot3;
        for (const char* f : {"DATAYOU.123", "QB50RES.123", "QB50PRO.123"}) std::filesystem::remove(file(f));
        if (c.datayou) write_file(file("DATAYOU.123"), std::string(c.a) + "\n 1.0\n" + c.b + "\n 2.0\n");
        // A table an earlier run left standing behind the forecast file.
        FCTABLE.FILE = FORECAST_FILE;
        FCTABLE.FINAL = true;
        FCTABLE.PERIODS.assign(6, ForecastPeriod{});
        const SetupEnd end = identification_roads();
        EXPECT_EQ(IER, c.ier);
        EXPECT_EQ(end, c.ier == 0 ? SetupEnd::Model : SetupEnd::ErrorExit);
        if (c.datayou) {
            // The future values are prepared for the forecast file and the saved copy.
            EXPECT_EQ(read_file(file("QB50RES.123")), read_file(file("DATAYOU.123")));
            EXPECT_EQ(read_file(file("QB50PRO.123")), read_file(file("DATAYOU.123")));
            EXPECT_FALSE(FCTABLE.FINAL) << "the future values in the forecast file are no forecast table";
            EXPECT_TRUE(FCTABLE.PERIODS.empty());
            EXPECT_EQ(WFNAME(6).trim(), "QB50RES.123");
        }
    }
}

TEST_F(IdentificationRoads, FutureValuesOfUntypedInputsAreDeleted) {
    load({{"PRICE", noise(30, 2.0)}, {"SALES", noise(30)}});
    RUNCTL.ITFID = 0;
    ENTRY.any_typed = 1;  // the host typed the input that was removed since
    write_file(file("DATAYOU.123"), "OLD\n 1.0\n");
    EXPECT_EQ(identification_roads(), SetupEnd::Model);
    EXPECT_EQ(IER, 0);
    EXPECT_FALSE(exists("DATAYOU.123"));
    EXPECT_EQ(DATSET.ISERNO(0), 2);
}

// ---- Identification road ----

TEST_F(IdentificationRoads, SeasonSchemeOfTheFixedEffects) {
    struct Case {
        const char* what;
        const char* name;
        int32_t iperd;
        bool noweekly;
        int32_t nseas, l1, l2;      // on entry
        int32_t want_n, want_l1, want_l2;
    };
    const Case cases[] = {
        {"daily GROUPT series: one season of 7", "GROUPTA", 7, false, 2, 7, 52, 1, 7, 0},
        {"two seasons, the longer first", "DAILY", 7, false, 2, 7, 52, 2, 52, 7},
        {"NOWEEKLY keeps one season of the periodicity", "DAILY", 7, true, 2, 7, 52, 1, 7, 0},
        {"business days: one season of 5", "WORK", 5, false, 2, 5, 52, 1, 5, 0},
        {"three seasons cut to two", "HOURS", 24, false, 3, 24, 7, 2, 24, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io_close_all();
        SetUp();
        load({{c.name, noise(400)}}, c.iperd);
        RUNCTL.IFIXUP = 1;
        ITRIGGER(SW_NOWEEKLY) = c.noweekly ? 1 : 0;
        SEASDUM.NSEAS = c.nseas;
        SEASDUM.L1 = c.l1;
        SEASDUM.L2 = c.l2;
        SEASDUM.L3 = c.nseas == 3 ? 52 : 0;
        EXPECT_EQ(identification_roads(), SetupEnd::Model);
        EXPECT_EQ(SEASDUM.NSEAS, c.want_n);
        EXPECT_EQ(SEASDUM.L1, c.want_l1);
        EXPECT_EQ(SEASDUM.L2, c.want_l2);
        EXPECT_EQ(SEASDUM.L3, 0);
    }
}

TEST_F(IdentificationRoads, ConstantInputLeavesTheDataFileAndTheStoredModel) {
    // The first check removes the constant input B; the output, a straight line, then gets the
    // shortcut model of A alone, which the stored-model step reads back. The data file and the
    // stored data must have lost B as well, or the re-read brings it back beside a model of
    // two series.
    load({{"A", noise(40, 3.0)}, {"B", std::vector<double>(40, 7.0)}, {"Y", line(40, 100.0, -0.5)}});
    DETDONE = 0;
    EXPECT_EQ(identification_roads(), SetupEnd::Model);
    EXPECT_EQ(IER, 0);
    const DatsetRecord& d = DATSET;
    ASSERT_EQ(d.NSERIE, 2);
    EXPECT_EQ(d.SERNAM(1).trim(), "A");
    EXPECT_EQ(d.SERNAM(2).trim(), "Y");
    EXPECT_EQ(DATVAL.X(40, 2), 80.5);
    // The stored model is the run's model, of the same two series.
    EXPECT_EQ(WFNAME(5).trim(), "STARTMOD.123");
    EXPECT_EQ(file_lines(file("STARTMOD.123")).at(0).substr(37, 4), "   2");
    EXPECT_EQ(IMMODEL.IM_NF(2, 1), 1);
    EXPECT_NEAR(IMMODEL.IM_PAR(1, 1), 0.1, 1e-12);
    // Both the data file and the stored data hold the two series.
    DA2(2, 0);
    EXPECT_EQ(DATSET.NSERIE, 2);
    RDA2(0);
    EXPECT_EQ(DATSET.NSERIE, 2);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "A");
    EXPECT_EQ(DATVAL.X(40, 2), 80.5);
}

TEST_F(IdentificationRoads, DayTypeInputErrorStops) {
    // A failed day-type step ends the set-up with its error, whether or not it added series.
    // Here the retained values hold no block for the dated daily output (start year 2055: no
    // trials, only the retained values).
    load({{"__010455", noise(120)}}, 7);
    DATSET.ISNU = 2;
    write_file(file("DATARET.123"), "1\n");
    EXPECT_EQ(identification_roads(), SetupEnd::ErrorExit);
    EXPECT_EQ(IER, 2409);
    EXPECT_FALSE(exists("PASS2MOD.123"));
}

// The search's errors, met for real: the user's stop file ends its trial estimation (21); a
// data file that cannot be rewritten after the search fails it (a directory in the place of
// "FAST.DAT"). The season scheme is too long for any dummy, so the fixed-effects branch runs
// without adding inputs or estimating anything before the search.
TEST_F(IdentificationRoads, LeadSearchErrorsStopOnlyInsideTheFixedEffects) {
    enum Cause { Stop, Unwritable };
    struct Case {
        const char* what;
        bool fixed;   // the fixed-effects branch runs
        Cause cause;
        SetupEnd end;
        int32_t ier;
    };
    const Case cases[] = {
        {"user stop inside the branch", true, Stop, SetupEnd::ErrorExit, 21},
        {"failure inside the branch", true, Unwritable, SetupEnd::ErrorExit, 2415},
        // The search's own failure is dropped (no 2415); the next step meets the data file the
        // search could not write.
        {"failure outside the branch is dropped", false, Unwritable, SetupEnd::ErrorExit, 1036},
        {"user stop outside the branch is dropped", false, Stop, SetupEnd::Model, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io_close_all();
        SetUp();
        std::vector<double> event(60, 0.0);
        for (int32_t t = 5; t <= 60; t += 9) event[static_cast<size_t>(t - 1)] = 1.0;
        load({{"EVENT", event}, {"SALES", noise(60)}});
        DATSET.ITYPE(1) = 3;
        RUNCTL.MAXLED = 2;
        DETDONE = 1;
        RUNCTL.IFIXUP = c.fixed ? 1 : 0;
        SEASDUM.NSEAS = 1;
        SEASDUM.L1 = 200;
        if (c.cause == Stop) {
            write_file(file("KILLFREE.KVP"), "");
        } else {
            std::filesystem::remove(file("FAST.DAT"));
            std::filesystem::create_directory(file("FAST.DAT"));
            write_file(file("FAST.DAT/KEEP"), "");  // a directory that holds a file is never deleted
        }
        EXPECT_EQ(identification_roads(), c.end);
        EXPECT_EQ(IER, c.ier);
        // The searched model is the start model of the run whatever the search's end.
        EXPECT_EQ(RUNCTL.ITFID, 0);
        EXPECT_TRUE(exists("STARTMOD.123"));
        std::filesystem::remove(file("KILLFREE.KVP"));
        std::filesystem::remove_all(file("FAST.DAT"));
    }
}

// ---- Stored model ----

TEST_F(IdentificationRoads, StoredModelDropsTheInputsItDoesNotName) {
    // The stored model names A and B (and the output Y); the data hold A, B and a fixed-effect
    // input, with two retained values per series. The name check leaves fixed-effect inputs
    // alone (the engine can make them again); this step removes every input the model does
    // not name but the interventions. Under RETFIXED the deletion of a fixed-effect input is
    // refused: it stays, and so must its retained values.
    for (const bool retfixed : {false, true}) {
        SCOPED_TRACE(retfixed ? "deletion refused" : "deletion");
        io_close_all();
        SetUp();
        DATSET.NSERIE = 3;
        DATSET.SERNAM(1) = "A";
        DATSET.SERNAM(2) = "B";
        DATSET.SERNAM(3) = "Y";
        DATSET.IYEAR0 = 2020;
        DATSET.IPER0 = 1;
        DATSET.IPERD = 12;
        set_model_slot(1, {}, {}, {{{0}, {1.5}}});
        set_model_slot(2, {}, {}, {{{0, 1}, {-2.5, 0.25}}});
        set_model_slot(3, {1}, {}, {{{1}, {0.6}}});
        IMMODEL.ICONST = 0;
        ASSERT_EQ(io_open(61, "STARTMOD.123"), IO_OK);
        PUTMOD(61, "", 2, 3);
        io_close(61);
        IMMODEL.reset();

        const std::vector<std::string> loaded = {"A", "B", "FIXED_EFF_01", "Y"};
        load({{loaded[0], noise(30, 1.0)}, {loaded[1], noise(30, 2.0)}, {loaded[2], noise(30, 3.0)},
              {loaded[3], noise(30, 4.0)}});
        DATSET.ISNU = 2;
        // Block k holds k.1 and k.2.
        auto block = [](size_t k) { return " " + std::to_string(k) + ".1\n " + std::to_string(k) + ".2\n"; };
        write_file(file("DATARET.123"), block(1) + block(2) + block(3) + block(4));
        RUNCTL.ITFID = 0;  // "STARTMOD.123" is there
        ITRIGGER(SW_RETFIXED) = retfixed ? 1 : 0;

        EXPECT_EQ(identification_roads(), SetupEnd::Model);
        EXPECT_EQ(IER, 0);
        // Whatever the deletion came to, every series the data hold keeps its own retained
        // values, in order, and the data file holds the data as they are now.
        const DatsetRecord& d = DATSET;
        std::string want;
        std::vector<std::string> names;
        for (int32_t k = 1; k <= d.NSERIE; ++k) {
            names.emplace_back(d.SERNAM(k).trim());
            for (size_t j = 0; j < loaded.size(); ++j)
                if (loaded[j] == names.back()) want += block(j + 1);
        }
        EXPECT_EQ(read_file(file("DATARET.123")), want);
        EXPECT_EQ(DATVAL.X(7, d.NSERIE), noise(30, 4.0)[6]);
        RDA2(0);
        ASSERT_EQ(DATSET.NSERIE, static_cast<int32_t>(names.size()));
        for (int32_t k = 1; k <= DATSET.NSERIE; ++k) EXPECT_EQ(DATSET.SERNAM(k).trim(), names[k - 1]);
        EXPECT_EQ(DATVAL.X(7, DATSET.NSERIE), noise(30, 4.0)[6]);
        EXPECT_EQ(WFNAME(5).trim(), "STARTMOD.123");
        EXPECT_EQ(RUNCTL.ITFID, 0);
        if (retfixed) continue;
        // Removed: the stored model is the run's model.
        EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "Y"}));
        EXPECT_EQ(IMMODEL.IM_NPF(1, 2), 2);
        EXPECT_NEAR(IMMODEL.IM_PAR(1, 2), -2.5, 1e-12);
        EXPECT_EQ(IMMODEL.IM_ND(3), 1);
    }
}

TEST_F(IdentificationRoads, StoredModelThatCannotBeReadStops) {
    // A model of two series whose body cannot be read, with the data's inputs checked against
    // it or (under POOL) kept as they are: the call stops, and the data set keeps its own
    // series count and names for the error exit, which names its files after the output.
    struct Case {
        const char* what;
        bool pool;
        std::vector<std::string> series;
    };
    const Case cases[] = {
        {"names checked", false, {"A", "Y"}},
        {"pooled", true, {"A", "B", "Y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io_close_all();
        SetUp();
        std::vector<std::pair<std::string, std::vector<double>>> data;
        for (const std::string& name : c.series) data.emplace_back(name, noise(30, 1.0 + data.size()));
        load(data);
        ITRIGGER(SW_POOL) = c.pool ? 1 : 0;
        write_file(file("STARTMOD.123"), "Y                        2020   1  12   2\n     x\n");
        RUNCTL.ITFID = 0;
        EXPECT_EQ(identification_roads(), SetupEnd::ErrorExit);
        EXPECT_EQ(IER, ERR_MODEL_FILE);
        ASSERT_EQ(DATSET.NSERIE, static_cast<int32_t>(c.series.size()));
        for (int32_t k = 1; k <= DATSET.NSERIE; ++k) EXPECT_EQ(DATSET.SERNAM(k).trim(), c.series[k - 1]);
    }
}

// ---- Simulation run ----

TEST_F(IdentificationRoads, SimulationRunModelsTheSimulatedLengthUnderItsOwnName) {
    struct Case {
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {"SALES", "SIM_SALES"},
        {"ABCDEFGHIJKLMNOPQRSTUV", "SIM_ABCDEFGHIJKLMNOPQR"},  // cut to the 22 characters of a name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        io_close_all();
        SetUp();
        load({{c.name, noise(40)}});
        RUNCTL.ITFID = 0;
        RUNCTL.ISIM = 1;
        EXPECT_EQ(identification_roads(), SetupEnd::Model);
        EXPECT_EQ(DATSET.NOB, 10000);
        EXPECT_EQ(CHOWRES.NOBFULL, 40);
        EXPECT_EQ(DATSET.SERNAM(1).str(), std::string(c.want) + std::string(22 - std::string(c.want).size(), ' '));
    }
}

// ---- A whole call ----

class IdentificationCall : public testing::CallTest {};

// The straight line 1, 2, ..., 144 through a whole call: the call succeeds and leaves the
// shortcut model in "QUICKF.MOD", one difference at lag 1 and the constant 1 (the header
// carries the series' name, its start 1949/1, periodicity 12 and one series); the line goes
// on as 145, 146, ... with limits of no width, as the model fits without error. The debug
// switch keeps that work file past the end of the call.
TEST_F(IdentificationCall, StraightLineLeavesItsShortcutModel) {
    testing::write_file(work.file("CURRENT.INP"), "LINE\n");
    testing::write_file(work.file("SNOOP.KVP"), "");
    testing::HostCall h = testing::monthly_host(line_values());
    h.set_name(1, "LINE");
    EXPECT_EQ(h.call(), 0);
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(h.forecasts[k], 145.0 + k, 1e-9);       // forecasts
        EXPECT_NEAR(h.forecasts[12 + k], 145.0 + k, 1e-9);  // lower limits
        EXPECT_NEAR(h.forecasts[24 + k], 145.0 + k, 1e-9);  // upper limits
    }
    const std::vector<std::string> model = testing::file_lines(work.file("QUICKF.MOD"));
    EXPECT_EQ(model, (std::vector<std::string>{
                         "LINE                  1949    1   12    1",
                         "     1",
                         "  0.1000D+01",
                         "  0.1000D+01  0.0000D+00",
                         "     0     1     0",
                         "     1",
                     }));
}

}  // namespace
}  // namespace qbx
