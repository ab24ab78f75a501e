#include <algorithm>
#include <cstdint>
#include <string>

#include "detection/detection.h"
#include "estimation/model_printing.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/save_areas.h"
#include "model/model.h"
#include "search/candidate_comparison.h"
#include "search/output_run.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/model_section.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

using namespace output_run;

namespace {

constexpr int32_t SITE_TOURNEY = 720;
constexpr int32_t SITE_FINAL = 721;
constexpr int32_t SITE_COMPARE = 722;
constexpr int32_t MAXCAND = 5;           // candidates of a one-series tournament
constexpr int32_t MAXCAND_INPUTS = 4;    // the last candidate that runs with inputs
constexpr int32_t LATE_EVENTS = 3;       // early events this close to the end disqualify
// A residual variance above this many times the square of the output's magnitude is that of
// a failed fit (1e29 for values near 100): relative, so that data in large units still fit.
constexpr double FAILED_FIT = 1e25;
constexpr double DISQUALIFIED = 1e120;   // sum of squares that can never win

// The settings of the tournament before its loop, which the candidates and the final run take
// up again.
struct LoopStart {
    int32_t trends_off = 0;  // ITREND0 0, or the switch NOTREND on
    int32_t IPULSE = 0, ISTEP = 0, ISPULS = 0, ITREND = 0;
    int32_t INEC = 0, ISSUF = 0;
    int32_t NOB0 = 0;
    int32_t NSERIE = 0;
    bool type1 = false;      // some input is of type 1
    bool snoop = false;      // the trace file was open
};

// Each candidate's trace goes to a file of its own, "TEMPnnn.PTH"; the trace file and the
// trace stack are given back afterwards, on every road.
class CandidateTrace {
public:
    explicit CandidateTrace(bool divert) {
        if (!divert) return;
        isnoop_ = UNITS.ISNOOP;
        depth_ = TRACESTK.ITDEP;
        for (int32_t k = 1; k <= MAXTRACE; ++k) names_(k) = TRACESTK.TRNAME(k);
        FChar<11> name;
        name = "TEMP";
        write_internal(name.sub(5, 7), "(I3.3)", {TOURNEY.ICAND});
        name.sub(8, 11) = ".PTH";
        FIOGTU(unit_);
        if (unit_ < 1) return;  // no free unit: the candidate keeps the call's trace
        KVPOPEN(unit_, name.str());
        active_ = true;
        UNITS.ISNOOP = unit_;
        TRACESTK.ITDEP = 1;
    }
    ~CandidateTrace() {
        if (!active_) return;
        FILECLOSE(unit_, 0);
        UNITS.ISNOOP = isnoop_;
        TRACESTK.ITDEP = depth_;
        for (int32_t k = 1; k <= MAXTRACE; ++k) TRACESTK.TRNAME(k) = names_(k);
    }
    CandidateTrace(const CandidateTrace&) = delete;
    CandidateTrace& operator=(const CandidateTrace&) = delete;

private:
    bool active_ = false;
    int32_t unit_ = 0;
    int32_t isnoop_ = 0;
    int32_t depth_ = 0;
    FArray<FChar<12>, MAXTRACE> names_;
};

// The short-series rule: local trends as set up, and at least 4 observations per group.
void short_series_rule(int32_t ITREND0) {
    RunctlRecord& r = RUNCTL;
    if (DATSET.NOB > 36 || IENGIN != 0) return;
    if (ITREND0 == 1) r.ITREND = 1;
    if (r.NST <= 4) {
        r.NST = 4;
        r.NSTAUX = 8;
    }
}

void switch_rules() {
    if (IENGIN != 0) return;
    if (on(SW_NOTREND)) RUNCTL.ITREND = 0;
    if (on(SW_NOLEVEL)) RUNCTL.ISTEP = 0;
}

// The detection settings of candidate (or winner) g.
void candidate_settings(int32_t g, bool one_series, int32_t ITREND0) {
    RunctlRecord& r = RUNCTL;
    if (g == 1) {
        r.IDSUF = 0;
        return;
    }
    r.IDSUF = 1;
    switch (g) {
        case 2:
            r.ITREND = 0;
            r.IEARLY = 1;
            break;
        case 3:
            r.ITREND = 0;
            r.IEARLY = 0;
            break;
        case 4:
            r.IEARLY = 1;
            if (ITREND0 == 1) r.ITREND = 1;
            break;
        case 5:
            if (!one_series) break;
            r.IEARLY = 0;
            if (ITREND0 == 1) r.ITREND = 1;
            break;
        default:
            break;
    }
}

// The forecast-file extension of candidate n: "001" ... "999", "000" beyond.
void candidate_extension(int32_t n) {
    WFEXT = "000";
    if (n > 999 || n < 1) return;
    const long width = n < 10 ? 1 : n < 100 ? 2 : 3;
    write_internal(WFEXT.sub(4 - width, 3), width == 1 ? "(I1)" : width == 2 ? "(I2)" : "(I3)", {n});
}

// Intervention inputs ("I~" names) dated at observation NOB - 5 or later; a name whose
// characters 4-8 are not a number is not counted.
int32_t late_interventions() {
    int32_t count = 0;
    for (int32_t k = 1; k <= DATSET.NSERIE - 1; ++k) {
        const std::string_view name = DATSET.SERNAM(k).str();
        if (!intervention_name(name)) continue;
        int32_t obs = 0;
        bool number = true;
        for (char c : name.substr(3, 5)) {
            if (c < '0' || c > '9') {
                number = false;
                break;
            }
            obs = 10 * obs + (c - '0');
        }
        if (number && obs >= DATSET.NOB - 5) ++count;
    }
    return count;
}

// The output model is ARIMA(1,1,1)-shaped: one differencing factor of lag 1 and its first two
// coefficients at lag 1.
bool arima_111_shape() {
    const ImmodelRecord& m = IMMODEL;
    const int32_t k = DATSET.NSERIE;
    return m.IM_ND(k) == 1 && m.IM_DLAG(1, k) == 1 && m.IM_LAG(1, k) == 1 && m.IM_LAG(2, k) == 1;
}

// The candidate compared with the best so far and recorded as the winner when it is.
void compare_and_record(int32_t g, int32_t ITREND0, int32_t candidate_trend) {
    TourneyRecord& tr = TOURNEY;
    int32_t winner = 0;
    int32_t np = 0;
    NPAZ(np, SITE_COMPARE);
    np += IMMODEL.IM_ND(DATSET.NSERIE);
    // The comparison reads the candidate's residual degrees of freedom as the model statistics
    // of its last estimation left them (residuals less parameters, at least 0).
    DETECT.NOBR = RSQOUT.IDFRES;
    if (!(arima_111_shape() && ITREND0 == 1)) {
        // The comparison may rescale the candidate's sum of squares; the fit keeps what it leaves.
        double asos = RSQOUT.ASOS, varres = RSQOUT.VARRES;
        NASH(tr.NCOUNT, asos, np, varres, tr.BESTSS, tr.BESTNP, tr.BESTVAR,
             FVec<FChar<22>>(DATSET.SERNAM.data(), DATSET.NSERIE), winner);
        RSQOUT.store_statistics(RSQOUT.R, varres, asos);
    }
    if (winner == 1) tr.IWIN = tr.ICAND;
    const bool better = static_cast<double>(0.99999f) * tr.RECVAR > tr.BESTVAR;
    if (better || tr.WINREC == 0 || winner == 1) {
        if (better || tr.WINREC == 0) tr.RECVAR = tr.BESTVAR;
        tr.IWIN = tr.ICAND;
        write_internal(tr.WINFLD, "(I2)", {g});
        tr.WINTREND = candidate_trend;
        tr.WINREC = 1;
    }
    if (tr.ICAND == 1) tr.IWIN = 1;
}

// The plain start model of a final run that no candidate prepared: a constant at the mean,
// and with inputs one gain per input (a distributed-lag input its start polynomial).
void plain_start_model() {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    r.ITFID = 0;
    r.IEARLY = 0;
    r.ARBOUND = static_cast<double>(0.95f);
    r.IARBND = 1;
    const int32_t ns = d.NSERIE;
    double mean = 0.0, ss = 0.0, var = 0.0;
    SUMSQ(FVec<const double>(&DATVAL.X(1, ns), d.NOB), 1, d.NOB, d.NOB, mean, ss, var);
    if (ns == 1) {
        ACON1(mean);
        return;
    }
    m.ICONST = 1;
    // Every series as it stands; the output's power first, as the inputs' weights start in its units.
    m.IM_PWR(ns, 1) = 1.0;
    for (int32_t k = 1; k <= ns; ++k) {
        m.IM_PWR(k, 1) = 1.0;
        m.IM_PWR(k, 2) = 0.0;
        m.IM_ND(k) = 0;
        m.IM_NF(1, k) = 0;
        m.IM_NF(2, k) = 0;
        if (k == ns) continue;
        const int32_t n = distributed_lag_count_any(d.SERNAM(k).trim());
        if (n >= 0) {
            set_distributed_lag_start(k, n);
            continue;
        }
        m.IM_NF(2, k) = 1;
        m.IM_NPF(1, k) = 1;
        m.IM_LAG(1, k) = 0;
        m.IM_PAR(1, k) = start_in_weight_units(static_cast<double>(0.1f), k);
    }
}

// The history rows of X as the data set holds them (its raw values). The restore brings back
// the raw values but leaves X as the last candidate left it: after a candidate with
// interventions the output's column holds an intervention's dummy (the output had moved on).
// Every reading of the output's units before the identification loads X again (the start of
// the constant, the bounds of the transfer-function search on a weight) would take that
// dummy's scale, so that the same series in other units met other verdicts.
void history_rows_from_raw() {
    const DatsetRecord& d = DATSET;
    const int32_t nob = std::min(d.NOB, MAXROW);
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        const int64_t base = static_cast<int64_t>(k - 1) * d.NOB;
        for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, k) = DATVAL.XRAW(base + t);
    }
}

void clear_differencing() {
    for (int32_t k = 1; k <= MAXSLOT; ++k) IMMODEL.IM_ND(k) = 0;
    for (int32_t k = 1; k <= DATSET.NSERIE - 1; ++k)
        if (DATSET.ITYPE(k) == 1) IPMODEL.IP_ND(k) = 0;
}

// The work file of input K that the baseline pass leaves, named by its trimmed name (at most
// 8 characters in run mode 0) and ".ARI".
std::string input_scratch_file(int32_t k) {
    return series_file_name(file_stem(DATSET.SERNAM(k).str(), MODE == 0 ? SHORT_FILE_STEM : WHOLE_FILE_STEM), "ARI");
}

}  // namespace

void candidate_tournament(const RunEntry& entry, HostVec<int16_t> MODELP, const CandidateRun& run) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    TourneyRecord& tr = TOURNEY;
    const int32_t ITREND0 = entry.ITREND0;

    // Set-up.
    tr.BESTVAR = 1e30;
    r.IEST = 1;
    r.IARBND = 1;
    r.ARBOUND = static_cast<double>(0.95f);
    r.ITFID = 1;
    r.ISSUF = 1;
    r.NLAMB = 0;
    STO2(1, SITE_TOURNEY);
    LoopStart s;
    s.snoop = UNITS.ISNOOP != 0;
    d.ITYPE(0) = d.NSERIE - 1;
    tr.NCOUNT = 0;
    tr.ICAND = 0;
    DA2(1, SITE_TOURNEY);
    r.NLAMB = 0;
    for (int32_t k = 1; k <= d.NSERIE - 1; ++k)
        if (d.ITYPE(k) == 1) s.type1 = true;
    if (d.NSERIE > 1) {
        if (!baseline_pass(baseline_code::TOURNAMENT, MODELP)) return;
        FILECOPY("PREFILT.TXT", "PREFILT.003");
        r.INTERM = 0;
        r.DOITAFLAG = 0;
        failure_handled(Boundary::Optional);
    }
    s.NOB0 = d.NOB;
    switch_rules();
    s.trends_off = ITREND0 == 0 || on(SW_NOTREND) ? 1 : 0;
    s.IPULSE = r.IPULSE;
    s.ISTEP = r.ISTEP;
    s.ISPULS = r.ISPULS;
    s.ITREND = r.ITREND;
    s.INEC = r.INEC;
    s.ISSUF = r.ISSUF;
    s.NSERIE = d.NSERIE;
    const bool one_series = d.NSERIE == 1;

    const bool loop = r.IDSUF == 1;
    if (!loop) {
        RSQOUT.store_statistics(RSQOUT.R, 0.0, RSQOUT.ASOS);
        tr.IWIN = 1;
        tr.WINFLD = " 1";
    } else {
        tr.BESTSS = 1e30;
        tr.BESTVAR = 0.0;
        FBLIM = 9.0;
        tr.NOBWIN = 0;
        if (d.ISERNO(0) != 1 && d.NSERIE > 1) read_input_models();
        const int32_t L = !one_series && d.SERNAM(d.NSERIE).str().substr(0, 5) == "Close" ? 3 : MAXCAND;

        for (int32_t g = 1; g <= L; ++g) {
            IAAPTR = 1;
            if (stop_file_present()) {
                IER = ERR_STOP;
                return;
            }
            DA2(2, SITE_TOURNEY);
            ++tr.NCOUNT;
            ++tr.ICAND;
            r.NLAMB = 0;
            if (one_series) {
                if (g >= 4 && ITREND0 == 1) r.ITREND = 1;
            } else if (tr.ICAND > MAXCAND_INPUTS) {
                failure_handled(Boundary::Candidate);
                continue;
            }
            if (s.trends_off == 1) r.ITREND = 0;
            switch_rules();
            if (!one_series && tr.ICAND == 2 && s.type1) {
                failure_handled(Boundary::Candidate);
                if (RSQOUT.R > 0.999999) break;
                continue;
            }

            {
                CandidateTrace trace(s.snoop);
                failure_handled(Boundary::Candidate);
                DA2(2, SITE_TOURNEY);
                d.NSERIE = s.NSERIE;
                history_rows_from_raw();
                if (r.IEST == 1 && d.NSERIE > 1) {
                    read_input_models();
                    read_output_model();
                }
                STO2(2, SITE_TOURNEY);
                short_series_rule(ITREND0);
                r.ISSUF = 1;
                LEADSET.AICVAL = static_cast<double>(999.999f);
                candidate_settings(g, one_series, ITREND0);
                r.ITFID = 1;
                r.IFORE = 0;
                candidate_extension(tr.ICAND);
                if (r.IARBND == 1) r.ARBOUND = static_cast<double>(0.95f);
                const int32_t nob = d.NOB;
                if (r.IDSUF == 0) set_detection_report(0);
                failure_handled(Boundary::Candidate);
                if (IDEBUG == 0) quiet_report_switches();
                ImmodelRecord& m = IMMODEL;
                if (!on(SW_NOCONSTA)) {
                    m.ICONST = 1;
                    m.CONVAL = start_in_output_units(static_cast<double>(0.062f));
                } else {
                    m.CONVAL = 0.0;
                }
                for (int32_t k = 1; k <= MAXSLOT; ++k) {
                    m.IM_NF(1, k) = 0;
                    m.IM_NF(2, k) = 0;
                }

                const int32_t early = r.IEARLY;
                if (d.IPERD == 2) {
                    r.ITREND = 0;
                    r.IFIXUP = 0;
                }
                switch_rules();
                if (r.ITREND == 0 && r.IPULSE == 0 && r.ISTEP == 0 && r.ISPULS == 0) r.IDSUF = 0;
                const int32_t idsuf13 = r.IDSUF;

                clear_differencing();
                const int32_t maxout = r.MAXOUT;
                if (r.IDSUF == 0) r.MAXOUT = 0;
                if (one_series && tr.ICAND == 5 && ITREND0 == 1) r.ITREND = 1;

                if (IENGIN == 1 || on(SW_ENGINE)) {
                    r.IPULSE = s.IPULSE;
                    r.ISTEP = s.ISTEP;
                    r.ISPULS = s.ISPULS;
                    r.ITREND = s.ITREND;
                }
                if (r.IPULSE + r.ISTEP + r.ISPULS + r.ITREND != 0) r.IDSUF = 1;
                if (idsuf13 == 0 || r.MAXOUT == 0) {
                    r.IDSUF = 0;
                    r.IPULSE = 0;
                    r.ISTEP = 0;
                    r.ISPULS = 0;
                    r.ITREND = 0;
                }

                const int32_t trend = r.ITREND;
                run(MODELP);
                r.MAXOUT = maxout;
                {
                    // The candidate's model to the run log.
                    const int32_t irepu = RPTPAGE.IREPU;
                    const int32_t a = r.IPRTA, b = r.IPREST, c = r.IPRES2;
                    RPTPAGE.IREPU = UNITS.LOGU;
                    r.IPRTA = r.IPREST = r.IPRES2 = 1;
                    print_model_section(prm_kode::ESTIMATED, d.NSERIE, IMMODEL, prm_site::CANDIDATE_LOG);
                    print_model_section(prm_kode::ESTIMATED, d.NSERIE, IMMODEL, prm_site::CANDIDATE_LOG_AGAIN);
                    RPTPAGE.IREPU = irepu;
                    r.IPRTA = a;
                    r.IPREST = b;
                    r.IPRES2 = c;
                }

                const double unit = output_tolerance(1.0, 100.0);
                if (IER == 0 && RSQOUT.VARRES <= FAILED_FIT * unit * unit) {
                    if (d.NSERIE > 1 && early == 1 && late_interventions() >= LATE_EVENTS) {
                        RSQOUT.store_statistics(RSQOUT.R, RSQOUT.VARRES, DISQUALIFIED);
                        continue;
                    }
                    compare_and_record(g, ITREND0, trend);
                    d.NOB = nob;
                }
            }
            if (RSQOUT.R > 0.999999) break;
        }
    }

    // The final run.
    FILEDEL("EQUATION.TXT");
    if (FUTVAL.NEXTRA == 0) RSQOUT.store_statistics(RSQOUT.R, tr.BESTVAR, RSQOUT.ASOS);
    r.IFORE = entry.IFORE;
    d.NF = entry.NF;
    STO2(2, SITE_TOURNEY);
    if (r.IPCON == 1) r.IEXCEP = 1;
    for (int32_t k = 1; k <= MAXSER; ++k) d.SERNAM(k).blank();
    DA2(2, SITE_FINAL);
    // An error a candidate left behind is over; a data file that cannot be written or read
    // again ends the run.
    failure_handled(Boundary::Candidate);
    MAKD(SITE_FINAL);
    if (IER == 0) RDA2(SITE_FINAL);
    if (IER != 0) return;
    WFEXT = "123";

    int32_t w = 0;
    if (loop && tr.WINREC == 0) {
        plain_start_model();
    } else {
        w = 1;
        if (!tr.WINFLD.trim().empty()) {
            if (read_internal(tr.WINFLD.str(), "(I2)", {w}) != 0 || w < 1 || w > MAXCAND) w = 1;
        }
        r.IPULSE = 1;
        r.INEC = s.INEC;
        r.ISSUF = s.ISSUF;
        if (w == 1) {
            r.IDSUF = 0;
            set_detection_report(0);
        } else {
            r.IDSUF = 1;
            set_detection_report(1);
            candidate_settings(w, one_series, ITREND0);
        }
        if (d.NSERIE > 1) {
            r.NLAMB = 0;
            for (int32_t k = 1; k <= d.NSERIE - 1; ++k) {
                IPMODEL.IP_ICON(k) = 0;
                IPMODEL.IP_CONST(k) = 0.0;
            }
            read_input_models();
            for (int32_t k = 1; k <= d.NSERIE - 1; ++k)
                if (d.ITYPE(k) != 1) delete_whole_name(input_scratch_file(k));
        }
        clear_differencing();
    }

    r.IDEFRUN = 0;
    if (r.IARBND == 1) r.ARBOUND = static_cast<double>(0.95f);
    tr.ICAND = 0;
    r.ITFID = 1;
    clear_differencing();
    d.NF = entry.NF2;
    r.IFORE = 1;
    ISTAGE = 2;
    STO2(1, SITE_FINAL);
    short_series_rule(ITREND0);
    read_input_models();
    read_output_model();
    if (!on(SW_NOCONSTA)) IMMODEL.ICONST = 1;
    XMEAN(FVec<const double>(&DATVAL.X(1, d.NSERIE), d.NOB), d.NOB, IMMODEL.CONVAL);

    // The detection switches of the final run.
    int32_t trend = r.ITREND;
    if (w == 2 || w == 3) trend = 0;
    if (one_series && w == 5 && ITREND0 == 1) trend = 1;
    if (r.IDSUF == 1) set_detection_report(1);
    if (IENGIN == 1) {
        r.IPULSE = s.IPULSE;
        r.ISPULS = s.ISPULS;
        r.ISTEP = s.ISTEP;
        trend = s.ITREND;
    }
    const int32_t sum = trend + r.IPULSE + r.ISTEP + r.ISPULS;
    if (sum == 0) r.IDSUF = 0;
    if (tr.IWIN == 1) {
        r.IDSUF = 0;
        r.IPULSE = 0;
        r.ISTEP = 0;
        r.ISPULS = 0;
    } else if (sum != 0) {
        r.IDSUF = 1;
    }
    r.ITREND = tr.WINTREND;

    for (int32_t k = 2; k <= 10; ++k) TRACESTK.TRNAME(k).blank();
    run(MODELP);
    // The observations after a parameter break (IBREAK 1, or not set, for none).
    if (IER == 0 && FUTVAL.NEXTRA == 0) d.NOB = s.NOB0 - std::max(CHOWRES.IBREAK, 1) + 1;
}

}  // namespace qbx
