#include "report/variable_labels.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runstate.h"
#include "records/interval_series.h"
#include "report/html_text.h"
#include "report/report_template.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

namespace {

// A first column of a parsed value position, kept inside the report line (a template row that
// did not parse as a field gives 0).
int32_t line_column(int32_t c) { return std::clamp(c, 1, LINE_WIDTH); }

bool has_markup_char(std::string_view s) {
    return s.find_first_of("&<>\"") != std::string_view::npos;
}

bool ends_with_htm(std::string_view name) {
    name = trim_right(name);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(name.substr(dot + 1));
    for (char& ch : ext) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    return ext == "HTM" || ext == "HTML";
}

// Prints LINE(1:80) on the report unit. Columns FIRST..LAST hold outside text (a series
// name): when the report unit is an HTML page and they hold a markup character, they are
// escaped. A line without such a character is written as it stands, with no work beyond the
// scan of its columns.
void print_line(int32_t first = 0, int32_t last = 0) {
    const std::string_view line = RPTPAGE.LINE.sub(1, 80);
    last = std::min(last, 80);
    if (first >= 1 && first <= last) {
        const std::string_view cols =
            line.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
        if (has_markup_char(cols) && ends_with_htm(io_unit_name(RPTPAGE.IREPU))) {
            const std::string escaped = escape_columns(line, first, last);
            uwrite(RPTPAGE.IREPU, "(200A)", {std::string_view(escaped)});
            return;
        }
    }
    uwrite(RPTPAGE.IREPU, "(200A)", {line});
}

// Prints the report line that IVLABEL filled: the name columns are outside text.
void print_label_line() { print_line(line_column(RPTFLD.FIRSTC(2)), 80); }

// Loads the template row at ICUR into the report line and advances the cursor.
void load_next_row(int32_t& ICUR) { TBLINES(0, 1, 0, 0, ICUR); }

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// The 10-character date text of intervention observation N, as the label shows it.
void intervention_date(int32_t N, FChar<10>& date) {
    const DatsetRecord& d = DATSET;
    date.blank();
    if (IDAY0 >= 0) {
        // Day-based data: the calendar date of the observation, the year in two digits (the
        // year within its century, so the 1990s print as 90-99).
        const int32_t serial = IDAY0 + N + std::max(CHOWRES.IBREAK, 1) - 1;
        int32_t m = 0, dd = 0, yy = 0;
        DAYTODAT(serial, m, dd, yy);
        const int32_t y2 = ((yy % 100) + 100) % 100;
        write_internal(date.sub(1, 8), "(I2.2,A1,I2.2,A1,I2.2)", {m, "/", dd, "/", y2});
        return;
    }
    if (d.IPERD == 52 || interval_series_name(d.SERNAM(1))) return;
    int32_t y = 0, p = 0;
    OBSDATX(d.IYEAR0, d.IPER0, d.IPERD, N, y, p);
    if (y < 10000 && p < 10000) {
        if (d.IPERD == 1) {
            write_internal(date.sub(4, 8), "(I5)", {d.IYEAR0 + N - 1});
        } else {
            write_internal(date.sub(1, 4), "(I4)", {y});
            write_internal(date.sub(5, 8), "(I4)", {p});
            date(5) = '/';
        }
    } else {
        write_internal(date.sub(4, 8), "(I5)", {N});
    }
}

}  // namespace

void IVLABEL(int32_t K, int32_t NS) {
    Trace t("IVLABEL");
    FChar<251>& line = RPTPAGE.LINE;

    // The label: "Y", or "X" and the input's number.
    FChar<6> label;
    label.blank();
    int32_t j = NS;
    if (K == 0) {
        label = "Y";
    } else {
        label(1) = 'X';
        write_internal(label.sub(2, 6), K < 10 ? "(I1)" : K < 100 ? "(I2)" : "(I3)", {K});
        j = K;
    }
    write_internal(line.sub(line_column(RPTFLD.FIRSTC(1)), LINE_WIDTH), RPTFLD.FMTS(1).trim(),
                   {label.sub(1, 4)});

    // The name and the kind word.
    FChar<26> text;  // the 21-character name, then the 5-character kind word
    text.blank();
    FChar<22> sername;
    sername.blank();
    if (j >= 1 && j <= MAXSER) sername = DATSET.SERNAM(j);
    const std::string_view sn = sername.str();
    int32_t n = 0;
    // An "I~" name not made by the detection (no observation number in positions 4-8) is
    // labelled as the ordinary name it is.
    if (!intervention_name(sn) || read_internal(sn.substr(3, 5), "(I5)", {n}) != IO_OK) {
        text.sub(1, 21) = utf8_head(sn, 21);
    } else {
        FChar<10> date;
        intervention_date(n, date);
        text.sub(1, 8) = sn.substr(0, 8);
        text.sub(10, 19) = date.str();
        text.sub(22, 26) = kind_word(sn[2]);
    }
    write_internal(line.sub(line_column(RPTFLD.FIRSTC(2)), LINE_WIDTH), RPTFLD.FMTS(2).trim(),
                   {text});
}

void PRTVLAB(int32_t& ICUR, int32_t K, int32_t NS) {
    Trace t("PRTVLAB");
    FChar<251>& line = RPTPAGE.LINE;

    load_next_row(ICUR);
    print_line();

    load_next_row(ICUR);
    IVLABEL(K == NS ? 0 : K, NS);
    print_label_line();

    // The inputs of the output series, one line each, in place of the third row.
    load_next_row(ICUR);
    if (NS > 1 && K == NS) {
        const int32_t label_col = line_column(RPTFLD.FIRSTC(1));
        for (int32_t c = 1; c <= NS - 1 && c <= MAXSER; ++c) {
            if (c > 1 && label_col > 1) line.sub(1, label_col - 1) = std::string_view();
            IVLABEL(c, NS);
            const std::string_view name = DATSET.SERNAM(c).str();
            if (intervention_name(name)) {
                line.sub(14, 41) = ":  NEWLY IDENTIFIED VARIABLE";
            } else if (starts_with(name, "FIXED_DAY")) {
                line.sub(14, 41) = ":  VERY SPECIAL DAY VARIABLE";
            }
            print_label_line();
        }
    }

    load_next_row(ICUR);
    print_line();
    uwrite(RPTPAGE.IREPU, "(/)", {});
}

}  // namespace qbx
