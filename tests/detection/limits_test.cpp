// The limit on the interventions one detection call may add.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "detection/detection.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "test_support.h"

namespace qbx {
namespace {

class MaxnvTest : public testing::EngineTest {};

// The bounds of the limit: 0.4 x NOB, MAXOUT, NOB - NP - 3, 150 - NP and the room in the
// series table; a limit of 0 turns every addition of structure off.
TEST_F(MaxnvTest, LimitTakesTheSmallestBound) {
    struct Case {
        const char* name;
        int32_t nob, maxout, nserie, np;
        int32_t limit;
    };
    const Case cases[] = {
        {"0.4 x NOB", 12, 10, 1, 2, 4},
        {"NOB - NP - 3 below 0", 5, 10, 1, 3, 0},
        {"149 series", 500, 40, 149, 2, 2},
        {"150 parameters", 1000, 40, 3, 150, 0},
        {"MAXOUT", 144, 12, 1, 3, 12},
        {"150 - NP", 1000, 200, 3, 140, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        DATSET.NOB = c.nob;
        DATSET.NSERIE = c.nserie;
        IMMODEL.ICONST = 1;
        // NP - 1 coefficients spread over the slots (51 at most in each).
        int32_t left = c.np - 1;
        for (int32_t k = 1; k <= c.nserie && left > 0; ++k) {
            const int32_t m = left < 50 ? left : 50;
            std::vector<int32_t> lags;
            std::vector<double> pars;
            for (int32_t j = 1; j <= m; ++j) {
                lags.push_back(j);
                pars.push_back(0.01);
            }
            testing::set_model_slot(k, {}, {}, {testing::ModelFactor{lags, pars}});
            left -= m;
        }
        ASSERT_EQ(left, 0);
        RunctlRecord& r = RUNCTL;
        r.MAXOUT = c.maxout;
        r.ISSUF = r.IDSUF = r.IPULSE = r.ISTEP = r.ISPULS = r.ITREND = 1;
        int32_t limit = -1;
        MAXNV(limit, 1);
        EXPECT_EQ(limit, c.limit);
        EXPECT_EQ(r.MAXOUT, c.limit);
        const int32_t on = c.limit == 0 ? 0 : 1;
        for (int32_t sw : {r.ISSUF, r.IDSUF, r.IPULSE, r.ISTEP, r.ISPULS, r.ITREND}) EXPECT_EQ(sw, on);
        TearDown();
    }
}

}  // namespace
}  // namespace qbx
