#include "revision/parameter_constancy.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "estimation/estimation_stage.h"
#include "estimation/model_printing.h"
#include "foundation/dates.h"
#include "foundation/distributions.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/notes.h"
#include "foundation/power_transform.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/save_areas.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/model_section.h"
#include "report/report_template.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t TEMPLATE_BLOCK = 19;    // the table of tested break points
constexpr int32_t NOTE_IMPLEMENTED = 65;
constexpr int32_t NOTE_NO_BREAK = 66;
constexpr int32_t TAG_WHOLE = 700;        // estimation call tags: the whole sample,
constexpr int32_t TAG_FINAL = 800;        // the implemented break's regimes
constexpr int32_t PRM_WHOLE = 901;
constexpr int32_t DAILY_SPAN = 365;       // observations each side of a daily break point
// Bounds on sums of squares and variances of the output, for output data near 100: the test
// carries them to the output's units (the square of output_units_ratio at the test's start).
constexpr double PERFECT_SS = 1e-15;      // a sub-sample fit this exact says nothing
constexpr double NO_DENOMINATOR = 1e-10;
constexpr double MIN_F = 1e-5;

void line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void blank() { uwrite(RPTPAGE.IREPU, "(/)", {}); }
void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// A line of WIDTH blanks with TEXT from column 1 and VALUE written with FMT into columns
// FIRST..LAST.
std::string with_value(std::string_view text, int32_t first, int32_t last, std::string_view fmt, OutList value) {
    std::string s(std::max<std::size_t>(text.size(), static_cast<std::size_t>(last)), ' ');
    s.replace(0, text.size(), text);
    write_internal(s.data() + first - 1, static_cast<std::size_t>(last - first + 1), fmt, value);
    return s;
}

// Rows FIRST .. FIRST + COUNT - 1 of every series from row 1 on: the data set holds COUNT
// observations, its history in file order (XRAW) rebuilt to match, and, with FUTURE, the rows
// after the history moved along with it.
void keep_rows(int32_t first, int32_t count, bool future) {
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    const int32_t ns = d.NSERIE;
    const int32_t shift = first - 1;
    const int32_t last = future ? MAXROW - shift : count;
    for (int32_t k = 1; k <= ns; ++k) {
        if (shift > 0)
            for (int32_t t = 1; t <= last; ++t) v.X(t, k) = v.X(t + shift, k);
        const long base = static_cast<long>(k - 1) * count;
        for (int32_t t = 1; t <= count; ++t) v.XRAW(base + t) = v.X(t, k);
    }
    d.NOB = count;
}

// The mean of the output series over the current observations.
double output_mean() {
    const int32_t ns = DATSET.NSERIE, nob = DATSET.NOB;
    double s = 0.0;
    for (int32_t t = 1; t <= nob; ++t) s += DATVAL.X(t, ns);
    return nob > 0 ? s / nob : 0.0;
}

// An input that takes the same value (within 1e-6 for an input near 1, carried to the input's
// units: input_units) at every observation of the data set.
int32_t first_constant_input(bool log_each, std::string_view tag) {
    const int32_t ns = DATSET.NSERIE, nob = DATSET.NOB;
    for (int32_t k = 1; k < ns; ++k) {
        bool varies = false;
        const double same = 1e-6 * input_units(k);
        for (int32_t t = 1; t < nob && !varies; ++t)
            varies = std::fabs(DATVAL.X(t + 1, k) - DATVAL.X(t, k)) >= same;
        if (log_each) {
            line(tag);
            uwrite_list(RPTPAGE.IREPU, {k, varies ? 1 : 0});
        }
        if (!varies) return k;
    }
    return 0;
}

// A series whose variance over the data set is 1e-15 or less in magnitude (the output's
// bound times UNITS2, the square of its units ratio; the inputs keep their absolute bound).
bool some_series_without_variance(double UNITS2) {
    const int32_t ns = DATSET.NSERIE, nob = DATSET.NOB;
    for (int32_t k = 1; k <= ns; ++k) {
        double m = 0.0;
        for (int32_t t = 1; t <= nob; ++t) m += DATVAL.X(t, k);
        m = nob > 0 ? m / nob : 0.0;
        double ss = 0.0;
        for (int32_t t = 1; t <= nob; ++t) ss += (DATVAL.X(t, k) - m) * (DATVAL.X(t, k) - m);
        const double bound = k == ns ? PERFECT_SS * UNITS2 : PERFECT_SS;
        if (nob < 1 || std::fabs(ss / nob) <= bound) return true;
    }
    return false;
}

// The uncentred sum of squares of the last N residuals.
double residual_ss(int32_t n) {
    const int32_t nob = DATSET.NOB;
    double ss = 0.0;
    for (int32_t t = std::max(1, nob - n + 1); t <= nob; ++t) ss += YW(t) * YW(t);
    return ss;
}

// What one evaluation of a break point needs and leaves.
struct Search {
    int32_t k = 0;         // parameters of the F test
    int32_t nobfull = 0;
    int32_t tag = TAG_WHOLE;
    double ssg = 0.0;      // the whole sample's error sum of squares
    // The whole sample's residuals by observation (index t - 1) and their count (the last
    // whole_nres observations have one).
    std::vector<double> whole;
    int32_t whole_nres = 0;
    double units2 = 1.0;   // the square of the output's units ratio (output_units_ratio)
    int32_t* NRES = nullptr;
    int32_t* NDROP = nullptr;
};

enum class Outcome { Dropped, Failed, Evaluated };

// Estimates regime R (1: observations 1..p, 2: p+1..NOBFULL) of break point b = p + 1 from
// the saved state. FINAL: the implemented break's re-evaluation (every series' variance is
// checked instead of the inputs' variation). SS (out) the regime's error sum of squares.
// SKIPPED (out, FINAL only): the regime was not estimated.
Outcome estimate_regime(Search& s, int32_t r, int32_t p, bool final, bool& failed, double& ss, bool& skipped,
                        int32_t& nres) {
    RunctlRecord& rc = RUNCTL;
    SAFE(2, safe_site::CONSTANCY_TEST);
    if (r == 1) {
        keep_rows(1, p, false);
        *s.NDROP = 0;
    } else {
        keep_rows(p + 1, s.nobfull - p, false);
        *s.NDROP = p;
    }
    skipped = false;
    if (final) {
        if (some_series_without_variance(s.units2)) {
            skipped = true;
            return Outcome::Evaluated;
        }
    } else if (first_constant_input(true, r == 1 ? " IN 3910 " : " IN 4410 ") != 0) {
        return Outcome::Dropped;
    }
    rc.IPREST = rc.IPRES2 = rc.IPRES3 = 1;
    rc.IEST = 1;
    failure_handled(Boundary::Candidate);
    ++s.tag;
    ImmodelRecord& m = IMMODEL;
    m.CONVAL = output_mean();
    // Each input's first coefficient starts at 0.1: a weight's in the data's units, a
    // denominator's as it is.
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (m.IM_NF(1, k) + m.IM_NF(2, k) > 0) m.IM_PAR(1, k) = m.IM_NF(1, k) == 0 ? start_in_weight_units(0.1, k) : 0.1;
    RSQOUT.store_statistics(RSQOUT.R, RSQOUT.VARRES, 0.0);
    rc.MAXIT = 100;
    rc.PCTSS = 0.0;
    rc.PCTPAR = 0.0;
    const int32_t nlamb = rc.NLAMB;
    rc.NLAMB = 0;
    int32_t iout = 0;
    BJES(TSAYRES.GLSFLAG, *s.NRES, s.tag, iout);
    rc.NLAMB = nlamb;
    if (RSQOUT.ASOS <= PERFECT_SS * s.units2) return Outcome::Dropped;
    if (IER != 0) {
        failed = true;
        return Outcome::Failed;
    }
    ss = residual_ss(*s.NRES);
    nres = *s.NRES;
    return Outcome::Evaluated;
}

// The whole sample's error sum of squares over the observations where both regimes have a
// residual. A regime's fit starts its residuals only after its own start-up observations
// (differencing and autoregressive lags), so the second regime has none for the first few
// observations after the break, where the whole sample has. Left in, those residuals would
// count as a reduction due to the break: with a seasonal model thirteen of them inflate F
// enough to find a break in data that have none.
double whole_ss_over_regimes(const Search& s, int32_t p, const int32_t nres[3]) {
    const int32_t first_whole = s.nobfull - s.whole_nres + 1;
    const int32_t first1 = p - nres[1] + 1, first2 = s.nobfull - nres[2] + 1;
    double ss = s.ssg;
    for (int32_t t = std::max(first_whole, 1); t <= s.nobfull && t <= static_cast<int32_t>(s.whole.size()); ++t) {
        const bool covered = (t >= first1 && t <= p) || t >= first2;
        if (!covered) ss -= s.whole[static_cast<size_t>(t - 1)] * s.whole[static_cast<size_t>(t - 1)];
    }
    return ss;
}

// Evaluates break point b = p + 1 (steps of the search, or the implemented break's
// re-evaluation when FINAL). Writes its "TESTCON.TXT" record on ITEST unless FINAL.
void evaluate(Search& s, int32_t p, bool final, int32_t itest) {
    const int32_t b = p + 1;
    blank();
    line(with_value(" EVALUATING BREAK POINT:     ", 25, 28, "(BN,I4)", {b}));
    blank();
    blank();
    failure_handled(Boundary::Candidate);
    double F = 0.0, prob = 0.0;
    line(with_value(" EVALUATING THE BREAK POINT AT TIME PERIOD ", 46, 50, "(I5)", {b}));
    blank();
    bool failed = false;
    double ss[3] = {0.0, 0.0, 0.0};
    bool any_skipped = false;
    int32_t nres[3] = {0, 0, 0};
    for (int32_t r = 1; r <= 2; ++r) {
        bool skipped = false;
        const Outcome o = estimate_regime(s, r, p, final, failed, ss[r], skipped, nres[r]);
        if (o == Outcome::Dropped) return;
        any_skipped = any_skipped || skipped;
    }
    if (final && any_skipped) return;
    const double ssg = failed ? s.ssg : whole_ss_over_regimes(s, p, nres);
    const double adif = ssg - ss[1] - ss[2];
    line(" ADIF ");
    uwrite_list(RPTPAGE.IREPU, {failed ? 1 : 0, adif});
    uwrite_list(RPTPAGE.IREPU, {ssg, ss[1], ss[2]});
    if (failed) return;

    const int32_t k = s.k;
    const int32_t d = s.nobfull - 2 * (k + IAAPTR - 1);
    // Without positive degrees of freedom on both sides there is no F distribution to test
    // against: the candidate leaves no record.
    if (k <= 0 || d <= 0) return;
    if (adif > 0.0) {
        const auto value_line = [](std::string_view text, double v, std::string_view tail) {
            std::string s2 = with_value(text, 33, 57, "(F25.8)", {v});
            line(s2 + std::string(tail));
        };
        value_line(" ERROR SUM OF SQUARES GLOBAL   :          ", ssg, "");
        value_line(" ERROR SUM OF SQUARES REGIME 1 :          ", ss[1], "");
        value_line(" ERROR SUM OF SQUARES REGIME 2 :          ", ss[2], "");
        value_line(" REDUCTION DUE TO LOCAL        :          ", adif, "");
        value_line(" MEAN SQUARE ERROR DUE TO LOCAL:          ", adif / k,
                   with_value(" WITH              DOF", 7, 11, "(I5)", {k}));
        value_line(final ? " MEAN SQUARE UNDER LOCAL       :          " : " MEAN SQUARE FOR DENOM:          ",
                   (ss[1] + ss[2]) / d, with_value(" WITH               DOF", 7, 11, "(I5)", {d}));
        if (!chow_statistic(adif, ss[1], ss[2], k, d, F, prob, s.units2)) return;
    }
    std::string rec = " BREAKPOINT= XXXX F VALUE=1234567890 P VALUE==123456    ";
    write_internal(rec.data() + 13, 4, "(BN,I4)", {b});
    write_internal(rec.data() + 26, 10, "(1G10.3)", {F});
    write_internal(rec.data() + 45, 7, "(F7.4)", {prob});
    line(rec);
    std::string df = " WITH    ,     DF";
    write_internal(df.data() + 5, 4, "(I4)", {k});
    write_internal(df.data() + 10, 5, "(I5)", {d});
    line(df);
    if (!final) uwrite(itest, "(I10,2F20.10,2I10)", {b, F, prob, k, d});
}

// A single free-format real of a switch file; false when the file holds none.
bool read_switch_real(std::string_view name, double& value) {
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu < 1) return false;
    KVPOPEN(iu, name);
    double v = 0.0;
    const bool ok = io_connected(iu) && uread_list(iu, {v}) == IO_OK;
    FILECLOSE(iu, 0);
    if (ok) value = v;
    return ok;
}

// The advisory of the first input whose kind voids the test; empty when none does.
std::string_view refusal() {
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (const InterventionKind* kind = kind_of_name(DATSET.SERNAM(k).str()); kind && !kind->constancy_advisory.empty())
            return kind->constancy_advisory;
    return {};
}

}  // namespace

int32_t constancy_spacing(int32_t ISTART, int32_t IEND) {
    const int32_t G = INT(single(static_cast<float>(IEND - ISTART) * 0.2f));
    return G == 0 ? 1 : G;
}

bool pargroup_spacing(double value, bool read_ok, int32_t& G) {
    if (!read_ok || !(value >= 1.0) || value > 1e9) return false;
    G = INT(value);
    return true;
}

bool chow_statistic(double ADIF, double SS1, double SS2, int32_t K, int32_t D, double& F, double& P,
                    double UNITS2) {
    if (K <= 0 || D <= 0) return false;
    const double denom = (SS1 + SS2) / D;
    if (!(std::fabs(denom) > NO_DENOMINATOR * UNITS2)) return false;
    F = (ADIF / K) / denom;
    P = FPROBU(F, K, D);
    return true;
}

FChar<8> break_date_text(int32_t IBREAK, int32_t IPERD, int32_t IYEAR0, int32_t IPER0) {
    FChar<8> text;
    text.blank();
    int32_t y = 0, p = 0;
    OBSDATX(IYEAR0, IPER0, IPERD, IBREAK, y, p);
    if (y <= 9999 && p <= 9999) {
        write_internal(text.sub(1, 4), "(BN,I4)", {y});
        if (IPERD != 1) {
            write_internal(text.sub(5, 8), "(BN,I4)", {p});
            text.sub(5, 5) = "/";
        }
    } else {
        // A date too wide for the text: the observation number says where the break is.
        write_internal(text.sub(4, 8), "(I5)", {IBREAK});
    }
    return text;
}

void PRTCON(int32_t IUNIT, int32_t& IBEST, double& ALPHA) {
    Trace t("PRTCON");
    const int32_t level = RUNCTL.ICLCON;
    ALPHA = static_cast<double>(1.0f - static_cast<float>(level) * 0.01f);
    uwrite(RPTPAGE.IREPU, "(/)", {});
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(/)", {});
    int32_t cur = template_block_start(TEMPLATE_BLOCK);

    // First pass: the most recent significant break point.
    IBEST = 0;
    for (;;) {
        int32_t b = 0;
        double F = 0.0, p = 0.0;
        if (uread(IUNIT, "(I10,2F20.10)", {b, F, p}) != IO_OK) break;
        if (F > MIN_F && p < ALPHA) IBEST = b;
    }
    io_rewind(IUNIT);

    const int32_t saved_unit = RPTPAGE.IREPU;
    RPTPAGE.IREPU = REPORT_UNIT;
    TBLINES(4, 1, 0, 4, cur);
    FChar<RPTTPL_WIDTH> row;
    row = RPTPAGE.LINE.sub(1, RPTTPL_WIDTH).str();
    const auto put = [](int32_t i, OutList items) {
        const int32_t first = RPTFLD.FIRSTC(i), last = RPTFLD.LASTC(i);
        if (first < 1 || first > last || last > RPTTPL_WIDTH - 1) return;
        write_internal(RPTPAGE.LINE.sub(first, last), RPTFLD.FMTS(i).trim(), items);
    };
    for (;;) {
        int32_t b = 0;
        double F = 0.0, p = 0.0;
        if (uread(IUNIT, "(I10,2F20.10)", {b, F, p}) != IO_OK) break;
        put(1, {b});
        int32_t y = 0, per = 0;
        OBSDATE(b, y, per);
        if (per == 0)
            write_internal(RPTPAGE.LINE.sub(20, 27), "(I8)", {y});
        else
            put(2, {y, std::string_view("/"), per});
        if (std::fabs(F) > 0.0) {
            put(3, {F});
            put(4, {p});
            // The mark sits after the p value's field.
            if (b == IBEST) RPTPAGE.LINE.sub(70, 70) = "*";
        } else {
            RPTPAGE.LINE.sub(42, 43) = "NA";
            RPTPAGE.LINE.sub(58, 59) = "NA";
        }
        uwrite(RPTPAGE.IREPU, "(200A)", {RPTPAGE.LINE.sub(1, 80)});
        RPTPAGE.LINE.sub(1, RPTTPL_WIDTH) = row.str();
    }
    const int32_t pct = 100 - level;
    const std::string close =
        IBEST > 0 ? with_value("* INDICATES THE MOST RECENT SIGNIFICANT  BREAK POINT:     % SIGNIFICANCE LEVEL.", 55,
                               58, "(BN,I4)", {pct})
                  : with_value("          NO SIGNIFICANT BREAK POINTS AT THE:     % SIGNIFICANCE LEVEL.", 47, 50,
                               "(BN,I4)", {pct});
    for (const int32_t u : {RPTPAGE.IREPU, UNITS.LOGU}) {
        if (u == 0 || !io_connected(u)) continue;
        uwrite(u, "(200A)", {std::string_view(close).substr(0, 80)});
        uwrite(u, "(/)", {});
    }
    RPTPAGE.IREPU = saved_unit;
}

void BJMAIN4(int32_t& NRES, int32_t& NDROP, int32_t& ISTART, int32_t& IEND) {
    Trace t("BJMAIN4");
    RunctlRecord& rc = RUNCTL;
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    ChowresRecord& c = CHOWRES;

    const int32_t nob_entry = d.NOB;
    SAFE(1, safe_site::CONSTANCY_TEST);
    Search s;
    // Taken before the output is transformed below: the ratio reads the series in its units.
    const double units = output_units_ratio();
    s.units2 = units * units;
    s.k = RSQOUT.NPMOD;
    s.NRES = &NRES;
    s.NDROP = &NDROP;
    const int32_t report_unit = RPTPAGE.IREPU;
    const int32_t notes = rc.IPREST;
    rc.IPREST = 0;
    // The sub-sample fits iterate to convergence (100 iterations, no tolerance); the run's
    // own estimation controls come back on every return, since estimations without a
    // tolerance after the test can end worse than they began.
    const int32_t maxit = rc.MAXIT;
    const double pctss = rc.PCTSS, pctpar = rc.PCTPAR;
    const auto finish = [&]() {
        RPTPAGE.IREPU = report_unit;
        rc.IPREST = notes;
        rc.MAXIT = maxit;
        rc.PCTSS = pctss;
        rc.PCTPAR = pctpar;
    };

    line(" PREPARING FOR CONSTANCY TEST");
    uwrite(RPTPAGE.IREPU, "(/)", {});
    const std::string_view refused = refusal();
    if (!refused.empty()) {
        line(" ************* ADVISORY ************ ");
        line(refused);
        line(" ************* ADVISORY ************ ");
    }
    blank();
    FILEDEL("TESTCON.TXT");
    if (!refused.empty() || ISTART >= IEND) {
        finish();
        return;
    }
    int32_t G = constancy_spacing(ISTART, IEND);
    if (ISTART > IEND - 2 * G) {
        FILEDEL("MODIFIED.XXX");
        finish();
        return;
    }

    const int32_t ns = d.NSERIE;
    const bool transformed = takes_power(m.IM_PWR(ns, 1));
    if (transformed) {
        m.IM_PWR(ns, 2) = 0.0;
        int32_t dir = 1;
        PWRTRN(DATVAL.X.col(ns), d.NOB, m.IM_PWR(ns, 1), m.IM_PWR(ns, 2), dir);
        if (dir == -1) {
            SAFE(2, safe_site::CONSTANCY_TEST);
            finish();
            return;
        }
    }

    int32_t itest = 0, iwork = 0;
    // A file that cannot be opened ends the test with the data set as it was saved (the
    // output back in its own units when it was transformed above).
    if (!open_pooled(itest, "TESTCON.TXT")) {
        if (transformed) SAFE(2, safe_site::CONSTANCY_TEST);
        finish();
        return;
    }
    if (!open_pooled(iwork, "DOPARCON.TXT")) {
        FILECLOSE(itest, 0);
        if (transformed) SAFE(2, safe_site::CONSTANCY_TEST);
        finish();
        return;
    }
    RPTPAGE.IREPU = iwork;

    int32_t iout = 0;
    BJES(TSAYRES.GLSFLAG, NRES, TAG_WHOLE, iout);
    print_model_section(prm_kode::ESTIMATED, d.NSERIE, IMMODEL, PRM_WHOLE);
    line(" ALLSQ ");
    uwrite_list(iwork, {RSQOUT.ASOS});
    s.ssg = RSQOUT.ASOS;
    BJES(TSAYRES.GLSFLAG, NRES, TAG_WHOLE, iout);
    s.whole.assign(&YW(1), &YW(1) + std::min(d.NOB, MAXROW));
    s.whole_nres = NRES;

    if (ITRIGGER(SW_PARGROUP) == 1) {
        double v = 0.0;
        const bool ok = read_switch_real("PARGROUP.KVP", v);
        if (!pargroup_spacing(v, ok, G)) {
            const std::string note =
                with_value(" PARGROUP.KVP HOLDS NO SPACING OF 1 OR MORE; THE SPACING USED IS     ", 65, 69, "(I5)", {G});
            line(note);
            log_line(note);
        }
    }

    s.nobfull = nob_entry;
    const int32_t n = (IEND - ISTART + G) / G;
    const int32_t P = d.IPERD;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = ISTART + i * G;
        int32_t mark1 = 999, mark2 = 999;
        const bool daily = G == 1 && (P == 7 || P == 5);
        if (daily) {
            mark1 = MOD(p, P) == 1 ? 0 : 999;
            mark2 = MOD(p, 12 * P) == 1 ? 0 : 999;
        }
        uwrite(iwork, "(10I6)", {p, MOD(p, P), MOD(p, 12 * P), mark1, mark2});
        if (daily) {
            if (mark1 == 999 || mark2 == 999) {
                line(" GO TO 500 AT POINT 1 ");
                continue;
            }
            if (p < DAILY_SPAN) {
                line(" GO TO 500 AT POINT 2 ");
                continue;
            }
            if (nob_entry - p < DAILY_SPAN) {
                line(" GO TO 5000 AT POINT 3");
                continue;
            }
        }
        c.NOBFULL = nob_entry;
        evaluate(s, p, false, itest);
    }

    log_line(" AT 5000 ");
    FILECLOSE(iwork, 0);
    RPTPAGE.IREPU = report_unit;
    failure_handled(Boundary::Candidate);
    io_rewind(itest);

    // The summary goes to the report page.
    const int32_t saved = RPTPAGE.IREPU;
    RPTPAGE.IREPU = REPORT_UNIT;
    line("           DIAGNOSTIC CHECK #4: THE CHOW PARAMETER CONSTANCY TEST");
    if (ITRIGGER(SW_CHOWPCT) == 1) {
        double v = 0.0;
        if (read_switch_real("CHOWPCT.KVP", v) && v > 0.0 && v < 100.0) rc.ICLCON = INT(v + 0.5);
    }
    const double alpha = static_cast<double>(1.0f - static_cast<float>(rc.ICLCON) * 0.01f);
    line(with_value("             The Critical value used for this test :", 57, 60, "(F4.2)", {alpha}));
    line(with_value("             The minimum group or interval size was:    XXXX", 57, 60, "(BN,I4)", {ISTART}));
    RPTPAGE.IREPU = saved;

    int32_t best = 0;
    double a = 0.0;
    PRTCON(itest, best, a);
    c.IBREAK = best > 0 ? best : 1;
    FILECLOSE(itest, 0);

    if (c.IBREAK <= 1) {
        PRTNOTE(NOTE_NO_BREAK, 1, 1);
        SAFE(2, safe_site::CONSTANCY_TEST);
        FILEDEL("MODIFIED.XXX");
        finish();
        return;
    }

    // The break is implemented.
    const int32_t ib = c.IBREAK;
    const int32_t iest = rc.IEST;
    SAFE(2, safe_site::CONSTANCY_TEST);
    for (int32_t t2 = 1; t2 <= std::min(d.NOB, MAXROW); ++t2) YW(t2) = 0.0;
    if (d.IPERD == 52) {
        DTSTAMP.sub(1, 10) = "";
    } else {
        DTSTAMP.sub(1, 8) = break_date_text(ib, d.IPERD, d.IYEAR0, d.IPER0).str();
    }
    int32_t y = 0, per = 0;
    OBSDATEA(ib, y, per, d.IPERD, d.IYEAR0, d.IPER0);
    d.IYEAR0 = y;
    d.IPER0 = per;
    rc.IEST = 1;

    std::string impl(63, ' ');
    impl.replace(0, 46, "  IMPLEMENTING THE BREAKPOINT AT TIME PERIOD  ");
    write_internal(impl.data() + 46, 5, "(I5)", {ib});
    impl[51] = ':';
    write_internal(impl.data() + 52, 5, "(I5)", {y});
    if (d.IPERD != 1) {
        impl[57] = '/';
        write_internal(impl.data() + 58, 5, "(I5)", {per});
    } else {
        impl.resize(57);
    }
    line(impl);
    blank();
    std::string drop = "  THUS WE WILL DROP (DELETE) THE FIRST XXXXX OBSOLETE OBSERVATIONS ";
    write_internal(drop.data() + 39, 5, "(I5)", {ib - 1});
    line(drop);
    std::string keep = "  AND ANALYZE THE MOST RECENT XXXXX STATISTICALLY HOMOGENOUS OBSERVATIONS.";
    write_internal(keep.data() + 30, 5, "(I5)", {nob_entry - ib + 1});
    line(keep);
    blank();

    SAFE(2, safe_site::CONSTANCY_TEST);
    s.tag = TAG_FINAL - 1;
    evaluate(s, ib - 1, true, 0);
    SAFE(2, safe_site::CONSTANCY_TEST);
    keep_rows(ib, nob_entry - ib + 1, true);
    NDROP = ib - 1;
    SAFE(1, safe_site::CONSTANCY_TEST);
    rc.IEST = iest;
    finish();
    PRTNOTE(NOTE_IMPLEMENTED, 1, 1);
}

}  // namespace qbx
