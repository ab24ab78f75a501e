// Whole calls on yearly and quarterly series whose final model goes through the unit-root
// repair under INVERT (every annual series has the switch; "INVERT.KVP" gives it to a
// quarterly one): an output differenced once whose differences grow, so that their
// autoregression is explosive. The repair deletes that factor and leaves the output with its
// one difference; its interventions must keep that one difference too. Before, each of them
// got a second one, so that a pulse acted as a pulse followed by its reverse and a level shift
// as a pulse: the forecasts of the first series below were 1671.0, 4188.2, 4441.0 after a last
// value of 5946.81 (the pulse's effect taken away twice).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::write_file;

// The coefficients of a product of polynomials in B, entry j that of B**j.
using Poly = std::vector<double>;
Poly times(const Poly& a, const Poly& b) {
    Poly c(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
    return c;
}
Poly one_minus(int lag) {
    Poly p(static_cast<size_t>(lag) + 1, 0.0);
    p[0] = 1.0;
    p.back() -= 1.0;
    return p;
}

// Slot K's differencing and factors as polynomials: the differencing, the product of the
// denominator (for the output autoregressive) factors 1 - c1 B**l1 - ..., and the numerator:
// for an input c1 B**l1 - c2 B**l2 - ..., for the output 1 - c1 B**l1 - ...
struct Slot {
    Poly diff{1.0}, den{1.0}, num{1.0};
};
Slot slot(int k, bool output) {
    const qbx::ImmodelRecord& m = qbx::IMMODEL;
    Slot s;
    for (int d = 1; d <= m.IM_ND(k); ++d) s.diff = times(s.diff, one_minus(m.IM_DLAG(d, k)));
    int at = 1;
    for (int f = 1; f <= m.IM_NF(1, k) + m.IM_NF(2, k); ++f) {
        const bool numerator = f > m.IM_NF(1, k);
        const bool leading = numerator && !output;
        Poly p(1, leading ? 0.0 : 1.0);
        for (int i = 0; i < m.IM_NPF(f, k); ++i, ++at) {
            const size_t lag = static_cast<size_t>(m.IM_LAG(at, k));
            if (p.size() <= lag) p.resize(lag + 1, 0.0);
            p[lag] += leading && i == 0 ? m.IM_PAR(at, k) : -m.IM_PAR(at, k);
        }
        if (numerator) s.num = times(s.num, p);
        else s.den = times(s.den, p);
    }
    if (!output && m.IM_NF(2, k) == 0) s.num = {0.0};
    return s;
}

// Input K's column over ROWS rows, from its name: "I~P" a pulse at the observation in columns
// 4-8, "I~L" a level shift from it.
std::vector<double> intervention_column(int k, int rows) {
    const std::string name(qbx::DATSET.SERNAM(k).str());
    std::vector<double> x(static_cast<size_t>(rows) + 1, 0.0);
    const int at = std::stoi(name.substr(3, 5));
    for (int t = 1; t <= rows; ++t) {
        if (name.rfind("I~P", 0) == 0) x[static_cast<size_t>(t)] = t == at ? 1.0 : 0.0;
        else if (name.rfind("I~L", 0) == 0) x[static_cast<size_t>(t)] = t >= at ? 1.0 : 0.0;
        else ADD_FAILURE() << "an input of another kind: " << name;
    }
    return x;
}

// The forecasts of the returned model by its own recursion: with D the output's differencing,
// phi its autoregression and, for input k, D_k its differencing and w_k its numerator,
//   D phi Y(t) = C + sum over k of D_k w_k phi X_k(t) + a(t),
// solved for Y(t) with a(t) = 0 beyond the last observation.
std::vector<double> recursion(const std::vector<double>& y, int nf) {
    const qbx::ImmodelRecord& m = qbx::IMMODEL;
    const int ns = qbx::DATSET.NSERIE, n = static_cast<int>(y.size());
    const Slot out = slot(ns, true);
    EXPECT_EQ(m.IM_NF(2, ns), 0) << "a moving average needs the residuals";
    EXPECT_EQ(m.IM_PWR(ns, 1), 1.0);
    const Poly p0 = times(out.diff, out.den);
    std::vector<Poly> pk;
    std::vector<std::vector<double>> xk;
    for (int k = 1; k < ns; ++k) {
        const Slot in = slot(k, false);
        EXPECT_EQ(m.IM_NF(1, k), 0) << "a denominator of input " << k;
        pk.push_back(times(times(in.diff, in.num), out.den));
        xk.push_back(intervention_column(k, n + nf));
    }
    std::vector<double> z(static_cast<size_t>(n) + 1, 0.0);
    for (int t = 1; t <= n; ++t) z[static_cast<size_t>(t)] = y[static_cast<size_t>(t - 1)];
    for (int t = n + 1; t <= n + nf; ++t) {
        double v = m.ICONST == 1 ? m.CONVAL : 0.0;
        for (size_t k = 0; k < pk.size(); ++k)
            for (size_t j = 0; j < pk[k].size() && static_cast<int>(j) < t; ++j)
                v += pk[k][j] * xk[k][static_cast<size_t>(t) - j];
        for (size_t j = 1; j < p0.size() && static_cast<int>(j) < t; ++j) v -= p0[j] * z[static_cast<size_t>(t) - j];
        z.push_back(v / p0[0]);
    }
    return std::vector<double>(z.begin() + n + 1, z.end());
}

class InterventionDifferencingCall : public qbx::testing::CallTest {};

// Rows: the annual series N0049 of issue 96's case 4 (1975-1988; its final model has a level
// shift at 1985 and a pulse at the last value), an annual series of 14 values from 1970 with a
// pulse at 1977, and a quarterly one of 30 values from 1970 with a pulse at 1977/1, the
// next-to-last (numpy: 1.08**t and 1.13**t growth with 2-3 % noise, default_rng seeds 1007
// and 1014, a level shift and a pulse planted). Each returned intervention carries exactly
// the output's differencing, and the forecasts are the model's own recursion. The last two
// models are fixed by their data, so their forecasts are checked against an independent fit
// of the same structure as well:
//   numpy (1.24): b = lstsq([1, diff(P)], diff(y)), P the pulse column, and the forecasts
//   y(n + h) = y(n + h - 1) + b0 + b1 (P(n + h) - P(n + h - 1)): 5865.420769230769,
//   6239.611538461539, 6613.802307692308 (b 374.19076923, 201.695) and 44856.69310344828,
//   46326.73620689655, 47796.77931034483 (b 1470.04310345, 5466.8).
TEST_F(InterventionDifferencingCall, InterventionsCarryTheOutputsDifferencingOnce) {
    struct Row {
        const char* what;
        int periodicity, year;
        std::vector<double> y;
        std::vector<double> reference;  // the first forecasts of the independent fit
    };
    const std::vector<Row> rows = {
        {"N0049",
         1,
         1975,
         {554.64, 648.63, 763.32, 928.35, 1156.8, 1375.89, 1464.87, 1647.9, 1815.48, 2147.28, 2660.25, 3055.29,
          3429.69, 5946.81},
         {}},
        {"annual, pulse at 1977",
         1,
         1970,
         {626.75, 734.99, 844.71, 1038.13, 1159.44, 1393.68, 1644.38, 2355.13, 2662.49, 3070.30, 3632.16, 4190.24,
          4820.22, 5491.23},
         {5865.420769230769, 6239.611538461539, 6613.802307692308}},
        {"quarterly, pulse at 1977/1",
         4,
         1970,
         {755.40,   822.95,   1052.47,  1150.04,  1363.51,  1445.58,  1740.96,  2078.72,  2406.10,  2616.15,
          3093.97,  3421.62,  3949.62,  4416.07,  5376.01,  5933.80,  6837.63,  8294.91,  9128.18,  10917.26,
          14959.30, 17770.06, 20455.36, 22643.99, 25117.73, 28592.91, 29899.22, 35517.33, 44918.79, 43386.65},
         {44856.69310344828, 46326.73620689655, 47796.77931034483}},
    };
    constexpr int NF = 6;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TearDown();
        SetUp();
        write_file(work.file("SEED.KVP"), "1\n");
        if (row.periodicity != 1) {
            write_file(work.file("INVERT.KVP"), "");
            write_file(work.file("NOFIXED.KVP"), "");  // the automatic road, not the fixed effects
        }
        qbx::testing::HostCall h = qbx::testing::monthly_host(row.y);
        h.mode = 1;
        h.dataprop[1] = static_cast<int16_t>(row.periodicity);
        h.dataprop[2] = static_cast<int16_t>(row.year);
        h.dataprop[7] = NF;
        h.set_name(1, "VALUE");
        ASSERT_EQ(h.call(), 0) << h.message();
        ASSERT_EQ(h.modelp[0], NF);

        const qbx::ImmodelRecord& m = qbx::IMMODEL;
        const int ns = qbx::DATSET.NSERIE, n = static_cast<int>(row.y.size());
        ASSERT_EQ(qbx::DATSET.NOB, n);
        ASSERT_EQ(m.IM_ND(ns), 1);
        EXPECT_EQ(m.IM_DLAG(1, ns), 1);
        int inside = 0;  // interventions before the last observation
        for (int k = 1; k < ns; ++k) {
            const std::string name(qbx::DATSET.SERNAM(k).str());
            SCOPED_TRACE(name);
            EXPECT_EQ(m.IM_ND(k), m.IM_ND(ns));
            for (int d = 1; d <= std::min(m.IM_ND(k), m.IM_ND(ns)); ++d) EXPECT_EQ(m.IM_DLAG(d, k), m.IM_DLAG(d, ns));
            if (std::stoi(name.substr(3, 5)) < n) ++inside;
        }
        EXPECT_GE(inside, 1);

        const std::vector<double> own = recursion(row.y, NF);
        for (int j = 0; j < NF; ++j)
            EXPECT_NEAR(h.forecasts[static_cast<size_t>(j)], own[static_cast<size_t>(j)], 1e-9 * std::fabs(own[0]))
                << j + 1;
        for (size_t j = 0; j < row.reference.size(); ++j)
            EXPECT_NEAR(h.forecasts[j], row.reference[j], 1e-7 * row.reference[j]) << j + 1;
    }
}

}  // namespace
