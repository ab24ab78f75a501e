// The report switches a stage turns on around the model printer and the correlation report.
// Each case shows a model or a table as a stage does (print_model_section, or the helper and
// then the report routine), from every switch off, and expects the switches the report routine
// used to set itself: the identification report switch, which the input sufficiency check and
// the detection read, must be on after the same calls as before.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "estimation/model_printing.h"
#include "estimation/report_switches.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/units.h"
#include "report/correlation_report.h"
#include "report/model_section.h"
#include "report/report_template.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

// The switches that showing a model or a correlation table may turn on, in this order.
using Switches = std::array<int32_t, 10>;
Switches switches() {
    const RunctlRecord& r = RUNCTL;
    return {r.IPRTA, r.IPRES2, r.IPRES3, r.IPRSWA, r.IPRSWB, r.IPRSWC, r.IPRSWD, r.IPRSWF, r.IPRSWG, r.IPRFOR};
}
void all_off() {
    RunctlRecord& r = RUNCTL;
    for (int32_t* s : {&r.IPRTA, &r.IPRES2, &r.IPRES3, &r.IPRSWA, &r.IPRSWB, &r.IPRSWC, &r.IPRSWD, &r.IPRSWF,
                       &r.IPRSWG, &r.IPRFOR})
        *s = 0;
}
constexpr Switches NONE = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr Switches FINAL = {1, 1, 0, 0, 0, 1, 0, 0, 0, 0};  // IPRTA, IPRES2, IPRSWC
constexpr Switches EVERY = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

class ReportSwitchesTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(14, "DETAILS.HTM"), IO_OK);
        ASSERT_EQ(io_open(UNITS.LOGU, "QUORBEX.TXT"), IO_OK);
        RPTPAGE.IREPU = 14;
        DATSET.NSERIE = 1;
        DATSET.NOB = 100;
        DATSET.IPERD = 12;
        DATSET.IYEAR0 = 2015;
        DATSET.IPER0 = 1;
        DATSET.SERNAM(1) = "SALES";
        CHOWRES.IBREAK = 1;
        SERIESRUN.ESTCALL = 1;
        m = std::make_unique<ImmodelRecord>();
        m->reset();
        for (int32_t k = 1; k <= MAXSLOT; ++k) m->IM_PWR(k, 1) = 1.0;
        testing::append_factor(*m, 1, 1, {{1, 0.5, 0.1}});
    }
    std::unique_ptr<ImmodelRecord> m;
};

// The final model turns on the identification, estimation and C reports; the snoop switch
// turns every report on at any model; neither while "TWEXO.KVP" silences the printer or the
// slot count is outside the record.
TEST_F(ReportSwitchesTest, ShowingAModelTurnsOnWhatThePrinterUsedTo) {
    struct Case {
        const char* what;
        int32_t site, snoop, nser;
        bool twexo;
        Switches want;
    };
    const Case cases[] = {
        {"an ordinary site", 78, 0, 1, false, NONE},
        {"the final model", prm_site::FINAL_MODEL, 0, 1, false, FINAL},
        {"snoop at an ordinary site", 78, 1, 1, false, EVERY},
        {"snoop at the final model", prm_site::FINAL_MODEL, 1, 1, false, EVERY},
        {"silenced final model", prm_site::FINAL_MODEL, 1, 1, true, NONE},
        {"no slot", prm_site::FINAL_MODEL, 1, 0, false, NONE},
        {"more slots than the record", prm_site::FINAL_MODEL, 1, MAXSLOT + 1, false, NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MAKEBJ1A();
        if (c.twexo) testing::write_file(file("TWEXO.KVP"), "");
        IDEBUG = c.snoop;
        all_off();
        PRM(prm_kode::ESTIMATED, c.nser, *m, c.site);
        EXPECT_EQ(switches(), NONE) << "the printer sets no switch of these";
        all_off();
        print_model_section(prm_kode::ESTIMATED, c.nser, *m, c.site);
        EXPECT_EQ(switches(), c.want);
        std::filesystem::remove(file("TWEXO.KVP"));
    }
    IDEBUG = 0;
}

// The identification report goes on exactly when the correlation table prints: not in a
// rolling or muted run, nor with the screening list, nor without the template's block.
TEST_F(ReportSwitchesTest, ACorrelationTableTurnsOnTheIdentificationReportWhenItPrints) {
    struct Case {
        const char* what;
        int32_t trigger;   // switch set, 0 for none
        const char* file;  // file placed, nullptr for none
        bool template_block;
        int32_t want;
    };
    const Case cases[] = {
        {"printed", 0, nullptr, true, 1},
        {"ROLLING", SW_ROLLING, nullptr, true, 0},
        {"MUTE", SW_MUTE, nullptr, true, 0},
        {"KITCHSNK.LST", 0, "KITCHSNK.LST", true, 0},
        {"no correlation block", 0, nullptr, false, 0},
    };
    const std::vector<double> r = {0.3, -0.1}, se = {0.1, 0.1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MAKEBJ1A();
        if (!c.template_block) RPTTPL(4).blank();
        ITRIGGER(SW_MUTE) = ITRIGGER(SW_ROLLING) = 0;
        if (c.trigger) ITRIGGER(c.trigger) = 1;
        if (c.file) testing::write_file(file(c.file), "");
        EXPECT_EQ(correlations_printed(), c.want == 1);
        const auto table = [&] {
            int32_t itrc = 1;
            PRTP(itrc, prtp_kind::AUTOCORRELATIONS, 0, 2.0, 2, FVec<const double>(r.data(), 2),
                 FVec<const double>(se.data(), 2), FVec<const double>(r.data(), 2));
            return itrc;
        };
        all_off();
        const int32_t itrc = table();
        EXPECT_EQ(itrc, c.want == 1 ? 9 : 1) << "the table printed";
        EXPECT_EQ(RUNCTL.IPRTA, 0) << "the report sets no switch";
        all_off();
        correlation_switches();
        table();
        EXPECT_EQ(RUNCTL.IPRTA, c.want);
        if (c.file) std::filesystem::remove(file(c.file));
    }
}

}  // namespace
}  // namespace qbx
