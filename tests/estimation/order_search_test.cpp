// The automatic order search: its period and range rules, the trace file it keeps only when
// debugging, the candidate rules that decide, and what it writes into the target slot.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "estimation/order_search.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/work_areas.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

constexpr int32_t SW_NOARIMA = 33;
constexpr int32_t SW_NOSEASAR = 64;
constexpr int32_t SW_NODYN = 146;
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
        IDF(itypmi, cvec(x), iper, cvec(w), n, nobe, 0.0, cvec(isig), vec(theo), vec(tfwork), vec(nf), vec(npf),
            vec(lag), vec(par), ityp, 1, idead, inod);
    }
};

// g(1..n) = scale * r^(i-1): the autocovariances of an AR(1) process.
std::vector<double> geometric(int n, double r, double scale = 2.0) {
    std::vector<double> g(n);
    for (int i = 0; i < n; ++i) g[i] = scale * std::pow(r, i);
    return g;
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
    NPMOD = 9;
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
        EXPECT_EQ(NPMOD, 0);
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
// freedom): one numerator coefficient, the first weight, at lag 0 without the dead time.
TEST_F(OrderSearchTest, TransferFunctionDefault) {
    set_data(2, 100, 12);
    SearchCall c;
    c.itypmi = 2, c.inod = 3, c.idead = 3, c.nobe = 3;
    c.wgt = {0.8, 0.5, 0.3, 0.2, 0.1, 0.05};
    c.run();
    EXPECT_EQ(c.nf, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(c.npf[0], 1);
    EXPECT_EQ(c.lag[0], 0);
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

}  // namespace
}  // namespace qbx
