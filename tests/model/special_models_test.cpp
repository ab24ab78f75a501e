// The predefined model requests and the special-model builds, called on small data files in a
// test directory: the request records and their reading as models, the data file, the future
// values and the start model each build leaves, the codes the requests come back with, and the
// refusals that leave the data file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "input/datafile.h"
#include "model/model_file.h"
#include "model/predefined_models.h"
#include "model/special_models.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::write_file;

constexpr int32_t IU = 70;

struct Series {
    std::string name;
    int type;
    std::vector<double> v;
};

std::vector<double> ramp(int n, double a = 10.0, double b = 1.0) {
    std::vector<double> y;
    for (int t = 1; t <= n; ++t) y.push_back(a + b * t + (t % 3));
    return y;
}

// The units a build carries its start values to: the median magnitude of a column (its
// largest for a column whose median is 0), over 100 for the output (starts are given for an
// output near 100 and inputs near 1).
double units_of(std::vector<double> v) {
    for (double& x : v) x = std::fabs(x);
    std::vector<double>::iterator mid = v.begin() + static_cast<long>((v.size() - 1) / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid > 0.0 ? *mid : *std::max_element(v.begin(), v.end());
}

// A start read back from the start model's four significant digits.
void expect_start(double got, double want) { EXPECT_NEAR(got, want, 1e-4 * std::fabs(want)); }

// A future-values file as blocks: name, then its values.
struct Block {
    std::string name;
    std::vector<double> v;
};

std::vector<Block> blocks_of(const std::string& path) {
    std::vector<Block> out;
    for (const std::string& line : file_lines(path)) {
        std::size_t used = 0;
        double x = 0.0;
        bool number = false;
        try {
            x = std::stod(line, &used);
            number = line.find_first_not_of(' ', used) == std::string::npos;
        } catch (...) {
        }
        if (number && !out.empty()) out.back().v.push_back(x);
        else out.push_back({line.substr(0, line.find_last_not_of(' ') + 1), {}});
    }
    return out;
}

class SpecialModels : public testing::EngineTest {
protected:
    // Writes "FAST.DAT" with the series (the output last) and reads it into the data set.
    void data(const std::vector<Series>& s, int periodicity, int nf = 0) {
        const int nob = static_cast<int>(s.back().v.size());
        std::string text = std::to_string(nob) + " " + std::to_string(s.size()) + " " +
                           std::to_string(periodicity) + " 2001 1\n";
        for (const Series& x : s) text += std::to_string(x.type);
        text += "\n";
        for (const Series& x : s) text += x.name + "\n";
        for (const Series& x : s)
            for (double v : x.v) {
                char field[32];
                std::snprintf(field, sizeof field, "%.17g\n", v);  // every digit, at any magnitude
                text += field;
            }
        write_file(file("FAST.DAT"), text);
        RDA2(0);
        ASSERT_EQ(IER, 0);
        DATSET.NF = nf;
    }
    void request(const std::string& first_record) { write_file(file("SPECIAL.MDL"), first_record + "\n"); }
    // PRESPEC with the method code c; returns the code it leaves.
    int16_t prespec(int16_t c = 0) {
        objectives[0] = c;
        PRESPEC(HostVec<int16_t>(objectives, 3));
        return objectives[0];
    }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (int k = 1; k <= DATSET.NSERIE; ++k) n.emplace_back(DATSET.SERNAM(k).trim());
        return n;
    }
    std::vector<int> types() const {
        std::vector<int> n;
        for (int k = 1; k <= DATSET.NSERIE; ++k) n.push_back(DATSET.ITYPE(k));
        return n;
    }
    // Reads "STARTMOD.123" into the model record and the names (the data set's series count).
    void read_start_model() {
        ASSERT_EQ(io_open(IU, "STARTMOD.123"), 0);
        GETMOD(1, IU);
        io_close(IU);
        ASSERT_EQ(IER, 0);
    }
    bool exists(const std::string& f) const { return std::filesystem::exists(file(f)); }
    int16_t objectives[3] = {0, 0, 0};
};

// ---- The predefined requests ----

// Record counts per code (PRESPEC recognises the models by them), every record 79 columns, the
// header's name and series count, the keywords, and no record for a code outside the table.
TEST_F(SpecialModels, PredefinedRequestsHaveTheirRecords) {
    struct Case {
        int32_t code;
        size_t records;
        std::string first;  // columns 1-41 of record 1, trailing blanks cut
    } cases[] = {
        {1, 5, "ZZ                    1998    6   12    1"},
        {2, 8, "ZZ                    1998    6   12    1"},
        {6, 5, "ZZ                    1998    6   12    1"},
        {7, 6, "ZZ                    1998    6   12    1"},
        {8, 11, "YTIME                 1998    6   12    2"},
        {9, 14, "YTIME                 1998    6   12    2"},
        {11, 1, "TSF"},
        {15, 8, "BJ07                  1998    6   12    1"},
        {16, 8, "ZZ                    1998    6   12    1"},
        {17, 1, "ARMA0"},
        {52, 1, "OLSP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        MAKEBJ4(c.code);
        ASSERT_EQ(IER, 0);
        const std::vector<std::string> lines = file_lines(file("SPECIAL.MDL"));
        ASSERT_EQ(lines.size(), c.records);
        for (const std::string& l : lines) EXPECT_EQ(l.size(), 79u);
        EXPECT_EQ(lines[0].substr(0, lines[0].find_last_not_of(' ') + 1), c.first);
    }
    // Code 16's last record is the last line of the table; code 8 carries the input "TIME".
    MAKEBJ4(16);
    EXPECT_EQ(file_lines(file("SPECIAL.MDL")).back().substr(0, 24), "          .4          .2");
    MAKEBJ4(8);
    EXPECT_EQ(file_lines(file("SPECIAL.MDL")).at(5).substr(0, 5), "TIME ");
    // A code outside the table leaves a host's own request as it was.
    for (int32_t code : {0, 19, 50, 53}) {
        write_file(file("SPECIAL.MDL"), "MY OWN REQUEST\n");
        MAKEBJ4(code);
        EXPECT_EQ(read_file(file("SPECIAL.MDL")), "MY OWN REQUEST\n") << code;
    }
}

// The single-series templates read back through the model reader as the models they name.
TEST_F(SpecialModels, PredefinedTemplatesReadAsTheirModels) {
    struct Case {
        int32_t code;
        int iconst;
        double conval;
        int nden, nnum;
        std::vector<int> dlag, lag;
        std::vector<double> par;
    } cases[] = {
        {1, 1, 10.0, 0, 0, {}, {}, {}},
        {2, 1, 10.0, 1, 0, {}, {1}, {0.1}},
        {3, 1, 10.0, 1, 0, {}, {1, 2}, {0.2, 0.2}},
        {4, 0, 0.0, 0, 1, {1}, {1}, {0.3}},
        {5, 0, 0.0, 0, 1, {1, 1}, {1, 2}, {0.4, 0.2}},
        {6, 0, 0.0, 0, 0, {1}, {}, {}},
        {7, 1, 0.1, 0, 0, {1}, {}, {}},
        {12, 0, 0.0, 1, 1, {1}, {1, 1, 2}, {0.2, 0.2, 0.2}},
        {15, 0, 0.0, 0, 2, {1, 12}, {1, 12}, {0.1, 0.1}},
        {16, 1, 10.0, 2, 0, {}, {3, 12}, {0.4, 0.2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        MAKEBJ4(c.code);
        IMMODEL.reset();
        ASSERT_EQ(io_open(IU, "SPECIAL.MDL"), 0);
        std::string name;
        GETARI(IU, 1, name);
        io_close(IU);
        ASSERT_EQ(IER, 0);
        const testing::OutputModel m = testing::held_output_model(1);
        EXPECT_EQ(m.iconst, c.iconst);
        if (c.iconst == 1) {
            EXPECT_DOUBLE_EQ(m.conval, c.conval);
        }
        EXPECT_EQ(m.nden, c.nden);
        EXPECT_EQ(m.nnum, c.nnum);
        EXPECT_EQ(m.dlag, c.dlag);
        EXPECT_EQ(m.lag, c.lag);
        ASSERT_EQ(m.par.size(), c.par.size());
        for (size_t i = 0; i < c.par.size(); ++i) EXPECT_DOUBLE_EQ(m.par[i], c.par[i]);
        EXPECT_EQ(IMMODEL.IM_PWR(1, 1), 1.0);
    }
}

// A request MAKEBJ4 wrote comes back from PRESPEC as its code, and so does a host's own
// request of that shape (the code is found from the request, not kept): the start model is
// the request under the output series' name, with the rest of the header as it was.
TEST_F(SpecialModels, ModelRequestsAreRecognisedByTheirShape) {
    for (int16_t code : {2, 3, 4, 5, 7, 8, 9}) {
        SCOPED_TRACE(code);
        data({{"DEMAND", 0, ramp(30)}}, 12, 6);
        MAKEBJ4(code);
        EXPECT_EQ(prespec(0), code);
        ASSERT_EQ(IER, 0);
        const std::vector<std::string> req = file_lines(file("SPECIAL.MDL"));
        const std::vector<std::string> start = file_lines(file("STARTMOD.123"));
        ASSERT_EQ(start.size(), req.size());
        EXPECT_EQ(start[0].substr(0, 22), "DEMAND                ");
        EXPECT_EQ(start[0].substr(22), req[0].substr(22, 19));
        EXPECT_EQ(WFNAME(4).trim(), "STARTMOD.123");
        EXPECT_EQ(IFUTV, 1);
        // The time-trend models add the input "TIME" and its future values.
        EXPECT_EQ(DATSET.NSERIE, code >= 8 ? 2 : 1);
        EXPECT_EQ(WFNAME(3).trim(), code >= 8 ? "DATAYOU.123" : "");
        if (code >= 8) {
            read_start_model();
            EXPECT_EQ(DATSET.SERNAM(1).trim(), "TIME");
            expect_start(IMMODEL.IM_PAR(1, 1), 0.2 * units_of(ramp(30)) / 100.0);
        }
        reset_all_records();
        IER = 0;
        io_set_workdir(dir.path());
        std::filesystem::remove(file("DATAYOU.123"));
        WFNAME(3) = "";
    }
}

// The other templates of seven records after the header, (1-B) with ARMA factors (12), the
// airline model (15) and the seasonal AR model (16), keep the code they come with, whose run
// differs (code 16 is not estimated): their last records begin with 0.2, 0.1 and 0.4, the
// first coefficients of codes 3, 2 and 5, which differ from them in their factor counts. A
// host's own request of their shape is none of codes 2 to 5 either.
TEST_F(SpecialModels, OtherSevenRecordModelsKeepTheirCode) {
    for (int16_t code : {12, 15, 16}) {
        for (int16_t given : {code, int16_t{30}}) {
            SCOPED_TRACE(::testing::Message() << code << " given as " << given);
            data({{"DEMAND", 0, ramp(30)}}, 12, 6);
            MAKEBJ4(code);
            EXPECT_EQ(prespec(given), given);
            ASSERT_EQ(IER, 0);
            EXPECT_EQ(file_lines(file("STARTMOD.123")).size(), 8u);
            reset_all_records();
            IER = 0;
            io_set_workdir(dir.path());
        }
    }
}

// The templates' constants (10, and 0.1 for code 7) and the weight of "TIME" (0.2) are given
// for an output near 100 and come back from the start model carried to the output's units,
// from a median of 1e-6 to 1e12: a fixed 10 was read as no constant from a median of 1e8 on
// in the time-trend models (codes 8 and 9), a fixed 0.1 from 1e12 on beside a difference.
TEST_F(SpecialModels, PredefinedStartsAreInTheOutputsUnits) {
    struct Case {
        int16_t code;
        double constant, time_weight;  // for an output near 100; no "TIME" for a weight of 0
    } cases[] = {{1, 10.0, 0.0}, {2, 10.0, 0.0}, {3, 10.0, 0.0}, {7, 0.1, 0.0},
                 {8, 10.0, 0.2}, {9, 10.0, 0.2}, {16, 10.0, 0.0}};
    for (double median : {1e-6, 1.0, 1e6, 1e8, 1e12}) {
        std::vector<double> y = ramp(30);
        const double at = units_of(y);
        for (double& v : y) v *= median / at;
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << "code " << c.code << ", median " << median);
            data({{"DEMAND", 0, y}}, 12);
            MAKEBJ4(c.code);
            prespec(c.code);
            ASSERT_EQ(IER, 0);
            read_start_model();
            EXPECT_EQ(IMMODEL.ICONST, 1);
            expect_start(IMMODEL.CONVAL, c.constant * median / 100.0);
            if (c.time_weight > 0.0) {
                EXPECT_EQ(DATSET.SERNAM(1).trim(), "TIME");
                expect_start(IMMODEL.IM_PAR(1, 1), c.time_weight * median / 100.0);
            }
            reset_all_records();
            IER = 0;
            io_set_workdir(dir.path());
            std::filesystem::remove(file("DATAYOU.123"));
            WFNAME(3) = "";
        }
    }
}

// ---- The seasonal fixed-effect model ----

// Twenty quarterly values without inputs: "TIME", the three fixed effects counted from the
// first observation and the output; their future values from row 21 for the twelve forecasts
// that an empty forecast count becomes; the start model with its weights.
TEST_F(SpecialModels, SeasonalFixedEffectsForAQuarterlySeries) {
    const std::vector<double> y = ramp(20);
    data({{"QSALES", 0, y}}, 4);
    DATSET.IPER0 = 3;  // the fixed effects do not follow the calendar's quarter
    MAKD(0);
    RUNCTL.NLAMB = 3;
    IMMODEL.IM_PWR(1, 1) = 0.5;
    request("TSF");
    EXPECT_EQ(prespec(11), 11);
    ASSERT_EQ(IER, 0);

    EXPECT_EQ(names(), (std::vector<std::string>{"TIME", "FIXED_EFF_N10104", "FIXED_EFF_N10204",
                                                 "FIXED_EFF_N10304", "QSALES"}));
    EXPECT_EQ(types(), (std::vector<int>{1, 1, 1, 1, 0}));
    EXPECT_EQ(file_lines(file("FAST.DAT")).at(1), "11110");
    for (int t = 1; t <= 20; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(DATVAL.X(t, 1), t);
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(DATVAL.X(t, 1 + j), (t - j) % 4 == 0 ? 1.0 : 0.0);
        EXPECT_EQ(DATVAL.X(t, 5), y[t - 1]);
    }
    EXPECT_EQ(DATSET.NF, 12);
    const std::vector<Block> fut = blocks_of(file("DATAYOU.123"));
    ASSERT_EQ(fut.size(), 4u);
    EXPECT_EQ(fut[0].name, "TIME");
    EXPECT_EQ(fut[2].name, "FIXED_EFF_N10204");
    for (const Block& b : fut) ASSERT_EQ(b.v.size(), 12u) << b.name;
    for (int i = 0; i < 12; ++i) {
        const int t = 21 + i;
        EXPECT_EQ(fut[0].v[i], t);
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(fut[j].v[i], (t - j) % 4 == 0 ? 1.0 : 0.0) << t;
    }

    EXPECT_EQ(IFUTV, 1);
    EXPECT_EQ(WFNAME(3).trim(), "DATAYOU.123");
    EXPECT_EQ(WFNAME(4).trim(), "STARTMOD.123");
    EXPECT_EQ(RUNCTL.NLAMB, 1);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(IMMODEL.IM_PWR(k, 1), 1.0);

    EXPECT_EQ(file_lines(file("STARTMOD.123")).at(0), "QSALES                2001    3    4    5");
    read_start_model();
    EXPECT_EQ(IMMODEL.ICONST, 1);
    // 10, 0.2 and 0.1 for an output near 100, in the output's units.
    const double u = units_of(y) / 100.0;
    expect_start(IMMODEL.CONVAL, 10.0 * u);
    const double w[4] = {0.2, 0.1, 0.1, 0.1};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(IMMODEL.IM_NF(2, k), 1);
        EXPECT_EQ(IMMODEL.IM_LAG(1, k), 0);
        expect_start(IMMODEL.IM_PAR(1, k), w[k - 1] * u);
    }
    EXPECT_EQ(IMMODEL.IM_NF(1, 5) + IMMODEL.IM_NF(2, 5) + IMMODEL.IM_ND(5), 0);
}

TEST_F(SpecialModels, SeasonalFixedEffectsWithoutTrend) {
    data({{"QSALES", 0, ramp(20)}}, 4);
    ITRIGGER(SW_NOTREND) = 1;
    request("TSF");
    EXPECT_EQ(prespec(11), 11);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"FIXED_EFF_N10104", "FIXED_EFF_N10204", "FIXED_EFF_N10304", "QSALES"}));
    EXPECT_EQ(blocks_of(file("DATAYOU.123")).size(), 3u);
    read_start_model();
    expect_start(IMMODEL.IM_PAR(1, 1), 0.1 * units_of(ramp(20)) / 100.0);
}

// Inputs the data already has are kept before "TIME" with their types, names and values; the
// future values they already have stay in front of the generated ones; the output keeps its
// whole name (longer than the 14 characters the data file writer keeps).
TEST_F(SpecialModels, SeasonalFixedEffectsKeepTheInputs) {
    const std::vector<double> price = ramp(24, 5.0, 0.5), promo(24, 1.0), y = ramp(24, 100.0);
    data({{"PRICE", 1, price}, {"PROMO", 2, promo}, {"QUARTERLY SALES EAST", 0, y}}, 4, 4);
    write_file(file("DATAYOU.123"), "PRICE\n1\n2\n3\n4\nPROMO\n0\n0\n1\n0\n");
    request("TSF");
    EXPECT_EQ(prespec(11), 11);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"PRICE", "PROMO", "TIME", "FIXED_EFF_N10104", "FIXED_EFF_N10204",
                                                 "FIXED_EFF_N10304", "QUARTERLY SALES EAST"}));
    EXPECT_EQ(types(), (std::vector<int>{1, 2, 1, 1, 1, 1, 0}));
    for (int t = 1; t <= 24; ++t) {
        EXPECT_DOUBLE_EQ(DATVAL.X(t, 1), price[t - 1]);
        EXPECT_DOUBLE_EQ(DATVAL.X(t, 7), y[t - 1]);
    }
    const std::vector<Block> fut = blocks_of(file("DATAYOU.123"));
    ASSERT_EQ(fut.size(), 6u);
    EXPECT_EQ(fut[0].name, "PRICE");
    EXPECT_EQ(fut[0].v, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(fut[1].name, "PROMO");
    EXPECT_EQ(fut[2].name, "TIME");
    EXPECT_EQ(fut[2].v, (std::vector<double>{25, 26, 27, 28}));
    read_start_model();
    // The inputs kept and "TIME" start at 0.2 (an input's in its weight's units), the fixed
    // effects at 0.1, for an output near 100.
    const double u = units_of(y) / 100.0;
    expect_start(IMMODEL.IM_PAR(1, 1), 0.2 * u / units_of(price));
    expect_start(IMMODEL.IM_PAR(1, 3), 0.2 * u);
    expect_start(IMMODEL.IM_PAR(1, 4), 0.1 * u);
}

// With retained values the generated inputs' blocks hold the forecasts and the retained rows
// after them, the count the forecasting engine reads per block; the retained-values file gets
// their rows after the history.
TEST_F(SpecialModels, FutureBlocksCoverTheRetainedValues) {
    data({{"QSALES", 0, ramp(20)}}, 4, 8);
    DATSET.ISNU = 4;
    FUTVAL.NEXTRA = 4;
    request("TSF");
    prespec(11);
    ASSERT_EQ(IER, 0);
    const std::vector<Block> fut = blocks_of(file("DATAYOU.123"));
    ASSERT_EQ(fut.size(), 4u);
    for (const Block& b : fut) EXPECT_EQ(b.v.size(), 12u) << b.name;
    EXPECT_EQ(fut[0].v.back(), 32.0);
    // "TIME" for rows 21-24, then each fixed effect's four rows.
    std::vector<double> ret;
    for (const std::string& l : file_lines(file("DATARET.123"))) ret.push_back(std::stod(l));
    EXPECT_EQ(ret, (std::vector<double>{21, 22, 23, 24, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
}

// ---- Refusals ----

// A request the data cannot take is refused before the data file is touched: the file stays
// byte for byte, no start model is written, and the error names the reason.
TEST_F(SpecialModels, RefusedRequestsLeaveTheDataFile) {
    struct Case {
        const char* what;
        const char* request;
        std::vector<Series> series;
        int periodicity;
        int32_t code;
        int32_t retained = 0;
    } cases[] = {
        {"TSF with more than 150 series", "TSF", {{"A", 1, ramp(300)}, {"B", 1, ramp(300)}, {"C", 1, ramp(300)}, {"Y", 0, ramp(300)}}, 148, ERR_TSF_SERIES},
        {"TSF with a three-digit periodicity", "TSF", {{"Y", 0, ramp(300)}}, 100, ERR_TSF_SERIES},
        {"TSF on annual data", "TSF", {{"Y", 0, ramp(30)}}, 1, ERR_SPECIAL_SEASONALITY},
        {"FOURIER on annual data", "FOURIER", {{"Y", 0, ramp(30)}}, 1, ERR_SPECIAL_SEASONALITY},
        {"FOURIER with an input", "FOURIER", {{"X", 1, ramp(30)}, {"Y", 0, ramp(30)}}, 12, ERR_SPECIAL_ONE_SERIES},
        {"YTIME with an input", "YTIME", {{"X", 1, ramp(30)}, {"Y", 0, ramp(30)}}, 12, ERR_SPECIAL_ONE_SERIES},
        {"OLS without inputs", "OLS", {{"Y", 0, ramp(30)}}, 12, ERR_SPECIAL_NO_INPUTS},
        {"SES with periodicity 13", "SES", {{"Y", 0, ramp(30)}}, 13, ERR_SPECIAL_ONE_SERIES},
        {"WMA on annual data", "WMA", {{"Y", 0, ramp(30)}}, 1, ERR_SPECIAL_ONE_SERIES},
        {"ARMA1 with an input", "ARMA1", {{"X", 1, ramp(30)}, {"Y", 0, ramp(30)}}, 12, ERR_SPECIAL_ONE_SERIES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IER = 0;
        std::filesystem::remove(file("STARTMOD.123"));
        data(c.series, c.periodicity);
        DATSET.ISNU = c.retained;
        FUTVAL.NEXTRA = 0;
        request(c.request);
        const std::string before = read_file(file("FAST.DAT"));
        const FChar<22> name = DATSET.SERNAM(DATSET.NSERIE);
        int16_t code = 0;
        SPECIAL(code, name);
        EXPECT_EQ(IER, c.code);
        EXPECT_EQ(read_file(file("FAST.DAT")), before);
        EXPECT_FALSE(exists("STARTMOD.123"));
    }
    EXPECT_EQ(testing::message_row(ERR_TSF_SERIES).substr(0, 5), " 2465");
}

// A quarterly series that dropping its leading zeros leaves shorter than six values is refused
// before the build; one that keeps six is built.
TEST_F(SpecialModels, LeadingZerosCanLeaveTooShortASeries) {
    for (int zeros : {3, 2}) {
        SCOPED_TRACE(zeros);
        IER = 0;
        std::vector<double> y(static_cast<size_t>(zeros), 0.0);
        for (int t = zeros; t < 8; ++t) y.push_back(10.0 + t);
        data({{"QSALES", 0, y}}, 4);
        request("TSF");
        prespec(11);
        if (zeros == 3) {
            EXPECT_EQ(IER, ERR_TSF_SHORT);
            EXPECT_EQ(DATSET.NOB, 5);
            EXPECT_FALSE(exists("STARTMOD.123"));
        } else {
            EXPECT_EQ(IER, 0);
            EXPECT_EQ(DATSET.NOB, 6);
            EXPECT_EQ(DATSET.NSERIE, 5);
        }
    }
    EXPECT_EQ(testing::message_row(ERR_TSF_SHORT).substr(0, 5), " 2466");
}

// The data import drops the leading zeros before any model is prepared (NDROPD counts them),
// so the build's own drop finds none: the guard holds all the same. Without dropped zeros the
// same short series is built, as before.
TEST_F(SpecialModels, ZerosDroppedAtTheImportLeaveTooShortASeries) {
    for (int32_t dropped : {20, 0}) {
        SCOPED_TRACE(dropped);
        IER = 0;
        std::filesystem::remove(file("STARTMOD.123"));
        data({{"QSALES", 0, ramp(5)}}, 4);
        NDROPD = dropped;
        request("TSF");
        prespec(11);
        EXPECT_EQ(DATSET.NOB, 5);
        EXPECT_EQ(IER, dropped > 0 ? ERR_TSF_SHORT : 0);
        EXPECT_EQ(exists("STARTMOD.123"), dropped == 0);
    }
}

// ---- The other keywords ----

// Forty monthly values and "FOURIER": the six Fourier inputs and "TIME" before the output, the
// harmonics in single precision, the start model at 10 and 0.1 for every input (for an output
// near 100, in the output's units).
TEST_F(SpecialModels, FourierInputs) {
    data({{"SALES", 0, ramp(40)}}, 12, 6);
    request("FOURIER");
    EXPECT_EQ(prespec(10), 10);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"TRIGC01", "TRIGS02", "TRIGC03", "TRIGS04", "TRIGC05",
                                                 "TRIGS06", "TIME", "SALES"}));
    EXPECT_NEAR(DATVAL.X(12, 1), 1.0, 1e-6);
    EXPECT_NEAR(DATVAL.X(3, 2), 1.0, 1e-6);
    EXPECT_NEAR(DATVAL.X(2, 3), std::cos(2 * (2 * (2 * M_PI / 12))), 1e-6);  // harmonic 2: -0.5
    EXPECT_NEAR(DATVAL.X(1, 6), std::sin(1 * (3 * (2 * M_PI / 12))), 1e-6);  // harmonic 3: 1
    EXPECT_EQ(RUNCTL.ITREND, 0);
    EXPECT_EQ(RUNCTL.ICAUS, 1);
    read_start_model();
    const double u = units_of(ramp(40)) / 100.0;
    expect_start(IMMODEL.CONVAL, 10.0 * u);
    for (int k = 1; k <= 7; ++k) expect_start(IMMODEL.IM_PAR(1, k), 0.1 * u);
    const std::vector<Block> fut = blocks_of(file("DATAYOU.123"));
    ASSERT_EQ(fut.size(), 7u);
    EXPECT_EQ(fut[6].v, (std::vector<double>{41, 42, 43, 44, 45, 46}));
    EXPECT_NEAR(fut[0].v[1], -1.0, 1e-6);  // row 42
}

// At whole t a harmonic h of period s is the harmonic h mod s, and h and s - h give one cosine
// and opposite sines: the Fourier inputs that are regressors at each periodicity (by hand
// from sin(2 pi h t / s) and cos(2 pi h t / s) for h = 1, 2, 3).
TEST_F(SpecialModels, FourierInputsThatAreRegressors) {
    const std::vector<std::vector<int32_t>> kept = {
        {},                  // 1: every harmonic is the constant or 0
        {1},                 // 2: cos(pi t); sin(pi t) = 0, cos(2 pi t) = 1, h = 3 repeats h = 1
        {1, 2},              // 3: h = 2 repeats h = 1 (the sine turned), cos(2 pi t) = 1
        {1, 2, 3},           // 4: sin(pi t) = 0, h = 3 repeats h = 1
        {1, 2, 3, 4},        // 5: h = 3 repeats h = 2
        {1, 2, 3, 4, 5},     // 6: sin(pi t) = 0
        {1, 2, 3, 4, 5, 6},  // 7
    };
    for (int32_t s = 1; s <= 13; ++s) {
        SCOPED_TRACE(s);
        const std::vector<int32_t> want = s <= 7 ? kept[static_cast<std::size_t>(s - 1)] : kept.back();
        EXPECT_EQ(distinct_fourier_series(s), want);
        // The columns left out are 0, 1 or +/- a kept one at every row, as built (in single
        // precision: within 1e-4 over two years of rows).
        for (int32_t k = 1; k <= 6; ++k) {
            if (std::find(want.begin(), want.end(), k) != want.end()) continue;
            bool aliased = true;
            for (int32_t t = 1; t <= 24 && aliased; ++t) {
                const double v = fourier_value(k, s, t);
                bool like = std::fabs(v) < 1e-4 || std::fabs(v - 1.0) < 1e-4;
                for (int32_t j : want) like = like || std::fabs(std::fabs(v) - std::fabs(fourier_value(j, s, t))) < 1e-4;
                aliased = like;
            }
            EXPECT_TRUE(aliased) << "input " << k;
        }
    }
}

// Quarterly data: the three Fourier inputs that are regressors, then "TIME", in the data file,
// the future values and the start model (5 series).
TEST_F(SpecialModels, QuarterlyFourierInputs) {
    data({{"SALES", 0, ramp(20)}}, 4, 4);
    request("FOURIER");
    EXPECT_EQ(prespec(10), 10);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"TRIGC01", "TRIGS02", "TRIGC03", "TIME", "SALES"}));
    EXPECT_EQ(DATSET.NSERIE, 5);
    EXPECT_NEAR(DATVAL.X(2, 3), 1.0, 1e-6);  // cos(pi t) at t = 2
    const std::vector<Block> fut = blocks_of(file("DATAYOU.123"));
    ASSERT_EQ(fut.size(), 4u);
    EXPECT_EQ(fut[3].v, (std::vector<double>{21, 22, 23, 24}));
    read_start_model();
    EXPECT_EQ(testing::file_lines(file("STARTMOD.123")).front().substr(37, 4), "   5");
}

// "OLSP" with inputs: code 52, the constant at the output's mean, the AR factor 0.5 on the
// output and every input at 0.2 (in its weight's units); without a future-values file each input is carried forward
// at its last value for three seasons. "OLS" gives code 51 and no AR factor.
TEST_F(SpecialModels, RegressionOnTheInputs) {
    for (bool with_ar : {true, false}) {
        SCOPED_TRACE(with_ar);
        std::filesystem::remove(file("DATAYOU.123"));
        const std::vector<double> x = ramp(12, 3.0), y = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        data({{"PRICE", 1, x}, {"SALES", 0, y}}, 4);
        request(with_ar ? "OLSP" : "OLS");
        EXPECT_EQ(prespec(0), with_ar ? 52 : 51);
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(WFNAME(4).trim(), "STARTMOD.123");
        read_start_model();
        EXPECT_NEAR(IMMODEL.CONVAL, 6.5, 1e-9);
        EXPECT_EQ(IMMODEL.IM_NF(1, 2), with_ar ? 1 : 0);
        if (with_ar) {
            EXPECT_DOUBLE_EQ(IMMODEL.IM_PAR(1, 2), 0.5);
        }
        expect_start(IMMODEL.IM_PAR(1, 1), 0.2 * units_of(y) / 100.0 / units_of(x));
        const std::vector<Block> fut = blocks_of(file("DATAYOU.123"));
        ASSERT_EQ(fut.size(), 1u);
        EXPECT_EQ(fut[0].v, std::vector<double>(12, x.back()));
    }
}

// The one-series noise models read back as their models; the ARMA models start from the data.
TEST_F(SpecialModels, NoiseModelRequests) {
    struct Case {
        const char* key;
        int16_t code;
        int iconst, nden, nnum;
        std::vector<int> dlag, lag;
        std::vector<double> par;
    } cases[] = {
        {"SES", 13, 0, 0, 1, {1, 4}, {1, 4, 5}, {0.1, 0.2, 0.3}},
        {"WMA", 14, 0, 0, 1, {1, 4}, {1, 2, 3, 4, 5}, {0.1, 0.1, 0.1, 0.1, 0.1}},
        // The ARMA(1,1) starts: the grid point (-0.95 .. 0.95 by 0.05, and 0.98) of least
        // conditional sum of squares on this series, the constant (ARMA1) at its least-squares
        // value at each point; by an independent search (Python, as in
        // method_code_call_test.cpp): 83.106 at 0.98 / -0.70 without the constant, 22.788 at
        // 0.98 / 0.85 with it.
        {"ARMA0", 17, 0, 1, 1, {}, {1, 1}, {0.98, -0.7}},
        {"ARMA1", 18, 1, 1, 1, {}, {1, 1}, {0.98, 0.85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::filesystem::remove(file("STARTMOD.HHH"));
        data({{"SALES", 0, ramp(24)}}, 4);
        request(c.key);
        EXPECT_EQ(prespec(0), c.code);
        ASSERT_EQ(IER, 0);
        IMMODEL.reset();
        read_start_model();
        const testing::OutputModel m = testing::held_output_model(1);
        EXPECT_EQ(m.iconst, c.iconst);
        if (c.iconst == 1) {
            expect_start(m.conval, 0.7 * units_of(ramp(24)) / 100.0);
        }
        EXPECT_EQ(m.nden, c.nden);
        EXPECT_EQ(m.nnum, c.nnum);
        EXPECT_EQ(m.dlag, c.dlag);
        EXPECT_EQ(m.lag, c.lag);
        EXPECT_EQ(m.par, c.par);
        EXPECT_EQ(exists("STARTMOD.HHH"), std::string(c.key) == "ARMA0");
    }
}

// "YTIME" with no forecast count: three seasons of "TIME" (36 monthly values); none for a
// regression preset without supplied future values.
TEST_F(SpecialModels, TimeTrendFutureValues) {
    for (int32_t preset : {0, 51}) {
        SCOPED_TRACE(preset);
        IPRESET = preset;
        data({{"SALES", 0, ramp(30)}}, 12);
        MAKEBJ4(8);
        prespec(8);
        ASSERT_EQ(IER, 0);
        const std::vector<Block> fut = blocks_of(file("DATAYOU.123"));
        ASSERT_EQ(fut.size(), 1u);
        EXPECT_EQ(fut[0].v.size(), preset == 0 ? 36u : 0u);
        if (preset == 0) {
            EXPECT_EQ(fut[0].v.front(), 31.0);
        }
    }
}

}  // namespace
}  // namespace qbx
