// The data import's own steps on prepared records: inputs that do not vary leave the data set
// together with their retained values, and the date a daily output name carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/data_import.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

class DataImport : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        io_open(UNITS.LOGU, "QUORBEX.TXT");
    }
    // Series given in order (the output last), each with the same number of values.
    void load(const std::vector<std::pair<std::string, std::vector<double>>>& series) {
        DatsetRecord& s = DATSET;
        s.NSERIE = static_cast<int32_t>(series.size());
        s.NOB = static_cast<int32_t>(series[0].second.size());
        s.IPERD = 12;
        s.IYEAR0 = 2020;
        s.IPER0 = 1;
        for (int32_t k = 1; k <= s.NSERIE; ++k) {
            s.SERNAM(k) = series[k - 1].first;
            s.ITYPE(k) = 0;
            for (int32_t t = 1; t <= s.NOB; ++t) {
                const double v = series[k - 1].second[t - 1];
                DATVAL.XRAW(static_cast<long>(k - 1) * s.NOB + t) = v;
                DATVAL.X(t, k) = v;
            }
        }
        s.ITYPE(0) = s.NSERIE - 1;
    }
};

// Which inputs count as not varying: equal values, values within 1e-7 of their scale of their
// mean, whatever their units; values 2e-5 apart vary, and so do values of 1e-120 about 0 (an
// input in units of 1e-120).
TEST_F(DataImport, InputsThatDoNotVaryLeave) {
    struct Case {
        const char* name;
        std::vector<double> input;
        bool removed;
    } cases[] = {
        {"equal values", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, true},
        {"within 1e-7 of the scale of the mean", {7.0, 7.0000004, 6.9999996, 7.0, 7.0000001, 7.0}, true},
        {"the same in units of 1e-8", {7e-8, 7.0000004e-8, 6.9999996e-8, 7e-8, 7.0000001e-8, 7e-8}, true},
        {"tiny values around 0", {0.0, 1e-120, 0.0, -1e-120, 0.0, 0.0}, false},
        {"2e-5 apart", {7.0, 7.00002, 7.0, 7.00002, 7.0, 7.00002}, false},
        {"2e-5 apart in units of 1e-8", {7e-8, 7.00002e-8, 7e-8, 7.00002e-8, 7e-8, 7.00002e-8}, false},
        {"an ordinary series", {3.0, 5.0, 4.0, 6.0, 2.0, 7.0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load({{"PRICE", c.input}, {"SALES", {10, 12, 11, 14, 13, 15}}});
        EXPECT_EQ(remove_constant_inputs(), c.removed ? 1 : 0);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, c.removed ? 1 : 2);
        EXPECT_EQ(DATSET.SERNAM(DATSET.NSERIE).trim(), "SALES");
    }
}

// A removed input takes its block of retained values out of "DATARET.123"; the blocks of the
// series that stay keep their order.
TEST_F(DataImport, ARemovedInputTakesItsRetainedValues) {
    load({{"FLAT", {5, 5, 5, 5, 5}}, {"PRICE", {1, 3, 2, 4, 3}}, {"STEADY", {2, 2, 2, 2, 2}},
          {"SALES", {10, 12, 11, 14, 13}}});
    DATSET.ISNU = 2;
    write_file(file("DATARET.123"), " 51.0\n 52.0\n 61.0\n 62.0\n 71.0\n 72.0\n 81.0\n 82.0\n");
    EXPECT_EQ(remove_constant_inputs(), 2);
    EXPECT_EQ(IER, 0);
    ASSERT_EQ(DATSET.NSERIE, 2);
    EXPECT_EQ(DATSET.SERNAM(1).trim(), "PRICE");
    EXPECT_EQ(file_lines(file("DATARET.123")), (std::vector<std::string>{" 61.0", " 62.0", " 81.0", " 82.0"}));
    EXPECT_FALSE(io_exists("TEST.TXT"));  // the scratch copy goes unless work files are kept
}

// A later pass of a rolling review: the data set is in memory and the import's checks run on
// it. Host arguments of a call with 12 forecasts and no future values.
class LaterPass : public DataImport {
protected:
    void SetUp() override {
        DataImport::SetUp();
        host();
    }
    void host() {
        HostArgsRecord& A = HOSTARGS;
        A.MODE = &mode_arg;
        A.OBJECTIVES = objectives;
        A.DATAPROP = dataprop;
        A.DATATYPE = datatype;
        A.MODELP = modelp;
        ROLLSET.IPASS = 2;
        ITRIGGER(SW_SIG) = 1;  // no "CURRENT.ASC" wanted here
        ITRIGGER(SW_NODROP) = 1; // leading zeros stay
    }
    int16_t mode_arg = 2;
    int16_t objectives[3] = {};
    int16_t dataprop[8] = {2, 12, 2020, 1, 8, 0, 0, 12};
    int16_t datatype[2] = {};
    int16_t modelp[9] = {};
};

// More than 600 forecasts stop the call with 2238, with an input or without, even when the
// data file cannot be read back (the request is named first).
TEST_F(LaterPass, TooManyForecastsBeforeAFailedRead) {
    struct Case {
        const char* name;
        bool input;
        int32_t ier;
    } cases[] = {{"with an input", true, 2238}, {"one series", false, 2238}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all_records();
        host();
        if (c.input)
            load({{"PRICE", {3, 5, 4, 6, 2, 7, 5, 4}}, {"SALES", {10, 12, 11, 14, 13, 15, 12, 16}}});
        else
            load({{"SALES", {10, 12, 11, 14, 13, 15, 12, 16}}});
        dataprop[0] = static_cast<int16_t>(DATSET.NSERIE);
        dataprop[7] = 601;
        DATSET.NF = 601;
        DATSET.ISNU = 2;
        // no "FAST.DAT": the final read fails
        EXPECT_EQ(import_and_check_data(SetupEntry::RollingPass), SetupEnd::ErrorExit);
        EXPECT_EQ(IER, c.ier);
    }
}

// The daily-data choice against ARIMA models is made once, on the first pass: a later pass
// keeps what the switch says.
TEST_F(LaterPass, DailyDataKeepTheirArimaSetting) {
    load({{"SALES", {10, 12, 11, 14, 13, 15, 12, 16}}});
    DATSET.IPERD = 7;
    dataprop[0] = 1;
    dataprop[1] = 7;
    MAKD(0);
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(import_and_check_data(SetupEntry::RollingPass), SetupEnd::Model);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(ITRIGGER(SW_NOARIMA), 0);
}

// The date in a daily output name: month, day and two-digit year from columns 3-8. A name
// whose date columns are not whole numbers carries no date.
TEST(NameDate, ColumnsThreeToEight) {
    struct Case {
        const char* name;
        bool dated;
        int32_t month, day, yy;
    } cases[] = {
        {"__061515SALES", true, 6, 15, 15},
        {"__123199", true, 12, 31, 99},
        {"__0615AB", false, 0, 0, 0},
        {"__JUNE15", false, 0, 0, 0},
        {"__0615  ", true, 6, 15, 0},  // blank columns read as 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t m = 0, d = 0, yy = 0;
        EXPECT_EQ(name_date(c.name, m, d, yy), c.dated);
        if (!c.dated) continue;
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
        EXPECT_EQ(yy, c.yy);
    }
}

}  // namespace
}  // namespace qbx
