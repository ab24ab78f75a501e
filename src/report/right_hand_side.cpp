#include "report/right_hand_side.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/files.h"
#include "foundation/output_stem.h"
#include "foundation/notes.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "report/fitted_values.h"
#include "runtime/csv_text.h"
#include "runtime/exact_real.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr double TINY_COEF = 1e-4;    // a coefficient at most this is not printed

constexpr std::string_view HEADING_LEFT = "   SOURCE              LAG         COEFFICIENT";

// A record of the term table: the list-directed record of a coefficient alone, or the full
// record of a term.
struct TableRecord {
    bool full = false;
    std::string source;
    std::string_view kind;
    int32_t lag = 0, t = 0;
    double c = 0.0, value = 0.0, contribution = 0.0;
};

// The two files of the report and the running sum of the contributions. The table's records
// are kept until its terms are known: its constant, values and contributions in the output's
// units are printed on their largest magnitude (see write_table).
struct Report {
    int32_t text = 0;   // "RHSIDE.TXT"
    int32_t table = 0;  // "<stem>.RHS"
    double cum = 0.0;
    std::vector<TableRecord> records;
};

void blank_pair(int32_t unit) { uwrite(unit, "(/)", {}); }
void record(int32_t unit, std::string_view text) { uwrite(unit, "(200A)", {text}); }

// One term: its line in the text file (printed when PRINT) and its records in the table (the
// list-directed coefficient record first when COEF_RECORD; the full record when FULL).
void term(Report& r, std::string_view source, int32_t lag, double c, std::string_view kind, int32_t t, double value,
          bool print, bool coef_record, bool full) {
    const double contribution = value * c;
    if (print) {
        FChar<120> line;
        line.blank();
        line.sub(1, 20) = source.substr(0, std::min<std::size_t>(source.size(), 20));
        write_internal(line.sub(21, 25), "(I5)", {lag});
        line.sub(26, 45) = table_real_text(c, 20, "(F20.6)");
        line.sub(51, 52) = kind;
        write_internal(line.sub(53, 57), "(I5)", {t});
        line.sub(59, 60) = ")=";
        line.sub(61, 80) = table_real_text(value, 20, "(F20.6)");
        line.sub(81, 100) = table_real_text(contribution, 20, "(F20.6)");
        line.sub(101, 120) = table_real_text(r.cum, 20, "(F20.6)");
        record(r.text, line.str());
    }
    if (coef_record) r.records.push_back({false, std::string(source), kind, lag, t, c, value, contribution});
    if (full) r.records.push_back({true, std::string(source), kind, lag, t, c, value, contribution});
}

// The term table: its first record (the start period and year), the constant record (the
// constant, or 0 without one) and the terms' records. The constant, the contributions and the
// values of the output's own lags and of the errors are in the output's units and share one
// scale. Where the largest of their magnitudes is 1 or more, three decimals show it to four
// significant digits or more: each is printed on that largest value, so that an ordinary
// table keeps three decimals for a small entry beside larger ones ("0.008" beside 432.000; in
// large units every entry takes the exponent form). Below 1, three decimals would show the
// table's small entries to one digit or none (a constant of 0.008 beside 0.432 in units of
// 1e-3): each is printed on its own, with three significant digits at least. An input's
// values are in the input's own units and its coefficients in the output's per the input's:
// each is printed on its own.
void write_table(const Report& r, double constant) {
    double largest = std::fabs(constant);
    for (const TableRecord& e : r.records) {
        if (!e.full) continue;
        largest = std::max(largest, std::fabs(e.contribution));
        if (e.kind != "X(") largest = std::max(largest, std::fabs(e.value));
    }
    // table_real_text takes a reference of 0 for the value itself.
    const double reference = largest >= 1.0 ? largest : 0.0;
    {
        FChar<16> first;
        first.blank();
        first(1) = '"';
        write_internal(first.sub(4, 5), "(I2)", {DATSET.IPER0});
        first.sub(6, 8) = "\",\"";
        write_internal(first.sub(12, 15), "(I4)", {DATSET.IYEAR0});
        first(16) = '"';
        record(r.table, first.str());
        FChar<54> rec;
        rec.blank();
        for (int32_t col : {1, 23, 25, 31, 33, 54}) rec(col) = '"';
        for (int32_t col : {24, 32}) rec(col) = ',';
        rec.sub(2, 9) = "CONSTANT";
        write_internal(rec.sub(26, 27), "(I2)", {0});
        rec.sub(34, 53) = table_real_text(constant, 20, "(F20.3)", reference);
        record(r.table, rec.str());
    }
    for (const TableRecord& e : r.records) {
        if (!e.full) {
            uwrite_list(r.table, {e.c});
            continue;
        }
        FChar<110> rec;
        rec.blank();
        for (int32_t col : {1, 23, 25, 31, 33, 54, 56, 65, 67, 88, 90, 110}) rec(col) = '"';
        for (int32_t col : {24, 32, 55, 66, 89}) rec(col) = ',';
        rec(64) = ')';
        rec.sub(2, 22) = csv_quoted_text(std::string_view(e.source).substr(0, std::min<std::size_t>(e.source.size(), 20)), 20);
        write_internal(rec.sub(26, 27), "(I2)", {e.lag});
        // The coefficients of the output's own lags and of the errors have no units and keep
        // their fixed field.
        const bool input = e.kind == "X(";
        if (input)
            rec.sub(34, 47) = table_real_text(e.c, 14, "(F14.3)");
        else
            write_internal(rec.sub(34, 47), "(F14.3)", {e.c});
        rec.sub(57, 58) = e.kind;
        write_internal(rec.sub(59, 62), "(I4)", {e.t});
        rec.sub(68, 87) = input ? table_real_text(e.value, 20, "(F20.3)") : table_real_text(e.value, 20, "(F20.3)", reference);
        rec.sub(91, 109) = table_real_text(e.contribution, 19, "(F19.3)", reference);
        record(r.table, rec.str());
    }
}

// The heading of the term table.
void heading(int32_t unit) {
    FChar<120> line;
    line.blank();
    line.sub(1, static_cast<long>(HEADING_LEFT.size())) = HEADING_LEFT;
    line.sub(61, 74) = "OBSERVED VALUE";
    line.sub(90, 101) = "CONTRIBUTION";
    line.sub(111, 120) = "CUMULATIVE";
    record(unit, line.str());
}

// The notes that explain the two forms of the model, ahead of the term table.
void notes(int32_t unit) {
    blank_pair(unit);
    blank_pair(unit);
    const int32_t report_unit = RPTPAGE.IREPU;
    RPTPAGE.IREPU = unit;
    PRTNOTE(87, 7, 1);
    record(unit, "                 =+PHI(B)*W(B)*X");
    record(unit, "                 =+D(B)*THETA(B)*A");
    blank_pair(unit);
    PRTNOTE(94, 7, 1);
    blank_pair(unit);
    PRTNOTE(101, 5, 1);
    RPTPAGE.IREPU = report_unit;
    record(unit, NOTETAB(106).str());
    record(unit, NOTETAB(107).str());
    blank_pair(unit);
}

}  // namespace

bool PRTRST(int32_t K, FVec<const double> P0, int32_t N0, FVec<const double> P, FVec<const int32_t> LS,
            int32_t LDP, double) {
    if (K < 1 || K > MAXSLOT) return false;
    if constexpr (flavour::kTwexoSilencesRightHandSide) {
        if (file_exists("TWEXO.KVP")) return false;
    }
    if (ITRIGGER(SW_ROLLING) != 0 || ITRIGGER(SW_SETTREND) != 0) return false;
    if (takes_power(IMMODEL.IM_PWR(K, 1))) return false;
    Trace trace("PRTRST");
    const DatsetRecord& d = DATSET;
    if (interval_series_name(d.SERNAM(1))) return false;

    Report r;
    if (!open_keeping_error(r.text, "RHSIDE.TXT")) return false;
    // The table is named as the caller names the output's files after series K.
    const std::string_view stem = output_stem(d.SERNAM(K).str());
    const int32_t L = static_cast<int32_t>(stem.size());
    FChar<26> table_name;
    table_name.blank();
    table_name.sub(1, L + 4) = stem;
    table_name.sub(L + 1, L + 4) = ".RHS";
    if (!open_keeping_error(r.table, table_name.trim())) {
        FILECLOSE(r.text, 0);
        return true;
    }

    const ImmodelRecord& m = IMMODEL;
    const RunctlRecord& rc = RUNCTL;
    const int32_t nob = d.NOB;
    const int32_t T = nob + (rc.IFORE != 0 ? 1 : 0);
    const bool with_constant = m.ICONST == 1;
    r.cum = with_constant ? m.CONVAL : 0.0;

    notes(r.text);
    if (with_constant) {
        heading(r.text);
        FChar<120> line;
        line.blank();
        line.sub(1, 8) = "CONSTANT";
        line.sub(81, 100) = table_real_text(m.CONVAL, 20, "(F20.6)");
        line.sub(101, 120) = table_real_text(m.CONVAL, 20, "(F20.6)");
        record(r.text, line.str());
    } else {
        record(r.text, "   NO CONSTANT IN MODEL");
        heading(r.text);
    }

    const double constant = r.cum;

    // The output's own lags, from its raw values; a lag before the first observation has no
    // value and is left out.
    const long raw_base = static_cast<long>(K - 1) * nob;
    const int32_t n0 = static_cast<int32_t>(std::min<long>(N0, P0.size()));
    const double tiny_value = TINY_VALUE / 100.0 * series_scale(FVec<const double>(&DATVAL.XRAW(raw_base + 1), nob), nob);
    for (int32_t i = 1; i <= n0 - 1; ++i) {
        const int32_t t = T - i;
        if (t < 1 || t > nob) continue;
        const double c = -P0(i + 1);
        const double value = DATVAL.XRAW(raw_base + t);
        r.cum += value * c;
        const bool shown = std::fabs(c) > TINY_COEF;
        term(r, "Y", i, c, "Y(", t, value, std::fabs(value) > tiny_value && shown, true, shown);
    }

    // The inputs, each at its lead; future values where the period lies beyond the history.
    const auto column_term = [&](int32_t s, int32_t j, double& c) {
        const long at = static_cast<long>(s - 1) * LDP + j;
        if (j > LDP || at > P.size()) return false;
        c = P(at);
        return true;
    };
    const auto length = [&](int32_t s) { return s <= LS.size() ? std::min(LS(s), LDP) : 0; };
    for (int32_t s = 1; s <= K - 1; ++s) {
        std::string_view name = d.SERNAM(s).str();
        for (int32_t j = 1; j <= length(s); ++j) {
            double c = 0.0;
            if (!column_term(s, j, c)) break;
            const int32_t lag = (j - 1) - m.IM_LEAD(s);
            const int32_t t = T - lag;
            if (t < 1 || t > MAXROW) continue;
            const double value = DATVAL.X(t, s);
            r.cum += value * c;
            term(r, name, lag, c, "X(", t, value, true, false, true);
        }
    }

    // The lagged errors; residuals before the first observation do not exist.
    if (length(K) > 1) {
        record(r.text, NOTETAB(108).str());
        for (int32_t j = 2; j <= length(K); ++j) {
            double c = 0.0;
            if (!column_term(K, j, c)) break;
            if (std::fabs(c) <= TINY_COEF) continue;
            const int32_t t = T - (j - 1);
            if (t < 1 || t > MAXROW) continue;
            const double value = YW(t);
            r.cum += value * c;
            term(r, "ERROR", j - 1, c, "A(", t, value, true, true, true);
        }
    }

    blank_pair(r.text);
    FChar<100> net;
    net.blank();
    net.sub(31, 52) = " NET PREDICTION FOR Y(";
    write_internal(net.sub(53, 57), "(I5)", {T});
    net.sub(58, 59) = ")=";
    net.sub(81, 100) = table_real_text(rc.IPOS == 1 && r.cum < 0.0 ? 0.0 : r.cum, 20, "(F20.6)");
    record(r.text, net.str());

    FILECLOSE(r.text, 0);
    write_table(r, constant);
    FILECLOSE(r.table, 0);
    return true;
}

}  // namespace qbx
