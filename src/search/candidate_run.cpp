#include <algorithm>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/switch_scan.h"
#include "model/expansion.h"
#include "model/model.h"
#include "modelling/stage_driver.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/forecast_record.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/work_areas.h"
#include "report/page.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "search/output_run.h"

namespace qbx {

using namespace output_run;

namespace {

constexpr int32_t KIND_FINAL = 6;      // the stage driver's call kind of the final run
constexpr int32_t KIND_CANDIDATE = 7;  // and of a candidate
constexpr int32_t SITE_ENTRY_MODEL = 712;

void close_unit_if_open(int32_t iu) {
    if (io_connected(iu)) FILECLOSE(iu, 0);
}

// Every slot without factors or differencing, the first lags of the data set's slots
// cleared, and the residuals of the observations cleared: the run starts from
// identification. The lags of a slot beyond the data set are left alone: with its counts 0
// nothing reads them, and writing them would make the whole lag table resident in every call.
void clear_model() {
    ImmodelRecord& m = IMMODEL;
    for (int32_t k = 1; k <= MAXSLOT; ++k) {
        m.IM_NF(1, k) = 0;
        m.IM_NF(2, k) = 0;
        for (int32_t j = 1; j <= 3; ++j) {
            m.IM_NPF(j, k) = 0;
            if (k <= DATSET.NSERIE) m.IM_LAG(j, k) = 0;
            m.IM_DLAG(j, k) = 0;
        }
        m.IM_ND(k) = 0;
    }
    for (int32_t t = 1; t <= std::min(DATSET.NOB, MAXROW); ++t) YW(t) = 0.0;
}

}  // namespace

std::string candidate_report_name(std::string_view name, int32_t n) {
    const std::string_view trimmed = name.substr(0, name.find_last_not_of(' ') + 1);
    const std::size_t k = std::min<std::size_t>(trimmed.size(), 5);
    FChar<3> digits;
    write_internal(digits, "(I3.3)", {n});
    return std::string(trimmed.substr(0, k)) + std::string(digits.str()) + ".RRR";
}

void GAMBIT(HostVec<int16_t> MODELP) {
    Trace t("GAMBIT-", 7, 8, "(I2)", {TOURNEY.ICAND});
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    const bool candidate = r.IDEFRUN == 1;

    if (r.ITREND != 0) r.ITREND = 1;
    RPTPAGE.NHEAD = 0;
    r.ITFID = 1;
    if (r.IPCON == 0) r.IEXCEP = 0;
    if (IENGIN == 0) {
        if (ITRIGGER(SW_NOTREND) == 1) r.ITREND = 0;
        if (ITRIGGER(SW_NOLEVEL) == 1) r.ISTEP = 0;
    }

    IAAPTR = 1;
    EVCAP = r.MAXOUT;
    RSQOUT.store_statistics(0.0, RSQOUT.VARRES, RSQOUT.ASOS);
    NPAZ(SITE_ENTRY_MODEL);
    SERIESRUN.ESTPASS = 0;
    SERIESRUN.ESTCALL = 0;
    RSQOUT.store_df(0);
    MSEXOUT.MLOST = 0;

    clear_model();
    if (IDEBUG == 1) debug_report_switches();

    // The report page of the run on unit 14.
    close_if_open("DETAILS.HTM");
    const std::string report = candidate ? candidate_report_name(d.SERNAM(d.NSERIE).str(), TOURNEY.ICAND)
                                         : std::string("DETAILS.HTM");
    close_if_open(report);
    RPTPAGE.IREPU = 14;
    RPTPAGE.RPTFILE = report;
    KVPOPEN(14, report);
    d.ISERNO(0) = d.NSERIE;
    for (int32_t k = 1; k <= d.NSERIE; ++k) d.ISERNO(k) = k;
    if (!candidate) HEAD(head_page::DETAILS);
    close_if_open("QB50PRO.123");

    int32_t& scratch = WFUNIT(WU_SCRATCH);
    int32_t& forecast = WFUNIT(WU_FORECAST);
    // Units a failed earlier run left open are closed before their files are copied again.
    close_unit_if_open(scratch);
    close_unit_if_open(forecast);
    FCTABLE.clear_table();  // no table of an earlier run stands behind the forecast file this run writes
    int32_t work = 0;
    int32_t kind = candidate ? KIND_CANDIDATE : KIND_FINAL;

    if (!candidate) {
        keeping_error([&] {
            if (d.ISNU > 0) FILECOPY("DATARET.123", "DATARET.601");
            if (d.IWNU > 0) FILECOPY("DATAYOU.123", "DATAYOU.601");
            if (file_exists("DATAYOU.123") && r.IFORE == 1) FILECOPY("DATAYOU.123", "QB50PRO.123");
        });
        keeping_error([&] { SESAME(scratch, "DATARET.123"); });
        keeping_error([&] { SESAME(forecast, "QB50PRO.123"); });
        if (IER != 0) return;
        r.IQUIET = 0;
        {
            const ForecastRunScope final_run(true);  // the forecast unit holds the forecast file
            BJMAIN(scratch, forecast, WFUNIT(WU_FOURTH), work, kind, MODELP);
        }
        if (IER != 0) return;
        close_unit_if_open(scratch);
        close_unit_if_open(forecast);
        TELL(tell_site::CANDIDATE_RUN);
        for (int32_t i = 0; i < 3; ++i) uwrite(RPTPAGE.IREPU, "(A)", {""});
        int32_t count = 0;
        ECHOSW(1, RPTPAGE.IREPU, "KVPA.RPT", count);
        for (int32_t i = open_pre_blocks(); i > 0; --i) uwrite(RPTPAGE.IREPU, "(200A)", {"</pre>"});
        for (std::string_view line : {"</body>", "</html>"}) uwrite(RPTPAGE.IREPU, "(200A)", {line});
        KVPCLOSE(RPTPAGE.IREPU, 0);
        drop_empty_forecast_file();
        return;
    }

    keeping_error([&] {
        if (file_exists("DATARET.123")) FILECOPY("DATARET.123", "KVPSCR.W1");
        if (file_exists("DATAYOU.123") && r.IFORE == 1) FILECOPY("DATAYOU.123", "KVPSCR.W2");
    });
    keeping_error([&] { SESAME(scratch, "KVPSCR.W1"); });
    keeping_error([&] { SESAME(forecast, "KVPSCR.W2"); });
    if (IER != 0) return;
    if (IDEBUG == 0) {
        quiet_report_switches();
        r.IQUIET = 1;
    }
    {
        const ForecastRunScope final_run(false);  // a candidate's forecasts go to "KVPSCR.W2"
        BJMAIN(scratch, forecast, WFUNIT(WU_FOURTH), work, kind, MODELP);
    }
    if (IER != 0) return;
    close_unit_if_open(scratch);
    close_unit_if_open(forecast);
    if (io_connected(RPTPAGE.IREPU)) KVPCLOSE(RPTPAGE.IREPU, IDEBUG == 1 ? 0 : 1);
    FILECOPY("KVPSCR.W2", "QB50PRO.123");
    if (IER != 0) return;
    // The forecast file now holds the candidate's file: a table this run wrote there went with
    // it, and no other table (one an inner run wrote to a file of its own) stands behind it.
    if (FCTABLE.FILE.trim() == "KVPSCR.W2") {
        FCTABLE.FILE = FORECAST_FILE;
        FCTABLE.FINAL = true;
    } else {
        FCTABLE.clear_table();
    }
    FILEDEL("KVPSCR.W2");
}

}  // namespace qbx
