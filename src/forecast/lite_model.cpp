#include "forecast/lite_model.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "calendar/holiday_calendar.h"
#include "forecast/lite_forecasts.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/forecast_work.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/runstate.h"
#include "records/safesave.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/exact_real.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// A term counts when its magnitude exceeds this: for an input's weights in the units of an
// input near 1 and an output near 100 (input_coefficient_units carries it to the data's).
constexpr double COUNTING = 1e-10;

// The copy of the data matrix the baseline is computed on, so that X is not changed.
FArray2<double, MAXROW, MAXSER> XLITE;

// Names that begin with one of these are fixed-day, event, fixed-effect or time inputs; the
// calendar's holidays are known by holiday_input_name and an intervention by the kinds table's
// intervention_name.
constexpr std::string_view kFixedPrefixes[] = {"FIXDAY", "MONTH_EFF", "FIXED", "TIME"};

bool counts(double v, double units = 1.0) { return std::fabs(v) > COUNTING * units; }

bool fits4(int64_t v) { return v >= -999 && v <= 9999; }

// A dynamic input: not a fixed input and, when "QBEXLITE.DYN" exists, named in SAFESAVE.
bool dynamic_input(int32_t k, bool listed_only) {
    const std::string_view name = DATSET.SERNAM(k).str();
    if (lite_fixed_input(name)) return false;
    if (!listed_only) return true;
    const std::string_view want = DATSET.SERNAM(k).trim();
    for (int32_t j = 1; j <= MAXSER; ++j) {
        const std::string_view s = SAFESAVE.SERNAM(j).trim();
        if (s.empty()) break;
        if (s == want) return true;
    }
    return false;
}

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// Writes an integer "(I4)" into columns a..a+3 of the record.
void put4(FChar<80>& rec, long a, int32_t v) { write_internal(rec.sub(a, a + 3), "(I4)", {v}); }

// The values of one record, each in its 25 columns: the fixed field (FIXED) where it holds the
// value exactly, else the value's exact text, so that the scoring reads back the history,
// weights and baseline of the model in any units.
void write_values(int32_t u, std::initializer_list<double> values, std::string_view fixed) {
    std::string rec;
    for (double v : values) rec += exact_real_text(v, 25, fixed);
    uwrite(u, "(200A)", {rec});
}

// A term record: the lag "(I4)" and the coefficient in columns 5-29.
void write_term(int32_t u, int32_t lag, double coefficient) {
    char field[4];
    write_internal(field, sizeof field, "(I4)", {lag});
    uwrite(u, "(200A)", {std::string(field, sizeof field) + exact_real_text(coefficient, 25, "(F25.10)")});
}

}  // namespace

bool lite_fixed_input(std::string_view name) {
    if (intervention_name(name) || holiday_input_name(name)) return true;
    for (std::string_view p : kFixedPrefixes)
        if (name.substr(0, p.size()) == p) return true;
    return false;
}

void LITE(FVec<double> FVAR) {
    Trace trace("LITE");
    DatsetRecord& d = DATSET;
    const MsexoutRecord& x = MSEXOUT;
    if (ITRIGGER(SW_ROLLING) == 1) return;
    const int32_t ns = d.NSERIE;
    for (int32_t k = 1; k <= ns; ++k) {
        if ((MODE == 3 || MODE == 4) && k < ns && d.ITYPE(k) == 0) d.ITYPE(k) = 2;
        LITEDYN(k) = 0;
    }
    const int32_t nob = d.NOB, nf = d.NF;
    if (nf <= 0) return;

    // The output side counts IAAPTR terms; a longer expansion is never cut short, and terms
    // beyond the expansion's own length are zeros (never what an earlier expansion left).
    const int32_t np0 = std::max({IAAPTR, x.L0, 1});
    const auto p0 = [](int32_t i) { return i <= MSEXOUT.L0 ? MSEXOUT.P0(i) : 0.0; };
    int32_t t1 = np0;
    for (int32_t k = 1; k < ns; ++k) t1 = std::max(t1, x.LS(k));

    // The dynamic inputs.
    const bool listed_only = file_exists("QBEXLITE.DYN");
    int32_t ndyn = 0;
    for (int32_t k = 1; k < ns; ++k) {
        if (intervention_name(d.SERNAM(k).str())) continue;
        for (int32_t j = 1; j < ns; ++j)
            if (d.SERNAM(j).trim() == d.SERNAM(k).trim() && dynamic_input(j, listed_only)) {
                LITEDYN(k) = 1;
                break;
            }
        ndyn += LITEDYN(k);
    }

    // Start and last observation's date.
    int32_t y0 = d.IYEAR0, per0 = d.IPER0;
    if (CHOWRES.IBREAK > 1) OBSDATEA(CHOWRES.IBREAK, y0, per0, d.IPERD, d.IYEAR0, d.IPER0);
    int32_t ylast = 0, plast = 0;
    OBSDATEA(nob, ylast, plast, d.IPERD, y0, per0);

    // Every count goes into four columns, and the history rows must exist: a model whose
    // counts do not fit is refused whole rather than written with asterisks no reader takes.
    bool fits = fits4(ylast) && fits4(plast) && fits4(nob) && fits4(nf) && fits4(d.IPERD) && fits4(y0) &&
                fits4(per0) && fits4(np0) && nob - np0 + 2 >= 1;
    for (int32_t k = 1; k < ns && fits; ++k) {
        if (LITEDYN(k) != 1) continue;
        const int32_t lead = IMMODEL.IM_LEAD(k);
        const int32_t c = std::max(x.LS(k) - 1 - lead, 0);
        fits = fits4(c) && fits4(int64_t{nf} + lead) && fits4(lead) && fits4(x.LS(k)) &&
               nob - lead - c + 1 >= 1 && nob + 1 - lead >= 1;
    }
    if (!fits) {
        log_line(" LITE MODEL NOT WRITTEN: A COUNT OF THE MODEL DOES NOT FIT ITS FOUR COLUMNS");
        return;
    }

    for (int32_t k = 1; k <= ns; ++k)
        std::copy_n(&DATVAL.X(1, k), nob + nf, &XLITE(1, k));
    const double c = IMMODEL.ICONST != 0 ? IMMODEL.CONVAL : 0.0;

    FILEDEL("QBEXLITE.QBL");
    FILEDEL("QBEXLITE.HIS");
    int32_t iq = 0, ih = 0;
    if (!open_pooled(iq, "QBEXLITE.QBL")) return;
    if (!open_pooled(ih, "QBEXLITE.HIS")) {
        FILECLOSE(iq, 1);
        return;
    }

    FChar<80> head;
    head.blank();
    put4(head, 7, ylast);
    head.sub(11, 11) = "/";
    put4(head, 12, plast);
    put4(head, 17, nob);
    put4(head, 21, nf);
    put4(head, 25, d.IPERD);
    put4(head, 29, y0);
    put4(head, 33, per0);
    put4(head, 37, ndyn);
    write_internal(head.sub(41, 50), "(1F10.3)", {IMMODEL.IM_PWR(ns, 1)});
    uwrite(iq, "(200A)", {head.str()});

    for (int32_t k = 1; k < ns; ++k) {
        if (LITEDYN(k) != 1) continue;
        const int32_t lead = IMMODEL.IM_LEAD(k);
        FChar<80> rec;
        rec.blank();
        rec.sub(1, 22) = d.SERNAM(k).str();
        put4(rec, 25, std::max(x.LS(k) - 1 - lead, 0));
        put4(rec, 29, nf + lead);
        put4(rec, 33, lead);
        uwrite(iq, "(200A)", {rec.sub(1, 40)});
    }
    {
        FChar<80> rec;
        rec.blank();
        rec.sub(1, 22) = d.SERNAM(ns).str();
        put4(rec, 25, np0 - 1);
        uwrite(iq, "(200A)", {rec.sub(1, 40)});
    }

    bool history = false;
    for (int32_t k = 1; k < ns; ++k) {
        if (LITEDYN(k) != 1) continue;
        const int32_t lead = IMMODEL.IM_LEAD(k);
        const int32_t ck = std::max(x.LS(k) - 1 - lead, 0);
        const double units = input_coefficient_units(k);
        int32_t n = 0;
        for (int32_t i = 1; i <= x.LS(k); ++i) n += counts(x.P(i, k), units) ? 1 : 0;
        uwrite(iq, "(10I4)", {n});
        // The input's record announces ck history values; they are written whenever it does,
        // even when no term counts, so that the reader finds what the record says.
        if (ck > 0) {
            for (int32_t t = nob - lead - ck + 1; t <= nob - lead; ++t) write_values(ih, {XLITE(t, k)}, "(F25.3)");
            history = true;
        }
        for (int32_t i = x.LS(k); i >= 1; --i)
            if (counts(x.P(i, k), units)) write_term(iq, i - 1, x.P(i, k));
    }
    if (np0 >= 2) {
        int32_t n = 1;
        for (int32_t i = 2; i <= np0; ++i) n += counts(p0(i)) ? 1 : 0;
        uwrite(iq, "(10I4)", {n});
        for (int32_t i = np0; i >= 2; --i)
            if (counts(p0(i))) write_term(iq, i - 1, -p0(i));
        uwrite(iq, "(I4,3F25.10)", {0, 0.0});
        for (int32_t t = nob - np0 + 2; t <= nob; ++t) write_values(ih, {XLITE(t, ns)}, "(F25.3)");
    } else {
        uwrite(iq, "(10I4)", {1});
        uwrite(iq, "(I4,3F25.10)", {0, 0.0});
    }
    FILECLOSE(ih, np0 >= 2 || history ? 0 : 1);

    int32_t out = 0;
    MSFILF(out, ns, t1, nob + nf, nob, FVec<const double>(x.P0.data(), MAXTERM), np0,
           FVec<const double>(x.P.data(), int64_t{MAXTERM} * MAXSLOT), FVec<const int32_t>(x.LS.data(), MAXSLOT),
           MAXTERM, c, XLITE.flat(), MAXROW, YW.view());
    if (IER != 0) {
        FILECLOSE(iq, 1);
        return;
    }
    uwrite(iq, "(200A)", {"*****BASELINE****"});
    for (int32_t t = nob + 1; t <= nob + nf; ++t) {
        const double v = FVAR(t - nob);
        write_values(iq, {XLITE(t, ns), v > 0.0 ? std::sqrt(v) : 0.0}, "(F25.3)");
    }
    FILECLOSE(iq, 0);
}

}  // namespace qbx
