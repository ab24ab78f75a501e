// The results stage after modelling: per-series copies of the output files, the output
// arguments through PARAM, the intervention list and tables, the wrap-up and the deletion of the
// run's work files; and the one fallback of the run driver, a constant-mean model.
#include <string>
#include <string_view>
#include <vector>

#include "forecast/forecast_table.h"
#include "forecast/lite_scoring.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/data_preparation.h"
#include "input/export_files.h"
#include "records/datset.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "report/combined_table.h"
#include "report/early_signal.h"
#include "report/intervention_list.h"
#include "report/per_series_files.h"
#include "run/end_of_run.h"
#include "run/entry.h"
#include "run/result_housekeeping.h"
#include "run/results_to_host.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// The work files of candidate inputs that the input screening wrote and did not keep: for
// every name listed in "KITCHSNK.LST", name".ARI" goes; then the list itself. The file
// helpers accept plain names only, so a listed name can never reach outside the working
// directory.
void delete_screened_input_files() {
    if (!file_exists("KITCHSNK.LST")) return;
    const int32_t kept = IER;
    int32_t u = 0;
    FIOGTU(u);
    KVPOPEN(u, "KITCHSNK.LST");
    FChar<200> name;
    while (uread(u, "(200A)", {name}) == IO_OK) {
        const int32_t L = lentrm(name.str(), 200);
        if (L <= 0) continue;
        // Deleted by the whole name: a series name may be longer than eight characters.
        delete_whole_name(series_file_name(name.str().substr(0, static_cast<std::size_t>(L)), "ARI"));
    }
    FILECLOSE(u, 1);
    IER = kept;
}

// The files of the per-series switch "SWISS.KVP": the per-series set, then the equation,
// history-and-forecast, intervention and adjusted-series files under the series' own name.
void plain_summary_copies(const std::string& n, HostArgsRecord& A) {
    // The per-kind intervention lists of the per-series set count observations in the data
    // as delivered: when the set is written and the data set has inputs, the observations
    // dropped from the front are kept for them. (A fault injected into SWISS by a test ends the
    // call through the error exit; the count kept then is never read.)
    const DatsetRecord& d = DATSET;
    if (per_series_set_written() && d.NSERIE > 1) ITRIGGER(SW_ZEROS_DROPPED) = dropped_from_front(d.NOBIMP);
    // The interventions are dated from the saved data start; the later dates follow it.
    if (SWISS(d.NOBIMP, A)) restore_saved_start();
    if (n.empty()) return;
    const bool rolling = ITRIGGER(SW_ROLLING) == 1;
    if ((!file_exists("QBEXB.EXE") || !file_exists("QUORBEX.EXE")) && MODE >= 4 && !rolling) {
        FILECOPY("EQUATION.TXT", series_file_name(n, "EQU"));
        if (IER == 0) FILECOPY("HISTFORE.TXT", series_file_name(n, "HIS"));
    }
    if (IER == 0) FILECOPY("INTRVENT.HTM", series_file_name(n, "INT"));
    if (IER == 0 && ITRIGGER(SW_ADJUSTED) == 1 && !rolling) FILECOPY("ADJUSTED.TXT", series_file_name(n, "ADJ"));
}

// The forecast file of the constant-mean model, in the forecast table's layout, and its table
// for the results step: a header record, then one record per period with the point forecast and its two limits in
// columns 10-34, 35-59 and 60-84. A mean model carries no forecast error of its own, so the
// limits are the mean too, as for any output series forecast as a constant. Whatever forecast
// file the failed run left is replaced, so the host never receives another model's forecasts.
void write_mean_forecasts(double mean, int32_t nf) {
    FILEDEL("QB50PRO.123");
    FCTABLE.clear_table();
    const int32_t kept = IER;
    int32_t u = 0;
    if (open_pooled(u, "QB50PRO.123")) {
        uwrite(u, "(200A)", {std::string_view(" FORECASTS OF THE MEAN OF THE SERIES")});
        // The mean behind the rows goes to the results step at full precision, as a forecast
        // table's values do.
        FCTABLE.FILE = FORECAST_FILE;
        FCTABLE.FINAL = true;
        ForecastPeriod p;
        p.point = p.lower = p.upper = mean;
        p.limits = true;
        p.level = RUNCTL.CLFORE;
        FChar<84> row;
        for (int32_t k = 1; k <= nf; ++k) {
            write_internal(row.sub(1, 9), "(I9)", {k});
            row.sub(10, 84) = forecast_value_fields(p);
            uwrite(u, "(200A)", {row});
            p.period = k;
            FCTABLE.PERIODS.push_back(p);
        }
        FILECLOSE(u, 0);
        // The file numbers its rows; the periods carry their dates all the same.
        date_forecast_periods(FCTABLE.PERIODS, 0);
    }
    IER = kept;
}

// The model-reuse run whose data could not be written out again still returns a model: the
// mean of the output series, with the mean as every forecast and the observations less the
// mean as residuals. The data written so far and the report are kept under the series' name
// for whoever looks into the failure.
void constant_mean_fallback(HostArgsRecord& A, const std::string& n, int32_t nob_before) {
    if (!n.empty()) {
        copy_file("CURRENT.ASC", series_file_name(n, "B01"));
        copy_file("DETAILS.HTM", series_file_name(n, "B02"));
    }
    failure_handled(Boundary::Fallback);
    DatsetRecord& D = DATSET;
    const int32_t ns = D.NSERIE < 1 ? 1 : D.NSERIE;
    double mean = 0.0;
    if (D.NOB > 0) {
        XMEAN(FVec<const double>(&DATVAL.X(1, ns), D.NOB), D.NOB, mean);
    } else {
        D.NOB = nob_before;
    }
    IMMODEL.CONVAL = mean;
    if (ITRIGGER(SW_MUTE) == 0) {
        const int32_t u = RPTPAGE.IREPU;
        KVPOPEN(u, "DETAILS.HTM");
        uwrite(u, "(200A)", {std::string_view(" SERIES IS NOT STOCHASTIC (D)")});
        uwrite(u, "(200A)", {std::string_view(" MODEL IS A SIMPLE MEAN AS PROBLEMS WERE ENCOUNTERED.")});
        KVPCLOSE(u, 0);
    }
    const int32_t nf = D.NF < 0 ? 0 : D.NF;
    for (int32_t k = 1; k <= nf && D.NOB + k <= MAXROW; ++k) DATVAL.X(D.NOB + k, ns) = mean;
    if (rwork_reserve(nf))
        for (int32_t k = 1; k <= nf; ++k) RWORK(k) = mean;
    for (int32_t t = 1; t <= D.NOB; ++t) YW(t) = DATVAL.X(t, ns) - mean;
    write_mean_forecasts(mean, nf);
    PARAM(A, param_code::MEAN_FALLBACK);
}

// A file the run could not write leaves its results in doubt, and reading such a file back
// would hand the host what an earlier call left in it: the run log names each such file and
// the call ends with its own error before any result is read back.
bool files_not_written() {
    const std::vector<std::string>& names = io_unwritten();
    if (names.empty()) return false;
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        for (const std::string& name : names) uwrite(UNITS.LOGU, "(200A)", {" FILE NOT WRITTEN: ", name});
    IER = ERR_FILE_NOT_WRITTEN;
    return true;
}

}  // namespace

namespace {

// A call that asked for no forecasts identified its model only: the run log says so, and so
// does the host's message when no model lines take its place. Without model lines no model
// is returned, so the statistics of a model (R-squared, standard error, residual sum of
// squares, degrees of freedom, parameters) stay unset rather than describe what the run held.
void identification_only_note(HostArgsRecord& A) {
    if (IER != 0 || ENTRY.no_forecast != 1 || ITRIGGER(SW_ROLLING) == 1) return;
    if (A.modelp().get(2) == 0 && A.modelp().get(9) == 0)
        for (long i : {1, 2, 9, 10, 11}) A.statistics().put(i, 0.0);
    FChar<81> row;
    row.blank();
    if (!msg_lookup(NOTE_ID_ONLY, row) && trim_right(MSGTAB(1).str()).empty()) {
        MAKEBJ1C();
        msg_lookup(NOTE_ID_ONLY, row);
    }
    if (io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {row.sub(1, 60)});
    if (A.modelp().get(2) == 0 && A.modelp().get(9) == 0) A.message().assign(row.sub(1, 60));
}

}  // namespace

Flow results_stage() {
    if (files_not_written()) return error_exit();
    HostArgsRecord& A = HOSTARGS;
    const int32_t scratch = io_unit_of("KVPSCR.W1");
    if (scratch != 0) FILECLOSE(scratch, 1);
    const std::string n = series_stem();
    // A per-series copy that fails (its target cannot be opened) ends the call with its error.
    if (!n.empty()) {
        if (MODE >= 4) FILECOPY("QB50PRO.123", series_file_name(n, "PRO"));
        if (IER == 0 && ITRIGGER(SW_SAVELITE) == 1 && ITRIGGER(SW_POOL) == 0) {
            FILECOPY("QBEXLITE.QBL", series_file_name(n, "QBL"));
            if (IER == 0) FILECOPY("QBEXLITE.FUT", series_file_name(n, "FUT"));
        }
    }
    if (IER == 0) delete_screened_input_files();
    if (IER == 0 && ISWISS == 1 && RUNCTL.ISIM == 0) plain_summary_copies(n, A);
    if (IER != 0) return error_exit();
    A.modelp().fill(0, 1, 9);

    // Model reuse: the data set is written out again for the re-forecast; when that fails the
    // model falls back to the mean of the series.
    bool fallback = false;
    const int32_t nob_before = DATSET.NOB;
    if (METHOD == METHOD_STORED_MODEL) {
        A.objectives().put(1, 0);
        A.dataprop().put(5, static_cast<int16_t>(DATSET.NOB));
        MAS(mas_kode::SIM, A, mas_site::RESULTS);
        fallback = IER != 0;
    }
    if (RUNCTL.MAXIT == 0) A.statistics().put(1, 0.0);
    if (fallback) {
        constant_mean_fallback(A, n, nob_before);
    } else {
        // The interventions are dated from the saved data start; the later dates follow it.
        if (RUNCTL.IEST == 1 && ITRIGGER(SW_SEED) == 0 && INTEV(intev_kode::INTERVENTIONS, A)) restore_saved_start();
        if (ITRIGGER(SW_ROLLING) == 0 && ENTRY.constant_output == 0) {
            // The seasonal flag goes to the results whether or not the table can be made.
            if (seasonal_model() == 1) ISEASM = 1;
            TABL();
        }
        PARAM(A, param_code::RESULTS);
    }
    if (IER != 0) return common_exit();  // the host keeps what the results step wrote
    if (DATSET.NOB > 0 && !interval_series_name(DATSET.SERNAM(1)) && RUNCTL.IEST == 1) PRTESIG(A);
    // The output series' whole name is the stem of the files written from here on.
    if (DATSET.NSERIE >= 1) DATSET.CURNAM = DATSET.SERNAM(DATSET.NSERIE).str();
    if (ITRIGGER(SW_SIMFORE) == 1) {
        LITESCOR(A);
        // Lite-model files that cannot be scored end the call with their error.
        if (IER != 0) return error_exit();
    }
    DONE(DONE_NORMAL_END);
    checkpoint(MONDAY_040);
    if (MODE != 2 && MODE != 3 && ITRIGGER(SW_MUTE) == 1) DELDETL();
    checkpoint(MONDAY_040);
    if (HOSTNAME.sub(9, 14) == "GROUPT" && file_exists("QB50PRO.123")) copy_file("QB50PRO.123", "GROUPT.PRO");
    A.set_result(IER);
    if (MODE == 2 || MODE == 3) FILEDEL("ENGINE.GO");
    for (std::string_view f : RESULTS_END_FILES) FILEDEL(f);
    if (IDEBUG == 0) {
        FILEDEL("ZZZZ.CHK");
        FILEDEL("TEST.110");
    }
    if (ITRIGGER(SW_INTRVENT) == 1 && !n.empty()) copy_file("INTRVENT.HTM", series_file_name(n, "INT"));
    identification_only_note(A);
    checkpoint(MONDAY_050);
    return Flow::Next;
}

}  // namespace qbx
