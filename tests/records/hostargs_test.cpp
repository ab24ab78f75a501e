// The views of the host's arguments that keep every write within the capacity stated in the
// public header, and the reset of the run driver's records at the start of a call.
#include <gtest/gtest.h>

#include <vector>

#include "records/hostargs.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "run/records.h"

namespace qbx {
namespace {

constexpr double kPreset = -999.999;
constexpr double kGuard = 4242.0;

// FORECASTS with ten guard places behind its 600, which no write may reach.
struct Forecasts {
    std::vector<double> mem = std::vector<double>(QBX_FORECASTS_LEN + 10, kGuard);
    HostArgsRecord args;
    Forecasts() {
        args.reset();
        args.FORECASTS = mem.data();
        preset_host_outputs(args);
    }
};

// The three blocks of FORECASTS (point forecasts, lower and upper limits) are NF long while
// they fit its 600 places, else 200; the results step fills the periods it read, and every
// other place, also behind a block whose last periods were not read, keeps its preset.
TEST(HostForecasts, ThreeBlocksWithinSixHundredPlaces) {
    struct Case {
        int32_t nf;
        int32_t periods;  // periods handed over
        int32_t block;    // periods per block
    } cases[] = {{5, 5, 5}, {200, 200, 200}, {201, 201, 200}, {600, 600, 200}, {0, 0, 0}, {5, 3, 5}, {250, 120, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.nf << " periods, " << c.periods << " handed over");
        EXPECT_EQ(forecast_block_length(c.nf), c.block);
        Forecasts f;
        std::vector<double> point(601), lower(601), upper(601);
        for (int i = 0; i <= 600; ++i) {
            point[i] = 1000.0 + i;
            lower[i] = 2000.0 + i;
            upper[i] = 3000.0 + i;
        }
        put_forecast_blocks(f.args, FVec<const double>(point.data(), 601), FVec<const double>(lower.data(), 601),
                            FVec<const double>(upper.data(), 601), c.nf, c.periods);
        for (int j = 1; j <= QBX_FORECASTS_LEN; ++j) {
            double want = kPreset;
            if (c.block > 0 && j <= 3 * c.block && (j - 1) % c.block < c.periods)
                want = 1000.0 * ((j - 1) / c.block + 1) + (j - 1) % c.block;
            ASSERT_EQ(f.mem[j - 1], want) << "place " << j;
        }
        for (int i = QBX_FORECASTS_LEN + 1; i <= QBX_FORECASTS_LEN + 10; ++i) ASSERT_EQ(f.mem[i - 1], kGuard);
    }
}

// Records of the character areas exist only where they lie whole within the capacity; writes
// through a record that does not exist change nothing.
TEST(HostText, RecordsEndAtTheCapacity) {
    std::vector<char> modlines(QBX_MODLINES_LEN + 700, '.');
    std::vector<char> equlines(QBX_EQULINES_LEN + 80, '.');
    std::vector<char> names(QBX_DATANAME_LEN + 22, '.');
    HostArgsRecord a;
    a.reset();
    a.MODLINES = modlines.data();
    a.EQULINES = equlines.data();
    a.DATANAME = names.data();
    struct Case {
        const char* what;
        HostText last, beyond;
        long width;
    } cases[] = {
        {"model lines in", a.modline(612, 2250), a.modline(612, 2251), 612},
        {"model lines out", a.modline(96, 14343), a.modline(96, 14344), 96},
        {"lite-model lines", a.modline(60, 22950), a.modline(60, 22951), 60},
        {"equation lines", a.equline(400), a.equline(401), 80},
        {"series names", a.name(150), a.name(151), 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.last.capacity(), c.width);
        EXPECT_EQ(c.beyond.capacity(), 0);
        c.last.assign("LAST");
        c.beyond.assign("BEYOND");
    }
    EXPECT_EQ(std::string(modlines.data() + 2249 * 612, 4), "LAST");
    EXPECT_EQ(std::string(modlines.data() + QBX_MODLINES_LEN, 700), std::string(700, '.'));
    EXPECT_EQ(std::string(equlines.data() + QBX_EQULINES_LEN, 80), std::string(80, '.'));
    EXPECT_EQ(std::string(names.data() + 149 * 22, 22), "LAST" + std::string(18, ' '));
    EXPECT_EQ(std::string(names.data() + QBX_DATANAME_LEN, 22), std::string(22, '.'));
    EXPECT_EQ(a.name(0).capacity(), 0);
    // The message field is characters 1-60; longer text is cut.
    a.message().assign(std::string(70, 'M'));
    EXPECT_EQ(std::string(modlines.data(), 61), std::string(60, 'M') + ".");
}

// An argument the host passed as a null pointer has no capacity: nothing is read or written.
TEST(HostArgs, NullArgumentsHoldNothing) {
    HostArgsRecord a;
    a.reset();
    EXPECT_EQ(a.fit().capacity(), 0);
    EXPECT_FALSE(a.fit().put(1, 1.0));
    EXPECT_EQ(a.histdata().get(1), 0.0);
    EXPECT_EQ(a.modlines().capacity(), 0);
    a.message().assign("TEXT");
    a.set_result(5);
    preset_host_outputs(a);
    put_forecast_blocks(a, {}, {}, {}, 5, 5);
}

// A call starts from the state of a freshly loaded library: every record of the run driver is
// put back by the one reset of all records.
TEST(RunRecords, ResetAtTheStartOfACall) {
    int16_t mode = 3;
    HOSTARGS.MODE = &mode;
    MODE = 7;
    MODEIN = 99;
    ROLLSET.IPASS = 4;
    ROLLSET.NORIG = 9;
    ROLLSET.ROLLSTEP = -2;
    ROLLSET.IARRAY = 1;
    ICHG = 1;
    MONDAYT(3) = "X";
    CALLDIR = "/somewhere";
    HOSTNAME = "OLD";
    WEEKPCT = 9.0;
    METHOD = 199;
    PREDEF = 1;
    IDAY0 = 77;
    ENTRY.result_value = 9800;
    ENTRY.any_typed = 1;
    SIMSET.NSIM = 800;
    SIMSET.set_limits(LimitMethod::simulation);
    reset_all_records();
    EXPECT_EQ(HOSTARGS.MODE, nullptr);
    EXPECT_EQ(MODE, 0);
    EXPECT_EQ(MODEIN, 0);
    EXPECT_EQ(ROLLSET.IPASS, 0);
    EXPECT_EQ(ROLLSET.NORIG, 0);
    EXPECT_EQ(ROLLSET.ROLLSTEP, 1);
    EXPECT_EQ(ROLLSET.IARRAY, 0);
    EXPECT_EQ(ICHG, 0);
    EXPECT_EQ(MONDAYT(3).trim(), "MONDAY.020");
    EXPECT_EQ(MONDAYT(14).trim(), "MONDAY.090");
    EXPECT_TRUE(CALLDIR.empty());
    EXPECT_EQ(HOSTNAME.trim(), "");
    EXPECT_EQ(WEEKPCT, 1.5);
    EXPECT_EQ(METHOD, 0);
    EXPECT_EQ(PREDEF, 0);
    EXPECT_EQ(IDAY0, -1);
    EXPECT_EQ(ENTRY.result_value, 0);
    EXPECT_EQ(ENTRY.any_typed, 0);
    EXPECT_EQ(SIMSET.NSIM, 0);
    EXPECT_FALSE(SIMSET.simulated());
}

TEST(RunRecords, RollingCountsAreBounded) {
    reset_all_records();
    ROLLSET.ROLLSTEP = 0;
    ROLLSET.NORIG = 5000;
    ROLLSET.NORIG1 = 5000;
    limit_rolling_counts();
    EXPECT_EQ(ROLLSET.ROLLSTEP, 1);
    EXPECT_EQ(ROLLSET.NORIG, MAXORIG);
    EXPECT_EQ(ROLLSET.NORIG1, MAXORIG);
    ROLLSET.ROLLSTEP = -4;
    ROLLSET.NORIG = 3;
    limit_rolling_counts();
    EXPECT_EQ(ROLLSET.ROLLSTEP, 1);
    EXPECT_EQ(ROLLSET.NORIG, 3);
}

}  // namespace
}  // namespace qbx
