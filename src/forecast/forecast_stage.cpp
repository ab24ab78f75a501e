#include "forecast/forecast_stage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calendar/reforming.h"
#include "forecast/forecast_engine.h"
#include "forecast/forecast_table.h"
#include "forecast/lite_model.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/notes.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/daily_check.h"
#include "input/datafile.h"
#include "input/host_arrays.h"
#include "model/model_file.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_record.h"
#include "records/forecast_counts.h"
#include "records/interval_series.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/line_plot.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t NOTE_NO_SPACE = 16;       // "NOT ENOUGH SPACE. PLEASE REDUCE # OF RETAINED OBS"
constexpr int32_t ERR_SPARSE = 2162;        // "SPARSE ANALYSIS PROBLEM."
constexpr int32_t ERR_NO_SPACE = 2412;      // the forecast arrays do not fit the work area
constexpr int32_t SITE_INTERMITTENT = 62;   // the re-read of the data before the conversion

FArray<double, MAXNF> kept_forecasts;    // the output's forecasts as the engine left them
FArray<double, MAXNOB> kept_residuals;   // the residuals while the lite model is written
FArray<uint8_t, MAXNOB> pulse_period;    // intermittent data: periods that carry a pulse input

bool begins(const FChar<22>& name, std::string_view prefix) {
    return name.str().substr(0, prefix.size()) == prefix;
}

bool interval_data() { return interval_series_name(DATSET.SERNAM(1)); }

// The stored univariate models of the inputs: for each input without supplied future values,
// the first "PWnnn.123" whose name record names it is read into its slot of IPMODEL and its
// power pair is taken over. A stored model that cannot be read stops the stage (IER 2190).
void load_input_models() {
    DatsetRecord& d = DATSET;
    for (int32_t k = 1; k < d.NSERIE; ++k) {
        if (d.ITYPE(k) == 1) continue;
        const std::string_view want = d.SERNAM(k).trim();
        for (int32_t j = 1; j <= MAX_INPUT_MODELS; ++j) {
            char name[24];
            std::snprintf(name, sizeof name, "PW%03d.123", static_cast<int>(j % 1000));
            if (!file_exists(name)) continue;
            int32_t iu = 0;
            if (!open_pooled(iu, name)) return;
            FChar<22> stored;
            stored.blank();
            const bool named = uread(iu, "(200A)", {stored}) == IO_OK && stored.trim() == want;
            if (named) {
                io_rewind(iu);
                GETAPW(iu, k);
                FILECLOSE(iu, 0);
                if (IER) return;
                IMMODEL.IM_PWR(k, 1) = IPMODEL.IP_PWR(k, 1);
                IMMODEL.IM_PWR(k, 2) = IPMODEL.IP_PWR(k, 2);
                break;
            }
            FILECLOSE(iu, 0);
        }
    }
}

// Reads N list-directed values from IU into RWORK(FIRST..). False when the file ends early
// or holds a value that does not read as a number.
bool read_values(int32_t iu, int64_t first, int32_t n) {
    for (int32_t j = 0; j < n; ++j) {
        double value = 0.0;
        if (uread_list(iu, {value}) != IO_OK || !std::isfinite(value)) return false;
        RWORK(first + j) = value;
    }
    return true;
}

// A retained-values file that holds fewer values than the data import wrote: the stage
// stops with the code of an unreadable retained value, and the run log names the file.
void retained_file_short(std::string_view name) {
    IER = ERR_FUTURE_RETAINED_VALUE;
    if (UNITS.LOGU != 0)
        uwrite(UNITS.LOGU, "(200A)", {" RETAINED VALUES MISSING OR UNREADABLE IN ", name});
}

// Stages the retained values of every series with a place in the retained-values file at
// the start of the work area, ISNUC per series, and writes them to "TEMP4.KVP" for the
// engine. False (IER set) when a file ends before its values.
bool stage_retained(int32_t& IU1) {
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    const int32_t R = ISNUC;
    for (int32_t i = 1; i <= ns; ++i) {
        if (begins(d.SERNAM(i), "FIXED_DAY")) {
            d.ISERNO(i) = 0;
            continue;
        }
        if (d.ISERNO(i) == 0) continue;
        io_rewind(IU1);
        if (d.IWNU == 0) {
            // Without supplied future values the output's own copy is read, into its stretch.
            int32_t iu = 0;
            if (!file_exists("DATARET.RET") || !open_pooled(iu, "DATARET.RET")) {
                retained_file_short("DATARET.RET");
                return false;
            }
            const bool whole = read_values(iu, static_cast<int64_t>(ns - 1) * d.ISNU + 1, d.ISNU);
            FILECLOSE(iu, 0);
            if (!whole) {
                retained_file_short("DATARET.RET");
                return false;
            }
            continue;
        }
        // An input of a run with a fixed method takes the first block of the file.
        if (i == ns || METHOD == 0) {
            const int64_t skip = static_cast<int64_t>(d.ISERNO(i) - 1) * R;
            FChar<1> rec;
            for (int64_t j = 0; j < skip; ++j)
                if (uread(IU1, "(200A)", {rec}) != IO_OK) {
                    retained_file_short(io_unit_name(IU1));
                    return false;
                }
        }
        if (!read_values(IU1, static_cast<int64_t>(i - 1) * R + 1, R)) {
            retained_file_short(io_unit_name(IU1));
            return false;
        }
    }

    FILEDEL("TEMP4.KVP");
    int32_t iu = 0;
    if (!open_pooled(iu, "TEMP4.KVP")) return false;
    for (int32_t i = 1; i <= ns; ++i) {
        if (d.ISERNO(i) == 0) continue;
        for (int32_t j = 1; j <= R; ++j) uwrite_list(iu, {RWORK(static_cast<int64_t>(i - 1) * R + j)});
    }
    FILECLOSE(iu, 0);
    return true;
}

// Intermittent data: the mean interval between demands over the periods that carry no pulse
// input ("I~" inputs name their period in columns 4-8), as the future values of the
// interval input on IU2. Without such a period, or with a mean below one period, every
// period counts as a demand period (interval 1).
void intermittent_future_values(int32_t& IU2) {
    DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB;
    d.ITYPE(0) = d.NSERIE - 1;
    std::fill_n(&pulse_period(1), nob, uint8_t{0});
    for (int32_t j = 1; j < d.NSERIE; ++j) {
        if (!intervention_name(d.SERNAM(j))) continue;
        int32_t t = 0;
        if (read_internal(d.SERNAM(j).sub(4, 8), "(I5)", {t}) == IO_OK && t >= 1 && t <= nob) pulse_period(t) = 1;
    }
    int64_t sum = 0;
    int32_t count = 0;
    for (int32_t t = 1; t <= nob; ++t) {
        if (pulse_period(t)) continue;
        sum += INT(DATVAL.X(t, 1) + 0.5);
        ++count;
    }
    if (count > 0) {
        const float mean = static_cast<float>(sum) / static_cast<float>(count);
        MEANINT = INT(static_cast<double>(mean + 0.5f));
    }
    if (count == 0 || MEANINT < 1) MEANINT = 1;

    io_rewind(IU2);
    uwrite(IU2, "(200A)", {"INTERVAL"});
    for (int32_t i = 1; i <= d.NF; ++i) uwrite_list(IU2, {MEANINT});
    io_rewind(IU2);
}

// The forecasts of intermittent data as forecasts of the series before the conversion: the
// data are read back from "FAST.SPA" and the kept forecasts turned into demands placed every
// v-th period after the last demand (v the forecast interval, at least 1), or into the
// series' mean when the first series is not the interval series.
void intermittent_forecasts(int32_t& IU2, FVec<double> FLOW, FVec<double> FUPP) {
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    const int32_t nf = d.NF;
    int32_t interval = INT(v.X(d.NOB + 1, 1) + 0.5);
    if (interval < 1) interval = std::max(MEANINT, 1);
    const bool converted = interval_data();

    if (!file_exists("FAST.SPA")) {
        IER = ERR_SPARSE;
        return;
    }
    FILECOPY("FAST.SPA", "FAST.DAT");
    if (IER) return;
    RDA2(SITE_INTERMITTENT);
    if (IER) return;
    const int32_t ns = d.NSERIE, nob = d.NOB;
    if (nob + nf > MAXROW) return;

    if (converted) {
        int32_t last = 0;
        for (int32_t t = nob; t >= 1; --t)
            if (std::fabs(v.X(t, ns)) > 0.0) {
                last = t;
                break;
            }
        int32_t g = nob - last;
        bool any = false, equal = true;
        double c = 0.0;
        for (int32_t t = 1; t <= nob; ++t) {
            const double y = v.X(t, ns);
            if (y <= 0.0) continue;
            if (!any) {
                c = y;
                any = true;
            } else if (y != c) {
                equal = false;
            }
        }
        const bool constant = any && equal;
        for (int32_t i = 1; i <= nf; ++i) {
            double f = kept_forecasts(i);
            if (constant)
                f = c;
            else if (RUNCTL.IINTEG == 1)
                f = std::trunc(f * interval + 0.5);
            else
                f = f * interval;
            g += 1;
            if (g % interval != 0) f = 0.0;
            v.X(nob + i, ns) = f;
        }
    } else {
        double mean = 0.0;
        XMEAN(FVec<const double>(&v.X(1, ns), nob), nob, mean);
        IMMODEL.CONVAL = mean;
        for (int32_t i = 1; i <= nf; ++i) v.X(nob + i, ns) = mean;
    }
    // No sales on Saturdays and Sundays: the days after the history, in the series' own
    // calendar (the forecast report of the event series left its forecasts alone).
    if (ITRIGGER(SW_SATSUN) == 1)
        for (int32_t i = 1; i <= nf; ++i)
            if (weekend_day(nob + i)) v.X(nob + i, ns) = 0.0;
    WRF(2, FLOW, FUPP, IU2, nf, FUTVAL.NEXTRA, d.SERNAM(ns), wrf_site::MEAN_FORECASTS);
}

// The lite model of the final model, when asked for, with its run-log lines.
void lite_model(FVec<double> FVAR) {
    const RunctlRecord& rc = RUNCTL;
    const int32_t log = UNITS.LOGU;
    uwrite_list(log, {rc.DOITAFLAG, rc.IDEFRUN, rc.INTERM, DATSET.ISNU});
    if (rc.DOITAFLAG != 0 || rc.IDEFRUN != 0 || rc.INTERM != 0 || DATSET.ISNU != 0) return;
    uwrite(log, "(200A)", {" LITE C"});
    uwrite_list(log, {1});
    const int32_t lite = ITRIGGER(SW_SAVELITE) == 1 && ITRIGGER(SW_ROLLING) != 1 &&
                                 ITRIGGER(SW_SIMFORE) != 1 && !interval_data()
                             ? 1
                             : 0;
    uwrite(log, "(200A)", {" LITE D"});
    uwrite_list(log, {lite});
    if (lite == 1) {
        const int32_t nob = DATSET.NOB;
        std::copy_n(&YW(1), nob, &kept_residuals(1));
        uwrite(log, "(200A)", {" WE NOW CALL LITE"});
        LITE(FVAR);
        std::copy_n(&kept_residuals(1), nob, &YW(1));
    }
    uwrite(log, "(200A)", {" LITE E"});
}

// Whole-number rounding is off for a fit whose R-squared is within 1e-6 of 1 (a rounded
// forecast of such a fit would hide what the model says); the run log and the report say so.
void note_rounding_off() {
    const std::string line = " WHOLE-NUMBER ROUNDING OF THE FORECASTS IS OFF FOR A FIT WITH R-SQUARED WITHIN 1E-6 OF 1.";
    if (UNITS.LOGU != 0) uwrite(UNITS.LOGU, "(200A)", {line});
    if (RPTPAGE.IREPU != 0) uwrite(RPTPAGE.IREPU, "(200A)", {line});
}

// Whether the final forecasts' limits measure the uncertainty of the next periods, judged on
// the data's own scale (the spread of the output about its mean, in the model's metric, over
// the modelled rows), so that the verdict does not move with the units of the data:
//  - LIMITS_WITHOUT_VARIANCE: every period's forecast standard error is below 1e-6 of that
//    spread: the model fits every observation (with as many interventions as it took) and
//    nothing else gives the limits width (8 demands in 60 periods, each made a pulse, got
//    the forecast 1.7e-10 with limits 0 and 6.1e-10). A noise of 1e-5 of the spread is
//    measured, and so is an input's uncertainty when it is forecast from its own model.
//  - LIMITS_WITHOUT_PULSES: pulses came in more periods than the limits leave outside them
//    (above 5 % of the observations at 95 %) and their effects carry at least half of the
//    output's sum of squares: the limits measure what is left between the events and leave
//    out the next one (60 monthly counts with a demand in one period of four, nearly every
//    demand a pulse: 0.03 +- 0.45, so 0 [0, 0] after whole-number rounding). A few pulses
//    beside a trend and a season, or one outlier on a quiet series, are not that.
// The final model's interventions: how many, how many of them pulses, and the sum of the
// pulses' squared effects.
struct Interventions {
    int32_t events = 0;
    int32_t pulses = 0;
    double pulse_squares = 0.0;
};

Interventions final_interventions() {
    Interventions n;
    for (int32_t k = 1; k < DATSET.NSERIE; ++k) {
        if (intervention_name(DATSET.SERNAM(k))) ++n.events;
        if (name_of_kind(DATSET.SERNAM(k).str(), KIND_PULSE)) {
            ++n.pulses;
            n.pulse_squares += IMMODEL.IM_PAR(1, k) * IMMODEL.IM_PAR(1, k);
        }
    }
    return n;
}

int32_t limits_verdict(FVec<const double> FVAR, int32_t nf) {
    const DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE, nob = d.NOB;
    if (nob < 2 || nf < 1) return LIMITS_MEASURED;
    double mean = 0.0;
    for (int32_t t = 1; t <= nob; ++t) mean += DATVAL.X(t, ns);
    mean /= nob;
    double sst = 0.0;
    for (int32_t t = 1; t <= nob; ++t) sst += (DATVAL.X(t, ns) - mean) * (DATVAL.X(t, ns) - mean);
    if (!(sst > 0.0)) return LIMITS_MEASURED;
    const double spread = std::sqrt(sst / (nob - 1));
    double largest = 0.0;
    for (int32_t j = 1; j <= nf; ++j) largest = std::max(largest, FVAR(j));
    if (std::sqrt(largest) <= 1e-6 * spread) return LIMITS_WITHOUT_VARIANCE;
    const Interventions n = final_interventions();
    const double outside = 1.0 - RUNCTL.CLFORE / 100.0;
    if (outside > 0.0 && n.pulses > outside * nob && n.pulse_squares >= 0.5 * sst) return LIMITS_WITHOUT_PULSES;
    return LIMITS_MEASURED;
}

// The run log's and the report's lines of a verdict other than LIMITS_MEASURED.
void note_limits(int32_t verdict) {
    const Interventions n = final_interventions();
    std::vector<std::string> lines;
    if (verdict == LIMITS_WITHOUT_VARIANCE) {
        lines = {" NOTE: A PERFECT FIT (R-SQUARED 1) WITH " + std::to_string(n.events) +
                     " INTERVENTIONS: THE FORECAST LIMITS DO NOT MEASURE",
                 " THE UNCERTAINTY OF THE NEXT PERIOD (THE RESIDUALS LEAVE NO ERROR VARIANCE)."};
    } else if (verdict == LIMITS_WITHOUT_PULSES) {
        const int32_t share = NINT(100.0 * n.pulses / DATSET.NOB);
        lines = {" NOTE: " + std::to_string(n.pulses) + " OF THE " + std::to_string(DATSET.NOB) +
                     " OBSERVATIONS (" + std::to_string(share) + " %) ARE PULSES THAT CARRY MOST OF THE SERIES' VARIATION:",
                 " THE FORECAST LIMITS LEAVE OUT SUCH EVENTS AND DO NOT MEASURE THE CHANCE OF THE NEXT ONE."};
    }
    for (const std::string& l : lines) {
        if (UNITS.LOGU != 0) uwrite(UNITS.LOGU, "(200A)", {l});
        if (RPTPAGE.IREPU != 0) uwrite(RPTPAGE.IREPU, "(200A)", {l});
    }
}

}  // namespace

ForecastLayout forecast_layout(int32_t N, int32_t F, int32_t R) {
    ForecastLayout L;
    const int64_t n = N, f = F, r = R;
    L.FCS = 1;
    L.PSI1 = n * f + 1;
    L.PSI2 = L.PSI1 + int64_t{MAXPSI} * n;
    L.SIG2 = L.PSI2 + int64_t{MAXPSI} * n;
    L.FVAR = L.SIG2 + n;
    L.FLOW = L.FVAR + f;
    L.FUPP = L.FLOW + f;
    // The last array's F values and the R * R values beyond its start that the stage has
    // always set aside must both lie within the work area.
    L.extent = L.FUPP + std::max(f - 1, r * r);
    L.fits = L.extent <= MAXRWS;
    return L;
}

namespace {

// The stage itself; the caller clears the forecasting copy of the retained count on every
// way out, as nothing outside the stage may see it set.
void forecast_stage(int32_t& IU1, int32_t& IU2) {
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    RunctlRecord& rc = RUNCTL;
    const int32_t ns = d.NSERIE;

    NSERF = ns;
    ISNUC = d.ISNU;
    if (interval_data()) ISPFORE = 1;

    if (METHOD == 0 && rc.IDEFRUN == 0 && rc.DOITAFLAG == 0) {
        for (int32_t k = 1; k < ns; ++k)
            if (begins(d.SERNAM(k), "FIXED_DAY"))
                for (int32_t t = d.NOB + 1; t <= d.NOB + d.NF; ++t) v.X(t, k) = 0.0;
        RECONB(IU2, d.NF);
        if (IER) return;
    }
    if (ns > 1 && rc.IFORE == 1) {
        load_input_models();
        if (IER) return;
    }

    if (interval_data()) {
        rc.IINTEG = 0;
        rc.INTERM = 1;
    }
    if (ITRIGGER(SW_NOINT) == 1) rc.IINTEG = 0;
    if (std::fabs(RSQOUT.R - 1.0) <= 1e-6) {  // a perfect fit
        if (rc.DOITAFLAG == 0 && rc.IINTEG == 1) note_rounding_off();
        rc.IINTEG = 0;
    }
    const int32_t nob = d.NOB;

    std::fill_n(&v.X(nob + 1, ns), MAXNF, 0.0);

    ITYPIN = 0;
    if (ns > 1 && ITRIGGER(SW_KVP2SIP) != 1)
        for (int32_t k = 1; k < ns; ++k)
            if (d.ITYPE(k) != 0) ITYPIN = 1;

    const ForecastLayout L = forecast_layout(ns, d.NF, ISNUC);
    if (!L.fits) {
        // No forecasts can be made: the host learns it from the result code, not from a
        // forecast argument left empty under result 0.
        PRTNOTE(NOTE_NO_SPACE, 1, 1);
        IER = ERR_NO_SPACE;
        return;
    }
    clear_rwork();
    rwork_reserve(L.extent);

    if (d.ISNU > 0 && !stage_retained(IU1)) return;
    rc.predictor_report = rc.IPRFOR;
    if (rc.INTERM == 1) intermittent_future_values(IU2);

    // The engine starts from a cleared work area; clearing the extent in use gives the same
    // zeros as clearing all of it.
    clear_rwork();
    rwork_reserve(L.extent);
    const int32_t F = d.NF;
    FMat<double> FCS(&RWORK(L.FCS), F, ns, F);
    FMat<double> PSI1(&RWORK(L.PSI1), MAXPSI, ns);
    FMat<double> PSI2(&RWORK(L.PSI2), MAXPSI, ns);
    FVec<double> SIG2(&RWORK(L.SIG2), ns);
    FVec<double> FVAR(&RWORK(L.FVAR), F);
    FVec<double> FLOW(&RWORK(L.FLOW), F);
    FVec<double> FUPP(&RWORK(L.FUPP), F);
    const int32_t nextra = FUTVAL.NEXTRA;
    BJFOR(IU1, IU2, F, FCS, PSI1, PSI2, SIG2, FVAR, FLOW, FUPP);

    if (IER == 0) {
        std::copy_n(&v.X(d.NOB + 1, d.NSERIE), F, &kept_forecasts(1));
        lite_model(FVAR);
    }
    ISNUC = 0;
    if (IER == 0 && rc.DOITAFLAG == 0 && rc.IDEFRUN == 0) {
        if (rc.INTERM != 1) {
            const int32_t verdict = limits_verdict(FVAR, F);
            note_limits(verdict);
            WRF(1, FLOW, FUPP, IU2, F, ISNUC, d.SERNAM(d.NSERIE), wrf_site::FINAL_FORECASTS, true, FVAR);
            FCTABLE.LIMITS_NOTE = verdict;
        } else {
            // The model that forecasts is the one fitted to the demand events: its statistics
            // are what the host gets back.
            INTERVAL_FIT.known = true;
            INTERVAL_FIT.fit = RSQOUT.value();
            intermittent_forecasts(IU2, FLOW, FUPP);
        }
    }
    FUTVAL.NEXTRA = nextra;
    if (IER != 0 || rc.IDEFRUN != 0) return;

    if (rc.INTERM != 1) d.NOB = nob;
    const int32_t out = d.NSERIE;
    {
        double offset = IMMODEL.IM_PWR(out, 2);
        int32_t dir = 2;
        PWRTRN(FVec<double>(&v.X(1, out), d.NOB), d.NOB, IMMODEL.IM_PWR(out, 1), offset, dir);
    }
    LINBUF = " PLOT OF THE OBSERVED (ACTUAL) & THE FORECAST SERIES";
    double ymin = 0.0, ymax = 0.0;
    int32_t unit = RPTPAGE.IREPU;
    int32_t status = 0;
    const int32_t shown = std::min(F, MAXROW - d.NOB);
    PLTLINA({.KPLOT = PLOT_OUTPUT_WITH_FORECASTS, .Y = FVec<const double>(&v.X(1, out), d.NOB), .LDY = MAXROW,
             .NPTS = d.NOB, .YMIN = ymin, .YMAX = ymax, .NAMES = FVec<const FChar<22>>(&d.SERNAM(out), 1),
             .IUNIT = unit, .LBUF = LINBUF, .ISTAT = status, .NFC = d.NOB + 1, .NF = shown,
             .FC = FVec<const double>(&v.X(d.NOB + 1, out), shown)});
}

}  // namespace

void BJMAINF(int32_t& IU1, int32_t& IU2) {
    Trace trace("BJMAINF");
    forecast_stage(IU1, IU2);
    ISNUC = 0;
}

}  // namespace qbx
