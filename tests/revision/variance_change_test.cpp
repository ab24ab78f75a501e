// The variance-change test: the split points and their F ratios, the direction and place of a
// change, the rescaled residuals and weights, the end of the search, the summary table, and
// what the whole test leaves for the weighted re-estimation.
//
// Expected values from an independent reimplementation of one iteration in R 4.2:
//   bjvard1 <- function(e, nskip) { N <- length(e); m <- as.integer(N * 0.2)
//     for (j in 1:((N - nskip - m) %/% m)) { T <- nskip + j * m
//       r1 <- e[(nskip + 1):T]; r2 <- e[(T + 1):N]
//       v1 <- sum(r1[abs(r1) > 1e-10]^2) / (T - nskip); v2 <- sum(r2[abs(r2) > 1e-5]^2) / (N - T)
//       P <- pf(v2 / v1, N - T, T - nskip, lower.tail = FALSE)
//       cat(T, v2 / v1, if (P <= 0.5) P else 1 - P, "\n") } }
//   s <- rep(c(1, -1), 50)
//   bjvard1(s * ifelse(1:100 <= 60, 1, 2), 0)  # F 2.5 3 4 2.285714; p 0.01162311 0.0001862616
//                                              #   6.759702e-07 0.005010295
//   bjvard1(s * ifelse(1:100 <= 60, 2, 1), 0)  # F 0.625 0.5 0.25 0.3076923; p 0.07318222
//                                              #   0.007336881 5.233762e-06 0.002142481
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "input/save_areas.h"
#include "model/save_areas.h"
#include "records/datset.h"
#include "records/forecast_work.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "report/report_template.h"
#include "revision/variance_change.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class VarianceChangeTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        DATSET.NSERIE = 1;
        DATSET.SERNAM(1) = "SALES";
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 1949;
        DATSET.IPER0 = 1;
        PROP0(1) = 12;
        PROP0(2) = 1949;
        PROP0(3) = 1;
        CHOWRES.IBREAK = 1;
    }
    // The page's lines, trailing blanks dropped.
    std::vector<std::string> page() {
        io_close(14);
        std::vector<std::string> lines = testing::file_lines(file("DETAILS.HTM"));
        for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
        return lines;
    }
    static bool holds(const std::vector<std::string>& lines, const std::string& text) {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Alternating residuals of size a up to observation 60 and b after it, 100 of them.
    static std::vector<double> two_levels(double a, double b) {
        std::vector<double> e(100);
        for (int t = 1; t <= 100; ++t) e[t - 1] = (t % 2 ? 1.0 : -1.0) * (t <= 60 ? a : b);
        return e;
    }
    struct Search {
        std::vector<double> e, w;
        int32_t nchg = -1;
        VarianceChanges c;
    };
    static Search search(std::vector<double> e, int32_t nskip, double alpha) {
        Search s;
        s.e = std::move(e);
        s.w.assign(s.e.size(), -1.0);
        const int32_t n = static_cast<int32_t>(s.e.size());
        BJVARD(FVec<double>(s.e.data(), n), n, nskip, alpha, 10, s.nchg, s.c, FVec<double>(s.w.data(), n), 14, 1);
        return s;
    }
};

TEST_F(VarianceChangeTest, FindsTheChangeItsDirectionAndRescalesTheEarlierRegion) {
    struct Case {
        const char* name;
        double before, after;
        int32_t dir;
        double f, p, weight;
        int32_t ivchg;
    } const cases[] = {
        {"increase", 1.0, 2.0, 1, 4.0, 6.759702e-07, 2.0, 61},
        {"reduction", 2.0, 1.0, 2, 0.25, 5.233762e-06, 0.5, -61},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TSAYRES.NVCHG = 0;
        const Search s = search(two_levels(k.before, k.after), 0, 0.01);
        // The second iteration sees one variance throughout: no further change.
        ASSERT_EQ(s.nchg, 1);
        EXPECT_EQ(s.c.IPT(1), 61);
        EXPECT_EQ(s.c.IDIR(1), k.dir);
        EXPECT_DOUBLE_EQ(s.c.FVAL(1), k.f);
        EXPECT_NEAR(s.c.PVAL(1), k.p, 1e-6 * k.p);
        for (int t = 1; t <= 100; ++t) EXPECT_DOUBLE_EQ(s.w[t - 1], t <= 60 ? k.weight : 1.0) << t;
        EXPECT_DOUBLE_EQ(std::fabs(s.e[0]), k.after);
        EXPECT_EQ(TSAYRES.NVCHG, 1);
        EXPECT_EQ(TSAYRES.IVCHG(1), k.ivchg);
        EXPECT_EQ(RUNCTL.MINPOL, 20);
    }
    const std::vector<std::string> lines = page();
    EXPECT_TRUE(holds(lines, "          DIAGNOSTIC CHECK #5: THE TSAY VARIANCE CONSTANCY TEST SUMMARY"));
    // The best split of the first iteration is starred; a change at 0.01 is stated significant.
    EXPECT_TRUE(holds(lines, "*  60    0.10000E+01   40    0.40000E+01      4.0000000      0.0000007"));
    EXPECT_TRUE(holds(lines, "   20    0.10000E+01   80    0.25000E+01      2.5000000      0.0116231"));
    EXPECT_TRUE(holds(lines, "* DENOTES SMALLEST PROBABILITY VALUE WHICH IS     SIGNIFICANT AT ALPHA=0.01"));
    EXPECT_TRUE(holds(lines, "* DENOTES SMALLEST PROBABILITY VALUE WHICH IS NOT SIGNIFICANT AT ALPHA=0.01"));
    // The table's line of each change: direction, point in 31-35, date in 38-45, F, p.
    EXPECT_TRUE(holds(lines, "                 INCREASING      61  1954/  1    4.00000       0.0000"));
    EXPECT_TRUE(holds(lines, "                 DECREASING      61  1954/  1   0.250000       0.0000"));
    EXPECT_TRUE(holds(lines, "                   The minimum group or interval size was:      20"));
}

TEST_F(VarianceChangeTest, ConstantVarianceFindsNothingAndKeepsTheWeights) {
    TSAYRES.NVCHG = 0;
    const Search s = search(two_levels(1.0, 1.0), 0, 0.01);
    EXPECT_EQ(s.nchg, 0);
    for (double w : s.w) EXPECT_EQ(w, 1.0);
    EXPECT_EQ(TSAYRES.NVCHG, 0);
    const std::vector<std::string> lines = page();
    EXPECT_TRUE(holds(lines, "                  There are 0 variance changes at this alpha level"));
    EXPECT_FALSE(holds(lines, "INCREASING"));
}

TEST_F(VarianceChangeTest, SplitsStartAfterTheLeadingRowsAndTinyResidualsOnlyCountInTheDivisors) {
    // 13 leading rows without residuals, then 131: m = 28, splits at 41, 69, 97. Residuals of
    // 1e-11 in the earlier region and 1e-6 in the later one add nothing to the sums: every
    // split then sees the same variances as if they were zeros.
    std::vector<double> e(144, 0.0), zeros;
    for (int t = 14; t <= 144; ++t) e[t - 1] = (t % 2 ? 1.0 : -1.0) * (t <= 97 ? 1.0 : 3.0);
    zeros = e;
    for (int t = 20; t <= 29; ++t) e[t - 1] = 1e-11;
    for (int t = 120; t <= 125; ++t) e[t - 1] = 1e-6, zeros[t - 1] = 0.0;
    for (int t = 20; t <= 29; ++t) zeros[t - 1] = 0.0;
    const Search a = search(e, 13, 0.01);
    const Search b = search(zeros, 13, 0.01);
    ASSERT_GE(a.nchg, 1);
    EXPECT_EQ(a.c.IPT(1), 98);
    EXPECT_EQ(a.c.FVAL(1), b.c.FVAL(1));
    EXPECT_EQ(a.c.PVAL(1), b.c.PVAL(1));
}

TEST_F(VarianceChangeTest, TooShortOrTooQuietResidualsAreNotTested) {
    // Four residuals give a region size of 0; residuals all below the tolerance give no
    // testable split. Neither is a change, and the search says why.
    for (const std::vector<double>& e : {std::vector<double>{1.0, -2.0, 3.0, -4.0}, std::vector<double>(50, 1e-4)}) {
        TSAYRES.NVCHG = 0;
        const Search s = search(e, 0, 0.01);
        EXPECT_EQ(s.nchg, 0);
        for (double w : s.w) EXPECT_EQ(w, 1.0);
        EXPECT_EQ(TSAYRES.NVCHG, 0);
    }
    const std::vector<std::string> lines = page();
    EXPECT_TRUE(holds(lines, " SMALL VARIANCES: DISABLED F TESTS FOR VARIANCE CHANGE"));
    EXPECT_FALSE(holds(lines, "DIAGNOSTIC CHECK #5"));
}

TEST_F(VarianceChangeTest, WholeTestSwitchesTheWeightsOnAndGivesADifferencedOutputAConstant) {
    // The final model: a differenced output without a constant, residuals with a change.
    DATSET.NOB = 100;
    IMMODEL.IM_ND(1) = 1;
    IMMODEL.IM_DLAG(1, 1) = 1;
    IMMODEL.ICONST = 0;
    IMMODEL.CONVAL = 0.0;
    const std::vector<double> e = two_levels(1.0, 2.0);
    for (int t = 1; t <= 100; ++t) YW(t) = e[t - 1];
    STO2(1, 500);
    DA2(1, 149);
    RUNCTL.CLVAR = 0.01;
    TSAYRES.NVCHG = 0;
    int32_t nskip = 0, nchg = -1;
    GOTSAY(nskip, nchg);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(nchg, 1);
    EXPECT_EQ(TSAYRES.GLSFLAG, 1);
    EXPECT_EQ(TSAYRES.WEIGHT(1), 2.0);
    EXPECT_EQ(TSAYRES.WEIGHT(61), 1.0);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(IMMODEL.CONVAL, static_cast<double>(0.1f));
    EXPECT_EQ(YW(1), 1.0);  // the residual series itself is not rescaled
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "SALES");
    EXPECT_EQ(DATSET.IYEAR0, 1949);

    // No change: the weights stay off and the simulation's draws are 1.
    for (int t = 1; t <= 100; ++t) YW(t) = t % 2 ? 1.0 : -1.0;
    TSAYRES.reset();
    SIMWORK.DRAWS(5) = 7.0;
    GOTSAY(nskip, nchg);
    EXPECT_EQ(nchg, 0);
    EXPECT_EQ(TSAYRES.GLSFLAG, 0);
    EXPECT_EQ(SIMWORK.DRAWS(5), 1.0);
    EXPECT_EQ(TRACESTK.ITDEP, 0);
}

}  // namespace
}  // namespace qbx
