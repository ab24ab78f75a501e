// The stored-model check and the quick forecast set-up, on prepared records in a fresh working
// directory: which series leave the data and the model (by exact name, the generated inputs
// exempt), what the files hold afterwards (the data file, the future values found by their
// name records, the reduced model with its count, constant and leads), the inputs made again
// from their names over history and forecasts, the inputs found by name whatever their place,
// and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "model/model_file.h"
#include "model/stored_model.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::read_file;
using testing::write_file;

// One series of a model file as the writer lays it down: its name record (inputs only), the
// power pair, the counts, and one factor of one coefficient at LAG, its value VALUE in the
// writer's "(D12.4)" form.
struct Series {
    std::string name;
    bool ar;  // an autoregressive factor (the output's); else a numerator factor (a gain)
    int lag;
    std::string value;
    int lead;  // -1: a counts record of three counts
};

std::string i6(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%6d", v);
    return buf;
}

std::string block(const Series& s) {
    std::string b = "  0.1000D+01  0.0000D+00\n";
    b += s.ar ? i6(1) + i6(0) + i6(0) : i6(0) + i6(0) + i6(1);
    if (s.lead >= 0) b += i6(s.lead);
    return b + "\n" + i6(1) + "\n" + i6(s.lag) + "\n" + s.value + "\n";
}

// A model file: the header (NAME, the calendar and the series count), the constant records, the
// output's block, then each input's name record and block.
std::string model_file(const std::string& name, const std::string& constant, const Series& out,
                       const std::vector<Series>& in) {
    char head[64];
    std::snprintf(head, sizeof head, "%-22s2020    1   12 %4d", name.c_str(), static_cast<int>(in.size()) + 1);
    std::string f = std::string(head) + "\n" + constant + block(out);
    for (const Series& s : in) f += s.name + "\n" + block(s);
    return f;
}

const char* const ZERO_CONSTANT = "     1\n  0.0000D+00\n";
// A value record of the writer's full width: 25 values of 12 columns.
const std::string LONG_VALUE_RECORD = [] {
    std::string r;
    for (int i = 0; i < 25; ++i) r += "  0.2000D+01";
    return r;
}();
const char* const NO_CONSTANT = "     0\n";
const Series OUTPUT{"", true, 1, "  0.5000D+00", 3};  // AR(1) 0.5, written with a lead count of 3
const Series OUTPUT3{"", true, 1, "  0.5000D+00", -1};

Series gain(const std::string& name, const char* value = "  0.2000D+01", int lead = 0) {
    return {name, false, 0, value, lead};
}

class StoredModel : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        MAKEBJ1C();
        io_open(UNITS.LOGU, "QUORBEX.TXT");
        RUNCTL.IDEFRUN = 1;
    }
    // The data set of the named series (output last), NOB values each, written to "FAST.DAT":
    // series k holds 100 k + t at row t.
    void load(const std::vector<std::string>& names, int32_t nob = 60, int32_t nf = 12) {
        DatsetRecord& s = DATSET;
        s.NSERIE = static_cast<int32_t>(names.size());
        s.NOB = nob;
        s.NF = nf;
        s.IPERD = 12;
        s.IYEAR0 = 2020;
        s.IPER0 = 1;
        for (int32_t k = 1; k <= s.NSERIE; ++k) {
            s.SERNAM(k) = names[static_cast<std::size_t>(k - 1)];
            SERNAM2(k) = s.SERNAM(k);
            s.ITYPE(k) = k < s.NSERIE ? 1 : 0;
            s.ISERNO(k) = k;
            for (int32_t t = 1; t <= nob; ++t) {
                DATVAL.XRAW(static_cast<long>(k - 1) * nob + t) = value(k, t);
                DATVAL.X(t, k) = value(k, t);
            }
        }
        s.ITYPE(0) = s.NSERIE - 1;
        s.ISERNO(0) = s.NSERIE;
        MAKD(0);
        ASSERT_EQ(IER, 0);
    }
    static double value(int32_t k, int32_t t) { return 100.0 * k + t; }
    static std::vector<std::string> names_held() {
        std::vector<std::string> names;
        for (int32_t k = 1; k <= DATSET.NSERIE; ++k) names.emplace_back(DATSET.SERNAM(k).trim());
        return names;
    }
    // The series names of "FAST.DAT" as the engine reads it (the data set is read over).
    static std::vector<std::string> data_file_names() {
        RDA2(0);
        return names_held();
    }
    // A block of the future-values file: the name record and COUNT values, value i of input k
    // being 1000 k + i.
    static std::string future_block(const std::string& name, int k, int count) {
        std::string b = name + "\n";
        for (int i = 1; i <= count; ++i) b += " " + std::to_string(1000 * k + i) + ".0\n";
        return b;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    // A fresh start for the next case of a table: records reset, no file left.
    void next_case() {
        io_close_all();
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(e.path());
        SetUp();
    }
    std::string run_log() const {
        io_close(UNITS.LOGU);
        return read_file(file("QUORBEX.TXT"));
    }
};

// ---- NAMECHEK ----

// The two passes over names. Data inputs the model lacks leave the data set, the data file and
// the future values (each block found by its name record, whatever its length: the host's
// blocks hold IWNU values, here 5 with 12 forecasts); model series the data lack leave the
// model, which is rewritten with its new count, without a constant of 0 and without the
// output's lead count, the inputs keeping theirs; the generated inputs stay on both sides;
// names match exactly, case included, after trailing blanks. Any change deletes the retained
// values.
TEST_F(StoredModel, NamesOfTheDataAndTheModelAreReconciled) {
    struct Case {
        const char* what;
        std::vector<std::string> data;
        std::vector<Series> model;
        std::vector<std::string> data_after;  // the data set and "FAST.DAT"
        std::vector<Series> model_after;      // the inputs of the reduced model; empty: unchanged
        bool data_changed;                    // "DATARET.123" deleted, ISNU 0
    };
    const Case cases[] = {
        {"an input the model lacks leaves the data",
         {"PRICE", "ADVERT", "SALES"},
         {gain("PRICE"), gain("I~L00040SALES", "  0.5000D+01")},
         {"PRICE", "SALES"},
         {},
         true},
        {"every input the model lacks leaves the data, and their future values with them",
         {"PRICE", "ADVERT", "SALES"},
         {gain("I~L00040SALES", "  0.5000D+01")},
         {"SALES"},
         {},
         true},
        {"an input the data lack leaves the model",
         {"PRICE", "RAIN", "SALES"},
         {gain("PRICE"), gain("TEMP", "  0.3000D+01", 2), gain("RAIN", "  0.4000D+01", 1)},
         {"PRICE", "RAIN", "SALES"},
         {gain("PRICE"), gain("RAIN", "  0.4000D+01", 1)},
         true},
        {"names that differ in case do not match",
         {"price", "RAIN", "SALES"},
         {gain("PRICE"), gain("RAIN")},
         {"RAIN", "SALES"},
         {gain("RAIN")},
         true},
        // The input's value record is written in full, 25 values of 12 columns: every record
        // is copied whole.
        {"trailing blanks match; generated inputs of the data stay; long records stay whole",
         {"PRICE", "I~P00012SALES", "FIXED_EFF_N10112", "SALES"},
         {gain("PRICE            ", LONG_VALUE_RECORD.c_str())},
         {"PRICE", "I~P00012SALES", "FIXED_EFF_N10112", "SALES"},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        load(c.data);
        DATSET.ISNU = 2;
        DATSET.IWNU = 5;
        std::string futures, kept;
        for (std::size_t k = 0; k + 1 < c.data.size(); ++k) {
            const std::string b = future_block(c.data[k], static_cast<int>(k + 1), 5);
            futures += b;
            for (const std::string& a : c.data_after)
                if (a == c.data[k]) kept += b;
        }
        write_file(file("DATAYOU.123"), futures);
        write_file(file("DATARET.123"), " 1.0\n 2.0\n");
        // The header holds another name, which becomes the output's.
        const std::string stored = model_file("OLDNAME", ZERO_CONSTANT, OUTPUT, c.model);
        write_file(file("STARTMOD.123"), stored);

        NAMECHEK();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(names_held(), c.data_after);
        EXPECT_EQ(data_file_names(), c.data_after);
        const std::string futures_after = c.data_changed && c.data_after.size() < c.data.size() ? kept : futures;
        EXPECT_EQ(exists("DATAYOU.123"), !futures_after.empty());
        EXPECT_EQ(read_file(file("DATAYOU.123")), futures_after);
        EXPECT_EQ(exists("DATARET.123"), !c.data_changed);
        EXPECT_EQ(DATSET.ISNU, c.data_changed ? 0 : 2);

        const std::string now = read_file(file("STARTMOD.123"));
        EXPECT_EQ(read_file(file("QUICKF.MOD")), now);
        if (c.model_after.empty()) {
            // The copy drops trailing blanks.
            std::vector<Series> trimmed = c.model;
            for (Series& s : trimmed) s.name = std::string(trim_right(s.name));
            EXPECT_EQ(now, model_file("SALES", ZERO_CONSTANT, OUTPUT, trimmed));
            EXPECT_FALSE(exists("BAD.MOD"));
        } else {
            EXPECT_EQ(now, model_file("SALES", NO_CONSTANT, OUTPUT3, c.model_after));
            EXPECT_EQ(read_file(file("BAD.MOD")), model_file("SALES", ZERO_CONSTANT, OUTPUT, c.model));
            // IMMODEL holds the reduced model.
            const int32_t last = static_cast<int32_t>(c.model_after.size()) + 1;
            EXPECT_EQ(IMMODEL.ICONST, 0);
            EXPECT_NEAR(IMMODEL.IM_PAR(1, last), 0.5, 1e-12);
            EXPECT_EQ(IMMODEL.IM_LEAD(last - 1), c.model_after.back().lead);
        }
    }
}

// The reduced model drops a constant at the rounding level of the output's units (1e-10 for
// data near 100): a constant of 0.005 a beside the output x a stays in any units, and 0 goes.
TEST_F(StoredModel, ReducedModelKeepsASmallConstantInAnyUnits) {
    for (const double a : {1.0, 1e-8}) {
        for (const bool zero : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "a " << a << (zero ? ", constant 0" : ", constant 0.005 a"));
            next_case();
            load({"PRICE", "RAIN", "SALES"});
            for (int32_t t = 1; t <= DATSET.NOB; ++t) {
                DATVAL.X(t, 3) *= a;
                DATVAL.XRAW(2L * DATSET.NOB + t) *= a;
            }
            MAKD(0);  // "FAST.DAT" in the new units
            char constant[40];
            std::snprintf(constant, sizeof constant, "     1\n%12.4E\n", zero ? 0.0 : 0.005 * a);
            std::string text = constant;
            for (char& ch : text)
                if (ch == 'E') ch = 'D';
            write_file(file("STARTMOD.123"), model_file("SALES", text, OUTPUT, {gain("PRICE"), gain("TEMP")}));
            NAMECHEK();
            ASSERT_EQ(IER, 0);
            EXPECT_EQ(IMMODEL.ICONST, zero ? 0 : 1);
        }
    }
}

// Nothing is checked under POOL or with exactly two series, not even the header name; a
// model holding none of the data's series is refused with 2226; a model file without a series
// count is refused with 2190 and the data set keeps its own names.
TEST_F(StoredModel, CheckSkippedOrRefused) {
    struct Case {
        const char* what;
        bool pool;
        std::vector<std::string> data;
        const char* model;  // "STARTMOD.123"; null: "QUICKF.MOD" alone, left by an earlier call
        int32_t code;
    };
    const std::string two = model_file("OTHER", ZERO_CONSTANT, OUTPUT, {gain("TEMP")});
    const std::string bad = "SALES                 2020    1   12    x\n";
    const Case cases[] = {
        {"pooled", true, {"A", "B", "SALES"}, two.c_str(), 0},
        {"two series", false, {"A", "SALES"}, two.c_str(), 0},
        {"no series of the model in the data", false, {"A", "B", "SALES"}, nullptr, 2226},
        {"no series count", false, {"A", "B", "SALES"}, bad.c_str(), ERR_MODEL_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        load(c.data);
        ITRIGGER(SW_POOL) = c.pool ? 1 : 0;
        if (c.model != nullptr)
            write_file(file("STARTMOD.123"), c.model);
        else
            write_file(file("QUICKF.MOD"), two);
        NAMECHEK();
        EXPECT_EQ(IER, c.code);
        if (c.code == 0) {
            EXPECT_EQ(read_file(file("STARTMOD.123")), c.model);
            EXPECT_FALSE(exists("QUICKF.MOD"));
        }
        if (c.code == ERR_MODEL_FILE) {
            EXPECT_EQ(names_held(), c.data);
        }
    }
}

// ---- FASTFOR1 ----

// Data PRICE and SALES, 60 observations and 12 forecasts, a stored model of PRICE, a generated
// input and SALES: the generated input is made from its name over rows 1 to 72 (type 1), PRICE
// keeps its history and its future values from "DATAYOU.123", SALES its history, and "FAST.DAT"
// holds the three series. The retained values (3 a series) follow their series into the
// model's order in both files that hold them, and the generated input's block holds its rule's
// values of rows 61 to 63.
TEST_F(StoredModel, GeneratedInputsAreMadeFromTheirNames) {
    struct Case {
        std::string name;
        std::vector<std::pair<int32_t, double>> rows;  // the non-zero rows of 1..10000
        std::vector<double> retained;                  // the generated input's block
    };
    std::vector<std::pair<int32_t, double>> level, trend;
    for (int32_t t = 50; t <= 72; ++t) level.emplace_back(t, 1.0);
    for (int32_t t = 58; t <= 72; ++t) trend.emplace_back(t, t - 57.0);
    const Case cases[] = {
        {"I~P00045SALES", {{45, 1.0}}, {0, 0, 0}},
        {"I~L00050SALES", level, {1, 1, 1}},
        {"I~S00004SALES", {{4, 1.0}, {16, 1.0}, {28, 1.0}, {40, 1.0}, {52, 1.0}, {64, 1.0}}, {0, 0, 0}},
        {"I~T00058SALES", trend, {4, 5, 6}},
    };
    const auto values_of = [&](const char* f) {
        std::vector<double> v;
        for (const std::string& line : file_lines(file(f))) v.push_back(std::stod(line));
        return v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        next_case();
        load({"PRICE", "SALES"});
        DATSET.IWNU = 12;
        DATSET.ISNU = 3;
        write_file(file("DATARET.123"), " 1.0\n 2.0\n 3.0\n 4.0\n 5.0\n 6.0\n");
        write_file(file("DATARET.RET"), " 1.0\n 2.0\n 3.0\n 4.0\n 5.0\n 6.0\n");
        write_file(file("DATAYOU.123"), future_block("PRICE", 1, 12));
        write_file(file("QUICKF.MOD"), model_file("SALES", NO_CONSTANT, OUTPUT, {gain("PRICE"), gain(c.name)}));
        FASTFOR1();
        ASSERT_EQ(IER, 0);
        EXPECT_EQ(names_held(), (std::vector<std::string>{"PRICE", c.name, "SALES"}));
        EXPECT_EQ(DATSET.ISNU, 3);
        std::vector<double> want_retained = {1, 2, 3};
        want_retained.insert(want_retained.end(), c.retained.begin(), c.retained.end());
        want_retained.insert(want_retained.end(), {4, 5, 6});
        EXPECT_EQ(values_of("DATARET.123"), want_retained);
        EXPECT_EQ(values_of("DATARET.RET"), want_retained);
        EXPECT_EQ(DATSET.ITYPE(2), 1);
        std::vector<double> want(10000, 0.0);
        for (const auto& [t, v] : c.rows) want[static_cast<std::size_t>(t - 1)] = v;
        for (int32_t t = 1; t <= 10000; ++t) ASSERT_EQ(DATVAL.X(t, 2), want[static_cast<std::size_t>(t - 1)]) << t;
        for (int32_t t = 1; t <= 60; ++t) {
            EXPECT_EQ(DATVAL.X(t, 1), value(1, t));
            EXPECT_EQ(DATVAL.X(t, 3), value(2, t));
        }
        for (int32_t i = 1; i <= 12; ++i) EXPECT_EQ(DATVAL.X(60 + i, 1), 1000.0 + i);
        EXPECT_EQ(data_file_names(), (std::vector<std::string>{"PRICE", c.name, "SALES"}));
    }
}

// A seasonal dummy is made over history and forecasts; an input of the model with a lead of 2
// takes the saved rows 3 to NOB + n (n: the forecasts and the two extra rows of the retained
// values' origins), the last two repeating row NOB + n; the model's inputs find their values
// (and their retained values) by name when the model lists them in another order than the
// data. "DATAYOU.123" is written again in the model's order with every input's future values:
// the data's inputs keep theirs beside the dummy's.
TEST_F(StoredModel, InputsTakeTheirOwnValues) {
    load({"A", "B", "SALES"}, 28, 12);
    DATSET.IWNU = 12;
    DATSET.ISNU = 2;
    write_file(file("DATARET.123"), " 1.0\n 2.0\n 3.0\n 4.0\n 5.0\n 6.0\n");
    // With retained values a block holds the forecasts' rows and ISNU more.
    write_file(file("DATAYOU.123"), future_block("A", 1, 14) + future_block("B", 2, 14));
    write_file(file("QUICKF.MOD"), model_file("SALES", NO_CONSTANT, OUTPUT,
                                              {gain("B", "  0.2000D+01", 2), gain("FIXED_EFF_N10312"), gain("A")}));
    FASTFOR1();
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(names_held(), (std::vector<std::string>{"B", "FIXED_EFF_N10312", "A", "SALES"}));
    // B (data series 2) moved earlier by its lead of 2.
    for (int32_t t = 1; t <= 26; ++t) EXPECT_EQ(DATVAL.X(t, 1), value(2, t + 2)) << t;
    for (int32_t t = 27; t <= 40; ++t) EXPECT_EQ(DATVAL.X(t, 1), 2000.0 + (t + 2 - 28)) << t;
    EXPECT_EQ(DATVAL.X(41, 1), 2014.0);
    EXPECT_EQ(DATVAL.X(42, 1), 2014.0);
    // A (data series 1) in the third slot, unmoved.
    for (int32_t t = 1; t <= 28; ++t) EXPECT_EQ(DATVAL.X(t, 3), value(1, t)) << t;
    for (int32_t i = 1; i <= 14; ++i) EXPECT_EQ(DATVAL.X(28 + i, 3), 1000.0 + i);
    for (int32_t t = 1; t <= 42; ++t)
        EXPECT_EQ(DATVAL.X(t, 2), t == 3 || t == 15 || t == 27 || t == 39 ? 1.0 : 0.0) << t;
    for (int32_t t = 1; t <= 28; ++t) EXPECT_EQ(DATVAL.X(t, 4), value(3, t));
    // Every input's block in the model's order, rows 29 to 42.
    std::vector<std::string> blocks = {"B"};
    for (int32_t t = 29; t <= 42; ++t) blocks.emplace_back(std::to_string(2000 + std::min(t + 2, 42) - 28) + ".0000000000");
    blocks.emplace_back("FIXED_EFF_N10312");
    for (int32_t t = 29; t <= 42; ++t) blocks.emplace_back(t == 39 ? "1.0000000000" : "0.0000000000");
    blocks.emplace_back("A");
    for (int32_t t = 29; t <= 42; ++t) blocks.emplace_back(std::to_string(1000 + t - 28) + ".0000000000");
    std::vector<std::string> written;
    for (const std::string& line : file_lines(file("DATAYOU.123"))) written.emplace_back(trim_right(line).substr(trim_right(line).find_first_not_of(' ')));
    EXPECT_EQ(written, blocks);
    // The retained blocks by name: B's, the dummy's rows 29 and 30, A's, the output's.
    std::vector<double> retained;
    for (const std::string& line : file_lines(file("DATARET.123"))) retained.push_back(std::stod(line));
    EXPECT_EQ(retained, (std::vector<double>{3, 4, 0, 0, 1, 2, 5, 6}));
    EXPECT_EQ(DATSET.ISNU, 2);

    // A retained-values file that is not one block per series of the data cannot be put in
    // order: the values are given up, not compared with the wrong series.
    next_case();
    load({"A", "B", "SALES"}, 28, 12);
    DATSET.IWNU = 12;
    DATSET.ISNU = 2;
    write_file(file("DATARET.123"), " 1.0\n 2.0\n 3.0\n 4.0\n 5.0\n");
    write_file(file("DATAYOU.123"), future_block("A", 1, 14) + future_block("B", 2, 14));
    write_file(file("QUICKF.MOD"), model_file("SALES", NO_CONSTANT, OUTPUT, {gain("B"), gain("FIXED_EFF_N10312"), gain("A")}));
    FASTFOR1();
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.ISNU, 0);
    EXPECT_FALSE(exists("DATARET.123"));
}

// The refusals: no data file (1073) or no stored model (1074) before anything is read; an
// input of the model that the data lack and no rule makes (2458), named in the run log: an
// ordinary input, or an intervention input whose kind letter no kind has (made as no column,
// least of all a trend). The data set and "FAST.DAT" stay as they were.
TEST_F(StoredModel, QuickForecastRefusals) {
    struct Case {
        const char* what;
        bool data_file, has_model;
        int32_t code;
        const char* input = "TEMP";
    } cases[] = {
        {"no data file", false, true, 1073},
        {"no stored model", true, false, 1074},
        {"an input without values", true, true, ERR_NO_INPUT_SOURCE},
        {"an intervention of no kind", true, true, ERR_NO_INPUT_SOURCE, "I~X00045SALES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        next_case();
        load({"PRICE", "SALES"});
        const std::string data = read_file(file("FAST.DAT"));
        if (!c.data_file) std::filesystem::remove(file("FAST.DAT"));
        if (c.has_model)
            write_file(file("QUICKF.MOD"), model_file("SALES", NO_CONSTANT, OUTPUT, {gain("PRICE"), gain(c.input)}));
        FASTFOR1();
        EXPECT_EQ(IER, c.code);
        EXPECT_EQ(names_held(), (std::vector<std::string>{"PRICE", "SALES"}));
        if (c.data_file) {
            EXPECT_EQ(read_file(file("FAST.DAT")), data);
        }
        if (c.code == ERR_NO_INPUT_SOURCE) {
            EXPECT_NE(run_log().find(std::string(" STORED MODEL INPUT WITHOUT VALUES (NOT IN THE DATA, NOT MADE FROM "
                                                 "ITS NAME): ") + c.input),
                      std::string::npos);
            EXPECT_EQ(msg_text(c.code).value_or(""), "STORED MODEL INPUT NOT IN DATA, NOT MADE FROM ITS NAME");
        }
    }
}

}  // namespace
}  // namespace qbx
