// The detection stage: the clean-up of inputs that cannot carry a coefficient, one detection
// pass, the re-estimation with the new intervention inputs, and the removal of redundant or
// non-significant inputs, each deletion reported with its P row.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "detection/detection.h"
#include "detection/stage.h"
#include "estimation/estimation_stage.h"
#include "foundation/distributions.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/kept_series.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/series_deletion.h"
#include "model/model.h"
#include "model/model_file.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/html_text.h"
#include "report/page.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr double PERFECT_BEFORE = 0.99999;
constexpr double PERFECT_AFTER = 0.9999999999;

// The P rows of the stage's deletions: code text and reason text.
struct PRow {
    const char* code;
    const char* reason;
};
constexpr PRow P1{" (P1>DELETING ", "   OVER-PARAMETERIZED MODEL (A)"};
constexpr PRow P2{" (P2>DELETING ", "POTENTIAL INPUT SERIES IS REDUNDANT"};
constexpr PRow P3{" (P3>DELETING ", " AS THIS INPUT SERIES IS REDUNDANT"};
constexpr PRow P5{" (P5>DELETING ", " AS IT IS NOT-SIGNIFICANT "};
constexpr PRow P6{" (P6>DELETING ", "   OVER-PARAMETERIZED MODEL (C)"};
constexpr PRow P7{" (P7>DELETING ", "   NOT-SIGNIFICANT"};
constexpr PRow P8{" (P8>DELETING ", "   OVER-PARAMETERIZED MODEL (D)"};
constexpr PRow P9{" (P9>DELETING ", "   NOT-SIGNIFICANT"};

// One P row on the report unit: code, the name in its 22-character field, reason.
void write_p_row(const PRow& row, int32_t k) {
    const int32_t unit = RPTPAGE.IREPU;
    std::string name(DATSET.SERNAM(k).str().substr(0, 22));
    name.resize(22, ' ');
    if (report_is_html(unit)) name = html_escape(name);
    uwrite(unit, "(200A)", {std::string(row.code) + name + row.reason});
}

void log_text(const char* text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(A)", {std::string(text)});
}

bool name_begins(int32_t k, std::string_view prefix) {
    return DATSET.SERNAM(k).str().substr(0, prefix.size()) == prefix;
}

// True when input k is an intervention of the kind numbered KIND.
bool of_kind(int32_t k, int32_t kind) { return name_of_kind(DATSET.SERNAM(k).str(), kind); }

bool protected_input(int32_t k) { return RUNCTL.ICAUS == 1 && DATSET.ISERNO(k) != 0; }

int32_t parameters(int32_t site) {
    NPAZ(site);
    return RSQOUT.NPMOD;
}

// A bound on the first coefficient of input k or its standard error, given as its value for
// output data near 100 and an input near 1 and carried to the series' units
// (input_coefficient_units) when the coefficient is a weight: a weight is a change of the
// output per unit of the input (an intervention's, of the output alone), so the same series in
// other units meet the same bounds; a first coefficient of a denominator has no units. The
// stand-in standard error 0.1 of a coefficient that has none is a marker, not a value in any
// units, and is tested as it is.
double in_units_of(int32_t k, double at_100) {
    return IMMODEL.IM_NF(1, k) == 0 ? at_100 * input_coefficient_units(k) : at_100;
}

// First coefficient and standard error of input k.
double coef(int32_t k) { return IMMODEL.IM_PAR(1, k); }
double se(int32_t k) { return IMMODEL.IM_SE(1, k); }

// The estimation stage at call site CODE (advanced by one first).
void reestimate(int32_t& code) {
    ++code;
    SERIESRUN.ESTCALL = code;
    BJES(TSAYRES.GLSFLAG, SERIESRUN.NRES, code, SERIESRUN.IAGAIN);
}

bool user_stop() {
    if (!stop_file_present()) return false;
    IER = ERR_STOP;
    return true;
}

// "STARTMOD.999": the model as the stage left it.
void write_stage_model() {
    int32_t iu = 0;
    FIOGTU(iu);
    if (IER || iu < 1) return;
    SESAME(iu, "STARTMOD.999");
    if (IER) return;
    const int32_t ns = DATSET.NSERIE;
    PUTMOD(iu, DATSET.SERNAM(ns).str(), ns > 1 ? 2 : 1, ns);
    FILECLOSE(iu, 0);
}

// The bookkeeping after a change of the model once interventions are in it.
void after_change() {
    SERIESRUN.ESTPASS = 1;
    clear_estimation_passes();
    RUNCTL.IPRES2 = 0;
    RUNCTL.IPRES3 = 0;
    SERIESRUN.IEDONE = 1;
}

// True when "CONSTRAN.KVP" lists input k's name while its switch is on.
bool listed_in_constran(int32_t k) {
    return ITRIGGER(SW_CONSTRAN) == 1 && listed_as_kept(DATSET.SERNAM(k), KeptSeriesRule::WholeName);
}

// The t value of input k's first coefficient and its p-value (F test with 1 and
// NOB - NPMOD degrees of freedom; 9999.99 without degrees of freedom).
double p_value(int32_t k, bool guard) {
    const double s = se(k);
    double t = 0.0;
    if (!guard || std::fabs(s) > in_units_of(k, 1e-6)) t = s != 0.0 ? coef(k) / s : 0.0;
    const int32_t df = DATSET.NOB - RSQOUT.NPMOD;
    if (df <= 0) return 9999.99;
    const int32_t keep = IER;
    const double p = FPROBU(t * t, 1.0, df);
    IER = keep;
    return p;
}

// The month of a monthly fixed effect, from name columns 13-14; -1 when they are no number.
int32_t fixed_effect_month(int32_t k) {
    const std::string_view s = DATSET.SERNAM(k).str();
    if (s.size() < 14 || s[12] < '0' || s[12] > '9' || s[13] < '0' || s[13] > '9') return -1;
    return (s[12] - '0') * 10 + (s[13] - '0');
}

// The observation of an intervention input, from name columns 4-8; -1 when they are no number.
int32_t intervention_observation(int32_t k) {
    const std::string_view s = DATSET.SERNAM(k).str();
    if (s.size() < 8) return -1;
    int32_t v = 0;
    for (std::size_t i = 3; i < 8; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// P6: a monthly fixed effect confounded with a pulse in its month of the first or second
// year is deleted (no re-estimation). True when one was deleted.
bool fixed_effect_against_pulse() {
    DatsetRecord& d = DATSET;
    for (int32_t i = d.NSERIE - 1; i >= 1; --i) {
        if (!of_kind(i, KIND_PULSE)) continue;
        const int32_t p = intervention_observation(i);
        for (int32_t j = d.NSERIE - 1; j >= 1; --j) {
            if (!name_begins(j, "FIXED_EFF_N1")) continue;
            const int32_t m = fixed_effect_month(j);
            if (m < 0 || p < 0) continue;
            if (p == m || p == 12 + m) {
                write_p_row(P6, j);
                DEL(j, d.SERNAM.view(), del_site::FIXED_EFFECT_PULSE);
                return true;
            }
        }
    }
    return false;
}

// The P1 clean-up before detection. False when the stage ends (perfect fit or an error).
bool drop_unestimable_inputs(int32_t& code) {
    DatsetRecord& d = DATSET;
    int32_t k = d.NSERIE - 1;
    while (k >= 1) {
        if (listed_in_constran(k)) {
            --k;
            continue;
        }
        if (RSQOUT.R > PERFECT_BEFORE) return false;
        const double b = coef(k), s = se(k);
        const double huge = in_units_of(k, 1e9);
        const bool blown = std::fabs(b) > huge || s > huge || std::fabs(s - 0.1) <= 1e-4;
        if (!blown || protected_input(k)) {
            --k;
            continue;
        }
        write_p_row(P1, k);
        const int32_t before = parameters(npaz_site::CLEANUP_BEFORE);
        if (of_kind(k, KIND_TREND)) {
            IMMODEL.ICONST = 1;
            IMMODEL.CONVAL = start_in_output_units(0.1);
        }
        DEL(k, d.SERNAM.view(), del_site::OVERPARAMETERIZED);
        if (IER) return false;
        if (parameters(npaz_site::CLEANUP_AFTER) == before) break;
        clear_estimation_passes();
        SERIESRUN.IEDONE = 1;
        reestimate(code);
        if (IER) return false;
        if (d.NSERIE == 1) break;
        k = d.NSERIE - 1;
    }
    return true;
}

// P2: intervention inputs (not trends) whose coefficient is zero in effect. True when one
// was deleted.
bool drop_redundant_intervention(int32_t& code) {
    DatsetRecord& d = DATSET;
    for (int32_t k = d.NSERIE - 1; k >= 1; --k) {
        if (!intervention_name(DATSET.SERNAM(k).str()) || of_kind(k, KIND_TREND) || protected_input(k)) continue;
        if (std::fabs(p_value(k, true) - 1.0) > 1e-4) continue;
        write_p_row(P2, k);
        DEL(k, d.SERNAM.view(), del_site::ZERO_EFFECT);
        if (IER) return false;
        reestimate(code);
        return IER == 0;
    }
    return false;
}

// P3: the candidate single-coefficient input, 0 when none.
int32_t redundant_single_input() {
    DatsetRecord& d = DATSET;
    for (int32_t k = d.NSERIE - 1; k >= 1; --k)
        if (IMMODEL.IM_NPF(1, k) == 1 && std::fabs(p_value(k, false) - 1.0) <= 1e-6) return k;
    for (int32_t k = d.NSERIE - 1; k >= 1; --k) {
        if (IMMODEL.IM_NPF(1, k) != 1 || of_kind(k, KIND_PULSE)) continue;
        const double b = coef(k), s = se(k);
        const double nil = in_units_of(k, 1e-5), huge = in_units_of(k, 1e10);
        if (std::fabs(b) <= nil || std::fabs(s - 0.1) <= 1e-5 || std::fabs(s) > huge) return k;
    }
    return 0;
}

// The last-input test after detection (P9).
void drop_last_if_not_significant(int32_t& code) {
    DatsetRecord& d = DATSET;
    if (d.NSERIE <= 1) return;
    const int32_t k = d.NSERIE - 1;
    if (of_kind(k, KIND_TREND) || std::fabs(se(k)) <= in_units_of(k, 1e-6)) return;
    if (!(std::fabs(coef(k) / se(k)) <= CRITVALS.CRITT || se(k) > in_units_of(k, 1e10))) return;
    write_p_row(P9, k);
    DEL(k, d.SERNAM.view(), del_site::INSIGNIFICANT);
    if (IER) return;
    if (user_stop()) return;
    RUNCTL.IPRES2 = 1;
    RUNCTL.IPRES3 = 0;
    SERIESRUN.IEDONE = 1;
    reestimate(code);
    if (IER) return;
    user_stop();
}

// The stage after the pass: steps from the re-estimation of the new model to the end.
void after_detection(int32_t P0, int32_t N1, int32_t nbefore, int32_t& c_det, int32_t& c_p5, int32_t& c_p9) {
    DatsetRecord& d = DATSET;
    for (;;) {
        // Nothing added: an estimation failure of the unchanged model is absorbed; a user
        // stop and the work-space failures are not.
        if (parameters(npaz_site::DETECTION_AFTER) == P0) {
            if (IER != ERR_STOP && IER != ERR_DETECT_REAL_SPACE && IER != ERR_DETECT_INDEX_SPACE)
                failure_handled(Boundary::Fallback);
            return;
        }
        if (IER) return;
        after_change();
        write_stage_model();
        if (IER) return;
        reestimate(c_det);
        if (IER) return;
        while (drop_redundant_intervention(c_det)) {}
        if (IER) return;
        if (d.NSERIE > 1) {
            after_change();
            reestimate(c_det);
            if (IER) return;
            if (RSQOUT.R > PERFECT_AFTER) return;
            for (;;) {
                const int32_t k = redundant_single_input();
                if (k == 0 || of_kind(k, KIND_TREND) || protected_input(k)) break;
                write_p_row(P3, k);
                DEL(k, d.SERNAM.view(), del_site::REDUNDANT);
                if (IER) return;
                after_change();
                reestimate(c_det);
                if (IER) return;
                write_stage_model();
                if (IER) return;
            }
            if (d.NSERIE != N1 && d.NSERIE > 1) {
                const int32_t k = d.NSERIE - 1;
                const double b = coef(k), s = se(k);
                const double huge = in_units_of(k, 1e9);
                const double t = std::fabs(b) <= in_units_of(k, 1e-6) || s == 0.0 ? 0.0 : b / s;
                if (std::fabs(b) > huge || std::fabs(t) < CRITVALS.CRITT || s > huge || std::fabs(s - 0.1) <= 1e-11) {
                    write_p_row(P5, k);
                    DEL(k, d.SERNAM.view(), del_site::INSIGNIFICANT_ADDED);
                    if (IER) return;
                    reestimate(c_p5);
                    if (IER) return;
                    write_stage_model();
                    if (IER) return;
                    RUNCTL.IPRES2 = 0;
                    RUNCTL.IPRES3 = 0;
                    continue;  // back to the count of the parameters
                }
                if (d.IPERD == 12) fixed_effect_against_pulse();
                if (IER) return;
            }
        }
        break;
    }
    if (user_stop()) return;
    if (IER == 20 && d.NSERIE > 1) {
        const int32_t k = d.NSERIE - 1;
        write_p_row(P7, k);
        if (of_kind(k, KIND_TREND)) {
            IMMODEL.ICONST = 1;
            IMMODEL.CONVAL = start_in_output_units(0.1);
        }
        write_p_row(P8, k);
        DEL(k, d.SERNAM.view(), del_site::OVERPARAMETERIZED_D);
        if (IER) return;
        failure_handled(Boundary::Fallback);
    } else if (d.NOB > 30 && DETECT.NOBR <= 5) {
        return;
    }
    if (user_stop()) return;
    if (d.NSERIE == nbefore) return;
    drop_last_if_not_significant(c_p9);
}

}  // namespace

void PREAID(int32_t KIND, int32_t PMODE) {
    Trace t("PREAID", 7, 8, "(I2.2)", {KIND % 100});
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    // What every return puts back.
    const int32_t irepu = RPTPAGE.IREPU, ispuls = r.ISPULS, evcap = EVCAP, notes = r.IPREST;
    struct Restore {
        int32_t irepu, ispuls, evcap, notes;
        ~Restore() {
            RPTPAGE.IREPU = irepu;
            RUNCTL.ISPULS = ispuls;
            EVCAP = evcap;
            RUNCTL.IPREST = notes;
        }
    } restore{irepu, ispuls, evcap, notes};
    r.IPREST = 0;

    if (d.IPERD == 1) r.ISPULS = 0;
    if (d.NOB < 9) r.MAXOUT = std::min(r.MAXOUT, 1);
    const int32_t np = parameters(npaz_site::DETECTION_START);
    log_text(" IN PREAID ");
    EVCAP = std::max(0, std::min(EVCAP, std::max(0, 145 - np)));
    if (DETECT.NOBR == 0) DETECT.NOBR = d.NOB - np;
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite_list(UNITS.LOGU, {d.NOB, DETECT.NOBR, EVCAP});
    if (d.NOB > 30 && DETECT.NOBR >= 1 && DETECT.NOBR <= 5) return;
    log_text(" HERE AT A1 ");
    bool trends_off = ITRIGGER(SW_2SEASON) == 1;
    for (int32_t k = 1; k < d.NSERIE; ++k)
        if (of_kind(k, KIND_TREND) || name_begins(k, "TIME")) trends_off = true;
    if (trends_off) r.ITREND = 0;
    log_text(" HERE AT A2 IN PREAID ");
    if (user_stop()) return;
    log_text(" HERE AT A3 IN PREAID ");
    if (EVCAP < 1 || r.IDSUF != 1) return;
    log_text(" HERE AT A4 IN PREAID ");
    int32_t c_p1 = 100, c_det = 160, c_p5 = 220, c_p9 = 250;

    if (!drop_unestimable_inputs(c_p1)) return;

    if (r.INTERM == 1) {
        r.ISPULS = 0;
        r.ITREND = 0;
        r.IFIXUP = 0;
    }
    const int32_t ns = d.NSERIE;
    for (int32_t i = 1; i <= IMMODEL.IM_ND(ns); ++i)
        if (IMMODEL.IM_LAG(i, ns) == 1) r.ITREND = 0;
    if (METHOD == 91) r.ITREND = 0;
    if (PMODE == 2) DETECT.NOBR = d.NOB;
    const int32_t nbefore = d.NSERIE;
    int32_t P0 = 0, N1 = d.NSERIE;
    if (DETECT.NOBR >= 2) {
        if (user_stop()) return;
        P0 = parameters(npaz_site::DETECTION_BEFORE);
        if (ITRIGGER(SW_STEPUPDE) != 1 && IENGIN != 1) r.MAXOUT = std::min(r.MAXOUT, d.NOB - P0);
        if (r.MAXOUT + P0 >= 160) r.MAXOUT = 140 - P0;
        r.INEC = 1;
        AID(PMODE, KIND);
        // A failure of the pass that added nothing leaves the model as it was: the stage ends
        // without it, as after a pass that found nothing. A user stop and a work space too
        // small for the pass are never absorbed.
        if (IER == ERR_STOP || IER == ERR_DETECT_REAL_SPACE || IER == ERR_DETECT_INDEX_SPACE) return;
        if (IER) {
            if (parameters(npaz_site::DETECTION_BEFORE) == P0) failure_handled(Boundary::Fallback);
            return;
        }
        if (IDEBUG == 1) uwrite_list(RPTPAGE.IREPU, {" AT 40111 ", d.NSERIE});
        SERIESRUN.ESTCALL += 1;
        c_det = 160;
        SERIESRUN.ESTCALL = c_det;
        BJES(TSAYRES.GLSFLAG, SERIESRUN.NRES, c_det, SERIESRUN.IAGAIN);
        N1 = d.NSERIE;
        after_detection(P0, N1, nbefore, c_det, c_p5, c_p9);
        return;
    }
    if (d.NOB > 30 && DETECT.NOBR <= 5) return;
    if (user_stop()) return;
    if (d.NSERIE == nbefore) return;
    drop_last_if_not_significant(c_p9);
}

}  // namespace qbx
