#include "report/forecast_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/notes.h"
#include "foundation/power_transform.h"
#include "foundation/trace.h"
#include "records/datset.h"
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
#include "runtime/exact_real.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t BLOCK_TABLE = 14;      // the forecast table with the model's limits
constexpr int32_t BLOCK_SIM_TABLE = 18;  // the same with the simulated limits beside them
constexpr int32_t SIM_HEADING_ROW = 419;
// With simulated limits the columns of the template's accuracy fields hold the model's
// (NOSIM) limits and point forecast: a retained value's actual, error and percent error stand
// after them, in three columns of their own headed in the heading row.
constexpr int32_t SIM_ACCURACY_FIRST = 84;
constexpr int32_t SIM_ACCURACY_WIDTH = 12;
constexpr std::string_view SIM_ACCURACY_HEADINGS[3] = {"ACTUAL", "ERROR", "% ERROR"};

constexpr double PERCENT_CLIP = 999.99;
const double PERCENT_LIMIT = single(999.99f);

// The table's copy of the simulated values the forecast stage took for the table now printed.
SimulatedValues SIMV;
// The model's symmetric limits and point forecast per period, as "REGLIM.TXT" holds them.
FArray<double, MAXNF> RLLOW;
FArray<double, MAXNF> RLUPP;
FArray<double, MAXNF> RLFC;
FChar<87> SUBLIN;  // a subtotal line
// The largest forecast or retained value of the table now printed: the reference magnitude of
// its values' three-digit test (table_real_text), so that a table in ordinary units prints its
// small entries (an error of 0.04, a lower limit near 0) in fixed form like the others, and a
// table in small units every entry in exponent form.
double TABLE_REFERENCE = 0.0;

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

// A value of the table (a forecast, a limit, an actual, an error or a total) in columns
// FIRST..LAST with its fixed-point descriptor FMT, or in exponent form in the same columns
// where the fixed form does not show the table's values (table_real_text with the table's
// reference): a table in small units reads as what it holds, not 0.00, and one in large units
// as numbers, not asterisks.
void put_value_at(int32_t first, int32_t last, std::string_view fmt, double v) {
    if (first < 1 || first > last || last > LINE_WIDTH) return;
    line().sub(first, last) = table_real_text(v, static_cast<std::size_t>(last - first + 1), fmt, TABLE_REFERENCE);
}

// The same in value field I of the report line, with the field's format.
void put_value(int32_t I, double v) {
    if (field_ok(I)) put_value_at(RPTFLD.FIRSTC(I), RPTFLD.LASTC(I), RPTFLD.FMTS(I).trim(), v);
}

// A value of the table with simulated limits, its field being columns FIRST..LAST with the
// descriptor FMT ("(F12.3)"). The fields of that table overlap their neighbours (the next
// field's first column, or the point forecast written over the NOSIM lower limit's first two),
// so a text that reached those columns lost its sign, its first digits or its last decimal
// ("-473510.070" read "473510.07", 426.489 read 426.48). The value goes whole into the
// columns no other field writes, KEEP_FIRST..KEEP_LAST, rounded to the decimals that showed
// there (FMT's less the columns lost at its end) or, where that text fills the columns, to
// fewer, so that a blank stays before it; else (small units, or too wide) in exponent form
// in those columns (table_real_text with the table's reference).
void put_sim_value(int32_t first, int32_t last, std::string_view fmt, double v, int32_t keep_first, int32_t keep_last) {
    if (first < 1 || first > last || last > LINE_WIDTH || keep_first < first || keep_last > last) return;
    line().sub(first, last) = std::string_view();
    const std::size_t point = fmt.find('.');
    // The decimals a reader saw of the field's own text (its last columns went to the next
    // field), now rounded rather than cut.
    const int32_t decimals = std::max<int32_t>(
        0, (point == std::string_view::npos ? 0 : std::atoi(std::string(fmt.substr(point + 1)).c_str())) -
               (last - keep_last));
    const std::string width = std::to_string(keep_last - keep_first + 1);
    for (int32_t d = decimals; d >= 0; --d) {
        const std::string narrow = "(F" + width + "." + std::to_string(d) + ")";
        const std::string text =
            table_real_text(v, static_cast<std::size_t>(keep_last - keep_first + 1), narrow, TABLE_REFERENCE);
        if (text.find('E') == std::string::npos || d == 0) {
            line().sub(keep_first, keep_last) = text;
            return;
        }
        // Fewer decimals help only a text that fills its columns; one in small units or one
        // too wide keeps the exponent form of the full decimals.
        std::string fixed(static_cast<std::size_t>(keep_last - keep_first + 1), ' ');
        write_internal(fixed.data(), fixed.size(), narrow, {v});
        if (fixed[0] == ' ' && fixed.find('*') == std::string::npos) {
            line().sub(keep_first, keep_last) = text;
            return;
        }
    }
}

// The same in the WIDTH columns from FIRST, blanking every column after the value.
void put_value_to_end(int32_t first, int32_t width, std::string_view fmt, double v) {
    if (first < 1 || first > LINE_WIDTH) return;
    line().sub(first, LINE_WIDTH) = std::string_view();
    put_value_at(first, std::min(first + width - 1, LINE_WIDTH), fmt, v);
}

// The columns of accuracy field I (6 actual, 7 error, 8 percent error) of a simulated table.
int32_t sim_accuracy_first(int32_t I) { return SIM_ACCURACY_FIRST + (I - 6) * SIM_ACCURACY_WIDTH; }
int32_t sim_accuracy_last(int32_t I) { return sim_accuracy_first(I) + SIM_ACCURACY_WIDTH - 1; }

void print(int32_t last) { uwrite(RPTPAGE.IREPU, "(200A)", {line().sub(1, last)}); }
void print_empty_lines() { uwrite(RPTPAGE.IREPU, "(/)", {}); }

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
    const std::string name = output_file_name("AC3");
    int32_t nac = 0;
    if (!whole_name_exists(name)) return 0;
    int32_t iu = 0;
    if (!open_if_possible(iu, name)) return 0;
    if (uread(iu, "(I12)", {nac}) != IO_OK) nac = 0;
    FILECLOSE(iu, 0);
    return nac;
}

// The percent error written to field 8 of a TOTAL line: 999.99 when the actual total vanishes
// (1e-13 for data near 100, carried by UNITS to the table's).
double total_percent(double errtot, double acttot, double units) {
    if (std::fabs(acttot) <= 1e-13 * units) return PERCENT_CLIP;
    const double p = errtot / acttot * 100.0;
    return std::fabs(p) >= PERCENT_LIMIT ? SIGN(PERCENT_CLIP, p) : p;
}

}  // namespace

ForecastTable::ForecastTable(const ForecastTableArgs& args) : ForecastTableArgs(args) {
    output_ = KSER == KOUT;
    simulation_wanted_ = SIMSET.simulated();
    // Never a period beyond the caller's arrays.
    nf_ = std::max(0, std::min({NF, MAXNF, static_cast<int32_t>(FC.size()), static_cast<int32_t>(FLO.size()),
                                static_cast<int32_t>(FUP.size())}));
    nret_ = std::max(0, std::min(NRET, static_cast<int32_t>(ACT.size())));
    for (int32_t j = 1; j <= nf_; ++j) fc_(j) = FC(j);
}

void ForecastTable::prepare(const SimulatedValues* SIM) {
    // The table's units: its largest forecast or retained value over 100, so that the bounds
    // on its values, errors and totals below (set for data near 100) take the same decisions
    // for the same data in any units; 1 when every figure is 0.
    double level = 0.0;
    for (int32_t j = 1; j <= nf_; ++j) level = std::fmax(level, std::fabs(fc_(j)));
    for (int32_t j = 1; j <= nret_; ++j) level = std::fmax(level, std::fabs(ACT(j)));
    units_ = level > 0.0 && std::isfinite(level) ? level / 100.0 : 1.0;
    TABLE_REFERENCE = level;
    SUBLIN.blank();
    sim_ = SIM != nullptr;
    if (sim_)
        for (int32_t k = 1; k <= 6; ++k)
            for (int32_t j = 1; j <= nf_ + 1; ++j) SIMV(j, k) = (*SIM)(j, k);
    // The NOSIM columns come from this call's "REGLIM.TXT" only: without it they stay empty.
    for (int32_t j = 1; j <= MAXNF; ++j) RLLOW(j) = RLUPP(j) = RLFC(j) = 0.0;
    reglim_ = sim_ && simulation_wanted_ && read_model_limits(nf_);
    nac_ = output_ ? autocorrelation_count() : 0;
}

bool ForecastTable::printing() const {
    const RunctlRecord& rc = RUNCTL;
    bool printing = KSER >= KOUT || rc.IPRFOX == 1;
    if (output_)
        printing = (KMET == 1 && rc.IPRFO1 == 1) || (KMET == 2 && rc.IPRFO2 == 1) || (KMET != 1 && KMET != 2);
    return printing && nf_ >= 1;
}

void ForecastTable::autocorrelation_notes() {
    if (!output_ || nac_ >= nf_ || DATSET.ISNU != 0) return;
    PRTNOTE(133, 2, 1);
    if (nac_ == 0) PRTNOTE(135, 2, 1);
}

// The history of the current week, month and quarter before the forecasts: going back from
// the last observation over the output series.
void ForecastTable::history_parts() {
    const int32_t nob = DATSET.NOB;
    for (int32_t t = nob; t >= 1; --t) {
        if (MOD(t, 7) == DATSET.IPER0 - 1) break;
        week_.history += DATVAL.X(t, KOUT);
    }
    int32_t m0 = 0, d0 = 0, y0 = 0;
    DAYTODAT(IDAY0 + nob, m0, d0, y0);
    for (int32_t t = nob; t >= 1; --t) {
        int32_t m = 0, d = 0, y = 0;
        DAYTODAT(IDAY0 + t, m, d, y);
        if (m != m0 || y != y0) break;
        month_.history += DATVAL.X(t, KOUT);
        if (d == 1) break;
    }
    for (int32_t t = nob; t >= 1; --t) {
        int32_t m = 0, d = 0, y = 0;
        DAYTODAT(IDAY0 + t, m, d, y);
        if ((m - 1) / 3 != (m0 - 1) / 3 || y != y0) break;
        quarter_.history += DATVAL.X(t, KOUT);
        if (d == 1 && (m - 1) % 3 == 0) break;
    }
}

// Prints a subtotal line: the forecasts since the last line of its kind, plus, at its first
// line, the history of the week, month or quarter in progress.
void ForecastTable::print_subtotal(Bucket& b) {
    SUBLIN.sub(1, 13) = b.label;
    double value = fctot_ - b.mark;
    if (b.history > 0.0) {
        value += b.history;
        b.history = 0.0;
    }
    write_internal(SUBLIN.sub(b.column, b.column + 12), "(1G13.6)", {value});
    b.mark = fctot_;
    print_empty_lines();
    uwrite(RPTPAGE.IREPU, "(200A)", {SUBLIN.sub(1, b.length)});
    print_empty_lines();
    SUBLIN.blank();
}

void ForecastTable::heading() {
    cursor_ = template_block_start(sim_ ? BLOCK_SIM_TABLE : BLOCK_TABLE);
    if (sim_ && simulation_wanted_ && output_) {
        // The confidence stays in the heading row for the later tables of the call.
        for (int32_t c : {23, 34, 56, 67}) write_internal(RPTTPL(SIM_HEADING_ROW).sub(c, c + 1), "(I2)", {ICONF});
    }
    TBLINES(2, 3, KMET, 1, cursor_);
    put(1, {ICONF});
    put(2, {ICONF});
    if (sim_accuracy()) {
        // The headings of the accuracy columns, right-aligned over their values.
        line().sub(82, sim_accuracy_last(8)) = std::string_view();
        for (int32_t i = 6; i <= 8; ++i) {
            const std::string_view h = SIM_ACCURACY_HEADINGS[i - 6];
            const int32_t last = sim_accuracy_last(i);
            line().sub(last - static_cast<int32_t>(h.size()) + 1, last) = h;
        }
        print(sim_accuracy_last(8));
    } else {
        print(80);
    }
    TBLINES(8, 0, KMET, 2, cursor_);

    // Before the rows.
    ibreak_ = std::max(CHOWRES.IBREAK, 1);  // 0 when no constancy test ran
    off0_ = ibreak_ + NDROPD - 1;
    buckets_ = ITRIGGER(SW_BUCKET) == 1 && output_ && IDAY0 >= 0;
    if (buckets_) history_parts();
    limits_ = KTYPE == 0 && NOLIM == 0;
}

void ForecastTable::build_row(int32_t j) {
    const DatsetRecord& d = DATSET;
    line().blank();
    SUBLIN.blank();
    // Time and date: the date takes the place of the time.
    const int32_t time = IORG + j + off0_;
    put(1, {time});
    int32_t y = 0, p = 0;
    OBSDATE(IORG + j + ibreak_ - 1, y, p);
    if (p == 0)
        put_at(3, 10, "(I8)", {y});
    else
        put_at(3, 10, RPTFLD.FMTS(2).trim(), {y, "/", p});
    line().sub(1, 2) = std::string_view();
    int32_t mo = 0, dd = 0, yr = 0;
    if (IDAY0 >= 0) {
        // Daily data: month/day/year with the year of the century, in the date field's
        // columns so that the lower limit after it leaves the year whole.
        line().blank();
        put_at(1, 4, "(I4)", {time});
        DAYTODAT(IDAY0 + time, mo, dd, yr);
        put_at(6, 13, "(I2.2,A1,I2.2,A1,I2.2)", {mo, "/", dd, "/", MOD(yr, 100)});
    }
    if (buckets_ && j > 1) {
        if (MOD(IORG + j, 7) == MOD(d.IPER0, 7)) print_subtotal(week_);
        if (dd == 1) print_subtotal(month_);
        if (dd == 1 && (mo - 1) % 3 == 0) print_subtotal(quarter_);
    }

    if (limits_) {
        if (!sim_) {
            put_value(3, FLO(j));
            put_value(4, FUP(j));
        } else {
            put_sim_value(16, 27, RPTFLD.FMTS(3).trim(), SIMV(j, 1), 16, 26);
            put_sim_value(27, 38, RPTFLD.FMTS(4).trim(), SIMV(j, 2), 27, 37);
            if (reglim_) {
                const double shift = RLFC(j) - SIMV(j, 4);
                line().sub(48, LINE_WIDTH) = std::string_view();
                put_sim_value(48, 59, "(F12.3)", RLLOW(j) - shift, 50, 58);
                line().sub(60, LINE_WIDTH) = std::string_view();
                put_sim_value(59, 70, "(F12.3)", RLUPP(j) - shift, 59, 69);
            }
        }
    }

    // The total adds the forecasts as the rows print them.
    fctot_ += fc_(j);

    if (!sim_) {
        put_value(5, fc_(j));
    } else {
        put_value(5, SIMV(j, 3));
        if (field_ok(5)) put_value_to_end(70, RPTFLD.LASTC(5) - RPTFLD.FIRSTC(5) + 1, RPTFLD.FMTS(5).trim(), SIMV(j, 4));
    }
    if (sim_) v3tot_ += SIMV(j, 3);

    if (j <= nret_ && KTYPE != 1) {
        acttot_ += ACT(j);
        double e = ACT(j) - fc_(j);
        abserr_ += std::fabs(e);
        if (std::fabs(e) <= 1e-4 * units_) e = 0.0;
        errtot_ += e;
        put_accuracy_value(6, ACT(j));
        put_accuracy_value(7, e);
        if (std::fabs(ACT(j)) <= 1e-11 * units_) {
            if (sim_accuracy())
                line().sub(sim_accuracy_first(8), sim_accuracy_last(8)) = std::string_view();
            else if (field_ok(8))
                line().sub(RPTFLD.FIRSTC(8), RPTFLD.LASTC(8)) = std::string_view();
            if (std::fabs(e) <= 0.1 * units_) put_accuracy(8, {0.0f});
        } else {
            double pe = e / ACT(j) * 100.0;
            ++npct_;
            if (std::fabs(pe) >= PERCENT_LIMIT) {
                pe = SIGN(PERCENT_CLIP, pe);
                line().sub(1, 1) = "*";
            } else {
                psum_ += std::fabs(pe) / nf_;
            }
            put_accuracy(8, {pe});
        }
    }
}

bool ForecastTable::sim_accuracy() const { return sim_ && nret_ > 0 && KTYPE != 1; }

void ForecastTable::put_accuracy(int32_t I, OutList items) {
    if (!sim_) {
        put(I, items);
        return;
    }
    put_at(sim_accuracy_first(I), sim_accuracy_last(I), "(F12.3)", items);
}

void ForecastTable::put_accuracy_value(int32_t I, double v) {
    if (!sim_) {
        put_value(I, v);
        return;
    }
    put_value_at(sim_accuracy_first(I), sim_accuracy_last(I), "(F12.3)", v);
}

void ForecastTable::print_row() { print(120); }

void ForecastTable::finish() {
    const DatsetRecord& d = DATSET;
    // TOTAL line.
    if (KTYPE == 0 && nf_ > 1) {
        line().sub(1, 80) = std::string_view();
        if (cursor_ >= 1 && cursor_ <= RPTTPL_ROWS) {
            uwrite(RPTPAGE.IREPU, "(200A)", {RPTTPL(cursor_).sub(1, 80)});
            line().sub(1, RPTTPL_WIDTH) = RPTTPL(cursor_).str();
        }
        // The variance of the total the forecast stage formed from the psi weights, whether
        // or not the safety-stock table ran (its cycles take theirs from the same routine,
        // its last cycle over the whole horizon is this figure), so that the limits allow
        // for the correlation of the errors of different periods and never collapse onto
        // the total.
        const double sd = std::sqrt(std::max(VARTOT, 0.0));
        const double lo = fctot_ - ZMULT * sd, hi = fctot_ + ZMULT * sd;
        if (NOLIM == 0) {
            if (!sim_) {
                // A transformed output's total has limits once its variance is on the
                // series' own scale (the report after the way back).
                const bool own_scale = !takes_power(IMMODEL.IM_PWR(KOUT, 1)) || (output_ && MULTI == 1);
                if (own_scale && field_ok(3) && field_ok(4)) {
                    put_value_to_end(RPTFLD.FIRSTC(3), 11, "(F11.1)", lo);
                    put_value_to_end(RPTFLD.FIRSTC(4), 11, "(F11.1)", hi);
                }
            } else if (field_ok(3) && field_ok(4)) {
                put_value_to_end(RPTFLD.FIRSTC(3), 11, "(F11.1)", SIMV(nf_ + 1, 1));
                put_value_to_end(RPTFLD.FIRSTC(4), 11, "(F11.1)", SIMV(nf_ + 1, 2));
            }
        }
        line().sub(47, 80) = std::string_view();
        line().sub(5, 9) = "TOTAL";
        if (!sim_) {
            if (field_ok(5)) put_value_to_end(RPTFLD.FIRSTC(5), 11, "(F11.1)", fctot_);
        } else {
            line().sub(50, 80) = std::string_view();
            if (field_ok(5)) put_value_to_end(RPTFLD.FIRSTC(5), 11, "(F11.1)", v3tot_);
            // The mean total stands in columns 74-85, beyond the 80 columns of the other
            // TOTAL lines: the line is printed through column 85, so that it shows whole
            // (80 columns would show its last seven columns only, "60" for 6063.0).
            put_value_at(74, 84, "(F11.1)", SIMV(nf_ + 1, 4));
            line().sub(85, 85) = std::string_view();
            uwrite(RPTPAGE.IREPU, "(200A)", {" ", line().sub(1, 85)});
        }
        if (nf_ <= nret_) {
            if (KMET == 1 && output_) {
                SUMF += std::fabs(fctot_);
                SUMA += std::fabs(acttot_);
            }
            put_value(6, acttot_);
            put_value(7, errtot_);
            if (std::fabs(fctot_) > 1e-13 * units_) put(8, {total_percent(errtot_, acttot_, units_)});
        }
        // A table with simulated limits printed its TOTAL line above; every other table
        // prints it here.
        if (!sim_)
            print(80);
        else
            line().sub(1, 120) = std::string_view();
        if (ITRIGGER(SW_POOL) == 1) PRTNOTE(139, 1, 1);
    }

    cursor_ += 2;
    if (cursor_ >= 1 && cursor_ <= RPTTPL_ROWS) uwrite(RPTPAGE.IREPU, "(200A)", {RPTTPL(cursor_).sub(1, 80)});
    print_empty_lines();

    // Accuracy over the retained values.
    if (nf_ == nret_) {
        line() = " MEAN ABSOLUTE PERCENT ERROR =              ";
        put_to_end(32, "(1F10.3)", {npct_ == 0 ? 0.0 : psum_});
        if (KMET == 1 && nret_ > 0 && output_ && d.ISNU > 0) {
            uwrite(RPTPAGE.IREPU, "(200A)", {"        ", line().sub(1, 81)});
            const double wmape = std::fabs(acttot_) > 1e-6 * units_ ? abserr_ / acttot_ * 100.0 : 0.0;
            if (std::fabs(acttot_) > 1e-5 * units_) {
                line() = " WEIGHTED MEAN ABSOLUTE PERCENT ERROR =  ";
                put_to_end(41, "(1F10.3)", {wmape});
                uwrite(RPTPAGE.IREPU, "(200A)", {"        ", line().sub(1, 81)});
            }
            double w = wmape, a = acttot_, f = fctot_;
            SUMMAPE(w, a, f);
            if (IER) return;
        }
        print_empty_lines();
    }
}

}  // namespace qbx
