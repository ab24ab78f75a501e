// The model's save areas: what EQ2, STOEQUA and SAFE bring back, field by field, and what
// they leave as the trial left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/trace.h"
#include "model/save_areas.h"
#include "record_probes.h"
#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::StateShape;

// The saved state has fewer series, fewer observations and a smaller model than the trial, so
// that the restore's limits (saved series only, the meaningful part of each slot) show.
constexpr StateShape SAVED{3, 6, 1, 1, 1, {2, 3, 0, 0}};
constexpr StateShape TRIAL{4, 8, 2, 2, 2, {1, 1, 3, 4}};

struct AreaCase {
    const char* what;
    testing::SaveArea area;
    void (*save)();
    void (*restore)();
};

const AreaCase AREAS[] = {
    {"EQ2", testing::EQ2_AREA, [] { EQ2(1, 11); }, [] { EQ2(2, 12); }},
    {"STOEQUA", testing::STOEQUA_AREA, [] { STOEQUA(1); }, [] { STOEQUA(2); }},
    {"SAFE", testing::SAFE_AREA, [] { SAFE(1, 1); }, [] { SAFE(2, 2); }},
};

class ModelSaveAreaTest : public testing::EngineTest {};

TEST_F(ModelSaveAreaTest, EachRestoreBringsBackExactlyItsFields) {
    const auto probes = testing::record_probes();
    for (const AreaCase& c : AREAS) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        testing::fill_state(1e6, SAVED);
        const auto saved = testing::snapshot(probes);
        c.save();
        EXPECT_EQ(testing::snapshot(probes), saved) << "a save changes nothing";
        testing::fill_state(2e6, TRIAL);
        const auto trial = testing::snapshot(probes);
        c.restore();
        testing::expect_restored_fields(c.area, SAVED, probes, saved, trial, testing::snapshot(probes));
        EXPECT_EQ(IER, 0);
    }
}

TEST_F(ModelSaveAreaTest, ASecondSaveReplacesTheFirst) {
    // The first save is larger than the second: nothing of it may come back.
    const auto probes = testing::record_probes();
    for (const AreaCase& c : AREAS) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        testing::fill_state(3e6, TRIAL);
        c.save();
        testing::fill_state(1e6, SAVED);
        const auto saved = testing::snapshot(probes);
        c.save();
        testing::fill_state(2e6, TRIAL);
        const auto trial = testing::snapshot(probes);
        c.restore();
        testing::expect_restored_fields(c.area, SAVED, probes, saved, trial, testing::snapshot(probes));
    }
}

TEST_F(ModelSaveAreaTest, RestoringTwiceGivesTheSameState) {
    // A restore does not use the area up: the stages restore one saved state many times.
    const auto probes = testing::record_probes();
    for (const AreaCase& c : AREAS) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        testing::fill_state(1e6, SAVED);
        c.save();
        testing::fill_state(2e6, TRIAL);
        c.restore();
        const auto first = testing::snapshot(probes);
        testing::fill_state(2e6, TRIAL);
        c.restore();
        EXPECT_EQ(testing::snapshot(probes), first);
    }
}

TEST_F(ModelSaveAreaTest, TheAreasAreIndependent) {
    // A stage holds a whole-state save while inner trials use the model saves.
    testing::fill_state(1e6, SAVED);
    const double whole = IMMODEL.IM_PAR(1, 3);
    SAFE(1, 1);
    IMMODEL.IM_PAR(1, 3) = -1.0;
    EQ2(1, 1);
    IMMODEL.IM_PAR(1, 3) = -2.0;
    STOEQUA(1);
    IMMODEL.IM_PAR(1, 3) = -3.0;
    SAFE(2, 1);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 3), whole);
    EQ2(2, 1);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 3), -1.0);
    STOEQUA(2);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 3), -2.0);
    SAFE(2, 1);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 3), whole);
}

TEST_F(ModelSaveAreaTest, CountsBeyondCapacityAreKeptAndOnlyTheCapacityIsCopied) {
    // A differencing count of 4 or a slot of more than 51 coefficients is refused later by the
    // expansion (2221, 6); the save areas keep the count and never read or write past the slot.
    DATSET.NSERIE = 2;
    for (int32_t k = 1; k <= 2; ++k) {
        IMMODEL.IM_ND(k) = 4;
        IMMODEL.IM_NF(1, k) = 3, IMMODEL.IM_NF(2, k) = 3;  // six factors
        for (int32_t f = 1; f <= 4; ++f) IMMODEL.IM_NPF(f, k) = 20;
        for (int32_t i = 1; i <= 51; ++i) IMMODEL.IM_PAR(i, k) = 100.0 * k + i;
        for (int32_t i = 1; i <= 3; ++i) IMMODEL.IM_DLAG(i, k) = 10 * k + i;
    }
    for (const AreaCase& c : AREAS) {
        SCOPED_TRACE(c.what);
        c.save();
        IMMODEL.IM_ND(1) = 0;
        IMMODEL.IM_PAR(51, 2) = -1.0;
        IMMODEL.IM_DLAG(3, 2) = -1;
        c.restore();
        EXPECT_EQ(IMMODEL.IM_ND(1), 4);
        EXPECT_EQ(IMMODEL.IM_NF(1, 1), 3);
        EXPECT_EQ(IMMODEL.IM_PAR(51, 2), 251.0);
        EXPECT_EQ(IMMODEL.IM_DLAG(3, 2), 23);
        EXPECT_EQ(IMMODEL.IM_PAR(1, 3), 0.0);  // the next slot is untouched
        EXPECT_EQ(IER, 0);
    }
}

TEST_F(ModelSaveAreaTest, TraceNamesCarryTheModeAndCallSite) {
    struct Case {
        void (*call)();
        const char* name;
    };
    const Case cases[] = {
        {[] { EQ2(1, 7); }, "EQ1-   7    "},
        {[] { EQ2(2, 1234); }, "EQ2-1234    "},
        {[] { EQ2(0, 12345); }, "EQ2-****    "},
        {[] { STOEQUA(1); }, "STOEQUA     "},
        {[] { STOEQUA(2); }, "STOEQUA     "},
        {[] { SAFE(1, 3); }, "SAFE 1 3    "},
        {[] { SAFE(2, 45); }, "SAFE 245    "},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(TRACESTK.TRNAME(1).str(), c.name);
        EXPECT_EQ(TRACESTK.ITDEP, 0);
    }
}

TEST_F(ModelSaveAreaTest, ARestoreBeforeAnySaveGivesTheLoadState) {
    // Every call starts from a freshly loaded library: a save of an earlier call is gone.
    testing::fill_state(1e6, SAVED);
    SAFE(1, 1);
    EQ2(1, 1);
    reset_all_records();
    testing::fill_state(2e6, TRIAL);
    EQ2(2, 1);
    EXPECT_EQ(DATSET.NSERIE, 0);
    EXPECT_EQ(IMMODEL.ICONST, 0);
    EXPECT_EQ(IMMODEL.CONVAL, 0.0);
    SAFE(2, 1);
    EXPECT_EQ(DATSET.NSERIE, 0);
    EXPECT_EQ(DATSET.NOB, 0);
    EXPECT_EQ(IAAPTR, 0);
    EXPECT_EQ(SAFESAVE.SERNAM(1), "");
    EXPECT_EQ(SAFESAVE.X(1, 1), 0.0);
}

}  // namespace
}  // namespace qbx
