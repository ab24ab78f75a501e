// The intervention search: the winner of a pass and its test against an independent emulation,
// the cap on the number of events, the stop rules, the residuals handed back, the kinds the
// switch files turn off and the small settings files that cannot be read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "detection/detection.h"
#include "detection/search_settings.h"
#include "detection/trend_candidate.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "test_support.h"

namespace qbx {
namespace {

// One call of the search with its arguments as a detection pass hands them over. The event
// arrays hold ROOM entries.
struct SearchCall {
    std::vector<double> res;
    int32_t mode = SEARCH_FULL;
    int32_t iperd = 1;
    double alpha = 0.06;
    int32_t kinds[4] = {1, 1, 1, 0};
    int32_t maxout = 10;
    int32_t nev = -1;
    std::vector<int32_t> evpos, evkind, evperd;
    std::vector<double> evcoef, evprob, pattern, filtw;
    int32_t nst = 5, nst3 = 15;
    SearchOutcome out{.RESVAR = -1.0};

    SearchCall(std::vector<double> e, int32_t room = 40) : res(std::move(e)) {
        evpos.assign(room, -7);
        evkind.assign(room, -7);
        evperd.assign(room, -7);
        evcoef.assign(room, -7.0);
        evprob.assign(room, -7.0);
        pattern.assign(3 * res.size(), 0.0);
        filtw.assign(res.size(), 1.0);
    }
    void run() {
        const auto n = static_cast<int32_t>(res.size());
        BBFOUT(mode, FVec<double>(res.data(), n), n, iperd, 0, FVec<double>(filtw.data(), filtw.size()), alpha,
               FVec<int32_t>(kinds, 4),
               SearchEvents{.MAXOUT = maxout,
                            .NEV = nev,
                            .EVPOS = FVec<int32_t>(evpos.data(), evpos.size()),
                            .EVKIND = FVec<int32_t>(evkind.data(), evkind.size()),
                            .EVCOEF = FVec<double>(evcoef.data(), evcoef.size()),
                            .EVPROB = FVec<double>(evprob.data(), evprob.size()),
                            .EVPERD = FVec<int32_t>(evperd.data(), evperd.size())},
               FVec<double>(pattern.data(), pattern.size()), out, MAXTNP, nst, nst3);
    }
};

// Uniform values on (-1.73, 1.73) from a fixed 32-bit generator.
std::vector<double> uniform_noise(int n, uint32_t seed) {
    std::vector<double> e(n);
    for (auto& v : e) {
        seed = seed * 1664525u + 1013904223u;
        v = -1.73 + 3.46 * (seed >> 8) / 16777216.0;
    }
    return e;
}

double plain_ss_over_n(const std::vector<double>& e) {
    double s = 0.0;
    for (double v : e) s += v * v;
    return s / static_cast<double>(e.size());
}

class SearchTest : public testing::EngineTest {
protected:
    void SetUp() override {
        io_close_all();
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        stop_file_reset();
    }
    // A data set of one series of NOB observations and periodicity S; the model has NP
    // parameters.
    void data_set(int32_t nob, int32_t s, int32_t np = 1) {
        DATSET.NOB = nob;
        DATSET.NSERIE = 1;
        DATSET.IPERD = s;
        DATSET.SERNAM(1) = "Y";
        RSQOUT.NPMOD = np;
    }
    // Each case of a table starts in an empty directory.
    void TearDown() override {
        EngineTest::TearDown();
        for (const auto& f : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(f.path());
    }
    void put(const std::string& name, const std::string& text) { testing::write_file(file(name), text); }
};

// Residuals with a planted level shift (uniform noise, +3 from residual 31 of 60, annual).
// Values and the expected winner from an R emulation of one pass (pulses and level shifts,
// NST 5, NPMOD 1): set.seed(11); e <- runif(60, -1.73, 1.73); e[31:60] <- e[31:60] + 3;
// reduction |SXY B| over the windows, F = best / (2 V) of the adjusted residuals,
// pf(F, 1, 59, lower.tail = FALSE).
const std::vector<double> LEVEL_SHIFT = {
    -0.7707157119968906,  -1.7282066373294218,  0.036704970500431866, -1.6813942370610311,  -1.5061733728693798,
    1.5737783201225102,   -1.430724216401577,   -0.72668646830599748, 1.3172191380569713,   -1.3036719434382393,
    -1.1241092875413596,  -0.20500405963975932, 1.4088530885754151,   1.2146048595849424,   0.80959672488737855,
    0.25495259637013068,  -0.063091245810501295, -0.58608595909085115, -1.1844955387292431, -0.068736175275407652,
    -1.0251544223539533,  0.6240711610903964,   -0.47129342306870958, -0.51779459336306899, -1.5155199843319134,
    -0.058758583096787387, -0.34896423188038161, -1.6738975603040307, -1.2972119364934043,  -0.35240292931906869,
    3.0170149876968937,   2.4037705801427363,   2.6947574343997984,   1.9703490989981218,   4.0818319852929559,
    3.4914306757040321,   2.2279816424613816,   1.6283037847280504,   2.1557695303577931,   1.4701919629471376,
    2.1261972668161615,   2.013938851673156,    2.9781112175807358,   3.5309232528833672,   2.4084292860934511,
    4.2590518778935076,   3.4767530651018022,   1.3176808604365216,   3.1009102465119214,   4.1568961161514739,
    3.0098814952839166,   3.3382522489083932,   2.7425589454313739,   2.3502280846424402,   2.0378681981237605,
    2.8042547525465489,   2.6973333559418098,   4.0923308580322191,   1.8327998520806432,   3.3355625275429337};

// Monthly residuals with a planted seasonal pulse (+5 at 40, 52 and 64 of 72). From R:
// set.seed(12); e <- runif(72, -1.73, 1.73); e[c(40, 52, 64)] <- e[c(40, 52, 64)] + 5; the
// emulation of one pass over pulses, level shifts and seasonal pulses (s 12, NST 5, NPMOD 1).
const std::vector<double> SEASONAL_PULSE = {
    -1.4900112313171849,  1.099502187585458,    1.5314711939776315,   -0.79793870787601917, -1.144055493553169,
    -1.6127211462426931,  -1.1114038855116815,  0.49016216479241859,  -1.6508430076017975,  -1.7011960999574511,
    -0.37126769785303626, 1.0860267351428048,   -0.42818034440744679, -0.41238984432537107, -0.81338241342455153,
    -0.20990326521452518, -0.14667925670277326, 0.14084811337292202,  0.57325221143197247,  -1.3400616761343553,
    -0.97444960039574657, 0.99591376225929684,  -1.3914284829003736,  0.72601341302506617,  -0.97633227041456849,
    -0.80291516830679033, 0.016497113187797341, -1.0774892333196475,  -0.20957453532144421, 0.58757476371713002,
    -0.89654402017593382, 1.3606965393666179,   1.3243370986171068,   1.0866588606080039,   0.4610955444257705,
    1.5261629045335576,   0.67093352832831421,  1.1892097468860445,   -0.3991301678260788,  4.6233096143230794,
    0.30614713168703034,  0.10545218402519829,  1.6526201826659963,   -1.0461324001662433,  1.1910219161491842,
    -1.4012034005112946,  -0.41121752859093252, -1.5712409406155348,  -1.2019215171365067,  0.95052492639049868,
    -0.36473092021420594, 4.5208352941181511,   -0.2730284458678216,  -0.61584012576378888, 0.18047647423110913,
    1.6305784856108949,   0.20054270408581942,  0.25654140341095633,  0.48906464282423245,  1.1208634855644779,
    0.8644407139299437,   -0.22606318413279958, 1.6638065429031847,   5.193275886666961,    -0.71191604682710019,
    -1.1778170377667994,  -1.2379917415743693,  0.87201245110481995,  -0.50247363295406111, 0.91321071412879951,
    -0.64429339664522556, 0.74310939595103243};

// The annual Nile flow 1871-1970 less its mean.
std::vector<double> nile_less_mean() {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/nile.csv");
    std::vector<double> y;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) y.push_back(std::stod(line.substr(line.rfind(',') + 1)));
    double m = 0.0;
    for (double v : y) m += v;
    m /= static_cast<double>(y.size());
    for (double& v : y) v -= m;
    return y;
}

// The first accepted event of a pass agrees with the emulation: position (for a level shift
// the first residual of the new level), kind, coefficient and p-value.
TEST_F(SearchTest, FirstWinnerAgreesWithTheEmulation) {
    struct Case {
        const char* name;
        std::vector<double> e;
        int32_t s;
        int32_t kinds[3];
        int32_t kind, pos;
        double coef, p;
    };
    const Case cases[] = {
        {"planted level shift", LEVEL_SHIFT, 1, {1, 1, 0}, KIND_LEVEL, 31, 3.1717225233639277, 6.5997946724099767e-14},
        // R: e <- as.numeric(datasets::Nile); e <- e - mean(e); the same emulation. The level
        // shift at 1899 is the argmax over every pulse and level-shift candidate.
        {"Nile 1899", nile_less_mean(), 1, {1, 1, 0}, KIND_LEVEL, 29, -247.77777777777777, 1.1711602201322763e-08},
        {"seasonal pulse", SEASONAL_PULSE, 12, {1, 1, 1}, KIND_SEASONAL, 40, 4.7363167768896313,
         5.150431471970877e-07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_GE(c.e.size(), 60u);
        data_set(static_cast<int32_t>(c.e.size()), c.s);
        SearchCall call(c.e);
        call.iperd = c.s;
        for (int k = 0; k < 3; ++k) call.kinds[k] = c.kinds[k];
        call.run();
        ASSERT_EQ(IER, 0);
        ASSERT_GE(call.nev, 1);
        EXPECT_EQ(call.evkind[0], c.kind);
        EXPECT_EQ(call.evpos[0], c.pos);
        EXPECT_NEAR(call.evcoef[0], c.coef, 1e-9 * std::fabs(c.coef));
        EXPECT_NEAR(call.evprob[0], c.p, 1e-6 * c.p);
        EXPECT_EQ(call.evperd[0], c.kind == KIND_SEASONAL ? c.s : 0);
        EXPECT_EQ(call.out.ADJFLAG, 1);
        TearDown();
    }
}

// The cap: the caller's MAXOUT, lowered to int(0.65 x (150 - NPMOD)) computed in single
// precision (int(0.65f x 20) is 13, where double precision would give 12), and the room of the
// caller's event arrays. Twenty planted pulses of +8 in 160 values: the search stops at the cap
// exactly, and every event is a pulse at a planted time.
TEST_F(SearchTest, AcceptsNoMoreEventsThanTheCapAndTheArraysAllow) {
    struct Case {
        int32_t maxout, npmod, room;
        int32_t cap;  // the events accepted and MAXOUT on return
        int32_t nev;
    };
    const Case cases[] = {
        {20, 130, 40, 13, 13},  // the parameter room in single precision
        {5, 1, 40, 5, 5},       // the caller's cap
        {20, 150, 40, 0, 0},    // no room for parameters: nothing is accepted
        {10, 1, 3, 10, 3},      // arrays of three entries are never written past
    };
    std::vector<double> e = uniform_noise(160, 7);
    std::set<int32_t> planted;
    for (int j = 0; j < 20; ++j) {
        const int32_t t = 5 + 7 * j;
        planted.insert(t);
        e[t - 1] += 8.0 * 1.0;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "MAXOUT " << c.maxout << " NPMOD " << c.npmod << " room " << c.room);
        SetUp();
        data_set(160, 1, c.npmod);
        SearchCall call(e, c.room);
        call.kinds[0] = 1;
        call.kinds[1] = 0;
        call.kinds[2] = 0;
        call.maxout = c.maxout;
        call.run();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(call.maxout, c.cap);
        EXPECT_EQ(call.nev, c.nev);
        for (int32_t i = 0; i < call.nev; ++i) {
            EXPECT_EQ(call.evkind[i], KIND_PULSE);
            EXPECT_TRUE(planted.count(call.evpos[i])) << call.evpos[i];
        }
        TearDown();
    }
}

// The residuals handed back are adjusted for the accepted events only, and the residual
// variance is their plain sum of squares over n: a rejected winner's adjustment is not left in
// them, and a search that accepts nothing returns the residuals as they came.
TEST_F(SearchTest, ReturnsResidualsAdjustedForTheAcceptedEventsOnly) {
    for (double bump : {0.0, 9.0}) {
        SCOPED_TRACE(bump);
        SetUp();
        data_set(60, 1);
        std::vector<double> e = uniform_noise(60, 3);
        e[24] += bump;
        SearchCall call(e);
        call.kinds[1] = 0;  // pulses only
        call.run();
        ASSERT_EQ(IER, 0);
        std::vector<double> expected = e;
        if (bump == 0.0) {
            EXPECT_EQ(call.nev, 0);
        } else {
            ASSERT_EQ(call.nev, 1);
            ASSERT_EQ(call.evpos[0], 25);
            expected[24] -= call.evcoef[0];
        }
        for (int t = 0; t < 60; ++t) EXPECT_DOUBLE_EQ(call.res[t], expected[t]) << t + 1;
        EXPECT_DOUBLE_EQ(call.out.RESVAR, plain_ss_over_n(expected));
        TearDown();
    }
}

// A winner whose removal leaves nothing to explain is accepted (p 0) and ends the search.
TEST_F(SearchTest, PerfectFitAcceptsTheWinnerAndEnds) {
    data_set(40, 1);
    std::vector<double> e(40);
    for (int t = 0; t < 40; ++t) e[t] = t < 22 ? 0.0 : 20.0;
    SearchCall call(e);
    call.run();
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(call.nev, 1);
    EXPECT_EQ(call.evkind[0], KIND_LEVEL);
    EXPECT_EQ(call.evpos[0], 23);
    EXPECT_NEAR(call.evcoef[0], 20.0, 1e-12);
    EXPECT_EQ(call.evprob[0], 0.0);
    EXPECT_NEAR(call.out.RESVAR, 0.0, 1e-20);
}

// A large last residual. Searched on its own (not at the series' end) it is a pulse. When a
// pass searches residuals that end at the series' last observation (DETECT.SERIESEND) it is
// left to the noise model: no pulse there, whatever the differencing, unless the step setting
// (RUNCTL.IPLSTP) asks for the pulse that the pass's tidy rules make a level shift; under two
// regular differences (DETECT.ENDDIFF) neither a pulse nor a level shift is a candidate there
// (it would leave the forecasts the slope before it).
TEST_F(SearchTest, LastResidualAtTheSeriesEnd) {
    struct Row {
        int32_t differences, series_end, step;
        bool pulse_at_end;
        int32_t n = 40;  // 8: a level shift may start at the last observation (one from each end)
    };
    const Row rows[] = {
        {0, 0, 0, true},  {1, 0, 0, true},  {2, 0, 0, false}, {0, 1, 0, false}, {1, 1, 0, false},
        {2, 1, 0, false}, {0, 1, 1, true},  {1, 1, 1, true},  {2, 1, 1, false}, {0, 1, 0, false, 8},
        {1, 1, 0, false, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.differences << " " << row.series_end << " " << row.step << " "
                                          << row.n);
        data_set(row.n, 1);
        std::vector<double> e = uniform_noise(row.n, 5);
        e[static_cast<size_t>(row.n - 1)] += 12.0;
        DETECT.ENDDIFF = row.differences;
        DETECT.SERIESEND = row.series_end;
        RUNCTL.IPLSTP = row.step;
        SearchCall call(e);
        call.run();
        DETECT.ENDDIFF = DETECT.SERIESEND = RUNCTL.IPLSTP = 0;
        ASSERT_EQ(IER, 0);
        bool at_end = false;
        for (int32_t i = 0; i < call.nev; ++i)
            at_end = at_end || ((call.evkind[i] == KIND_PULSE || call.evkind[i] == KIND_LEVEL) && call.evpos[i] >= row.n);
        EXPECT_EQ(at_end, row.pulse_at_end);
        if (row.pulse_at_end) {
            ASSERT_GE(call.nev, 1);
            EXPECT_EQ(call.evkind[0], KIND_PULSE);
            EXPECT_EQ(call.evpos[0], row.n);
        }
    }
}

// Seasonal pulses in phase with the last residual (acting there) when the residuals end at the
// series' last observation. Such a candidate is judged by its statistic over every residual and
// must also pass the pass's test on the residuals before the last one. Uniform noise (sd 1),
// quarterly (40 residuals) and monthly (72), three seeds each: one that the residuals before the
// end support (+4 at n - 3s, n - 2s, n - s and n) is found from n - 3s; one that the last
// residual alone supports (+8 there) is not, nor one that passes only without the last residual
// (+4 at n - 2s and n - s, the last residual -4: a seasonal pulse from n - 2s fits the residuals
// before the last one, and the whole series speaks against it).
TEST_F(SearchTest, SeasonalPulseInPhaseWithTheSeriesEnd) {
    enum Planted { supported, last_alone, against };
    for (const int32_t s : {4, 12})
        for (const Planted planted : {supported, last_alone, against})
            for (const uint32_t seed : {21u, 22u, 23u}) {
                const int32_t n = s == 4 ? 40 : 72;
                SCOPED_TRACE(::testing::Message() << "s " << s << " planted " << planted << " seed " << seed);
                SetUp();
                data_set(n, s);
                std::vector<double> e = uniform_noise(n, seed);
                const auto add = [&](int32_t t, double v) { e[static_cast<size_t>(t - 1)] += v; };
                if (planted == supported)
                    for (int32_t t = n - 3 * s; t <= n; t += s) add(t, 4.0);
                if (planted == last_alone) add(n, 8.0);
                if (planted == against) {
                    add(n - 2 * s, 4.0);
                    add(n - s, 4.0);
                    add(n, -4.0);
                }
                DETECT.SERIESEND = 1;
                SearchCall call(e);
                call.iperd = s;
                call.run();
                DETECT.SERIESEND = 0;
                ASSERT_EQ(IER, 0);
                int32_t in_phase = 0;  // the first accepted seasonal pulse in phase with the end
                for (int32_t i = 0; i < call.nev; ++i) {
                    EXPECT_FALSE(call.evkind[i] == KIND_PULSE && call.evpos[i] == n);
                    if (call.evkind[i] == KIND_SEASONAL && (n - call.evpos[i]) % s == 0 && in_phase == 0)
                        in_phase = call.evpos[i];
                }
                if (planted == supported) {
                    EXPECT_EQ(in_phase, n - 3 * s);
                    for (int32_t i = 0; i < call.nev; ++i) {
                        if (call.evkind[i] == KIND_SEASONAL && call.evpos[i] == in_phase) {
                            EXPECT_GT(call.evcoef[i], 2.0);
                        }
                    }
                } else {
                    EXPECT_EQ(in_phase, 0);
                }
                TearDown();
            }
}

// Stops before any candidate: every kind off (by the switch files, or pooled data), the
// user's stop file, arrays too short for the series. The residuals are never touched.
TEST_F(SearchTest, StopsBeforeAnyCandidate) {
    struct Case {
        const char* file;
        int32_t ier;
        bool short_pattern;
    };
    const Case cases[] = {
        {"POOL.KVP", 0, false},
        {"KILLFREE.KVP", 21, false},
        {"", ERR_SEARCH_ARRAYS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        data_set(60, 1);
        if (*c.file) put(c.file, "\n");
        SearchCall call(LEVEL_SHIFT);
        if (c.short_pattern) call.pattern.resize(3 * 60 - 1);
        call.run();
        EXPECT_EQ(IER, c.ier);
        EXPECT_EQ(call.nev, 0);
        EXPECT_EQ(call.res, LEVEL_SHIFT);
        IER = 0;
        TearDown();
    }
    SetUp();
    data_set(60, 1);
    for (const char* f : {"NOPULSE.KVP", "NOLEVEL.KVP", "NOSEASP.KVP"}) put(f, "\n");
    SearchCall call(LEVEL_SHIFT);
    call.run();
    EXPECT_EQ(call.nev, 0);
    EXPECT_EQ(call.res, LEVEL_SHIFT);
    EXPECT_EQ(call.kinds[0] + call.kinds[1] + call.kinds[2] + call.kinds[3], 0);
}

// A kind switched off by its file is never accepted, while the others still are: residuals
// with a pulse, a level shift and a seasonal pulse planted.
TEST_F(SearchTest, KindsSwitchedOffAreNeverAccepted) {
    std::vector<double> e = uniform_noise(96, 5);
    e[20] += 9.0;                                          // pulse at 21
    for (int t = 60; t < 96; ++t) e[t] += 6.0;             // level shift from 61
    for (int t = 40; t < 96; t += 12) e[t] += 7.0;         // seasonal pulse from 41
    struct Case {
        const char* file;
        int32_t kind;
    };
    for (const Case& c : {Case{"NOPULSE.KVP", KIND_PULSE}, Case{"NOLEVEL.KVP", KIND_LEVEL},
                          Case{"NOSEASP.KVP", KIND_SEASONAL}}) {
        SCOPED_TRACE(c.file);
        SetUp();
        data_set(96, 12);
        put(c.file, "\n");
        SearchCall call(e);
        call.iperd = 12;
        call.run();
        ASSERT_EQ(IER, 0);
        ASSERT_GE(call.nev, 2);
        std::set<int32_t> found;
        for (int32_t i = 0; i < call.nev; ++i) found.insert(call.evkind[i]);
        EXPECT_FALSE(found.count(c.kind));
        EXPECT_EQ(call.kinds[c.kind - 1], 0);
        TearDown();
    }
}

// Local trends are judged by re-estimation, one per candidate, only for series with more than 20
// residuals beyond the series count and while no switch file turns them off (the candidates
// estimated are counted in the run log's debug lines).
TEST_F(SearchTest, TrendCandidatesOnlyForLongEnoughSeries) {
    struct Case {
        int32_t n;
        const char* file;
        bool evaluated;
    };
    for (const Case& c : {Case{21, "", false}, Case{22, "", true}, Case{22, "NOTREND.KVP", false}}) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.file);
        SetUp();
        data_set(c.n, 1);
        IDEBUG = 1;
        if (*c.file) put(c.file, "\n");
        std::vector<double> e = uniform_noise(c.n, 2);
        e[4] += 6.0;
        for (int32_t t = 1; t <= c.n; ++t) DATVAL.X(t, 1) = 100.0 + e[t - 1];
        SearchCall call(e);
        call.kinds[3] = 1;
        call.run();
        ASSERT_EQ(IER, 0);
        io_close(UNITS.LOGU);
        const int calls = testing::count_of(testing::read_file(file("QUORBEX.TXT")), " TREND CANDIDATE AT");
        EXPECT_EQ(calls > 0, c.evaluated) << calls;
        TearDown();
    }
}

// The winner of a pass among local trends is the admitted candidate whose model has the smallest
// sum of squares, not the last one evaluated (candidates run from the end of the series toward
// its start), and its reduction of the sum of squares is tested like any other winner's: a
// trend that is not significant ends the search. Level shifts and trends are searched; the
// residuals are the output less its mean. R 4.2, for a 30-value series whose two candidates
// start at 19 (evaluated first) and 13:
//   set.seed(13); y <- 10 + runif(30, -1.73, 1.73) + 0.2 * pmax(0, 1:30 - 18); t <- 1:30
//   sum(resid(lm(y ~ t + pmax(0, t - 18)))^2) = 26.2653208401 (at 13: 27.2745991875), the best
//   level shift reduces the sum of squares 37.0191598659 by 8.99545, so both trends are
//   admitted (C < 3 x 8.99545) and the one at 19 wins with the reduction 10.7538390258;
//   F = 10.7538390258 / (2 x 26.2653208401 / 30) = 6.1414663986, p = pf(F, 1, 29, lower.tail =
//   FALSE) = 0.01927019809: accepted at alpha 0.06 (p <= 0.12), rejected at 0.005 (p > 0.01).
//   The coefficient of the trend from 19 is 0.0947492661002.
// The 144 values of utrend.txt: the smallest sum of squares is at 103 (see the whole-call test
// of local trends), coefficient 0.3232452580576, F = 1053.43.
TEST_F(SearchTest, TrendWinnerHasTheSmallestSumOfSquaresAndATestedReduction) {
    std::vector<double> small = {
        10.727715665428,  9.12163506377954, 9.61813517835457, 8.58618750703056, 11.5987433245592, 8.3078293219721,
        10.2570613144618, 10.9148170436453, 11.2919027898973, 8.41207920524757, 10.5574807378696, 11.3091631422006,
        11.3513342421828, 10.2293304108828, 10.3236738117645, 9.5312202276662,  9.50664846589789, 10.3164414077112,
        11.4644620524254, 11.0246118637174, 9.34425026249606, 10.9624431117624, 11.6155791455228, 11.2971618698677,
        9.9701871279534,  12.0151672489615, 10.1797679630993, 11.8664880125225, 11.6118723675748, 12.8619818589743};
    std::vector<double> trend;
    {
        std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/detection/utrend.txt");
        for (double v; in >> v;) trend.push_back(v);
    }
    struct Case {
        const std::vector<double>* y;
        int32_t s, nst;
        double alpha;
        int32_t start;  // the accepted trend's start, 0 for none
        double coef, prob;
    };
    for (const Case& c : {Case{&small, 1, 5, 0.06, 19, 0.0947492661002, 0.01927019809},
                          Case{&small, 1, 5, 0.005, 0, 0.0, 0.0}, Case{&trend, 12, 21, 0.06, 103, 0.3232452580576, 0.0}}) {
        SCOPED_TRACE(::testing::Message() << c.y->size() << " " << c.alpha);
        SetUp();
        const auto n = static_cast<int32_t>(c.y->size());
        data_set(n, c.s);
        RUNCTL.IEST2 = 1;
        double mean = 0.0;
        for (double v : *c.y) mean += v / n;
        std::vector<double> e(*c.y);
        for (int32_t t = 1; t <= n; ++t) {
            DATVAL.X(t, 1) = e[t - 1];
            e[t - 1] -= mean;
        }
        SearchCall call(e);
        call.iperd = c.s;
        call.alpha = c.alpha;
        call.kinds[0] = call.kinds[2] = 0;
        call.kinds[3] = 1;
        call.nst = c.nst;
        call.nst3 = 3 * c.nst;
        call.run();
        ASSERT_EQ(IER, 0);
        if (c.start == 0) {
            EXPECT_EQ(call.nev, 0);
        } else {
            ASSERT_GE(call.nev, 2);
            EXPECT_EQ(call.evkind[0], KIND_TREND);
            EXPECT_EQ(call.evkind[1], KIND_TREND);
            EXPECT_EQ(call.evpos[0], 1);
            EXPECT_EQ(call.evpos[1], c.start);
            EXPECT_NEAR(call.evcoef[1], c.coef, 1e-3);
            EXPECT_NEAR(call.evprob[1], c.prob, 1e-5);
        }
        TearDown();
    }
}

// A dominant pulse is not lost to local trends: the trend candidates are admitted (their sums
// of squares lie below three times the pulse's reduction) but reduce the sum of squares less
// than the pulse does, so the pulse wins the pass and is accepted as it is with trends off.
// 60 uniform values, +12 at 30, pulses, level shifts and trends searched on the output less
// its mean.
TEST_F(SearchTest, DominantPulseIsFoundWithTrendsOn) {
    const int32_t n = 60;
    std::vector<double> y = uniform_noise(n, 21);
    y[29] += 12.0;
    double mean = 0.0;
    for (double v : y) mean += v / n;
    int32_t pos[2] = {0, 0};
    double prob[2] = {0.0, 0.0};
    for (int32_t trends : {0, 1}) {
        SCOPED_TRACE(trends);
        SetUp();
        data_set(n, 1);
        RUNCTL.IEST2 = 1;
        std::vector<double> e(y);
        for (int32_t t = 1; t <= n; ++t) {
            DATVAL.X(t, 1) = 100.0 + y[t - 1];
            e[t - 1] -= mean;
        }
        SearchCall call(e);
        call.kinds[3] = trends;
        call.run();
        ASSERT_EQ(IER, 0);
        ASSERT_GE(call.nev, 1);
        EXPECT_EQ(call.evkind[0], KIND_PULSE);
        pos[trends] = call.evpos[0];
        prob[trends] = call.evprob[0];
        for (int32_t i = 0; i < call.nev; ++i) EXPECT_NE(call.evkind[i], KIND_TREND) << i;
        TearDown();
    }
    EXPECT_EQ(pos[0], 30);
    EXPECT_EQ(pos[1], 30);
    EXPECT_LT(prob[0], 1e-8);
    EXPECT_DOUBLE_EQ(prob[1], prob[0]);
}

// The corner test of local trends: in a series of more than 300 residuals that do not drift
// (each half as often below as above the median) trends are switched off; one that rises keeps
// them; 300 residuals or fewer always keep them, and fewer than 10 are not tested. The rising
// series of 301: median 150 (the 150th smallest), C1 = 149, C2 = 0, C3 = 151, E = 75.25, so
// CHI = (73.75^2 + 75.25^2 + 75.75^2) / 75.25 = 223.783.
TEST_F(SearchTest, CornerTestSwitchesTrendsOffOnlyForLongSeriesWithoutDrift) {
    struct Case {
        int32_t n;
        bool rising;
        int32_t itrend;
        const char* verdict;
    };
    for (const Case& c : {Case{301, false, 0, " CORNER TEST REJECTS TIME TREND VARIABLES"},
                          Case{301, true, 1, " CORNER TEST ACCEPTS TIME TREND VARIABLES"},
                          Case{300, false, 1, " CORNER TEST ACCEPTS TIME TREND VARIABLES"}, Case{9, false, 1, ""}}) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.rising);
        SetUp();
        IDEBUG = 1;
        std::vector<double> e(c.n);
        for (int32_t t = 1; t <= c.n; ++t) e[t - 1] = c.rising ? t : (t * 113) % c.n;
        int32_t itrend = 1;
        corner_test(FVec<const double>(e.data(), c.n), c.n, itrend);
        EXPECT_EQ(itrend, c.itrend);
        io_close(UNITS.LOGU);
        const std::string log = testing::read_file(file("QUORBEX.TXT"));
        if (*c.verdict) {
            EXPECT_NE(log.find(c.verdict), std::string::npos);
        } else {
            EXPECT_EQ(log.find(" DO TEST"), std::string::npos);
            EXPECT_NE(log.find(" NO TEST CONDUCTED "), std::string::npos);
        }
        if (c.rising) {
            EXPECT_EQ(LINBUF.sub(29, 38), "   223.783");
        }
        TearDown();
    }
}

// The small settings files: a value that cannot be read keeps the default, a group size below
// 1 is taken as 1.
TEST_F(SearchTest, UnreadableSettingsFilesKeepTheirDefaults) {
    struct Case {
        const char* text;
        int32_t nst;
    };
    for (const Case& c : {Case{"7\n", 7}, Case{"0\n", 1}, Case{"-3\n", 1}, Case{"abc\n", 5}, Case{"", 5}}) {
        SCOPED_TRACE(c.text);
        SetUp();
        data_set(60, 1);
        ITRIGGER(SW_STEPNUMB) = 1;  // the STEPNUMB switch
        put("STEPNUMB.KVP", c.text);
        SearchCall call(LEVEL_SHIFT);
        call.run();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(call.nst, c.nst);
        TearDown();
    }

    // "PROB.KVP": the alpha of the winner's kind, or the default when its record is missing
    // or out of range. The pulse winner here has p between 0.02 and 0.12.
    std::vector<double> e = uniform_noise(40, 9);
    e[19] += 3.2;
    SetUp();
    data_set(40, 1);
    SearchCall plain(e);
    plain.kinds[1] = 0;
    plain.run();
    ASSERT_GE(plain.nev, 1);
    ASSERT_EQ(plain.evpos[0], 20);
    ASSERT_GT(plain.evprob[0], 0.02);
    ASSERT_LT(plain.evprob[0], 0.12);
    TearDown();
    struct ProbCase {
        const char* text;
        bool accepted;
    };
    for (const ProbCase& c : {ProbCase{"0.01\n", false}, ProbCase{"0.3\n", true}, ProbCase{"x\n", true},
                              ProbCase{"7\n", true}, ProbCase{"", true}}) {
        SCOPED_TRACE(c.text);
        SetUp();
        data_set(40, 1);
        ITRIGGER(SW_PROB) = 1;  // the PROB switch
        put("PROB.KVP", c.text);
        SearchCall call(e);
        call.kinds[1] = 0;
        call.run();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(call.nev >= 1 && call.evpos[0] == 20, c.accepted);
        TearDown();
    }

    // "MAXLEVEL.KVP" 1: after the first level shift no other is searched; unreadable: no limit.
    std::vector<double> two = uniform_noise(80, 4);
    for (int t = 25; t < 80; ++t) two[t] += 6.0;
    for (int t = 55; t < 80; ++t) two[t] += 6.0;
    for (const ProbCase& c : {ProbCase{"1\n", false}, ProbCase{"two\n", true}}) {
        SCOPED_TRACE(c.text);
        SetUp();
        data_set(80, 1);
        put("MAXLEVEL.KVP", c.text);
        SearchCall call(two);
        call.kinds[0] = 0;
        call.run();
        ASSERT_EQ(IER, 0);
        int32_t levels = 0;
        for (int32_t i = 0; i < call.nev; ++i) levels += call.evkind[i] == KIND_LEVEL;
        EXPECT_EQ(levels >= 2, c.accepted);
        EXPECT_GE(levels, 1);
        TearDown();
    }
}

}  // namespace
}  // namespace qbx
