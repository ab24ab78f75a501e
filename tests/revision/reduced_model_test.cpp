// The reduced-model comparison on prepared records: a monthly output SALES = 50 + 2 X + 8 at a
// pulse in observation 30 + a small wave, with the input X and the pulse "I~P00030SALES" in
// the model at those values. The comparison re-estimates SALES on X alone (ordinary least
// squares, checked against the normal equations), reports both variances and their effect,
// and gives back the full model and data set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "estimation/residuals.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "revision/reduced_model.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::ModelFactor;
using testing::count_of;
using testing::read_file;
using testing::set_model_slot;
using testing::write_file;

constexpr int32_t NOB = 60;

double x_value(int32_t t) { return 10.0 * std::sin(0.7 * t) + 0.1 * t; }
double wave(int32_t t) { return 0.5 * std::sin(1.3 * t) + 0.3 * std::cos(0.37 * t * t); }

class ReducedModelTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(RPTPAGE.IREPU, "MINUS.TXT"), IO_OK);
        RunctlRecord& r = RUNCTL;
        r.IEST = 1;
        r.IEST2 = 1;
        r.MAXIT = 50;
        r.PCTSS = 1e-10;
        r.PCTPAR = 1e-10;
        MODE = 2;
        SERIESRUN.ESTPLIM = 100;
    }
    // SALES after the inputs named (X, and the pulse when asked for), each with its weight in
    // the model; the full model's residuals in YW.
    void data(bool pulse) {
        DatsetRecord& d = DATSET;
        const std::vector<std::string> names =
            pulse ? std::vector<std::string>{"X", "I~P00030SALES", "SALES"} : std::vector<std::string>{"X", "SALES"};
        const int32_t ns = static_cast<int32_t>(names.size());
        d.NOB = NOB;
        d.NSERIE = ns;
        d.ISERNO(0) = ns;
        d.ITYPE(0) = ns - 1;
        d.IPERD = 12;
        d.IYEAR0 = 2020;
        d.IPER0 = 1;
        d.CURNAM = "SALES";
        d.LCURNM = 5;
        IMMODEL.reset();
        for (int32_t k = 1; k <= ns; ++k) {
            d.SERNAM(k) = names[static_cast<std::size_t>(k - 1)];
            SERNAM2(k) = d.SERNAM(k);
            d.ISERNO(k) = k;
            d.ITYPE(k) = k < ns ? 1 : 0;
            IMMODEL.IM_PWR(k, 1) = 1.0;
            for (int32_t t = 1; t <= NOB; ++t) {
                double v = 0.0;
                if (k == 1) v = x_value(t);
                if (k == 2 && pulse) v = t == 30 ? 1.0 : 0.0;
                if (k == ns) v = 50.0 + 2.0 * x_value(t) + (pulse && t == 30 ? 8.0 : 0.0) + wave(t);
                DATVAL.X(t, k) = v;
                DATVAL.XRAW((k - 1) * NOB + t) = v;
            }
        }
        set_model_slot(1, {}, {}, {ModelFactor{{0}, {2.0}}});
        if (pulse) set_model_slot(2, {}, {}, {ModelFactor{{0}, {8.0}}});
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 50.0;
        NPAZ(1);
        int32_t n = 0, np = 0;
        FArray<double, MAXTNP> b{}, s{};
        EFFIT(0, b.view(), s.view(), ns, YW.view(), n, np);
        ASSERT_EQ(IER, 0);
        IAAPTR = NOB - n + 1;
        SERIESRUN.NRES = n;
        RSQOUT.VARRES = 0.123;
        RSQOUT.R = 0.456;
    }
    std::string report() {
        io_close(RPTPAGE.IREPU);
        return read_file(file("MINUS.TXT"));
    }
    // The value of the MSE line that begins with LABEL.
    static double mse(const std::string& text, const std::string& label) {
        const std::size_t at = text.find(label);
        if (at == std::string::npos) return NAN;
        std::istringstream in(text.substr(at + 24, 40));
        double v = NAN;
        in >> v;
        return v;
    }
    // The residual variance of SALES regressed on a constant and X (normal equations).
    static double ols_variance() {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int32_t t = 1; t <= NOB; ++t) {
            const double x = x_value(t), y = DATVAL.X(t, DATSET.NSERIE);
            sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        const double b = (NOB * sxy - sx * sy) / (NOB * sxx - sx * sx), a = (sy - b * sx) / NOB;
        double ss = 0;
        for (int32_t t = 1; t <= NOB; ++t) {
            const double e = DATVAL.X(t, DATSET.NSERIE) - a - b * x_value(t);
            ss += e * e;
        }
        return ss / (NOB - 2);
    }
};

// Without the pulse the reduced model is SALES on X: the variance of least squares, the
// effect as 100 (reduced - full) / full in F10.3 with " INCREASE", the residual file, and the
// full model and data set back afterwards with the fit the host receives.
TEST_F(ReducedModelTest, WithoutTheInterventions) {
    data(true);
    write_file(file("SALES.ACF"), "FULL MODEL LISTING\n");
    std::vector<double> resid(YW.data(), YW.data() + NOB);
    std::vector<double> pulse(&DATVAL.X(1, 2), &DATVAL.X(1, 2) + MAXROW);
    const int32_t iaaptr = IAAPTR;
    MINUS(1);
    EXPECT_EQ(IER, 0);

    const std::string text = report();
    const double full = mse(text, " FULL MODEL MSE       =");
    const double reduced = mse(text, " REDUCED MODEL MSE    =");
    const double ols = ols_variance();
    EXPECT_NEAR(reduced, ols, 1e-6 * ols);
    double ss = 0;
    for (int32_t t = 1; t <= NOB; ++t) ss += wave(t) * wave(t);
    EXPECT_NEAR(full, ss / (NOB - 3), 1e-9);
    EXPECT_NEAR(mse(text, " DIFFERENCE IN MSE    ="), reduced - full, 1e-9);
    char effect[16];
    std::snprintf(effect, sizeof effect, "%10.3f", 100.0 * (reduced - full) / full);
    const std::string line = std::string(" MSE EFFECT  :") + effect + "   % INCREASE  NO INTERVENTIONS";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(count_of(text, "***ESTIMATION WITHOUT EMPIRICALLY IDENTIFIED INTERVENTION VARIABLES***"), 1);
    EXPECT_EQ(count_of(text, "***RESTORING COMPLETE MODEL***"), 1);

    const std::vector<std::string> eee = testing::file_lines(file("SALES.EEE"));
    ASSERT_EQ(eee.size(), 13u + NOB);
    const std::vector<std::string> head = {"   0", "   0", "   0", "   1", "  12", "2020", "   1", "  60",
                                           "",     "",     "",     "",     "MINUSERRROS"};
    for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(eee[i], head[i]) << i;
    EXPECT_EQ(read_file(file("SALES.ACF")), "FULL MODEL LISTING\n");
    EXPECT_FALSE(io_exists("TEST.999"));

    // The full model and data set, as before the comparison.
    ASSERT_EQ(DATSET.NSERIE, 3);
    EXPECT_EQ(DATSET.SERNAM(2).trim(), "I~P00030SALES");
    EXPECT_EQ(SERNAM2(2).trim(), "I~P00030SALES");
    EXPECT_EQ(DATSET.SERNAM(3).trim(), "SALES");
    EXPECT_EQ(DATSET.ITYPE(0), 2);
    EXPECT_EQ(std::vector<double>(&DATVAL.X(1, 2), &DATVAL.X(1, 2) + MAXROW), pulse);
    EXPECT_EQ(DATVAL.XRAW(NOB + 30), 1.0);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 2.0);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 2), 8.0);
    EXPECT_EQ(IMMODEL.IM_NPF(1, 2), 1);
    EXPECT_EQ(IMMODEL.CONVAL, 50.0);
    EXPECT_EQ(RSQOUT.NPMOD, 3);
    EXPECT_EQ(IAAPTR, iaaptr);
    EXPECT_EQ(std::vector<double>(YW.data(), YW.data() + NOB), resid);
    EXPECT_EQ(RSQOUT.VARRES, full);
}

// Nothing to take away: the reduced model is the full one, the effect reads 0.000 and neither
// "REDUCTION" nor " INCREASE" is written. A kind the comparison does not know does nothing.
TEST_F(ReducedModelTest, NothingToTakeAway) {
    data(false);
    MINUS(1);
    EXPECT_EQ(IER, 0);
    const std::string text = report();
    EXPECT_EQ(mse(text, " FULL MODEL MSE       ="), mse(text, " REDUCED MODEL MSE    ="));
    EXPECT_EQ(mse(text, " DIFFERENCE IN MSE    ="), 0.0);
    EXPECT_NE(text.find(" MSE EFFECT  :     0.000   %           NO INTERVENTIONS"), std::string::npos) << text;
    EXPECT_EQ(text.find("REDUCTION"), std::string::npos);
    EXPECT_EQ(text.find(" INCREASE"), std::string::npos);

    io_close_all();
    std::remove(file("MINUS.TXT").c_str());
    SetUp();
    data(true);
    MINUS(4);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(report(), "");
    EXPECT_EQ(DATSET.NSERIE, 3);
}

}  // namespace
}  // namespace qbx
