#include "report/combined_table.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/forecast_record.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/units.h"
#include "report/fitted_values.h"
#include "runtime/csv_text.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t LINE_LEN = 600;
constexpr int32_t HISTORY_LEN = 280;
constexpr int32_t FORECAST_LEN = 204;
constexpr int32_t RECORD_LEN = 200;

// Columns of the header's quote-comma-quote separators; in the data lines the quotes around
// the numeric fields become blanks, so that their commas stand alone.
constexpr int32_t SEPARATORS[] = {19, 31, 39, 53, 67, 81, 95, 110, 124, 138, 152, 166, 180};
constexpr int32_t DATA_BLANKS[] = {33, 39, 55, 67, 69, 81, 83, 95, 97, 110, 112, 124, 126, 138, 140, 152, 154, 166, 168, 180};

// The cleansed values of "ADJUSTED.TXT", at most one per observation.
FArray<double, MAXNOB> ADJV;

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// Opens a file of the table on a pooled unit. The run's error code stays as it was either way
// (the table sets none); a file that cannot be opened means no table.
bool open_quietly(int32_t& iu, std::string_view name) {
    const int32_t saved = IER;
    const bool opened = open_pooled(iu, name);
    IER = saved;
    if (opened) return true;
    iu = 0;
    return false;
}

void header_separators(FChar<LINE_LEN>& L) {
    L.sub(1, 1) = "\"";
    for (int32_t c : SEPARATORS) L.sub(c, c + 2) = "\",\"";
    L.sub(204, 204) = "\"";
}

// The separators of a history or forecast line, the output series' name from column 184 and
// the quotes of the text fields.
void data_frame(FChar<LINE_LEN>& L) {
    header_separators(L);
    for (int32_t c : DATA_BLANKS) L.sub(c, c) = "";
    const int32_t n = std::clamp(DATSET.LCURNM, 0, 22);
    if (n > 0) L.sub(184, 184 + n - 1) = csv_quoted_text(DATSET.CURNAM.str().substr(0, static_cast<std::size_t>(n)), n);
    L.sub(204, 204) = "\"";
}

// How the table prints its values. Fixed: three decimals, or three significant digits with an
// exponent from 100000 on. From a largest actual value of 1 on, three decimals show that value
// to four significant digits or more, and a residual, limit or standard deviation of a hundredth
// of it to two or more. Below 1 they would show the largest value to three digits at most and a
// residual or standard deviation to one or none (0.003, -0.000): such a table prints every
// value with three significant digits in exponent form (" 0.123E-04", "-0.905E-01"). The series
// decides (its largest actual value), not each value, so that an ordinary table keeps its small
// residuals and limits in three decimals as they always were.
enum class TableForm { fixed, significant_digits };

constexpr double SMALL_UNITS_BELOW = 1.0;

TableForm table_form(double largest_actual) {
    const double a = std::fabs(largest_actual);
    return a == 0.0 || a >= SMALL_UNITS_BELOW ? TableForm::fixed : TableForm::significant_digits;
}

// V in "(E10.3)": three significant digits and an exponent in the ten columns, the sign of a
// negative value in the first ("-0.123E+06"; the column before every field is blank). A
// three-digit exponent, where Ew.d drops the letter ("0.123-100"), keeps it and gives up a
// mantissa digit ("0.12E-100"), so that readers other than Fortran's take the field.
std::string exponent_field(double v) {
    std::string text(10, ' ');
    write_internal(text.data(), text.size(), "(1E10.3)", {v});
    if (!std::isfinite(v) || text.find('E') != std::string::npos || text.find('*') != std::string::npos) return text;
    write_internal(text.data(), text.size(), "(1E10.2)", {v});
    text.insert(text.find_last_of("+-"), 1, 'E');
    text.erase(0, 1);
    return text;
}

// A value in its ten columns, in the table's form; 0 keeps its fixed text in either form, and
// a fixed text that does not fit (a value of 100000 or more, or one that rounds to -100000)
// takes the exponent form.
void put_number(FChar<LINE_LEN>& L, int32_t first, double v, TableForm form) {
    std::string fixed(10, ' ');
    write_internal(fixed.data(), fixed.size(), "(1F10.3)", {v});
    const bool digits = v != 0.0 && (form == TableForm::significant_digits || std::fabs(v) >= 100000.0 ||
                                     fixed.find('*') != std::string::npos);
    L.sub(first, first + 9) = digits ? exponent_field(v) : fixed;
}

// Reads one value of a fitted-value record; "NA" (an observation without a fitted value)
// sets na. False when the field holds neither.
bool read_field(std::string_view text, double& v, bool& na) {
    const std::size_t a = text.find_first_not_of(' ');
    const std::size_t b = text.find_last_not_of(' ');
    na = a != std::string_view::npos && text.substr(a, b - a + 1) == "NA";
    if (na) return true;
    return read_list_internal(text, {v}) == IO_OK && std::isfinite(v);
}

void put_field(FChar<LINE_LEN>& L, int32_t first, double v, bool na, TableForm form) {
    if (na)
        L.sub(first + 8, first + 9) = "NA";
    else
        put_number(L, first, v, form);
}

// The cleansed values of "ADJUSTED.TXT" after its header: column 9-33 of each record, at most
// NOB of them; the count read.
int32_t read_cleansed(int32_t nob) {
    int32_t iu = 0;
    if (!open_quietly(iu, "ADJUSTED.TXT")) return 0;
    FChar<RECORD_LEN> rec;
    int32_t count = 0;
    if (uread(iu, "(200A)", {rec}) == IO_OK) {
        while (count < nob && uread(iu, "(200A)", {rec}) == IO_OK) {
            double v = 0.0;
            if (read_list_internal(rec.sub(9, 33), {v}) != IO_OK || !std::isfinite(v)) break;
            ADJV(++count) = v;
        }
    }
    FILECLOSE(iu, 0);
    if (count < nob) log_line(" TABL: ADJUSTED.TXT HOLDS FEWER VALUES THAN OBSERVATIONS; THE REST ARE NOT CLEANSED");
    return count;
}

// The date field of a history line from the date text of a "FITTED.CSV" record (columns
// 11-20: two blanks, year, "/", period; a year alone for annual data; month/day/year for
// daily data).
void history_date(FChar<LINE_LEN>& L, const FChar<RECORD_LEN>& rec, int32_t iperd) {
    if (iperd == 1) {
        L.sub(43, 48) = "01/01/";
        L.sub(49, 52) = rec.sub(17, 20);
    } else if (iperd == 4 || iperd == 12) {
        L.sub(43, 44) = rec.sub(19, 20);
        L.sub(45, 48) = "/ 1/";
        L.sub(49, 52) = rec.sub(13, 16);
    } else if ((iperd == 5 || iperd == 7) && !is_blank(rec.sub(13, 14))) {
        L.sub(43, 44) = rec.sub(13, 14);
        L.sub(45, 45) = "/";
        L.sub(46, 47) = rec.sub(16, 17);
        L.sub(48, 50) = "/20";
        L.sub(51, 52) = rec.sub(19, 20);
    } else {
        L.sub(43, 52) = rec.sub(11, 20);
    }
}

// The same from a forecast period's date (8 columns: year, "/", period, or month, day and
// year of a dated daily series).
void forecast_date(FChar<LINE_LEN>& L, std::string_view date, int32_t iperd) {
    FChar<8> text;
    text = date;
    if (iperd == 1) {
        L.sub(43, 48) = "01/01/";
        L.sub(49, 52) = text.sub(1, 4);
    } else if (iperd == 4 || iperd == 12) {
        L.sub(43, 44) = text.sub(7, 8);
        L.sub(45, 48) = "/ 1/";
        L.sub(49, 52) = text.sub(1, 4);
    } else if ((iperd == 5 || iperd == 7) && !is_blank(text.sub(1, 2))) {
        L.sub(43, 44) = text.sub(1, 2);
        L.sub(45, 45) = "/";
        L.sub(46, 47) = text.sub(4, 5);
        L.sub(48, 50) = "/20";
        L.sub(51, 52) = text.sub(7, 8);
    } else {
        L.sub(43, 52) = "";
        L.sub(45, 52) = text.str();
    }
}

void write_header(int32_t iu, bool cleansed) {
    FChar<LINE_LEN> L;
    L.blank();
    header_separators(L);
    L.sub(3, 18) = "HISTORY/FORECAST";
    L.sub(22, 30) = "SEASONAL?";
    L.sub(34, 38) = " TIME";
    L.sub(42, 52) = "    DATE   ";
    L.sub(56, 66) = "   WEIGHT  ";
    L.sub(70, 80) = "    ACTUAL ";
    L.sub(84, 94) = "    FITTED ";
    L.sub(98, 108) = "    ERROR  ";
    if (cleansed) L.sub(113, 122) = "  CLEANSED";
    L.sub(127, 136) = "  FORECAST";
    L.sub(141, 150) = " LOWER   %";
    L.sub(155, 164) = " UPPER   %";
    const int32_t conf = static_cast<int32_t>(RUNCTL.CLFORE);
    write_internal(L.sub(147, 148), "(I2)", {conf});
    write_internal(L.sub(161, 162), "(I2)", {conf});
    L.sub(169, 178) = " STD DEV  ";
    L.sub(183, 192) = " NAME     ";
    uwrite(iu, "(200A)", {L.sub(1, HISTORY_LEN)});
}

// One observation of "FITTED.CSV": its record and the values read from it.
struct HistoryRow {
    FChar<RECORD_LEN> rec;
    double act = 0.0, fit = 0.0, e = 0.0;
    bool na_f = false, na_e = false;
};

// The observations of "FITTED.CSV" (its header skipped), read before any is written so that
// the table's form follows the whole history: false when the file ends early or a record
// cannot be read, with the rows before it in ROWS.
bool read_history(int32_t ifit, std::vector<HistoryRow>& rows) {
    FChar<RECORD_LEN> rec;
    if (uread(ifit, "(200A)", {rec}) != IO_OK) return false;
    for (int32_t t = 1; t <= DATSET.NOB; ++t) {
        HistoryRow r;
        if (uread(ifit, "(200A)", {r.rec}) != IO_OK) return false;
        double weight = 0.0;
        bool na_w = false, na_a = false;
        // A record without a fitted value holds its "NA" cells closed up (FITTED_CSV_NO_FIT).
        const bool no_fit =
            r.rec.sub(FITTED_CSV_NO_FIT_FIRST, FITTED_CSV_NO_FIT_FIRST + static_cast<int32_t>(FITTED_CSV_NO_FIT.size()) - 1) ==
            FITTED_CSV_NO_FIT;
        r.na_f = r.na_e = no_fit;
        if (!read_field(r.rec.sub(24, 31), weight, na_w) || !read_field(r.rec.sub(35, 60), r.act, na_a) || na_a ||
            (!no_fit && (!read_field(r.rec.sub(66, 90), r.fit, r.na_f) || !read_field(r.rec.sub(96, 120), r.e, r.na_e))))
            return false;
        rows.push_back(r);
    }
    return true;
}

// The history lines, one per row read.
void write_history(int32_t iu, const std::vector<HistoryRow>& rows, char flag, int32_t ncleansed, bool cleansed,
                   TableForm form) {
    FChar<LINE_LEN> L;
    int32_t t = 0;
    for (const HistoryRow& r : rows) {
        ++t;
        L.blank();
        data_frame(L);
        L.sub(8, 14) = "HISTORY";
        L(25) = flag;
        L.sub(34, 38) = r.rec.sub(3, 7);
        history_date(L, r.rec, DATSET.IPERD);
        L.sub(58, 64) = r.rec.sub(25, 31);
        put_number(L, 71, r.act, form);
        put_field(L, 85, r.fit, r.na_f, form);
        put_field(L, 99, r.e, r.na_e, form);
        if (cleansed && t <= ncleansed) put_number(L, 114, ADJV(t), form);
        uwrite(iu, "(200A)", {L.sub(1, HISTORY_LEN)});
    }
}

// The forecast lines, one per record of the forecast file (its header skipped): the date, the
// forecast, its limits and standard deviation from the forecast table's periods (FCTABLE),
// which the results step hands the host too. Those periods stand behind the file when the
// table is the call's final one (FCTABLE.FINAL): the writer wrote this file beside it, one
// record per period. Each value is printed (in the table's form) as the forecast file shows it
// (three decimals, or seven significant digits where those show too few), so that the two
// files never show different numbers; a value too wide for the file's columns is printed too,
// in the ten columns every value has here.
// The lines before a file that ends early or a period the forecast table has none for (a
// file left by another run) are written, and the log says why the table ends there.
void write_forecasts(int32_t iu, int32_t ifc, char flag, TableForm form) {
    const DatsetRecord& d = DATSET;
    FChar<RECORD_LEN> rec;
    // The wording of this line is that of the logs of earlier runs, which it keeps.
    constexpr std::string_view ends_early =
        " TABL: THE FORECAST FILE ENDS EARLY OR HOLDS A VALUE THAT IS NOT A NUMBER; THE TABLE ENDS THERE";
    if (uread(ifc, "(200A)", {rec}) != IO_OK) return log_line(ends_early);
    const std::vector<ForecastPeriod>& periods = FCTABLE.PERIODS;
    const std::size_t known = FCTABLE.FINAL ? periods.size() : 0;
    // One time base with the history lines: observation t is time t + IBREAK - 1.
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
    FChar<LINE_LEN> L;
    for (int32_t k = 1; k <= d.NF; ++k) {
        if (uread(ifc, "(200A)", {rec}) != IO_OK) return log_line(ends_early);
        if (static_cast<std::size_t>(k) > known)
            return log_line(" TABL: THE FORECAST FILE IS NOT THAT OF THE FORECASTS RETURNED; THE TABLE ENDS THERE");
        const ForecastPeriod& p = periods[static_cast<std::size_t>(k - 1)];
        L.blank();
        data_frame(L);
        L.sub(7, 14) = "FORECAST";
        L(25) = flag;
        write_internal(L.sub(34, 38), "(I5)", {d.NOB + k + ibreak - 1});
        forecast_date(L, p.date, d.IPERD);
        put_number(L, 128, forecast_shown(p.point), form);
        put_number(L, 142, forecast_shown(p.lower), form);
        put_number(L, 156, forecast_shown(p.upper), form);
        put_number(L, 170, forecast_shown(p.sd), form);
        uwrite(iu, "(200A)", {L.sub(1, FORECAST_LEN)});
    }
}

}  // namespace

int32_t seasonal_model() {
    const DatsetRecord& d = DATSET;
    const ImmodelRecord& m = IMMODEL;
    if (d.IPERD == 1 || d.NSERIE < 1 || d.NSERIE > MAXSLOT) return 0;
    for (int32_t k = 1; k <= d.NSERIE; ++k)
        if (name_of_kind(d.SERNAM(k).str(), KIND_SEASONAL)) return 1;
    const int32_t ns = d.NSERIE;
    for (int32_t i = 1; i <= std::clamp(m.IM_ND(ns), 0, MAXDIF); ++i)
        if (m.IM_DLAG(i, ns) == d.IPERD) return 1;
    int32_t np = 0;
    for (int32_t f = 1; f <= std::clamp(m.IM_NF(1, ns) + m.IM_NF(2, ns), 0, MAXFAC); ++f) np += m.IM_NPF(f, ns);
    for (int32_t i = 1; i <= std::clamp(np, 0, MAXNP); ++i)
        if (m.IM_LAG(i, ns) == d.IPERD) return 1;
    return 0;
}

void TABL() {
    Trace trace("TABL");
    const char flag = seasonal_model() == 1 ? 'Y' : 'N';

    const DatsetRecord& d = DATSET;
    if (series_stem().empty() || d.NSERIE < 1) return;
    // The forecast file as the forecast writer names it: after the output series.
    const std::string forecasts = series_file_name(d.SERNAM(d.NSERIE).str(), "CSV");
    if (!whole_name_exists(forecasts) || !file_exists("FITTED.CSV")) return;

    int32_t ifit = 0, iu = 0;
    if (!open_quietly(ifit, "FITTED.CSV")) return;
    if (!open_quietly(iu, output_file_name("TRA"))) {
        FILECLOSE(ifit, 0);
        log_line(" TABL: THE COMBINED TABLE CANNOT BE OPENED");
        return;
    }
    const bool cleansed = file_exists("ADJUSTED.TXT");
    const int32_t ncleansed = cleansed ? read_cleansed(d.NOB) : 0;
    write_header(iu, cleansed);

    std::vector<HistoryRow> rows;
    const bool history = read_history(ifit, rows);
    FILECLOSE(ifit, 0);
    double largest = 0.0;
    for (const HistoryRow& r : rows) largest = std::max(largest, std::fabs(r.act));
    const TableForm form = table_form(largest);
    write_history(iu, rows, flag, ncleansed, cleansed, form);
    if (!history) {
        log_line(" TABL: FITTED.CSV ENDS EARLY OR HOLDS A VALUE THAT IS NOT A NUMBER; THE TABLE ENDS THERE");
        FILECLOSE(iu, 0);
        return;
    }
    int32_t ifc = 0;
    if (!open_quietly(ifc, forecasts)) {
        FILECLOSE(iu, 0);
        return;
    }
    write_forecasts(iu, ifc, flag, form);
    FILECLOSE(ifc, 0);
    FILECLOSE(iu, 0);
}

}  // namespace qbx
