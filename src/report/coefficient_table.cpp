#include "report/coefficient_table.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "foundation/build_flavour.h"
#include "foundation/dates.h"
#include "foundation/distributions.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "report/model_section.h"
#include "report/report_template.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr std::string_view HEADER = "VARIABLE NAME,LAG,COEFFICIENT,STD ERR,P VALUE,T VALUE";
constexpr double T_CAP = 10000.0;                            // a T value above this ...
constexpr double T_CAPPED = static_cast<double>(9999.99f);   // ... shows as this
constexpr int32_t RECORD = 80;                               // width of the printed template rows

using namespace model_block;

// The six value positions of the table (1 parameter number, 2 factor number, 3 lag,
// 4 coefficient, 5 standard error, 6 P value) as the template's field rows give them.
struct Table {
    int32_t unit = 0;
    int32_t base = 0;
    int32_t first[7] = {};
    int32_t last[7] = {};
    FChar<20> fmt[7];
};

void load_row(int32_t row) {
    RPTPAGE.LINE.blank();
    if (row >= 1 && row <= RPTTPL_ROWS) RPTPAGE.LINE.sub(1, RPTTPL_WIDTH) = RPTTPL(row).str();
}

std::string_view line_to(int32_t n) {
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(RPTPAGE.LINE.size()));
    return RPTPAGE.LINE.str().substr(0, static_cast<std::size_t>(n));
}

void print(const Table& t, std::string_view a, std::string_view b = {}) { uwrite(t.unit, "(200A)", {a, b}); }

bool field_ok(const Table& t, int i) {
    return t.first[i] >= 1 && t.last[i] >= t.first[i] && t.last[i] <= static_cast<int32_t>(RPTPAGE.LINE.size());
}

// Value V into value position I of LINE with the position's format.
void put(const Table& t, int i, OutItem v) {
    if (field_ok(t, i)) write_internal(RPTPAGE.LINE.sub(t.first[i], t.last[i]), t.fmt[i].trim(), {v});
}

// "NA" for the P value of a parameter without a standard error, and no T value: the record
// is LINE up to the P value's column and the T value's place blank.
void print_without_t(const Table& t) {
    if (field_ok(t, 6)) RPTPAGE.LINE.sub(t.first[6], t.last[6]) = "NA";
    print(t, line_to(t.first[6] + 1), "         ");
}

// Standard error, P value and T value of an estimate into LINE; the record is LINE up to the
// P value's last column with the T value in "(F9.2)" after it. A parameter no estimation
// produced gets no standard error, "NA" for its P value and no T value.
void print_estimate(const Table& t, double value, double se) {
    if (no_standard_error(se)) {
        print_without_t(t);
        return;
    }
    put(t, 5, se);
    double tv = value / se;
    const int32_t df = DATSET.NOB - RSQOUT.NPMOD;
    put(t, 6, df <= 0 ? P_NONE : FPROBU(tv * tv, 1.0, static_cast<double>(df)));
    if (tv > T_CAP) tv = T_CAPPED;
    // Below -9999.99 the F9.2 field is full to its first column, against the P value, or
    // overflows to asterisks: a reader that splits the record at blanks would lose both the
    // T value and the standard error. It is capped as a positive one is.
    if (tv < -T_CAPPED) tv = -T_CAPPED;
    FChar<9> text;
    write_internal(text, "(F9.2)", {tv});
    print(t, line_to(t.last[6]), text.str());
}

// The 40-character label of an intervention input: the name's first eight characters, the
// date of the event at position n (name characters 4-8), four blanks and the kind word. The
// date is year and period ("2000/ 12"); the position itself for annual data or a date that
// does not fit; blank for weekly data.
std::string intervention_label(std::string_view name) {
    FChar<40> label;
    label.blank();
    label.sub(1, 8) = name.substr(0, 8);
    int32_t n = 0;
    if (name.size() >= 8 && read_internal(name.substr(3, 5), "(I5)", {n}) == IO_OK && DATSET.IPERD != 52) {
        int32_t y = 0, p = 0;
        OBSDATX(DATSET.IYEAR0, DATSET.IPER0, DATSET.IPERD, n, y, p);
        if (DATSET.IPERD == 1 || y >= 10000 || p >= 10000)
            write_internal(label.sub(13, 17), "(I5)", {n});
        else
            write_internal(label.sub(10, 17), "(I4,A,I3)", {y, "/", p});
    }
    label.sub(22, 26) = kind_word(name.size() > 2 ? name[2] : ' ');
    return label.string();
}

// The heading of input K: a blank row, "INPUT SERIES X" with its number and name (or its
// intervention label), a blank row, and the bare "Lambda Value" row of a transformed input,
// which its lambda record then replaces.
void input_heading(const Table& t, const ImmodelRecord& M, int32_t k, int32_t numcol) {
    std::string_view name = SERNAM2(k).str();
    if (trim_right(name).empty()) name = DATSET.SERNAM(k).str();
    load_row(t.base + R_IN_BLANK);
    print(t, line_to(RECORD));
    load_row(t.base + R_IN_HEAD);
    int32_t c0;
    if (k < 10) {
        write_internal(RPTPAGE.LINE.sub(numcol, numcol), "(I1)", {k});
        c0 = numcol + 3;
    } else {
        write_internal(RPTPAGE.LINE.sub(numcol, numcol + 2), "(I3)", {k});
        c0 = numcol + 4;
    }
    if (intervention_name(name)) {
        RPTPAGE.LINE.sub(numcol + 3, numcol + 3) = "";
        RPTPAGE.LINE.sub(numcol + 4, numcol + 43) = intervention_label(name);
    } else {
        RPTPAGE.LINE.sub(c0, c0 + 21) = name.substr(0, 22);
    }
    print(t, line_to(RECORD));
    load_row(t.base + R_IN_BLANK2);
    print(t, line_to(RECORD));
    if (takes_power(M.IM_PWR(k, 1))) {
        load_row(t.base + R_IN_LAMBDA);
        print(t, line_to(RECORD));
    }
}

// "TWEXO.KVP" silences the table in this build (the earlier build writes regardless).
bool table_silenced() {
    if constexpr (flavour::kTwexoSilencesCoefficientTable) return file_exists("TWEXO.KVP");
    return false;
}

// The template's model block, where the table's layout starts; 0 (not filled) leaves no layout
// to write with.
constexpr int32_t MODEL_BLOCK = 5;

// The switches, run kind, mode and slot count under which the table is written.
bool table_wanted(int32_t NSER) {
    if (ITRIGGER(SW_NOAUX) != 0 || ITRIGGER(SW_NOCSV) != 0 || ITRIGGER(SW_MUTE) != 0) return false;
    if (RUNCTL.IDEFRUN != 0 || RUNCTL.DOITAFLAG != 0 || MODE > 4) return false;
    if (NSER < 1 || NSER > MAXSLOT) return false;
    return template_block_start(MODEL_BLOCK) > 0;
}

}  // namespace

bool coefficient_table_writes(int32_t NSER) { return !table_silenced() && table_wanted(NSER); }

void PRTMOZ(int32_t KODE, int32_t NSER, const ImmodelRecord& M, int32_t) {
    if (table_silenced()) return;
    Trace trace("PRTMOZ");
    if (!table_wanted(NSER)) return;
    Table t;
    t.base = template_block_start(MODEL_BLOCK);

    if (!open_keeping_error(t.unit, "EQUATION.CSV")) return;
    const int32_t report_unit = RPTPAGE.IREPU;
    RPTPAGE.IREPU = t.unit;  // the template's heading rows print into the file
    FChar<RECORD> header;
    header = HEADER;
    print(t, header.str());

    // The heading rows; the row after them stays in LINE (the output's "Lambda Value" row, or
    // without the estimation details a blank row).
    int32_t cursor = t.base;
    if (RUNCTL.IPRES2 != 0)
        TBLINES(6, 7, 0, 4, cursor);
    else
        TBLINES(6, 6, 0, 1, cursor);
    for (int i = 1; i <= 6; ++i) {
        t.first[i] = RPTFLD.FIRSTC(i);
        t.last[i] = RPTFLD.LASTC(i);
        t.fmt[i] = RPTFLD.FMTS(i);
    }

    int32_t npar = 0;     // parameter number over the whole table, the constant first
    int32_t nfactor = 0;  // factor number over the whole table
    int32_t numcol = 17;  // column of an input's number in its heading
    for (int32_t step = 0; step < NSER; ++step) {
        const int32_t k = step == 0 ? NSER : step;
        const bool output = k == NSER;
        if (!output) {
            if (k == 1) {
                int32_t first = 0, last = 0;
                FChar<20> fmt;
                load_row(t.base + R_IN_FIELD);
                if (read_internal(RPTPAGE.LINE.str(), "(I2,1X,I2,1X,A)", {first, last, fmt}) == IO_OK &&
                    first >= 1 && first <= 60)
                    numcol = first;
            }
            input_heading(t, M, k, numcol);
        }

        // A transformed series' power replaces the record written last.
        if (takes_power(M.IM_PWR(k, 1))) {
            put(t, 4, M.IM_PWR(k, 1));
            io_backspace(t.unit);
            print(t, line_to(RECORD));
        }
        load_row(t.base + (output ? R_DIFF : R_IN_DIFF));
        const int32_t nd = std::clamp<int32_t>(M.IM_ND(k), 0, MAXDIF);
        for (int32_t j = 1; j <= nd; ++j) {
            put(t, 3, M.IM_DLAG(j, k));
            print(t, line_to(RECORD));
        }

        if (output && M.ICONST == 1) {
            load_row(t.base + R_CONST);
            put(t, 1, ++npar);
            put(t, 4, M.CONVAL);
            if (KODE != 0) {
                print(t, line_to(t.last[4]));
            } else if (constant_without_se(M.CONSE) && !no_standard_error(M.CONSE)) {
                // No T value without a standard error: "NA" for the P value, no T value.
                put(t, 5, M.CONSE);
                print_without_t(t);
            } else {
                print_estimate(t, M.CONVAL, M.CONSE);
            }
        }

        // Denominator factors, then numerator factors.
        const int32_t nden = std::clamp<int32_t>(M.IM_NF(1, k), 0, MAXFAC);
        const int32_t nnum = std::clamp<int32_t>(M.IM_NF(2, k), 0, MAXFAC - nden);
        int32_t pos = 0;
        for (int32_t kind = 1; kind <= 2; ++kind) {
            const int32_t row = t.base + (output ? (kind == 1 ? R_AR : R_MA) : (kind == 1 ? R_DELTA : R_OMEGA));
            const bool reduce = kind == 2 || nden == 0;
            for (int32_t fi = 1; fi <= (kind == 1 ? nden : nnum); ++fi) {
                const int32_t fidx = kind == 1 ? fi : nden + fi;
                const int32_t ncoef = std::clamp<int32_t>(M.IM_NPF(fidx, k), 0, MAXNP - pos);
                load_row(row);
                put(t, 2, ++nfactor);
                for (int32_t c = 1; c <= ncoef; ++c) {
                    ++pos;
                    int32_t lag = M.IM_LAG(pos, k);
                    if (reduce) lag -= M.IM_LEAD(k);
                    put(t, 1, ++npar);
                    put(t, 3, lag);
                    put(t, 4, M.IM_PAR(pos, k));
                    if (KODE == 0)
                        print_estimate(t, M.IM_PAR(pos, k), M.IM_SE(pos, k));
                    else
                        print(t, line_to(t.last[4]));
                    // The label text on a factor's first record only; its number on all.
                    if (t.last[1] + 1 <= t.first[2] - 1) RPTPAGE.LINE.sub(t.last[1] + 1, t.first[2] - 1) = "";
                }
            }
        }
    }

    load_row(t.base + R_END);
    print(t, line_to(RECORD));
    FILECLOSE(t.unit, 0);
    RPTPAGE.IREPU = report_unit;
}

}  // namespace qbx
