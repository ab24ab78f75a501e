#include "report/fitted_values.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "foundation/build_flavour.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/model_file.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "report/report_template.h"
#include "report/summary_files.h"
#include "runtime/csv_text.h"
#include "runtime/exact_real.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t FITTED_BLOCK = 8;  // the template block of the table
constexpr int32_t CSV_WIDTH = 164;
// Percent errors print clipped to this single-precision value of 999.99.
constexpr double PCT_CLIP = static_cast<double>(999.99f);
// Bounds on values in the data's units hold for data near 100, carried to the actuals' own
// scale (series_scale over 100).

constexpr std::string_view CSV_HEADER = flavour::kFittedCsvHeader;
constexpr std::string_view CSV_SEP = "\",\"";

// The intermittent-demand road has its own reports: nothing of the fit is written there.
bool intermittent_road() { return interval_series_name(DATSET.SERNAM(1)); }

// The back-transformation of residuals that belong to the power-transformed output series
// while the actual values are in the original metric.
struct Metric {
    bool back = false;   // residuals in the transformed metric, taken back per observation
    double lambda = 1.0;
};

// The fitted value of an observation in the metric of its actual value ACT: with a transform,
// the transformed actual less the residual, taken back; otherwise ACT - RESID. An actual that
// the transform does not accept (not positive), or a fitted value that cannot be taken back,
// keeps ACT - RESID; the latter is counted in *unconverted when given, so that the caller can
// say so (a fitted value of 0 would show the whole actual value as residual).
double fitted_value(double act, double resid, const Metric& m, int32_t* unconverted = nullptr) {
    if (!m.back) return act - resid;
    double z = act;
    double offset = 0.0;
    int32_t dir = 1;
    PWRTRN(FVec<double>(&z, 1), 1, m.lambda, offset, dir);
    if (dir == -1) return act - resid;
    z -= resid;
    dir = 2;
    PWRTRN(FVec<double>(&z, 1), 1, m.lambda, offset, dir);
    if (dir == -1 || !std::isfinite(z)) {
        if (unconverted != nullptr) ++*unconverted;
        return act - resid;
    }
    return z;
}

// The metric of the residuals handed in: KMET 2 says they belong to the transformed series.
Metric residual_metric(int32_t KMET) {
    Metric m;
    const int32_t ns = DATSET.NSERIE;
    if (ns < 1 || ns > MAXSLOT) return m;
    m.lambda = IMMODEL.IM_PWR(ns, 1);
    m.back = KMET == 2 && takes_power(m.lambda);
    return m;
}

bool transformed_output() {
    const int32_t ns = DATSET.NSERIE;
    return ns >= 1 && ns <= MAXSLOT && takes_power(IMMODEL.IM_PWR(ns, 1));
}

// Writes the items into value position I of the report line with its record format.
void put_value(int32_t I, OutList items) {
    const int32_t first = RPTFLD.FIRSTC(I), last = RPTFLD.LASTC(I);
    if (first < 1 || first > last || last > LINE_WIDTH) return;
    write_internal(RPTPAGE.LINE.sub(first, last), RPTFLD.FMTS(I).trim(), items);
}

// A value in the data's units (an actual, a fitted value, a residual) in value position I with
// its fixed-point format, or in exponent form in the same columns where that format does not
// show the series' values (table_real_text with REFERENCE, the largest actual): the table of a
// series in small units reads as what it holds, not 0.000, one in large units as numbers, not
// asterisks, and one in ordinary units as the format writes it, small residuals too.
void put_real(int32_t I, double v, double reference) {
    const int32_t first = RPTFLD.FIRSTC(I), last = RPTFLD.LASTC(I);
    if (first < 1 || first > last || last > LINE_WIDTH) return;
    RPTPAGE.LINE.sub(first, last) =
        table_real_text(v, static_cast<std::size_t>(last - first + 1), RPTFLD.FMTS(I).trim(), reference);
}

void print_line(int32_t last) { uwrite(RPTPAGE.IREPU, "(200A)", {RPTPAGE.LINE.sub(1, last)}); }
void print_two_empty_lines() { uwrite(RPTPAGE.IREPU, "(/)", {}); }

// The time and date columns of observation t in the report line.
void put_time_and_date(int32_t t, int32_t ibreak) {
    put_value(1, {t + ibreak - 1});
    int32_t y = 0, p = 0;
    OBSDATE(t, y, p);
    if (p == 0) {
        const int32_t first = RPTFLD.FIRSTC(2), last = RPTFLD.LASTC(2);
        if (first >= 1 && first <= last && last <= LINE_WIDTH)
            write_internal(RPTPAGE.LINE.sub(first, last), "(I8)", {y});
    } else {
        put_value(2, {y, "/", p});
    }
    if (IDAY0 < 0) return;
    // Daily data: month/day/year with a two-digit year (the year of the century, so that
    // years before 2000 print too).
    int32_t mo = 0, d = 0, yr = 0;
    DAYTODAT(IDAY0 + t + NDROPD + ibreak - 1, mo, d, yr);
    RPTPAGE.LINE.sub(9, 18) = std::string_view();
    write_internal(RPTPAGE.LINE.sub(9, 16), "(I2.2,A1,I2.2,A1,I2.2)", {mo, "/", d, "/", MOD(yr, 100)});
}

// One fixed-column record of "FITTED.CSV" for the report row now in RPTPAGE.LINE. Without a
// fitted value (before the first residual) the fit, residual and percent cells read "NA"
// (FITTED_CSV_NO_FIT).
void csv_record(FChar<CSV_WIDTH>& rec, double act, bool has_fit, double fit, double e, bool has_pct,
                double pct) {
    const FChar<LINE_WIDTH>& L = RPTPAGE.LINE;
    rec.blank();
    rec.sub(1, 1) = "\"";
    rec.sub(2, 7) = L.str().substr(0, 6);
    rec.sub(8, 10) = CSV_SEP;
    rec.sub(11, 20) = L.str().substr(6, 10);
    rec.sub(21, 23) = CSV_SEP;
    rec.sub(24, 31) = L.str().substr(16, 8);
    rec.sub(32, 34) = CSV_SEP;
    rec.sub(36, 60) = separated_real_text(act, 25, "(F25.10)");
    rec.sub(63, 65) = CSV_SEP;
    rec.sub(93, 95) = CSV_SEP;
    rec.sub(123, 125) = CSV_SEP;
    if (has_fit) {
        rec.sub(66, 90) = separated_real_text(fit, 25, "(F25.10)");
        rec.sub(96, 120) = separated_real_text(e, 25, "(F25.10)");
        if (has_pct) write_internal(rec.sub(126, 133), "(F8.2)", {pct});
        rec.sub(135, 137) = CSV_SEP;
    } else {
        rec.sub(61, FITTED_CSV_NO_FIT_FIRST - 1) = "";
        rec.sub(FITTED_CSV_NO_FIT_FIRST, 137) = FITTED_CSV_NO_FIT;
    }
    // The name takes its own length; a name of the full 22 characters moves the closing quote
    // one column on rather than losing its last character.
    const std::string name =
        csv_quoted_text(DATSET.CURNAM.str().substr(0, static_cast<std::size_t>(std::clamp(DATSET.LCURNM, 0, 22))), 22);
    const int32_t n = static_cast<int32_t>(name.size());
    rec.sub(141, 161) = std::string_view(name).substr(0, 21);
    if (n == 22) rec.sub(162, 162) = std::string_view(name).substr(21, 1);
    rec.sub(n == 22 ? 163 : 162, n == 22 ? 163 : 162) = "\"";
}

// The three mean absolute percent errors as report lines.
void print_percentage(std::string_view text, double value) {
    RPTPAGE.LINE = text;
    write_internal(RPTPAGE.LINE.sub(35, 54), "(F20.6)", {value});
    print_line(55);
}

}  // namespace

double fitted_on_own_scale(double act, double& resid) {
    const Metric m = residual_metric(2);
    const double fit = fitted_value(act, resid, m);
    if (m.back) resid = act - fit;
    return fit;
}

void PRTFAT(int32_t KMET, FVec<const double> RESID, FVec<const double> ACT, FVec<const double> WGT,
            int32_t IFIRST) {
    if (ITRIGGER(SW_ROLLING) == 1 || intermittent_road()) return;
    Trace trace("PRTFAT");
    const int32_t nob = DATSET.NOB;

    int32_t iu_txt = 0;
    if (!open_pooled(iu_txt, "FITTED.TXT")) return;
    int32_t iu_csv = 0;
    const bool csv = ITRIGGER(SW_NOCSV) == 0 && ITRIGGER(SW_MUTE) == 0 && ITRIGGER(SW_NOAUX) == 0;
    if (csv) {
        // A unit from the pool, so that the table never closes another routine's file that
        // happens to hold a fixed number.
        if (!open_pooled(iu_csv, "FITTED.CSV")) {
            FILECLOSE(iu_txt, 0);
            return;
        }
        FChar<80> header;
        header = CSV_HEADER;
        uwrite(iu_csv, "(200A)", {header});
    }

    RUNCTL.IPREST = 1;
    RUNCTL.IPRES4 = 1;
    uwrite(RPTPAGE.IREPU, "(200A)",
           {" WE ARE FINISHED MODELLING AND NOW REPORT THE FITTED VALUES AND RESIDUALS"});
    int32_t icur = template_block_start(FITTED_BLOCK);
    TBLINES(7, 3, KMET, 4, icur);

    double mean = 0.0;
    if (nob > 0) XMEAN(ACT, nob, mean);
    const double units = units_ratio(nob > 0 ? series_scale(ACT, nob) : 0.0, 1.0);
    const double zero_actual = ZERO_ACTUAL * units, tiny_value = TINY_VALUE * units;
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
    const Metric metric = residual_metric(KMET);
    const bool transformed = transformed_output();
    double sum_abs_resid = 0.0, sum_act = 0.0, sum_rw = 0.0, sum_avg = 0.0;
    int32_t zero_estimates = 0;
    int32_t unconverted = 0;  // fitted values the transform could not take back
    FChar<CSV_WIDTH> rec;
    double reference = 0.0;
    for (int32_t t = 1; t <= nob; ++t) reference = std::fmax(reference, std::fabs(ACT(t)));

    for (int32_t t = 1; t <= nob; ++t) {
        RPTPAGE.LINE.blank();
        put_time_and_date(t, ibreak);
        const double act = ACT(t);
        put_value(3, {WGT(t)});
        put_real(4, act, reference);

        const bool has_fit = t >= IFIRST;
        double fit = 0.0, e = 0.0, pct = 0.0;
        bool has_pct = false;  // a percent error is shown
        if (!has_fit) {
            for (int32_t c : {RPTFLD.FIRSTC(5), RPTFLD.FIRSTC(6), RPTFLD.FIRSTC(7)})
                if (c >= 1 && c + 9 <= LINE_WIDTH) RPTPAGE.LINE.sub(c + 8, c + 9) = "NA";
        } else {
            fit = fitted_value(act, RESID(t), metric, &unconverted);
            e = metric.back ? act - fit : RESID(t);
            put_real(5, fit, reference);
            put_real(6, e, reference);
            uwrite_list(iu_txt, {fit, e});
            if (std::fabs(act) <= zero_actual) {
                if (transformed && std::fabs(act - RESID(t)) > tiny_value) ++zero_estimates;
            } else {
                pct = std::clamp(100.0 * e / act, -PCT_CLIP, PCT_CLIP);
                has_pct = true;
                put_value(7, {pct});
                // The three error rates share one span, the observations whose actual the
                // divisor sums: the benchmarks' errors over every observation against a
                // divisor over those with a residual would overstate them by the share of
                // the starting values.
                sum_abs_resid += std::fabs(e);
                sum_act += act;
                if (t > 1) sum_rw += std::fabs(act - ACT(t - 1));
                sum_avg += std::fabs(act - mean);
            }
        }
        print_line(80);
        if (csv) {
            csv_record(rec, act, has_fit, fit, e, has_pct, pct);
            uwrite(iu_csv, "(200A)", {rec});
        }
    }

    FILECLOSE(iu_txt, 0);
    print_two_empty_lines();
    if (unconverted > 0)
        uwrite(UNITS.LOGU, "(A,I6,A)",
               {" FITTED VALUES: ", unconverted,
                " OBSERVATIONS NOT TAKEN BACK FROM THE TRANSFORM, ACTUAL LESS RESIDUAL SHOWN"});

    RPTPAGE.LINE = " BASED UPON XXXXX ESTIMATES";
    const int32_t based = nob - zero_estimates;
    // Four digits as a rule; a count of five digits takes column 17 as well.
    if (based > 9999)
        write_internal(RPTPAGE.LINE.sub(13, 17), "(I5)", {based});
    else
        write_internal(RPTPAGE.LINE.sub(13, 17), "(I4)", {based});
    print_line(55);
    uwrite(RPTPAGE.IREPU, "(200A)", {" "});

    double pmod = 0.0, prw = 0.0, pavg = 0.0;
    if (std::fabs(mean) > tiny_value && std::fabs(sum_act) > tiny_value) {
        pmod = sum_abs_resid / sum_act;
        prw = sum_rw / sum_act;
        pavg = sum_avg / sum_act;
    }
    print_percentage(" MODEL MEAN ABS PCT ERROR  = ", pmod * 100.0);
    print_percentage(" RANDOM WALK MEAN ABS PCT ERROR  = ", prw * 100.0);
    print_percentage(" AVERAGE MEAN ABS PCT ERROR  = ", pavg * 100.0);
    print_two_empty_lines();

    if (RUNCTL.INTERM == 0 && MODE == 4) MAPC(pmod * 100.0, prw * 100.0, pavg * 100.0);

    if (csv) FILECLOSE(iu_csv, 0);
    // The series' own copy of the table in "FITTED.CSV", also when this table was not written
    // ("NOCSV.KVP", "MUTE.KVP", "NOAUX.KVP"): the call's start removes a table an earlier call
    // left, so the file found here is one this call wrote.
    const std::string stem = series_stem();
    if (!stem.empty() && !file_exists("MAXCOMBO.KVP") && MODE > 3 && file_exists("FITTED.CSV")) {
        const std::string name = stem + "-AFF.CSV";
        // A series name that is no plain file name of the working directory gets no copy.
        if (plain_file_name(name))
            COPYTXT("FITTED.CSV", 10, name, static_cast<int32_t>(name.size()));
        else
            uwrite(UNITS.LOGU, "(200A)", {" FITTED.CSV NOT COPIED: THE SERIES NAME IS NOT A PLAIN FILE NAME"});
    }
}

namespace {
FArray<double, MAXROW> g_unweighted;  // the residuals of a weighted fit with the weights taken out
}  // namespace

void FITTY(int32_t ICALL, int32_t NRES, int32_t KMET) {
    if (ITRIGGER(SW_ROLLING) == 1 || (ITRIGGER(SW_SAVEMOD) == 1 && RUNCTL.IEST == 0)) return;
    Trace trace("FITTY", 6, 8, "(I3.3)", {ICALL});
    const RunctlRecord& r = RUNCTL;
    if (r.DOITAFLAG != 0 || IER != 0 || r.IDEFRUN != 0) return;

    const int32_t nob = DATSET.NOB;
    const int32_t ns = DATSET.NSERIE;
    if (nob < 1 || ns < 1) return;
    const FVec<const double> raw(&DATVAL.XRAW(static_cast<long>(ns - 1) * nob + 1), nob);
    // More residuals than observations, or fewer than none, is a state no stage leaves: the
    // first fitted row stays within the series.
    const int32_t first = std::clamp(nob - NRES + 1, 1, nob + 1);
    // A model estimated with observation weights leaves the weighted residuals w e: the fit
    // is the actual less the model's own residual e, so the weights are taken out again.
    FVec<const double> resid = YW.view();
    if (TSAYRES.GLSFLAG == 1) {
        for (int32_t t = 1; t <= nob; ++t) {
            const double w = TSAYRES.WEIGHT(t);
            g_unweighted(t) = w > 0.0 ? YW(t) / w : YW(t);
        }
        resid = g_unweighted.view();
    }
    PRTFAT(KMET, resid, raw, TSAYRES.WEIGHT.view(), first);
    if (IER != 0) return;

    int32_t iu = 0;
    if (!open_pooled(iu, "FITRESID.123")) return;
    const Metric metric = residual_metric(KMET);
    uwrite_list(iu, {nob, NRES});
    for (int32_t t = 1; t <= nob; ++t)
        uwrite_list(iu, {t >= first ? fitted_value(raw(t), resid(t), metric) : raw(t) - resid(t)});
    for (int32_t t = 1; t <= nob; ++t)
        uwrite_list(iu, {t >= first && metric.back ? raw(t) - fitted_value(raw(t), resid(t), metric) : resid(t)});
    FILECLOSE(iu, 0);

    if (r.INTERM == 0) PASS2MO(pass2mo_site::FITTED_VALUES);
}

}  // namespace qbx
