// The files and names the intervention search reads when it starts.
#include "detection/search_settings.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/files.h"
#include "foundation/settings_fields.h"
#include "records/intervention_kinds.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/interval_series.h"
#include "runtime/iounit.h"

namespace qbx {

FArray<int32_t, MAXNOB> search_settings_detail::INPUTMARK;

namespace {

using search_settings_detail::INPUTMARK;

bool switch_on(int32_t number, std::string_view name) { return ITRIGGER(number) == 1 || file_exists(name); }

void log_kept(std::string_view name) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(200A)", {" NO NUMBER IN ", name, " : THE DEFAULT IS KEPT"});
}

// Reads up to COUNT free-format values of NAME, one per record, into V; the number read whole.
template <typename T>
int32_t read_values(std::string_view name, T* v, int32_t count) {
    if (!file_exists(name)) return 0;
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu < 1) return 0;
    KVPOPEN(iu, name);
    int32_t got = 0;
    if (io_connected(iu)) {
        for (; got < count; ++got) {
            T x{};
            if (uread_list(iu, {x}) != IO_OK) break;
            if constexpr (std::is_floating_point_v<T>) {
                if (!std::isfinite(x)) break;
            }
            v[got] = x;
        }
    }
    FILECLOSE(iu, 0);
    return got;
}

// One group size from NAME: false (the value in force is kept) when none can be read; a
// value below 1 is taken as 1, so that no window starts past the last residual.
bool read_group_size(std::string_view name, int32_t& v) {
    int32_t x = 0;
    if (read_values(name, &x, 1) != 1) {
        log_kept(name);
        return false;
    }
    v = x < 1 ? 1 : x;
    return true;
}

// The detection lines 21 to 28 of "ENGINE.KVP"; a line that cannot be read keeps the run
// setting it stands for, as do the lines after it.
void read_engine_copy(EngineCopy& c) {
    const RunctlRecord& r = RUNCTL;
    c = {r.IDSUF, 1.0 - 0.01 * r.CLDS, r.MAXOUT, r.IPULSE, r.ISTEP, r.NST, r.ISPULS, r.ITREND};
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu < 1) return;
    KVPOPEN(iu, "ENGINE.KVP");
    bool ok = io_connected(iu);
    std::string rec;
    for (int32_t line = 1; line <= 20 && ok; ++line) ok = io_read_record(iu, rec) == IO_OK;
    int32_t* ints[] = {&c.IDSUF, nullptr, &c.MAXOUT, &c.IPULSE, &c.ISTEP, &c.NST, &c.ISPULS, &c.ITREND};
    for (int32_t line = 0; line < 8 && ok; ++line) {
        // A number written wider than its columns (52-55) would be read cut: such a line
        // cannot be read either.
        ok = io_read_record(iu, rec) == IO_OK && !number_runs_past_field(rec, 52, 55);
        if (!ok) break;
        if (ints[line] != nullptr) {
            int32_t x = 0;
            ok = read_internal(rec, "(51X,I4)", {x}) == IO_OK;
            if (ok) *ints[line] = x;
        } else {
            double x = 0.0;
            ok = read_internal(rec, "(51X,10F4.0)", {x}) == IO_OK && std::isfinite(x);
            if (ok) c.CLDS = 1.0 - 0.01 * x;
        }
    }
    if (!ok) log_kept("ENGINE.KVP");
    FILECLOSE(iu, 0);
    if (c.NST < 0) c.NST = 0;
}

// The period of an intervention input: columns 4 to 8 of its name as a whole number (blanks
// pass over); -1 when they hold anything else or no digit.
int32_t input_period(const FChar<22>& name) {
    int32_t v = 0;
    bool digit = false;
    for (int32_t col = 4; col <= 8; ++col) {
        const char ch = name(col);
        if (ch == ' ') continue;
        if (ch < '0' || ch > '9') return -1;
        v = v * 10 + (ch - '0');
        digit = true;
    }
    return digit ? v : -1;
}

}  // namespace

void read_search_settings(SearchSettings& S, int32_t NOB) {
    S = SearchSettings{};
    S.no_pulse = switch_on(SW_NOPULSE, "NOPULSE.KVP");
    S.no_level = switch_on(SW_NOLEVEL, "NOLEVEL.KVP");
    S.no_seasonal = switch_on(SW_NOSEASP, "NOSEASP.KVP");
    S.no_fixed = switch_on(SW_NOFIXED, "NOFIXED.KVP");
    S.no_trend = switch_on(SW_NOTREND, "NOTREND.KVP");
    S.pool = file_exists("POOL.KVP");
    S.swiss = file_exists("SWISS.KVP");
    if (ITRIGGER(SW_STEPNUMB) == 1) S.has_stepnumb = read_group_size("STEPNUMB.KVP", S.stepnumb);
    S.has_setlevel_switch = ITRIGGER(SW_SETLEVEL) == 1;
    if (S.has_setlevel_switch) S.has_setlevel = read_group_size("SETLEVEL.KVP", S.setlevel);
    if (switch_on(SW_MAXLEVEL, "MAXLEVEL.KVP")) {
        int32_t m = 0;
        S.has_maxlevel = read_values("MAXLEVEL.KVP", &m, 1) == 1 && m >= 1;
        if (S.has_maxlevel) S.maxlevel = m;
        else log_kept("MAXLEVEL.KVP");
    }
    if (ITRIGGER(SW_PROB) == 1) {
        double a[4] = {0.0, 0.0, 0.0, 0.0};
        const int32_t got = read_values("PROB.KVP", a, 4);
        for (int32_t k = 0; k < got; ++k) {
            S.has_prob_kind[k] = a[k] > 0.0 && a[k] < 1.0;
            S.prob[k] = a[k];
        }
        if (got < 4 || !(S.has_prob_kind[0] && S.has_prob_kind[1] && S.has_prob_kind[2] && S.has_prob_kind[3]))
            log_kept("PROB.KVP");
    }
    if (IENGIN == 1) read_engine_copy(S.engine);

    // The intervention inputs of the model: input series 1 .. NSERIE - 1 named "I~" + kind +
    // period.
    const int32_t rows = NOB < 0 ? 0 : (NOB > MAXNOB ? MAXNOB : NOB);
    for (int32_t t = 1; t <= rows; ++t) INPUTMARK(t) = 0;
    for (int32_t k = 1; k <= DATSET.NSERIE - 1 && k <= MAXSER; ++k) {
        const FChar<22>& name = DATSET.SERNAM(k);
        if (interval_series_name(name)) S.interval_input = true;
        const InterventionKind* kind = kind_of_name(name.str());
        const int32_t period = kind != nullptr ? input_period(name) : 0;
        if (period < 1 || period > rows) continue;
        INPUTMARK(period) |= 1 << (kind->number - 1);
    }
}

}  // namespace qbx
