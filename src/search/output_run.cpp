#include "search/output_run.h"

#include <algorithm>

#include "search/baseline_forecasts.h"
#include "search/baseline_models.h"
#include "forecast/series_simulation.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/save_areas.h"
#include "input/series_deletion.h"
#include "input/switch_scan.h"
#include "model/model_file.h"
#include "model/save_areas.h"
#include "modelling/stage_driver.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/work_areas.h"
#include "report/page.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

using namespace output_run;

namespace {

constexpr int32_t METHOD_STORED = 51;     // method code: the stored start model
constexpr int32_t RESIDUAL_VALUES = 10000;

// Call-site numbers of the save areas and the data-file steps called here.
constexpr int32_t SITE_ENTRY = 701;
constexpr int32_t SITE_BASELINE = 702;
constexpr int32_t SITE_DYN = 703;
constexpr int32_t SITE_POOL = 704;
constexpr int32_t SITE_SINGLE = 705;
constexpr int32_t SITE_SIM = 706;

void report_records(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) uwrite(RPTPAGE.IREPU, "(200A)", {line});
}

void empty_records(int32_t n) {
    for (int32_t i = 0; i < n; ++i) uwrite(RPTPAGE.IREPU, "(A)", {""});
}

// "DETAILS.HTM" opened on unit 14 as the report, with its page header.
void start_report() {
    RPTPAGE.IREPU = 14;
    RPTPAGE.RPTFILE = "DETAILS.HTM";
    KVPOPEN(14, "DETAILS.HTM");
    HEAD(head_page::DETAILS);
}

// The report begun again: the page so far is deleted.
void restart_report() {
    KVPCLOSE(14, 1);
    start_report();
}

// "KVPSCR.W1", a copy of the retained values, on a free scratch unit (only when
// "DATARET.123" exists).
void open_scratch_copy() {
    if (!file_exists("DATARET.123")) return;
    keeping_error([] {
        FILECLOSE(WFUNIT(WU_SCRATCH), 0);
        FILECOPY("DATARET.123", "KVPSCR.W1");
    });
    if (IER != 0) return;
    FIOGTU(WFUNIT(WU_SCRATCH));
    SESAME(WFUNIT(WU_SCRATCH), "KVPSCR.W1");
}

// The forecast file "QB50PRO.123" on a free forecast unit, first filled with the future values
// when there are any and forecasting is on.
void open_forecast_file() {
    FILECLOSE(WFUNIT(WU_FORECAST), 0);
    FCTABLE.clear_table();  // no table of an earlier run stands behind the new forecast file
    if (file_exists("DATAYOU.123") && RUNCTL.IFORE == 1) {
        FILECOPY("DATAYOU.123", "QB50PRO.123");
        if (IER != 0) return;
        RUNCTL.FUTCOPY = 1;
    }
    FIOGTU(WFUNIT(WU_FORECAST));
    SESAME(WFUNIT(WU_FORECAST), "QB50PRO.123");
}

// The start model "STARTMOD.123" read on the start-model input unit; with the switch POOL
// the data set is restored after the read. False when the open or the read failed (IER set).
bool read_start_model() {
    const int32_t iu = WFUNIT(WU_STARTIN);
    SESAME(iu, "STARTMOD.123");
    if (IER != 0) return false;
    const int32_t nserie = DATSET.NSERIE;
    GETMOD(getmod_site::START_MODEL, iu);
    DATSET.NSERIE = nserie;
    if (on(SW_POOL)) DA2(2, SITE_POOL);
    FILECLOSE(iu, 0);
    return IER == 0;
}

// The current model written to "STARTMOD.123" under the output series' name and copied to
// COPY.
void write_start_model(std::string_view copy) {
    const int32_t iu = WFUNIT(WU_STARTOUT);
    SESAME(iu, "STARTMOD.123");
    if (IER != 0) return;
    const int32_t ns = DATSET.NSERIE;
    PUTMOD(iu, DATSET.SERNAM(ns).str(), ns > 1 ? 2 : 1, ns);
    FILECLOSE(iu, 0);
    COPYTXT("STARTMOD.123", 12, copy, static_cast<int32_t>(copy.size()));
}

// Inputs of the start-model road get the start polynomial of their distributed lag; true when
// at least one is such an input.
bool distributed_lag_starts() {
    bool any = false;
    for (int32_t k = 1; k <= DATSET.NSERIE - 1; ++k) {
        const int32_t n = distributed_lag_count(DATSET.SERNAM(k).trim());
        if (n < 0) continue;
        set_distributed_lag_start(k, n);
        any = true;
    }
    return any;
}

// The baseline road chosen from ITFID, IEST and the method code. False when BOTH1 ends here.
bool baseline_roads(int32_t& KIND, HostVec<int16_t> MODELP) {
    RunctlRecord& r = RUNCTL;
    const int32_t ns = DATSET.NSERIE;
    if (r.ITFID == 0 && r.IEST == 1) {
        if (ns <= 1 || r.IDEFRUN != 0) return true;
        int32_t count = 0;
        for (int32_t k = 1; k <= ns - 1; ++k)
            if (DATSET.ITYPE(k) != 1) ++count;
        if (KIND == 1 && count != 0) {
            if (!baseline_pass(baseline_code::START_MODEL, MODELP, true)) return false;
            if (DATSET.NSERIE > 1) r.INTERM = 0;
            if (distributed_lag_starts()) {
                EQ2(1, SITE_DYN);
                DA2(1, SITE_DYN);
                keeping_error([] { write_start_model("QUICKF.MOD"); });
            }
        }
        if (count != ns - 1) {
            r.INTERM = 0;
            r.DOITAFLAG = 0;
            failure_handled(Boundary::Optional);
        }
    } else if ((r.IEST == 1 && r.ITFID == 1) || METHOD == METHOD_MEAN) {
        if (ns > 1 && r.IDEFRUN == 0 && !baseline_pass(baseline_code::ESTIMATION, MODELP)) return false;
    } else if (r.IEST == 0) {
        r.IDEFRUN = 0;
    }
    return true;
}

// The simulation road: a series simulated from the start model, then modelled.
void simulation_road(int32_t& KIND, HostVec<int16_t> MODELP, int32_t& WORK) {
    // An error the baseline pass left ends the run here: the file steps of the road would
    // clear it (an open that succeeds clears IER) and model a series the error left unfinished.
    if (IER != 0) return;
    RunctlRecord& r = RUNCTL;
    COPYTXT("STARTMOD.123", 12, "SIMULATE.MOD", 12);
    FILEDEL("STEPUPDE.KVP");
    FILEDEL("STEPUPDE.XXX");

    // The observed count, which the simulated series takes over: the set-up keeps it as the
    // full observation count when it makes room for the 10000 steps of a one-series
    // simulation (no constancy test has trimmed the sample before the first run of the stage
    // driver); the data set's own count when the set-up kept none.
    const int32_t nobfull =
        CHOWRES.NOBFULL >= 1 && CHOWRES.NOBFULL <= DATSET.NOB ? CHOWRES.NOBFULL : DATSET.NOB;
    const FVec<FChar<22>> names(DATSET.SERNAM.data(), MAXSER);
    if (DATSET.NSERIE > 1) {
        const int32_t before = DATSET.NSERIE;
        for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k)
            if (!intervention_mark(DATSET.SERNAM(k))) DEL(k, names, SITE_SIM);
        if (DATSET.NSERIE != before) {
            MAKD(SITE_SIM);
            if (IER == 0) RDA2(SITE_SIM);
            if (IER != 0) return;
            write_start_model("SIMULATE.MOD");
            if (IER != 0) return;
        }
    }

    FILEDEL("SIMDATA.ASC");
    FILEDEL("SIMDATA.TXT");
    METHOD = METHOD_STORED_MODEL;
    RPTPAGE.NHEAD = 0;
    BJMAINS();
    if (IER != 0) return;

    // The observed count, but never more rows than were simulated: a one-series simulation
    // keeps its last 300 steps, and rows beyond them still hold the observed data.
    DATSET.NOB = std::min(nobfull, DATSET.NOB);
    MAKD(SITE_SIM);
    if (IER == 0) RDA2(SITE_SIM);
    if (IER != 0) return;
    FILEDEL("STARTMOD.123");

    r.IFORE = 0;
    r.IDEFRUN = 0;
    r.INEC = 0;
    r.ISSUF = 0;
    r.ISIM = 0;
    r.IEST = 0;
    r.IVARCH = 0;
    r.IPCON = 0;
    r.ITFID = 1;
    RPTPAGE.IREPU = 14;
    r.IPRTA = 1;
    r.IPREST = 1;
    r.IPRES2 = 1;
    r.PCTSS = 0.0;
    r.PCTPAR = 0.0;
    r.MAXIT = 100;
    r.CLDS = static_cast<double>(0.01f);
    ZCRIT = 3.0;
    CRITVALS.CRITT = 3.0;
    STO2(1, SITE_SIM);
    DA2(1, SITE_SIM);
    empty_records(2);
    MAKD(SITE_SIM);
    if (IER != 0) return;

    IAAPTR = 1;
    KIND = 1;
    RPTPAGE.NHEAD = 0;
    BJMAIN(WFUNIT(WU_SCRATCH), WFUNIT(WU_FORECAST), WFUNIT(WU_THIRD), WORK, KIND, MODELP);
    if (IER != 0) return;

    RDA2(SITE_SIM);
    if (IER != 0) return;
    if (DATSET.NSERIE > 1) {
        for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k) DEL(k, names, SITE_SIM);
        MAKD(SITE_SIM);
        if (IER == 0) RDA2(SITE_SIM);
        if (IER != 0) return;
    }
    empty_records(2);
    r.ITFID = 1;
    r.IDSUF = 1;
    r.IDEFRUN = 1;
    r.INEC = 1;
    r.ISSUF = 1;
    r.IEST = 1;
    set_detection_report(1);
    r.ISIM = 0;
    IAAPTR = 1;
    KIND = 2;
    BJMAIN(WFUNIT(WU_SCRATCH), WFUNIT(WU_FORECAST), WFUNIT(WU_THIRD), WORK, KIND, MODELP);
    if (IER != 0) return;

    FILECLOSE(WFUNIT(WU_FORECAST), 0);
    TELL(tell_site::MODELLING_RUN);
    for (int32_t i = open_pre_blocks(); i > 0; --i) report_records({"</pre>"});
    report_records({"</body>", "</html>"});
}

// The single run of the stage driver (call kind 3).
void single_run(int32_t& KIND, HostVec<int16_t> MODELP, HostVec<int16_t> OBJECTIVES, int32_t& WORK,
                int32_t FAMFLAG) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    LEADSET.AICVAL = static_cast<double>(999.999f);
    WFEXT = "123";
    start_report();
    if (r.ISIM == 1) {
        simulation_road(KIND, MODELP, WORK);
        return;
    }

    open_scratch_copy();
    if (IER == 0) open_forecast_file();
    if (IER != 0) return;
    TOURNEY.ICAND = 0;

    const int32_t m = OBJECTIVES.get(1);
    const int32_t ns = d.NSERIE;
    if (m == METHOD_STORED && ns > 1) {
        r.IPRTA = 1;
        r.IPREST = 1;
        if (r.ITFID == 0) {
            if (!read_start_model()) return;
            if (FAMFLAG == 1) XMEAN(FVec<const double>(&DATVAL.X(1, d.NSERIE), d.NOB), d.NOB, IMMODEL.CONVAL);
        }
    } else if (m >= 1 && m <= 52 && ns > 1) {
        // The family model is in place.
    } else if (r.ITFID == 0 && file_exists("STARTMOD.123")) {
        if (!read_start_model()) return;
        if (r.IEST == 0 && d.NSERIE > 1 && r.IFORE == 1) {
            // A stored model only to forecast: the inputs get their baseline forecasts first.
            r.IEST = 1;
            if (!baseline_pass(baseline_code::STORED_MODEL_FORECAST, MODELP)) return;
            keeping_error([] { FILECOPY("PREFILT.TXT", "PREFILT.004"); });
            r.IEST = 0;
            // An error of the baseline pass ends the run; the forecast file's open would
            // clear it.
            if (IER != 0) return;
            close_if_open("QB50PRO.123");
            open_forecast_file();
            if (IER != 0) return;
            restart_report();
        }
    }
    if (r.INTERM == 1) restart_report();

    read_input_models();

    ISTAGE = 2;
    r.IDEFRUN = 0;
    STO2(1, SITE_SINGLE);
    DA2(1, SITE_SINGLE);
    keeping_error([&] {
        if (d.IWNU > 0) FILECOPY("DATAYOU.123", "DATAYOU.601");
        if (d.ISNU > 0) FILECOPY("DATARET.123", "DATARET.601");
    });
    if (IER == 0) open_scratch_copy();
    if (IER != 0) return;

    IAAPTR = 1;
    if (on(SW_AR2)) {
        ImmodelRecord& mm = IMMODEL;
        const int32_t k = d.NSERIE;
        mm.IM_NF(1, k) = 1;
        mm.IM_NF(2, k) = 0;
        mm.IM_NPF(1, k) = 2;
        mm.IM_LAG(1, k) = 1;
        mm.IM_LAG(2, k) = 2;
        mm.IM_PAR(1, k) = static_cast<double>(0.2f);
        mm.IM_PAR(2, k) = static_cast<double>(0.2f);
    }

    KIND = 3;
    RPTPAGE.NHEAD = 0;
    {
        const ForecastRunScope final_run(true);  // the forecast unit holds the forecast file (open_forecast_file)
        BJMAIN(WFUNIT(WU_SCRATCH), WFUNIT(WU_FORECAST), WFUNIT(WU_THIRD), WORK, KIND, MODELP);
    }
    keeping_error([] { FILECLOSE(WFUNIT(WU_FORECAST), 0); });
    if (IER != 0) return;
    drop_empty_forecast_file();

    if (io_unit_of("DETAILS.HTM") != 0 && file_exists("KVP.RPT")) {
        int32_t count = 0;
        ECHOSW(1, RPTPAGE.IREPU, "KVPA.RPT", count);
    }
    TELL(tell_site::RUN_END);
    for (int32_t i = open_pre_blocks(); i > 0; --i) report_records({"</pre>"});
    report_records({"</body>", "</html>"});
    // The forecast file stays on every road: with inputs (the host's or the calendar's) and
    // retained values it holds the forecasts the run wrote for the host, as with one series.
    if (r.INTERM == 1) RDA2(SITE_SINGLE);
}

}  // namespace

namespace output_run {

bool baseline_pass(int32_t CODE, HostVec<int16_t> MODELP, bool SET_IDIFTF) {
    const int32_t itfid = RUNCTL.ITFID;
    // The pass estimates a model of each input in IMMODEL; EQ2 brings the model back but not
    // the constant's standard error, which would then be the last input model's: a stored
    // model forecast without estimation would show it, with a T value and P value of a test
    // nobody made. The model's own value comes back with the rest.
    const double conse = IMMODEL.CONSE;
    EQ2(1, SITE_BASELINE);
    DA2(1, SITE_BASELINE);
    if (SET_IDIFTF) RUNCTL.IDIFTF = 1;
    STO2(1, SITE_BASELINE);
    int32_t code = CODE;
    PRED(code, MODELP);
    if (IER == ERR_STOP) return false;
    RSQOUT.store_statistics(0.0, RSQOUT.VARRES, RSQOUT.ASOS);
    RUNCTL.ITFID = itfid;
    STO2(2, SITE_BASELINE);
    DA2(2, SITE_BASELINE);
    EQ2(2, SITE_BASELINE);
    IMMODEL.CONSE = conse;
    return true;
}

void read_input_models() {
    for (int32_t k = 1; k <= DATSET.NSERIE - 1; ++k) {
        if (DATSET.ITYPE(k) == 1) continue;
        const std::string name = input_model_name(k);
        if (!file_exists(name)) continue;
        int32_t iu = 0;
        keeping_error([&] {
            if (!open_pooled(iu, name)) return;
            GETAPW(iu, k);
            FILECLOSE(iu, 0);
        });
    }
}

void read_output_model() {
    const int32_t ns = DATSET.NSERIE;
    if (ns < 2) return;
    const std::string name = input_model_name(ns);
    if (!file_exists(name)) return;
    int32_t iu = 0;
    keeping_error([&] {
        if (!open_pooled(iu, name)) return;
        GETAPW(iu, ns);
        FILECLOSE(iu, 0);
    });
}

void drop_empty_forecast_file() {
    if (io_file_size("QB50PRO.123") != 0) return;
    FILEDEL("QB50PRO.123");
    FCTABLE.clear_table();
}

void close_if_open(std::string_view name) {
    const int32_t iu = io_unit_of(name);
    if (iu != 0) FILECLOSE(iu, 0);
}

}  // namespace output_run

namespace {

// The lag count read from two name characters: digits, blanks taken as nothing, at least one
// digit; -1 otherwise. Capped at 50 (a factor holds 51 coefficients).
int32_t lag_digits(std::string_view two) {
    int32_t n = 0;
    bool digit = false;
    for (char c : two) {
        if (c == ' ') continue;
        if (c < '0' || c > '9') return -1;
        n = 10 * n + (c - '0');
        digit = true;
    }
    return digit ? std::min(n, 50) : -1;
}

}  // namespace

int32_t distributed_lag_count(std::string_view name) {
    if (name.size() == 6 && name.substr(0, 3) == "DYN") return lag_digits(name.substr(4, 2));
    if (name.size() == 8 && name.substr(0, 5) == "M_DYN") return lag_digits(name.substr(6, 2));
    return -1;
}

int32_t distributed_lag_count_any(std::string_view name) {
    if (name.substr(0, 3) != "DYN" && name.substr(0, 5) != "M_DYN") return -1;
    if (name.size() == 6) return lag_digits(name.substr(4, 2));
    if (name.size() < 7) return -1;
    return lag_digits(name.substr(6, 2));
}

void set_distributed_lag_start(int32_t K, int32_t n) {
    ImmodelRecord& m = IMMODEL;
    m.IM_NF(1, K) = 0;
    m.IM_NF(2, K) = 1;
    m.IM_NPF(1, K) = n + 1;
    for (int32_t k = 1; k <= n + 1; ++k) {
        m.IM_LAG(k, K) = k - 1;
        m.IM_PAR(k, K) = start_in_weight_units(static_cast<double>(0.01f * static_cast<float>(k) + 0.01f), K);
    }
}

void BOTH1(int32_t& KIND, HostVec<int16_t> MODELP, HostVec<int16_t> OBJECTIVES, HostVec<int16_t>,
           int32_t& WORK, int32_t&, int32_t& FAMFLAG) {
    Trace t("BOTH1");
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    TOURNEY.WINFLD.blank();
    r.IEARLY = 0;
    // The error-correction road models nothing here: without this code the call would return
    // 0 with no model and the statistics of a fit that equals the data.
    if (on(SW_ECM)) {
        IER = ERR_ECM_NOT_MODELLED;
        return;
    }

    // The residual work array cleared as far as a call can have written it: the imported
    // observations and the longest horizon (the rest is still as the call start left it).
    const int32_t used = std::min(RESIDUAL_VALUES, std::max(d.NOB, d.NOBIMP) + MAXNF);
    for (int32_t i = 1; i <= used; ++i) YW(i) = 0.0;
    RunEntry entry;
    entry.NF = d.NF;
    entry.NF2 = d.NF;
    entry.IFORE = r.IFORE;
    entry.NSERIE = d.NSERIE;
    entry.ITREND0 = r.ITREND;
    if (r.NST < 1) {
        r.ISTEP = 0;
        r.ITREND = 0;
    }
    r.SEASMAX = std::min(r.SEASMAX, d.NOB / 3);
    if (r.ITFID == 1 && d.NSERIE > 1) DA2(1, SITE_ENTRY);
    d.ITYPE(0) = d.NSERIE - 1;

    if (!baseline_roads(KIND, MODELP)) return;

    if (r.IDEFRUN == 1) {
        candidate_tournament(entry, MODELP);
        return;
    }
    single_run(KIND, MODELP, OBJECTIVES, WORK, FAMFLAG);
}

}  // namespace qbx
