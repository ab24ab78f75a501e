#include "report/model_section.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/dates.h"
#include "foundation/distributions.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/interval_series.h"
#include "report/equation.h"
#include "report/html_text.h"
#include "report/page.h"
#include "report/report_template.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

namespace {

// Limits of the printed T and P values; single-precision values widened to double where they
// decide a result.
constexpr double T_CAP = 100.0;                            // a T value above this is capped:
constexpr double T_CAP_COEF = static_cast<double>(99.99f);     // for a coefficient
constexpr double T_CAP_CONST = static_cast<double>(9999.99f);  // for the constant
constexpr double P_NA = static_cast<double>(999.99f);      // a P value from here on prints NA
constexpr double CONSE_NONE = 2.0;  // a constant's SE this many times its floor or less: no T

using namespace model_block;

// The six value positions of the table: 1 parameter number, 2 factor number, 3 lag,
// 4 value, 5 standard error, 6 P value.
struct Fields {
    int32_t first[7] = {};
    int32_t last[7] = {};
    FChar<20> fmt[7];
};

// State of one call: what the printing steps share.
struct Printer {
    int32_t unit = 0;
    int32_t base = 0;  // first row of the model block
    bool html = false;
    int32_t npmod = 0;  // the model's parameter count, for the degrees of freedom of its P values
    Fields f;
};

void load_row(int32_t row) {
    if (row >= 1 && row <= RPTTPL_ROWS)
        RPTPAGE.LINE.sub(1, RPTTPL_WIDTH) = RPTTPL(row).str();
    else
        RPTPAGE.LINE.sub(1, RPTTPL_WIDTH) = std::string_view();
}

void print(const Printer& p, std::string_view text) { uwrite(p.unit, "(200A)", {text}); }

void print2(const Printer& p, std::string_view a, std::string_view b) {
    uwrite(p.unit, "(200A)", {a, b});
}

// LINE(1:n), n clipped to the line.
std::string_view line_to(int32_t n) {
    n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(RPTPAGE.LINE.size()));
    return RPTPAGE.LINE.str().substr(0, static_cast<std::size_t>(n));
}

bool field_ok(const Fields& f, int i) {
    return f.first[i] >= 1 && f.last[i] >= f.first[i] &&
           f.last[i] <= static_cast<int32_t>(RPTPAGE.LINE.size());
}

// Writes value v into value position i of LINE with the position's record format.
void put(const Fields& f, int i, OutItem v) {
    if (!field_ok(f, i)) return;
    write_internal(RPTPAGE.LINE.sub(f.first[i], f.last[i]), f.fmt[i].trim(), {v});
}

// "NA" at the start of value position i, the rest of the position blank.
void put_na(const Fields& f, int i) {
    if (!field_ok(f, i)) return;
    RPTPAGE.LINE.sub(f.first[i], f.last[i]) = "NA";
}

// Whether columns first..last of text (1-based, clipped to the text) hold a character that
// HTML escaping replaces.
bool has_markup(std::string_view text, int32_t first, int32_t last) {
    const int32_t n = static_cast<int32_t>(text.size());
    for (int32_t i = std::max(first, 1); i <= std::min(last, n); ++i) {
        const char c = text[static_cast<std::size_t>(i - 1)];
        if (c == '&' || c == '<' || c == '>' || c == '"') return true;
    }
    return false;
}

// True when the report unit is an HTML page, where names from outside are escaped.
bool unit_is_html(int32_t unit) {
    const std::string name = io_unit_name(unit);
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ext == ".HTM";
}

// Whether the table prints, from the stage marker: the necessity loop (30-39, with
// necessity testing on), the later stages' 141-180 and the calendar estimations 451-460
// print nothing; site 2 always prints.
int32_t print_decision(int32_t step, int32_t isite) {
    int32_t p = 1;
    if (step <= 140) {
        if (step >= 30 && step <= 39 && RUNCTL.INEC == 1) p = 0;
    } else if (step <= 180) {
        p = 0;
    } else if (step <= 450) {
        p = 1;
    } else if (step <= 460) {
        p = 0;
    }
    if (isite == prm_site::ALWAYS_PRINTED) p = 1;
    return p;
}

}  // namespace

double t_square_p_value(double tt, int32_t df) {
    // The models a run prints one after another share most of their coefficients, so the same
    // P values come back: they are kept in a small table by the exact bits of tt and the degrees
    // of freedom, a later value taking the place of an earlier one with the same slot.
    constexpr int SLOT_BITS = 9;
    struct Kept {
        uint64_t bits = 0;
        int32_t df = 0;  // 0: an empty slot
        double p = 0.0;
    };
    static Kept kept[1 << SLOT_BITS];
    // Without degrees of freedom FPROBU reports an error, on every call.
    if (df < 1) return FPROBU(tt, 1.0, static_cast<double>(df));
    uint64_t bits = 0;
    std::memcpy(&bits, &tt, sizeof bits);
    const uint64_t mixed = (bits ^ static_cast<uint64_t>(static_cast<uint32_t>(df))) * 0x9E3779B97F4A7C15ull;
    Kept& slot = kept[mixed >> (64 - SLOT_BITS)];
    if (slot.df == df && slot.bits == bits) return slot.p;
    slot = Kept{bits, df, FPROBU(tt, 1.0, static_cast<double>(df))};
    return slot.p;
}

namespace {

// The T value text of a table row: the value in "(F9.2)".
void t_text(FChar<9>& tbuf, double t) { write_internal(tbuf, "(F9.2)", {t}); }

// P value, standard error and T value of an estimated coefficient (or the constant) into
// LINE, then the row printed with the T value after the P value's column. A coefficient no
// estimation produced gets no standard error and "NA" for its P and T values.
void print_estimate(const Printer& p, double value, double se, double tcap, bool reverse) {
    const Fields& f = p.f;
    if (no_standard_error(se)) {
        put_na(f, 6);
        print2(p, line_to(f.last[6]), "       NA");
        return;
    }
    put(f, 5, se);
    double t = value / se;
    const int32_t df = DATSET.NOB - p.npmod;
    const double pv = df < 1 ? P_NONE : t_square_p_value(t * t, df);
    if (pv >= P_NA)
        put_na(f, 6);
    else
        put(f, 6, pv);
    if (t > T_CAP) t = tcap;
    if (reverse) t = -t;
    FChar<9> tbuf;
    t_text(tbuf, t);
    print2(p, line_to(f.last[6]), tbuf.str());
}

// The calendar date "MM/DD/YY" of day serial n (the year's last two digits, so dates of
// the 1990s print as well as later ones).
void calendar_date(FSub out, int32_t serial) {
    int32_t m = 0, d = 0, y = 0;
    DAYTODAT(serial, m, d, y);
    const int32_t yy = ((y % 100) + 100) % 100;
    write_internal(out, "(I2.2,A,I2.2,A,I2.2)", {m, "/", d, "/", yy});
}

}  // namespace

// The 50-character label of input k: the name and, for an intervention input ("I~" and its
// kind letter, the observation number in characters 4-8), its kind word, period date and
// calendar date.
void build_label(FChar<50>& label, std::string_view name) {
    label.blank();
    if (!intervention_name(name)) {
        label.sub(1, 21) = utf8_head(name, 21);
        return;
    }
    int32_t n = 0;
    const bool numbered = read_internal(name.substr(3, 5), "(I5)", {n}) == IO_OK;
    FChar<10> tbuf;
    tbuf.blank();
    // Interval data count intervals, not days: no calendar date (the data set's first series
    // is the interval input then).
    const bool interval = interval_series_name(DATSET.SERNAM(1));
    if (numbered && IDAY0 >= 0 && !interval) {
        const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
        calendar_date(tbuf.sub(1, 8), IDAY0 + ibreak + NDROPD + n - 1);
    }
    label.sub(1, 8) = name.substr(0, 8);
    label.sub(10, 19) = tbuf.str();
    label.sub(22, 31) = name.size() > 2 ? kind_word(name[2]) : "";
    if (numbered) {
        if (DATSET.IPERD == 1) {
            write_internal(label.sub(35, 39), "(I5)", {n + DATSET.IYEAR0 - 1});
        } else {
            int32_t y = 0, per = 0;
            OBSDATX(DATSET.IYEAR0, DATSET.IPER0, DATSET.IPERD, n, y, per);
            if (y <= 9999 && per <= 9999) {
                write_internal(label.sub(32, 39), "(BN,I4,I4)", {y, per});
                label(36) = '/';
            }
        }
    }
    label.sub(41, 50) = tbuf.str();
}

namespace {

// What the label of an intervention input depends on besides its name: the data set's dating.
struct LabelContext {
    int32_t iday0 = 0, ibreak = 0, ndropd = 0, iperd = 0, iyear0 = 0, iper0 = 0;
    bool interval = false;
    bool operator==(const LabelContext&) const = default;
};

LabelContext label_context() {
    return {IDAY0,        CHOWRES.IBREAK, NDROPD, DATSET.IPERD, DATSET.IYEAR0, DATSET.IPER0,
            interval_series_name(DATSET.SERNAM(1))};
}

}  // namespace

void input_label(FChar<50>& label, std::string_view name) {
    // Every model a run prints repeats the headers of the same few intervention inputs, and
    // their dates cost a read and several formatted writes each: the labels are kept for as
    // long as the dating they were made with holds. An intervention input's label depends on
    // the first 8 characters of its name alone, which make the key; other names are copied as
    // they are.
    constexpr std::size_t KEY = 8;
    if (name.size() < KEY || !intervention_name(name)) {
        build_label(label, name);
        return;
    }
    struct Kept {
        uint64_t key;
        FChar<50> label;
    };
    static LabelContext kept_for;
    static std::vector<Kept> kept;
    const LabelContext now = label_context();
    if (!(now == kept_for) || kept.size() >= 256) {
        kept.clear();
        kept_for = now;
    }
    uint64_t key = 0;
    std::memcpy(&key, name.data(), KEY);
    for (const Kept& k : kept) {
        if (k.key == key) {
            label = k.label;
            return;
        }
    }
    build_label(label, name);
    kept.push_back({key, label});
}

namespace {

// The header of input k: a blank row, "INPUT SERIES X" with the number and the label, a
// blank row, and the bare "Lambda Value" row when the input is transformed (the lambda line
// then takes its place). The row is cut by the kind of input the name shows.
void input_header(const Printer& p, const ImmodelRecord& M, int32_t k, int32_t numcol) {
    // The whole label comes from the second list of names; where a road has not filled it,
    // from the data set's list.
    std::string_view name = SERNAM2(k).str();
    if (trim_right(name).empty()) name = DATSET.SERNAM(k).str();
    int32_t len = 37;
    if (name.substr(0, 5) == "MONTH" || name.substr(0, 2) == "M_" || name.substr(0, 2) == "m_")
        len = 35;
    else if (name.substr(0, 5) == "FIXED")
        len = 46;
    else if (intervention_name(name))
        len = 80;

    load_row(p.base + R_IN_BLANK);
    print(p, line_to(80));

    FChar<50> label;
    input_label(label, name);
    load_row(p.base + R_IN_HEAD);
    int32_t c0;  // first column of the label
    if (k < 10) {
        write_internal(RPTPAGE.LINE.sub(numcol, numcol), "(I1)", {k});
        RPTPAGE.LINE(numcol + 2) = ' ';
        c0 = numcol + 3;
    } else {
        write_internal(RPTPAGE.LINE.sub(numcol, numcol + 2), "(I3)", {k});
        RPTPAGE.LINE(numcol + 3) = ' ';
        c0 = numcol + 4;
    }
    RPTPAGE.LINE.sub(c0, c0 + 49) = label.str();
    // On an HTML page the name's columns are escaped; escaping changes nothing in columns
    // without '&', '<', '>' or '"', and most names have none.
    const std::string_view shown = line_to(len);
    if (p.html && has_markup(shown, c0, c0 + 20))
        print(p, escape_columns(shown, c0, c0 + 20));
    else
        print(p, shown);

    load_row(p.base + R_IN_BLANK2);
    print(p, line_to(80));
    if (takes_power(M.IM_PWR(k, 1))) {
        load_row(p.base + R_IN_LAMBDA);
        print(p, line_to(80));
    }
}

// Lambda and differencing lines of slot k. LINE holds the slot's "Lambda Value" row; a
// transformed series' lambda line replaces the record written last (the bare row).
void lambda_and_differencing(const Printer& p, const ImmodelRecord& M, int32_t k, int32_t diffrow) {
    if (takes_power(M.IM_PWR(k, 1))) {
        put(p.f, 4, M.IM_PWR(k, 1));
        io_backspace(p.unit);
        print(p, line_to(80));
    }
    load_row(diffrow);
    const int32_t nd = std::clamp<int32_t>(M.IM_ND(k), 0, MAXDIF);
    for (int32_t j = 1; j <= nd; ++j) {
        put(p.f, 3, M.IM_DLAG(j, k));
        print(p, line_to(80));
    }
}

// "TWEXO.KVP" silences the model section altogether.
bool model_section_silenced() { return file_exists("TWEXO.KVP"); }

// A slot count outside the record leaves nothing to print or to change.
bool slots_in_record(int32_t NSER) { return NSER >= 1 && NSER <= MAXSLOT; }

}  // namespace

bool constant_without_se(double SE) { return std::fabs(SE) <= CONSE_NONE * constant_se_floor(); }

bool model_section_runs(int32_t NSER) { return !model_section_silenced() && slots_in_record(NSER); }

void PRM(int32_t KODE, int32_t NSER, const ImmodelRecord& M, int32_t ISITE) {
    PRM(KODE, NSER, M, ISITE, RSQOUT.NPMOD);
}

void PRM(int32_t KODE, int32_t NSER, const ImmodelRecord& M, int32_t ISITE, int32_t NPMOD) {
    if (model_section_silenced()) return;
    Trace trace("PRM", 4, 8, "(I1,I4)", {KODE, ISITE});
    if (!slots_in_record(NSER)) return;

    RunctlRecord& r = RUNCTL;
    r.IPREST = 1;

    Printer p;
    p.unit = RPTPAGE.IREPU;
    p.npmod = NPMOD;
    const int32_t P = print_decision(SERIESRUN.ESTCALL, ISITE);
    if (IDEBUG == 1) uwrite_list(p.unit, {P});
    if (P == 1) HTMSECT(1);

    // Observations dropped at the start (only in the run of the output series itself).
    if (r.IDEFRUN == 0 && r.DOITAFLAG == 0 && NDROPD != 0) {
        uwrite(p.unit, "(/)", {});
        FChar<50> note;
        note = " xxxx VALUES HAVE BEEN LOST DUE TO STARTING ZEROES";
        write_internal(note.sub(1, 5), "(BN,I4)", {NDROPD});
        print(p, note.str());
        print(p, " INTERVENTION SERIES NAMES REFLECT THE TRUNCATION ");
        uwrite(p.unit, "(/)", {});
    }

    p.base = template_block_start(5);
    // Without the template's model block (not filled) there is no layout to print with.
    const bool table = P == 1 && p.base > 0;
    if (table) {
        p.html = unit_is_html(p.unit);
        if (TSAYRES.GLSFLAG == 1) print(p, "                           GENERALIZED LINEAR MODEL  ");
        const double lambda = M.IM_PWR(NSER, 1);
        if (is_log_power(lambda))
            print(p, "                           LOGARITHMIC TRANSFORMATION");
        if (same_power(lambda, 0.5))
            print(p, "                           SQUARE ROOT TRANSFORMATION");
        int32_t cursor = p.base;
        TBLINES(6, 7, 0, 4, cursor);  // leaves the output's "Lambda Value" row in LINE
        for (int i = 1; i <= 6; ++i) {
            p.f.first[i] = RPTFLD.FIRSTC(i);
            p.f.last[i] = RPTFLD.LASTC(i);
            p.f.fmt[i] = RPTFLD.FMTS(i);
        }
    }

    int32_t npar = 0;     // running parameter number over the whole table
    int32_t numcol = 17;  // column of the input number in the input header
    if (table) {
        int32_t first = 0, last = 0;
        FChar<20> fmt;
        load_row(p.base + R_IN_FIELD);
        if (read_internal(RPTPAGE.LINE.str(), "(I2,1X,I2,1X,A)", {first, last, fmt}) == IO_OK &&
            first >= 1 && first <= 60)
            numcol = first;
        load_row(p.base + R_LAMBDA);
    }

    // The output series first, then the inputs in order.
    for (int32_t step = 0; step < NSER; ++step) {
        const int32_t k = step == 0 ? NSER : step;
        const bool output = k == NSER;
        if (table) {
            if (!output) input_header(p, M, k, numcol);
            lambda_and_differencing(p, M, k, p.base + (output ? R_DIFF : R_IN_DIFF));
        }

        if (output && M.ICONST == 1) {
            ++npar;
            if (table) {
                load_row(p.base + R_CONST);
                put(p.f, 1, npar);
                put(p.f, 4, M.CONVAL);
                if (KODE == 0) {
                    if (constant_without_se(M.CONSE) && !no_standard_error(M.CONSE)) {
                        // No T value without a standard error: both columns say so.
                        put(p.f, 5, M.CONSE);
                        put_na(p.f, 6);
                        print2(p, line_to(p.f.last[6]), "       NA");
                    } else {
                        print_estimate(p, M.CONVAL, M.CONSE, T_CAP_CONST, false);
                    }
                } else {
                    print(p, line_to(p.f.last[4]));
                }
            }
        }

        // Denominator factors, then numerator factors; the factor number counts both kinds.
        const int32_t nden = std::clamp<int32_t>(M.IM_NF(1, k), 0, MAXFAC);
        const int32_t nnum = std::clamp<int32_t>(M.IM_NF(2, k), 0, MAXFAC - nden);
        int32_t pos = 0;      // coefficient position within the slot
        int32_t nfactor = 0;  // factor number within the slot
        for (int32_t kind = 1; kind <= 2; ++kind) {
            const int32_t nf = kind == 1 ? nden : nnum;
            const int32_t row = p.base + (output ? (kind == 1 ? R_AR : R_MA)
                                                 : (kind == 1 ? R_DELTA : R_OMEGA));
            const bool reduce = r.DOITAFLAG == 0 && (kind == 2 || nden == 0);
            for (int32_t fi = 1; fi <= nf; ++fi) {
                const int32_t fidx = kind == 1 ? fi : nden + fi;
                const int32_t ncoef = std::clamp<int32_t>(M.IM_NPF(fidx, k), 0, MAXNP - pos);
                ++nfactor;
                if (table) {
                    load_row(row);
                    write_internal(RPTPAGE.LINE.sub(29, static_cast<long>(RPTPAGE.LINE.size())),
                                   "(I3)", {nfactor});
                }
                for (int32_t c = 1; c <= ncoef; ++c) {
                    ++pos;
                    ++npar;
                    if (!table) continue;
                    const double value = M.IM_PAR(pos, k);
                    int32_t lag = M.IM_LAG(pos, k);
                    if (reduce) lag -= M.IM_LEAD(k);
                    put(p.f, 1, npar);
                    put(p.f, 3, lag);
                    put(p.f, 4, value);
                    if (KODE == 0) {
                        // Moving-average coefficients after a factor's first show the sign the
                        // factor's notation gives them.
                        const bool reverse = output && kind == 2 && c > 1;
                        print_estimate(p, value, M.IM_SE(pos, k), T_CAP_COEF, reverse);
                    } else {
                        print(p, line_to(p.f.last[4]));
                    }
                    // The factor's text and number show on its first line only.
                    if (p.f.last[1] + 1 <= p.f.first[3] - 1)
                        RPTPAGE.LINE.sub(p.f.last[1] + 1, p.f.first[3] - 1) = "";
                }
            }
        }
    }

    if (table) {
        load_row(p.base + R_CLOSE);
        print(p, line_to(80));
    }
    const int32_t cursor = p.base > 0 ? p.base + R_END : 0;

    if (r.IDEFRUN == 0 || r.DOITAFLAG == 1) {
        // The equation shows the constant as the level the model's denominators imply.
        const double scale = constant_scale(M, NSER);
        EQUA(ISITE, 1, 0, M, cursor, scale);
        if (ISITE == prm_site::FINAL_MODEL) {
            EQUA(ISITE, 2, 1, M, cursor, scale);
            EQUA(ISITE, 1, 1, M, cursor, scale);
        }
        load_row(cursor);
        print(p, line_to(80));
    }
    if (P == 1) HTMSECT(2);
}

}  // namespace qbx
