// The baseline pass of the inputs on prepared records: which series get a model and which
// files, the mean model of a series with too few values, and the data set put back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "run/records.h"
#include "runtime/iounit.h"
#include "search/baseline_forecasts.h"
#include "search/baseline_models.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::EngineTest;
using testing::file_lines;
using testing::read_file;
using testing::write_file;

class BaselineModelsTest : public EngineTest {
protected:
    // Three monthly series of 60 observations: "PROMO" (type 1), "SPARSE" (type 0, NONZERO
    // values not 0) and the output "SALES".
    void prepare(int32_t nonzero) {
        DatsetRecord& d = DATSET;
        d.NSERIE = 3;
        d.NOB = d.NOBIMP = kNob;
        d.IPERD = 12;
        d.IYEAR0 = 2020;
        d.IPER0 = 1;
        d.NF = 6;
        d.ISERNO(0) = 3;
        d.ITYPE(0) = 2;
        const char* names[] = {"PROMO", "SPARSE", "SALES"};
        const int32_t types[] = {1, 0, 0};
        for (int32_t k = 1; k <= 3; ++k) {
            d.ISERNO(k) = k;
            d.ITYPE(k) = types[k - 1];
            d.SERNAM(k) = names[k - 1];
            SERNAM2(k) = names[k - 1];
            for (int32_t t = 1; t <= kNob + d.NF; ++t) {
                double v = 0.0;
                if (k == 1) v = t % 3 == 0 ? 1.0 : 0.0;
                if (k == 2) v = t <= nonzero ? 2.0 * t + (nonzero > 6 ? std::cos(1.3 * t) : 0.0) : 0.0;
                if (k == 3) v = 100.0 + 0.5 * t + std::sin(0.9 * t);
                DATVAL.X(t, k) = t <= kNob ? v : 500.0 + k;  // future rows: marks
                if (t <= kNob) DATVAL.XRAW((k - 1) * kNob + t) = v;
            }
        }
        RunctlRecord& r = RUNCTL;
        r.ITFID = 1;
        r.IEST = 1;
        r.IFORE = 1;
        r.SEASMAX = 12;
        r.NST = 7;
        r.MAXIT = 100;
        r.MAXOUT = 3;
        for (int32_t j = 1; j <= 10; ++j) WFUNIT(j) = 40 + j;
        MODE = 2;
        CHOWRES.IBREAK = 1;
        SIMSET.set_limits(LimitMethod::simulation);
    }
    void pred() {
        int32_t code = 3;
        PRED(code, HostVec<int16_t>(modelp, QBX_MODELP_LEN));
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

    static constexpr int32_t kNob = 60;
    int16_t modelp[QBX_MODELP_LEN] = {};
};

// A type-1 input gets no model and keeps its files; a series with 6 non-zero values gets the
// mean model and no forecasts, one without zeros is modelled and forecast; the output is modelled and gets an ".ORP" but no ".QUE";
// the modelled series' forecast, equation and path files of an earlier call are gone;
// the data set, the types and the settings are as before, the model record empty.
TEST_F(BaselineModelsTest, WhoGetsWhat) {
    for (const int32_t nonzero : {6, kNob}) {
        SCOPED_TRACE(nonzero);
        reset_all_records();
        io_set_workdir(dir.path());
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(e);
        prepare(nonzero);
        write_file(file("PROMO.ORP"), "old\n");
        write_file(file("PROMO.FUM"), "old\n");
        write_file(file("SPARSE.FUM"), "stale\n");  // an earlier call's paths
        write_file(file("PW004.123"), "stale\n");
        write_file(file("STARTMOD.123"), "start\n");
        pred();
        EXPECT_EQ(IER, 0);
        io_close_all();

        EXPECT_FALSE(exists("PW001.123"));
        EXPECT_FALSE(exists("PW004.123"));  // the stored models of an earlier run go
        EXPECT_EQ(read_file(file("PROMO.ORP")), "old\n");
        EXPECT_EQ(read_file(file("PROMO.FUM")), "old\n");
        // A path file of an earlier call is never read as this call's paths of the input.
        EXPECT_FALSE(exists("SPARSE.FUM") && read_file(file("SPARSE.FUM")) == "stale\n");
        ASSERT_TRUE(exists("PW002.123"));
        ASSERT_TRUE(exists("PW003.123"));
        std::vector<std::string> pw = file_lines(file("PW002.123"));
        ASSERT_GE(pw.size(), 3u);
        EXPECT_EQ(pw[0].substr(0, 6), "SPARSE");
        if (nonzero == 6) {
            // Mean of 2, 4, ..., 12 and 54 zeros: 42 / 60.
            EXPECT_EQ(pw[1], "     1");
            EXPECT_NEAR(std::stod(pw[2].replace(pw[2].find('D'), 1, "E")), 0.7, 1e-4);
            EXPECT_EQ(IPMODEL.IP_ICON(2), 1);
            EXPECT_FALSE(exists("SPARSE.ORP"));
        } else {
            EXPECT_TRUE(exists("SPARSE.ORP"));
            EXPECT_TRUE(exists("SPARSE.QUE"));
        }
        // The output's file holds its own forecasts, never the marks of the future rows.
        const std::vector<std::string> orp = file_lines(file("SALES.ORP"));
        ASSERT_EQ(orp.size(), 7u);
        EXPECT_EQ(orp[0], "SALES");
        for (size_t h = 1; h < orp.size(); ++h) EXPECT_NEAR(std::stod(orp[h]), 130.0 + 0.5 * h, 5.0) << h;
        EXPECT_FALSE(exists("SALES.QUE"));
        EXPECT_EQ(read_file(file("STARTMOD.123")), "start\n");
        EXPECT_FALSE(exists("STARTMOD.DPR"));
        EXPECT_FALSE(exists("PREFILT.TXT"));

        const DatsetRecord& d = DATSET;
        EXPECT_EQ(d.NSERIE, 3);
        EXPECT_EQ(d.NOB, kNob);
        EXPECT_EQ(d.NF, 6);
        EXPECT_EQ(d.ITYPE(1), 1);
        EXPECT_EQ(d.ITYPE(2), 0);
        EXPECT_EQ(d.SERNAM(1).sub(1, 5), "PROMO");
        EXPECT_EQ(d.SERNAM(3).sub(1, 5), "SALES");
        EXPECT_EQ(DATVAL.X(kNob + 1, 1), 501.0);
        EXPECT_EQ(DATVAL.X(10, 3), 100.0 + 5.0 + std::sin(9.0));
        EXPECT_EQ(DATVAL.XRAW(kNob + 3), DATVAL.X(3, 2));
        EXPECT_EQ(DATVAL.XRAW(2 * kNob + 10), DATVAL.X(10, 3));
        EXPECT_EQ(RUNCTL.MAXOUT, 3);
        EXPECT_EQ(RUNCTL.IFORE, 1);
        EXPECT_EQ(RUNCTL.DOITAFLAG, 1);
        EXPECT_EQ(IMMODEL.IM_NF(1, 3) + IMMODEL.IM_NF(2, 3), 0);
        EXPECT_EQ(ITRIGGER(SW_NODIF), 1);  // NODIF for the rest of the call (simulation limits wanted)
    }
}

// A type-2 input's ".ORP" holds its own block of "DATAYOU.123", found by its whole name: the
// block of "X10", which comes first, is not taken for "X1".
TEST_F(BaselineModelsTest, SuppliedFutureValuesByWholeName) {
    prepare(kNob);
    DatsetRecord& d = DATSET;
    d.SERNAM(1) = "X1";
    SERNAM2(1) = "X1";
    d.SERNAM(2) = "X10";
    SERNAM2(2) = "X10";
    d.ITYPE(1) = 2;
    d.ITYPE(2) = 2;
    d.IWNU = d.NF;
    for (int32_t t = 1; t <= kNob; ++t) DATVAL.X(t, 1) = DATVAL.XRAW(t) = std::cos(0.7 * t) + 0.05 * t;
    std::string you = "X10\n";
    for (int32_t h = 1; h <= d.NF; ++h) you += std::to_string(100 + h) + "\n";
    you += "X1\n";
    for (int32_t h = 1; h <= d.NF; ++h) you += std::to_string(h) + "\n";
    write_file(file("DATAYOU.123"), you);
    pred();
    EXPECT_EQ(IER, 0);
    io_close_all();

    for (const auto& [name, base] : {std::pair<std::string, double>{"X1", 0.0}, {"X10", 100.0}}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> orp = file_lines(file(name + ".ORP"));
        ASSERT_EQ(orp.size(), 7u);
        EXPECT_EQ(orp[0], name);
        for (size_t h = 1; h < orp.size(); ++h) EXPECT_DOUBLE_EQ(std::stod(orp[h]), base + h) << h;
    }
}

// A baseline run that fails after its model was identified (here its forecasts cannot be
// written) leaves the series the mean model: no differencing and the mean of its history as
// the constant, never a differenced model whose constant is the level's mean (a drift as
// large as the series).
TEST_F(BaselineModelsTest, FailedRunGivesTheMeanModel) {
    prepare(kNob);
    std::filesystem::create_directory(file("THETA.RPT"));
    pred();
    std::filesystem::remove(file("THETA.RPT"));
    EXPECT_EQ(IER, 0);
    io_close_all();
    // SALES: 100 + 0.5 t + sin(0.9 t), t = 1..60.
    double mean = 0.0;
    for (int32_t t = 1; t <= kNob; ++t) mean += 100.0 + 0.5 * t + std::sin(0.9 * t);
    mean /= kNob;
    for (const int32_t k : {2, 3}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(IPMODEL.IP_ND(k), 0);
        EXPECT_EQ(IPMODEL.IP_NF(1, k) + IPMODEL.IP_NF(2, k), 0);
        EXPECT_EQ(IPMODEL.IP_ICON(k), 1);
    }
    EXPECT_NEAR(IPMODEL.IP_CONST(3), mean, 1e-3 * mean);  // as the model file holds it
    EXPECT_FALSE(exists("SALES.ORP"));
}

// The host's start model is moved aside for the pass only when its copy is whole: a copy that
// cannot be written ends the pass with the copy's code, the start model where it was and the
// data set put back (before, the model was deleted and the pass reported success).
TEST_F(BaselineModelsTest, StartModelThatCannotBeMovedAsideStays) {
    prepare(kNob);
    write_file(file("STARTMOD.123"), "start\n");
    std::filesystem::create_directory(file("STARTMOD.DPR"));  // no file can be written there
    write_file(file("STARTMOD.DPR") + "/keep", "x\n");
    pred();
    const int32_t code = IER;
    io_close_all();
    std::filesystem::remove_all(file("STARTMOD.DPR"));
    EXPECT_NE(code, 0);
    EXPECT_NE(code, 21);
    EXPECT_EQ(read_file(file("STARTMOD.123")), "start\n");
    EXPECT_FALSE(exists("PW003.123"));  // no series was modelled
    EXPECT_EQ(DATSET.NSERIE, 3);
    EXPECT_EQ(DATSET.SERNAM(3).sub(1, 5), "SALES");
    EXPECT_EQ(DATVAL.X(10, 3), 100.0 + 5.0 + std::sin(9.0));
}

// The mean model rule for flat series: more than half the steps flat or at zero.
// The same steps in any units.
TEST(BaselineFlatSteps, CountsFlatAndZeroSteps) {
    for (const double u : {1.0, 1e-8, 1e8}) {
        SCOPED_TRACE(u);
        double x[] = {1.0, 1.0, 0.0, 2.0, 2.000001, 3.0};
        for (double& v : x) v *= u;
        EXPECT_EQ(baseline::flat_steps(x, 6), 3);  // x(2) = x(1), x(3) = 0, x(5) ~ x(4)
        EXPECT_EQ(baseline::flat_steps(x, 1), 0);
    }
}

}  // namespace
}  // namespace qbx
