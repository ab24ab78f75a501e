// The limit on the user's input series: five user inputs A-E with an intervention among them
// before the output Y; "LIMIT.KVP" names how many user inputs stay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/save_areas.h"
#include "model/model.h"
#include "model/save_areas.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "revision/input_limit.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::ModelFactor;
using testing::count_of;
using testing::read_file;
using testing::set_model_slot;
using testing::write_file;

constexpr int32_t NOB = 40;
const std::vector<std::string> NAMES = {"A", "B", "I~P00010Y", "C", "D", "E", "Y"};

double value(int32_t k, int32_t t) {
    if (k == 3) return t == 10 ? 1.0 : 0.0;
    return std::sin(0.3 * k * t) + k;
}

class InputLimitTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        ASSERT_EQ(io_open(RPTPAGE.IREPU, "DETAILS.HTM"), IO_OK);
        ITRIGGER(SW_BREAK) = 1;
        RUNCTL.IEST2 = 1;  // one estimation group
        DatsetRecord& d = DATSET;
        const int32_t ns = static_cast<int32_t>(NAMES.size());
        d.NOB = NOB;
        d.NSERIE = ns;
        d.ISERNO(0) = ns;
        d.ITYPE(0) = ns - 1;
        d.IPERD = 12;
        IMMODEL.reset();
        for (int32_t k = 1; k <= ns; ++k) {
            d.SERNAM(k) = NAMES[static_cast<std::size_t>(k - 1)];
            SERNAM2(k) = d.SERNAM(k);
            d.ISERNO(k) = k;
            d.ITYPE(k) = 1;
            IMMODEL.IM_PWR(k, 1) = 1.0;
            for (int32_t t = 1; t <= NOB; ++t) {
                DATVAL.X(t, k) = value(k, t);
                DATVAL.XRAW((k - 1) * NOB + t) = value(k, t);
            }
            if (k < ns) set_model_slot(k, {}, {}, {ModelFactor{{0}, {0.5 * k}}});
        }
        IMMODEL.ICONST = 1;
        IMMODEL.CONVAL = 3.0;
        NPAZ(1);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (int32_t k = 1; k <= DATSET.NSERIE; ++k) v.emplace_back(DATSET.SERNAM(k).trim());
        return v;
    }
    std::string report() {
        io_close(RPTPAGE.IREPU);
        return read_file(file("DETAILS.HTM"));
    }
    std::string log() {
        io_close(UNITS.LOGU);
        return read_file(file("QUORBEX.TXT"));
    }
};

// Which series stay: the L user inputs in the highest slots, every intervention and the
// output; a negative limit keeps no user input; a limit as large as the inputs keeps them all.
TEST_F(InputLimitTest, SeriesThatStay) {
    struct Case {
        const char* limit;
        std::vector<std::string> kept;
        int deletes;
    };
    for (const Case& c : {Case{"2\n", {"I~P00010Y", "D", "E", "Y"}, 3}, Case{"0\n", {"I~P00010Y", "Y"}, 5},
                          Case{"-1\n", {"I~P00010Y", "Y"}, 5}, Case{"5\n", NAMES, 0}, Case{"9\n", NAMES, 0}}) {
        SCOPED_TRACE(c.limit);
        io_close_all();
        SetUp();
        write_file(file("LIMIT.KVP"), c.limit);
        LIMIT();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(names(), c.kept);
        EXPECT_EQ(DATSET.ITYPE(0), DATSET.NSERIE - 1);
        const std::string text = report();
        EXPECT_EQ(count_of(text, " DELETE "), c.deletes);
        EXPECT_EQ(count_of(text, "NO RESTRICTIONS ON # OF INPUT SERIES"), c.deletes == 0 ? 1 : 0);
        EXPECT_EQ(count_of(text, "***  ESTIMATION WITH RESTRICTING # OF USER-SPECIFIED INPUT SERIES ***"),
                  c.deletes == 0 ? 0 : 1);
    }
}

// The restricted model keeps its coefficients: its residuals are Y less the constant and the
// kept inputs' weighted values, and it is saved, with the data set, as the restricted state.
TEST_F(InputLimitTest, RestrictedModelResidualsAndSaves) {
    write_file(file("LIMIT.KVP"), "2\n");
    LIMIT();
    ASSERT_EQ(IER, 0);
    ASSERT_EQ(DATSET.NSERIE, 4);
    for (int32_t t = 1; t <= NOB; ++t) {
        const double fit = 3.0 + 1.5 * value(3, t) + 2.5 * value(5, t) + 3.0 * value(6, t);
        EXPECT_NEAR(YW(t), value(7, t) - fit, 1e-12) << t;
    }
    EXPECT_EQ(RSQOUT.NPMOD, 4);
    EXPECT_EQ(EQSAVE.NSERIE, 4);
    EXPECT_EQ(EQSAVE.IM_PAR(1, 2), 2.5);
    EXPECT_EQ(data_save_area.NSERIE, 4);
    EXPECT_EQ(data_save_area.SERNAM(2).trim(), "D");
}

// Nothing happens without the BREAK switch, nor without a readable limit (the run log says
// why); the user's stop file ends the routine with IER 21.
TEST_F(InputLimitTest, NothingWithoutSwitchOrLimit) {
    struct Case {
        const char* what;
        bool brk;
        const char* file;  // nullptr: no "LIMIT.KVP"
        const char* logged;
    };
    for (const Case& c : {Case{"no BREAK", false, "2\n", nullptr},
                          Case{"no file", true, nullptr, " LIMIT.KVP NOT FOUND"},
                          Case{"no number", true, "two\n", " LIMIT.KVP HOLDS NO WHOLE NUMBER"},
                          Case{"a fraction", true, "2.5\n", " LIMIT.KVP HOLDS NO WHOLE NUMBER"}}) {
        SCOPED_TRACE(c.what);
        io_close_all();
        std::remove(file("LIMIT.KVP").c_str());
        std::remove(file("QUORBEX.TXT").c_str());
        SetUp();
        ITRIGGER(SW_BREAK) = c.brk ? 1 : 0;
        if (c.file) write_file(file("LIMIT.KVP"), c.file);
        LIMIT();
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(names(), NAMES);
        EXPECT_EQ(report(), "");
        if (c.logged) {
            EXPECT_EQ(count_of(log(), c.logged), 1);
        }
    }
}

TEST_F(InputLimitTest, UserStop) {
    write_file(file("LIMIT.KVP"), "2\n");
    write_file(file("KILLFREE.KVP"), "");
    stop_file_reset();
    LIMIT();
    EXPECT_EQ(IER, 21);
    EXPECT_EQ(data_save_area.NSERIE, 0);  // the restricted state is not saved
}

}  // namespace
}  // namespace qbx
