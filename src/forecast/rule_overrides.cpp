#include "forecast/rule_overrides.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "foundation/debug_listings.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/interval_series.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Strategy codes of the forecast rows (the listing shows them).
constexpr int32_t CODE_EVENT = 2;
constexpr int32_t CODE_CYCLE = 4;
constexpr int32_t CODE_JOINT = 5;
constexpr int32_t CODE_WEEKDAY = 6;
constexpr int32_t CODE_HOLIDAY = 8;

constexpr double kOccurs = 1e-5;       // an input occurs where it lies this close to 1
// Output values this close are the same (events, cycle; the raw weekday values): bounds for
// data near 100, carried to the output's units (same_value, same_raw).
constexpr double kSameValue = 1e-6;
constexpr double kSameRaw = 1e-5;
double same_value() { return kSameValue * output_units_ratio(); }
double same_raw(const DatvalRecord& v, long base, int32_t nob) {
    return kSameRaw / 100.0 * series_scale(FVec<const double>(&v.XRAW(base + 1), nob), nob);
}

// A holiday value may lie at most this share above the running mean (single precision).
constexpr double kHolidayRise = static_cast<double>(0.1f);

bool occurs(double v) { return std::fabs(v - 1.0) <= kOccurs; }

bool begins(const FChar<22>& name, std::string_view prefix) {
    return name.str().substr(0, prefix.size()) == prefix;
}

bool begins_any(const FChar<22>& name, std::initializer_list<std::string_view> prefixes) {
    for (std::string_view p : prefixes)
        if (begins(name, p)) return true;
    return false;
}

// Position of row t in a cycle of length p: 1..p.
int32_t position(int32_t t, int32_t p) {
    const int32_t m = MOD(t, p);
    return m == 0 ? p : m;
}

// A field of N characters holding S, blank-padded.
template <std::size_t N>
FChar<N> text(std::string_view s) {
    FChar<N> f;
    f = s;
    return f;
}

void log_line(std::string_view line) { uwrite(UNITS.LOGU, "(200A)", {line}); }

// One call's state: the horizon and, per forecast period, the flag and the strategy code.
struct Overrides {
    int32_t nob = 0;
    int32_t ns = 0;
    int32_t h = 0;  // periods that can be changed
    FVec<double> upp, low;
    std::array<int32_t, MAXNF + 1> flag{};
    std::array<int32_t, MAXNF + 1> code{};

    bool in_horizon(int32_t row) const { return row > nob && row <= nob + h; }
    // Sets the forecast of ROW and both limits of its period to V; rows outside the horizon
    // are left alone.
    bool set(int32_t row, double v, int32_t c) {
        if (!in_horizon(row)) return false;
        const int32_t p = row - nob;
        DATVAL.X(row, ns) = v;
        upp(p) = v;
        low(p) = v;
        flag[static_cast<std::size_t>(p)] = 1;
        code[static_cast<std::size_t>(p)] = c;
        return true;
    }
};

// Strategy (1): an event input whose past occurrences, shifted by an offset, always met the
// same output value gives that value to its shifted future occurrences.
void event_values(Overrides& R) {
    const DatsetRecord& d = DATSET;
    const ImmodelRecord& m = IMMODEL;
    const DatvalRecord& v = DATVAL;
    const int32_t nob = R.nob, ns = R.ns;
    for (int32_t k = 1; k < ns; ++k) {
        const FChar<22>& name = d.SERNAM(k);
        const InterventionKind* kind = kind_of_name(name.str());
        if (begins_any(name, {"MONTH_EFF", "FIXED_DAY", "FRIDAY-BEFORE", "MONDAY_AFTER"}) || (kind && !kind->one_off))
            continue;
        log_line(name.str());
        const int32_t np = m.IM_NPF(1, k);
        if (np < 1 || np > MAXNP) continue;
        const int32_t lead = m.IM_LEAD(k);
        const int32_t nmax = lead + m.IM_LAG(np, k) + 1;
        uwrite_list(UNITS.LOGU, {nmax, k, lead, np});
        if (intervention_name(name)) continue;  // listed, never a source of overrides
        if (lead < 0 || nob < lead + 1) continue;
        for (int32_t u = 1; u <= nmax; ++u) {
            // Only occurrences whose shifted output row lies in the history count: a value
            // beyond NOB is a forecast, not an observation.
            const int32_t last = std::min(nob - lead, nob - u + 1);
            int32_t count = 0;
            double first = 0.0;
            bool differ = false;
            const double same = same_value();
            for (int32_t i = 1; i <= last; ++i) {
                if (!occurs(v.X(i, k))) continue;
                ++count;
                const double y = v.X(i + u - 1, ns);
                if (count == 1)
                    first = y;
                else if (std::fabs(y - first) > same)
                    differ = true;
                FChar<70> line = text<70>(" MODIFIED TIME PERIOD         DUE TO SIMILARITY");
                write_internal(line.sub(23, 27), "(BN,I4)", {count});
                log_line(line.str());
            }
            if (count == 0) break;
            {
                FChar<75> line;
                line.blank();
                line.sub(1, 22) = name.str();
                line.sub(23, 75) = " OCCURRENCES     AND IBAD";
                write_internal(line.sub(34, 36), "(I3)", {count});
                write_internal(line.sub(46, 48), "(I3)", {differ ? 1 : 0});
                log_line(line.str());
            }
            if (differ) continue;
            // The lag the log shows: the factor's coefficient lag while u names one of its
            // coefficients, beyond them the offset actually applied.
            const int32_t lag = (u <= np ? m.IM_LAG(u, k) : u - 1) - lead;
            const int32_t hi = std::min(nob - lead + R.h, MAXROW);
            for (int32_t i = nob - lead + 1; i <= hi; ++i) {
                if (!occurs(v.X(i, k))) continue;
                const int32_t t = i + u - 1;
                if (!R.set(t, first, CODE_EVENT)) continue;
                FChar<80> line = text<80>("(1) MODIFIED FORECAST FOR XXXX DUE TO SERIES ");
                write_internal(line.sub(27, 30), "(I4.4)", {t});
                write_internal(line.sub(46, 48), "(I3)", {k});
                write_internal(line.sub(55, 57), "(I3)", {lag});
                line.sub(59, 80) = name.str();
                log_line(line.str());
            }
        }
    }
}

// A position of the cycle at which every past row has the same output value.
void cycle_positions(Overrides& R) {
    const DatsetRecord& d = DATSET;
    const DatvalRecord& v = DATVAL;
    const int32_t p = d.IPERD, nob = R.nob, ns = R.ns;
    if (p < 2) return;
    for (int32_t pos = 1; pos <= p; ++pos) {
        int32_t count = 0, bad = 0;
        double ref = 0.0;
        const double same = same_value();
        for (int32_t t = pos; t <= nob; t += p) {
            ++count;
            if (count == 1) {
                ref = v.X(t, ns);
            } else if (std::fabs(v.X(t, ns) - ref) > same) {
                bad = count;
                break;
            }
        }
        if (count < 2) continue;
        if (bad != 0) {
            FChar<60> line = text<60>("DAY XX INCONSISTENT PATTERN:FOR OCCURENCE #    ");
            write_internal(line.sub(5, 6), "(I2)", {pos});
            write_internal(line.sub(43, 46), "(I4.4)", {bad});
            log_line(line.str());
            FChar<80> again;
            again.blank();
            again.sub(6, 65) = line.str();
            log_line(again.str());
            continue;
        }
        for (int32_t r = nob + 1; r <= nob + R.h; ++r) {
            if (position(r, p) != pos || !R.set(r, ref, CODE_CYCLE)) continue;
            FChar<75> line = text<75>("    MODIFIED FORECAST FOR XXXX DUE TO SERIES ");
            write_internal(line.sub(27, 30), "(I4.4)", {r});
            FChar<67> named;
            named.blank();
            named.sub(1, 44) = line.sub(1, 44).str();
            named.sub(46, 67) = d.SERNAM(ns).str();
            log_line(named.str());
            log_line(line.str());
        }
    }
}

// Strategy (3): an eligible event on a weekday dummy whose joint past occurrences (at least
// two) all met the same output value.
void joint_events(Overrides& R) {
    const DatsetRecord& d = DATSET;
    const ImmodelRecord& m = IMMODEL;
    const DatvalRecord& v = DATVAL;
    const int32_t nob = R.nob, ns = R.ns;
    for (int32_t k = 1; k < ns; ++k) {
        if (d.SERNAM(k).sub(15, 16) != "07") continue;  // a weekday dummy of a season of 7
        for (int32_t j = 1; j < ns; ++j) {
            const FChar<22>& name = d.SERNAM(j);
            if (j == k || begins_any(name, {"MONTH_EFF", "FIXED_DAY", "FIXED_EFF", "FRIDAY-BEFORE", "MONDAY_AFTER"}))
                continue;
            const bool seasonal_pulse = name_of_kind(name, KIND_SEASONAL);
            if (intervention_name(name) && !seasonal_pulse) continue;
            const int32_t f = m.IM_NF(1, j) + 1;
            if (f < 1 || f > MAXFAC || m.IM_NPF(f, j) < 1) continue;
            // A seasonal pulse is scanned from its own period (columns 4-8 of its name); the
            // first joint occurrence from there is the reference, as for every other partner.
            int32_t t0 = 1;
            if (seasonal_pulse) {
                int32_t period = 0;
                if (read_internal(name.sub(4, 8), "(I5)", {period}) == IO_OK && period >= 1) t0 = period;
            }
            const int32_t lj = m.IM_LEAD(j);
            if (lj < 0) continue;
            int32_t count = 0;
            double first = 0.0;
            bool differ = false;
            for (int32_t r = t0 + lj; r <= nob && !differ; ++r) {
                if (!occurs(v.X(r - lj, j)) || !occurs(v.X(r - lj, k))) continue;
                ++count;
                if (count == 1)
                    first = v.X(r, ns);
                else if (v.X(r, ns) != first)
                    differ = true;
            }
            if (count < 2 || differ) continue;
            const int32_t hi = std::min(nob + R.h - lj, MAXROW);
            for (int32_t r = nob + 1; r <= hi; ++r)
                if (occurs(v.X(r - lj, j)) && occurs(v.X(r - lj, k))) R.set(r - lj, first, CODE_JOINT);
        }
    }
}

// Strategy (4), daily data: a weekday whose raw values agree over the first weeks of the
// history (the last three weeks are not compared). The value is written in the metric of
// the forecasts: a transformed output's forecasts are still transformed here.
void weekday_values(Overrides& R) {
    const DatsetRecord& d = DATSET;
    const DatvalRecord& v = DATVAL;
    const int32_t nob = R.nob, ns = R.ns;
    if (d.IPERD != 7) return;
    const int32_t nw = nob / 7 - 3;
    if (nw < 5) return;
    const long base = static_cast<long>(ns - 1) * nob;  // the values stored before the output's
    const double same = same_raw(v, base, nob);
    for (int32_t day = 1; day <= 7; ++day) {
        const double ref = v.XRAW(base + day);
        long bad = 0;
        for (int32_t w = 1; w <= nw && bad == 0; ++w) {
            const long at = base + day + 7L * w;
            if (std::fabs(v.XRAW(at) - ref) > same) bad = at;
        }
        if (bad != 0) {
            // The weekday goes after the index, in columns of its own: written into the
            // text, it would overwrite "FROM P".
            FChar<57> line = text<57>(" STRATEGY 7 FAILED STARTING FROM PERIOD      WEEKDAY ");
            write_internal(line.sub(41, 44), "(I4.4)", {static_cast<int32_t>(bad)});
            write_internal(line.sub(54, 57), "(I4.4)", {day});
            log_line(line.str());
            continue;
        }
        double value = ref;
        if (takes_power(IMMODEL.IM_PWR(ns, 1))) {
            double offset = IMMODEL.IM_PWR(ns, 2);
            int32_t status = 1;
            PWRTRN(FVec<double>(&value, 1), 1, IMMODEL.IM_PWR(ns, 1), offset, status);
            if (status == -1) continue;  // no value on the forecasts' scale: no override
        }
        for (int32_t p = 1; p <= R.h; ++p) {
            const int32_t row = nob + p;
            if (position(row, 7) != day) continue;
            R.set(row, value, CODE_WEEKDAY);
            // The reference is shown in full (columns 58-77).
            FChar<77> line = text<77>("(4) MODIFIED FORECAST FOR XXXX DUE TO SEASONALITY");
            write_internal(line.sub(52, 55), "(I4.4)", {row});
            write_internal(line.sub(58, 77), "(F20.6)", {ref});
            log_line(line.str());
        }
    }
}

// Strategy (8): a holiday input ("M_...") whose past values never rose more than a tenth
// above their running mean gives its future occurrences that mean.
void holiday_levels(Overrides& R) {
    const DatsetRecord& d = DATSET;
    const DatvalRecord& v = DATVAL;
    const int32_t nob = R.nob, ns = R.ns;
    for (int32_t k = 1; k < ns; ++k) {
        if (!begins(d.SERNAM(k), "M_")) continue;
        const int32_t lead = IMMODEL.IM_LEAD(k);
        int32_t j = 0;
        double sum = 0.0, mean = 0.0;
        bool steady = true;
        for (int32_t i = 1; i <= nob && steady; ++i) {
            const int32_t row = i + lead;
            // Only output rows of the history are past values.
            if (v.X(i, k) != 1.0 || row < 1 || row > nob) continue;
            const double y = v.X(row, ns);
            ++j;
            sum += y;
            mean = sum / j;
            if (std::fabs(y) - mean > kHolidayRise * mean) steady = false;
        }
        if (j == 0 || !steady) continue;
        for (int32_t row = std::min(nob + R.h, MAXROW); row >= nob + 1; --row)
            if (v.X(row, k) == 1.0) R.set(row + lead, mean, CODE_HOLIDAY);
    }
}

}  // namespace

void RULE(FVec<double> FUPP, FVec<double> FLOW, FVec<int32_t> FIXED) {
    if (ITRIGGER(SW_NORULE) == 1) return;
    Trace t("RULE");
    const DatsetRecord& d = DATSET;
    MAT(UNITS.LOGU, mat_code::RULE);
    log_line("");

    Overrides R;
    R.nob = d.NOB;
    R.ns = d.NSERIE;
    R.upp = FUPP;
    R.low = FLOW;
    long h = std::min<long>({static_cast<long>(d.NF), FUPP.size(), FLOW.size(), static_cast<long>(MAXNF),
                             static_cast<long>(MAXROW - d.NOB)});
    R.h = static_cast<int32_t>(std::max(0L, h));
    if (R.ns < 1 || R.ns > MAXSER || R.nob < 1) return;

    if (!interval_series_name(d.SERNAM(1))) event_values(R);
    cycle_positions(R);
    joint_events(R);
    weekday_values(R);
    holiday_levels(R);

    log_line(" FORECAST RESET VIA RULE ");
    for (int32_t p = 1; p <= R.h; ++p) {
        const int32_t r = R.nob + p;
        uwrite_list(UNITS.LOGU, {r, R.flag[static_cast<std::size_t>(p)], R.code[static_cast<std::size_t>(p)],
                                 DATVAL.X(r, R.ns)});
    }
    for (long p = 1; p <= FIXED.size(); ++p) FIXED(p) = p <= R.h ? R.flag[static_cast<std::size_t>(p)] : 0;
}

}  // namespace qbx
