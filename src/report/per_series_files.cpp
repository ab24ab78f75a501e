#include "report/per_series_files.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/data_preparation.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "report/intervention_list.h"
#include "runtime/fchar.h"
#include "runtime/exact_real.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// The output series' file name with extension EXT.
std::string stem_file(const std::string& stem, std::string_view ext) { return series_file_name(stem, ext); }

// The delivered value of observation j of the output series.
double delivered(long base, int32_t j) { return DATVAL.XRAW(base + j); }

bool has_intervention_input() {
    for (int32_t k = 1; k <= DATSET.NSERIE - 1; ++k)
        if (intervention_name(DATSET.SERNAM(k).str())) return true;
    return false;
}

// The outlier-adjusted values of the final model, columns 9-33 of the records after the header
// of "ADJUSTED.TXT", into V(1..NOB). False (V unusable) unless every observation has a number.
bool read_adjusted(int32_t nob, std::vector<double>& v) {
    if (!file_exists("ADJUSTED.TXT")) return false;
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, "ADJUSTED.TXT")) return false;
    v.assign(static_cast<std::size_t>(nob) + 1, 0.0);
    FChar<200> rec;
    int32_t count = 0;
    if (uread(iu, "(200A)", {rec}) == IO_OK) {
        while (count < nob && uread(iu, "(200A)", {rec}) == IO_OK) {
            double x = 0.0;
            if (read_list_internal(rec.sub(9, 33), {x}) != IO_OK || !std::isfinite(x)) break;
            v[static_cast<std::size_t>(++count)] = x;
        }
    }
    FILECLOSE(iu, 0);
    if (count == nob) return true;
    log_line(" SWISS: ADJUSTED.TXT DOES NOT HOLD EVERY OBSERVATION; THE .M FILE HOLDS THE SERIES AS DELIVERED");
    return false;
}

// One value of "<series>.M" in its "(1F25.10)" record; where that field does not show it (a
// series beyond about 1e14, or in small units) the exponent form of the same width.
void put_value(int32_t iu, double v) { uwrite(iu, "(200A)", {separated_real_text(v, 25, "(1F25.10)")}); }

// "<series>.M": Z zeros, then the output series. Without intervention inputs the delivered
// values floored at 0; with them the adjusted values (or, without a complete "ADJUSTED.TXT",
// the delivered ones), floored at 0 only under CROSSCOR, which the host's ADJUSTED array and
// MODELP(7) receive as well.
void adjusted_series(const std::string& name, int32_t nob0, int32_t z, long base, HostArgsRecord& A) {
    const int32_t nob = DATSET.NOB;
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, name)) return;
    const int32_t zeros = std::min(nob0, z);
    if (!has_intervention_input()) {
        for (int32_t j = 1; j <= zeros; ++j) uwrite(iu, "(1F25.10)", {0.0});
        for (int32_t j = 1; j <= nob; ++j) put_value(iu, std::max(0.0, delivered(base, j)));
        FILECLOSE(iu, 0);
        return;
    }
    std::vector<double> adjusted;
    const bool from_table = read_adjusted(nob, adjusted);
    const bool floor = ITRIGGER(SW_CROSSCOR) == 1;
    const HostVec<double> adj = A.adjusted();
    for (int32_t j = 1; j <= zeros; ++j) {
        uwrite(iu, "(1F25.10)", {0.0});
        adj.put(j, 0.0);
    }
    for (int32_t j = 1; j <= nob; ++j) {
        double v = from_table ? adjusted[static_cast<std::size_t>(j)] : delivered(base, j);
        if (floor) v = std::max(0.0, v);
        put_value(iu, v);
        adj.put(static_cast<long>(z) + j, v);
    }
    FILECLOSE(iu, 0);
    A.modelp().put(7, static_cast<int16_t>(std::clamp(nob0, 0, 32767)));
}

// A file of free-format records, one value each.
void value_records(const std::string& name, OutList values) {
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, name)) return;
    for (const OutItem& v : values) uwrite_list(iu, {v});
    FILECLOSE(iu, 0);
}

}  // namespace

bool per_series_set_written() { return !series_stem().empty() && DATSET.NSERIE >= 1 && DATSET.NSERIE <= MAXSER; }

bool SWISS(int32_t NOB0, HostArgsRecord& A) {
    Trace trace("SWISS");
    if (injected_fault("SWISS")) return false;
    const DatsetRecord& d = DATSET;
    if (!per_series_set_written()) return false;
    const std::string stem = series_stem();
    const int32_t nob = std::clamp(d.NOB, 0, MAXNOB);
    const int32_t ns = d.NSERIE;
    const long base = static_cast<long>(ns - 1) * nob;
    // The observations dropped from the front of those delivered, so that every list lines
    // up with the host's data.
    const int32_t z = dropped_from_front(NOB0);
    const bool inputs = ns > 1;

    int32_t iu = 0;
    if (open_plain_if_possible(iu, stem_file(stem, "A"))) {
        for (int32_t j = 1; j <= z; ++j) uwrite_list(iu, {0.0});
        for (int32_t j = 1; j <= nob; ++j) uwrite_list(iu, {delivered(base, j)});
        FILECLOSE(iu, 0);
    }
    const std::string eq = stem_file(stem, "001");
    COPYTXT("EQUATION.TXT", 12, eq, static_cast<int32_t>(eq.size()));
    bool dated = INTEV(intev_kode::INTERVENTIONS, A);
    const std::string iv = stem_file(stem, "000");
    COPYTXT("INTRVENT.HTM", 12, iv, static_cast<int32_t>(iv.size()));
    for (int32_t kode : {intev_kode::PULSES, intev_kode::LEVEL_SHIFTS, intev_kode::SEASONAL_PULSES})
        dated = INTEV(kode, A) || dated;
    if (inputs) adjusted_series(stem_file(stem, "M"), NOB0, z, base, A);

    value_records(stem_file(stem, "002"), {IMMODEL.IM_NF(1, ns) + IMMODEL.IM_NF(2, ns), IMMODEL.IM_ND(ns)});
    value_records(stem_file(stem, "007"), {TSAYRES.NVCHG});
    value_records(stem_file(stem, "008"), {RSQOUT.R});
    if (open_plain_if_possible(iu, stem_file(stem, "DA"))) {
        if (d.IPERD == 1)
            uwrite(iu, "(I4)", {ITRIGGER(SW_START_YEAR)});
        else
            uwrite(iu, "(I4,2I2)", {ITRIGGER(SW_START_YEAR), ITRIGGER(SW_START_PERIOD)});
        FILECLOSE(iu, 0);
    }
    return dated;
}

}  // namespace qbx
