// Whole calls on the lite model: the files "QBEXLITE.QBL" and "QBEXLITE.HIS" of an AR(1), the
// per-series copies each run mode keeps, the round trip through the scorer ("RBEXLITE.*" with
// "SIMFORE.KVP"), and a dynamic input whose future values the scorer takes from the files.
//
// The series are U-AR (an AR(1) of 0.6 with uniform innovations, 144 monthly values from
// 1949/1, tests/fixtures/detection/), AIR (the airline passengers) and SALES with the input
// PRICE (tests/fixtures/lite/make_series.R).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

// The multiplier of the 95 % limits of 144 observations, the two-sided t quantile with 144
// degrees of freedom, from scipy 1.10.1:
//   /usr/bin/python3 -c "from scipy import stats; print(stats.t.ppf(0.975, 144))"
// gives 1.976575066 (tests/fixtures/lite/make_series.R prints it too, as qt(0.975, 144)).
constexpr double kZFore = 1.976575066;
constexpr int kNF = 12;

double number(const std::string& line, size_t first, size_t last) {
    return std::stod(line.substr(first - 1, last - first + 1));
}
int integer(const std::string& line, size_t first, size_t last) {
    return std::stoi(line.substr(first - 1, last - first + 1));
}

std::vector<double> price_series() { return qbx::testing::fixture_series("lite", "price"); }

class LiteModelCall : public qbx::testing::CallTest {
protected:
    // A call in directory DIR (a fresh subdirectory of the test's own) on the first-forecast
    // profile with whole-number rounding off, "SAVELITE.KVP" and the files FILES.
    int16_t call(const std::string& dir, const std::vector<double>& y, const std::string& name, int16_t mode,
                 const std::vector<std::pair<std::string, std::string>>& files = {}) {
        std::filesystem::create_directories(dir);
        qbx::testing_hooks::set_call_directory(dir);
        qbx::testing::write_first_forecast_profile(dir, "LITE MODEL CHECK", true);
        write_file(dir + "/SAVELITE.KVP", "");
        for (const auto& [f, text] : files) write_file(dir + "/" + f, text);
        h = qbx::testing::monthly_host(y);
        h.mode = mode;
        h.set_name(1, name);
        return h.call();
    }
    // The same with the input PRICE (type TYPE; its future values raised by RAISE) before SALES.
    int16_t call_with_price(const std::string& dir, int16_t mode, int16_t type, double raise,
                            const std::vector<std::pair<std::string, std::string>>& files = {}) {
        std::filesystem::create_directories(dir);
        qbx::testing_hooks::set_call_directory(dir);
        qbx::testing::write_first_forecast_profile(dir, "LITE MODEL CHECK", true);
        write_file(dir + "/SAVELITE.KVP", "");
        for (const auto& [f, text] : files) write_file(dir + "/" + f, text);
        const std::vector<double> price = price_series(), sales = qbx::testing::fixture_series("lite", "sales");
        h = qbx::testing::monthly_host(sales);
        h.mode = mode;
        h.dataprop[0] = 2;
        h.dataprop[5] = type == 0 ? 0 : kNF;
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(price.begin(), price.begin() + 144, h.histdata.begin());
        std::copy(sales.begin(), sales.end(), h.histdata.begin() + 144);
        h.set_name(1, "PRICE");
        h.set_name(2, "SALES");
        h.datatype[0] = type;
        if (type != 0)
            for (int t = 0; t < kNF; ++t) h.futdata[static_cast<size_t>(t)] = price[static_cast<size_t>(144 + t)] + raise;
        return h.call();
    }
    std::string sub(const std::string& name) const { return work.file(name); }
    static bool has(const std::string& dir, const std::string& name) {
        return std::filesystem::exists(dir + "/" + name);
    }
    // Copies the lite files of directory FROM to "RBEXLITE.*" of directory TO.
    static void hand_over(const std::string& from, const std::string& to) {
        std::filesystem::create_directories(to);
        for (const char* ext : {"QBL", "HIS", "FUT"})
            if (has(from, std::string("QBEXLITE.") + ext))
                std::filesystem::copy_file(from + "/QBEXLITE." + ext, to + "/RBEXLITE." + ext,
                                           std::filesystem::copy_options::overwrite_existing);
    }
    // The values of the "*FINAL FORECAST" lines of "SIMFORE.TXT" in DIR (columns 25-49).
    static std::vector<double> scored(const std::string& dir) {
        std::vector<double> v;
        for (const std::string& l : file_lines(dir + "/SIMFORE.TXT"))
            if (l.rfind("*FINAL FORECAST", 0) == 0) v.push_back(number(l, 25, 49));
        return v;
    }
    std::vector<double> point_forecasts() const {
        return std::vector<double>(h.forecasts.begin(), h.forecasts.begin() + kNF);
    }
    std::string modline96(int j) const { return std::string(h.modlines.data() + (j - 1) * 96, 60); }
    HostCall h;
};

// The files of an AR(1) in mode 2: the header, the output's rows (1, phi) and (0, 0.0), the
// baseline (the constant, and the limits' half width over the multiplier), the history y(144),
// no future-values file; the lines returned after the model lines.
TEST_F(LiteModelCall, FilesOfAnAutoregressiveModel) {
    const std::string dir = sub("uar");
    const std::vector<double> y = qbx::testing::detection_fixture("uar");
    ASSERT_EQ(call(dir, y, "UAR", 2), 0) << h.message();
    const qbx::testing::OutputModel m = qbx::testing::held_output_model();
    ASSERT_EQ(m.nden, 1);
    ASSERT_EQ(m.nnum + m.nd, 0);
    ASSERT_EQ(m.lag, std::vector<int>{1});
    ASSERT_EQ(m.iconst, 1);

    const std::vector<std::string> q = file_lines(dir + "/QBEXLITE.QBL");
    ASSERT_EQ(q.size(), 5u + 1 + kNF);
    EXPECT_EQ(q[0].substr(0, 6), "      ");
    EXPECT_EQ(integer(q[0], 7, 10), 1960);
    EXPECT_EQ(q[0].substr(10, 1), "/");
    EXPECT_EQ(integer(q[0], 12, 15), 12);
    const int head[] = {144, 12, 12, 1949, 1, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(integer(q[0], 17 + 4 * i, 20 + 4 * i), head[i]) << i;
    EXPECT_EQ(q[0].substr(40, 10), "     1.000");

    EXPECT_EQ(q[1].substr(0, 3), "UAR");
    EXPECT_EQ(integer(q[1], 25, 28), 1);
    EXPECT_EQ(q[2], "   2");
    EXPECT_EQ(integer(q[3], 1, 4), 1);
    EXPECT_NEAR(number(q[3], 5, 29), m.par[0], 5e-4 * std::fabs(m.par[0]));
    EXPECT_EQ(integer(q[4], 1, 4), 0);
    EXPECT_EQ(number(q[4], 5, 29), 0.0);
    EXPECT_EQ(q[5], "*****BASELINE****");
    for (int k = 1; k <= kNF; ++k) {
        SCOPED_TRACE(k);
        const std::string& b = q[static_cast<size_t>(5 + k)];
        EXPECT_NEAR(number(b, 1, 25), m.conval, 5e-4 * std::fabs(m.conval));
        const double half = (h.forecasts[static_cast<size_t>(2 * kNF + k - 1)] - h.forecasts[static_cast<size_t>(k - 1)]) / kZFore;
        EXPECT_NEAR(number(b, 26, 50), half, 1e-3 * half);
    }

    const std::vector<std::string> his = file_lines(dir + "/QBEXLITE.HIS");
    ASSERT_EQ(his.size(), 1u);
    EXPECT_NEAR(number(his[0], 1, 25), y[143], 5e-4);
    EXPECT_FALSE(has(dir, "QBEXLITE.FUT"));
    // Mode 2 keeps the lite files beside the per-series copies.
    EXPECT_TRUE(has(dir, "UAR.QBL"));
    EXPECT_TRUE(has(dir, "UAR.HIS"));

    // The lite lines follow the model lines in MODLINES.
    ASSERT_EQ(h.modelp[8], static_cast<int16_t>(q.size()));
    ASSERT_GT(h.modelp[1], 0);
    for (size_t j = 0; j < q.size(); ++j) {
        std::string want = q[j].substr(0, 60);
        want.resize(60, ' ');
        EXPECT_EQ(modline96(h.modelp[1] + 1 + static_cast<int>(j)), want) << j;
    }
}

// What each run mode leaves: modes 2 and 3 keep "QBEXLITE.*" beside the per-series copies,
// modes 1 and 4 only the copies; "ROLLING.KVP" and "SIMFORE.KVP" leave no lite file. In modes 3
// and 4 an input of type 0 comes back with type 2.
TEST_F(LiteModelCall, FilesEachRunModeLeaves) {
    const std::vector<double> y = qbx::testing::detection_fixture("uar");
    struct Case {
        const char* label;
        int16_t mode;
        const char* option;   // a switch file, or nullptr
        bool work_files;      // "QBEXLITE.QBL" and ".HIS" stay
        bool copies;          // "UAR.QBL" and "UAR.HIS"
        int16_t result;       // a rolling review ends with 2350 outside modes 0 and 4
    };
    const Case cases[] = {
        {"mode 1", 1, nullptr, false, true, 0}, {"mode 3", 3, nullptr, true, true, 0},
        {"rolling", 2, "ROLLING.KVP", false, false, 2350}, {"scoring", 2, "SIMFORE.KVP", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string dir = sub(c.label);
        std::vector<std::pair<std::string, std::string>> files;
        if (c.option) files.push_back({c.option, ""});
        ASSERT_EQ(call(dir, y, "UAR", c.mode, files), c.result) << h.message();
        for (const char* f : {"QBEXLITE.QBL", "QBEXLITE.HIS"}) EXPECT_EQ(has(dir, f), c.work_files) << f;
        for (const char* f : {"UAR.QBL", "UAR.HIS"}) EXPECT_EQ(has(dir, f), c.copies) << f;
    }

    // Mode 4 with an input of type 0 (forecast from its own model): only the copies, and the
    // input returned with type 2; mode 3 retypes it as well.
    for (const int16_t mode : {int16_t{4}, int16_t{3}}) {
        SCOPED_TRACE(mode);
        const std::string dir = sub("price-mode" + std::to_string(mode));
        ASSERT_EQ(call_with_price(dir, mode, 0, 0.0), 0) << h.message();
        EXPECT_EQ(has(dir, "QBEXLITE.QBL"), mode == 3);
        EXPECT_TRUE(has(dir, "SALES.QBL"));
        EXPECT_EQ(std::string(h.dataname.data(), 5), "PRICE");
        EXPECT_EQ(h.datatype[0], 2);
    }
}

// The scorer reads back what the writer left: the forecasts of "SIMFORE.TXT" are the call's own
// (the files carry three decimals), they reach FORECASTS with MODELP(1) = MODELP(8) = 12, and
// MODLINES holds the lite records from record 1.
TEST_F(LiteModelCall, RoundTripThroughTheScorer) {
    struct Case {
        const char* label;
        std::vector<double> y;
    };
    const Case cases[] = {{"UAR", qbx::testing::detection_fixture("uar")}, {"AIR", qbx::testing::read_airline()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string write_dir = sub(std::string(c.label) + "-write");
        const std::string score_dir = sub(std::string(c.label) + "-score");
        ASSERT_EQ(call(write_dir, c.y, c.label, 2), 0) << h.message();
        const std::vector<double> own = point_forecasts();
        hand_over(write_dir, score_dir);
        ASSERT_EQ(call(score_dir, c.y, c.label, 2, {{"SIMFORE.KVP", ""}}), 0) << h.message();
        const std::vector<double> s = scored(score_dir);
        ASSERT_EQ(s.size(), static_cast<size_t>(kNF));
        for (int k = 0; k < kNF; ++k) {
            EXPECT_NEAR(s[static_cast<size_t>(k)], own[static_cast<size_t>(k)], 0.01) << k + 1;
            EXPECT_NEAR(h.forecasts[static_cast<size_t>(k)], s[static_cast<size_t>(k)], 1e-9) << k + 1;
        }
        EXPECT_EQ(h.modelp[0], kNF);
        EXPECT_EQ(h.modelp[7], kNF);
        const std::string first = file_lines(score_dir + "/RBEXLITE.QBL")[0];
        EXPECT_EQ(std::string(h.modlines.data(), 60), (first + std::string(60, ' ')).substr(0, 60));
    }
}

// Lite-model files the scorer cannot use end the call with their code and message.
TEST_F(LiteModelCall, UnusableFilesEndTheCall) {
    const std::string dir = sub("short");
    std::filesystem::create_directories(dir);
    write_file(dir + "/RBEXLITE.QBL", "      1960/  12  144  12  121949   1   0     1.000\n");
    ASSERT_EQ(call(dir, qbx::testing::detection_fixture("uar"), "UAR", 2, {{"SIMFORE.KVP", ""}}), 2450);
    EXPECT_EQ(h.message(), qbx::testing::message_row(2450).substr(0, 60));
    EXPECT_NE(read_file(dir + "/SIMFORE.TXT").find(" LITE MODEL NOT SCORED: "), std::string::npos);
}

// A dynamic input: future values raised by 10 in "RBEXLITE.FUT" score as the forecasts of a
// call whose host passes the raised future values.
TEST_F(LiteModelCall, DynamicInputTakesItsFutureValuesFromTheFiles) {
    const std::string write_dir = sub("write"), score_dir = sub("score"), raised_dir = sub("raised");
    ASSERT_EQ(call_with_price(write_dir, 2, 1, 0.0), 0) << h.message();
    const std::vector<std::string> q = file_lines(write_dir + "/QBEXLITE.QBL");
    ASSERT_GE(q.size(), 2u);
    ASSERT_EQ(integer(q[0], 37, 40), 1) << "PRICE is the one dynamic input";
    EXPECT_EQ(q[1].substr(0, 5), "PRICE");
    EXPECT_EQ(integer(q[1], 29, 32), kNF);
    EXPECT_EQ(integer(q[1], 33, 36), 0);

    hand_over(write_dir, score_dir);
    std::string fut;
    for (const std::string& l : file_lines(score_dir + "/RBEXLITE.FUT")) fut += std::to_string(std::stod(l) + 10.0) + "\n";
    write_file(score_dir + "/RBEXLITE.FUT", fut);
    ASSERT_EQ(call_with_price(score_dir, 2, 1, 0.0, {{"SIMFORE.KVP", ""}}), 0) << h.message();
    const std::vector<double> s = scored(score_dir);
    ASSERT_EQ(s.size(), static_cast<size_t>(kNF));

    ASSERT_EQ(call_with_price(raised_dir, 2, 1, 10.0), 0) << h.message();
    for (int k = 0; k < kNF; ++k) EXPECT_NEAR(s[static_cast<size_t>(k)], h.forecasts[static_cast<size_t>(k)], 0.01) << k + 1;
}

}  // namespace
