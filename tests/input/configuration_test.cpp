// The configuration step: GCONM's defaults over the observation counts and periodicities
// the rules tell apart, the forecast quantile search, the switches and switch files that
// change the defaults, and GCONF's three branches (no settings file, the file read, the file
// found after the start-up scan).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/trace.h"
#include "input/configuration.h"
#include "input/forecast_confidence.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;
using testing::write_file;

// The name of a table row, for the test's name.
template <typename Row>
std::string case_name(const ::testing::TestParamInfo<Row>& info) {
    // Gives each row's own name as the suffix of its test's name, so GoogleTest's rule applies to
    // the names: each must be unique and hold only letters, digits and underscores.
    return info.param.name;
}

class ConfigurationTest : public testing::EngineTest {
public:
    using EngineTest::file;

    // Every test starts with the run log open on unit 17, one series of 100 monthly observations
    // and run mode 1; a test or a row that needs other data calls data_set again before GCONM or
    // GCONF.
    void SetUp() override {
        EngineTest::SetUp();
        // Opened before any step runs, so the messages the checks later search for, such as the
        // "NO NUMBER IN" lines, are written to this file.
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);  // the run log
        data_set(1, 100, 12);
        MODE = 1;
    }

    // The last series, column nserie, is filled with slowly rising values: with nob 3 they are
    // 1.01, 1.02 and 1.03. A row with k inputs passes k + 1, so the filled series is always the
    // last one.
    static void data_set(int nserie, int nob, int iperd) {
        DATSET.NSERIE = nserie;
        DATSET.NOB = nob;
        DATSET.IPERD = iperd;
        for (int t = 1; t <= nob; ++t) DATVAL.X(t, nserie) = 1.0 + 0.01 * t;
    }

    std::string log() {
        // Unit 17 is closed before the file is read, so log() belongs at the end of a check, after
        // the step under test has written all it will.
        io_close(17);
        return read_file(file("QUORBEX.TXT"));
    }

    // A complete settings file: every line carries "   1" except those given.
    void settings_file(const std::vector<std::pair<int, std::string>>& lines = {}) {
        std::string text;
        for (int n = 1; n <= 45; ++n) {
            std::string value = n == 30 ? "   0" : "   1";
            for (const auto& [line, v] : lines)
                if (line == n) value = v;
            text += std::string(51, '.') + value + "\n";
        }
        write_file(file("ENGINE.KVP"), text);
    }
};

// ----------------------------------------------------------------------------------------
// The defaults that follow from the data set

struct DataDefaults {
    const char* name;
    // Columns of one row: the observation count, the periodicity, and the number of input series;
    // then, as GCONM must leave them, the intervention limit (MAXOUT), the group size (NST and
    // NSTAUX), CLDS and IFIXUP.
    int nob;
    int iperd;
    int inputs;
    int32_t maxout;
    int32_t nst;
    double clds;
    int32_t ifixup;
};

class DataDefaultsTest : public ConfigurationTest, public ::testing::WithParamInterface<DataDefaults> {};

TEST_P(DataDefaultsTest, FollowTheDataSet) {
    const DataDefaults& c = GetParam();
    // One more than the inputs, so that the output series is the last.
    data_set(c.inputs + 1, c.nob, c.iperd);
    GCONM(1, 1);
    EXPECT_EQ(RUNCTL.MAXOUT, c.maxout);
    EXPECT_EQ(RUNCTL.NST, c.nst);
    EXPECT_EQ(RUNCTL.NSTAUX, c.nst);
    EXPECT_EQ(RUNCTL.CLDS, c.clds);
    EXPECT_EQ(RUNCTL.IFIXUP, c.ifixup);
    EXPECT_EQ(RUNCTL.MAXIT, 4);
    // After GCONM, ITYPE(0) holds the count of inputs: 145 in the RoomForFiveSeries row, and 2 for
    // the three series of FixedDefaults.
    EXPECT_EQ(DATSET.ITYPE(0), c.inputs);
    // A negative limit (many inputs) is passed on and leaves detection on.
    EXPECT_EQ(RUNCTL.IDSUF, c.maxout == 0 ? 0 : 1);
    // The rule alone must give the same limit that GCONM stored. For example, 100 monthly
    // observations with no inputs give 9, while 40 give 10.
    EXPECT_EQ(default_outlier_limit(c.nob, c.inputs, c.iperd), c.maxout);
}

// The intervention limits of the rows with 0 inputs and periodicity 12 are the rule's own
// examples; the others are worked by hand from the rule.
const DataDefaults kDataDefaults[] = {
    {"Nob12Monthly", 12, 12, 0, 2, 2, 88.0, 0},
    {"Nob20", 20, 12, 0, 4, 4, 88.0, 0},
    {"Nob22", 22, 12, 0, 2, 4, 88.0, 0},
    {"Nob30", 30, 12, 0, 3, 6, 88.0, 0},
    {"Nob36ThreeYears", 36, 12, 0, 3, 7, 88.0, 1},
    {"Nob38Monthly", 38, 12, 0, 9, 7, 88.0, 1},
    {"Nob38Daily", 38, 7, 0, 7, 7, 88.0, 1},
    {"Nob40", 40, 12, 0, 10, 8, 88.0, 1},
    {"Nob40BusinessDays", 40, 5, 0, 8, 8, 88.0, 1},
    {"Nob40RoomForFiveSeries", 40, 12, 145, 1, 8, 88.0, 1},
    {"Nob60", 60, 12, 0, 12, 12, 88.0, 1},
    {"Nob70", 70, 12, 0, 14, 14, 88.0, 1},
    {"Nob71", 71, 12, 0, 6, 14, 94.0, 1},
    {"Nob100", 100, 12, 0, 9, 20, 94.0, 1},
    {"Nob100Annual", 100, 1, 0, 9, 20, 94.0, 0},
    {"Nob101", 101, 12, 0, 9, 15, 94.0, 1},
    {"Nob200", 200, 12, 0, 17, 30, 94.0, 1},
    {"Nob350", 350, 12, 0, 25, 52, 94.0, 1},
    {"Nob450", 450, 12, 0, 40, 67, 94.0, 1},
    {"Nob700", 700, 12, 0, 63, 105, 94.0, 1},
    {"Nob1000With140Inputs", 1000, 12, 140, -40, 150, 94.0, 1},
};
// Worked steps in the table: CLDS goes from 88 at 70 observations to 94 at 71, the group size
// drops from 20 at 100 observations to 15 at 101, and IFIXUP is 0 up to 30 observations and for
// annual data.
INSTANTIATE_TEST_SUITE_P(Defaults, DataDefaultsTest, ::testing::ValuesIn(kDataDefaults),
                         case_name<DataDefaults>);

// ----------------------------------------------------------------------------------------
// The forecast quantile: the two-sided t quantile of the printed level with NOB degrees of
// freedom, the t with P(|T| > t) = P(F(1, NOB) > t^2) = 1 - CLFORE / 100, so that F -/+ t s
// covers CLFORE percent (95: the 0.975 point of t, not the 0.9875 point that a tail of 0.025
// gives). References from scipy 1.10.1 (Debian's python3-scipy):
//   /usr/bin/python3 -c "from scipy import stats
//   for n in [4,6,10,30,60,100,144,1000,10000]:
//       print(n, '%.9f' % stats.t.ppf(0.975, n), '%.9f' % stats.t.ppf(0.95, n))"
// and one closed form: with 2 degrees of freedom P(|T| > t) = 1 - t / sqrt(2 + t^2), so the
// 80 % quantile is sqrt(2 * 0.8^2 / (1 - 0.8^2)) = sqrt(32 / 9) = 1.885618083.
// The tolerance follows the F tail's accuracy, which falls with the degrees of freedom (about
// 2e-5 absolute at 10000, 2e-4 in t).

struct Quantile {
    // Degrees of freedom (NOB), the printed level in percent, the reference t, and the allowed
    // absolute error.
    int nob;
    double level;
    double t;
    double tolerance;
};

// The first nine rows are at the 95 % level, the one that GCONM always uses. The last three, at 90
// % and 80 %, are checked only by the direct search below.
const Quantile kQuantiles[] = {
    {4, 95.0, 2.776445105, 1e-6},    {6, 95.0, 2.446911849, 1e-6},     {10, 95.0, 2.228138852, 1e-6},
    {30, 95.0, 2.042272456, 1e-6},   {60, 95.0, 2.000297821, 1e-6},    {100, 95.0, 1.983971518, 1e-6},
    {144, 95.0, 1.976575066, 1e-6},  {1000, 95.0, 1.962339081, 2e-5},  {10000, 95.0, 1.960201240, 3e-4},
    {60, 90.0, 1.670648865, 1e-6},   {144, 90.0, 1.655504177, 1e-6},   {2, 80.0, 1.885618083, 1e-6},
};

TEST(ForecastQuantile, TwoSidedTQuantileOfTheLevel) {
    for (const Quantile& q : kQuantiles) {
        SCOPED_TRACE(std::to_string(q.nob) + " observations at " + std::to_string(q.level));
        // The search is called directly here, with no data set and no fixture.
        EXPECT_NEAR(forecast_quantile_search(q.nob, q.level), q.t, q.tolerance);
    }
}

// GCONM sets the printed level 95 and the quantile of that level together.
class QuantileTest : public ConfigurationTest, public ::testing::WithParamInterface<Quantile> {};

TEST_P(QuantileTest, DefaultsPairTheLevelWithItsQuantile) {
    data_set(1, GetParam().nob, 12);
    // Set to 80 first, so the check shows that GCONM replaces the level with 95 and takes the
    // quantile at 95, not at the level it found.
    RUNCTL.CLFORE = 80.0;
    GCONM(1, 1);
    EXPECT_EQ(RUNCTL.CLFORE, 95.0);
    EXPECT_NEAR(RUNCTL.ZFORE, GetParam().t, GetParam().tolerance);
    EXPECT_EQ(IER, 0);
}

// Only the nine 95 % rows are used, since GCONM always resets the level to 95. Their NOB values
// differ, so the "Nob" names are unique.
INSTANTIATE_TEST_SUITE_P(Scipy, QuantileTest, ::testing::ValuesIn(kQuantiles, kQuantiles + 9),
                         [](const ::testing::TestParamInfo<Quantile>& info) {
                             return "Nob" + std::to_string(info.param.nob);
                         });

// Three observations: the 95 % quantile (3.18) is beyond the hundredths searched.
TEST_F(ConfigurationTest, NoQualifyingQuantileGivesTheNormalOne) {
    data_set(1, 3, 12);
    RUNCTL.CLFORE = 80.0;
    GCONM(1, 1);
    // When the search finds nothing, the fallback is 1.96 held in single precision and widened,
    // which is why the expected value is not exactly 1.96.
    EXPECT_EQ(RUNCTL.ZFORE, 1.9600000381469727);
    EXPECT_EQ(RUNCTL.CLFORE, 95.0);
    EXPECT_EQ(forecast_quantile_search(3, 95.0), 0.0);
    // Zero degrees of freedom also give no quantile.
    EXPECT_EQ(forecast_quantile_search(0, 95.0), 0.0);
    EXPECT_EQ(IER, 0);
}

TEST_F(ConfigurationTest, NoQualifyingQuantileKeepsAnEarlierOne) {
    data_set(1, 3, 12);
    // Unlike the previous test, ZFORE holds a value on entry. GCONM leaves it at 3.5 rather than
    // writing 1.96, so the fallback depends on what ZFORE held before.
    RUNCTL.ZFORE = 3.5;
    GCONM(1, 1);
    EXPECT_EQ(RUNCTL.ZFORE, 3.5);
}

// ----------------------------------------------------------------------------------------
// The fixed defaults

TEST_F(ConfigurationTest, FixedDefaults) {
    data_set(3, 100, 12);
    // Every slot is set away from its default, so that a reset of any one of them shows in the
    // checks.
    for (int s = 1; s <= MAXSLOT; ++s) {
        IMMODEL.IM_PWR(s, 1) = 0.5;
        IMMODEL.IM_PWR(s, 2) = 2.0;
        IPMODEL.IP_PWR(s, 1) = 0.5;
        IPMODEL.IP_PWR(s, 2) = 2.0;
        IPMODEL.IP_ICON(s) = 1;
        IPMODEL.IP_CONST(s) = 3.0;
        IPMODEL.IP_NF(1, s) = 1;
        IPMODEL.IP_NF(2, s) = 2;
        IPMODEL.IP_ND(s) = 1;
        IMMODEL.IM_DLAG(3, s) = 12;
    }
    // Set so the test shows that GCONM keeps the differencing counts and the coefficients.
    IMMODEL.IM_ND(1) = 2;
    IPMODEL.IP_PAR(1, 1) = 0.7;
    // WFNAME(3) and the two control values below are set so the test shows GCONM overwriting them.
    WFNAME(3) = "OLD.NAM";
    RUNCTL.ICAUS = 1;
    RUNCTL.IEST2 = 4;
    GCONM(1, 1);
    const RunctlRecord& r = RUNCTL;

    // The first slot, one in the middle and the last one.
    for (int s : {1, 75, MAXSLOT}) {
        EXPECT_EQ(IMMODEL.IM_PWR(s, 1), 1.0);
        EXPECT_EQ(IMMODEL.IM_PWR(s, 2), 0.0);
        EXPECT_EQ(IPMODEL.IP_PWR(s, 1), 1.0);
        EXPECT_EQ(IPMODEL.IP_PWR(s, 2), 0.0);
        EXPECT_EQ(IPMODEL.IP_ICON(s), 0);
        EXPECT_EQ(IPMODEL.IP_CONST(s), 0.0);
        EXPECT_EQ(IPMODEL.IP_NF(1, s), 0);
        EXPECT_EQ(IPMODEL.IP_NF(2, s), 0);
        EXPECT_EQ(IPMODEL.IP_ND(s), 0);
        EXPECT_EQ(IMMODEL.IM_DLAG(3, s), 0);
    }
    EXPECT_EQ(IMMODEL.IM_ND(1), 2);        // differencing counts stay
    EXPECT_EQ(IPMODEL.IP_PAR(1, 1), 0.7);  // so do the coefficients

    // The work-file names are built on the extension "123". PWNAME(k) is "PW" with k in three
    // digits, then the extension, padded to 12 characters; for example, k 42 gives "PW042.123   ".
    EXPECT_EQ(WFEXT.str(), "123");
    EXPECT_EQ(WFNAME(1).trim(), "FAST.DAT");
    EXPECT_EQ(WFNAME(3).trim(), "");
    EXPECT_EQ(WFNAME(8).trim(), "QB50SIM.123");
    EXPECT_EQ(WFNAME(9).trim(), "PASS2MOD.123");
    EXPECT_EQ(PWNAME(1).str(), "PW001.123   ");
    EXPECT_EQ(PWNAME(42).str(), "PW042.123   ");
    EXPECT_EQ(PWNAME(150).str(), "PW150.123   ");

    EXPECT_EQ(DATSET.ITYPE(0), 2);
    EXPECT_EQ(ITRIGGER(SW_ALLOWMOD), 1);
    EXPECT_EQ(CHOWRES.IBREAK, 1);
    EXPECT_EQ(r.ICAUS, 0);
    EXPECT_EQ(r.IEST2, 1);
    EXPECT_EQ(r.MAXLED, 2);
    EXPECT_EQ(r.IAUX, 1);
    EXPECT_EQ(r.IVARCH, 1);
    EXPECT_EQ(r.IVARCH2, 1);
    EXPECT_EQ(r.IEXCEP, 1);
    EXPECT_EQ(r.INTERM, 1);
    EXPECT_EQ(r.ISTORE, 0);
    EXPECT_EQ(r.IDEFRUN, 1);
    EXPECT_EQ(r.ISIM, 0);
    EXPECT_EQ(r.IEST, 1);
    EXPECT_EQ(r.ISSUF, 1);
    EXPECT_EQ(r.IDIFTF, 1);
    EXPECT_EQ(r.IINTEG, 0);
    EXPECT_EQ(r.IPLSTP, 0);
    EXPECT_EQ(r.IPLSPL, 0);
    EXPECT_EQ(r.IPOS, 0);
    EXPECT_EQ(r.MINPOL, 5);
    EXPECT_EQ(r.ICLCON, 99);
    EXPECT_EQ(r.CLSS, 95.0);
    EXPECT_EQ(r.CLNEC, 95.0);
    EXPECT_EQ(r.CLVAR, 99.0);
    EXPECT_EQ(r.CLFORE, 95.0);
    EXPECT_EQ(r.PCTSS, 0.0);
    // Single-precision constants, widened.
    EXPECT_EQ(r.PCTPAR, 0.0010000000474974513);
    EXPECT_EQ(r.VARNOI, 0.10000000149011612);
    EXPECT_EQ(ZCRIT, 1.9600000381469727);
    EXPECT_EQ(CRITVALS.CRITT, 1.9600000381469727);
    EXPECT_EQ(r.ARBOUND, 0.8999999761581421);
    EXPECT_EQ(r.SEASMAX, 60);
    EXPECT_EQ(IFUTV, 0);
    EXPECT_EQ(r.IAID, 1);
    // Report flags: all groups on, the members as listed at their declaration.
    for (int32_t f :
         {r.IPRTA, r.IPRTB, r.IPRSWA, r.IPRSWB, r.IPRSWC, r.IPRSWD, r.IPRSWF, r.IPREST, r.IPRES2, r.IPRES3,
          r.IPRES4, r.effect_report, r.IPRFOR, r.IPRFO1, r.IPRFO2, r.IPRFOX, r.residual_report,
          r.predictor_report})
        EXPECT_EQ(f, 1);
    EXPECT_EQ(r.IPRSWG, 0);
    EXPECT_EQ(r.IPRSIM, 0);
    EXPECT_EQ(r.NLAMB, 1);
    EXPECT_EQ(r.ALAMB(1), 1.0);
    EXPECT_EQ(r.ALAMB(2), 0.0);
    EXPECT_EQ(r.ITFID, 1);
    EXPECT_EQ(r.IPCON, 1);
    EXPECT_EQ(r.IPCONS, 1);
    for (int32_t f : {r.ITREND, r.IDSUF, r.IPULSE, r.ISTEP, r.ISPULS}) EXPECT_EQ(f, 1);
    EXPECT_EQ(IER, 0);
}

// ----------------------------------------------------------------------------------------
// Switches, switch files and presets that change the defaults (100 monthly observations,
// one series, run mode 1 unless a case says otherwise).

struct SwitchDefault {
    const char* name;
    // prepare runs before GCONM and check after it. Both get the fixture, so they can reach
    // file(), data_set() and log().
    std::function<void(ConfigurationTest&)> prepare;
    std::function<void(ConfigurationTest&)> check;
};

class SwitchDefaultTest : public ConfigurationTest, public ::testing::WithParamInterface<SwitchDefault> {};

TEST_P(SwitchDefaultTest, ChangesTheDefault) {
    GetParam().prepare(*this);
    GCONM(1, 1);
    EXPECT_EQ(IER, 0);
    GetParam().check(*this);
}

// Searched for in the log to show that a readable PVALHT.KVP gives no warning.
const char kNoNumber[] = " NO NUMBER IN ";

const SwitchDefault kSwitchDefaults[] = {
    {"NoauxInMode4",
     [](ConfigurationTest&) {
         ITRIGGER(SW_NOAUX) = 1;
         // NOAUX clears the auxiliary reports only in mode 4; the next row shows mode 3 keeping
         // IAUX at 1.
         MODE = 4;
     },
     [](ConfigurationTest&) { EXPECT_EQ(RUNCTL.IAUX, 0); }},
    {"NoauxInMode3",
     [](ConfigurationTest&) {
         ITRIGGER(SW_NOAUX) = 1;
         MODE = 3;
     },
     [](ConfigurationTest&) { EXPECT_EQ(RUNCTL.IAUX, 1); }},
    {"Nointerm", [](ConfigurationTest&) { ITRIGGER(SW_NOINTERM) = 1; },
     [](ConfigurationTest&) { EXPECT_EQ(RUNCTL.INTERM, 0); }},
    {"Noarima", [](ConfigurationTest&) { ITRIGGER(SW_NOARIMA) = 1; },
     [](ConfigurationTest&) {
         EXPECT_EQ(RUNCTL.ISSUF, 0);
         EXPECT_EQ(RUNCTL.IDEFRUN, 0);
     }},
    {"PresetModel",
     [](ConfigurationTest&) {
         // With a preset model, IDEFRUN and ITFID keep what was set before GCONM, and trend
         // detection is off while IDSUF stays on.
         IPRESET = 11;
         RUNCTL.IDEFRUN = 0;
         RUNCTL.ITFID = 7;
     },
     [](ConfigurationTest&) {
         EXPECT_EQ(RUNCTL.IDEFRUN, 0);
         EXPECT_EQ(RUNCTL.ITFID, 7);
         EXPECT_EQ(RUNCTL.ITREND, 0);
         EXPECT_EQ(RUNCTL.IDSUF, 1);
     }},
    {"PredefinedModel",
     [](ConfigurationTest&) {
         PREDEF = 1;
         RUNCTL.ITFID = 7;
     },
     [](ConfigurationTest&) { EXPECT_EQ(RUNCTL.ITFID, 7); }},
    {"StartModelFile", [](ConfigurationTest& t) { write_file(t.file("STARTMOD.123"), "x\n"); },
     [](ConfigurationTest&) { EXPECT_EQ(RUNCTL.ITFID, 0); }},
    {"SpecialModelFile", [](ConfigurationTest& t) { write_file(t.file("SPECIAL.MDL"), "x\n"); },
     [](ConfigurationTest&) { EXPECT_EQ(RUNCTL.ITFID, 0); }},
    {"AnnualDataKeepFixup",
     [](ConfigurationTest& t) {
         // With annual data, GCONM leaves IFIXUP at the 5 it held. The WEEKPCT row below shows
         // that switch setting it to 1 instead.
         t.data_set(1, 100, 1);
         RUNCTL.IFIXUP = 5;
     },
     [](ConfigurationTest&) { EXPECT_EQ(RUNCTL.IFIXUP, 5); }},
    {"WeekpctFixesUpAnnualData",
     [](ConfigurationTest& t) {
         t.data_set(1, 100, 1);
         ITRIGGER(SW_WEEKPCT) = 1;
     },
     [](ConfigurationTest&) { EXPECT_EQ(RUNCTL.IFIXUP, 1); }},
    {"NodifSwitch", [](ConfigurationTest&) { ITRIGGER(SW_NODIF) = 1; },
     [](ConfigurationTest&) { EXPECT_EQ(RUNCTL.IDIFTF, 0); }},
    {"NodifFileByName", [](ConfigurationTest& t) { write_file(t.file("NODIF.KVP"), ""); },
     [](ConfigurationTest&) { EXPECT_EQ(RUNCTL.IDIFTF, 0); }},
    {"SetlevelKeepsGroupSize",
     [](ConfigurationTest&) {
         ITRIGGER(SW_SETLEVEL) = 1;
         // Without SETLEVEL, 100 monthly observations would give NST and NSTAUX 20, as in the
         // Nob100 row.
         RUNCTL.NST = 7;
         RUNCTL.NSTAUX = 21;
     },
     [](ConfigurationTest&) {
         EXPECT_EQ(RUNCTL.NST, 7);
         EXPECT_EQ(RUNCTL.NSTAUX, 21);
     }},
    {"PvalhtFile",
     [](ConfigurationTest& t) {
         ITRIGGER(SW_PVALHT) = 1;
         // The file's 97.5 replaces the 94 that the rule gives CLDS for 100 observations.
         write_file(t.file("PVALHT.KVP"), "  97.5\n");
     },
     [](ConfigurationTest& t) {
         EXPECT_EQ(RUNCTL.CLDS, 97.5);
         // The file stays after it is read.
         EXPECT_TRUE(io_exists("PVALHT.KVP"));
         EXPECT_EQ(t.log().find(kNoNumber), std::string::npos);
     }},
    {"PvalhtWithoutANumber",
     [](ConfigurationTest& t) {
         ITRIGGER(SW_PVALHT) = 1;
         write_file(t.file("PVALHT.KVP"), "high\n");
     },
     [](ConfigurationTest& t) {
         // A word where the number should be keeps the rule's 94 and logs why.
         EXPECT_EQ(RUNCTL.CLDS, 94.0);
         EXPECT_NE(t.log().find(" NO NUMBER IN PVALHT.KVP : THE DEFAULT IS KEPT"), std::string::npos);
     }},
    {"PvalhtGone", [](ConfigurationTest&) { ITRIGGER(SW_PVALHT) = 1; },
     [](ConfigurationTest&) {
         EXPECT_EQ(RUNCTL.CLDS, 94.0);
         EXPECT_FALSE(io_exists("PVALHT.KVP"));  // not created by the attempt
     }},
    {"Noparcon", [](ConfigurationTest&) { ITRIGGER(SW_NOPARCON) = 1; },
     [](ConfigurationTest&) {
         // NOPARCON clears only the parameter constancy flags and NOVARCON only the variance ones;
         // each row checks that the other group stays on.
         EXPECT_EQ(RUNCTL.IPCON, 0);
         EXPECT_EQ(RUNCTL.IPCONS, 0);
         EXPECT_EQ(RUNCTL.IVARCH, 1);
     }},
    {"Novarcon", [](ConfigurationTest&) { ITRIGGER(SW_NOVARCON) = 1; },
     [](ConfigurationTest&) {
         EXPECT_EQ(RUNCTL.IVARCH, 0);
         EXPECT_EQ(RUNCTL.IVARCH2, 0);
         EXPECT_EQ(RUNCTL.IPCON, 1);
     }},
    {"StepupdeZeroTurnsDetectionOff",
     [](ConfigurationTest& t) {
         ITRIGGER(SW_STEPUPDE) = 1;
         write_file(t.file("STEPUPDE.KVP"), "   0\n");
     },
     [](ConfigurationTest&) {
         const RunctlRecord& r = RUNCTL;
         // A limit of 0 turns every detection flag off, trend included, not only IDSUF.
         EXPECT_EQ(r.MAXOUT, 0);
         for (int32_t f : {r.IDSUF, r.IPULSE, r.ISTEP, r.ISPULS, r.ITREND}) EXPECT_EQ(f, 0);
     }},
    {"StepupdeSeven",
     [](ConfigurationTest& t) {
         ITRIGGER(SW_STEPUPDE) = 1;
         write_file(t.file("STEPUPDE.KVP"), " 7\n");
     },
     [](ConfigurationTest&) {
         EXPECT_EQ(RUNCTL.MAXOUT, 7);
         EXPECT_EQ(RUNCTL.IDSUF, 1);
     }},
    {"StepupdeNegativePassedOn",
     [](ConfigurationTest& t) {
         ITRIGGER(SW_STEPUPDE) = 1;
         write_file(t.file("STEPUPDE.KVP"), "-3\n");
     },
     [](ConfigurationTest&) {
         // A negative limit is stored as read and leaves detection on.
         EXPECT_EQ(RUNCTL.MAXOUT, -3);
         EXPECT_EQ(RUNCTL.ITREND, 1);
     }},
    {"StepupdeWithoutANumberKeepsTheRule",
     [](ConfigurationTest& t) {
         ITRIGGER(SW_STEPUPDE) = 1;
         write_file(t.file("STEPUPDE.KVP"), "many\n");
     },
     [](ConfigurationTest& t) {
         // A file without a number keeps the rule's limit, which is 9 for 100 monthly
         // observations.
         EXPECT_EQ(RUNCTL.MAXOUT, 9);
         EXPECT_NE(t.log().find(" NO NUMBER IN STEPUPDE.KVP : THE DEFAULT IS KEPT"), std::string::npos);
     }},
    {"Maxlead",
     [](ConfigurationTest& t) {
         ITRIGGER(SW_MAXLEAD) = 1;
         write_file(t.file("MAXLEAD.KVP"), "   4\n");
     },
     [](ConfigurationTest&) { EXPECT_EQ(RUNCTL.MAXLED, 4); }},
};
INSTANTIATE_TEST_SUITE_P(Switches, SwitchDefaultTest, ::testing::ValuesIn(kSwitchDefaults),
                         case_name<SwitchDefault>);

// ----------------------------------------------------------------------------------------
// GCONF

TEST_F(ConfigurationTest, WithoutSettingsFileOnlyTheDefaults) {
    data_set(1, 8, 4);
    write_file(file("DATARET.123"), "x\n");
    ITRIGGER(SW_NOAUX) = 1;
    MODE = 4;
    // No ENGINE.KVP exists, so only the defaults and their adjustments apply.
    GCONF(2, 5);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.INTERM, 1);  // neither fewer than 10 observations nor retained values clear it
    EXPECT_EQ(RUNCTL.IAUX, 0);    // NOAUX in mode 4
    EXPECT_EQ(PWNAME(7).trim(), "PW007.123");
    EXPECT_EQ(RUNCTL.MAXIT, 4);
}

TEST_F(ConfigurationTest, SettingsFileRead) {
    data_set(2, 100, 12);
    DATSET.NF = 24;
    ITRIGGER(SW_NOAUX) = 1;
    MODE = 4;
    // IENGIN 1 selects the branch that reads ENGINE.KVP. With 0, as in LateFileTest, the file is
    // not read.
    IENGIN = 1;
    settings_file({{12, "   3"}, {39, "   0"}});  // three groups, no forecasting
    // GCONM runs first. It sets IEST2 to 1 without condition, so in the other order the file's 3
    // would be lost.
    GCONM(1, 1);
    GCONF(1, 2);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NF, 0);
    EXPECT_EQ(RUNCTL.IFORE, 0);
    EXPECT_EQ(RUNCTL.IEST2, 3);
    EXPECT_EQ(RUNCTL.IPCON, 0);  // several groups: no constancy test
    EXPECT_EQ(RUNCTL.IPCONS, 0);
    EXPECT_EQ(RUNCTL.IAUX, 1);  // the settings-file road turns the auxiliary reports on
    EXPECT_EQ(PWNAME(150).trim(), "PW150.123");
}

TEST_F(ConfigurationTest, SettingsFileFailurePassesTheCodeAndStops) {
    IENGIN = 1;
    settings_file({{18, "  x "}});
    GCONF(1, 2);
    EXPECT_EQ(IER, 2028);
    // PWNAME is empty and IAUX is 0, so GCONF stops at the failed read, before it builds the names
    // and sets the reports.
    EXPECT_EQ(PWNAME(1).trim(), "");  // nothing after the failed read
    EXPECT_EQ(RUNCTL.IAUX, 0);
}

// The settings file appeared after the start-up scan (IENGIN 0): the defaults, adjusted.
struct LateFile {
    const char* name;
    // prepare runs after the settings file is written and before GCONF; check only reads the
    // records.
    std::function<void(ConfigurationTest&)> prepare;
    std::function<void()> check;
};

class LateFileTest : public ConfigurationTest, public ::testing::WithParamInterface<LateFile> {};

TEST_P(LateFileTest, AdjustsTheDefaults) {
    IENGIN = 0;
    DATSET.NF = 0;
    settings_file({{16, "  77"}});
    GetParam().prepare(*this);
    GCONF(1, 2);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.MAXIT, 4);  // the file is not read
    GetParam().check();
}

const LateFile kLateFiles[] = {
    {"NoForecastsNoIntermittentDemand", [](ConfigurationTest&) { ITRIGGER(SW_NOINTERM) = 1; },
     [] {
         // With 100 monthly observations and no forecasts, NOINTERM leads to 36 forecasts. With
         // intermittent demand left on, as in the next row, NF stays 0.
         EXPECT_EQ(DATSET.NF, 36);
         EXPECT_EQ(RUNCTL.INTERM, 0);
     }},
    {"NoForecastsWithIntermittentDemand", [](ConfigurationTest&) {},
     [] {
         EXPECT_EQ(DATSET.NF, 0);
         EXPECT_EQ(RUNCTL.INTERM, 1);
     }},
    {"ForecastsKept", [](ConfigurationTest&) { DATSET.NF = 5; }, [] { EXPECT_EQ(DATSET.NF, 5); }},
    {"DefaultRun", [](ConfigurationTest&) {},
     [] {
         EXPECT_EQ(RUNCTL.IDEFRUN, 1);
         EXPECT_EQ(RUNCTL.IEXCEP, 1);
     }},
    {"StartModelNoDefaultRun", [](ConfigurationTest& t) { write_file(t.file("STARTMOD.123"), "x\n"); },
     [] { EXPECT_EQ(RUNCTL.IDEFRUN, 0); }},
    {"LessThanTwoYearsNoDefaultRun", [](ConfigurationTest& t) { t.data_set(1, 23, 12); },
     [] { EXPECT_EQ(RUNCTL.IDEFRUN, 0); }},
    {"NomgmtNoExceptionReport", [](ConfigurationTest& t) { write_file(t.file("NOMGMT.KVP"), ""); },
     [] { EXPECT_EQ(RUNCTL.IEXCEP, 0); }},
    {"Mode2NoExceptionReport", [](ConfigurationTest&) { MODE = 2; }, [] { EXPECT_EQ(RUNCTL.IEXCEP, 0); }},
    {"ExtraFutureRowsCleared", [](ConfigurationTest&) { FUTVAL.NEXTRA = 4; },
     [] { EXPECT_EQ(FUTVAL.NEXTRA, 0); }},
    {"RetainedValuesNoIntermittentDemand",
     [](ConfigurationTest& t) { write_file(t.file("DATARET.123"), "x\n"); },
     [] { EXPECT_EQ(RUNCTL.INTERM, 0); }},
    {"FewObservationsNoIntermittentDemand", [](ConfigurationTest& t) { t.data_set(1, 9, 1); },
     [] { EXPECT_EQ(RUNCTL.INTERM, 0); }},
    {"AuxiliaryReportsOn",
     [](ConfigurationTest&) {
         ITRIGGER(SW_NOAUX) = 1;
         MODE = 4;
     },
     [] {
         // On this branch the auxiliary reports are on even with NOAUX in mode 4, unlike GCONF
         // without a settings file.
         EXPECT_EQ(RUNCTL.IAUX, 1);
         EXPECT_EQ(PWNAME(2).trim(), "PW002.123");
     }},
};
INSTANTIATE_TEST_SUITE_P(Branch, LateFileTest, ::testing::ValuesIn(kLateFiles), case_name<LateFile>);

}  // namespace
}  // namespace qbx
