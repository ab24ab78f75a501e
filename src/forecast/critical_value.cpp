/*
 * Tests one-sided forecast limits against the critical value the host requested and records the
 * first crossing. LIM derives the standard deviation from the run's upper limit, builds the limit
 * at the request's confidence, and tests it. LIM1 takes a limit the simulated road has already
 * formed. Both mark the report row and pass the crossing to EXCEED, which appends a
 * comma-separated record to the alert table. Both then clear SW_LIMITVAL, so later periods of the
 * run are not tested.
 */
#include "forecast/critical_value.h"

#include <cmath>
#include <string_view>

#include "foundation/build_flavour.h"
#include "foundation/dates.h"
#include "foundation/distributions.h"
#include "foundation/appended_table.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/interval_series.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr std::string_view kRequestFile = "LIMITVAL.KVP";
constexpr std::string_view kAlertFile = "EXCEED.CSV";
constexpr int32_t kRequestUnit = 82;
constexpr int32_t kRecordLength = 100;
// A multiplier at or below this in magnitude means the run forms no limits (confidence 0).
// What the simulated road leaves in the caller's critical value after a crossing.
constexpr double kSpentValue = 1e100;

void log_text(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

void append(std::string_view record) {
    // A failed append is only logged and flagged for the unit; the alert routines never set IER.
    if (!APPENDREC(kAlertFile, record)) {
        io_note_unwritten(kAlertFile);
        log_text(" EXCEED.CSV COULD NOT BE WRITTEN");
    }
}

}  // namespace

void mark_crossing_row() { RPTPAGE.LINE.sub(45, 46) = "**"; }

bool crosses_critical(double L, double V) { return V > 0.0 ? L > V : L < std::fabs(V); }

double one_sided_quantile(int32_t P) {
    // The half tail is truncated: for P = 97, (100 - 97) * 0.5 = 1.5 gives h = 1 and level 0.98;
    // for P = 99, h = 0 and level 0.99.
    const int32_t h = INT(static_cast<double>(static_cast<float>(100 - P) * 0.5f));
    const double level = static_cast<double>(static_cast<float>(P + h) * 0.01f);
    double z = 0.0;
    NORMINV(z, level);
    return z;
}

bool read_limit_request(int32_t& P, double& V, std::string_view NAME) {
    if (!file_exists(NAME)) return false;
    KVPOPEN(kRequestUnit, NAME);
    int32_t p = 0;
    double v = 0.0;
    // The second value is read only when the first one succeeded. The unit is closed either way.
    const bool read = uread_list(kRequestUnit, {p}) == IO_OK && uread_list(kRequestUnit, {v}) == IO_OK;
    KVPCLOSE(kRequestUnit, 0);
    // A percentage of 100 or more would make the one-sided limit infinite, one below 1 a limit
    // on the wrong side of the forecast.
    if (!read || p < 1 || p > 99 || !std::isfinite(v)) return false;
    P = p;
    V = v;
    return true;
}

void LIM(double F, double U, int32_t A, int32_t B, double Z) {
    const int32_t log = UNITS.LOGU;
    log_text(" IN LIM ");
    uwrite_list(log, {ITRIGGER(SW_LIMITVAL)});
    if (ITRIGGER(SW_LIMITVAL) != 1) return;
    Trace t("LIM");
    log_text(" IN LIM LOOKING FOR EXCEED IN THE OLD WAY ");
    if (std::fabs(Z) <= kNoMultiplier) {
        log_text(" NO LIMITS AT THIS CONFIDENCE: THE CRITICAL VALUE IS NOT TESTED");
        log_text(" LEAVE LIM");
        return;
    }
    int32_t p = 0;
    double v = 0.0;
    if (!read_limit_request(p, v)) {
        log_text(" LIMITVAL.KVP CANNOT BE READ: NO CRITICAL-VALUE TEST IN THIS RUN");
        ITRIGGER(SW_LIMITVAL) = 0;
        log_text(" LEAVE LIM");
        return;
    }
    const int32_t h = INT(static_cast<double>(static_cast<float>(100 - p) * 0.5f));  // for the log
    const double zc = one_sided_quantile(p);
    // The run's limit is F + Z sd, so this recovers sd. For example, F = 100, U = 119.6 and Z =
    // 1.96 give sd = 10. At p = 95 (zc about 1.88), a positive critical value is then tested
    // against L of about 118.8.
    const double sd = (U - F) / Z;
    uwrite_list(log, {p, v});
    uwrite_list(log, {h, U, Z, sd});
    uwrite_list(log, {zc});
    double L = 0.0;
    if (v > 0.0) {
        log_text(" THEN ");
        L = F + zc * sd;
        uwrite_list(log, {L, F, zc, sd});
        if (crosses_critical(L, v)) log_text(" THEN1");
    } else {
        log_text(" ELSE ");
        L = F - zc * sd;
        if (crosses_critical(L, v)) log_text(" ELSE1 ");
    }
    // The test is repeated outside the branches, which only log. A crossing marks the row, records
    // it, and drops the request so that no later call tests it again.
    if (crosses_critical(L, v)) {
        mark_crossing_row();
        EXCEED(DATSET.CURNAM, L, v, A + B, period_date(A + B), p);
        FILEDEL(kRequestFile);  // answered: no later period, pass or call tests it again
        ITRIGGER(SW_LIMITVAL) = 0;
    }
    log_text(" LEAVE LIM");
}

void LIM1(double, double L, int32_t P, double& V, int32_t A, int32_t B) {
    Trace t("LIM1");
    if (ITRIGGER(SW_LIMITVAL) != 1 || !crosses_critical(L, V)) return;
    mark_crossing_row();
    EXCEED(DATSET.CURNAM, L, V, A + B, period_date(A + B), P);
    // A positive 1e100 can never be exceeded by a finite limit, so the caller's later tests of V
    // find no crossing.
    V = kSpentValue;
    ITRIGGER(SW_LIMITVAL) = 0;
}

void EXCEED(const FChar<22>& NAME, double L, double V, int32_t PERIOD, const FChar<8>& DATE, int32_t P) {
    log_text(" IN EXCEED ");
    log_text(" IN EXCEED ");
    // The intermittent-demand model's series carry no alerts of their own.
    if (interval_series_name(DATSET.SERNAM(1))) return;
    FChar<kRecordLength> rec;
    // Title and heading go only into a table that has not been started. The confidence P
    // overwrites the "XX" placeholder in columns 20-21.
    if (!table_started(kAlertFile)) {
        rec.blank();
        rec.sub(19, 53) = " XX% FORECAST VERSUS CRITICAL VALUE";
        write_internal(rec.sub(20, 21), "(I2)", {P});
        append(rec.str());
        rec = "   NAME       ,PERIOD  , DATE,            FORECAST,                CRITICAL VALUE";
        append(rec.str());
    }
    rec.blank();
    rec.sub(1, 14) = NAME.sub(1, 14);
    write_internal(rec.sub(16, 19), "(BN,I4)", {PERIOD});
    rec.sub(22, 29) = DATE.str();
    write_internal(rec.sub(30, 54), "(1F25.10)", {L});
    write_internal(rec.sub(55, 79), "(1F25.10)", {V});
    // The separators fall between the name, period, date, limit and critical-value fields. The
    // plus sign fills the record's last column.
    for (int32_t c : {15, 21, 30, 54}) rec(c) = ',';
    rec(kRecordLength) = '+';
    append(rec.str());
    log_text(" SHUT DOWN LIMITVAL.XXX");
    if constexpr (!flavour::kExceedKeepsLimitSwitch) ITRIGGER(SW_LIMITVAL) = 0;
    log_text(" LVNG EXCEED ");
}

FChar<8> period_date(int32_t PERIOD) {
    FChar<8> out;
    out.blank();
    int st = IO_OK;
    if (IDAY0 >= 0) {
        int32_t m = 0, d = 0, y = 0;
        DAYTODAT(IDAY0 + PERIOD, m, d, y);
        // The double MOD keeps the two-digit year in the range 0-99.
        st = write_internal(out, "(I2.2,A1,I2.2,A1,I2.2)", {m, "/", d, "/", MOD(MOD(y, 100) + 100, 100)});
    } else {
        // The calendar as saved at the import, which starts after the dropped observations;
        // the data set's own while none was saved.
        const bool saved = PROP0(1) >= 1;
        const int32_t F = saved ? PROP0(1) : DATSET.IPERD;
        if (F < 1) return out;
        int32_t y = 0, p = 0;
        // PERIOD counts from the first observation delivered, so the dropped leading observations
        // are subtracted to index a calendar that starts after them.
        OBSDATX(saved ? PROP0(2) : DATSET.IYEAR0, saved ? PROP0(3) : DATSET.IPER0, F, PERIOD - NDROPD, y, p);
        st = p == 0 ? write_internal(out, "(I4)", {y}) : write_internal(out, "(I4,A1,I3)", {y, "/", p});
    }
    // An asterisk means a field overflowed its width, and a date that failed to write is blanked
    // rather than shown in part.
    if (st != IO_OK || out.str().find('*') != std::string_view::npos) out.blank();
    return out;
}

}  // namespace qbx
