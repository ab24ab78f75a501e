// The estimation with power-transform search (BJEST) and the estimation stage (BJES): which
// power the search keeps and the series it leaves, the roads that switch the search or the
// estimation off, the pass counter and its cycle guard, and the deletion of inputs that
// cannot be estimated or break a sign rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "estimation/estimation_stage.h"
#include "estimation/power_search.h"
#include "estimation/residuals.h"
#include "foundation/notes.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;
using testing::write_file;

using testing::read_airline;

// Row `row` of the note table as a report line shows it, without trailing blanks.
std::string note_text(int32_t row) {
    std::string s(NOTETAB(row).str().substr(0, 80));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

using testing::count_of;

// A fixed linear congruential generator of uniforms on [-0.5, 0.5), the same on every platform.
struct Uniforms {
    uint32_t s;
    double next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / 16777216.0 - 0.5;
    }
};

class StageTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        RUNCTL.IEST = 1;
        RUNCTL.IEST2 = 1;
        RUNCTL.MAXIT = 4;
        RUNCTL.PCTPAR = static_cast<double>(0.001f);
        RUNCTL.IPREST = 1;
        RUNCTL.effect_report = 1;
        RUNCTL.NLAMB = 1;
        RUNCTL.ALAMB(1) = 1.0;
        RUNCTL.ALAMB(2) = 0.0;
        SERIESRUN.ESTPASS = 1;
        SERIESRUN.ESTPLIM = 100;
        SERIESRUN.DRVPASS = 1;
        MAKEBJ1B();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        RPTPAGE.IREPU = 14;
    }

    // Series k of the data set: its raw history (the search starts from it) and its column.
    static void series(int32_t k, const std::vector<double>& v, const char* name) {
        const int32_t nob = DATSET.NOB;
        for (int32_t t = 1; t <= nob; ++t) {
            DATVAL.XRAW((k - 1) * nob + t) = v[t - 1];
            DATVAL.X(t, k) = v[t - 1];
        }
        DATSET.SERNAM(k) = name;
    }

    // Slot k's airline model: (1 - B)(1 - B**12) and the factors (1 - tB)(1 - TB**12), t and T
    // starting at 0.1.
    static void airline_model(int32_t k) {
        ImmodelRecord& md = IMMODEL;
        md.IM_ND(k) = 2, md.IM_DLAG(1, k) = 1, md.IM_DLAG(2, k) = 12;
        md.IM_NF(2, k) = 2, md.IM_NPF(1, k) = 1, md.IM_NPF(2, k) = 1;
        md.IM_LAG(1, k) = 1, md.IM_PAR(1, k) = 0.1;
        md.IM_LAG(2, k) = 12, md.IM_PAR(2, k) = 0.1;
    }

    // Slot k's only factor: a denominator (group 1) or numerator (group 2) of one coefficient
    // at `lag`, starting at `start`.
    static void one_term_factor(int32_t group, int32_t k, int32_t lag, double start) {
        IMMODEL.IM_NF(group, k) = 1, IMMODEL.IM_NPF(1, k) = 1;
        IMMODEL.IM_LAG(1, k) = lag, IMMODEL.IM_PAR(1, k) = start;
    }

    // Input X and output Y, untransformed, with a constant starting at 1 and X's weight at lag 0
    // starting at WEIGHT.
    static void input_and_output(const std::vector<double>& x, const std::vector<double>& y, double weight) {
        DATSET.NSERIE = 2;
        DATSET.NOB = static_cast<int32_t>(y.size());
        series(1, x, "X");
        series(2, y, "Y");
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 1.0;
        one_term_factor(2, 1, 0, weight);
        IMMODEL.IM_PWR(1, 1) = IMMODEL.IM_PWR(2, 1) = 1.0;
    }

    // The airline series with the model (1 - B)(1 - B**12) y = (1 - tB)(1 - TB**12) a.
    static void airline() {
        const std::vector<double> y = read_airline();
        DATSET.NSERIE = 1;
        DATSET.NOB = static_cast<int32_t>(y.size());
        DATSET.IPERD = 12;
        series(1, y, "AIRLINE");
        airline_model(1);
        IMMODEL.IM_PWR(1, 1) = 1.0;
        CNTPAR();
    }

    // The records as a new test finds them, for the next case of a table.
    void restart() {
        reset_all_records();
        io_set_workdir(dir.path());
        SetUp();
    }

    void bjest(int32_t final_flag = 1, int32_t iwt = 0) {
        RunctlRecord& r = RUNCTL;
        ASSERT_TRUE(rwork_reserve(RW_PERTURB + static_cast<int64_t>(DATSET.NOB) * MAXTNP));
        BJEST(r.IEST, final_flag, r.PCTSS, r.PCTPAR, r.MAXIT, r.NLAMB, r.ALAMB.view(), n, np,
              {.B = RWORK.from(RW_BETA), .S = RWORK.from(RW_SE), .C = RWORK.from(RW_COV), .A = RWORK.from(RW_CORR),
               .D = RWORK.from(RW_SCALE), .G = RWORK.from(RW_GRAD), .H = RWORK.from(RW_STEP),
               .Z = RWORK.from(RW_PERTURB)},
              RWORK.from(RW_BEST), iwt, r.ITFID);
    }
    void bjes(int32_t kind = 7, int32_t iwt = 0) {
        int32_t out = 9;
        BJES(iwt, n, np, kind, out);
        EXPECT_EQ(out, kind == 16 || kind == 31 ? 9 : 0);
    }
    // The model's parameters counted, then the stage (kind 7) under necessity testing with at
    // most `maxit` iterations.
    void bjes_with_necessity(int32_t maxit) {
        CNTPAR();
        RUNCTL.INEC = 1;
        RUNCTL.MAXIT = maxit;
        bjes(7);
    }
    // One series Y, NAME, with a constant starting at CONVAL and an autoregressive factor of
    // lag 1 starting at AR (beside any differencing already set), searched over powers 1 and 0
    // without the final estimation.
    void search_without_final_estimation(const std::vector<double>& y, const char* name, double conval, double ar) {
        DATSET.NSERIE = 1;
        DATSET.NOB = static_cast<int32_t>(y.size());
        series(1, y, name);
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = conval;
        one_term_factor(1, 1, 1, ar);
        IMMODEL.IM_PWR(1, 1) = 1.0;
        CNTPAR();
        RUNCTL.NLAMB = 2;
        bjest(0);
    }
    // What the report received since the last look (the report goes on in a new file).
    std::string details() {
        const std::string name = io_unit_name(14);
        io_close(14);
        const std::string text = read_file(file(name));
        EXPECT_EQ(io_open(14, "REPORT" + std::to_string(++reports) + ".HTM"), IO_OK);
        return text;
    }
    int reports = 0;

    int32_t n = 0, np = 0;
};

// The search table's sums of squares, trial by trial.
std::vector<double> table_sums(const std::string& text) {
    std::vector<double> sums;
    std::istringstream in(text);
    std::string line;
    bool in_table = false;
    while (std::getline(in, line)) {
        if (line.find("BOX-COX:   TRIAL") != std::string::npos) {
            in_table = true;
            continue;
        }
        if (!in_table || line.empty()) continue;
        std::istringstream row(line);
        int trial = 0;
        double current = 0.0, previous = 0.0, power = 0.0;
        if (!(row >> trial >> current >> previous >> power)) break;
        sums.push_back(current);
    }
    return sums;
}

// The passengers' seasonal swing grows with their level: the log transform's normalised sum
// of squares is clearly below that of the raw series, so the search keeps the log, estimates
// the model on it in full and leaves the output column as log y.
TEST_F(StageTest, SearchKeepsTheLogOfTheAirlineSeries) {
    airline();
    RUNCTL.NLAMB = 2;
    bjest();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.NLAMB, 2);  // restored
    EXPECT_EQ(IMMODEL.IM_PWR(1, 1), 0.0);
    const std::vector<double> y = read_airline();
    for (int t = 1; t <= 144; ++t) ASSERT_DOUBLE_EQ(DATVAL.X(t, 1), std::log(y[t - 1])) << t;
    // The full estimation on the log: the estimates are those of the airline model.
    EXPECT_NEAR(IMMODEL.IM_PAR(1, 1), 0.3772, 0.03);
    EXPECT_NEAR(IMMODEL.IM_PAR(2, 1), 0.5724, 0.03);
    EXPECT_GT(IMMODEL.IM_SE(1, 1), 0.0);
    EXPECT_EQ(IAAPTR, 14);
    EXPECT_EQ(n, 131);
    EXPECT_EQ(np, 2);
    EXPECT_GT(RSQOUT.R, 0.0);  // the statistics of the final model
    const std::string text = details();
    const std::vector<double> sums = table_sums(text);
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_LT(sums[1], 0.99 * sums[0]);
    // 88-column lines, the text from column 20 (the table of powers from column 28).
    EXPECT_NE(text.find("\n                   THE OPTIMAL TRANSFORM TO DECOUPLE THE FIRST AND" +
                        std::string(22, ' ') + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("SECOND MOMENT (POWER TRANSFORM/BOX-COX TEST) IS =        0.00"),
              std::string::npos);
    EXPECT_NE(text.find("\n" + std::string(27, ' ') + "    - .5  =  RECIPROCAL SQUARE ROOT "),
              std::string::npos);
}

// A series whose noise does not grow with its level: the log gains less than 1 percent, so
// power 1 stays and the output column keeps its raw values. Without a final estimation the
// search only stores its choice.
TEST_F(StageTest, SearchKeepsThePowerOneWhenTheLogGainsTooLittle) {
    std::vector<double> y(120);
    double e = 0.0;
    Uniforms u{12345u};
    for (int t = 0; t < 120; ++t) {
        e = 0.5 * e + u.next();
        y[t] = 50.0 + 0.3 * t + e;  // trending level, constant noise
    }
    IMMODEL.IM_ND(1) = 1, IMMODEL.IM_DLAG(1, 1) = 1;
    search_without_final_estimation(y, "LEVEL", 0.1, 0.1);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_PWR(1, 1), 1.0);
    const std::vector<double> sums = table_sums(details());
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_GE(sums[1], 0.99 * sums[0]);
    for (int t = 1; t <= 120; ++t) ASSERT_EQ(DATVAL.X(t, 1), y[t - 1]);
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), 0.0);  // nothing written back without the final estimation
}

// y = 100 exp(0.02 z), z an AR(1): the log is the exact model, but with so little spread the
// raw series fits almost as well. The log's normalised sum of squares is smaller, yet not
// below 0.99 times the raw one, so power 1 stays.
TEST_F(StageTest, SearchWantsTheLogClearlyBetter) {
    std::vector<double> y(200);
    double z = 0.0;
    Uniforms u{4242u};
    for (int t = -50; t < 200; ++t) {
        z = 0.7 * z + u.next();
        if (t >= 0) y[t] = 100.0 * std::exp(0.02 * z);
    }
    search_without_final_estimation(y, "CLOSE", 1.0, 0.5);
    ASSERT_EQ(IER, 0);
    const std::vector<double> sums = table_sums(details());
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_LT(sums[1], sums[0]);
    EXPECT_GE(sums[1], 0.99 * sums[0]);
    EXPECT_EQ(IMMODEL.IM_PWR(1, 1), 1.0);
}

// y = exp(4 + 0.03 x + N), N = (1 - 0.5B) a: the log wins the search, and its final estimation
// must end where its trial did. The trial fitted the normalised log, g log y (g the geometric
// mean, about 55), where the weight is about 0.03 g; the final estimation fits log y itself
// and starts from the trial's estimates carried to it (the weight over g), so that it ends at
// the weight of the log, 0.03, with the moving average near 0.5 and the fit of the trial.
TEST_F(StageTest, TheChosenPowersFinalEstimationStartsInItsOwnMetric) {
    constexpr int kNob = 150;
    std::vector<double> x(kNob), y(kNob);
    Uniforms u{2024u};
    double a1 = 0.0;
    for (int t = 0; t < kNob; ++t) {
        const double a = 0.1 * u.next();
        x[t] = 10.0 * std::sin(0.21 * t) + 6.0 * std::cos(0.9 * t);
        y[t] = std::exp(4.0 + 0.03 * x[t] + a - 0.5 * a1);
        a1 = a;
    }
    input_and_output(x, y, 1.0);
    one_term_factor(2, 2, 1, 0.1);
    ImmodelRecord& md = IMMODEL;
    CNTPAR();
    RUNCTL.NLAMB = 2;
    RUNCTL.MAXIT = 30;
    bjest();
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(md.IM_PWR(2, 1), 0.0) << details();
    EXPECT_NEAR(md.IM_PAR(1, 1), 0.03, 0.001);
    EXPECT_NEAR(md.IM_PAR(1, 2), 0.5, 0.1);
    EXPECT_NEAR(md.CONVAL, 4.0, 0.01);
    EXPECT_GT(RSQOUT.R, 0.9);
}

// Every road that switches the search off estimates once with the model's own power: no
// table, no choice report, the list count restored.
TEST_F(StageTest, SearchIsOffOnTheRoadsThatForbidIt) {
    struct Road {
        const char* name;
        void (*prepare)();
    };
    const Road roads[] = {
        {"detection before the first estimation", [] { RUNCTL.IDSUF = 1, SERIESRUN.DRVPASS = 0; }},
        {"baseline run", [] { RUNCTL.DOITAFLAG = 1; }},
        {"default run", [] { RUNCTL.IDEFRUN = 1; }},
        {"PALUNEK switch", [] { ITRIGGER(SW_PALUNEK) = 1; }},
        {"intermittent demand", [] { RUNCTL.INTERM = 1; }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        restart();
        airline();
        RUNCTL.NLAMB = 2;
        road.prepare();
        bjest();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(RUNCTL.NLAMB, 2);
        EXPECT_EQ(IMMODEL.IM_PWR(1, 1), 1.0);
        EXPECT_GT(IMMODEL.IM_SE(1, 1), 0.0);
        const std::string text = details();
        EXPECT_EQ(text.find("BOX-COX:"), std::string::npos);
        EXPECT_EQ(text.find("THE OPTIMAL TRANSFORM"), std::string::npos);
    }
}

// Equal weights change the scale of the sums of squares, not the estimates: the start
// residuals are weighted like the trials', so the first step is judged fairly.
TEST_F(StageTest, EqualWeightsGiveTheUnweightedEstimates) {
    airline();
    bjest();
    ASSERT_EQ(IER, 0);
    const double theta = IMMODEL.IM_PAR(1, 1), seasonal = IMMODEL.IM_PAR(2, 1);
    airline();
    for (int t = 1; t <= 144; ++t) TSAYRES.WEIGHT(t) = 2.0;
    bjest(1, 1);
    ASSERT_EQ(IER, 0);
    EXPECT_NEAR(IMMODEL.IM_PAR(1, 1), theta, 1e-9);
    EXPECT_NEAR(IMMODEL.IM_PAR(2, 1), seasonal, 1e-9);
}

// When the estimation ends before its covariance step (here: the statistics page's skip
// flag), the residuals left in YW are those of the estimates, weighted once.
TEST_F(StageTest, WeightedResidualsAreWeightedOnce) {
    airline();
    std::vector<double> e(144);
    int32_t n0 = 0, np0 = 0;
    EFFIT(0, RWORK.from(RW_BETA), RWORK.from(RW_SE), 1, FVec<double>(e.data(), 144), n0, np0);
    ASSERT_EQ(IER, 0);
    for (int t = 1; t <= 144; ++t) TSAYRES.WEIGHT(t) = 2.0;
    ESTSKIP = 1;
    bjest(1, 1);
    ASSERT_EQ(IER, 0);
    for (int t = 14; t <= 144; ++t) ASSERT_DOUBLE_EQ(YW(t), 2.0 * e[t - 1]) << t;
}

// An estimation under the weights of a change of variance leaves the statistics of the model
// it returns, from its residuals with the weights taken out (those the host receives), also
// though the statistics block shows nothing under the weights.
TEST_F(StageTest, WeightedEstimationLeavesTheStatisticsOfItsModel) {
    airline();
    const std::vector<double> y = read_airline();
    for (int t = 1; t <= 144; ++t) TSAYRES.WEIGHT(t) = t <= 72 ? 1.0 : 0.5;
    TSAYRES.GLSFLAG = 1;
    RSQOUT.R = RSQOUT.VARRES = RSQOUT.ASOS = -7.0;
    RSQOUT.IDFRES = -7;
    bjest(1, 1);
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(MSEXOUT.MLOST, 13);
    double sos = 0.0, mean = 0.0, sst = 0.0;
    for (int t = 14; t <= 144; ++t) {
        const double e = YW(t) / TSAYRES.WEIGHT(t);
        sos += e * e;
        mean += y[t - 1];
    }
    mean /= 131;
    for (int t = 14; t <= 144; ++t) sst += (y[t - 1] - mean) * (y[t - 1] - mean);
    EXPECT_EQ(RSQOUT.IDFRES, 131 - RSQOUT.NPMOD);
    EXPECT_NEAR(RSQOUT.ASOS, sos, 1e-9 * sos);
    EXPECT_NEAR(RSQOUT.VARRES, sos / (131 - RSQOUT.NPMOD), 1e-9 * sos);
    EXPECT_NEAR(RSQOUT.R, 1.0 - sos / sst, 1e-12);
}

// More parameters than the estimation holds: the note rows 76-77 and code 66, from the stage.
TEST_F(StageTest, TooManyParametersPrintTheirNote) {
    DATSET.NSERIE = 3;
    DATSET.NOB = 200;
    std::vector<double> v(200);
    for (int k = 1; k <= 3; ++k) {
        for (int t = 0; t < 200; ++t) v[t] = std::sin(0.1 * k * t) + 2.0;
        series(k, v, k == 3 ? "Y" : (k == 1 ? "A" : "B"));
        IMMODEL.IM_NF(k == 3 ? 1 : 2, k) = 1;
        IMMODEL.IM_NPF(1, k) = 51;
        for (int u = 1; u <= 51; ++u) IMMODEL.IM_LAG(u, k) = u, IMMODEL.IM_PAR(u, k) = 0.01;
        IMMODEL.IM_PWR(k, 1) = 1.0;
    }
    CNTPAR();
    ASSERT_EQ(RSQOUT.NPMOD, 153);
    bjes(7);
    EXPECT_EQ(IER, 66);
    const std::string text = details();
    EXPECT_NE(text.find(note_text(76)), std::string::npos);
    EXPECT_NE(text.find(note_text(77)), std::string::npos);
}

// A list of one power other than 1, with the model at power 1: the power is applied and the
// model estimated twice (a search trial, then in full), without the choice report.
TEST_F(StageTest, OnePowerInTheListIsAppliedWithoutReport) {
    airline();
    RUNCTL.NLAMB = 1;
    RUNCTL.ALAMB(1) = 0.0;
    bjest();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_PWR(1, 1), 0.0);
    EXPECT_NEAR(DATVAL.X(1, 1), std::log(112.0), 1e-12);
    EXPECT_NEAR(IMMODEL.IM_PAR(1, 1), 0.3772, 0.03);
    EXPECT_EQ(details().find("THE OPTIMAL TRANSFORM"), std::string::npos);
}

// Values the search cannot use: a mean above 600 prints its note and estimates raw; a value
// that is not positive prints the note rows 1-3 and sets the power to 1.
TEST_F(StageTest, SearchRefusesLargeAndNonPositiveSeries) {
    airline();
    std::vector<double> y = read_airline();
    for (double& v : y) v *= 10.0;  // mean about 2800
    series(1, y, "AIRLINE");
    RUNCTL.NLAMB = 2;
    bjest();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_PWR(1, 1), 1.0);
    EXPECT_EQ(DATVAL.X(5, 1), y[4]);
    std::string text = details();
    EXPECT_NE(text.find("\n THE VALUES ARE TOO LARGE TO TEST FOR A POWER TRANSFORM. PLEASE SCALE "
                        "YOUR DATA.\n\n"),
              std::string::npos);

    airline();
    y = read_airline();
    y[10] = -1.0;
    series(1, y, "AIRLINE");
    IMMODEL.IM_PWR(1, 1) = 0.0;  // a power to apply
    RUNCTL.NLAMB = 2;
    bjest();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_PWR(1, 1), 1.0);
    EXPECT_EQ(DATVAL.X(11, 1), -1.0);
    text = details();
    EXPECT_NE(text.find(note_text(1)), std::string::npos);
    EXPECT_NE(text.find(note_text(3)), std::string::npos);
    EXPECT_EQ(text.find("BOX-COX:   TRIAL"), std::string::npos);
}

// Estimation switched off: nothing is estimated, yet the data matrix is back at its raw values.
TEST_F(StageTest, NoEstimationStillRestoresTheRawValues) {
    airline();
    for (int t = 1; t <= 144; ++t) DATVAL.X(t, 1) = -7.0;
    RUNCTL.IEST = 0;
    RUNCTL.NLAMB = 2;
    bjest();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(RUNCTL.NLAMB, 2);
    EXPECT_EQ(DATVAL.X(1, 1), 112.0);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 0.1);
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), 0.0);
}

// More parameters than residuals: an error without automatic identification; with it the
// estimation is switched off, the residuals cleared and the note rows 36-39 printed.
TEST_F(StageTest, MoreParametersThanResiduals) {
    for (int32_t itfid : {0, 1}) {
        SCOPED_TRACE(itfid);
        restart();
        DATSET.NSERIE = 1;
        DATSET.NOB = 6;
        series(1, {1, 2, 3, 4, 5, 7}, "SHORT");
        IMMODEL.IM_NF(1, 1) = 1, IMMODEL.IM_NPF(1, 1) = 4;
        for (int u = 1; u <= 4; ++u) IMMODEL.IM_LAG(u, 1) = u, IMMODEL.IM_PAR(u, 1) = 0.1;
        IMMODEL.IM_PWR(1, 1) = 1.0;
        CNTPAR();
        RUNCTL.ITFID = itfid;
        bjest();
        if (itfid == 0) {
            EXPECT_EQ(IER, 2210);
            EXPECT_EQ(RUNCTL.IEST, 1);
        } else {
            EXPECT_EQ(IER, 0);
            EXPECT_EQ(RUNCTL.IEST, 0);
            EXPECT_EQ(RUNCTL.ITFID, 0);
            for (int t = 1; t <= 6; ++t) EXPECT_EQ(YW(t), 0.0);
            const std::string text = details();
            for (int row = 36; row <= 39; ++row) {
                if (!note_text(row).empty()) {
                    EXPECT_NE(text.find(note_text(row)), std::string::npos) << row;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The estimation stage

TEST_F(StageTest, StageEstimatesAndPrintsItsBanner) {
    airline();
    RUNCTL.NLAMB = 1;
    bjes(7);
    ASSERT_EQ(IER, 0);
    EXPECT_GT(IMMODEL.IM_SE(1, 1), 0.0);  // estimated in full, on the raw values
    EXPECT_EQ(SERIESRUN.ESTPASS, 2);
    bjes(12);
    const std::string text = details();
    // The kind in columns 13-16, the stage calls in 18-22, the pass in 27-30.
    EXPECT_NE(text.find("\nMODEL STAGE:   7     1EST    1\n\n"), std::string::npos);
    EXPECT_NE(text.find("\nMODEL STAGE:  12     2EST    2\n\n"), std::string::npos);
    // Kinds 16 and 31 do nothing at all.
    bjes(16);
    bjes(31);
    EXPECT_EQ(SERIESRUN.ESTPASS, 3);
    EXPECT_EQ(count_of(details(), "MODEL STAGE:"), 0);
}

// Estimation is skipped for the stop file (IER 21) and without iterations; a model too large
// for the sample sets the R-squared sentinel.
TEST_F(StageTest, StageSkipsOrRefusesEstimation) {
    airline();
    write_file(file("KILLFREE.KVP"), "");
    stop_file_reset();
    bjes();
    EXPECT_EQ(IER, 21);
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), 0.0);
    std::remove(file("KILLFREE.KVP").c_str());
    stop_file_reset();

    IER = 0;
    RUNCTL.MAXIT = 0;
    bjes();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), 0.0);

    RUNCTL.MAXIT = 4;
    IAAPTR = 144;  // 144 - 144 - 2 < 0
    bjes();
    EXPECT_EQ(RSQOUT.R, 1e30);
    EXPECT_EQ(IMMODEL.IM_SE(1, 1), 0.0);
}

// The cycle guard stops the series' passes when a model comes back after another one: from
// the fifth pass on, an equal signature with equal R-squared among the last five passes, with
// a different model between them. The same model estimated again right away (one stage after
// another re-estimating an unchanged model) is no cycle, however often: only the pass limit
// ends that. Weighted estimation knows no cycles, only the pass limit.
TEST_F(StageTest, ModelThatComesBackStopsThePasses) {
    // The airline model without its seasonal factor: another structure.
    const auto drop_seasonal = [] {
        IMMODEL.IM_NF(2, 1) = 1;
        CNTPAR();
    };
    // The airline model again, from the estimates it had.
    double theta1 = 0.0, theta12 = 0.0;
    const auto restore_seasonal = [&] {
        IMMODEL.IM_NF(2, 1) = 2, IMMODEL.IM_NPF(2, 1) = 1, IMMODEL.IM_LAG(2, 1) = 12;
        IMMODEL.IM_PAR(1, 1) = theta1, IMMODEL.IM_PAR(2, 1) = theta12;
        CNTPAR();
    };
    airline();
    for (int call = 1; call <= 8; ++call) bjes();
    EXPECT_EQ(SERIESRUN.ESTPASS, 9) << "an unchanged model estimated again is no cycle";
    theta1 = IMMODEL.IM_PAR(1, 1), theta12 = IMMODEL.IM_PAR(2, 1);
    drop_seasonal();
    bjes();
    EXPECT_EQ(SERIESRUN.ESTPASS, 10);
    restore_seasonal();
    bjes();  // A ... A, B, A: the model came back
    EXPECT_EQ(SERIESRUN.ESTPASS, 1001);
    bjes();
    EXPECT_EQ(SERIESRUN.ESTPASS, 1002);  // above the limit: later passes return at the count

    // A model that came back before the guard looks (A, B, A in passes 2-4) and is then
    // estimated again: the repeat does not hide the return.
    SERIESRUN.ESTPASS = 1;
    clear_estimation_passes();
    bjes();
    theta1 = IMMODEL.IM_PAR(1, 1), theta12 = IMMODEL.IM_PAR(2, 1);
    drop_seasonal();
    bjes();
    restore_seasonal();
    bjes();
    EXPECT_EQ(SERIESRUN.ESTPASS, 4);
    bjes();
    EXPECT_EQ(SERIESRUN.ESTPASS, 1001);

    SERIESRUN.ESTPASS = 1;
    SERIESRUN.ESTPLIM = 6;
    clear_estimation_passes();
    for (int call = 1; call <= 5; ++call) bjes(7, 1);
    EXPECT_EQ(SERIESRUN.ESTPASS, 6);
    bjes(7, 1);
    EXPECT_EQ(SERIESRUN.ESTPASS, 7);  // above the limit: the pass returns at once
}

// Two inputs with no measurable effect (zeros, or constants that the model's differencing makes
// zeros) have coefficients that stay at one start value, set in each input's units, without
// standard errors, so under necessity testing both are deleted, the last first, and the
// output is estimated alone; inputs in other units than each other (1e6 and 1e-3) are told by
// their starts in their own units. The model printer that ends every estimation would show
// those standard errors as 0.1 and keep them so in the model (the revision stages then find
// the inputs by that value); "TWEXO.KVP" keeps it silent and leaves them alone, so the stage's
// own rule is seen here.
TEST_F(StageTest, InputsThatCannotBeEstimatedAreDeleted) {
    for (const auto& [level_a, level_b] : {std::pair{0.0, 0.0}, std::pair{1e6, 1e-3}}) {
        SCOPED_TRACE(level_a);
        SetUp();
        write_file(file("TWEXO.KVP"), "");
        airline();
        const std::vector<double> y = read_airline();
        DATSET.NSERIE = 3;
        series(1, std::vector<double>(144, level_a), "ZERO_A");
        series(2, std::vector<double>(144, level_b), "ZERO_B");
        series(3, y, "AIRLINE");
        ImmodelRecord& md = IMMODEL;
        airline_model(3);
        md.IM_PWR(3, 1) = 1.0;
        for (int k = 1; k <= 2; ++k) {
            md.IM_PWR(k, 1) = 1.0;
            md.IM_ND(k) = 2, md.IM_DLAG(1, k) = 1, md.IM_DLAG(2, k) = 12;
            one_term_factor(2, k, 0, 0.5 * input_coefficient_units(k));
        }
        bjes_with_necessity(4);
        EXPECT_EQ(DATSET.NSERIE, 1);
        EXPECT_EQ(DATSET.SERNAM(1).trim(), "AIRLINE");
        EXPECT_EQ(IER, 0);
        EXPECT_GT(IMMODEL.IM_SE(1, 1), 0.0);
        const std::string text = details();
        const size_t b = text.find(" (X2>DELETING ZERO_B                   NOT-ESTIMABLE");
        const size_t a = text.find(" (X2>DELETING ZERO_A                   NOT-ESTIMABLE");
        ASSERT_NE(b, std::string::npos);
        ASSERT_NE(a, std::string::npos);
        EXPECT_LT(b, a);
    }
}

// The constant a new difference calls for starts in the output's units, unless an input that
// the difference makes a constant other than 0 (a differenced time trend) already is that
// effect: then it starts at nothing. A series of zeros, or a constant input (zeros once
// differenced), is no such twin.
TEST_F(StageTest, ConstantOfANewDifferenceStartsBesideItsTwinAtNothing) {
    struct Case {
        const char* what;
        double slope, level;
        double start;  // over the output's units ratio
    };
    for (const Case& c : {Case{"time trend", 1.0, 0.0, 0.0}, Case{"zeros", 0.0, 0.0, 0.05},
                          Case{"constant", 0.0, 7.0, 0.05}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        airline();
        const std::vector<double> y = read_airline();
        DATSET.NSERIE = 2;
        std::vector<double> x(144);
        for (int t = 1; t <= 144; ++t) x[t - 1] = c.level + c.slope * t;
        series(1, x, "INPUT");
        series(2, y, "AIRLINE");
        for (int k = 1; k <= 2; ++k) {
            IMMODEL.IM_PWR(k, 1) = 1.0;
            IMMODEL.IM_ND(k) = 1, IMMODEL.IM_DLAG(1, k) = 1;
        }
        EXPECT_DOUBLE_EQ(differenced_constant_start(0.05), c.start * output_units_ratio());
    }
}

// A time trend differenced as the output is, (1 - B) TIME = 1, is the model's constant over
// again: the estimation leaves its coefficient dependent (standard error 1e20) beside the
// constant. The constant goes, the trend's coefficient is estimated alone and the parameters
// count once. With white noise the least-squares slope of (1 - B) y = w + a is the mean of the
// differences, (y(n) - y(1)) / (n - 1).
TEST_F(StageTest, ATrendTheDifferencingMakesAConstantReplacesTheConstant) {
    write_file(file("TWEXO.KVP"), "");
    constexpr int kNob = 60;
    DATSET.NSERIE = 2;
    DATSET.NOB = kNob;
    DATSET.IPERD = 4;
    std::vector<double> time(kNob), y(kNob);
    Uniforms u{4242u};
    for (int t = 0; t < kNob; ++t) {
        time[t] = t + 1;
        y[t] = 500.0 + 7.0 * (t + 1) + 6.0 * u.next();
    }
    series(1, time, "TIME");
    series(2, y, "SALES");
    ImmodelRecord& md = IMMODEL;
    md.ICONST = 1;
    md.CONVAL = 1.0;
    for (int k = 1; k <= 2; ++k) md.IM_ND(k) = 1, md.IM_DLAG(1, k) = 1, md.IM_PWR(k, 1) = 1.0;
    one_term_factor(2, 1, 0, 5.0);
    bjes_with_necessity(10);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(md.ICONST, 0);
    EXPECT_EQ(DATSET.NSERIE, 2);
    EXPECT_EQ(np, 1);
    EXPECT_NEAR(md.IM_PAR(1, 1), (y[kNob - 1] - y[0]) / (kNob - 1), 1e-4);
    EXPECT_LT(md.IM_SE(1, 1), 1.0);
}

// An input of zeros beside an input with a clear effect: the zero input's coefficient stays
// at its start value with the floor standard error, the other input is estimated, and since
// their first coefficients differ neither is taken for not estimable ("TWEXO.KVP" keeps the
// model printer from raising that floor to 0.1).
TEST_F(StageTest, InputWithoutEffectBesideAGoodOneIsKept) {
    write_file(file("TWEXO.KVP"), "");
    DATSET.NSERIE = 3;
    DATSET.NOB = 120;
    std::vector<double> zeros(120, 0.0), x(120), y(120);
    Uniforms u{777u};
    for (int t = 0; t < 120; ++t) {
        x[t] = std::sin(0.37 * t) + 0.5 * std::cos(1.3 * t);
        y[t] = 5.0 + 3.0 * x[t] + 0.1 * u.next();
    }
    series(1, zeros, "ZERO");
    series(2, x, "PRICE");
    series(3, y, "SALES");
    ImmodelRecord& md = IMMODEL;
    md.ICONST = 1;
    md.CONVAL = 1.0;
    for (int k = 1; k <= 2; ++k) one_term_factor(2, k, 0, 0.5);
    md.IM_PWR(1, 1) = md.IM_PWR(2, 1) = md.IM_PWR(3, 1) = 1.0;
    bjes_with_necessity(4);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NSERIE, 3);
    EXPECT_EQ(md.IM_PAR(1, 1), 0.5);
    // The standard error that stands in for none is 1e-6 in the weight's units: the output's
    // (near 5: a ratio of 0.05 to data near 100) per unit of an input of zeros.
    EXPECT_DOUBLE_EQ(md.IM_SE(1, 1), 1e-6 * output_units_ratio());
    EXPECT_NEAR(md.IM_PAR(1, 2), 3.0, 0.05);
    EXPECT_EQ(details().find("DELETING"), std::string::npos);
}

// An almost exact relation, y = 5 + 2 x + noise of 1e-4: the input's t is in the hundreds of
// thousands and its standard error far below 1e-6 of the output's units, which is an input
// that explains the output, not one that cannot be estimated: it stays, at its weight.
TEST_F(StageTest, AnAlmostExactRelationKeepsItsInput) {
    write_file(file("TWEXO.KVP"), "");
    constexpr int kNob = 80;
    std::vector<double> x(kNob), y(kNob);
    Uniforms u{4711u};
    for (int t = 0; t < kNob; ++t) {
        x[t] = 20.0 + 5.0 * std::sin(0.3 * t) + 2.0 * std::cos(1.1 * t);
        y[t] = 5.0 + 2.0 * x[t] + 2e-4 * u.next();
    }
    input_and_output(x, y, 0.5);
    ImmodelRecord& md = IMMODEL;
    bjes_with_necessity(20);
    EXPECT_EQ(IER, 0);
    ASSERT_EQ(DATSET.NSERIE, 2);
    EXPECT_NEAR(md.IM_PAR(1, 1), 2.0, 1e-5);
    EXPECT_GT(std::fabs(md.IM_PAR(1, 1) / md.IM_SE(1, 1)), 1e5);
    EXPECT_EQ(details().find("DELETING"), std::string::npos);
}

// Sign rules: a plain rule wants the sign of the input's effect, a rule with a value bounds it
// ("+" from above, "-" from below); a blank sign is no rule. The model is not estimated here
// (no iterations), so the effect is the start value 0.5.
TEST_F(StageTest, SignRulesDeleteInputsThatContradictThem) {
    struct Case {
        const char* name;
        int32_t sw;
        const char* file;
        const char* record;
        bool deleted;
        const char* tag;
    };
    const Case cases[] = {
        {"plus kept", 28, "LOGICAL.KVP", "PRICE                         +", false, ""},
        {"minus deletes", 28, "LOGICAL.KVP", "PRICE                         -", true, " (A3)DELETING "},
        {"blank is no rule", 28, "LOGICAL.KVP", "PRICE                          ", false, ""},
        {"longer record name matches", 28, "LOGICAL.KVP", "PRICEX                        -", true,
         " (A3)DELETING "},
        {"plus bound below the effect deletes", 63, "LOGICAL1.KVP",
         "PRICE                         +         0.4", true, " (A4)DELETING "},
        {"plus bound above the effect", 63, "LOGICAL1.KVP",
         "PRICE                         +         0.6", false, ""},
        {"minus bound below the effect", 63, "LOGICAL1.KVP",
         "PRICE                         -         0.4", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        airline();
        const std::vector<double> y = read_airline();
        DATSET.NSERIE = 2;
        std::vector<double> x(144);
        for (int t = 0; t < 144; ++t) x[t] = std::sin(0.3 * t);
        series(1, x, "PRICE");
        series(2, y, "AIRLINE");
        ImmodelRecord& md = IMMODEL;
        airline_model(2);
        md.IM_ND(1) = 0, md.IM_NF(2, 1) = 1, md.IM_NF(1, 1) = 0, md.IM_NPF(1, 1) = 1,
        md.IM_NPF(2, 1) = 0, md.IM_LAG(1, 1) = 0, md.IM_PAR(1, 1) = 0.5, md.IM_PAR(2, 1) = 0.0;
        md.IM_LAG(2, 1) = 0;
        md.IM_PWR(1, 1) = md.IM_PWR(2, 1) = 1.0;
        CNTPAR();
        IAAPTR = 14;
        RUNCTL.MAXIT = 0;
        ITRIGGER(c.sw) = 1;
        write_file(file(c.file), std::string(c.record) + "\n");
        bjes(12);
        EXPECT_EQ(DATSET.NSERIE, c.deleted ? 1 : 2);
        const std::string text = details();
        if (c.deleted) {
            EXPECT_NE(text.find(std::string(c.tag) + "PRICE                  ILLOGICAL "), std::string::npos);
        } else {
            EXPECT_EQ(text.find("DELETING"), std::string::npos);
        }
    }
}

// Set-up rules of the stage: a constant interval series loses the constant; a local-trend
// input turns NODIF on; NOARIMA strips the output's noise model under automatic identification.
TEST_F(StageTest, StageSetUpRules) {
    DATSET.NSERIE = 2;
    DATSET.NOB = 40;
    std::vector<double> interval(40, 3.0), y(40);
    for (int t = 0; t < 40; ++t) y[t] = 10.0 + std::cos(0.7 * t);
    series(1, interval, "INTERVAL");
    series(2, y, "DEMAND");
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 1.0;
    IMMODEL.IM_PWR(1, 1) = IMMODEL.IM_PWR(2, 1) = 1.0;
    CNTPAR();
    RUNCTL.MAXIT = 0;
    bjes(7);
    EXPECT_EQ(IMMODEL.ICONST, 0);
    EXPECT_EQ(ITRIGGER(SW_NODIF), 0);

    DATSET.SERNAM(1) = "I~T00012";
    IMMODEL.ICONST = 1;
    bjes(7);
    EXPECT_EQ(IMMODEL.ICONST, 1);  // kind 7, but series 1 is no longer the interval series
    EXPECT_EQ(ITRIGGER(SW_NODIF), 1);

    IMMODEL.IM_NF(1, 2) = 1, IMMODEL.IM_NPF(1, 2) = 1, IMMODEL.IM_LAG(1, 2) = 1;
    IMMODEL.IM_ND(2) = 1, IMMODEL.IM_DLAG(1, 2) = 1;
    ITRIGGER(SW_NOARIMA) = 1;
    RUNCTL.ITFID = 1;
    bjes(12);
    EXPECT_EQ(IMMODEL.IM_NF(1, 2), 0);
    EXPECT_EQ(IMMODEL.IM_ND(2), 0);
}

}  // namespace
}  // namespace qbx
