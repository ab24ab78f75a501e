// Deleting an input series: the later series move down with their models and data; protected
// series and slots that are not inputs are refused with nothing changed, their baseline files
// included; a deleted series' baseline files go, except while a tournament candidate or an
// input's own baseline runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/trace.h"
#include "input/series_deletion.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

class InputDeletionTest : public testing::EngineTest {
protected:
    // Inputs NAMES and the output "SALES"; input k has COEFS numerator coefficients.
    void data(const std::vector<std::string>& names, int32_t coefs = 1) {
        const int32_t ns = static_cast<int32_t>(names.size()) + 1;
        DATSET.NSERIE = ns;
        DATSET.NOB = 20;
        DATSET.ITYPE(0) = ns - 1;
        for (int32_t k = 1; k <= ns; ++k) {
            DATSET.SERNAM(k) = k < ns ? names[k - 1] : "SALES";
            SERNAM2(k) = DATSET.SERNAM(k);
            DATSET.ITYPE(k) = k < ns ? 1 : 0;
            for (int32_t t = 1; t <= MAXROW; t += 1000) DATVAL.X(t, k) = 10.0 * k;
            if (k < ns) {
                IMMODEL.IM_NF(2, k) = 1;
                IMMODEL.IM_NPF(1, k) = coefs;
            } else {
                testing::set_model_slot(k, {1}, {{{1}, {0.6}}}, {});
            }
        }
        RUNCTL.INEC = 1;
    }
};

// Deleting input 1 of three series moves input 2 and the output down; deleting the last input
// moves only the output.
TEST_F(InputDeletionTest, LaterSeriesMoveDown) {
    for (int32_t K : {1, 2}) {
        SCOPED_TRACE(K);
        SetUp();
        data({"A", "B"});
        DEL(K, DATSET.SERNAM.view(), 7);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(RUNCTL.INEC, 1);
        EXPECT_EQ(DATSET.NSERIE, 2);
        EXPECT_EQ(DATSET.ITYPE(0), 1);
        EXPECT_EQ(DATSET.SERNAM(1), K == 1 ? "B" : "A");
        EXPECT_EQ(DATVAL.X(1, 1), K == 1 ? 20.0 : 10.0);
        EXPECT_EQ(DATSET.SERNAM(2), "SALES");
        EXPECT_EQ(SERNAM2(2), "SALES");
        EXPECT_EQ(DATSET.ITYPE(2), 0);
        EXPECT_EQ(IMMODEL.IM_ND(2), 1);
        EXPECT_EQ(IMMODEL.IM_PAR(1, 2), 0.6);
        EXPECT_EQ(DATVAL.X(10001, 2), 30.0);
    }
}

// Refusals leave the data set, the model and the baseline files as they were and switch
// necessity testing off; a deletion removes the deleted series' files only.
TEST_F(InputDeletionTest, RefusalsAndBaselineFiles) {
    struct Case {
        const char* what;
        std::string name;       // of input 1
        int32_t coefs = 1;
        bool retfixed = false;
        const char* constran = nullptr;  // "CONSTRAN.KVP" with its switch
        int32_t K = 1;
        int32_t idefrun = 0, doita = 0;
        bool deleted = true;
        bool files_left = false;
        bool orp = true;  // input 1 has its ".ORP" file
    };
    const std::vector<Case> cases = {
        {"plain deletion", "PRICE"},
        {"fixed effect kept", "FIXED_EFF_N1_003", 1, true, nullptr, 1, 0, 0, false, true},
        {"fixed effect without the switch", "FIXED_EFF_N1_003"},
        {"listed, one coefficient", "PRICE", 1, false, "COST\nPRICE\n", 1, 0, 0, false, true},
        {"listed, two coefficients", "PRICE", 2, false, "PRICE\n"},
        {"not listed", "PRICE", 1, false, "COST\n"},
        {"the output", "PRICE", 1, false, nullptr, 3, 0, 0, false, true},
        {"slot 0", "PRICE", 1, false, nullptr, 0, 0, 0, false, true},
        {"tournament candidate", "PRICE", 1, false, nullptr, 1, 1, 0, true, true},
        {"input baseline run", "PRICE", 1, false, nullptr, 1, 0, 1, true, true},
        // Without its forecasts the model file of the series is not looked for.
        {"no baseline forecasts", "PRICE", 1, false, nullptr, 1, 0, 0, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        data({c.name, "COST"}, c.coefs);
        for (const std::string f : {".ORP", ".QUE"}) std::remove(file(c.name + f).c_str());
        if (c.orp) testing::write_file(file(c.name + ".ORP"), "1\n");
        testing::write_file(file(c.name + ".QUE"), "1\n");
        testing::write_file(file("COST.ORP"), "1\n");
        ITRIGGER(SW_RETFIXED) = c.retfixed ? 1 : 0;
        if (c.constran) {
            testing::write_file(file("CONSTRAN.KVP"), c.constran);
            ITRIGGER(SW_CONSTRAN) = 1;
        }
        RUNCTL.IDEFRUN = c.idefrun;
        RUNCTL.DOITAFLAG = c.doita;
        DEL(c.K, DATSET.SERNAM.view(), 12);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(DATSET.NSERIE, c.deleted ? 2 : 3);
        EXPECT_EQ(DATSET.SERNAM(1), c.deleted ? "COST" : c.name);
        EXPECT_EQ(DATSET.SERNAM(DATSET.NSERIE), "SALES");
        EXPECT_EQ(RUNCTL.INEC, c.deleted ? 1 : 0);
        EXPECT_EQ(io_exists(c.name + ".QUE"), c.files_left);
        if (c.orp) {
            EXPECT_EQ(io_exists(c.name + ".ORP"), c.files_left);
        }
        EXPECT_TRUE(io_exists("COST.ORP"));
        if (c.constran) {
            EXPECT_TRUE(io_exists("CONSTRAN.KVP"));
        }
    }
}

}  // namespace
}  // namespace qbx
