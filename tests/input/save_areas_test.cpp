// The data and settings save areas: what DA2 and STO2 bring back, field by field, and what
// they leave as the trial left it.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "foundation/trace.h"
#include "input/save_areas.h"
#include "record_probes.h"
#include "input/series_deletion.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/work_areas.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::StateShape;

// The two shapes differ in every member, so any field a restore leaves at the trial's value cannot
// match the saved snapshot by chance; the fill bases 1e6, 2e6 and 3e6 keep the values of separate
// fills apart as well.
constexpr StateShape SAVED{3, 6, 1, 1, 1, {2, 3, 0, 0}};
constexpr StateShape TRIAL{4, 8, 2, 2, 2, {1, 1, 3, 4}};

class DataSaveAreaTest : public testing::EngineTest {};

// Mode 1 saves and mode 2 restores, and the second argument is the call site shown in the trace
// name. The probes are snapshotted after the saved fill, after the trial fill and after the
// restore, so expect_restored_fields can match each field to the saved or the trial value as
// DA2_AREA lists it.
TEST_F(DataSaveAreaTest, TheRestoreBringsBackExactlyItsFields) {
    const auto probes = testing::record_probes();
    testing::fill_state(1e6, SAVED);
    const auto saved = testing::snapshot(probes);
    DA2(1, 180);
    EXPECT_EQ(testing::snapshot(probes), saved) << "a save changes nothing";
    testing::fill_state(2e6, TRIAL);
    const auto trial = testing::snapshot(probes);
    DA2(2, 181);
    testing::expect_restored_fields(testing::DA2_AREA, SAVED, probes, saved, trial,
                                    testing::snapshot(probes));
    EXPECT_EQ(IER, 0);
}

// The first save, taken from a 3e6 trial fill, must leave no trace, so the restore is checked only
// against the second save's snapshot.
TEST_F(DataSaveAreaTest, ASecondSaveReplacesTheFirst) {
    const auto probes = testing::record_probes();
    testing::fill_state(3e6, TRIAL);
    DA2(1, 1);
    testing::fill_state(1e6, SAVED);
    const auto saved = testing::snapshot(probes);
    DA2(1, 2);
    testing::fill_state(2e6, TRIAL);
    const auto trial = testing::snapshot(probes);
    DA2(2, 3);
    testing::expect_restored_fields(testing::DA2_AREA, SAVED, probes, saved, trial,
                                    testing::snapshot(probes));
}

// DEZ drops input 1, so its values are read before the save. After the restore the data records
// hold three series again and IM_LEAD(1) is back, while IM_PAR stays shifted, which shows DA2 does
// not cover those model slots.
TEST_F(DataSaveAreaTest, ARestoreAfterADeletionBringsBackTheDataButNotTheModel) {
    testing::fill_state(1e6, SAVED);
    const double par2 = IMMODEL.IM_PAR(1, 2);
    const double par3 = IMMODEL.IM_PAR(1, 3);
    const int32_t lead1 = IMMODEL.IM_LEAD(1);
    const auto name1 = DATSET.SERNAM(1);
    const int32_t type1 = DATSET.ITYPE(1);
    const double first = DATVAL.XRAW(1);
    // Row SAVED.nob + 1 is the first row past the observations, so this checks that rows beyond
    // NOB are saved too.
    const double future1 = DATVAL.X(SAVED.nob + 1, 1);
    DA2(1, 150);
    DEZ(1, DATSET.SERNAM.view(), 1);  // the trial drops the first input
    ASSERT_EQ(DATSET.NSERIE, 2);
    DA2(2, 150);
    EXPECT_EQ(DATSET.NSERIE, 3);
    EXPECT_EQ(DATSET.ITYPE(0), 2);
    EXPECT_EQ(DATSET.SERNAM(1), name1);
    EXPECT_EQ(SERNAM2(1), name1);
    EXPECT_EQ(DATSET.ITYPE(1), type1);
    EXPECT_EQ(DATVAL.XRAW(1), first);
    EXPECT_EQ(DATVAL.X(SAVED.nob + 1, 1), future1);
    EXPECT_EQ(IMMODEL.IM_LEAD(1), lead1);
    // The model slots stay as the deletion left them: slot 1 holds the old slot 2.
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), par2);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 2), par3);
}

// Each XRAW cell holds its own index, and each row from MAXNOB + 1 to MAXROW of series k holds -r
// * k, so a copy that stopped short would leave a zero at one of the corners checked below.
TEST_F(DataSaveAreaTest, AtFullCapacityEveryValueComesBack) {
    DATSET.NSERIE = MAXSER;
    DATSET.NOB = MAXNOB;
    for (int32_t i = 1; i <= MAXSER * MAXNOB; ++i) DATVAL.XRAW(i) = i;
    for (int32_t k = 1; k <= MAXSER; ++k)
        for (int32_t r = MAXNOB + 1; r <= MAXROW; ++r) DATVAL.X(r, k) = -1.0 * r * k;
    DA2(1, 1);
    for (int32_t i = 1; i <= MAXSER * MAXNOB; ++i) DATVAL.XRAW(i) = 0.0;
    for (int32_t k = 1; k <= MAXSER; ++k)
        for (int32_t r = MAXNOB + 1; r <= MAXROW; ++r) DATVAL.X(r, k) = 0.0;
    DA2(2, 1);
    EXPECT_EQ(DATVAL.XRAW(1), 1.0);
    EXPECT_EQ(DATVAL.XRAW(MAXSER * MAXNOB), 1.0 * MAXSER * MAXNOB);
    // With k = 1 and r = MAXNOB + 1 the stored value is -(MAXNOB + 1), which this literal pins at
    // -10001.
    EXPECT_EQ(DATVAL.X(MAXNOB + 1, 1), -10001.0);
    EXPECT_EQ(DATVAL.X(MAXROW, MAXSER), -1.0 * MAXROW * MAXSER);
}

// The restore yields zeros, not the earlier save, so reset_all_records clears the save area along
// with the live records.
TEST_F(DataSaveAreaTest, ARestoreBeforeAnySaveGivesTheLoadState) {
    testing::fill_state(1e6, SAVED);
    DA2(1, 1);
    reset_all_records();
    testing::fill_state(2e6, TRIAL);
    DA2(2, 1);
    EXPECT_EQ(DATSET.NSERIE, 0);
    EXPECT_EQ(DATSET.NOB, 0);
    EXPECT_EQ(DATSET.IYEAR0, 0);
    // The save area itself is read to show the reset emptied it, not just the records the restore
    // wrote.
    EXPECT_EQ(data_save_area.XRAW(1), 0.0);
    EXPECT_EQ(data_save_area.XFUT(1, 1), 0.0);
    EXPECT_EQ(data_save_area.SERNAM(1), "");
}

// The fields of RUNCTL with the restore's verdict: false for the four that keep the trial's
// value. The byte test below covers every field, including any added later.
struct IntField {
    const char* name;
    // A pointer to member, so one table drives both fill_settings and the checks, each walking it
    // in the same order.
    int32_t RunctlRecord::*field;
    bool restored;
};
struct RealField {
    const char* name;
    double RunctlRecord::*field;
};

// The order sets the values: fill_settings hands out base + 1, base + 2, … down this list and the
// checks count along it the same way, so entries can be added or moved as long as both walks read
// this one array.
const IntField INT_FIELDS[] = {
    {"ISIM", &RunctlRecord::ISIM, true},       {"INTERM", &RunctlRecord::INTERM, false},
    {"MAXLED", &RunctlRecord::MAXLED, false},  {"IDIFTF", &RunctlRecord::IDIFTF, true},
    {"ICAUS", &RunctlRecord::ICAUS, false},    {"IEST", &RunctlRecord::IEST, true},
    {"IEST2", &RunctlRecord::IEST2, true},     {"MAXIT", &RunctlRecord::MAXIT, true},
    {"INEC", &RunctlRecord::INEC, true},       {"ISSUF", &RunctlRecord::ISSUF, true},
    {"IDSUF", &RunctlRecord::IDSUF, true},     {"MAXOUT", &RunctlRecord::MAXOUT, true},
    {"IPULSE", &RunctlRecord::IPULSE, true},   {"ISTEP", &RunctlRecord::ISTEP, true},
    {"NST", &RunctlRecord::NST, true},         {"ISPULS", &RunctlRecord::ISPULS, true},
    {"ITREND", &RunctlRecord::ITREND, true},   {"IFIXUP", &RunctlRecord::IFIXUP, true},
    {"NLAMB", &RunctlRecord::NLAMB, true},     {"IVARCH", &RunctlRecord::IVARCH, true},
    {"MINPOL", &RunctlRecord::MINPOL, true},   {"IPCON", &RunctlRecord::IPCON, true},
    {"ICLCON", &RunctlRecord::ICLCON, true},   {"ISTORE", &RunctlRecord::ISTORE, true},
    {"IEXCEP", &RunctlRecord::IEXCEP, false},  {"IFORE", &RunctlRecord::IFORE, true},
    {"IPOS", &RunctlRecord::IPOS, true},       {"IINTEG", &RunctlRecord::IINTEG, true},
    {"IPLSTP", &RunctlRecord::IPLSTP, true},   {"IPLSPL", &RunctlRecord::IPLSPL, true},
    {"NSTAUX", &RunctlRecord::NSTAUX, true},   {"IPCONS", &RunctlRecord::IPCONS, true},
    {"IAID", &RunctlRecord::IAID, true},       {"IVARCH2", &RunctlRecord::IVARCH2, true},
    {"ITFID", &RunctlRecord::ITFID, true},     {"IDEFRUN", &RunctlRecord::IDEFRUN, true},
    {"IAUX", &RunctlRecord::IAUX, true},       {"DOITAFLAG", &RunctlRecord::DOITAFLAG, true},
    {"SEASMAX", &RunctlRecord::SEASMAX, true}, {"IPRTA", &RunctlRecord::IPRTA, true},
    {"IPRTB", &RunctlRecord::IPRTB, true},     {"IPRSWA", &RunctlRecord::IPRSWA, true},
    {"IPRSWG", &RunctlRecord::IPRSWG, true},   {"IPREST", &RunctlRecord::IPREST, true},
    {"IPRES4", &RunctlRecord::IPRES4, true},   {"IPRFOR", &RunctlRecord::IPRFOR, true},
    {"IPRFOX", &RunctlRecord::IPRFOX, true},   {"IPRSIM", &RunctlRecord::IPRSIM, true},
};
// Each real gets the next count plus 0.5 after the 48 integer fields, so CLFORE, the ninth, holds
// base + 57.5.
const RealField REAL_FIELDS[] = {
    {"VARNOI", &RunctlRecord::VARNOI}, {"ISEED", &RunctlRecord::ISEED},
    {"PCTSS", &RunctlRecord::PCTSS},   {"PCTPAR", &RunctlRecord::PCTPAR},
    {"CLNEC", &RunctlRecord::CLNEC},   {"CLSS", &RunctlRecord::CLSS},
    {"CLDS", &RunctlRecord::CLDS},     {"CLVAR", &RunctlRecord::CLVAR},
    {"CLFORE", &RunctlRecord::CLFORE}, {"ZFORE", &RunctlRecord::ZFORE},
    {"ARBOUND", &RunctlRecord::ARBOUND},
};

// Gives every listed setting and the settings kept outside RUNCTL a value of their own.
void fill_settings(int32_t base) {
    // Every ++v yields a new value, so no two settings share one and a value copied into the wrong
    // field shows.
    int32_t v = base;
    for (const IntField& f : INT_FIELDS) RUNCTL.*f.field = ++v;
    for (const RealField& f : REAL_FIELDS) RUNCTL.*f.field = ++v + 0.5;
    for (int32_t i = 1; i <= 10; ++i) RUNCTL.ALAMB(i) = ++v + 0.25;
    DATSET.NF = ++v;
    ZCRIT = ++v + 0.125;
    CRITVALS.CRITT = ++v + 0.375;
    // EVCAP gets its own value so the test can see the restore replace it with MAXOUT instead of
    // bringing this one back.
    EVCAP = ++v;
    // A data field filled with the settings, so the test can check that STO2 leaves it as the
    // trial set it.
    DATSET.NOB = ++v;  // not a setting
}

class SettingsSaveAreaTest : public testing::EngineTest {};

TEST_F(SettingsSaveAreaTest, TheRestoreBringsBackEverySettingButFour) {
    fill_settings(1000);
    STO2(1, 1);
    fill_settings(5000);
    STO2(2, 1);
    // v follows the saved fill and w the trial fill, each advanced once per field in
    // fill_settings' order.
    int32_t v = 1000, w = 5000;
    for (const IntField& f : INT_FIELDS) {
        ++v, ++w;
        EXPECT_EQ(RUNCTL.*f.field, f.restored ? v : w) << f.name;
    }
    for (const RealField& f : REAL_FIELDS) {
        ++v, ++w;
        EXPECT_EQ(RUNCTL.*f.field, v + 0.5) << f.name;
    }
    for (int32_t i = 1; i <= 10; ++i) {
        ++v, ++w;
        EXPECT_EQ(RUNCTL.ALAMB(i), v + 0.25) << "ALAMB " << i;
    }
    EXPECT_EQ(DATSET.NF, ++v);
    EXPECT_EQ(ZCRIT, ++v + 0.125);
    EXPECT_EQ(CRITVALS.CRITT, ++v + 0.375);
    // The detection's working limit follows the restored outlier limit.
    EXPECT_EQ(EVCAP, RUNCTL.MAXOUT);
    // By here w has moved 69 times (48 integers, 11 reals, 10 ALAMB); NOB was the fifth value
    // after those, so w + 5 is the trial's NOB, untouched by the restore.
    EXPECT_EQ(DATSET.NOB, w + 5);
}

// The patterns a and b differ at every byte, padding included, since i * 7 + 1 and i * 7 + 2
// always differ by one modulo 256. The expected image is a, with the four kept int32 spans taken
// from b.
TEST_F(SettingsSaveAreaTest, EveryByteOfTheRecordComesBackExceptTheFourKeptSettings) {
    unsigned char a[sizeof(RunctlRecord)], b[sizeof(RunctlRecord)];
    for (std::size_t i = 0; i < sizeof a; ++i) {
        a[i] = static_cast<unsigned char>(i * 7 + 1);
        b[i] = static_cast<unsigned char>(i * 7 + 2);
    }
    std::memcpy(static_cast<void*>(&RUNCTL), a, sizeof a);
    STO2(1, 1);
    std::memcpy(static_cast<void*>(&RUNCTL), b, sizeof b);
    STO2(2, 1);
    unsigned char want[sizeof(RunctlRecord)];
    std::memcpy(want, a, sizeof a);
    for (int32_t RunctlRecord::*kept :
         {&RunctlRecord::MAXLED, &RunctlRecord::INTERM, &RunctlRecord::ICAUS, &RunctlRecord::IEXCEP}) {
        // The field's byte offset, taken from its address in RUNCTL, so the test follows the
        // record's real layout.
        const std::size_t at = static_cast<std::size_t>(
            reinterpret_cast<const unsigned char*>(&(RUNCTL.*kept)) -
            reinterpret_cast<const unsigned char*>(&RUNCTL));
        std::memcpy(want + at, b + at, sizeof(int32_t));
    }
    const unsigned char* got = reinterpret_cast<const unsigned char*>(&RUNCTL);
    // ASSERT stops at the first wrong byte, so one misplaced field gives one message, not
    // thousands.
    for (std::size_t i = 0; i < sizeof want; ++i) ASSERT_EQ(got[i], want[i]) << "byte " << i;
}

TEST_F(SettingsSaveAreaTest, ASecondSaveReplacesTheFirst) {
    fill_settings(1000);
    STO2(1, 1);
    fill_settings(3000);
    STO2(1, 2);
    fill_settings(5000);
    STO2(2, 3);
    EXPECT_EQ(RUNCTL.ISIM, 3001);
    EXPECT_EQ(RUNCTL.INTERM, 5002);
    // With base 3000 and 48 integer fields, CLFORE, the ninth real, is 3000 + 48 + 9 + 0.5 =
    // 3057.5 from the second save, and ISIM, the first field, is 3001 from it, while INTERM, a
    // kept field, is 5002 from the last fill.
    EXPECT_EQ(RUNCTL.CLFORE, 3000 + std::size(INT_FIELDS) + 9 + 0.5);
}

TEST_F(SettingsSaveAreaTest, ARestoreBeforeAnySaveGivesTheLoadState) {
    fill_settings(1000);
    STO2(1, 1);
    reset_all_records();
    fill_settings(5000);
    STO2(2, 1);
    EXPECT_EQ(RUNCTL.ISIM, 0);
    EXPECT_EQ(RUNCTL.CLFORE, 0.0);
    // MAXLED is the third field and kept, so it holds the trial's 5003 while the restored settings
    // read zero.
    EXPECT_EQ(RUNCTL.MAXLED, 5003);
    EXPECT_EQ(DATSET.NF, 0);
    EXPECT_EQ(EVCAP, 0);
}

// The trace name is the mode digit and the call site in a fixed width, padded to 12 characters:
// any DA2 mode other than 1 prints as 2, STO2 with mode 0 prints as STO2, and a site too wide for
// its field (four places for DA2, three for STO2) prints as stars.
TEST_F(DataSaveAreaTest, TraceNamesCarryTheModeAndCallSite) {
    struct Case {
        void (*call)();
        const char* name;
    };
    const Case cases[] = {
        {[] { DA2(1, 180); }, "DA1- 180    "},
        {[] { DA2(2, 181); }, "DA2- 181    "},
        {[] { DA2(3, 20150); }, "DA2-****    "},
        {[] { STO2(1, 501); }, "STO1-501    "},
        {[] { STO2(2, 5); }, "STO2-  5    "},
        {[] { STO2(0, 1000); }, "STO2-***    "},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(TRACESTK.TRNAME(1).str(), c.name);
        // After each call the trace depth is back to 0 and slot 1 still holds the name the call
        // set.
        EXPECT_EQ(TRACESTK.ITDEP, 0);
    }
}

}  // namespace
}  // namespace qbx
