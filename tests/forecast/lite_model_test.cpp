// The lite-model writer and its forecast filter on expanded equations set by hand: the model
// text, the history and future-values files, the baseline, the dynamic inputs, and the cases
// where nothing is written.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "forecast/lite_model.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/forecast_work.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/runstate.h"
#include "records/safesave.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

double number(const std::string& line, size_t first, size_t last) {
    return std::stod(line.substr(first - 1, last - first + 1));
}
int integer(const std::string& line, size_t first, size_t last) {
    return std::stoi(line.substr(first - 1, last - first + 1));
}

class LiteModel : public testing::EngineTest {
protected:
    // A monthly data set from 2010/1 of NS series, NOB observations and NF forecasts; the
    // output's history is 100 + t, an input's 10 + (k t mod 7); the expansion is empty.
    void data(int32_t ns, int32_t nob, int32_t nf, const std::vector<std::string>& names) {
        DatsetRecord& d = DATSET;
        d.NSERIE = ns;
        d.NOB = nob;
        d.NF = nf;
        d.IPERD = 12;
        d.IYEAR0 = 2010;
        d.IPER0 = 1;
        for (int32_t k = 1; k <= ns; ++k) {
            d.SERNAM(k) = names[static_cast<size_t>(k - 1)];
            d.ITYPE(k) = 1;
            for (int32_t t = 1; t <= nob + nf; ++t)
                DATVAL.X(t, k) = k == ns ? (t <= nob ? 100.0 + t : 0.0) : 10.0 + (k * t) % 7;
        }
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 10.0;
        IMMODEL.IM_PWR(ns, 1) = 1.0;
        MSEXOUT.P0(1) = 1.0;
        MSEXOUT.L0 = 1;
        for (int32_t k = 1; k <= ns; ++k) MSEXOUT.LS(k) = 0;
        MSEXOUT.LS(ns) = 1;
        MSEXOUT.P(1, ns) = 1.0;
        IAAPTR = 1;
        for (int32_t i = 1; i <= nf; ++i) fvar(i) = 4.0 * i;
    }
    void input(int32_t k, std::vector<double> p, int32_t lead = 0) {
        MSEXOUT.LS(k) = static_cast<int32_t>(p.size());
        for (size_t i = 0; i < p.size(); ++i) MSEXOUT.P(static_cast<int32_t>(i + 1), k) = p[i];
        IMMODEL.IM_LEAD(k) = lead;
    }
    std::vector<std::string> qbl() const { return file_lines(file("QBEXLITE.QBL")); }
    bool has(const char* name) const { return std::filesystem::exists(file(name)); }
    FArray<double, MAXNF> fvar;
};

// An AR(1) of 0.6 without inputs: the header, the output record, the rows (1, 0.6) and
// (0, 0.0), the baseline (the constant and the square roots of the variances), Y(NOB) alone in
// the history file and no future-values file.
TEST_F(LiteModel, AutoregressiveOutput) {
    data(1, 48, 3, {"SALES"});
    MSEXOUT.P0(2) = -0.6;
    MSEXOUT.L0 = 2;
    IAAPTR = 2;
    LITE(fvar.view());
    ASSERT_EQ(IER, 0);
    const std::vector<std::string> q = qbl();
    ASSERT_EQ(q.size(), 9u);
    EXPECT_EQ(q[0].substr(0, 50), "      2013/  12   48   3  122010   1   0     1.000");
    EXPECT_EQ(q[1].substr(0, 28), "SALES                      1");
    EXPECT_EQ(q[2], "   2");
    EXPECT_EQ(integer(q[3], 1, 4), 1);
    EXPECT_DOUBLE_EQ(number(q[3], 5, 29), 0.6);
    EXPECT_EQ(integer(q[4], 1, 4), 0);
    EXPECT_EQ(q[4].substr(4, 25), "             0.0000000000");
    EXPECT_EQ(q[5], "*****BASELINE****");
    for (int k = 1; k <= 3; ++k) {
        EXPECT_DOUBLE_EQ(number(q[static_cast<size_t>(5 + k)], 1, 25), 10.0) << k;
        EXPECT_NEAR(number(q[static_cast<size_t>(5 + k)], 26, 50), std::sqrt(4.0 * k), 5e-4) << k;
    }
    const std::vector<std::string> his = file_lines(file("QBEXLITE.HIS"));
    ASSERT_EQ(his.size(), 1u);
    EXPECT_EQ(his[0].substr(0, 25), "                  148.000");
    EXPECT_FALSE(has("QBEXLITE.FUT"));
}

// The output side runs to IAAPTR terms, but a term beyond the expansion's own length is 0 even
// when an earlier, longer expansion left a value there: it is neither written nor forecast with.
TEST_F(LiteModel, OutputTermsBeyondTheExpansionAreZero) {
    data(1, 48, 2, {"SALES"});
    MSEXOUT.P0(2) = -0.6;
    MSEXOUT.P0(3) = 0.7;  // left by an earlier expansion
    MSEXOUT.L0 = 2;
    IAAPTR = 3;
    LITE(fvar.view());
    ASSERT_EQ(IER, 0);
    const std::vector<std::string> q = qbl();
    EXPECT_EQ(integer(q[1], 25, 28), 2);
    EXPECT_EQ(q[2], "   2");
    EXPECT_EQ(integer(q[3], 1, 4), 1);
    EXPECT_EQ(integer(q[4], 1, 4), 0);
    EXPECT_EQ(q[5], "*****BASELINE****");
    EXPECT_EQ(file_lines(file("QBEXLITE.HIS")).size(), 2u);
}

// Without lagged output: the count 1, the row (0, 0.0), and no history file. A break at
// observation 13 moves the start a year on.
TEST_F(LiteModel, NoLaggedOutputAndABreak) {
    data(1, 48, 2, {"SALES"});
    CHOWRES.IBREAK = 13;
    LITE(fvar.view());
    ASSERT_EQ(IER, 0);
    const std::vector<std::string> q = qbl();
    ASSERT_EQ(q.size(), 7u);
    EXPECT_EQ(integer(q[0], 7, 10), 2014);
    EXPECT_EQ(integer(q[0], 12, 15), 12);
    EXPECT_EQ(integer(q[0], 29, 32), 2011);
    EXPECT_EQ(integer(q[0], 33, 36), 1);
    EXPECT_EQ(integer(q[1], 25, 28), 0);
    EXPECT_EQ(q[2], "   1");
    EXPECT_EQ(integer(q[3], 1, 4), 0);
    EXPECT_EQ(number(q[3], 5, 29), 0.0);
    EXPECT_FALSE(has("QBEXLITE.HIS"));
}

// Calendar and fixed-effect inputs stay in the baseline; PRICE, with lead 2 and three terms (the
// third too small to count), is dynamic: its record shows 0, NF + 2 and 2, nothing of it goes
// to the history, and the future-values file holds NF + 2 of its values from row NOB - 1. With
// "QBEXLITE.DYN" and PRICE not among the saved names it is not dynamic.
TEST_F(LiteModel, DynamicInputs) {
    EXPECT_TRUE(lite_fixed_input("M_EASTER"));
    EXPECT_TRUE(lite_fixed_input("FIXED_EFF_2"));
    EXPECT_TRUE(lite_fixed_input("M_CHRISTMAS"));
    EXPECT_FALSE(lite_fixed_input("M_CHRISTMASX"));
    EXPECT_TRUE(lite_fixed_input("FIXDAY15"));
    EXPECT_TRUE(lite_fixed_input("LONGWEEKEND"));
    EXPECT_FALSE(lite_fixed_input("PRICE"));
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "QBEXLITE.DYN" : "all inputs");
        testing::TempDir sub;
        io_set_workdir(sub.path());
        data(4, 30, 4, {"M_EASTER", "FIXED_EFF_2", "PRICE", "SALES"});
        input(1, {3.0});
        input(2, {-1.0});
        input(3, {1.5, 0.5, 1e-12}, 2);
        if (listed) {
            write_file(sub.file("QBEXLITE.DYN"), "");
            SAFESAVE.SERNAM(1) = "M_EASTER";
            SAFESAVE.SERNAM(2) = "SALES";
        }
        LITE(fvar.view());
        ASSERT_EQ(IER, 0);
        const std::vector<std::string> q = file_lines(sub.file("QBEXLITE.QBL"));
        EXPECT_EQ(integer(q[0], 37, 40), listed ? 0 : 1);
        EXPECT_EQ(LITEDYN(3), listed ? 0 : 1);
        EXPECT_EQ(LITEDYN(1) + LITEDYN(2), 0);
        // The baseline: constant plus the calendar inputs, never PRICE.
        const size_t base = q.size() - 4;
        for (int k = 1; k <= 4; ++k) {
            const int32_t t = 30 + k;
            const double want = 10.0 + 3.0 * DATVAL.X(t, 1) - 1.0 * DATVAL.X(t, 2) +
                                (listed ? 1.5 * DATVAL.X(t, 3) + 0.5 * DATVAL.X(t - 1, 3) : 0.0);
            EXPECT_NEAR(number(q[base + static_cast<size_t>(k - 1)], 1, 25), want, 5e-4) << k;
        }
        if (listed) {
            EXPECT_FALSE(std::filesystem::exists(sub.file("QBEXLITE.FUT")));
            continue;
        }
        EXPECT_EQ(q[1].substr(0, 36), "PRICE                      0   6   2");
        EXPECT_EQ(q[2].substr(0, 28), "SALES                      0");
        EXPECT_EQ(q[3], "   2");
        EXPECT_EQ(integer(q[4], 1, 4), 1);
        EXPECT_EQ(integer(q[5], 1, 4), 0);
        EXPECT_FALSE(std::filesystem::exists(sub.file("QBEXLITE.HIS")));
        const std::vector<std::string> fut = file_lines(sub.file("QBEXLITE.FUT"));
        ASSERT_EQ(fut.size(), 6u);
        for (int r = 0; r < 6; ++r) EXPECT_DOUBLE_EQ(number(fut[static_cast<size_t>(r)], 1, 25), DATVAL.X(29 + r, 3)) << r;
    }
}

// A dynamic input whose terms are all too small to count still announces its history values in
// its record, and the history file holds them, so that the reader finds what the record says.
TEST_F(LiteModel, AnnouncedHistoryIsWrittenWhenNoTermCounts) {
    data(2, 30, 4, {"PRICE", "SALES"});
    input(1, {1e-12, 1e-12});
    LITE(fvar.view());
    ASSERT_EQ(IER, 0);
    const std::vector<std::string> q = qbl();
    EXPECT_EQ(q[1].substr(0, 28), "PRICE                      1");
    EXPECT_EQ(q[3], "   0");
    const std::vector<std::string> his = file_lines(file("QBEXLITE.HIS"));
    ASSERT_EQ(his.size(), 1u);
    EXPECT_DOUBLE_EQ(number(his[0], 1, 25), DATVAL.X(30, 1));
}

// A weight counts when it exceeds 1e-10 for an input near 1 and an output near 100, a bound
// carried to the data's units: with the output x a and the input x b and the weights x a / b,
// the same two of the three terms count.
TEST_F(LiteModel, WeightsCountTheSameInOtherUnits) {
    const struct {
        double a, b;
    } units[] = {{1.0, 1.0}, {1e-8, 1e8}, {1e8, 1e-8}, {1e-8, 1.0}};
    for (const auto& u : units) {
        SCOPED_TRACE(::testing::Message() << "a " << u.a << ", b " << u.b);
        testing::TempDir sub;
        io_set_workdir(sub.path());
        data(2, 30, 4, {"PRICE", "SALES"});
        for (int32_t t = 1; t <= 34; ++t) {
            DATVAL.X(t, 1) *= u.b;
            DATVAL.X(t, 2) *= u.a;
        }
        IMMODEL.CONVAL *= u.a;
        IMMODEL.IM_PWR(1, 1) = 1.0;
        const double w = u.a / u.b;
        input(1, {1.5 * w, 0.5 * w, 1e-12 * w});
        LITE(fvar.view());
        ASSERT_EQ(IER, 0);
        const std::vector<std::string> q = file_lines(sub.file("QBEXLITE.QBL"));
        ASSERT_GT(q.size(), 3u);
        EXPECT_EQ(q[3], "   2");
    }
}

// The moving-average terms of the baseline use the history's residuals and count the shocks of
// the forecast rows as 0, whatever the residual array holds after the history.
TEST_F(LiteModel, MovingAverageBaselineIgnoresResidualsAfterTheHistory) {
    data(1, 20, 3, {"SALES"});
    MSEXOUT.LS(1) = 2;
    MSEXOUT.P(2, 1) = -0.5;
    IAAPTR = 2;
    MSEXOUT.P0(2) = 0.0;
    for (int32_t t = 1; t <= 40; ++t) YW(t) = 1e6;
    LITE(fvar.view());
    ASSERT_EQ(IER, 0);
    const std::vector<std::string> q = qbl();
    const size_t base = q.size() - 3;
    // The residuals of the history: a(t) = y(t) - 10 + 0.5 a(t - 1) from t = 2, a(1) as left.
    EXPECT_NEAR(number(q[base], 1, 25), 10.0 - 0.5 * YW(20), 5e-4);
    EXPECT_NEAR(number(q[base + 1], 1, 25), 10.0, 5e-4);
    EXPECT_NEAR(number(q[base + 2], 1, 25), 10.0, 5e-4);
}

// Nothing is written: with 10000 observations (a count its four columns cannot hold), under
// "ROLLING.KVP", and without forecast periods, where mode 4 still retypes a type-0 input.
TEST_F(LiteModel, NothingWritten) {
    data(1, 10000, 2, {"SALES"});
    LITE(fvar.view());
    EXPECT_EQ(IER, 0);
    EXPECT_FALSE(has("QBEXLITE.QBL"));
    EXPECT_FALSE(has("QBEXLITE.HIS"));

    data(1, 48, 2, {"SALES"});
    ITRIGGER(SW_ROLLING) = 1;
    LITE(fvar.view());
    EXPECT_FALSE(has("QBEXLITE.QBL"));
    ITRIGGER(SW_ROLLING) = 0;

    data(2, 48, 0, {"PRICE", "SALES"});
    DATSET.ITYPE(1) = 0;
    MODE = 4;
    LITE(fvar.view());
    EXPECT_FALSE(has("QBEXLITE.QBL"));
    EXPECT_EQ(DATSET.ITYPE(1), 2);
}

}  // namespace
}  // namespace qbx
