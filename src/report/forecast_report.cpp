#include "report/forecast_report.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "earlier/critical_value_check.h"
#include "earlier/elasticity.h"
#include "forecast/critical_value.h"
#include "forecast/output_forecasts.h"
#include "forecast/safety_stock.h"
#include "foundation/build_flavour.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "report/report_template.h"
#include "report/summary_files.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SW_PALUNEK = 27;   // forecasts as computed: no small-value rule
constexpr int32_t SW_LIMITVAL = 35;  // critical-value test of the forecasts
constexpr int32_t SW_SATSUN = 54;    // no sales on Saturdays and Sundays
constexpr int32_t SW_BUCKET = 77;    // weekly, monthly and quarterly subtotals of daily forecasts
constexpr int32_t SW_POOL = 109;

constexpr int32_t BLOCK_TABLE = 14;      // the forecast table with the model's limits
constexpr int32_t BLOCK_SIM_TABLE = 18;  // the same with the simulated limits beside them
constexpr int32_t SIM_HEADING_ROW = 419;
constexpr int32_t LINE_WIDTH = 251;
constexpr int32_t PREDICTOR_ECHO = 99;  // the engine echoes the models of predictor series

constexpr double SMALL_VALUE = 1e-5;     // retained values nearer 0 are raised to it
constexpr double SMALL_RELATIVE = 1e-7;  // forecasts within this fraction of the largest are 0
constexpr double PERCENT_CLIP = 999.99;
const double PERCENT_LIMIT = single(999.99f);

// The simulated values per period (row NF + 1 describes the total over the horizon): 1 the
// lower and 2 the upper percentile, 3 the median or point value, 4 the point forecast, 5 and 6
// the extremes (read, not printed).
FArray2<double, MAXNF + 1, 6> SIMV;
// The model's symmetric limits and point forecast per period, as "REGLIM.TXT" holds them.
FArray<double, MAXNF> RLLOW;
FArray<double, MAXNF> RLUPP;
FArray<double, MAXNF> RLFC;
FChar<87> SUBLIN;  // a subtotal line

FChar<LINE_WIDTH>& line() { return RPTPAGE.LINE; }

bool field_ok(int32_t i) {
    const int32_t first = RPTFLD.FIRSTC(i), last = RPTFLD.LASTC(i);
    return first >= 1 && first <= last && last <= LINE_WIDTH;
}

// Writes the items into value field I of the report line with the field's format.
void put(int32_t I, OutList items) {
    if (!field_ok(I)) return;
    write_internal(line().sub(RPTFLD.FIRSTC(I), RPTFLD.LASTC(I)), RPTFLD.FMTS(I).trim(), items);
}

// Writes the items with FMT into columns FIRST..LAST of the report line.
void put_at(int32_t first, int32_t last, std::string_view fmt, OutList items) {
    if (first < 1 || first > last || last > LINE_WIDTH) return;
    write_internal(line().sub(first, last), fmt, items);
}

// Writes with FMT from column FIRST, blanking every column after the value.
void put_to_end(int32_t first, std::string_view fmt, OutList items) { put_at(first, LINE_WIDTH, fmt, items); }

void print(int32_t last) { uwrite(RPTPAGE.IREPU, "(200A)", {line().sub(1, last)}); }
void print_empty_lines() { uwrite(RPTPAGE.IREPU, "(/)", {}); }

// The simulated limits of "SIPLIM.TXT": NF + 1 groups of six records of one value each. False
// (the table keeps the model's limits) when the file is absent, shorter than that or holds a
// record that is not a number. Under positive forecasts the lower and upper limit, the middle
// value and the point forecast are raised to 0; under whole-number forecasts they become the
// nearest whole number, halves away from zero.
bool read_simulated_limits(int32_t nf) {
    if (!file_exists("SIPLIM.TXT") || RUNCTL.DOITAFLAG == PREDICTOR_ECHO) return false;
    int32_t iu = 0;
    if (!open_if_possible(iu, "SIPLIM.TXT")) return false;
    bool ok = true;
    FChar<200> rec;
    for (int32_t g = 1; g <= nf + 1 && ok; ++g) {
        for (int32_t k = 1; k <= 6 && ok; ++k) {
            double v = 0.0;
            ok = uread(iu, "(200A)", {rec}) == IO_OK && read_list_internal(rec.str(), {v}) == IO_OK &&
                 std::isfinite(v);
            SIMV(g, k) = v;
        }
    }
    FILECLOSE(iu, 0);
    if (!ok) return false;
    for (int32_t g = 1; g <= nf + 1; ++g) {
        for (int32_t k = 1; k <= 4; ++k) {
            double& v = SIMV(g, k);
            if (RUNCTL.IPOS == 1) v = std::max(0.0, v);
            if (RUNCTL.IINTEG == 1) v = nearest(v);
        }
    }
    return true;
}

// The model's limits of "REGLIM.TXT" for the NOSIM columns; false when it is absent or short.
bool read_model_limits(int32_t nf) {
    if (!file_exists("REGLIM.TXT")) return false;
    int32_t iu = 0;
    if (!open_if_possible(iu, "REGLIM.TXT")) return false;
    bool ok = true;
    for (int32_t j = 1; j <= nf && ok; ++j) {
        int32_t period = 0;
        ok = uread(iu, "(I4,3F25.10)", {period, RLLOW(j), RLUPP(j), RLFC(j)}) == IO_OK;
    }
    FILECLOSE(iu, 0);
    return ok;
}

// The count of residual autocorrelations in the output's ".AC3" file; 0 without one.
int32_t autocorrelation_count() {
    const int32_t n = std::clamp(DATSET.LCURNM, 0, 22);
    const std::string name = std::string(DATSET.CURNAM.str().substr(0, static_cast<std::size_t>(n))) + ".AC3";
    int32_t nac = 0;
    if (!file_exists(name)) return 0;
    int32_t iu = 0;
    if (!open_if_possible(iu, name)) return 0;
    if (uread(iu, "(I12)", {nac}) != IO_OK) nac = 0;
    FILECLOSE(iu, 0);
    return nac;
}

// One kind of subtotal line of daily forecasts: its label, the column of its value, the
// printed length, the forecast total at its last line and the history not yet counted.
struct Bucket {
    std::string_view label;
    int32_t column;
    int32_t length;
    double mark = 0.0;
    double history = 0.0;
};

// The history of the current week, month and quarter before the forecasts: going back from
// the last observation over the output series.
void history_parts(Bucket& week, Bucket& month, Bucket& quarter, int32_t KOUT) {
    const int32_t nob = DATSET.NOB;
    for (int32_t t = nob; t >= 1; --t) {
        if (MOD(t, 7) == DATSET.IPER0 - 1) break;
        week.history += DATVAL.X(t, KOUT);
    }
    int32_t m0 = 0, d0 = 0, y0 = 0;
    DAYTODAT(IDAY0 + nob, m0, d0, y0);
    for (int32_t t = nob; t >= 1; --t) {
        int32_t m = 0, d = 0, y = 0;
        DAYTODAT(IDAY0 + t, m, d, y);
        if (m != m0 || y != y0) break;
        month.history += DATVAL.X(t, KOUT);
        if (d == 1) break;
    }
    for (int32_t t = nob; t >= 1; --t) {
        int32_t m = 0, d = 0, y = 0;
        DAYTODAT(IDAY0 + t, m, d, y);
        if ((m - 1) / 3 != (m0 - 1) / 3 || y != y0) break;
        quarter.history += DATVAL.X(t, KOUT);
        if (d == 1 && (m - 1) % 3 == 0) break;
    }
}

// Prints a subtotal line: the forecasts since the last line of its kind, plus, at its first
// line, the history of the week, month or quarter in progress.
void print_subtotal(Bucket& b, double total) {
    SUBLIN.sub(1, 13) = b.label;
    double value = total - b.mark;
    if (b.history > 0.0) {
        value += b.history;
        b.history = 0.0;
    }
    write_internal(SUBLIN.sub(b.column, b.column + 12), "(1G13.6)", {value});
    b.mark = total;
    print_empty_lines();
    uwrite(RPTPAGE.IREPU, "(200A)", {SUBLIN.sub(1, b.length)});
    print_empty_lines();
    SUBLIN.blank();
}

// The percent error written to field 8 of a TOTAL line: 999.99 when the actual total vanishes.
double total_percent(double errtot, double acttot) {
    if (std::fabs(acttot) <= 1e-13) return PERCENT_CLIP;
    const double p = errtot / acttot * 100.0;
    return std::fabs(p) >= PERCENT_LIMIT ? SIGN(PERCENT_CLIP, p) : p;
}

}  // namespace

void PRTF(int32_t ICALL, int32_t KMET, int32_t IORG, int32_t NF, FVec<double> FC, FVec<double> FLO,
          FVec<double> FUP, int32_t NRET, FVec<double> ACT, int32_t ICONF, double ZMULT, int32_t& MULTI,
          double& VARTOT, int32_t KTYPE, int32_t KSER, int32_t KOUT, int32_t NOLIM, double& SUMF,
          double& SUMA) {
    Trace t("PRTF", 5, 8, "(I2.2,I2.2)", {ICALL, KSER});
    DatsetRecord& d = DATSET;
    RunctlRecord& rc = RUNCTL;
    const bool output = KSER == KOUT;
    // Under a power transform the output's report comes twice, both with the transform's
    // metric code: first in the transformed metric (call 4), then taken back to the series'
    // own (call 5). A critical value and an elasticity concern the series' own metric: a
    // log-scale forecast checked against a critical value in the series' units, or paired
    // with the run's own back-transformed one as base and promotion, gives a wrong record.
    constexpr int32_t CALL_TRANSFORMED = 4;
    const bool own_metric = output && !(KMET == 2 && ICALL == CALL_TRANSFORMED);
    if constexpr (flavour::kElasticityTable) {
        // The promotion elasticity of a one-period forecast of the output series, before the
        // report changes any forecast.
        if (own_metric && d.NF == 1 && d.ISNU == 0 && d.IWNU == 1 && NF >= 1 && FC.size() >= 1 &&
            file_exists("ELASTIC.KVP")) {
            ELA(FC(1));
            if (IER) return;
        }
    }
    const int32_t simcast = SIMSET.SIMCAST;
    // Never a period beyond the caller's arrays.
    const int32_t nf = std::max(
        0, std::min({NF, MAXNF, static_cast<int32_t>(FC.size()), static_cast<int32_t>(FLO.size()),
                     static_cast<int32_t>(FUP.size())}));
    const int32_t nret = std::max(0, std::min(NRET, static_cast<int32_t>(ACT.size())));

    // Preparation. The variance behind the TOTAL limits falls back to the one-step residual
    // variance (a variance, so that its square root is a standard deviation).
    if (NF == 1 || std::fabs(VARTOT) <= 1e-6) VARTOT = RSQOUT.VARRES;
    SUBLIN.blank();
    const bool sim = nf >= 1 && read_simulated_limits(nf);
    // The NOSIM columns come from this call's "REGLIM.TXT" only: without it they stay empty.
    for (int32_t j = 1; j <= MAXNF; ++j) RLLOW(j) = RLUPP(j) = RLFC(j) = 0.0;
    const bool reglim = sim && simcast == 1 && read_model_limits(nf);
    rc.IPRFOR = 1;
    int32_t nac = output ? autocorrelation_count() : 0;
    for (int32_t j = 1; j <= nret; ++j)
        if (std::fabs(ACT(j)) < SMALL_VALUE) ACT(j) = SMALL_VALUE;

    bool printing = KSER >= KOUT || rc.IPRFOX == 1;
    if (output) printing = (KMET == 1 && rc.IPRFO1 == 1) || (KMET == 2 && rc.IPRFO2 == 1) || (KMET != 1 && KMET != 2);
    if (printing && nf >= 1) {
        double sdtot = 0.0;
        if (output) {
            if (nac < nf && d.ISNU == 0) {
                PRTNOTE(133, 2, 1);
                if (nac == 0) PRTNOTE(135, 2, 1);
            }
            if (IMMODEL.IM_ND(KOUT) <= 2) {
                SAF(KOUT, nac, sdtot);
                if (IER) return;
            }
        }

        // Heading.
        int32_t cursor = template_block_start(sim ? BLOCK_SIM_TABLE : BLOCK_TABLE);
        if (sim && simcast == 1 && output) {
            // The confidence stays in the heading row for the later tables of the call.
            for (int32_t c : {23, 34, 56, 67}) write_internal(RPTTPL(SIM_HEADING_ROW).sub(c, c + 1), "(I2)", {ICONF});
        }
        TBLINES(2, 3, KMET, 1, cursor);
        put(1, {ICONF});
        put(2, {ICONF});
        print(80);
        TBLINES(8, 0, KMET, 2, cursor);

        // Before the rows.
        if (nf == 1) MULTI = 0;
        if (rc.INTERM == 0 && PROP0(1) != 0) {
            d.IPERD = PROP0(1);
            d.IYEAR0 = PROP0(2);
            d.IPER0 = PROP0(3);
        }
        const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);  // 0 when no constancy test ran
        const int32_t off0 = ibreak + NDROPD - 1;
        Bucket week{"*  WEEKLY    ", 34, 53};
        Bucket month{"** MONTHLY   ", 48, 67};
        Bucket quarter{"***QUARTERLY ", 68, 87};
        const bool buckets = ITRIGGER(SW_BUCKET) == 1 && output && IDAY0 >= 0;
        if (buckets) history_parts(week, month, quarter, KOUT);
        const bool weekends = d.IPERD == 7 && ITRIGGER(SW_SATSUN) == 1 && output;
        const bool limits = KTYPE == 0 && NOLIM == 0;

        // Forecasts this small beside the horizon's largest forecast print as 0, and upper
        // limits beside the largest upper limit: a bound relative to the values (1e-5 for values
        // near 100), so that data in any units keep their forecasts, and wide limits never
        // zero a forecast.
        double level = 0.0, level_up = 0.0;
        for (int32_t j = 1; j <= nf; ++j) {
            level = std::max(level, std::fabs(FC(j)));
            level_up = std::max(level_up, std::fabs(FUP(j)));
        }
        const double small = SMALL_RELATIVE * level, small_up = SMALL_RELATIVE * level_up;

        double fctot = 0.0, v3tot = 0.0, acttot = 0.0, errtot = 0.0, abserr = 0.0, psum = 0.0;
        int32_t npct = 0;
        for (int32_t j = 1; j <= nf; ++j) {
            line().blank();
            SUBLIN.blank();
            if (ITRIGGER(SW_PALUNEK) != 1) {
                if (std::fabs(FC(j)) <= small) {
                    FC(j) = 0.0;
                    // The simulated point forecast, which replaces the caller's, too.
                    if (sim) SIMV(j, 3) = SIMV(j, 4) = 0.0;
                }
                if (std::fabs(FUP(j)) <= small_up) FUP(j) = 0.0;
            }
            // Time and date: the date takes the place of the time.
            const int32_t time = IORG + j + off0;
            put(1, {time});
            int32_t y = 0, p = 0;
            OBSDATE(IORG + j + ibreak - 1, y, p);
            if (p == 0)
                put_at(3, 10, "(I8)", {y});
            else
                put_at(3, 10, RPTFLD.FMTS(2).trim(), {y, "/", p});
            line().sub(1, 2) = std::string_view();
            int32_t mo = 0, dd = 0, yr = 0;
            if (IDAY0 >= 0) {
                // Daily data: month/day/year with the year of the century, in the date
                // field's columns so that the lower limit after it leaves the year whole.
                line().blank();
                put_at(1, 4, "(I4)", {time});
                DAYTODAT(IDAY0 + time, mo, dd, yr);
                put_at(6, 13, "(I2.2,A1,I2.2,A1,I2.2)", {mo, "/", dd, "/", MOD(yr, 100)});
            }
            if (buckets && j > 1) {
                if (MOD(IORG + j, 7) == MOD(d.IPER0, 7)) print_subtotal(week, fctot);
                if (dd == 1) print_subtotal(month, fctot);
                if (dd == 1 && (mo - 1) % 3 == 0) print_subtotal(quarter, fctot);
            }

            if (limits) {
                if (!sim) {
                    put(3, {FLO(j)});
                    put(4, {FUP(j)});
                } else {
                    put_at(16, 27, RPTFLD.FMTS(3).trim(), {SIMV(j, 1)});
                    put_at(27, 38, RPTFLD.FMTS(4).trim(), {SIMV(j, 2)});
                    if (reglim) {
                        const double shift = RLFC(j) - SIMV(j, 4);
                        put_to_end(48, "(F12.3)", {RLLOW(j) - shift});
                        put_to_end(59, "(F12.3)", {RLUPP(j) - shift});
                    }
                    FLO(j) = SIMV(j, 1);
                    FUP(j) = SIMV(j, 2);
                }
            }

            if (weekends) {
                // The period's weekday counts from the origin of this table.
                const int32_t s = IDAY0 + NDROPD + IORG + ibreak - 1 + j;
                if (MOD(s, 7) == 0 || MOD(s, 7) == 1) {
                    FC(j) = 0.0;
                    // The simulated point forecast, which replaces the caller's, too.
                    if (sim) SIMV(j, 3) = SIMV(j, 4) = 0.0;
                    if (j <= nret) ACT(j) = 0.0;
                }
            }
            // The total adds the forecasts as the rows print them (after the weekend rule).
            fctot += FC(j);

            if (!sim) {
                put(5, {FC(j)});
            } else {
                put(5, {SIMV(j, 3)});
                if (field_ok(5)) put_to_end(70, RPTFLD.FMTS(5).trim(), {SIMV(j, 4)});
            }
            if (sim) v3tot += SIMV(j, 3);

            if (j <= nret && KTYPE != 1) {
                acttot += ACT(j);
                double e = ACT(j) - FC(j);
                abserr += std::fabs(e);
                if (std::fabs(e) <= 1e-4) e = 0.0;
                errtot += e;
                put(6, {ACT(j)});
                put(7, {e});
                if (std::fabs(ACT(j)) <= 1e-11) {
                    if (field_ok(8)) line().sub(RPTFLD.FIRSTC(8), RPTFLD.LASTC(8)) = std::string_view();
                    if (std::fabs(e) <= 0.1) put(8, {0.0f});
                } else {
                    double pe = e / ACT(j) * 100.0;
                    ++npct;
                    if (std::fabs(pe) >= PERCENT_LIMIT) {
                        pe = SIGN(PERCENT_CLIP, pe);
                        line().sub(1, 1) = "*";
                    } else {
                        psum += std::fabs(pe) / nf;
                    }
                    put(8, {pe});
                }
            }

            if constexpr (flavour::kCriticalValueCheckOfCopy) {
                // The copied request, checked with the limits as the row holds them (the
                // simulated ones when the simulation left them).
                if (own_metric && file_exists("LIMITVAL.XXX")) LIMCHK(FC(j), FUP(j), IORG + j, off0, ZMULT);
            } else if (ITRIGGER(SW_LIMITVAL) == 1 && own_metric && simcast == 0) {
                LIM(FC(j), FUP(j), IORG + j, off0, ZMULT);
                if (IER) return;
            }
            if (simcast == 1 && output && d.ISNU != 0 && field_ok(8)) {
                const int32_t c = RPTFLD.LASTC(8) + 5;
                put_at(c, c + 11, "(A)", {"NOSIM LIMITS"});
            }
            print(120);
        }

        // TOTAL line.
        if (KTYPE == 0 && nf > 1) {
            line().sub(1, 80) = std::string_view();
            if (cursor >= 1 && cursor <= RPTTPL_ROWS) {
                uwrite(RPTPAGE.IREPU, "(200A)", {RPTTPL(cursor).sub(1, 80)});
                line().sub(1, RPTTPL_WIDTH) = RPTTPL(cursor).str();
            }
            const double sd = nac != 0 ? sdtot : std::sqrt(std::max(VARTOT, 0.0));
            const double lo = fctot - ZMULT * sd, hi = fctot + ZMULT * sd;
            if (NOLIM == 0) {
                if (!sim) {
                    if (std::fabs(IMMODEL.IM_PWR(KOUT, 1) - 1.0) <= 1e-6 && field_ok(3) && field_ok(4)) {
                        put_to_end(RPTFLD.FIRSTC(3), "(F11.1)", {lo});
                        put_to_end(RPTFLD.FIRSTC(4), "(F11.1)", {hi});
                    }
                } else if (field_ok(3) && field_ok(4)) {
                    put_to_end(RPTFLD.FIRSTC(3), "(F11.1)", {SIMV(nf + 1, 1)});
                    put_to_end(RPTFLD.FIRSTC(4), "(F11.1)", {SIMV(nf + 1, 2)});
                }
            }
            line().sub(47, 80) = std::string_view();
            line().sub(5, 9) = "TOTAL";
            if (!sim) {
                if (field_ok(5)) put_to_end(RPTFLD.FIRSTC(5), "(F11.1)", {fctot});
            } else {
                line().sub(50, 80) = std::string_view();
                if (field_ok(5)) put_to_end(RPTFLD.FIRSTC(5), "(F11.1)", {v3tot});
                put_at(74, 85, "(F11.1)", {SIMV(nf + 1, 4)});
                uwrite(RPTPAGE.IREPU, "(200A)", {" ", line().sub(1, 80)});
            }
            if (nf <= nret) {
                if (KMET == 1 && output) {
                    SUMF += std::fabs(fctot);
                    SUMA += std::fabs(acttot);
                }
                put(6, {acttot});
                put(7, {errtot});
                if (std::fabs(fctot) > 1e-13) put(8, {total_percent(errtot, acttot)});
            }
            // A table with simulated limits printed its TOTAL line above; every other table
            // prints it here.
            if (!sim)
                print(80);
            else
                line().sub(1, 120) = std::string_view();
            if (ITRIGGER(SW_POOL) == 1) PRTNOTE(139, 1, 1);
        }

        cursor += 2;
        if (cursor >= 1 && cursor <= RPTTPL_ROWS) uwrite(RPTPAGE.IREPU, "(200A)", {RPTTPL(cursor).sub(1, 80)});
        print_empty_lines();

        // Accuracy over the retained values.
        if (nf == nret) {
            line() = " MEAN ABSOLUTE PERCENT ERROR =              ";
            put_to_end(32, "(1F10.3)", {npct == 0 ? 0.0 : psum});
            if (KMET == 1 && nret > 0 && output && d.ISNU > 0) {
                uwrite(RPTPAGE.IREPU, "(200A)", {"        ", line().sub(1, 81)});
                const double wmape = std::fabs(acttot) > 1e-6 ? abserr / acttot * 100.0 : 0.0;
                if (std::fabs(acttot) > 1e-5) {
                    line() = " WEIGHTED MEAN ABSOLUTE PERCENT ERROR =  ";
                    put_to_end(41, "(1F10.3)", {wmape});
                    uwrite(RPTPAGE.IREPU, "(200A)", {"        ", line().sub(1, 81)});
                }
                double w = wmape, a = acttot, f = fctot;
                SUMMAPE(w, a, f);
                if (IER) return;
            }
            print_empty_lines();
        }
    }

    // The simulated point forecasts replace the caller's.
    if (sim)
        for (int32_t j = 1; j <= nf; ++j) FC(j) = SIMV(j, 4);
}

}  // namespace qbx
