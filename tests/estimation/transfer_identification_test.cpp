// The transfer-function identification stage on prepared records: the prewhitened
// cross-correlations against R, the forms identified for an input with a pure delay and for
// one with a denominator, regression inputs and distributed lags, event inputs among the
// stochastic ones, the residual cross-correlations of diagnostic checking and the screening's
// entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "estimation/transfer_identification.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;

constexpr double CRIT = static_cast<double>(1.96f);

std::vector<double> series(const std::string& name) { return testing::fixture_series("transfer", name); }

// The prewhitened cross-correlations of lags 0..3 (input leading) of the generated series of
// tests/fixtures/transfer, both filtered by the input's AR(1) model 1 - 0.5B, the first value
// dropped:
//   x <- scan("tfa_x.txt"); y <- scan("tfa_y.txt")
//   xf <- stats::filter(x, c(1, -0.5), sides = 1)[-1]; yf <- stats::filter(y, c(1, -0.5), sides = 1)[-1]
//   r <- ccf(yf, xf, lag.max = 3, plot = FALSE); r$acf[r$lag >= 0]
//   r <- ccf(xf, yf, lag.max = 3, plot = FALSE); r$acf[r$lag >= 0]   # output leading
//   n <- length(xf); var(xf) * (n - 1) / n; var(yf) * (n - 1) / n; mean(xf)
struct Reference {
    const char* name;
    double ccf[4];
    double vx, vy, mx;
    double rccf[4];
};
constexpr Reference TFA{"tfa", {0.0555169828, 0.1297756219, 0.9691874504, 0.1397971049},
                        0.9788977456, 4.3029944135, -0.1078654609,
                        {0.0555169828, 0.0059393617, 0.0073342737, 0.0779971232}};
constexpr Reference TFB{"tfb", {0.0613309217, 0.8008462170, 0.4961952696, 0.3026823115},
                        1.0214267056, 16.5509442013, -0.0101671769,
                        {0.0613309217, 0.0560141171, 0.0995153731, 0.0987225866}};

class TransferIdentificationTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1A();
        MAKEBJ1B();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
        RUNCTL.ITFID = 1;
        RUNCTL.IEST = 1;
        RUNCTL.IDIFTF = 1;
        RUNCTL.IEST2 = 1;
        RUNCTL.IPRTA = RUNCTL.IPRSWA = RUNCTL.IPRSWB = 1;
        ZCRIT = CRIT;
    }
    // A monthly data set of the inputs XS (with their types and names) and the output Y.
    void data(const std::vector<std::vector<double>>& xs, const std::vector<int32_t>& types,
              const std::vector<std::string>& names, const std::vector<double>& y) {
        DatsetRecord& d = DATSET;
        d.NSERIE = static_cast<int32_t>(xs.size()) + 1;
        d.NOB = static_cast<int32_t>(y.size());
        d.IPERD = 12;
        d.ITYPE(0) = d.NSERIE - 1;
        d.ISERNO(0) = d.NSERIE;
        for (int32_t k = 1; k <= d.NSERIE; ++k) {
            const std::vector<double>& v = k < d.NSERIE ? xs[k - 1] : y;
            if (k < d.NSERIE) {
                d.ITYPE(k) = types[k - 1];
                d.SERNAM(k) = names[k - 1];
            } else {
                d.SERNAM(k) = "SALES";
            }
            d.ISERNO(k) = k;
            for (int32_t t = 1; t <= d.NOB; ++t)
                DATVAL.XRAW(static_cast<long>(k - 1) * d.NOB + t) = DATVAL.X(t, k) = v[t - 1];
            IMMODEL.IM_PWR(k, 1) = IPMODEL.IP_PWR(k, 1) = 1.0;
        }
    }
    // Input k's prewhitening model: one autoregressive coefficient PHI at lag 1.
    static void ar1_filter(int32_t k, double phi) {
        IpmodelRecord& p = IPMODEL;
        p.IP_NF(1, k) = 1;
        p.IP_NPF(1, k) = 1;
        p.IP_LAG(1, k) = 1;
        p.IP_PAR(1, k) = phi;
    }
    // The stage as the driver lays out its partitions, with K lags.
    void bjtfid(int32_t K = 12, int32_t adopt = 1) {
        const int32_t e = DATSET.NSERIE - 1, nob = DATSET.NOB;
        ld = K;
        for (auto* v : {&mx, &vx, &my, &vy}) v->assign(e, 0.0);
        for (auto* v : {&ccf, &ccfse, &rccf, &rccfse, &irw, &irwse}) v->assign(static_cast<std::size_t>(K) * e, 0.0);
        w1.assign(nob, 0.0), w2.assign(nob, 0.0);
        isigx.assign(K + 1, 0);
        k = K;
        const auto view = [](std::vector<double>& v) { return FVec<double>(v.data(), static_cast<long>(v.size())); };
        BJTFID(RUNCTL.ITFID, adopt, CRIT, k, nres, RUNCTL.IEST, RUNCTL.IDIFTF, 1,
               {.cc = {.MX = view(mx), .VX = view(vx), .MY = view(my), .VY = view(vy), .CCF = view(ccf),
                       .CCFSE = view(ccfse), .RCCF = view(rccf), .RCCFSE = view(rccfse)},
                .IRW = view(irw), .IRWSE = view(irwse), .W1 = view(w1), .W2 = view(w2),
                .ISIGX = FVec<int32_t>(isigx.data(), K + 1, 0)},
               TFID_FROM_DRIVER);
    }
    double ccf_at(int32_t j, int32_t lag) const { return ccf[static_cast<std::size_t>(j - 1) * ld + lag]; }
    // The lags of slot j's numerator (after its denominator coefficients).
    static std::vector<int32_t> numerator_lags(int32_t j) {
        const ImmodelRecord& m = IMMODEL;
        const int32_t first = m.IM_NF(1, j) == 1 ? m.IM_NPF(1, j) + 1 : 1;
        const int32_t last = first + m.IM_NPF(m.IM_NF(1, j) + 1, j) - 1;
        std::vector<int32_t> lags;
        for (int32_t i = first; i <= last; ++i) lags.push_back(m.IM_LAG(i, j));
        return lags;
    }
    std::string report() {
        io_close(14);
        return read_file(file("DETAILS.HTM"));
    }
    std::vector<double> mx, vx, my, vy, ccf, ccfse, rccf, rccfse, irw, irwse, w1, w2;
    std::vector<int32_t> isigx;
    int32_t k = 0, nres = 0, ld = 0;
};

// TF-A (y = 10 + 2x(t-2) + noise) and TF-B (y = 10 + 3x(t-1)/(1 - 0.6B) + e), x AR(1) 0.5,
// 144 values, type 2: the prewhitened statistics equal R's, and the identified forms follow
// the generating models (seed-fixed): TF-A a numerator from lag 2 without denominator, TF-B
// a numerator from lag 1. Monthly data look at lags 0..3 only, so at most four weights reach
// the order search, which then tries no denominator: TF-B gets its denominator coefficient
// (at lag 1) only where more lags are examined, here as quarterly data. A wrong filter,
// pairing direction or divisor moves the correlations; a wrong delay rule or weight column
// moves the forms.
TEST_F(TransferIdentificationTest, PrewhitenedCorrelationsAndIdentifiedForms) {
    struct Case {
        Reference ref;
        int32_t iperd;
        int32_t delay;
        bool denominator;
    };
    for (const Case& c : {Case{TFA, 12, 2, false}, Case{TFB, 12, 1, false}, Case{TFB, 4, 1, true}}) {
        SCOPED_TRACE(std::string(c.ref.name) + " " + std::to_string(c.iperd));
        SetUp();
        const std::string n = c.ref.name;
        data({series(n + "_x")}, {2}, {"X"}, series(n + "_y"));
        DATSET.IPERD = c.iperd;
        ar1_filter(1, 0.5);
        bjtfid();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(MAXLAG, c.iperd == 12 ? 3 : 12);
        EXPECT_EQ(k, c.iperd == 12 ? 4 : 12);
        for (int32_t lag = 0; lag <= 3; ++lag) {
            EXPECT_NEAR(ccf_at(1, lag), c.ref.ccf[lag], 1e-9) << lag;
            EXPECT_NEAR(rccf[lag], c.ref.rccf[lag], 1e-9) << lag;
        }
        EXPECT_NEAR(vx[0], c.ref.vx, 1e-9);
        EXPECT_NEAR(vy[0], c.ref.vy, 1e-9);
        EXPECT_NEAR(mx[0], c.ref.mx, 1e-9);
        EXPECT_NEAR(ccfse[2], 1.0 / std::sqrt(143.0 - 2.0), 1e-7);

        const ImmodelRecord& m = IMMODEL;
        EXPECT_EQ(m.IM_NF(1, 1), c.denominator ? 1 : 0);
        if (c.denominator) {
            EXPECT_EQ(m.IM_NPF(1, 1), 1);
            EXPECT_EQ(m.IM_LAG(1, 1), 1);
        }
        EXPECT_EQ(m.IM_NF(2, 1), 1);
        const std::vector<int32_t> lags = numerator_lags(1);
        ASSERT_FALSE(lags.empty());
        EXPECT_EQ(lags.front(), c.delay);
        for (std::size_t i = 1; i < lags.size(); ++i) EXPECT_GT(lags[i], lags[i - 1]);
        // The output is not differenced: a constant, and the residuals of the identified model.
        EXPECT_EQ(m.ICONST, 1);
        EXPECT_GT(nres, 100);

        // The listing: both prewhitened series and the lag at the delay.
        const std::string text = report();
        EXPECT_NE(text.find("PRE-WHITENED X                          PRE-WHITENED Y"), std::string::npos);
        EXPECT_NE(text.find(" ANALYZING:X"), std::string::npos);
        char row[16];
        std::snprintf(row, sizeof row, "%5d   %6.3f", c.delay, c.ref.ccf[c.delay]);
        EXPECT_NE(text.find(row), std::string::npos) << row;
    }
}

// The delay rule at the length thresholds: a lag counts as significant above |t| 1.64 below 60
// observations and above 2.0 from 60 on; the delay is the first significant lag, from 61
// observations on the first one above 3.0. y = 10 + a x(t) + 2 x(t-1) + n(t) over the first NOB
// values of tests/fixtures/transfer/thr_*.txt, a chosen so that the lag-0 t-ratio lies between
// the thresholds. R (t-ratios of lags 0 and 1):
//   y <- 10 + a * x + 2 * c(0, head(x, -1)) + nz
//   xf <- stats::filter(x[1:nob], c(1, -0.5), sides = 1)[-1]; yf <- (the same with y)
//   r <- ccf(yf, xf, lag.max = 3, plot = FALSE); r$acf[r$lag >= 0] * sqrt(length(xf) - 0:3)
TEST_F(TransferIdentificationTest, DelayThresholds) {
    const std::vector<double> x = series("thr_x"), nz = series("thr_n");
    struct Case {
        int32_t nob;
        double a;
        double t0;  // R's lag-0 t-ratio (lag 1: about 7)
        int32_t delay;
        int32_t significant0;
    };
    for (const Case& c : {Case{59, 0.26, 1.856, 0, 1}, Case{60, 0.2, 1.859, 1, 0}, Case{60, 0.3, 2.208, 0, 1},
                          Case{61, 0.4, 2.159, 1, 1}, Case{61, 0.8, 3.403, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.nob) + " " + std::to_string(c.a));
        SetUp();
        std::vector<double> xs(x.begin(), x.begin() + c.nob), y(c.nob);
        for (int32_t t = 0; t < c.nob; ++t) y[t] = 10.0 + c.a * x[t] + 2.0 * (t >= 1 ? x[t - 1] : 0.0) + nz[t];
        data({xs}, {2}, {"X"}, y);
        ar1_filter(1, 0.5);
        bjtfid();
        ASSERT_EQ(IER, 0);
        EXPECT_NEAR(ccf_at(1, 0) / ccfse[0], c.t0, 1e-3);
        EXPECT_EQ(isigx[1], c.significant0);
        EXPECT_EQ(isigx[2], 1);
        const std::vector<int32_t> lags = numerator_lags(1);
        ASSERT_FALSE(lags.empty());
        EXPECT_EQ(lags.front(), c.delay);
    }
}

// An input acting four or five periods later on quarterly or annual data, where identification
// examines lags 0..11: TF-A's output with the input moved from lag 2 to lag d
// (y = 10 + 2x(t-d) + noise). The delay found is kept, with the weight the order search gives
// it (near the generator's 2); restarting the search at lag 0 would hand it the weights of lags
// where the input does not act.
TEST_F(TransferIdentificationTest, DelayBeyondThreeKeepsItsLag) {
    const std::vector<double> xa = series("tfa_x"), ya = series("tfa_y");
    struct Case {
        int32_t iperd;
        int32_t delay;
    };
    for (const Case& c : {Case{4, 4}, Case{4, 5}, Case{1, 4}, Case{1, 5}}) {
        SCOPED_TRACE(std::to_string(c.iperd) + " delay " + std::to_string(c.delay));
        SetUp();
        std::vector<double> y(ya.size());
        for (std::size_t t = 0; t < ya.size(); ++t)
            y[t] = ya[t] - 2.0 * (t >= 2 ? xa[t - 2] : 0.0) +
                   2.0 * (t >= static_cast<std::size_t>(c.delay) ? xa[t - c.delay] : 0.0);
        data({xa}, {2}, {"X"}, y);
        DATSET.IPERD = c.iperd;
        ar1_filter(1, 0.5);
        bjtfid();
        ASSERT_EQ(IER, 0);
        EXPECT_GT(std::fabs(ccf_at(1, c.delay) / ccfse[c.delay]), 3.0);
        for (int32_t lag = 0; lag < c.delay; ++lag) EXPECT_EQ(isigx[lag + 1], 0) << lag;
        const ImmodelRecord& m = IMMODEL;
        EXPECT_EQ(m.IM_NF(1, 1), 0);
        const std::vector<int32_t> lags = numerator_lags(1);
        ASSERT_FALSE(lags.empty());
        EXPECT_EQ(lags.front(), c.delay);
        EXPECT_NEAR(m.IM_PAR(1, 1), 2.0, 0.5);
    }
}

// A monthly input acting three periods later: TF-A's output with the input moved from lag 2 to
// lag 3. Monthly identification examines lags 0..3, so the delay 3 leaves one weight to the
// order search, which accepts no candidate on it; the input keeps one weight at lag 3, the
// impulse weight of lag 3 (near the generator's 2), not that weight (nor the one of lag 2) at
// lag 0, where the estimation would lose the input.
TEST_F(TransferIdentificationTest, DelayOfThreeKeepsItsLagAndWeight) {
    const std::vector<double> xa = series("tfa_x"), ya = series("tfa_y");
    std::vector<double> y(ya.size());
    for (std::size_t t = 0; t < ya.size(); ++t)
        y[t] = ya[t] - 2.0 * (t >= 2 ? xa[t - 2] : 0.0) + 2.0 * (t >= 3 ? xa[t - 3] : 0.0);
    data({xa}, {2}, {"X"}, y);
    ar1_filter(1, 0.5);
    bjtfid();
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(k, 4);
    for (int32_t lag = 0; lag < 3; ++lag) EXPECT_LT(std::fabs(ccf_at(1, lag) / ccfse[lag]), 3.0) << lag;
    EXPECT_GT(std::fabs(ccf_at(1, 3) / ccfse[3]), 3.0);
    const ImmodelRecord& m = IMMODEL;
    EXPECT_EQ(m.IM_NF(1, 1), 0);
    EXPECT_EQ(m.IM_NF(2, 1), 1);
    EXPECT_EQ(m.IM_NPF(1, 1), 1);
    EXPECT_EQ(m.IM_LAG(1, 1), 3);
    EXPECT_EQ(m.IM_PAR(1, 1), irw[3]);
    EXPECT_NEAR(irw[3], 2.0, 0.3);
}

// A strong lag of the window past the numerator the order search chose gets a weight of its
// own; the search matches consecutive lags from the delay only. TF-A's input x with the output
// rebuilt: quarterly, x acting at lag 6 beside a weak lag-2 effect that makes the delay (t 3.2,
// as a chance correlation would), where the input kept lag 2 alone and the estimation then
// deleted it; monthly with "MAXLAG.KVP" at 12 (lags 0..11), a second weight at lag 8 or 10
// beside the one at lag 2, where only lag 2 was kept. Without the file the span from the delay
// is 8 lags (2..9), so a lag-11 weight stays out. R (t-ratios of the prewhitened
// cross-correlations, lags 0..11):
//   x <- scan("tfa_x.txt"); y0 <- scan("tfa_y.txt"); lagged <- function(x, k) c(rep(0, k), head(x, -k))
//   y <- y0 - 2 * lagged(x, 2) + 0.45 * lagged(x, 2) + 2 * lagged(x, 6)   # or y0 + 1.5 * lagged(x, d)
//   xf <- stats::filter(x, c(1, -0.5), sides = 1)[-1]; yf <- stats::filter(y, c(1, -0.5), sides = 1)[-1]
//   r <- ccf(yf, xf, lag.max = 11, plot = FALSE); r$acf[r$lag >= 0] * sqrt(length(xf) - 0:11)
TEST_F(TransferIdentificationTest, StrongLaterLagsOfTheWindowJoinTheNumerator) {
    const std::vector<double> xa = series("tfa_x"), ya = series("tfa_y");
    struct Case {
        const char* what;
        int32_t iperd;
        bool maxlag_file;
        double w2;     // weight at lag 2
        int32_t lag;   // the later lag and its weight
        double w;
        double t2, t;  // R's t-ratios at lag 2 and at the later lag
        bool added;
    };
    const Case cases[] = {
        {"quarterly, delay 2 by chance, acting at 6", 4, false, 0.45, 6, 2.0, 3.172, 10.881, true},
        {"monthly, lags 2 and 8", 12, true, 2.0, 8, 1.5, 9.985, 7.235, true},
        {"monthly, lags 2 and 10", 12, true, 2.0, 10, 2.0, 7.948, 7.198, true},
        {"quarterly, lags 2 and 8", 4, false, 2.0, 8, 1.5, 9.985, 7.235, true},
        {"quarterly, lags 2 and 11: past the span", 4, false, 2.0, 11, 1.5, 9.618, 6.281, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<double> y(ya.size());
        for (std::size_t t = 0; t < ya.size(); ++t) {
            const auto x = [&](std::size_t lag) { return t >= lag ? xa[t - lag] : 0.0; };
            y[t] = ya[t] + (c.w2 - 2.0) * x(2) + c.w * x(static_cast<std::size_t>(c.lag));
        }
        data({xa}, {2}, {"X"}, y);
        DATSET.IPERD = c.iperd;
        if (c.maxlag_file) {
            MAXLAG_FILE = 12;
            ITRIGGER(SW_MAXLAG) = 1;
        }
        ar1_filter(1, 0.5);
        bjtfid();
        ASSERT_EQ(IER, 0);
        ASSERT_EQ(k, 12);
        EXPECT_NEAR(ccf_at(1, 2) / ccfse[2], c.t2, 1e-3);
        EXPECT_NEAR(ccf_at(1, c.lag) / ccfse[c.lag], c.t, 1e-3);
        const ImmodelRecord& m = IMMODEL;
        const std::vector<int32_t> lags = numerator_lags(1);
        EXPECT_FALSE(lags.empty());
        if (lags.empty()) continue;
        EXPECT_EQ(lags.front(), 2);
        if (!c.added) {
            EXPECT_LT(lags.back(), c.lag);
            continue;
        }
        EXPECT_EQ(m.IM_NF(1, 1), 0);
        // The later lag closes the numerator, started at its impulse weight with the
        // numerator's sign (c1 B^2 - c2 B^lag).
        EXPECT_EQ(lags.back(), c.lag);
        if (lags.back() != c.lag) continue;
        const int32_t at = static_cast<int32_t>(lags.size());
        EXPECT_EQ(m.IM_PAR(at, 1), -irw[static_cast<std::size_t>(c.lag)]);
        EXPECT_NEAR(irw[static_cast<std::size_t>(c.lag)], c.w, 0.3);
    }
}

// A start model without estimation: with the transforms adopted (the run forecasts from the
// identification's weights) every stochastic input gets a free-form numerator of the K weights;
// without adoption the given model stays as it is.
TEST_F(TransferIdentificationTest, StartModelWithoutEstimation) {
    for (const int32_t adopt : {1, 0}) {
        SCOPED_TRACE(adopt);
        SetUp();
        data({series("tfa_x")}, {2}, {"X"}, series("tfa_y"));
        ar1_filter(1, 0.5);
        RUNCTL.ITFID = 0;
        RUNCTL.IEST = 0;
        ImmodelRecord& m = IMMODEL;
        m.IM_NF(1, 1) = 0;
        m.IM_NF(2, 1) = 1;
        m.IM_NPF(1, 1) = 1;
        m.IM_LAG(1, 1) = 2;
        m.IM_PAR(1, 1) = 2.0;
        bjtfid(12, adopt);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(RUNCTL.IDIFTF, 0);
        EXPECT_EQ(m.IM_NF(2, 1), 1);
        if (adopt == 1) {
            ASSERT_EQ(m.IM_NPF(1, 1), 4);
            for (int32_t i = 1; i <= 4; ++i) {
                EXPECT_EQ(m.IM_LAG(i, 1), i - 1);
                EXPECT_EQ(m.IM_PAR(i, 1), irw[i - 1]);
            }
            EXPECT_EQ(m.CONVAL, 0.0);
        } else {
            EXPECT_EQ(m.IM_NPF(1, 1), 1);
            EXPECT_EQ(m.IM_LAG(1, 1), 2);
            EXPECT_EQ(m.IM_PAR(1, 1), 2.0);
        }
    }
}

// Regression inputs: a plain one gets one weight at lag 0; a "DYN" name whose count
// characters are digits a distributed lag over lags 0..count; letters there give no
// distributed lag (the single weight instead).
TEST_F(TransferIdentificationTest, RegressionInputsAndDistributedLags) {
    struct Name {
        const char* name;
        int32_t count;
    };
    for (const Name& c : {Name{"DYN_03", 3}, Name{"M_DYNx12", 12}, Name{"DYN9912345", 50}, Name{"M_DYN03", -1},
                          Name{"DYN_1A", -1}, Name{"DYNAMIC", -1}, Name{"PROMO", -1}, Name{"XDYN_03", -1}}) {
        FChar<22> name;
        name = c.name;
        EXPECT_EQ(distributed_lag_count(name), c.count) << c.name;
    }

    const std::vector<double> x = series("tfa_x");
    std::vector<double> promo(x.size(), 0.0), y(x.size());
    for (std::size_t t = 0; t < x.size(); ++t) {
        promo[t] = t % 12 == 5 ? 1.0 : 0.0;
        y[t] = 5.0 + 4.0 * promo[t] + x[t] + 0.8 * (t >= 1 ? x[t - 1] : 0.0) + 0.1 * std::sin(t);
    }
    data({promo, x, x}, {1, 1, 1}, {"PROMO", "DYN_03", "M_DYN03"}, y);
    bjtfid();
    ASSERT_EQ(IER, 0);
    const ImmodelRecord& m = IMMODEL;
    for (int32_t j : {1, 3}) {
        SCOPED_TRACE(j);
        EXPECT_EQ(m.IM_NF(1, j), 0);
        EXPECT_EQ(m.IM_NF(2, j), 1);
        EXPECT_EQ(m.IM_NPF(1, j), 1);
        EXPECT_EQ(m.IM_LAG(1, j), 0);
        EXPECT_EQ(TFIDWORK.IDYN(j), 0);
    }
    EXPECT_EQ(TFIDWORK.IDYN(2), 1);
    EXPECT_EQ(m.IM_NPF(1, 2), 4);
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(m.IM_LAG(i, 2), i - 1);
    EXPECT_EQ(DATSET.ITYPE(2), 1);
    // The lag-0 slope of the plain input (R: coef(lm(y ~ promo))[2] on these values) is
    // listed as its impulse-response weight.
    EXPECT_GT(irw[0], 3.0);
}

// An input named "INTERVAL" gets delay 0 and a span of two weights whatever its correlations
// say: TF-A's input under that name (its delay 2 otherwise) gets no lag beyond 1.
TEST_F(TransferIdentificationTest, IntervalInputKeepsDelayZeroAndTwoWeights) {
    data({series("tfa_x")}, {2}, {"INTERVAL"}, series("tfa_y"));
    ar1_filter(1, 0.5);
    bjtfid();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_NF(1, 1), 0);
    const std::vector<int32_t> lags = numerator_lags(1);
    ASSERT_FALSE(lags.empty());
    EXPECT_EQ(lags.front(), 0);
    EXPECT_LE(lags.back(), 1);
}

// Too few observations per series (NOB / NSERIE below 3, integer division) leave every input
// a span of one weight whatever its correlations say. y = 10 + 2x(t) + 2x(t-1) on 20 values
// (x: values 31-50 of TF-A's input): beside four other inputs (20 / 6 = 3) x gets the
// numerator weights at lags 0 and 1; beside five (20 / 7 = 2) only the one at lag 0, from
// the same correlations.
TEST_F(TransferIdentificationTest, ShortDataSetsGiveSpanOne) {
    const int32_t nob = 20;
    const std::vector<double> xa = series("tfa_x"), za = series("thr_x"), wa = series("tfb_x");
    const std::vector<double> x(xa.begin() + 30, xa.begin() + 30 + nob);
    std::vector<double> y(nob);
    for (int32_t t = 0; t < nob; ++t) y[t] = 10.0 + 2.0 * x[t] + (t >= 1 ? 2.0 * x[t - 1] : 0.0);
    std::vector<std::vector<double>> others;
    for (int32_t k = 0; k < 3; ++k) others.emplace_back(za.begin() + 20 * k, za.begin() + 20 * k + nob);
    for (int32_t k = 0; k < 2; ++k) others.emplace_back(wa.begin() + 20 * k, wa.begin() + 20 * k + nob);
    for (const int32_t extra : {4, 5}) {
        SCOPED_TRACE(extra);
        SetUp();
        std::vector<std::vector<double>> xs = {x};
        xs.insert(xs.end(), others.begin(), others.begin() + extra);
        std::vector<std::string> names = {"X"};
        for (int32_t k = 1; k <= extra; ++k) names.push_back("Z" + std::to_string(k));
        data(xs, std::vector<int32_t>(xs.size(), 2), names, y);
        for (int32_t k = 1; k <= extra + 1; ++k) ar1_filter(k, 0.5);
        bjtfid(4);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(IMMODEL.IM_NF(1, 1), 0);
        EXPECT_EQ(numerator_lags(1), extra == 4 ? std::vector<int32_t>({0, 1}) : std::vector<int32_t>({0}));
    }
}

// Differencing adopted from the prewhitening models: the output's own differencing becomes the
// model's (so no constant), and every input, stochastic or regression, takes the output's, in its
// prewhitening model as well: an undifferenced stochastic input beside a differenced output
// would fit the output's changes with the input's level. Without output differencing an input
// differenced by its own model enters the model undifferenced too (a differenced input would fit
// the output's level with its changes), and keeps its own difference in its prewhitening filter.
TEST_F(TransferIdentificationTest, AdoptedDifferencing) {
    const std::vector<double> x = series("tfa_x"), y = series("tfa_y");
    std::vector<double> promo(x.size(), 0.0);
    for (std::size_t t = 5; t < x.size(); t += 12) promo[t] = 1.0;
    data({x, promo}, {2, 1}, {"X", "PROMO"}, y);
    ar1_filter(1, 0.5);
    IPMODEL.IP_ND(3) = 1;
    IPMODEL.IP_DLAG(1, 3) = 1;
    bjtfid();
    ASSERT_EQ(IER, 0);
    const ImmodelRecord& m = IMMODEL;
    EXPECT_EQ(m.IM_ND(3), 1);
    EXPECT_EQ(m.IM_DLAG(1, 3), 1);
    EXPECT_EQ(m.ICONST, 0);
    EXPECT_EQ(m.CONVAL, 0.0);
    for (int32_t k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(m.IM_ND(k), 1);
        EXPECT_EQ(m.IM_DLAG(1, k), 1);
        EXPECT_EQ(IPMODEL.IP_ND(k), 1);
        EXPECT_EQ(IPMODEL.IP_DLAG(1, k), 1);
    }

    SetUp();
    data({x, promo}, {2, 1}, {"X", "PROMO"}, y);
    ar1_filter(1, 0.5);
    IPMODEL.IP_ND(1) = 1;
    IPMODEL.IP_DLAG(1, 1) = 12;
    bjtfid();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(m.IM_ND(3), 0);
    EXPECT_EQ(m.IM_ND(1), 0);
    EXPECT_EQ(m.IM_ND(2), 0);
    EXPECT_EQ(IPMODEL.IP_ND(1), 1);
    EXPECT_EQ(IPMODEL.IP_DLAG(1, 1), 12);
}

// An event input (type 3) beside a stochastic one is prewhitened, so its variance is that of
// its values and the stochastic input keeps its identified delay. Left out of the filtering,
// its variance stays 0 and every input falls back to a single weight 0.1 without constant.
TEST_F(TransferIdentificationTest, EventInputDoesNotCancelTheIdentification) {
    const std::vector<double> x = series("tfa_x"), y = series("tfa_y");
    std::vector<double> event(x.size(), 0.0);
    for (std::size_t t = 10; t < x.size(); t += 23) event[t] = 1.0;
    data({x, event}, {2, 3}, {"X", "EVENT"}, y);
    ar1_filter(1, 0.5);
    bjtfid();
    ASSERT_EQ(IER, 0);
    EXPECT_GT(vx[1], 0.01);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    EXPECT_EQ(IMMODEL.IM_NF(1, 1), 0);
    EXPECT_EQ(numerator_lags(1).front(), 2);
    // Its correlations stay uncomputed.
    for (int32_t lag = 0; lag < 4; ++lag) EXPECT_EQ(ccf_at(2, lag), 0.0);
}

// Diagnostic checking's call: the input and the residuals (after the observations the model
// loses) prewhitened by the input's model, correlated over the observations both filters
// leave. R (the residuals r of observations 4..144 stand for the noise of TF-A):
//   r <- y[4:144] - 10 - 2 * x[2:142]; rf <- stats::filter(r, c(1, -0.5), sides = 1)[-1]
//   xf <- stats::filter(x, c(1, -0.5), sides = 1)[5:144]
//   c <- ccf(rf, xf, lag.max = 3, plot = FALSE); c$acf[c$lag >= 0]
TEST_F(TransferIdentificationTest, ResidualCorrelationsOfDiagnosticChecking) {
    const std::vector<double> x = series("tfa_x"), y = series("tfa_y");
    data({x}, {2}, {"X"}, y);
    ar1_filter(1, 0.5);
    const int32_t nob = DATSET.NOB, lost = 3;
    for (int32_t t = 1; t <= nob; ++t) YW(t) = t > lost ? y[t - 1] - 10.0 - 2.0 * x[t - 3] : -99.0;
    std::vector<double> v(4, 0.0), c(4, 0.0), se(4, 0.0), r(4, 0.0), rse(4, 0.0);
    const auto view = [](std::vector<double>& a, long at) { return FVec<double>(a.data() + at, 1); };
    const auto all = [](std::vector<double>& a) { return FVec<double>(a.data(), static_cast<long>(a.size())); };
    int32_t offset = lost, n = 0, ok = 0;
    IDTFS(IDTFS_RESIDUALS, 0, 1, 1, 4, offset, n,
          {.MX = view(v, 0), .VX = view(v, 1), .MY = view(v, 2), .VY = view(v, 3), .CCF = all(c), .CCFSE = all(se),
           .RCCF = all(r), .RCCFSE = all(rse)},
          ok);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(n, nob - lost - 1);
    const double ref[4] = {0.0921350832, -0.0265905363, 0.0993619168, -0.0005068961};
    for (int32_t lag = 0; lag < 4; ++lag) EXPECT_NEAR(c[lag], ref[lag], 1e-9) << lag;
    // The residuals the caller keeps are left as they were.
    EXPECT_EQ(YW(1), -99.0);
    EXPECT_NEAR(YW(nob), y[nob - 1] - 10.0 - 2.0 * x[nob - 3], 1e-12);
}

// The screening's entry: the lag count from the length and periodicity, prewhitening by the
// mean only, and nothing adopted: the data matrix keeps what the screening put there and the
// input's differencing is not taken over.
TEST_F(TransferIdentificationTest, ScreeningEntryAdoptsNothing) {
    const std::vector<double> x = series("tfa_x"), y = series("tfa_y");
    data({x}, {2}, {"X"}, y);
    ar1_filter(1, 0.5);
    IPMODEL.IP_ND(1) = 1;
    IPMODEL.IP_DLAG(1, 1) = 1;
    for (int32_t t = 1; t <= DATSET.NOB; ++t) DATVAL.X(t, 1) = 7.0;
    int32_t K = 0;
    IDTF(K);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(K, 4);  // 12 lags (0.3 x 144 is more) lowered to MAXLAG + 1 for monthly data
    EXPECT_EQ(IPMODEL.IP_NF(1, 1), 0);
    EXPECT_NEAR(IPMODEL.IP_CONST(1), -0.2173970401, 1e-9);  // R: mean(x)
    EXPECT_EQ(IMMODEL.IM_ND(1), 0);
    EXPECT_EQ(DATVAL.X(1, 1), 7.0);
    // The correlations (laid out after the four one-value partitions, 12 lags per input) are
    // those of the series about their means. R: r <- ccf(y, x, lag.max = 3); r$acf[r$lag >= 0]
    const double raw[4] = {0.3502564840, 0.5952305205, 0.9756272501, 0.5946786678};
    for (int32_t lag = 0; lag < 4; ++lag) EXPECT_NEAR(RWORK(4 + lag + 1), raw[lag], 1e-9) << lag;

    struct LagCase {
        int32_t nob, iperd, k;
    };
    for (const LagCase& c : {LagCase{20, 12, 6}, LagCase{8, 12, 2}, LagCase{40, 1, 10}, LagCase{40, 4, 9},
                             LagCase{3, 12, 1}}) {
        SetUp();
        std::vector<double> a(c.nob), b(c.nob);
        for (int32_t t = 0; t < c.nob; ++t) a[t] = std::sin(t), b[t] = std::cos(0.7 * t);
        data({a}, {2}, {"X"}, b);
        DATSET.IPERD = c.iperd;
        int32_t got = 0;
        IDTF(got);
        const int32_t maxlag = c.iperd == 12 ? 3 : 12;
        EXPECT_EQ(got, std::min(c.k, maxlag + 1)) << c.nob << " " << c.iperd;
    }
}

}  // namespace
}  // namespace qbx
