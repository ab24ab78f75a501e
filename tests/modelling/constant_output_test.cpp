// The constant model of an output series that is not worth modelling, on prepared records:
// the output stands alone in slot 1, and the forecasts, the limits, the lite model and the
// model agree on the mean of its history.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "modelling/constant_output.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "runtime/format.h"
#include "test_support.h"

namespace qbx {
namespace {

class ConstantOutput : public testing::EngineTest {
protected:
    // A monthly data set from January 2020: the named series with their values, the output
    // last; NF forecasts asked for by the host.
    void load(const std::vector<std::pair<std::string, std::vector<double>>>& series, int16_t nf,
              int32_t nobimp = 0) {
        reset_all_records();
        io_set_workdir(dir.path());
        host.dataprop[7] = nf;
        host.bind(HOSTARGS);
        DatsetRecord& d = DATSET;
        d.NSERIE = static_cast<int32_t>(series.size());
        d.NOB = static_cast<int32_t>(series.back().second.size());
        d.NOBIMP = nobimp > 0 ? nobimp : d.NOB;
        d.IPERD = 12;
        d.IYEAR0 = 2020;
        d.IPER0 = 1;
        d.ITYPE(0) = d.NSERIE - 1;
        for (int32_t k = 1; k <= d.NSERIE; ++k) {
            const auto& [name, y] = series[static_cast<std::size_t>(k - 1)];
            d.SERNAM(k) = name;
            d.ISERNO(k) = k;
            for (int32_t t = 1; t <= d.NOB; ++t) {
                DATVAL.X(t, k) = y[static_cast<std::size_t>(t - 1)];
                DATVAL.XRAW(static_cast<long>(k - 1) * d.NOB + t) = y[static_cast<std::size_t>(t - 1)];
            }
        }
        IMMODEL.CONVAL = 7.5;  // what a caller may leave: never a forecast
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    testing::HostCall host;
};

// The lite model's forecast records: the constant and 0.0, each F25.3 where three decimals
// hold the constant, else the constant's exact text ("%.17g" takes it back whole) in the same
// 25 columns, which the scorer reads back.
std::string lite_forecast(double v) {
    char rec[64];
    std::snprintf(rec, sizeof rec, "%25.3f%25.3f", v, 0.0);
    if (std::strtod(rec, nullptr) == v) return rec;
    return "";
}

TEST_F(ConstantOutput, ForecastsTheMeanOfTheOutputAlone) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<double>>> series;
        int32_t code;
        int16_t nf;
        double mean;
    };
    const Case cases[] = {
        // The mean of the history, not the constant the caller left (7.5).
        {"code 3, one series of 4", {{"OUT", {4, 6, 8, 10}}}, 3, 12, 7.0},
        // With inputs still present the model is the output's, not input 1's.
        {"code 3, two inputs", {{"A", {1, 1, 1, 1, 1}}, {"B", {9, 8, 7, 6, 5}}, {"OUT", {2, 2, 3, 3, 5}}}, 3, 4, 3.0},
        {"code 5, one input", {{"A", {100, 200}}, {"OUT", {3, 5}}}, 5, 3, 4.0},
        {"code 4, no forecasts", {{"OUT", {6}}}, 4, 0, 6.0},
        // Means three decimals do not hold: in small units and a third.
        {"code 4, small units", {{"OUT", {5.35212e-05}}}, 4, 2, 5.35212e-05},
        {"code 3, a mean of 5/3", {{"OUT", {1, 2, 2}}}, 3, 2, 5.0 / 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"OUT.MOD", "QB50PRO.123", "QBEXLITE.QBL"}) std::filesystem::remove(file(f));
        for (const char* f : {"DATAYOU.123", "DATARET.123", "FAST.DAT"}) testing::write_file(file(f), "");
        load(c.series, c.nf);
        DATSET.ISNU = 1;
        DATSET.IWNU = c.nf;
        CONST(c.code);
        const DatsetRecord& d = DATSET;
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(d.NSERIE, 1);
        EXPECT_EQ(d.SERNAM(1).trim(), "OUT");
        EXPECT_EQ(d.NF, c.nf);
        for (int32_t t = 1; t <= d.NOB; ++t) EXPECT_EQ(DATVAL.X(t, 1), c.series.back().second[t - 1]);
        for (int32_t k = 1; k <= c.nf; ++k) EXPECT_DOUBLE_EQ(DATVAL.X(d.NOB + k, 1), c.mean) << k;
        EXPECT_EQ(IMMODEL.ICONST, 1);
        EXPECT_DOUBLE_EQ(IMMODEL.CONVAL, c.mean);
        EXPECT_EQ(IMMODEL.IM_NF(1, 1) + IMMODEL.IM_NF(2, 1) + IMMODEL.IM_ND(1), 0);
        EXPECT_EQ(RUNCTL.IEST, 0);
        EXPECT_EQ(testing::read_file(file("CONSTANT.ZZZ")), list_text({c.code}) + "\n");
        EXPECT_TRUE(exists("QB50PRO.123"));
        EXPECT_TRUE(exists("OUT.MOD"));
        EXPECT_FALSE(exists("A.MOD"));
        EXPECT_FALSE(exists("OUT.PRO"));  // the forecast copy only for the launchers
        const std::string report = testing::read_file(file("DETAILS.HTM"));
        EXPECT_EQ(report, " SERIES IS NOT STOCHASTIC (B)\n" + list_text({int32_t{1}}) + "\n");

        // The lite model: the header, then one record of the mean per forecast.
        const auto lite = testing::file_lines(file("QBEXLITE.QBL"));
        ASSERT_EQ(lite.size(), 5u + static_cast<std::size_t>(c.nf));
        char head[81];
        int32_t ylast = 2020 + (d.NOB - 1) / 12, plast = 1 + (d.NOB - 1) % 12;
        std::snprintf(head, sizeof head, "      %4d/%4d %4d%4d%4d%4d%4d%4d%10.3f", ylast, plast, d.NOB, c.nf, 12,
                      2020, 1, 0, 1.0);
        EXPECT_EQ(lite[0], std::string(head) + std::string(30, ' '));
        EXPECT_EQ(lite[1], "OUT" + std::string(19, ' '));
        EXPECT_EQ(lite[2], "   1");
        EXPECT_EQ(lite[3], "   0             0.0000000000  ");
        EXPECT_EQ(lite[4], "*****BASELINE****              ");
        for (int k = 0; k < c.nf; ++k) {
            const std::string& rec = lite[5 + static_cast<std::size_t>(k)];
            const std::string fixed = lite_forecast(c.mean);
            if (!fixed.empty()) {
                EXPECT_EQ(rec, fixed);
                continue;
            }
            ASSERT_EQ(rec.size(), 50u);
            EXPECT_EQ(std::strtod(rec.substr(0, 25).c_str(), nullptr), c.mean) << rec;
            EXPECT_EQ(rec.substr(25), std::string(20, ' ') + "0.000");
        }

        // Inputs leave with their future and retained values, and the data file follows.
        const bool had_inputs = c.series.size() > 1;
        EXPECT_EQ(exists("DATAYOU.123"), !had_inputs);
        EXPECT_EQ(exists("DATARET.123"), !had_inputs);
        EXPECT_EQ(d.ISNU, had_inputs ? 0 : 1);
        EXPECT_EQ(d.IWNU, had_inputs ? 0 : c.nf);
        const auto fast = testing::file_lines(file("FAST.DAT"));
        if (had_inputs) {
            ASSERT_GE(fast.size(), 3u);
            std::istringstream header(fast[0]);
            int nob = 0, nserie = 0;
            header >> nob >> nserie;
            EXPECT_EQ(nob, d.NOB);
            EXPECT_EQ(nserie, 1);
            EXPECT_EQ(fast[2], "OUT");
        } else {
            EXPECT_TRUE(fast.empty());
        }
    }
}

// An output without observations gets zero forecasts twice, the forecast copy from the first,
// and the report's "(Z)" line alone; the observation count comes back from the import, and the
// residuals are the imported values themselves.
TEST_F(ConstantOutput, OutputWithoutObservations) {
    load({{"OUT", {}}}, 6, 3);
    for (int32_t t = 1; t <= 3; ++t) {
        DATVAL.XRAW(t) = 10.0 * t;
        DATVAL.X(t, 1) = 10.0 * t;
    }
    CONST(3);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(DATSET.NOB, 3);
    for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(DATVAL.X(3 + k, 1), 0.0);
    for (int32_t t = 1; t <= 3; ++t) EXPECT_EQ(YW(t), 10.0 * t);
    // The constant is the mean of the output's first rows, which the first writing of the
    // zero forecasts covered.
    EXPECT_EQ(IMMODEL.CONVAL, 0.0);
    EXPECT_TRUE(exists("OUT.PRO"));
    EXPECT_EQ(testing::read_file(file("DETAILS.HTM")), " SERIES IS NOT STOCHASTIC (Z)\n");
}

// The launchers' forecast copy, and the lite-model copy of "SAVELITE.KVP" (not under
// "POOL.KVP"); a dated daily name ("__") never gets the forecast copy.
TEST_F(ConstantOutput, SideCopies) {
    struct Case {
        const char* what;
        const char* name;
        int32_t mode;
        bool launcher, savelite, pool;
        const char* pro;
        const char* qbl;
        bool pro_made, qbl_made;
    } cases[] = {
        {"mode 4 with a launcher", "OUT", 4, true, false, false, "OUT.PRO", "OUT.QBL", true, false},
        {"mode 3 with a launcher", "OUT", 3, true, false, false, "OUT.PRO", "OUT.QBL", false, false},
        {"mode 4, dated name", "__010412", 4, true, false, false, "__010412.PRO", "__010412.QBL", false, false},
        {"SAVELITE", "OUT", 2, false, true, false, "OUT.PRO", "OUT.QBL", false, true},
        {"SAVELITE under POOL", "OUT", 2, false, true, true, "OUT.PRO", "OUT.QBL", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"OUT.PRO", "OUT.QBL", "__010412.PRO", "__010412.QBL", "QBEXDN.EXE"})
            std::filesystem::remove(file(f));
        load({{c.name, {1, 2, 3}}}, 2);
        DATSET.CURNAM = c.name;
        MODE = c.mode;
        if (c.launcher) testing::write_file(file("QBEXDN.EXE"), "");
        ITRIGGER(SW_SAVELITE) = c.savelite ? 1 : 0;
        ITRIGGER(SW_POOL) = c.pool ? 1 : 0;
        CONST(3);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(exists(c.pro), c.pro_made);
        EXPECT_EQ(exists(c.qbl), c.qbl_made);
    }
}

}  // namespace
}  // namespace qbx
