// The variance-change test of the final model's residuals. Each iteration splits the residual
// span at a few points a region apart, compares the variances of the two sides by their F
// ratio, and takes the split with the smallest p; a significant change is listed and the
// residuals before it are rescaled to the later variance, so the next iteration looks for a
// further change in series that no longer holds this one. The product of the rescalings is
// the weight series of the weighted re-estimation.
#include "revision/variance_change.h"

#include <cmath>
#include <string>

#include "foundation/dates.h"
#include "foundation/distributions.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/save_areas.h"
#include "model/save_areas.h"
#include "records/datset.h"
#include "records/forecast_work.h"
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
#include "report/line_plot.h"
#include "report/report_template.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t TEST_BLOCK = 11;  // the summary's block of the report template
constexpr int32_t INCREASE_ROW = 269;
constexpr int32_t DECREASE_ROW = 270;
constexpr int32_t NONE_ROW = 271;
constexpr int32_t FIXUP_NOTE_ROW = 273;
constexpr int32_t CLOSING_ROW = 281;
constexpr int32_t SCRATCH_FILE_MAXREC = 8;  // candidates of one iteration: at most 4

// The copy of the residuals the search tests and rescales (the residual series stays as the
// estimation left it).
FArray<double, MAXROW> g_residual_copy;

void print_text(int32_t unit, std::string_view text) { uwrite(unit, "(200A)", {text}); }
void print_blank_record(int32_t unit) { uwrite(unit, "(/)", {}); }

void print_rows(int32_t first, int32_t count) {
    int32_t cur = first;
    TBLINES(0, 0, 0, count, cur);
}

void put_value(int32_t I, OutList items) {
    const int32_t first = RPTFLD.FIRSTC(I), last = RPTFLD.LASTC(I);
    if (first < 1 || first > last || last > RPTTPL_WIDTH - 1) return;
    write_internal(RPTPAGE.LINE.sub(first, last), RPTFLD.FMTS(I).trim(), items);
}

// The date field of a change line: observation n of the data set before any cut.
void put_change_date(int32_t n) {
    const int32_t first = RPTFLD.FIRSTC(2), last = RPTFLD.LASTC(2);
    if (first < 1 || first > last || last > RPTTPL_WIDTH - 1) return;
    if (DATSET.IPERD == 7 && IDAY0 >= 0) {
        int32_t m = 0, d = 0, y = 0;
        DAYTODAT(IDAY0 + n, m, d, y);
        write_internal(RPTPAGE.LINE.sub(first, last), "(I2.2,A1,I2.2,A1,I2.2)",
                       {m, std::string_view("/"), d, std::string_view("/"), y - 2000});
        return;
    }
    int32_t y = 0, p = 0;
    OBSDATX(PROP0(2), PROP0(3), PROP0(1), n, y, p);
    if (p == 0)
        write_internal(RPTPAGE.LINE.sub(first, last), "(I8)", {y});
    else
        put_value(2, {y, std::string_view("/"), p});
}

}  // namespace

void PRTVST(double ALPHA, int32_t NCHG, const VarianceChanges& C) {
    Trace tr("PRTVST");
    const int32_t unit = RPTPAGE.IREPU;
    int32_t cur = template_block_start(TEST_BLOCK);
    print_blank_record(unit);
    print_text(unit, "          DIAGNOSTIC CHECK #5: THE TSAY VARIANCE CONSTANCY TEST SUMMARY");
    print_blank_record(unit);

    TBLINES(1, 0, 0, 2, cur);  // the level's field, two blank rows, then its line
    put_value(1, {ALPHA});
    print_text(unit, RPTPAGE.LINE.sub(1, 80));
    TBLINES(1, 1, 0, 0, cur);  // the region size's field, then its line
    put_value(1, {RUNCTL.MINPOL});
    print_text(unit, RPTPAGE.LINE.sub(1, 80));

    if (NCHG > 0) {
        TBLINES(4, 0, 0, 4, cur);  // point, date, F and p fields; the table heading
        const int32_t breakpoint = CHOWRES.IBREAK > 1 ? CHOWRES.IBREAK : 1;
        for (int32_t i = 1; i <= NCHG && i <= MAXVCHG; ++i) {
            RPTPAGE.LINE.blank();
            RPTPAGE.LINE.sub(1, RPTTPL_WIDTH) = RPTTPL(C.IDIR(i) == 2 ? DECREASE_ROW : INCREASE_ROW).str();
            put_value(1, {C.IPT(i)});
            put_change_date(breakpoint - 1 + C.IPT(i));
            put_value(3, {C.FVAL(i)});
            put_value(4, {C.PVAL(i)});
            print_text(unit, RPTPAGE.LINE.sub(1, 80));
        }
        print_rows(NONE_ROW + 1, 1);
        if (RUNCTL.IVARCH == 1) print_rows(FIXUP_NOTE_ROW, 5);
    } else {
        print_rows(NONE_ROW, 2);
        print_rows(CLOSING_ROW, 1);
    }
    print_blank_record(unit);
}

void BJVARD(FVec<double> E, int32_t N, int32_t NSKIP, double ALPHA, int32_t MAXITER, int32_t& NCHG,
            VarianceChanges& C, FVec<double> W, int32_t IUNIT, int32_t) {
    Trace tr("BJVARD");
    RPTPAGE.LINE.blank();
    RPTPAGE.LINE.sub(1, 26) = "MODEL STAGE:          DIAG";
    NCHG = 0;
    for (int32_t t = 1; t <= N; ++t) W(t) = 1.0;
    uwrite(UNITS.LOGU, "(5I10)", {MAXITER});

    // One record per split point of an iteration, kept in memory for the report; the scratch
    // file of the records is left behind only for debugging.
    std::string records[SCRATCH_FILE_MAXREC];
    // The tolerances for a residual that counts and a variance that can be tested are those of
    // data near 100, carried to the output's units.
    const double units = output_units_ratio();
    const double tiny1 = 1e-10 * units, tiny2 = 1e-5 * units, small_var = 1e-5 * units * units;
    for (int32_t it = 1; it <= MAXITER; ++it) {
        const int32_t m = static_cast<int32_t>(static_cast<float>(N) * 0.2f);
        RUNCTL.MINPOL = m;
        const int32_t n = m >= 1 ? (N - NSKIP - m) / m : 0;

        int32_t nrec = 0, tested = 0, best_rec = 0, best_t = 0, best_dir = 1;
        double best_p = 1.0, best_f = 0.0;
        for (int32_t j = 1; j <= n; ++j) {
            const int32_t T = NSKIP + j * m;
            double s1 = 0.0, s2 = 0.0;
            for (int32_t t = NSKIP + 1; t <= T; ++t)
                if (std::fabs(E(t)) > tiny1) s1 += E(t) * E(t);
            for (int32_t t = T + 1; t <= N; ++t)
                if (std::fabs(E(t)) > tiny2) s2 += E(t) * E(t);
            const double var1 = s1 / (T - NSKIP), var2 = s2 / (N - T);
            FChar<70> rec;
            rec.blank();
            if (std::fabs(var1) < small_var || std::fabs(var2) < small_var) {
                write_internal(rec, "(I5,E15.5,I5,E15.5,F15.7,F15.7)", {T, 0.0, N - T, 0.0, 0.0, 0.0});
            } else {
                const double f = var2 / var1;
                const double P = FPROBU(f, N - T, T - NSKIP);
                const double p = P <= 0.5 ? P : 1.0 - P;
                write_internal(rec, "(I5,E15.5,I5,E15.5,F15.7,F15.7)", {T, var1, N - T, var2, f, p});
                ++tested;
                if (p < best_p) {
                    best_p = p;
                    best_f = f;
                    best_t = T;
                    best_dir = P > 0.5 ? 2 : 1;
                    best_rec = nrec + 1;
                }
            }
            if (nrec < SCRATCH_FILE_MAXREC) records[nrec++] = std::string(rec.str());
        }
        if (IDEBUG != 0 && nrec > 0) {
            int32_t iu = 0;
            if (open_pooled(iu, "CHANGVAR.RPT")) {
                for (int32_t r = 0; r < nrec; ++r) uwrite(iu, "(200A)", {records[r]});
                FILECLOSE(iu, 0);
            }
            failure_handled(Boundary::Optional);
        }

        if (tested == 0) {
            print_blank_record(IUNIT);
            print_text(IUNIT, " SMALL VARIANCES: DISABLED F TESTS FOR VARIANCE CHANGE");
            print_text(IUNIT, "");
            // The changes found so far stay in force: the result words say so too.
            if (NCHG > 0) {
                TSAYRES.NVCHG = NCHG < MAXITER ? NCHG : MAXITER;
                for (int32_t i = 1; i <= TSAYRES.NVCHG && i <= MAXVCHG; ++i)
                    TSAYRES.IVCHG(i) = C.IDIR(i) == 2 ? -C.IPT(i) : C.IPT(i);
            }
            return;
        }

        print_text(IUNIT, "");
        print_text(IUNIT, "***** ITERATIVE RESULTS OF TSAY TEST ***** ");
        print_text(IUNIT, "");
        print_text(IUNIT, "   REGION 1 VAR       REGION 2 VAR              F VAL       PROBABLITY");
        print_text(IUNIT, "");
        for (int32_t r = 0; r < nrec; ++r) {
            std::string line = records[r];
            line.resize(80, ' ');
            if (r + 1 == best_rec) line[0] = '*';
            print_text(IUNIT, line);
        }
        print_blank_record(IUNIT);
        FChar<80> note;
        note.blank();
        note.sub(1, 75) = "* DENOTES SMALLEST PROBABILITY VALUE WHICH IS     SIGNIFICANT AT ALPHA=XXXX";
        write_internal(note.sub(72, 75), "(F4.2)", {ALPHA});
        if (best_p > ALPHA) note.sub(47, 49) = "NOT";
        print_text(IUNIT, note.trim());

        if (!(ALPHA > best_p)) break;
        const int32_t point = best_t + 1;
        bool repeated = false;
        for (int32_t i = 1; i <= NCHG; ++i) repeated = repeated || C.IPT(i) == point;
        if (repeated || NCHG >= MAXVCHG) break;
        ++NCHG;
        C.IPT(NCHG) = point;
        C.PVAL(NCHG) = best_p;
        C.FVAL(NCHG) = best_f;
        C.IDIR(NCHG) = best_dir;
        const double scale = std::sqrt(best_f);
        for (int32_t t = 1; t <= best_t; ++t) {
            W(t) *= scale;
            E(t) *= scale;
        }
    }

    PRTVST(ALPHA, NCHG, C);
    if (NCHG > 0) {
        TSAYRES.NVCHG = NCHG < MAXITER ? NCHG : MAXITER;
        for (int32_t i = 1; i <= TSAYRES.NVCHG && i <= MAXVCHG; ++i)
            TSAYRES.IVCHG(i) = C.IDIR(i) == 2 ? -C.IPT(i) : C.IPT(i);
    }
}

void GOTSAY(int32_t& NSKIP, int32_t& NCHG) {
    Trace tr("GOTSAY");
    EQ2(1, eq2_site::VARIANCE_SAVE);
    const int32_t nob = DATSET.NOB;
    FVec<double> E(g_residual_copy.data(), nob);
    for (int32_t t = 1; t <= nob; ++t) E(t) = YW(t);

    const int32_t unit = RPTPAGE.IREPU;
    print_text(unit, " PLOT OF RESIDUALS BEFORE TSAY ");
    const int32_t year0 = DATSET.IYEAR0, period0 = DATSET.IPER0;
    {
        const int32_t nserie = DATSET.NSERIE;
        const FChar<22> name = DATSET.SERNAM(1);
        DATSET.NSERIE = 1;
        DATSET.SERNAM(1) = "PRE-TSAY";
        DATSET.IYEAR0 = PROP0(2);
        DATSET.IPER0 = PROP0(3);
        double ymin = 0.0, ymax = 0.0;
        int32_t iu = unit, istat = 0;
        PLTLINA({.KPLOT = PLOT_PLAIN, .Y = FVec<const double>(E.data(), nob), .LDY = nob, .NPTS = nob, .YMIN = ymin,
                 .YMAX = ymax, .NAMES = FVec<const FChar<22>>(&DATSET.SERNAM(1), 1), .IUNIT = iu, .LBUF = LINBUF,
                 .ISTAT = istat});
        DATSET.NSERIE = nserie;
        DATSET.SERNAM(1) = name;
    }

    for (int32_t t = 1; t <= nob; ++t) E(t) = YW(t);
    VarianceChanges changes;
    BJVARD(E, nob, NSKIP, RUNCTL.CLVAR, 10, NCHG, changes, TSAYRES.WEIGHT.view(), unit, DATSET.NSERIE);

    if (NCHG == 0) {
        for (int32_t t = 1; t <= nob; ++t) SIMWORK.DRAWS(t) = 1.0;
        TSAYRES.GLSFLAG = 0;
    } else {
        STO2(2, sto2_site::VARIANCE_RESTORE);
        EQ2(2, eq2_site::VARIANCE_RESTORE);
        DA2(2, da2_site::VARIANCE_RESTORE);
        TSAYRES.GLSFLAG = 1;
        const int32_t out = DATSET.NSERIE;
        if (IMMODEL.IM_ND(out) > 0 && IMMODEL.ICONST == 0) {
            IMMODEL.ICONST = 1;
            IMMODEL.CONVAL = start_in_output_units(static_cast<double>(0.1f));
        }
    }
    DATSET.IYEAR0 = year0;
    DATSET.IPER0 = period0;
}

}  // namespace qbx
