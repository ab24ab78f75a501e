// A data set and model for the forecasting stage's tests: one output series (and optional
// inputs), a model given factor by factor, the run log and report open in the test's
// directory, and the forecast arrays carved from the work area as the stage driver lays them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "forecast/forecast_engine.h"
#include "forecast/forecast_stage.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx::testing {

// A lag polynomial factor: (lag, coefficient) pairs in Box-Jenkins signs (1 - c1 B^l1 - ...).
using Factor = std::vector<std::pair<int32_t, double>>;

struct ModelSpec {
    std::vector<int32_t> dlag;  // differencing lags
    std::vector<Factor> ar;     // autoregressive (denominator) factors
    std::vector<Factor> ma;     // moving-average (numerator) factors
};

// (1 - c1 B^l1 - ...) as coefficients of B^0, B^1, ...
inline std::vector<double> factor_poly(const Factor& f) {
    int32_t top = 0;
    for (auto& [lag, c] : f) top = std::max(top, lag);
    std::vector<double> p(static_cast<size_t>(top) + 1, 0.0);
    p[0] = 1.0;
    for (auto& [lag, c] : f) p[static_cast<size_t>(lag)] -= c;
    return p;
}
inline std::vector<double> multiply(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> c(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
    return c;
}
// The model's differencing times its autoregressive factors, and its moving-average factors.
inline std::vector<double> ar_side(const ModelSpec& m) {
    std::vector<double> p{1.0};
    for (int32_t d : m.dlag) p = multiply(p, factor_poly({{d, 1.0}}));
    for (const Factor& f : m.ar) p = multiply(p, factor_poly(f));
    return p;
}
inline std::vector<double> ma_side(const ModelSpec& m) {
    std::vector<double> p{1.0};
    for (const Factor& f : m.ma) p = multiply(p, factor_poly(f));
    return p;
}

// A deterministic wandering series of n values around level.
inline std::vector<double> test_series(int32_t n, double level) {
    std::vector<double> y(static_cast<size_t>(n));
    uint32_t s = 12345u;
    double walk = 0.0;
    for (int32_t t = 0; t < n; ++t) {
        s = s * 1103515245u + 12345u;
        walk += (static_cast<double>((s >> 8) % 1000) / 1000.0 - 0.5);
        y[static_cast<size_t>(t)] = level + walk + 3.0 * std::sin(t * 0.5236);
    }
    return y;
}

class ForecastFixture : public EngineTest {
protected:
    static constexpr int32_t FORECAST_UNIT = 58;  // the forecast file, outside the unit pool
    static constexpr int32_t RETAINED_UNIT = 57;  // the retained-values file
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), 0);
        UNITS.LOGU = 17;
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), 0);
        RPTPAGE.IREPU = 14;
        ASSERT_EQ(io_open(FORECAST_UNIT, "QB50PRO.123"), 0);
        RunctlRecord& r = RUNCTL;
        r.CLFORE = 95.0;
        r.ZFORE = 1.96;
        r.IEST = 1;
        r.IFORE = 1;
        r.IINTEG = 0;
        r.IPOS = 0;
        r.IEST2 = 1;
    }

    // Output series y with nf forecasts and ns - 1 inputs (named "INPUTk", all values 1).
    void data(const std::vector<double>& y, int32_t nf, int32_t ns = 1) {
        DatsetRecord& d = DATSET;
        const int32_t nob = static_cast<int32_t>(y.size());
        d.NSERIE = ns;
        d.NOB = nob;
        d.NOBIMP = nob;
        d.NF = nf;
        d.IPERD = 12;
        d.IYEAR0 = 2000;
        d.IPER0 = 1;
        d.ITYPE(0) = ns - 1;
        d.ISERNO(0) = ns;
        d.CURNAM = "SALES";
        d.LCURNM = 5;
        for (int32_t k = 1; k <= ns; ++k) {
            d.ISERNO(k) = k;
            d.SERNAM(k) = k == ns ? std::string("SALES") : "INPUT" + std::to_string(k);
            IMMODEL.IM_PWR(k, 1) = 1.0;
            // An input's own model (white noise until a test gives it one) on its own scale,
            // as its transfer function.
            if (k < ns) IPMODEL.IP_PWR(k, 1) = 1.0;
            for (int32_t t = 1; t <= nob + nf; ++t) {
                const double v = k == ns ? (t <= nob ? y[static_cast<size_t>(t - 1)] : 0.0) : 1.0;
                DATVAL.X(t, k) = v;
                if (t <= nob) DATVAL.XRAW((k - 1) * nob + t) = v;
            }
        }
    }

    // The model of slot k (the output's noise model, or an input's transfer function).
    static void model(int32_t k, const ModelSpec& m, int32_t iconst = 0, double conval = 0.0) {
        ImmodelRecord& im = IMMODEL;
        im.IM_ND(k) = static_cast<int32_t>(m.dlag.size());
        for (size_t i = 0; i < m.dlag.size(); ++i) im.IM_DLAG(static_cast<long>(i) + 1, k) = m.dlag[i];
        im.IM_NF(1, k) = static_cast<int32_t>(m.ar.size());
        im.IM_NF(2, k) = static_cast<int32_t>(m.ma.size());
        int32_t f = 0, pos = 0;
        for (const auto* side : {&m.ar, &m.ma})
            for (const Factor& fac : *side) {
                im.IM_NPF(++f, k) = static_cast<int32_t>(fac.size());
                for (auto& [lag, c] : fac) {
                    ++pos;
                    im.IM_LAG(pos, k) = lag;
                    im.IM_PAR(pos, k) = c;
                    im.IM_SE(pos, k) = 0.1;
                }
            }
        if (k == DATSET.NSERIE) {
            im.ICONST = iconst;
            im.CONVAL = conval;
            RSQOUT.NPMOD = pos + iconst;
            IAAPTR = static_cast<int32_t>(ar_side(m).size());
        }
    }

    // Runs the engine on arrays laid out as the stage driver lays them.
    void run_engine() {
        const DatsetRecord& d = DATSET;
        const int32_t ns = d.NSERIE, F = d.NF;
        const ForecastLayout L = forecast_layout(ns, F, 0);
        clear_rwork();
        ASSERT_TRUE(rwork_reserve(L.extent));
        PSI1 = FMat<double>(&RWORK(L.PSI1), MAXPSI, ns);
        PSI2 = FMat<double>(&RWORK(L.PSI2), MAXPSI, ns);
        SIG2 = FVec<double>(&RWORK(L.SIG2), ns);
        FVAR = FVec<double>(&RWORK(L.FVAR), F);
        int32_t iu1 = 0, iu2 = FORECAST_UNIT;
        BJFOR(iu1, iu2, F, FMat<double>(&RWORK(L.FCS), F, ns, F), PSI1, PSI2, SIG2, FVAR,
              FVec<double>(&RWORK(L.FLOW), F), FVec<double>(&RWORK(L.FUPP), F));
    }

    FMat<double> PSI1, PSI2;
    FVec<double> SIG2, FVAR;
};

}  // namespace qbx::testing
