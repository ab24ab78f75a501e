// The check of a root without the last observation leaves the current model as it found it: its
// coefficients, data and fit, the residuals the estimation left, which a caller that keeps the
// model reports its fit and fitted values from, and the output as the model reads it, in the power
// metric of a transformed model (the forecasts of a model kept as it stands go on from it).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "estimation/estimation_stage.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "revision/root_without_last_observation.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

// 72 monthly values about 100 with a quarterly pattern of amplitude 3 (uniform noise of half-width
// 1 from a fixed generator) and a dip of -20 at the last value, modelled as they are and in square
// roots: the factor at lag 3 (0.9) stands without the last value, and the shorter estimates move
// the coefficient and every residual.
TEST(RootWithoutLastObservation, PutsTheCurrentModelBack) {
    for (const double power : {1.0, 0.5}) {
        SCOPED_TRACE(power);
        testing::TempDir dir;
        reset_all_records();
        io_set_workdir(dir.path());
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(RPTPAGE.IREPU, "DETAILS.HTM"), IO_OK);
        RUNCTL.IEST = 1;
        RUNCTL.IEST2 = 1;
        RUNCTL.MAXIT = 50;
        RUNCTL.PCTPAR = single(0.001f);
        SERIESRUN.ESTPLIM = 100;
        constexpr int32_t n = 72;
        DatsetRecord& d = DATSET;
        d.NOB = n;
        d.NSERIE = 1;
        d.ISERNO(0) = d.ISERNO(1) = 1;
        d.IPERD = 12;
        d.NF = 6;
        d.SERNAM(1) = "SALES";
        uint32_t s = 2024u;
        for (int32_t t = 1; t <= n; ++t) {
            s = s * 1103515245u + 12345u;
            const double u = static_cast<double>((s >> 8) & 0xFFFFu) / 32767.5 - 1.0;
            DATVAL.X(t, 1) = DATVAL.XRAW(t) = 100.0 + u + (t % 3 == 0 ? 3.0 : -1.5) + (t == n ? -20.0 : 0.0);
        }
        ImmodelRecord& m = IMMODEL;
        m.IM_PWR(1, 1) = power;
        m.ICONST = 1;
        m.CONVAL = 10.0;
        m.IM_NF(1, 1) = 1;
        m.IM_NPF(1, 1) = 1;
        m.IM_LAG(1, 1) = 3;
        m.IM_PAR(1, 1) = 0.5;
        CNTPAR();
        SERIESRUN.NRES = n;
        IAAPTR = 1;
        BJES(0, SERIESRUN.NRES, 5, SERIESRUN.IAGAIN);
        ASSERT_EQ(IER, 0);
        const double par = m.IM_PAR(1, 1), conval = m.CONVAL, asos = RSQOUT.ASOS;
        const int32_t first = IAAPTR;
        const std::vector<double> residuals(&YW(1), &YW(1) + n), values(&DATVAL.X(1, 1), &DATVAL.X(1, 1) + n);
        if (power != 1.0) {
            ASSERT_NE(values[0], DATVAL.XRAW(1)) << "the model reads the output transformed";
        }

        EXPECT_TRUE(root_stands_without_last_observation(1, 0.85));
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(d.NOB, n);
        EXPECT_EQ(m.IM_PAR(1, 1), par);
        EXPECT_EQ(m.CONVAL, conval);
        EXPECT_EQ(RSQOUT.ASOS, asos);
        EXPECT_EQ(IAAPTR, first);
        for (int32_t t = 1; t <= n; ++t) {
            EXPECT_EQ(YW(t), residuals[static_cast<size_t>(t - 1)]) << "residual " << t;
            EXPECT_EQ(DATVAL.X(t, 1), values[static_cast<size_t>(t - 1)]) << "value " << t;
        }
        io_close_all();
    }
}

}  // namespace
}  // namespace qbx
