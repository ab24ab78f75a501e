// The model record: layout, the parameter count and the constant-only reset.
#include <gtest/gtest.h>

#include <string>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

// Checks the fixed storage of the model record, how the parameter count is taken from it, and what
// the constant-only reset clears. Four routes to the count (NPAZ with an output argument, CNTPAR,
// NPAZ with only a call site, NPAY) are checked to agree on the same filled record, and each case
// starts from IMMODEL.reset() so the counts from earlier cases do not carry over.
class ModelRecordTest : public testing::EngineTest {};

// Slot 1 ends at lag 51 and slot 2 starts right after it, so each slot holds 51 lags, 4 factor
// counts and 3 differencing lags.
TEST_F(ModelRecordTest, ASlotIsContiguousAndPowersAreStoredSlotFirst) {
    // Model files and the estimation vector walk a slot's coefficients in storage order.
    EXPECT_EQ(&IMMODEL.IM_LAG(1, 2) - &IMMODEL.IM_LAG(51, 1), 1);
    EXPECT_EQ(&IMMODEL.IM_PAR(1, 3) - &IMMODEL.IM_PAR(1, 2), 51);
    EXPECT_EQ(&IMMODEL.IM_NPF(1, 2) - &IMMODEL.IM_NPF(4, 1), 1);
    EXPECT_EQ(&IMMODEL.IM_DLAG(1, 2) - &IMMODEL.IM_DLAG(3, 1), 1);
    // The slot index runs fastest in the powers, so the second member of every pair sits 150
    // entries after the first.
    EXPECT_EQ(&IMMODEL.IM_PWR(1, 2) - &IMMODEL.IM_PWR(1, 1), 150);
    EXPECT_EQ(&IPMODEL.IP_PWR(1, 2) - &IPMODEL.IP_PWR(1, 1), 150);
    EXPECT_EQ(&IPMODEL.IP_LAG(1, 2) - &IPMODEL.IP_LAG(1, 1), 51);
}

// Only factors 1 to IM_NF(1,k)+IM_NF(2,k) are counted. For example, slot 1 gives 2+3+1 = 6, slot 3
// adds 4 and the constant adds 1, for 11.
TEST_F(ModelRecordTest, ParameterCountTable) {
    struct Case {
        const char* what;
        int32_t nserie, iconst;
        int32_t want;
    };
    // Slot 1: 2 denominator + 1 numerator factors (2, 3, 1 coefficients);
    // slot 2: no factors but stale counts; slot 3: 1 numerator factor of 4.
    auto setup = [] {
        IMMODEL.IM_NF(1, 1) = 2, IMMODEL.IM_NF(2, 1) = 1;
        IMMODEL.IM_NPF(1, 1) = 2, IMMODEL.IM_NPF(2, 1) = 3, IMMODEL.IM_NPF(3, 1) = 1;
        // It is ignored because slot 1 has only three factors.
        IMMODEL.IM_NPF(4, 1) = 9;  // beyond the slot's factors
        IMMODEL.IM_NPF(1, 2) = 7, IMMODEL.IM_NPF(2, 2) = 7;
        IMMODEL.IM_NF(2, 3) = 1, IMMODEL.IM_NPF(1, 3) = 4;
    };
    const Case cases[] = {
        {"no series, no constant", 0, 0, 0},
        {"no series, constant", 0, 1, 1},
        {"ICONST 2 is no constant", 0, 2, 0},
        {"slot 1 only", 1, 0, 6},
        {"a slot without factors adds nothing", 2, 1, 7},
        {"three slots", 3, 1, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IMMODEL.reset();
        setup();
        DATSET.NSERIE = c.nserie;
        IMMODEL.ICONST = c.iconst;
        int32_t np = -1;
        NPAZ(np, 7);
        EXPECT_EQ(np, c.want);
        // Each route starts from -1, so a route that never wrote its result would fail the check.
        RSQOUT.NPMOD = -1;
        CNTPAR();
        EXPECT_EQ(RSQOUT.NPMOD, c.want);
        RSQOUT.NPMOD = -1;
        NPAZ(7);  // the count kept as the current model's
        EXPECT_EQ(RSQOUT.NPMOD, c.want);
        int32_t np2 = -1;
        NPAY(np2);
        EXPECT_EQ(np2, c.want);
    }
}

TEST_F(ModelRecordTest, NpazCarriesItsCallSiteInItsTraceName) {
    DATSET.NSERIE = 0;
    int32_t np = 0;
    NPAZ(np, 42);
    // The call site is placed in the traced name, and ITDEP back at 0 shows the trace entry was
    // removed on return.
    EXPECT_EQ(TRACESTK.TRNAME(1).str(), "NPAZ  42    ");
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

TEST_F(ModelRecordTest, NpayListsThePartsOfTheCount) {
    ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
    DATSET.NSERIE = 2;
    IMMODEL.ICONST = 1;
    IMMODEL.IM_NF(1, 2) = 1, IMMODEL.IM_NF(2, 2) = 1;
    IMMODEL.IM_NPF(1, 2) = 2, IMMODEL.IM_NPF(2, 2) = 1;
    int32_t np = 0;
    NPAY(np);
    // The constant plus slot 2's factors of 2 and 1 coefficients give 4. Slot 1 has no factors.
    EXPECT_EQ(np, 4);
    io_close(UNITS.LOGU);
    // The log lists the count's parts one per line and ends with a line holding 9999.
    const std::string want = list_text({int32_t{1}, int32_t{2}}) + "\n" +
                             list_text({int32_t{1}, int32_t{0}, int32_t{0}}) + "\n" +
                             list_text({int32_t{2}, int32_t{1}, int32_t{1}}) + "\n" +
                             list_text({int32_t{1}, int32_t{3}}) + "\n" +
                             list_text({int32_t{3}, int32_t{4}}) + "\n" +
                             list_text({int32_t{9999}}) + "\n";
    EXPECT_EQ(testing::read_file(file("QUORBEX.TXT")), want);
}

// ACON1 keeps CONSE, the lead and the series count. It sets slot 1's power pair to 1 and 0.
TEST_F(ModelRecordTest, Acon1ResetsSlotOneOnly) {
    DATSET.NSERIE = 2;
    IMMODEL.CONSE = 0.25;
    for (int k = 1; k <= 2; ++k) {
        IMMODEL.IM_PWR(k, 1) = 0.0, IMMODEL.IM_PWR(k, 2) = 3.0;
        IMMODEL.IM_ND(k) = 2, IMMODEL.IM_DLAG(1, k) = 1, IMMODEL.IM_DLAG(2, k) = 12;
        IMMODEL.IM_NF(1, k) = 1, IMMODEL.IM_NF(2, k) = 1;
        IMMODEL.IM_NPF(1, k) = 1, IMMODEL.IM_NPF(2, k) = 1;
        IMMODEL.IM_LEAD(k) = 4;
    }
    ACON1(12.5);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(IMMODEL.CONVAL, 12.5);
    EXPECT_EQ(IMMODEL.CONSE, 0.25);
    EXPECT_EQ(IMMODEL.IM_PWR(1, 1), 1.0);
    EXPECT_EQ(IMMODEL.IM_PWR(1, 2), 0.0);
    EXPECT_EQ(IMMODEL.IM_ND(1), 0);
    EXPECT_EQ(IMMODEL.IM_DLAG(1, 1), 0);
    // Only the first differencing lag and the first factor count are zeroed, so later entries keep
    // their old values.
    EXPECT_EQ(IMMODEL.IM_DLAG(2, 1), 12);
    EXPECT_EQ(IMMODEL.IM_NF(1, 1), 0);
    EXPECT_EQ(IMMODEL.IM_NF(2, 1), 0);
    EXPECT_EQ(IMMODEL.IM_NPF(1, 1), 0);
    EXPECT_EQ(IMMODEL.IM_NPF(2, 1), 1);
    EXPECT_EQ(IMMODEL.IM_LEAD(1), 4);
    EXPECT_EQ(DATSET.NSERIE, 2);
    // Slot 2 untouched.
    EXPECT_EQ(IMMODEL.IM_PWR(2, 1), 0.0);
    EXPECT_EQ(IMMODEL.IM_ND(2), 2);
    EXPECT_EQ(IMMODEL.IM_NF(1, 2), 1);
    int32_t np = 0;
    // Slot 1 now adds nothing, so the count is the constant plus slot 2's two one-coefficient
    // factors.
    NPAZ(np, 1);
    EXPECT_EQ(np, 3);
}

}  // namespace
}  // namespace qbx
