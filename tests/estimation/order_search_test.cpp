// The automatic order search: its period and range rules, the trace file it keeps only when
// debugging, the candidate rules that decide, and what it writes into the target slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "estimation/order_search.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

constexpr double kPoint1 = 0.10000000149011612;  // 0.1 held in single precision

template <typename T>
FVec<T> vec(std::vector<T>& v) {
    return FVec<T>(v.data(), static_cast<long>(v.size()));
}
template <typename T>
FVec<const T> cvec(const std::vector<T>& v) {
    return FVec<const T>(v.data(), static_cast<long>(v.size()));
}

// One call of the search. The target slot is the test's own set of vectors (as for the
// diagnostic checking, which receives the proposal apart from the model); the output series'
// slot of the model is slot NSERIE.
struct SearchCall {
    int32_t itypmi = 1;
    int32_t iper = 12;
    std::vector<double> wgt;
    int32_t invwt = -1;  // -1: the number of values in wgt
    int32_t nobe = 100;
    std::vector<int32_t> isig = std::vector<int32_t>(60, 1);
    int32_t ityp = 1;
    int32_t idead = 0;
    int32_t inod = 4;
    // Results.
    std::vector<int32_t> nf = std::vector<int32_t>(2, -1);
    std::vector<int32_t> npf = std::vector<int32_t>(4, -1);
    std::vector<int32_t> lag = std::vector<int32_t>(51, -1);
    std::vector<double> par = std::vector<double>(51, -7.0);
    std::vector<double> theo = std::vector<double>(400, 0.0);
    std::vector<double> tfwork = std::vector<double>(400, 0.0);

    void run() {
        std::vector<double> x(10, 0.0);
        // The caller's vector holds at least max(INVWT, IDEAD + 2, 4) values.
        std::vector<double> w = wgt;
        if (w.size() < 40) w.resize(40, 0.0);
        const int32_t n = invwt < 0 ? static_cast<int32_t>(wgt.size()) : invwt;
        IDF(itypmi, cvec(x), iper, cvec(w), n, nobe, 0.0, cvec(isig), {.THEO = vec(theo), .TFWORK = vec(tfwork)},
            {.NF = vec(nf), .NPF = vec(npf), .LAG = vec(lag), .PAR = vec(par)}, ityp, 1, idead, inod);
    }
};

// g(1..n) = scale * r^(i-1): the autocovariances of an AR(1) process.
std::vector<double> geometric(int n, double r, double scale = 2.0) {
    std::vector<double> g(n);
    for (int i = 0; i < n; ++i) g[i] = scale * std::pow(r, i);
    return g;
}

// What the debug trace of the search shows of one candidate it visited.
struct Visit {
    int ibott = 0, itopp = 0;
    bool estimated = false;  // preliminary estimates were made
    std::string outcome;     // " ACCEPTED", " REJECTED" or " DROPPED: ..."
    double S = NAN;          // score and coefficient count, when scored
    int K = -1;
    double P = NAN;          // F-test probability, when compared so
    double T = NAN;          // t-like ratio, when compared with fewer coefficients
    bool redundant = false;
};

std::vector<double> numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

std::vector<Visit> visits(const std::vector<std::string>& t) {
    std::vector<Visit> v;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::string& l = t[i];
        const std::vector<double> next = i + 1 < t.size() ? numbers(t[i + 1]) : std::vector<double>{};
        if (l == " CANDIDATE IBOTT,ITOPP") {
            v.emplace_back();
            v.back().ibott = static_cast<int>(next.at(0));
            v.back().itopp = static_cast<int>(next.at(1));
        }
        if (v.empty()) continue;
        Visit& c = v.back();
        if (l == " PRELIMINARY ESTIMATES") c.estimated = true;
        if (l.rfind(" SCORE,", 0) == 0) c.S = next.at(0), c.K = static_cast<int>(next.at(1));
        if (l == " LESS SOS WITH MORE DF: P") c.P = next.at(0);
        if (l == " MORE SOS WITH FEWER DF: T") c.T = next.at(0);
        if (l == "  REDUNDANT ") c.redundant = true;
        if (l == " ACCEPTED" || l == " REJECTED" || l.rfind(" DROPPED", 0) == 0) c.outcome = l;
    }
    return v;
}

const Visit* find_visit(const std::vector<Visit>& v, int ibott, int itopp) {
    for (const Visit& c : v)
        if (c.ibott == ibott && c.itopp == itopp) return &c;
    return nullptr;
}

class OrderSearchTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        set_data(1, 100, 12);
        IMMODEL.IM_ND(1) = 1;  // the output series is differenced
        IMMODEL.IM_DLAG(1, 1) = 1;
    }
    // NSERIE series of NOB observations, every value non-zero; NOBSAV := NOB as the
    // identification stages set it.
    static void set_data(int32_t nserie, int32_t nob, int32_t iperd) {
        DATSET.NSERIE = nserie;
        DATSET.NOB = nob;
        DATSET.IPERD = iperd;
        DATSET.ITYPE(0) = nserie - 1;
        DATSET.ISERNO(0) = nserie;
        for (int32_t k = 1; k <= nserie * nob; ++k) DATVAL.XRAW(k) = 1.0 + k % 7;
        NOBSAV = nob;
    }
    // The output series with only `nonzero` non-zero values.
    static void make_sparse(int32_t nonzero) {
        const int32_t nob = DATSET.NOB, first = nob * DATSET.ITYPE(0);
        for (int32_t t = 1; t <= nob; ++t) DATVAL.XRAW(first + t) = t <= nonzero ? 5.0 : 0.0;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    std::vector<std::string> lines(const std::string& name) const { return testing::file_lines(file(name)); }
};

// ---------------------------------------------------------------------------------------
// The period and the ranges of the search.

struct RangeCase {
    const char* what;
    std::function<void(SearchCall&)> setup;
    int32_t period, istartn, iendn, iendd;
};

TEST_F(OrderSearchTest, PeriodAndSearchRanges) {
    // The base: monthly, 25 non-zero autocovariances decaying as 0.9^k (0.9^12 = 0.28 at the
    // seasonal lag), 100 observations, a differenced output and every lag significant.
    const RangeCase cases[] = {
        {"seasonal structures searched", [](SearchCall&) {}, 12, 1, 5, 7},
        {"weak seasonal autocorrelation", [](SearchCall& c) { c.wgt[12] = 0.19 * c.wgt[0]; }, 12, 1, 4, 4},
        {"negative weak seasonal autocorrelation", [](SearchCall& c) { c.wgt[12] = -0.19 * c.wgt[0]; }, 12, 1, 4, 4},
        {"seasonal lag not significant", [](SearchCall& c) { c.isig[11] = 0; }, 1, 1, 4, 4},
        {"seasonal structures switched off", [](SearchCall&) { ITRIGGER(SW_NOSEASAR) = 1; }, 1, 1, 4, 4},
        {"too few values for two seasons", [](SearchCall& c) { c.wgt.resize(23); }, 12, 1, 4, 4},
        {"two seasons of observations", [](SearchCall& c) { c.nobe = 24; }, 12, 1, 5, 7},
        {"less than two seasons", [](SearchCall& c) { c.nobe = 23; }, 1, 1, 4, 4},
        {"NOBE 30 with inputs, 36 observations",
         [](SearchCall& c) {
             c.nobe = 30;
             set_data(2, 36, 12);
             IMMODEL.IM_ND(2) = 1;
         },
         1, 1, 4, 4},
        {"NOBE 30 alone, 36 observations",
         [](SearchCall& c) {
             c.nobe = 30;
             set_data(1, 36, 12);
             IMMODEL.IM_ND(1) = 1;
         },
         12, 1, 5, 7},
        {"no period proposed", [](SearchCall& c) { c.iper = 1; }, 1, 1, 4, 4},
        {"period beyond the significance flags", [](SearchCall& c) { c.isig.resize(6); }, 1, 1, 4, 4},
        {"lag 2 not significant without period", [](SearchCall& c) { c.iper = 1, c.isig[1] = 0; }, 1, 1, 1, 4},
        {"lag 2 not significant with period", [](SearchCall& c) { c.isig[1] = 0; }, 12, 1, 5, 7},
        {"output not differenced", [](SearchCall&) { IMMODEL.IM_ND(1) = 0; }, 12, 1, 1, 7},
        {"20 observations", [](SearchCall&) { DATSET.NOB = 20; }, 12, 1, 1, 7},
        {"three values", [](SearchCall& c) { c.wgt.resize(3); }, 12, 1, 3, 4},
        {"NOBE 20 without period", [](SearchCall& c) { c.iper = 1, c.nobe = 20; }, 1, 1, 3, 3},
        {"NOBE 6", [](SearchCall& c) { c.nobe = 6; }, 1, 1, 3, 3},
        {"NOBE 5", [](SearchCall& c) { c.nobe = 5; }, 1, 1, 2, 2},
        {"NOBE 4", [](SearchCall& c) { c.nobe = 4; }, 1, 1, 3, 2},
        {"output with two autoregressive factors",
         [](SearchCall&) {
             IMMODEL.IM_NF(1, 1) = 2;
             IMMODEL.IM_NPF(1, 1) = 1, IMMODEL.IM_NPF(2, 1) = 1;
         },
         12, 1, 5, 2},
        {"sparse output: 10 of 100 non-zero", [](SearchCall&) { make_sparse(10); }, 12, 1, 1, 2},
        {"sparse output: 11 of 100 non-zero", [](SearchCall&) { make_sparse(11); }, 12, 1, 5, 7},
        {"sparse output: 10 of 12 non-zero, raised to 2",
         [](SearchCall& c) {
             set_data(1, 12, 12);
             IMMODEL.IM_ND(1) = 1;
             make_sparse(10);
             c.nobe = 12;
         },
         1, 1, 1, 2},
        // Transfer functions: at most six weights, numerators from 2.
        {"transfer function", [](SearchCall& c) { c.itypmi = 2, c.iper = 1; }, 1, 2, 4, 2},
        {"transfer function, seasonal period",
         [](SearchCall& c) { c.itypmi = 2; }, 12, 2, 4, 2},
        {"transfer function of an event input", [](SearchCall& c) { c.itypmi = 2, c.inod = 1; }, 12, 2, 4, 1},
        {"transfer function, four weights", [](SearchCall& c) { c.itypmi = 2, c.wgt.resize(4); }, 12, 2, 4, 1},
        {"transfer function, no dynamics",
         [](SearchCall& c) {
             c.itypmi = 2;
             ITRIGGER(SW_NODYN) = 1;
         },
         12, 2, 4, 1},
        {"transfer function, no ARIMA",
         [](SearchCall& c) {
             c.itypmi = 2;
             ITRIGGER(SW_NOARIMA) = 1;
         },
         12, 2, 4, 1},
        {"transfer function, sign change after the first weight",
         [](SearchCall& c) {
             c.itypmi = 2;
             c.wgt[1] = -c.wgt[1];
         },
         12, 2, 4, 1},
        {"transfer function, NOBE / NSERIE below 4",
         [](SearchCall& c) {
             c.itypmi = 2, c.iper = 1, c.nobe = 15;
             set_data(4, 100, 12);
         },
         1, 2, 3, 1},
        {"transfer function, 18 observations",
         [](SearchCall& c) {
             c.itypmi = 2;
             DATSET.NOB = 18;
         },
         12, 2, 3, 2},
        {"transfer function, 30 observations",
         [](SearchCall& c) {
             c.itypmi = 2;
             DATSET.NOB = 30;
         },
         12, 2, 3, 2},
        {"transfer function, 40 observations, two weights",
         [](SearchCall& c) {
             c.itypmi = 2, c.wgt.resize(2);
             DATSET.NOB = 40;
         },
         12, 2, 3, 1},
        {"transfer function, 41 observations, two weights",
         [](SearchCall& c) {
             c.itypmi = 2, c.wgt.resize(2);
             DATSET.NOB = 41;
         },
         12, 2, 2, 1},
        {"seasonal only", [](SearchCall& c) { c.itypmi = 3; }, 12, 1, 5, 7},
    };
    for (const RangeCase& k : cases) {
        SCOPED_TRACE(k.what);
        reset_all_records();
        set_data(1, 100, 12);
        IMMODEL.IM_ND(1) = 1;
        SearchCall c;
        c.wgt = geometric(25, 0.9);
        k.setup(c);
        c.run();
        EXPECT_EQ(IDFWORK.ISIUZZ, k.period);
        EXPECT_EQ(IDFWORK.ISTARTD, 1);
        EXPECT_EQ(IDFWORK.ISTARTN, k.istartn);
        EXPECT_EQ(IDFWORK.IENDN, k.iendn);
        EXPECT_EQ(IDFWORK.IENDD, k.iendd);
        EXPECT_LE(IDFWORK.IENDN, 5);
        EXPECT_LE(IDFWORK.IENDD, 7);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(TRACESTK.ITDEP, 0);
    }
}

// Fixed-effect inputs whose season count is the period take the seasonal structures away,
// except for a period of 5 or daily data of a weekly period.
TEST_F(OrderSearchTest, FixedEffectInputsOfThePeriod) {
    const struct {
        const char* name;
        int32_t iper, iperd, period;
    } cases[] = {
        {"FIXED_EFF_MON12", 12, 12, 1},
        {"FIXED_EFF_MON12", 12, 7, 12},
        {"FIXED_EFF_MON05", 5, 12, 5},
        {"FIXED_EFF_MON11", 12, 12, 12},
        {"FIXED_EFF_MONAB", 12, 12, 12},  // no number there: no effect
        {"FIXED_EF__MON12", 12, 12, 12},
        {"XFIXED_EFF_MO12", 12, 12, 12},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.iperd));
        reset_all_records();
        set_data(3, 100, k.iperd);
        DATSET.ISERNO(0) = 1;  // no input read from the data file
        DATSET.SERNAM(1) = "PRICE";
        DATSET.SERNAM(2) = k.name;
        IMMODEL.IM_ND(3) = 1;
        SearchCall c;
        c.iper = k.iper;
        c.wgt = geometric(25, 0.9);
        c.run();
        EXPECT_EQ(IDFWORK.ISIUZZ, k.period);
    }
}

TEST_F(OrderSearchTest, ModificationUsesThePeriodOnlyWithTwoSavedSeasons) {
    // The output's noise model has a coefficient, so the modification stays one.
    IMMODEL.IM_NF(1, 1) = 1;
    IMMODEL.IM_NPF(1, 1) = 1;
    for (int32_t nobsav : {24, 23}) {
        NOBSAV = nobsav;
        SearchCall c;
        c.itypmi = 3, c.ityp = 2, c.inod = 2;
        c.wgt = geometric(25, 0.9);
        c.run();
        EXPECT_EQ(c.ityp, 2);
        EXPECT_EQ(IDFWORK.ISIUZZ, nobsav >= 24 ? 12 : 1) << nobsav;
    }
    // Without coefficients in the output's slot the search is an initial identification.
    IMMODEL.IM_NF(1, 1) = 0;
    SearchCall c;
    c.itypmi = 3, c.ityp = 2, c.inod = 2;
    c.wgt = geometric(25, 0.9);
    c.run();
    EXPECT_EQ(c.ityp, 1);
}

// ---------------------------------------------------------------------------------------
// No search: NOARIMA, too few observations, a first value of 0.

TEST_F(OrderSearchTest, NoArimaLeavesTheSlotAndMakesNoTraceFile) {
    ITRIGGER(SW_NOARIMA) = 1;
    IDEBUG = 1;
    RSQOUT.NPMOD = 9;
    const int32_t nidf = NIDF;
    for (int32_t kind : {1, 3}) {
        SearchCall c;
        c.itypmi = kind;
        c.wgt = geometric(25, 0.9);
        c.run();
        EXPECT_EQ(c.nf, std::vector<int32_t>(2, -1));
        EXPECT_EQ(c.npf, std::vector<int32_t>(4, -1));
        EXPECT_EQ(c.lag, std::vector<int32_t>(51, -1));
        EXPECT_EQ(c.par, std::vector<double>(51, -7.0));
        EXPECT_EQ(RSQOUT.NPMOD, 0);
        EXPECT_EQ(NIDF, nidf);
    }
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path().filename().string()[0] == 'Z';
    EXPECT_EQ(files, 0);
}

TEST_F(OrderSearchTest, TooFewObservationsGiveZeroFactors) {
    for (int32_t itypmi : {1, 2}) {
        for (int32_t ityp : {1, 2}) {
            SCOPED_TRACE(std::to_string(itypmi) + " " + std::to_string(ityp));
            NOBSAV = 4;
            IER = 0;
            SearchCall c;
            c.itypmi = itypmi, c.ityp = ityp;
            c.wgt = geometric(25, 0.9);
            c.run();
            EXPECT_EQ(c.nf, std::vector<int32_t>(2, 0));
            EXPECT_EQ(c.npf, (std::vector<int32_t>{0, 0, 0, 0}));
            for (int i = 0; i < 4; ++i) EXPECT_EQ(c.lag[i], 0);
            EXPECT_EQ(c.lag[4], -1);  // the lags beyond are cleared only by a search
            EXPECT_EQ(c.par[0], -7.0);
            EXPECT_EQ(IDFWORK.IENDD, 0);
        }
    }
    // The error code is left as it was on this road.
    IER = 17;
    SearchCall c;
    c.wgt = geometric(25, 0.9);
    c.run();
    EXPECT_EQ(IER, 17);
}

// The pattern is taken relative to its first value: a first value of 0 among non-zero ones
// gives no search (zero factors) instead of a division by 0.
TEST_F(OrderSearchTest, FirstSampleValueZeroGivesNoSearch) {
    for (int32_t itypmi : {1, 2}) {
        SearchCall c;
        c.itypmi = itypmi;
        c.wgt = geometric(25, 0.9);
        c.wgt[0] = 0.0;
        c.run();
        EXPECT_EQ(c.nf, std::vector<int32_t>(2, 0)) << itypmi;
        EXPECT_EQ(IDFWORK.IENDD, 0);
        EXPECT_EQ(IER, 0);
    }
}

// ---------------------------------------------------------------------------------------
// The trace file.

TEST_F(OrderSearchTest, TraceFileNameAndRecords) {
    IDEBUG = 1;
    ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
    RPTPAGE.IREPU = 14;
    TOURNEY.ICAND = 1;
    NIDF = 6;
    SearchCall c;
    c.wgt = geometric(25, 0.9);
    c.run();
    EXPECT_EQ(RPTPAGE.IREPU, 14);
    EXPECT_EQ(NIDF, 7);
    ASSERT_TRUE(exists("Z_1_4_IA.007"));
    EXPECT_FALSE(io_connected(91));
    const std::vector<std::string> t = lines("Z_1_4_IA.007");
    ASSERT_GE(t.size(), 8u);
    EXPECT_EQ(t[0], " Z_1_4_IA.007");
    EXPECT_EQ(t[1], " REVIEW Z_1_4_IA.007 FOR DETAILS");
    EXPECT_EQ(t.back(), " LVNG IDFBNDX A");
    const std::string all = testing::read_file(file("Z_1_4_IA.007"));
    EXPECT_NE(all.find(" DENOMINATOR MIN=  1 MAX=  7;NUMERATOR MIN=  1 MAX=  5      \n"), std::string::npos);
    EXPECT_EQ(testing::count_of(all, " IN IDFBNDX "), 1);
    EXPECT_EQ(testing::count_of(all, " LVNG IDFBNDX "), 2);
    io_close(14);
    EXPECT_NE(testing::read_file(file("DETAILS.HTM")).find(" REVIEW Z_1_4_IA.007"), std::string::npos);

    // The kind of search in the line after the ranges, with the debug switch.
    set_data(1, 100, 12);
    IMMODEL.IM_ND(1) = 1;
    IMMODEL.IM_NF(1, 1) = 1, IMMODEL.IM_NPF(1, 1) = 1;
    SearchCall m;
    m.itypmi = 3, m.ityp = 2, m.inod = 2;
    m.wgt = geometric(25, 0.9);
    m.run();
    const std::string mod = testing::read_file(file("Z_1_2_RS.008"));
    EXPECT_NE(mod.find("\n DENOMI  MOD  IN= SEAS ONLY ;NUMERATOR MIN="), std::string::npos) << mod;
}

TEST_F(OrderSearchTest, TraceFileNames) {
    const struct {
        int32_t icand, nidf, inod, itypmi, ityp;
        bool output_coefficients;
        const char* name;
    } cases[] = {
        {0, 0, 4, 1, 1, false, "Z_0_4_IA.001"},
        {999, 41, 3, 2, 1, false, "Z_0_3_IT.042"},
        {5, 998, 2, 3, 2, true, "Z_5_2_RS.999"},
        {2, 999, 2, 1, 2, true, "Z_2_2_RA.000"},   // the count wraps at 1000
        {3, 10, 1, 2, 2, true, "Z_3_1_RT.011"},
    };
    IDEBUG = 1;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TOURNEY.ICAND = k.icand;
        NIDF = k.nidf;
        IMMODEL.IM_NF(1, 1) = k.output_coefficients ? 1 : 0;
        IMMODEL.IM_NPF(1, 1) = 1;
        SearchCall c;
        c.itypmi = k.itypmi, c.ityp = k.ityp, c.inod = k.inod;
        c.wgt = geometric(25, 0.9);
        c.run();
        EXPECT_TRUE(exists(k.name));
        if (k.icand == 999) {
            EXPECT_EQ(TOURNEY.ICAND, 0);
        }
    }
}

TEST_F(OrderSearchTest, TraceFileDeletedUnlessDebugging) {
    RPTPAGE.IREPU = 14;
    for (int32_t nobsav : {100, 4}) {  // after a search and on the road without one
        NOBSAV = nobsav;
        SearchCall c;
        c.wgt = geometric(25, 0.9);
        c.run();
        EXPECT_EQ(RPTPAGE.IREPU, 14);
        EXPECT_FALSE(io_connected(91));
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        ADD_FAILURE() << "left behind: " << e.path().filename();
}

// A unit held by another routine is neither closed nor written: the search goes on without
// its trace.
TEST_F(OrderSearchTest, BusyTraceUnitIsLeftAlone) {
    IDEBUG = 1;
    ASSERT_EQ(io_open(91, "OTHER.TXT"), IO_OK);
    ASSERT_EQ(io_write_record(91, "KEEP"), IO_OK);
    RPTPAGE.IREPU = 14;
    SearchCall c;
    c.wgt = geometric(25, 0.9);
    c.run();
    EXPECT_EQ(RPTPAGE.IREPU, 14);
    EXPECT_EQ(io_unit_name(91), "OTHER.TXT");
    EXPECT_EQ(c.nf[0] + c.nf[1] > 0, true);  // the search still wrote a model
    io_close(91);
    EXPECT_EQ(testing::read_file(file("OTHER.TXT")), "KEEP\n");
    EXPECT_FALSE(exists("Z_0_4_IA.001"));
}

// ---------------------------------------------------------------------------------------
// Defaults and fixed substitutions of the write-back, where no candidate is accepted: an
// AR(1) pattern of 0.1 is marked (|r1| <= 0.2), the longer autoregressions have coefficients
// of 0, and an undifferenced output tries no moving average.

std::vector<double> weak_pattern(int n) { return geometric(n, 0.1); }

TEST_F(OrderSearchTest, DefaultsWhenNothingIsAccepted) {
    IMMODEL.IM_ND(1) = 0;
    {
        SearchCall c;
        c.iper = 1;
        c.wgt = weak_pattern(25);
        c.run();
        EXPECT_EQ(c.nf, (std::vector<int32_t>{1, 0}));
        EXPECT_EQ(c.npf[0], 1);
        EXPECT_EQ(c.lag[0], 1);
        EXPECT_EQ(c.par[0], kPoint1);
        EXPECT_EQ(c.lag[1], 0);       // the lags beyond are cleared by the search
        EXPECT_EQ(c.par[1], -7.0);    // the coefficients beyond are left
        EXPECT_EQ(IER, 0);
    }
    {
        // A modification that accepts nothing leaves zero factors.
        IMMODEL.IM_NF(1, 1) = 1, IMMODEL.IM_NPF(1, 1) = 1;
        SearchCall c;
        c.iper = 1, c.ityp = 2, c.inod = 2;
        c.wgt = weak_pattern(25);
        c.run();
        EXPECT_EQ(c.nf, (std::vector<int32_t>{0, 0}));
        EXPECT_EQ(c.npf, (std::vector<int32_t>{0, 0, 0, 0}));
        EXPECT_EQ(c.lag[0], 0);
        EXPECT_EQ(c.lag[1], 0);
        EXPECT_EQ(c.par[0], -7.0);
    }
}

// A transfer function of which no candidate may be tried (NOBE 3 leaves no degree of
// freedom): one numerator coefficient, the first weight, at the dead time (the lag that weight
// belongs to).
TEST_F(OrderSearchTest, TransferFunctionDefault) {
    set_data(2, 100, 12);
    SearchCall c;
    c.itypmi = 2, c.inod = 3, c.idead = 3, c.nobe = 3;
    c.wgt = {0.8, 0.5, 0.3, 0.2, 0.1, 0.05};
    c.run();
    EXPECT_EQ(c.nf, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(c.npf[0], 1);
    EXPECT_EQ(c.lag[0], 3);
    EXPECT_EQ(c.par[0], 0.8);
}

// Monthly data with a weak lag-1 and a strong lag-3 autocorrelation: the single factor of an
// initial identification becomes factors at lags 3 and 12, from 36 observations on.
TEST_F(OrderSearchTest, MonthlyLagThreeSubstitution) {
    const struct {
        double r3;
        int32_t nobe, ityp, iperd;
        bool substituted;
    } cases[] = {
        {0.5, 48, 1, 12, true},  {-0.5, 48, 1, 12, true}, {0.5, 36, 1, 12, true},
        {0.5, 35, 1, 12, false}, {0.4, 48, 1, 12, false}, {0.5, 48, 1, 4, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.r3) + " " + std::to_string(k.nobe) + " " + std::to_string(k.iperd));
        reset_all_records();
        set_data(1, 100, k.iperd);
        // Two autoregressive factors in the output's model keep the search to an AR(1),
        // which the weak lag 1 marks: the default stands before the substitution.
        IMMODEL.IM_NF(1, 1) = 2;
        IMMODEL.IM_NPF(1, 1) = 1, IMMODEL.IM_NPF(2, 1) = 1;
        SearchCall c;
        c.iper = 1, c.nobe = k.nobe, c.ityp = k.ityp;
        c.wgt = weak_pattern(25);
        c.wgt[3] = k.r3 * c.wgt[0];
        c.run();
        ASSERT_EQ(IDFWORK.IENDD, 2);
        if (k.substituted) {
            EXPECT_EQ(c.nf, (std::vector<int32_t>{2, 0}));
            EXPECT_EQ(c.npf[0], 1);
            EXPECT_EQ(c.npf[1], 1);
            EXPECT_EQ(c.lag[0], 3);
            EXPECT_EQ(c.lag[1], 12);
            EXPECT_DOUBLE_EQ(c.par[0], std::fabs(k.r3));
            EXPECT_EQ(c.par[1], kPoint1);
        } else {
            EXPECT_EQ(c.nf, (std::vector<int32_t>{1, 0}));
            EXPECT_EQ(c.lag[0], 1);
            EXPECT_EQ(c.par[0], kPoint1);
        }
        // The trace records show the model before the substitution.
    }
}

// ---------------------------------------------------------------------------------------
// Whole searches with the preliminary estimates and the candidate patterns.

// The autocovariances of an AR(1) process with phi 0.6 (2 x 0.6^k): the autoregression of
// order 1 wins with its Yule-Walker coefficient, whether moving averages are tried or not,
// in the ARIMA and the seasonal-only search.
TEST_F(OrderSearchTest, AutoregressionOfOrderOne) {
    for (int32_t nd : {0, 1})
        for (int32_t kind : {1, 3}) {
            SCOPED_TRACE(std::to_string(nd) + " " + std::to_string(kind));
            IMMODEL.IM_ND(1) = nd;
            SearchCall c;
            c.itypmi = kind, c.iper = 1;
            c.wgt = geometric(25, 0.6);
            c.run();
            EXPECT_EQ(c.nf, (std::vector<int32_t>{1, 0}));
            EXPECT_EQ(c.npf[0], 1);
            EXPECT_EQ(c.lag[0], 1);
            EXPECT_NEAR(c.par[0], 0.6, 1e-12);
            EXPECT_EQ(IER, 0);
            EXPECT_EQ(TRACESTK.ITDEP, 0);
        }
}

// The usable pattern is bounded by the vector each search writes it into: THEO for every
// search, TFWORK for a transfer function only. An ARIMA search given no TFWORK room (as the
// identification stage's layout leaves when the pattern part takes the whole work area) keeps
// its whole pattern and finds the AR(1) of phi 0.6; the default AR(1) 0.1 would show a cut.
TEST_F(OrderSearchTest, PatternBoundedByTheVectorsTheSearchWrites) {
    struct Case {
        const char* what;
        int32_t itypmi;
        std::size_t theo, tfwork;
        int32_t invwtz;
    };
    for (const Case& k : {Case{"ARIMA, no TFWORK", 1, 400, 0, 25}, Case{"seasonal ARIMA, no TFWORK", 3, 400, 0, 25},
                          Case{"ARIMA, THEO of 10", 1, 10, 400, 10},
                          Case{"transfer function, TFWORK of 3", 2, 400, 3, 3},
                          Case{"transfer function, THEO of 4", 2, 4, 400, 4}}) {
        SCOPED_TRACE(k.what);
        SetUp();
        SearchCall c;
        c.itypmi = k.itypmi, c.iper = 1;
        c.theo.assign(k.theo, 0.0);
        c.tfwork.assign(k.tfwork, 0.0);
        if (k.itypmi == 2) {
            set_data(2, 100, 12);
            c.inod = 3, c.idead = 2;
            c.wgt = {2.5, 1.0, 0.3, 0.1, 0.05, 0.02};
        } else {
            c.wgt = geometric(25, 0.6);
        }
        c.run();
        EXPECT_EQ(IDFWORK.INVWTZ, k.invwtz);
        EXPECT_EQ(IER, 0);
        if (k.itypmi != 2) {
            EXPECT_EQ(c.nf, (std::vector<int32_t>{1, 0}));
            EXPECT_EQ(c.lag[0], 1);
            EXPECT_NEAR(c.par[0], 0.6, 1e-12);
        }
    }
}

// A search after a longer one finds what it finds alone, and leaves both patterns zero beyond
// its own values, as each search starts from cleared patterns.
TEST_F(OrderSearchTest, ShorterSearchAfterALongerOneIsUnchanged) {
    const auto search = [](int32_t n, double r = 0.6) {
        SearchCall c;
        c.iper = 1;
        c.wgt = geometric(n, r);
        c.run();
        return c;
    };
    const SearchCall alone = search(6);
    search(300, 0.9);
    ASSERT_EQ(IDFWORK.INVWTZ, 300);
    ASSERT_NE(IDFWORK.SPAT(300), 0.0);
    ASSERT_NE(IDFWORK.TPAT(7), 0.0);
    const SearchCall after = search(6);
    EXPECT_EQ(after.nf, alone.nf);
    EXPECT_EQ(after.npf, alone.npf);
    EXPECT_EQ(after.lag, alone.lag);
    EXPECT_EQ(after.par, alone.par);
    for (int32_t i = 7; i <= 400; ++i) {
        ASSERT_EQ(IDFWORK.SPAT(i), 0.0) << i;
        ASSERT_EQ(IDFWORK.TPAT(i), 0.0) << i;
    }
    EXPECT_NEAR(IDFWORK.SPAT(6), std::pow(0.6, 5), 1e-15);
}

// The autocorrelations of (1 - 0.5B)(1 - 0.6B^12) y = a to lag 36, monthly: the seasonal
// search finds the regular and the seasonal autoregressive factor, started at r(1) and r(12).
// Values from R: ARMAacf(ar = c(0.5, rep(0, 10), 0.6, -0.3), lag.max = 36)
TEST_F(OrderSearchTest, SeasonalAutoregression) {
    const std::vector<double> acf = {
        1, 0.5002196943807059, 0.25054923595176487, 0.12615339549870624, 0.064834252795000741,
        0.03593223648879558, 0.024996338426988233, 0.026558609578674997, 0.041400185519699262,
        0.076941854220573147, 0.15095445003173363, 0.30044427085876091, 0.60015622711516869,
        0.30020993018600778, 0.15036859834985103, 0.075711565688619822, 0.038910315871698478,
        0.021564223990626363, 0.015000244104867446, 0.015936386271542251, 0.024840721573988186,
        0.046165417663428202, 0.090572822584582324, 0.18026663879802762, 0.36009377441048673,
        0.18012597718229742, 0.090221168545256983, 0.045426944180845079, 0.02334619190685568,
        0.012938535586294113, 0.009000147058879613, 0.0095618320609049227, 0.014904433093382699,
        0.027699250672551818, 0.054343693587996844, 0.1081599832974403, 0.2160562646556039};
    IDEBUG = 1;
    for (int32_t nd : {0, 1}) {
        SCOPED_TRACE(nd);
        IMMODEL.IM_ND(1) = nd;
        SearchCall c;
        c.wgt = acf;
        c.nobe = 120;
        c.run();
        EXPECT_EQ(IDFWORK.IENDD, 7);
        // The seasonal factor alone, Phi = r(12): its weights 1, Phi, Phi^2, Phi^3 at lags 0,
        // 12, 24, 36 give the truncated autocorrelations (Phi + Phi^3 + Phi^5) / S0 at 12 and
        // Phi^3 / S0 at 36 (S0 = 1 + Phi^2 + Phi^4 + Phi^6); the one at 24 is the square of
        // the one at 12. Its score by hand:
        const double phi = acf[12], s0 = 1 + std::pow(phi, 2) + std::pow(phi, 4) + std::pow(phi, 6);
        std::vector<double> pattern(37, 0.0);
        pattern[12] = (phi + std::pow(phi, 3) + std::pow(phi, 5)) / s0;
        pattern[24] = pattern[12] * pattern[12];
        pattern[36] = std::pow(phi, 3) / s0;
        double score = 0.0;
        for (int i = 1; i < 37; ++i) score += (acf[i] - pattern[i]) * (acf[i] - pattern[i]);
        const std::vector<Visit> v = visits(lines(nd == 0 ? "Z_0_4_IA.001" : "Z_0_4_IA.002"));
        const Visit* sar = find_visit(v, 5, 1);
        ASSERT_NE(sar, nullptr);
        EXPECT_NEAR(sar->S, score, 1e-12);
        EXPECT_EQ(c.nf, (std::vector<int32_t>{2, 0}));
        EXPECT_EQ(c.npf[0], 1);
        EXPECT_EQ(c.npf[1], 1);
        EXPECT_EQ(c.lag[0], 1);
        EXPECT_EQ(c.lag[1], 12);
        EXPECT_NEAR(c.par[0], acf[1], 1e-12);
        EXPECT_NEAR(c.par[1], acf[12], 1e-12);
    }
    // Without a significant seasonal autocorrelation no seasonal factor is tried.
    IMMODEL.IM_ND(1) = 1;
    SearchCall c;
    c.wgt = acf;
    c.nobe = 120;
    c.isig[11] = 0;
    c.run();
    EXPECT_EQ(IDFWORK.ISIUZZ, 1);
    for (int i = 0; i < 4; ++i) EXPECT_NE(c.lag[i], 12);
}

// A lag-1 coefficient of at most 0.2 alone is no structure for the ARIMA search (the
// default of 0.1 is written), but the seasonal-only search scores it.
TEST_F(OrderSearchTest, SmallAutoregressionMarkedForArimaOnly) {
    IMMODEL.IM_ND(1) = 0;
    for (int32_t kind : {1, 3}) {
        SearchCall c;
        c.itypmi = kind, c.iper = 1;
        c.wgt = geometric(25, 0.15);
        c.run();
        EXPECT_EQ(c.nf, (std::vector<int32_t>{1, 0})) << kind;
        EXPECT_EQ(c.lag[0], 1);
        if (kind == 1) {
            EXPECT_EQ(c.par[0], kPoint1);
        } else {
            EXPECT_NEAR(c.par[0], 0.15, 1e-12);
        }
    }
}

// MA(1) patterns r(1) = -theta / (1 + theta^2) (no further non-zero value). A winning
// moving average of at most 0.4 becomes an autoregressive coefficient of the same value; one
// beyond 0.7 is dropped; an output that is not differenced tries no moving average.
TEST_F(OrderSearchTest, MovingAverageWinners) {
    const struct {
        double theta;
        int32_t nd;
        std::vector<int32_t> nf;
        double par;
    } cases[] = {
        {0.3, 1, {1, 0}, 0.3},
        {-0.3, 1, {1, 0}, -0.3},
        {0.45, 1, {0, 1}, 0.45},
        {0.8, 1, {1, 0}, -0.8 / 1.64},
        {0.45, 0, {1, 0}, -0.45 / 1.2025},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.theta) + " " + std::to_string(k.nd));
        IMMODEL.IM_ND(1) = k.nd;
        SearchCall c;
        c.iper = 1;
        c.wgt = {1.5, -1.5 * k.theta / (1.0 + k.theta * k.theta)};
        c.run();
        EXPECT_EQ(c.nf, k.nf);
        EXPECT_EQ(c.npf[0], 1);
        EXPECT_EQ(c.lag[0], 1);
        EXPECT_NEAR(c.par[0], k.par, 1e-9);
    }
}

// ARMA(1,1) patterns whose lag-1 autocorrelation is at most 0.2 (so that neither single
// coefficient is a structure of its own): a moving-average coefficient of at most 0.4 beside
// the autoregressive one is dropped. Values from R:
//   ARMAacf(ar = 0.5, ma = -0.35, lag.max = 24); ARMAacf(ar = 0.6, ma = -0.45, lag.max = 24)
TEST_F(OrderSearchTest, MixedModelSimplified) {
    const std::vector<double> small = {
        1, 0.16019417475728159, 0.080097087378640797, 0.040048543689320398, 0.020024271844660199,
        0.0100121359223301, 0.0050060679611650498, 0.0025030339805825249, 0.0012515169902912624,
        0.00062575849514563122, 0.00031287924757281561, 0.00015643962378640781, 7.8219811893203903e-05,
        3.9109905946601951e-05, 1.9554952973300976e-05, 9.7774764866504879e-06, 4.8887382433252439e-06,
        2.444369121662622e-06, 1.222184560831311e-06, 6.1109228041565549e-07, 3.0554614020782775e-07,
        1.5277307010391387e-07, 7.6386535051956936e-08, 3.8193267525978468e-08, 1.9096633762989234e-08};
    const std::vector<double> large = {
        1, 0.16528301886792449, 0.099169811320754711, 0.059501886792452822, 0.035701132075471695,
        0.021420679245283018, 0.012852407547169811, 0.0077114445283018862, 0.0046268667169811319,
        0.0027761200301886792, 0.0016656720181132075, 0.00099940321086792452, 0.00059964192652075469,
        0.00035978515591245281, 0.00021587109354747168, 0.000129522656128483, 7.7713593677089795e-05,
        4.6628156206253873e-05, 2.7976893723752324e-05, 1.6786136234251393e-05, 1.0071681740550836e-05,
        6.0430090443305019e-06, 3.6258054265983009e-06, 2.1754832559589803e-06, 1.3052899535753881e-06};
    {
        SearchCall c;
        c.iper = 1;
        c.wgt = small;
        c.run();
        EXPECT_EQ(c.nf, (std::vector<int32_t>{1, 0}));
        EXPECT_EQ(c.npf[0], 1);
        EXPECT_EQ(c.lag[0], 1);
        EXPECT_NEAR(c.par[0], 0.5, 1e-9);
        EXPECT_EQ(c.par[1], -7.0);  // the dropped coefficient is not written
    }
    {
        SearchCall c;
        c.iper = 1;
        c.wgt = large;
        c.run();
        EXPECT_EQ(c.nf, (std::vector<int32_t>{1, 1}));
        EXPECT_EQ(c.npf[0], 1);
        EXPECT_EQ(c.npf[1], 1);
        EXPECT_EQ(c.lag[0], 1);
        EXPECT_EQ(c.lag[1], 1);
        EXPECT_NEAR(c.par[0], 0.6, 1e-9);
        EXPECT_NEAR(c.par[1], 0.45, 1e-9);
    }
}

// Quarterly data: an autoregression of order 3 gets lag 4 with 0.5 when the search used the
// period 4 (seven values: too few for the seasonal structures), not otherwise.
// Values from R: ARMAacf(ar = c(0.3, -0.2, 0.4), lag.max = 6)
TEST_F(OrderSearchTest, QuarterlyAutoregression) {
    set_data(1, 100, 4);
    IMMODEL.IM_ND(1) = 0;
    const std::vector<double> acf = {1,
                                     0.2391304347826087,
                                     -0.032608695652173947,
                                     0.34239130434782611,
                                     0.2048913043478261,
                                     -0.020054347826086977,
                                     0.089961956521739134};
    for (int32_t iper : {4, 1}) {
        SCOPED_TRACE(iper);
        SearchCall c;
        c.iper = iper;
        c.wgt = acf;
        c.run();
        EXPECT_EQ(IDFWORK.ISIUZZ, iper);
        EXPECT_EQ(c.nf, (std::vector<int32_t>{1, 0}));
        EXPECT_NEAR(c.par[0], 0.3, 1e-9);
        EXPECT_NEAR(c.par[1], -0.2, 1e-9);
        EXPECT_NEAR(c.par[2], 0.4, 1e-9);
        EXPECT_EQ(c.lag[0], 1);
        EXPECT_EQ(c.lag[1], 2);
        EXPECT_EQ(c.lag[2], 3);
        if (iper == 4) {
            EXPECT_EQ(c.npf[0], 4);
            EXPECT_EQ(c.lag[3], 4);
            EXPECT_EQ(c.par[3], 0.5);
        } else {
            EXPECT_EQ(c.npf[0], 3);
            EXPECT_EQ(c.lag[3], 0);
            EXPECT_EQ(c.par[3], -7.0);
        }
    }
}

// A candidate with fewer coefficients than the best and a worse score is accepted when the
// difference is large: T = sqrt(((S - S*) / (K* - K)) / (S* / (INVWTZ - K*))) >= 2. Quarterly
// autocorrelations of an AR(3) with phi (0.4, 0.2, 0.25) to lag 12: the seasonal factor
// alone at lag 4 (one coefficient) replaces the AR(3) (three) whose score is a tenth of its
// own, and the product of a lag-1 and a lag-4 factor then beats it.
// Values from R: ARMAacf(ar = c(0.4, 0.2, 0.25), lag.max = 12)
TEST_F(OrderSearchTest, FewerCoefficientsWithWorseFit) {
    set_data(1, 100, 4);
    IMMODEL.IM_ND(1) = 0;
    IDEBUG = 1;
    SearchCall c;
    c.iper = 4;
    c.wgt = {1, 0.70588235294117652, 0.6588235294117647, 0.65470588235294136, 0.57011764705882362,
             0.52369411764705887, 0.4871776470588236, 0.44213929411764713, 0.40521477647058829,
             0.37230818117647063, 0.34050105129411773, 0.31196575087058831, 0.28596355590117656};
    c.run();
    const std::vector<Visit> v = visits(lines("Z_0_4_IA.001"));
    const Visit* ar3 = find_visit(v, 4, 1);
    const Visit* sar = find_visit(v, 5, 1);
    const Visit* both = find_visit(v, 6, 1);
    ASSERT_TRUE(ar3 && sar && both);
    EXPECT_EQ(ar3->outcome, " ACCEPTED");
    EXPECT_EQ(sar->outcome, " ACCEPTED");
    EXPECT_GT(sar->S, 10 * ar3->S);
    EXPECT_EQ(sar->K, 1);
    const double t = std::sqrt(((sar->S - ar3->S) / 2) / (ar3->S / (13 - 3)));
    EXPECT_GE(t, 2.0);
    EXPECT_EQ(both->outcome, " ACCEPTED");
    EXPECT_EQ(c.nf, (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(c.lag[0], 1);
    EXPECT_EQ(c.lag[1], 4);
}

// Impulse-response weights v = (2.5, 1, 0.3, 0.1, 0.05, 0.02) from dead time 2. Numerator
// candidates reproduce the first weights (omega0 = v0, omega_j = -v_j), so by hand:
//   (1,2) S = 1 + 0.09 + 0.01 + 0.0025 + 0.0004 = 1.1029, first, accepted;
//   (1,3) S = 0.1029, K 2: F = 1 / (0.1029 / 4), P = 0.024773 (< 0.2), accepted;
//   (1,4) S = 0.0129, K 3: F = 0.09 / (0.0129 / 3), P = 0.019599, accepted;
//   (2,2) delta = v2/v1 = 0.3, numerator (2.5, -0.25): weights 2.5, 1, .3, .09, .027, .0081,
//         S = 0.00077061 with K 3: accepted at once, but 0.3 - 0.25 = 0.05 <= 0.1 makes it
//         redundant; S* = 0.00077061 and K* = 3 stay;
//   (2,3) delta = 1/3, S = (1/60)^2 + (0.8/90)^2 = 0.000356790, K 4: against the redundant
//         candidate F = 2.3197, P = 0.2024 (> 0.2): rejected (against (1,4) it would pass);
//   (2,4) delta = 0.5, numerator (2.5, 0.25, 0.2, 0.05), S = 0.005^2, K 5: P = 0.0078, accepted.
// P from R: pf(F, df1, df2, lower.tail = FALSE).
TEST_F(OrderSearchTest, TransferFunctionComparisons) {
    set_data(2, 100, 12);
    IDEBUG = 1;
    SearchCall c;
    c.itypmi = 2, c.iper = 1, c.inod = 3, c.idead = 2;
    c.wgt = {2.5, 1.0, 0.3, 0.1, 0.05, 0.02};
    c.run();
    ASSERT_EQ(IDFWORK.IENDD, 2);
    ASSERT_EQ(IDFWORK.IENDN, 4);
    const std::vector<Visit> v = visits(lines("Z_0_3_IT.001"));
    ASSERT_EQ(v.size(), 6u);
    const struct {
        int ibott, itopp;
        double S;
        int K;
        double P;
        const char* outcome;
    } want[] = {
        {1, 2, 1.1029, 1, NAN, " ACCEPTED"},
        {1, 3, 0.1029, 2, 0.024773065716965244, " ACCEPTED"},
        {1, 4, 0.0129, 3, 0.019599018891806888, " ACCEPTED"},
        {2, 2, 0.00077061, 3, NAN, " REJECTED"},
        {2, 3, 0.00035679012345679, 4, 0.20241288431643037, " REJECTED"},
        // Its mean square 2.5e-5 / 1 is within 1e-5 WGT(1)^2 = 6.25e-5: no test, P = 100.
        {2, 4, 2.5e-5, 5, 100.0, " REJECTED"},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].ibott, want[i].ibott);
        EXPECT_EQ(v[i].itopp, want[i].itopp);
        EXPECT_NEAR(v[i].S, want[i].S, 1e-12);
        EXPECT_EQ(v[i].K, want[i].K);
        if (!std::isnan(want[i].P)) {
            EXPECT_NEAR(v[i].P, want[i].P, 1e-7);
        }
        EXPECT_EQ(v[i].outcome, want[i].outcome);
        EXPECT_EQ(v[i].redundant, i == 3);
    }
    // The work vector holds the weights up to the last numerator-only candidate's length.
    const std::vector<double> tf = {2.5, 1.0, 0.3, 0.1, 0.0, 0.0};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(c.tfwork[i], tf[i]) << i;
    // The winner (1,4), numerator lags moved by the dead time.
    EXPECT_EQ(c.nf, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(c.npf[0], 3);
    const std::vector<int32_t> lags = {2, 3, 4};
    const std::vector<double> pars = {2.5, -1.0, -0.3};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c.lag[i], lags[i]) << i;
        EXPECT_NEAR(c.par[i], pars[i], 1e-12) << i;
    }
}

// Autocovariances of a series in any unit give the model of its autocorrelations (a logged
// and differenced series has autocovariances of a few thousandths).
TEST_F(OrderSearchTest, AutocovarianceUnitsDoNotChangeTheChoice) {
    // Autocorrelations of the AR(3) 0.3, -0.2, 0.4:
    // Rscript -e 'options(digits=17); print(ARMAacf(ar=c(0.3,-0.2,0.4),lag.max=6))'
    const std::vector<double> ar3 = {1.0, 0.239130434782608703, -0.032608695652173947, 0.342391304347826109,
                                     0.204891304347826098, -0.020054347826086977, 0.089961956521739134};
    set_data(1, 100, 4);
    IMMODEL.IM_ND(1) = 0;
    for (double scale : {1.0, 0.01, 0.002}) {
        SCOPED_TRACE(::testing::Message() << "scale " << scale);
        SearchCall a;
        a.iper = 1;
        a.wgt = ar3;
        for (double& x : a.wgt) x *= scale;
        a.run();
        EXPECT_EQ(a.nf, (std::vector<int32_t>{1, 0}));
        EXPECT_EQ(a.npf[0], 3);
        const double phi[] = {0.3, -0.2, 0.4};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(a.lag[i], i + 1);
            EXPECT_NEAR(a.par[i], phi[i], 1e-12) << i;
        }
    }
}

// A transfer function's weights are in the units of output over input: in hundredths (or less)
// they give the structure they give in units, every candidate meeting the same fate on scores
// in the square of the unit and the same probabilities. The weights are chosen so that the
// two rules the search states in absolute units (a first weight below 2 keeps the second
// coefficient of a two-weight numerator alone; a denominator coefficient and the second
// numerator coefficient within 0.1 of cancelling) decide alike in both units.
TEST_F(OrderSearchTest, WeightUnitsDoNotChangeTheTransferFunction) {
    struct Case {
        const char* what;
        std::vector<double> wgt;
        int32_t inod, idead;
        double small;  // the second unit
        std::vector<int32_t> nf, npf, lag;
        std::vector<double> par;  // in the weights' first unit
    };
    const Case cases[] = {
        // The winner (2,2) is (1.5 + 0.15B) / (1 - 0.3B): delta = 0.18 / 0.6 and
        // omega1 = delta 1.5 - 0.6 (by hand), numerator lags moved by the dead time 2.
        {"denominator and numerator", {1.5, 0.6, 0.18, 0.06, 0.03, 0.012}, 3, 2, 0.01, {1, 1}, {1, 2}, {1, 2, 3},
         {0.3, 1.5, -0.15}},
        // An event input tries numerators alone; the winner keeps a second coefficient of
        // 0.005 of the first, which in ten-thousandths is 5e-7.
        {"numerator alone", {1.0, 0.005, 0.6, 0.3, 0.1, 0.05}, 1, 0, 1e-4, {0, 1}, {3, 0}, {0, 1, 2},
         {1.0, -0.005, -0.6}},
    };
    for (const Case& c : cases) {
        std::vector<Visit> first;
        for (double scale : {1.0, c.small}) {
            SCOPED_TRACE(::testing::Message() << c.what << " at scale " << scale);
            reset_all_records();
            io_set_workdir(dir.path());
            set_data(2, 100, 12);
            IDEBUG = 1;
            SearchCall t;
            t.itypmi = 2, t.iper = 1, t.inod = c.inod, t.idead = c.idead;
            t.wgt = c.wgt;
            for (double& x : t.wgt) x *= scale;
            t.run();
            EXPECT_EQ(t.nf, c.nf);
            EXPECT_EQ(t.npf[0], c.npf[0]);
            EXPECT_EQ(t.npf[1], c.npf[1]);
            for (std::size_t i = 0; i < c.lag.size(); ++i) {
                EXPECT_EQ(t.lag[i], c.lag[i]) << i;
                // The denominator coefficient is a pure number, the numerator in the unit.
                const double unit = c.nf[0] == 1 && i == 0 ? 1.0 : scale;
                EXPECT_NEAR(t.par[i], c.par[i] * unit, 1e-12 * unit) << i;
            }
            const std::vector<Visit> v = visits(lines(c.inod == 1 ? "Z_0_1_IT.001" : "Z_0_3_IT.001"));
            if (scale == 1.0) {
                first = v;
                continue;
            }
            ASSERT_EQ(v.size(), first.size());
            for (std::size_t i = 0; i < v.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(v[i].outcome, first[i].outcome);
                EXPECT_NEAR(v[i].S / (scale * scale), first[i].S, 1e-9 * first[i].S);
                if (!std::isnan(first[i].P)) {
                    EXPECT_NEAR(v[i].P, first[i].P, 1e-9);
                }
            }
        }
    }
}

// A two-weight numerator whose first weight is below 2 in magnitude keeps its second
// coefficient alone, at lag 1, still counted as two, and keeps that weight's sign: with
// v = (0.5, -1.2, 0.3, 0.1) the numerator 0.5 - 1.2 B becomes -1.2 B, whose weights
// (0, -1.2, 0, 0) score 0.25 + 0.09 + 0.01 = 0.35 (by hand) and win over the single weight
// (1.2^2 + 0.09 + 0.01 = 1.54, F = 1.19 / 0.175 with P about 0.12). Keeping +1.2 B would
// score 6.11 and lose, so a response one lag after the identified delay was never found.
TEST_F(OrderSearchTest, SmallFirstNumeratorCoefficientDropped) {
    set_data(2, 30, 12);
    IDEBUG = 1;
    SearchCall c;
    c.itypmi = 2, c.iper = 1, c.inod = 1;
    c.wgt = {0.5, -1.2, 0.3, 0.1};
    c.run();
    const std::vector<Visit> v = visits(lines("Z_0_1_IT.001"));
    const Visit* two = find_visit(v, 1, 3);
    ASSERT_NE(two, nullptr);
    EXPECT_NEAR(two->S, 0.35, 1e-12);
    EXPECT_EQ(two->K, 2);
    EXPECT_EQ(two->outcome, " ACCEPTED");
    EXPECT_EQ(c.nf, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(c.npf[0], 1);
    EXPECT_EQ(c.lag[0], 1);
    EXPECT_EQ(c.par[0], -1.2);
}

// One weight: the first candidate has no degree of freedom (S = 1e30) and is still accepted,
// as the best has none either; it carries the dead time, as the default does.
TEST_F(OrderSearchTest, FirstCandidateWithoutDegreesOfFreedom) {
    set_data(2, 40, 12);
    SearchCall c;
    c.itypmi = 2, c.iper = 1, c.inod = 3, c.idead = 2;
    c.wgt = {0.7};
    c.run();
    EXPECT_EQ(IDFWORK.IENDN, 3);
    EXPECT_EQ(IDFWORK.IDFBEST.SBEST, 1e30);
    EXPECT_EQ(IDFWORK.IDFBEST.KBEST, 1);
    EXPECT_EQ(c.nf, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(c.lag[0], 2);
    EXPECT_EQ(c.par[0], 0.7);
}

// A modification does not try three-coefficient structures of the ARIMA search, nor, for
// the seasonal-only search, the pairs its table excludes (76031 among them; 76041 is tried).
TEST_F(OrderSearchTest, ModificationSkipsStructures) {
    IDEBUG = 1;
    IMMODEL.IM_NF(1, 1) = 1, IMMODEL.IM_NPF(1, 1) = 1;
    for (int32_t kind : {1, 3}) {
        SCOPED_TRACE(kind);
        SearchCall c;
        c.itypmi = kind, c.ityp = 2, c.inod = 2;
        c.wgt = geometric(25, 0.9);
        c.run();
        ASSERT_EQ(c.ityp, 2);
        const std::string name = kind == 1 ? "Z_0_2_RA.001" : "Z_0_2_RS.002";
        const std::vector<Visit> v = visits(lines(name));
        ASSERT_FALSE(v.empty());
        for (const Visit& x : v) {
            const int inode = 76000 + 10 * x.ibott + x.itopp;
            bool excluded = inode == 76014 || inode == 76024 || inode == 76031 || inode == 76034 ||
                            inode == 76044 || inode == 76054 || inode == 76064;
            if (kind == 1) excluded = excluded || x.ibott == 3 || x.ibott == 4 || x.itopp == 4;
            EXPECT_EQ(x.outcome == " DROPPED: NOT A MODIFICATION", excluded) << inode;
            EXPECT_EQ(x.estimated, !excluded && x.ibott + x.itopp > 2) << inode;
        }
        EXPECT_EQ(find_visit(v, 4, 1)->outcome == " DROPPED: NOT A MODIFICATION", kind == 1);
    }
}

// The rules that drop or decide one candidate, each on a pattern that brings the candidate to
// that rule alone (the other rules would let it through or decide it otherwise), with the
// pattern's other side of the rule where there is one.
TEST_F(OrderSearchTest, CandidateRules) {
    // Autocorrelations with small regular and clear seasonal values, period 4.
    const std::vector<double> seasonal = {1, 0.15, 0.4, 0.15, 0.5, 0.15, 0.4, 0.15, 0.25};
    // Weights whose denominator estimate v(2) / v(1) is -0.95 for every length.
    const std::vector<double> alternating = {1.0, 0.5, -0.475, 0.45125, -0.4286875, 0.407253125};
    // Numerator weights whose three-coefficient candidate has P = 0.104 against one.
    const std::vector<double> numerator = {1.0, 0.005, 0.6, 0.3, 0.1, 0.05};
    enum Stat { NONE, P, T };
    struct Case {
        const char* what;
        int32_t itypmi, nserie, nob, iperd, nd, iper, nobe, inod;
        std::vector<double> wgt;
        int ibott, itopp;
        const char* outcome;
        Stat stat;
        double lo, hi;  // the range of the statistic that puts the case on its side of the rule
    };
    const Case cases[] = {
        // ARMA(1,1) from r1 = 0.3, r2 = 0.33: phi = r2 / r1 = 1.1 (by hand), outside the
        // region; its moving average (also above 0.7) would drop it later, under another name.
        {"stationarity of an ARMA(1,1)", 1, 1, 100, 12, 1, 1, 100, 4, {1.0, 0.3, 0.33, 0.2, 0.1}, 2, 2,
         " DROPPED: MARKED", NONE, 0, 0},
        {"transfer-function denominator -0.95", 2, 2, 100, 12, 0, 1, 100, 3, alternating, 2, 2,
         " DROPPED: DENOMINATOR BELOW -0.9", NONE, 0, 0},
        {"F test, 1000 observations", 2, 2, 1000, 12, 0, 1, 100, 1, numerator, 1, 4, " ACCEPTED", P, 0.1, 0.2},
        {"F test, 1001 observations", 2, 2, 1001, 12, 0, 1, 100, 1, numerator, 1, 4, " REJECTED", P, 0.1, 0.2},
        // The seasonal AR(1) against the AR(2): T = sqrt(((S - S*) / 1) / (S* / 7)) is 1.53.
        {"T test, seasonal, 20 observations", 1, 1, 20, 4, 0, 4, 20, 4, seasonal, 5, 1, " ACCEPTED", T, 1.0, 2.0},
        {"T test, seasonal, 21 observations", 1, 1, 20, 4, 0, 4, 21, 4, seasonal, 5, 1, " REJECTED", T, 1.0, 2.0},
        // (7,5): AR(2) x seasonal AR 0.75 = r(4) x seasonal MA -0.33; the seasonal AR
        // coefficient, not the last one, is the one held to 0.7.
        {"(7,5) with a seasonal AR of 0.75", 1, 1, 100, 4, 1, 4, 100, 4, {1, 0.3, 0.1, 0.2, 0.75, 0.2, 0.1, 0.15, 0.56, 0.1},
         7, 5, " DROPPED: NO PATTERN OR LAST COEFFICIENT ABOVE 0.7", NONE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all_records();
        io_set_workdir(dir.path());
        set_data(c.nserie, c.nob, c.iperd);
        IMMODEL.IM_ND(c.nserie) = c.nd;
        IDEBUG = 1;
        SearchCall s;
        s.itypmi = c.itypmi, s.iper = c.iper, s.nobe = c.nobe, s.inod = c.inod;
        s.wgt = c.wgt;
        s.run();
        const std::string name = std::string("Z_0_") + static_cast<char>('0' + c.inod) + "_I" +
                                 (c.itypmi == 2 ? "T" : "A") + ".001";
        const std::vector<Visit> v = visits(lines(name));
        const Visit* got = find_visit(v, c.ibott, c.itopp);
        ASSERT_NE(got, nullptr);
        EXPECT_TRUE(got->estimated);
        EXPECT_EQ(got->outcome, c.outcome);
        if (c.stat != NONE) {
            const double x = c.stat == P ? got->P : got->T;
            EXPECT_GT(x, c.lo);
            EXPECT_LT(x, c.hi);
        }
    }
}

}  // namespace
}  // namespace qbx
