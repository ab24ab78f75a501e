#include "report/equation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/run_tables.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/tsayres.h"
#include "records/interval_series.h"
#include "report/html_text.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t LINE_OUT = 120;     // width of the equation lines
constexpr int32_t LEFT_MAX = 24;      // a left side ending beyond this column takes a line of its own
constexpr int32_t TERM_COLUMN = 10;   // where the terms of a model with inputs then start
constexpr int32_t WRAP_AFTER = 55;    // a factor or coefficient starting beyond this column wraps
constexpr int32_t NOISE_PLUS = 28;    // the noise term's "+ " without autoregressive factors ...
constexpr int32_t NOISE_MA = 30;      // ... and the column its moving-average group starts in
constexpr int32_t LABEL_COLUMN = 80;  // an intervention's kind label (file only)
constexpr int32_t LAST_BEFORE_LABEL = 120;  // the name follows the last non-blank up to here ...
constexpr int32_t LAST_AFTER_LABEL = 180;   // ... or, on a line with a label, up to here
constexpr int32_t WEIGHT_DIGITS = 3;  // significant digits an input's weight shows at least ...
constexpr int32_t FACTOR_DIGITS = 1;  // ... and a factor without units (autoregressive and the like)

constexpr std::string_view GLS_LINE = "                           GENERALIZED LINEAR MODEL  ";
constexpr std::string_view LOG_LINE = "                           LOGARITHMIC TRANSFORMATION";
constexpr std::string_view BREAK_TEXT = "                A SIGNIFICANT CHANGE IN PARAMETERS WAS FOUND AT";
// The banner that names the maker (30, 24 and 22 characters).
constexpr std::string_view MAKER[3] = {"QUORBEX AUTOMATIC FORECASTING ", "TIME SERIES MODEL ENGINE",
                                       "THE MODEL AS ESTIMATED"};

// Value V written with edit descriptor FMT into a field of WIDTH characters.
std::string edit(std::string_view fmt, int32_t width, OutList items) {
    FChar<32> buf;
    buf.blank();
    write_internal(buf.sub(1, width), fmt, items);
    return std::string(buf.sub(1, width));
}

// A lag or a series number in the fewest of one, two or three digits.
std::string small_number(int32_t v) {
    if (v < 10) return edit("(I1)", 1, {v});
    if (v < 100) return edit("(I2)", 2, {v});
    return edit("(I3)", 3, {v});
}

// "**" and the power of a transformed series; nothing for a power that takes no power. The
// logarithm shows as "0."; a power of 0 or below in five places, a positive one in four.
std::string power_text(double lambda) {
    if (!takes_power(lambda)) return "";
    if (is_log_power(lambda)) return "**" + edit("(F2.0)", 2, {0.0});
    if (lambda <= 0.0) return "**" + edit("(F5.2)", 5, {lambda});
    return "**" + edit("(F4.2)", 4, {lambda});
}

// The significant digits a fixed-point text shows: its digits from the first non-zero one on.
int32_t shown_digits(std::string_view text) {
    int32_t n = 0;
    bool started = false;
    for (char ch : text) {
        if (ch >= '1' && ch <= '9') started = true;
        if (started && ch >= '0' && ch <= '9') ++n;
    }
    return n;
}

// The magnitude of a coefficient with the digits its size allows. A non-zero magnitude whose
// fixed-point text would show fewer than DIGITS significant digits takes the "(G11.5)" form of
// the large ones instead ("0.43573E-05"), so that a coefficient in small units is not lost to
// "0.0000": a weight of an input carries the output's units and asks for three digits, a
// factor without units only for one.
std::string magnitude_text(double c, int32_t digits) {
    const double a = std::fabs(c);
    std::string fixed;
    if (a < 0.1)
        fixed = edit("(F6.4)", 6, {a});
    else if (a < 1.0)
        fixed = edit("(F5.3)", 5, {a});
    else if (a < 9.9)
        fixed = edit("(F6.4)", 6, {a});
    else if (a < 99.9)
        fixed = edit("(F7.4)", 7, {a});
    else
        return edit("(G11.5)", 11, {a});
    if (a != 0.0 && shown_digits(fixed) < digits) return edit("(G11.5)", 11, {a});
    return fixed;
}

// "B**" and the lag; nothing for lag 0. Two places for lags from -9 to 9, three up to 99,
// four beyond (a lag of -10 to -99, which a lead can give, takes three).
std::string lag_text(int32_t lag) {
    if (lag == 0) return "";
    if (lag > -10 && lag < 10) return "B**" + edit("(I2)", 2, {lag});
    if (lag > -100 && lag < 100) return "B**" + edit("(I3)", 3, {lag});
    return "B**" + edit("(I4)", 4, {lag});
}

// The period date of observation N: year and period in four places each, the fifth column
// a slash ("1955/  1"); blank when either does not fit.
std::string period_date(int32_t n) {
    int32_t y = 0, p = 0;
    OBSDATX(DATSET.IYEAR0, DATSET.IPER0, DATSET.IPERD, n, y, p);
    if (y > 9999 || p > 9999) return std::string(8, ' ');
    std::string s = edit("(BN,I4,I4)", 8, {y, p});
    s[4] = '/';
    return s;
}

// The calendar date of day serial N, "MM/DD/YY" with the year's last two digits, so that
// dates before 2000 show as well as later ones.
std::string calendar_date(int32_t serial) {
    int32_t m = 0, d = 0, y = 0;
    DAYTODAT(serial, m, d, y);
    const int32_t yy = ((y % 100) + 100) % 100;
    return edit("(I2.2,A,I2.2,A,I2.2)", 8, {m, "/", d, "/", yy});
}

// The kind label of an intervention input, from the third character of its name.
std::string_view kind_label(char letter) {
    const InterventionKind* kind = kind_by_letter(letter);
    return kind != nullptr ? kind->equation_label : "               ";
}

// The line being built in RPTPAGE.LINE, its running column and where it goes.
struct EquationWriter {
    int32_t unit = 0;
    bool file = false;   // "EQUATION.TXT" (else the report)
    bool html = false;   // the report is an HTML page: names are escaped
    int32_t row = 0;     // template row the report lines are built on
    int32_t col = 1;     // the running column
    int32_t wrap = 1;    // the column a wrapped line continues in
    std::vector<std::pair<int32_t, int32_t>> names;  // columns of series names on the line

    int32_t width() const { return static_cast<int32_t>(RPTPAGE.LINE.size()); }

    // A fresh line: blank, or for the report the template row.
    void clear() {
        RPTPAGE.LINE.blank();
        if (!file && row >= 1 && row <= RPTTPL_ROWS) RPTPAGE.LINE.sub(1, RPTTPL_WIDTH) = RPTTPL(row).str();
        names.clear();
    }
    // TEXT from column C on (clipped to the line).
    void put_at(int32_t c, std::string_view text) {
        if (c < 1) {
            if (static_cast<int32_t>(text.size()) <= 1 - c) return;
            text.remove_prefix(static_cast<std::size_t>(1 - c));
            c = 1;
        }
        if (c > width()) return;
        const int32_t last = std::min<int32_t>(width(), c + static_cast<int32_t>(text.size()) - 1);
        RPTPAGE.LINE.sub(c, last) = text.substr(0, static_cast<std::size_t>(last - c + 1));
    }
    // TEXT at the running column, which moves past it.
    void put(std::string_view text) {
        put_at(col, text);
        col += static_cast<int32_t>(text.size());
    }
    // A series name from column C: N characters at most, trimmed. Returns its last column.
    int32_t name_at(int32_t c, std::string_view name, std::size_t n) {
        name = trim_right(name.substr(0, std::min(n, name.size())));
        put_at(c, name);
        const int32_t last = c + static_cast<int32_t>(name.size()) - 1;
        if (!name.empty()) names.emplace_back(c, last);
        return last;
    }
    // Columns C to the end of the line blanked (with the names that stood there).
    void clear_from(int32_t c) {
        if (c < 1) c = 1;
        if (c <= width()) RPTPAGE.LINE.sub(c, width()) = "";
        std::erase_if(names, [c](const std::pair<int32_t, int32_t>& n) { return n.first >= c; });
    }
    // LINE(1:N) written; a series name on it escaped on an HTML page.
    void write(int32_t n) {
        n = std::clamp<int32_t>(n, 0, width());
        std::string text(RPTPAGE.LINE.str().substr(0, static_cast<std::size_t>(n)));
        if (html) {
            std::sort(names.begin(), names.end());
            for (auto it = names.rbegin(); it != names.rend(); ++it)
                if (it->first <= n) text = escape_columns(text, it->first, std::min(it->second, n));
        }
        uwrite(unit, "(200A)", {text});
    }
    // The line written 120 columns wide and a fresh one started in the wrap column.
    void new_line() {
        write(LINE_OUT);
        clear();
        col = wrap;
    }
    // Before a factor or a coefficient: a line that has run past column 55 is written first.
    void wrap_if_long() {
        if (col > WRAP_AFTER) new_line();
    }
};

// The kinds of factor_group.
constexpr int32_t GROUP_DENOMINATOR = 1;  // the denominator factors
constexpr int32_t GROUP_NUMERATOR = 2;    // the numerator factors

// One group of factors of slot K: the denominator factors (KIND 1, "[...]**-1 ") or the
// numerator factors (KIND 2, "[...]"). An output factor and an input's denominator factor
// read (1 - c1 B**l1 - ...), so a positive coefficient shows "-"; an input's numerator factor
// has no leading 1 and shows its first coefficient with its own sign, the later ones with the
// opposite sign. The lag shown is less the input's lead for a numerator factor, and for every
// factor of a series without denominator factors.
void factor_group(EquationWriter& w, const ImmodelRecord& M, int32_t k, int32_t kind, bool output) {
    const int32_t nden = std::clamp<int32_t>(M.IM_NF(1, k), 0, MAXFAC);
    const int32_t nnum = std::clamp<int32_t>(M.IM_NF(2, k), 0, MAXFAC - nden);
    int32_t pos = 0;
    for (int32_t f = 1; f <= nden && kind == 2; ++f) pos += std::clamp<int32_t>(M.IM_NPF(f, k), 0, MAXNP);
    const int32_t nf = kind == 1 ? nden : nnum;
    const bool input_numerator = !output && kind == 2;
    const bool reduce = kind == 2 || nden == 0;
    w.put("[");
    for (int32_t fi = 1; fi <= nf; ++fi) {
        const int32_t fidx = kind == 1 ? fi : nden + fi;
        const int32_t ncoef = std::clamp<int32_t>(M.IM_NPF(fidx, k), 0, MAXNP - std::min(pos, MAXNP));
        w.wrap_if_long();
        w.put(input_numerator ? "(" : "(1");
        for (int32_t c = 1; c <= ncoef; ++c) {
            ++pos;
            const double v = M.IM_PAR(pos, k);
            int32_t lag = M.IM_LAG(pos, k);
            if (reduce) lag -= M.IM_LEAD(k);
            w.wrap_if_long();
            const bool own_sign = input_numerator && c == 1;
            if (v != 0.0) w.put((v > 0.0) == own_sign ? "+" : "-");
            w.put(" ");
            w.put(magnitude_text(v, input_numerator ? WEIGHT_DIGITS : FACTOR_DIGITS));
            w.put(lag_text(lag));
        }
        w.put(")");
    }
    w.put(kind == 1 ? "]**-1 " : "]");
}

// The differencing factors of slot K, each "[(1-B**d)]".
void differencing(EquationWriter& w, const ImmodelRecord& M, int32_t k) {
    const int32_t nd = std::clamp<int32_t>(M.IM_ND(k), 0, MAXDIF);
    for (int32_t j = 1; j <= nd; ++j) {
        w.put("[(1-B**");
        w.put(small_number(M.IM_DLAG(j, k)));
        w.put(")]");
    }
}

// The kind label and the dates of intervention input NAME on a line of the file: the label in
// column 80, then by periodicity the calendar date, the period date and the observation
// number N = n + IBREAK - 1 + NDROPD of the event at position n (name characters 4-8).
void intervention_columns(EquationWriter& w, std::string_view name) {
    w.put_at(LABEL_COLUMN, kind_label(name.size() > 2 ? name[2] : ' '));
    int32_t n = 0;
    if (name.size() < 8 || read_internal(name.substr(3, 5), "(I5)", {n}) != IO_OK) return;
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
    const int32_t obs = n + ibreak - 1 + NDROPD;
    const int32_t per = DATSET.IPERD;
    if (per == 7 && IDAY0 >= 0) {
        w.put_at(96, calendar_date(IDAY0 + ibreak + NDROPD + n - 1));
        w.put_at(106, period_date(n));
        w.put_at(116, edit("(BN,I4)", 4, {obs}));
    } else if (per == 1) {
        // The year of position n, as the model section dates it: the start year is already
        // that of the first observation kept.
        w.put_at(96, edit("(BN,I4)", 4, {n + DATSET.IYEAR0 - 1}));
    } else {
        w.put_at(96, period_date(n));
        w.put_at(106, edit("(BN,I4)", 4, {obs}));
    }
}

// The file's banner, the break line and the transformation line.
void banner(const EquationWriter& w, const ImmodelRecord& M, int32_t ns) {
    uwrite(w.unit, "(200A)", {" "});
    for (std::string_view m : MAKER) uwrite(w.unit, "(200A)", {m});
    uwrite(w.unit, "(200A)", {VERSTAMP});
    uwrite(w.unit, "(200A)", {" "});
    if (CHOWRES.IBREAK > 1) {
        FChar<80> line;
        line = BREAK_TEXT;
        line.sub(64, 73) = " PERIOD : ";
        write_internal(line.sub(74, 77), "(BN,I4)", {CHOWRES.IBREAK});
        uwrite(w.unit, "(200A)", {line});
    }
    if (TSAYRES.GLSFLAG == 1)
        uwrite(w.unit, "(200A)", {GLS_LINE});
    else if (is_log_power(M.IM_PWR(ns, 1)))
        uwrite(w.unit, "(200A)", {LOG_LINE});
}

}  // namespace

void EQUA(int32_t ISITE, int32_t MODE, int32_t FLAG, const ImmodelRecord& M, int32_t ICUR, double CONSCALE) {
    Trace trace("EQUA", 5, 8, "(I4)", {MODE});
    if (ISITE != 100 && ISITE != 101) return;
    if (interval_series_name(DATSET.SERNAM(1))) return;
    const int32_t ns = DATSET.NSERIE;
    if (ns < 1 || ns > MAXSLOT) return;

    EquationWriter w;
    if (FLAG == 0) {
        w.unit = RPTPAGE.IREPU;
        w.html = report_is_html(w.unit);
        w.row = ICUR;
    } else {
        // Trial runs and the runs of an input series on its own leave the file alone.
        if (RUNCTL.IDEFRUN != 0 || RUNCTL.DOITAFLAG != 0) return;
        if (!open_keeping_error(w.unit, "EQUATION.TXT")) return;
        w.file = true;
        banner(w, M, ns);
    }

    const std::string_view out_name = DATSET.SERNAM(ns).str();
    uwrite(w.unit, "(/)", {});
    w.clear();
    w.put_at(1, "MODELLING OUTPUT SERIES:");
    w.name_at(25, out_name, 22);
    w.write(46);
    uwrite(w.unit, "(/)", {});
    w.clear();
    w.write(LINE_OUT);

    // Left side: the output's differencing, "Y(T)" and its power, " = ".
    w.clear();
    w.col = 1;
    differencing(w, M, ns);
    w.put("Y(T)");
    w.put(power_text(M.IM_PWR(ns, 1)));
    w.put(" = ");
    const int32_t s = w.col;
    if (M.ICONST == 1) {
        w.put_at(s, edit("(G11.5)", 11, {M.CONVAL * CONSCALE}));
        w.name_at(s + 39, out_name, 22);
        w.col = s + 14;
        if (ns > 1) {
            w.write(LINE_OUT);
            w.clear();
        }
    }
    // Without a constant the left side carries no name: on a line of its own it would read as
    // the right-hand side, and the name ends the noise term's line.
    w.wrap = s;
    if (s > LEFT_MAX) {
        w.write(LINE_OUT);
        w.clear();
        if (ns > 1) w.wrap = TERM_COLUMN;
    }

    // The terms: inputs first, the noise term last. With inputs every term starts a line of
    // its own in the wrap column; a one-series model continues its left-side line.
    for (int32_t k = 1; k <= ns; ++k) {
        const bool output = k == ns;
        const int32_t p = ns > 1 ? w.wrap : w.col;
        if (!output) {
            w.col = p;
            w.put("+[X");
            w.put(small_number(k));
            w.put("(T)]");
            w.put(power_text(M.IM_PWR(k, 1)));
            differencing(w, M, k);
        } else {
            w.put_at(p - 1, "+  ");
            w.col = p + (ns >= 100 ? 6 : 5);
        }
        w.clear_from(w.col);

        const int32_t nden = std::clamp<int32_t>(M.IM_NF(1, k), 0, MAXFAC);
        const int32_t nnum = std::clamp<int32_t>(M.IM_NF(2, k), 0, MAXFAC - nden);
        if (output && nden == 0) {
            w.put_at(NOISE_PLUS, "+ ");
            w.col = NOISE_MA;
        }
        if (nden > 0) factor_group(w, M, k, GROUP_DENOMINATOR, output);
        if (nnum > 0) factor_group(w, M, k, GROUP_NUMERATOR, output);

        if (output) {
            if (nden + nnum == 0) {
                w.put_at(w.col - 2, "  ");
                w.col += 1;
            }
            w.put_at(w.col + 1, "[A(T)]");
            w.col += 9;
        }

        const std::string_view name = DATSET.SERNAM(k).str();
        int32_t scan = LAST_BEFORE_LABEL;
        if (w.file && !output && intervention_name(name)) {
            intervention_columns(w, name);
            scan = LAST_AFTER_LABEL;
        }
        const int32_t last = lentrm(RPTPAGE.LINE.str(), scan);
        const int32_t end = trim_right(name).empty() ? last : w.name_at(last + 4, name, 22);
        w.write(end);
        w.clear();
    }

    if (w.file) FILECLOSE(w.unit, 0);
}

}  // namespace qbx
