// The adjusted series: a pulse, a level shift and a local trend taken out of the output (the
// trend only before the constancy test), the corrections block of the value file, the dated
// table, a positive-forecast setting that keeps a correction from making a value negative, and
// a power-transformed output that writes nothing and deletes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "model/expansion.h"
#include "modelling/adjusted_series.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::ModelFactor;
using testing::set_model_slot;
using testing::write_file;

constexpr int32_t N = 12;

class AdjvalTest : public testing::EngineTest {
protected:
    // Inputs: a pulse of 50 at 10, a level shift of -20 from 5, a trend of 2 from 3, a seasonal
    // pulse of 7 from 2; the output 180 everywhere, monthly from 2020/11.
    void SetUp() override {
        EngineTest::SetUp();
        DatsetRecord& d = DATSET;
        d.NOB = N;
        d.NSERIE = 5;
        d.IPERD = 12;
        d.IYEAR0 = 2020;
        d.IPER0 = 11;
        const char* names[] = {"I~P00010", "I~L00005", "I~T00003", "I~S00002", "SALES"};
        const double effects[] = {50.0, -20.0, 2.0, 7.0};
        for (int32_t k = 1; k <= 5; ++k) {
            d.SERNAM(k) = names[k - 1];
            for (int32_t t = 1; t <= N; ++t) {
                const double v = k == 5 ? 180.0 : (k == 1 ? (t == 10) : (k == 2 ? (t >= 5) : 0.0));
                DATVAL.X(t, k) = v;
                DATVAL.XRAW((k - 1) * N + t) = v;
            }
            if (k < 5) set_model_slot(k, {}, {}, {ModelFactor{{0}, {effects[k - 1]}}});
            IMMODEL.IM_PWR(k, 1) = 1.0;
        }
        CHOWRES.IBREAK = 1;
        for (int32_t t = 1; t <= N; ++t) YW(t) = 0.25 * t;  // the residuals the call must keep
    }
    std::vector<double> values(const std::string& name) {
        std::vector<double> v;
        for (const std::string& l : file_lines(file(name))) v.push_back(std::strtod(l.c_str(), nullptr));
        return v;
    }
};

TEST_F(AdjvalTest, EffectsRemovedByMode) {
    struct Case {
        int32_t mode;
        const char *value_file, *table_file;
    };
    for (const Case& c : {Case{1, "MODIFIED.123", "ADJUSTED.TXT"}, Case{2, "MODIFIED.XXX", "ADJUSTED.XXX"}}) {
        SCOPED_TRACE(c.mode);
        SetUp();
        write_file(file(c.mode == 1 ? "MODIFIED.XXX" : "MODIFIED.123"), "1\n");  // the other mode's file goes
        MSEXOUT.L0 = 0;
        MSEXOUT.MLOST = 99;
        adjusted_series(c.mode, DATSET.SERNAM.view());
        ASSERT_EQ(IER, 0);
        // MSEXOUT holds the current model's expansion afterwards, as later stages read it.
        const int32_t l0 = MSEXOUT.L0, mlost = MSEXOUT.MLOST;
        int32_t kb = 0;
        MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, RWORK.from(RW_BETA), RWORK.from(RW_SE), 5, 5,
             expansion_model(IMMODEL), kb, expansion_output(MSEXOUT), 17);
        EXPECT_EQ(l0, MSEXOUT.L0);
        EXPECT_EQ(mlost, MSEXOUT.MLOST);
        const std::vector<double> v = values(c.value_file);
        ASSERT_EQ(v.size(), 2u * N);
        for (int32_t t = 1; t <= N; ++t) {
            double corr = 0.0;
            if (t == 10) corr -= 50.0;
            if (t >= 5) corr += 20.0;
            if (c.mode == 2 && t >= 3) corr -= 2.0 * (t - 2);
            EXPECT_NEAR(v[t - 1], 180.0 + corr, 1e-9) << t;
            EXPECT_NEAR(v[N + t - 1], corr, 1e-9) << t;
            EXPECT_EQ(YW(t), 0.25 * t);
        }
        EXPECT_FALSE(io_exists(c.mode == 1 ? "MODIFIED.XXX" : "MODIFIED.123"));
        const std::vector<std::string> table = file_lines(file(c.table_file));
        ASSERT_EQ(table.size(), 1u + N);
        EXPECT_EQ(table[0].substr(24, 5), "SALES");
        EXPECT_EQ(table[0].substr(50, 29), " TABLE OF  12 ADJUSTED VALUES");
        EXPECT_EQ(table[10].substr(0, 8), "2021/  8");  // observation 10
        EXPECT_NEAR(std::strtod(table[10].substr(8, 25).c_str(), nullptr), v[9], 1e-9);
        EXPECT_EQ(table[10].substr(85, 5), "SALES");
    }
}

// With positive forecasts a correction that would make the value negative is left out of the
// value file (the value as delivered, a correction of 0), while the table shows the adjusted
// value.
TEST_F(AdjvalTest, PositiveSettingKeepsValue) {
    for (int32_t t = 1; t <= N; ++t) DATVAL.XRAW(4 * N + t) = 20.0;
    RUNCTL.IPOS = 1;
    adjusted_series(1, DATSET.SERNAM.view());
    const std::vector<double> v = values("MODIFIED.123");
    ASSERT_EQ(v.size(), 2u * N);
    EXPECT_NEAR(v[9], 20.0, 1e-9);
    EXPECT_NEAR(v[N + 9], 0.0, 1e-9);
    EXPECT_NEAR(v[8], 40.0, 1e-9);
    EXPECT_NEAR(v[N + 8], 20.0, 1e-9);
    const std::vector<std::string> table = file_lines(file("ADJUSTED.TXT"));
    EXPECT_NEAR(std::strtod(table[10].substr(8, 25).c_str(), nullptr), -10.0, 1e-9);  // 20 - 50 + 20
}

TEST_F(AdjvalTest, PowerTransformedOutputWritesNothing) {
    IMMODEL.IM_PWR(5, 1) = 0.0;  // a log-transformed output
    write_file(file("MODIFIED.123"), "1\n");
    adjusted_series(1, DATSET.SERNAM.view());
    EXPECT_TRUE(io_exists("MODIFIED.123"));
    EXPECT_FALSE(io_exists("ADJUSTED.TXT"));
}

}  // namespace
}  // namespace qbx
