// The forecast table of the output series: the fixed-column table the results step reads
// back and the comma-separated file for the host, built from the same fixed-column line.
#include "forecast/forecast_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "foundation/dates.h"
#include "foundation/distributions.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_work.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "runtime/csv_text.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

namespace {

constexpr int32_t LINE_LEN = 600;
constexpr int32_t CSV_LEN = 200;

// Columns that receive a lone double quote, and the first column of each quote-and-comma
// pair, in the comma-separated form of a line: nine quoted fields.
constexpr int32_t QUOTE_COLS[] = {1, 12, 41, 66, 97, 120, 143, 163, 184, 200};
constexpr int32_t QUOTE_COMMA_COLS[] = {10, 39, 64, 95, 118, 141, 161, 182};

// Turns columns 1-200 of the line into comma-separated text in place: the quotes and commas
// are written over fixed columns, so every field keeps the blanks of its columns.
void insert_quotes(FChar<LINE_LEN>& line) {
    for (int32_t c : QUOTE_COLS) line.sub(c, c) = "\"";
    for (int32_t c : QUOTE_COMMA_COLS) line.sub(c, c + 1) = "\",";
}

// The heading of both tables, with the confidence of the limits as a whole number.
void build_heading(FChar<LINE_LEN>& line) {
    line.blank();
    line.sub(1, 7) = "   DATE";
    line.sub(23, 31) = " FORECAST";
    line.sub(45, 60) = " LOWER XX% LIMIT";
    line.sub(70, 85) = " UPPER XX% LIMIT";
    const int32_t conf = static_cast<int32_t>(std::lround(RUNCTL.CLFORE));
    write_internal(line.sub(52, 53), "(I2)", {conf});
    write_internal(line.sub(77, 78), "(I2)", {conf});
    constexpr std::string_view tail =
        "     FORE STAND DEV   NAME                     CRITICAL VALUE    CONF OF EXCEEDING    PERIOD";
    line.sub(99, 98 + static_cast<long>(tail.size())) = tail;
}

// The critical value the host asked about ("CARRIER.TXT": an integer record, then the value).
// False when the file is absent or cannot be read.
bool read_critical_value(double& value) {
    if (!file_exists("CARRIER.TXT")) return false;
    int32_t iu = 0;
    if (!open_if_possible(iu, "CARRIER.TXT")) return false;
    int32_t unused = 0;
    double v = 0.0;
    const bool ok = uread_list(iu, {unused}) == IO_OK && uread_list(iu, {v}) == IO_OK && std::isfinite(v);
    FILECLOSE(iu, 0);
    if (ok) value = v;
    return ok;
}

// Periodicity, start year and start period of the data set as the latest export wrote them
// ("CURRENT.ASC": one value on each of its first seven records, the calendar on records 5 to
// 7). The export file is closed first when some unit still holds it. Nothing changes unless
// all seven values read as numbers and the periodicity is at least 1.
void read_export_calendar() {
    const int32_t held = io_unit_of("CURRENT.ASC");
    if (held > 0) FILECLOSE(held, 0);
    if (!file_exists("CURRENT.ASC")) return;
    int32_t iu = 0;
    if (!open_if_possible(iu, "CURRENT.ASC")) return;
    int32_t v[7] = {};
    bool ok = true;
    for (int32_t r = 0; r < 7 && ok; ++r) ok = uread_list(iu, {v[r]}) == IO_OK;
    FILECLOSE(iu, 0);
    if (!ok || v[4] < 1) return;
    DATSET.IPERD = v[4];
    PROP0(1) = v[4];
    DATSET.IYEAR0 = v[5];
    DATSET.IPER0 = v[6];
}

// Raises every forecast below the smallest observation of the output series to it.
void floor_at_minimum(int32_t NF) {
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    const long base = static_cast<long>(ns - 1) * d.NOB;
    double lowest = std::numeric_limits<double>::infinity();
    for (int32_t t = 1; t <= d.NOB; ++t) lowest = std::fmin(lowest, DATVAL.XRAW(base + t));
    for (int32_t k = 1; k <= NF; ++k)
        if (DATVAL.X(d.NOB + k, ns) < lowest) DATVAL.X(d.NOB + k, ns) = lowest;
}

// The comma-separated file is not kept for a host that only reads the table (the batch
// program in run mode 4) nor in rolling reviews or without auxiliary files.
bool csv_kept() {
    return !((file_exists("QBEXB.EXE") && qbx::MODE == 4) || ITRIGGER(SW_ROLLING) == 1 || ITRIGGER(SW_NOAUX) == 1);
}

}  // namespace

void restore_saved_calendar() {
    if (PROP0(1) == 0) return;
    DATSET.IPERD = PROP0(1);
    restore_saved_start();
}

void restore_saved_start() {
    if (PROP0(1) == 0) return;
    DATSET.IYEAR0 = PROP0(2);
    DATSET.IPER0 = PROP0(3);
}

void WRF(int32_t MODE, FVec<const double> FLOW, FVec<const double> FUPP, int32_t IUNIT, int32_t NF,
         int32_t NOFF, const FChar<22>& NAME, int32_t ISITE, bool RAW_SCALE) {
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    // No more periods than rows after the history, and no more than the limits carry.
    if (NF > MAXROW - d.NOB - NOFF) NF = MAXROW - d.NOB - NOFF;
    if (MODE == 1 && NF > FLOW.size()) NF = static_cast<int32_t>(FLOW.size());
    if (MODE == 1 && NF > FUPP.size()) NF = static_cast<int32_t>(FUPP.size());
    if (NF < 0) NF = 0;

    // The floor compares forecasts with observations: forecasts still in a transformed
    // metric are left alone.
    if (ITRIGGER(SW_USEMIN) == 1 && RAW_SCALE) floor_at_minimum(NF);

    Trace trace("WRF", 5, 7, "(I2.2,I1)", {ISITE, MODE});
    read_export_calendar();

    // The host's file is named after the series. One that cannot be opened (a link in its
    // place, a directory that refuses new files) leaves the run's error code untouched here,
    // but it is a file of the call not written, which the call reports at its end.
    int32_t csv = 0;
    const std::string csv_name = series_file_name(NAME.str(), "CSV");
    if (!open_if_possible(csv, csv_name) && csv_kept()) io_note_unwritten(csv_name);
    REWINDU(IUNIT);
    int32_t kind = 12;
    DATESTMP(kind);
    kind = 11;
    DATESTMP(kind);

    FChar<LINE_LEN> line;
    build_heading(line);
    uwrite(IUNIT, "(200A)", {line.sub(1, CSV_LEN)});
    insert_quotes(line);
    if (csv) uwrite(csv, "(200A)", {line.sub(1, CSV_LEN)});

    // The dating base: the data set's calendar as saved, moved so that observation 1 is the
    // last observation before the forecasts.
    restore_saved_calendar();
    const int32_t year0 = d.IYEAR0, per0 = d.IPER0;
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);  // 0 when no constancy test ran
    OBSDATEA(ibreak + d.NOB + NOFF - 1, d.IYEAR0, d.IPER0, d.IPERD, year0, per0);

    // The values behind the rows, for the results step (the columns keep three decimals).
    FCTABLE.FILE = io_unit_name(IUNIT);
    FCTABLE.ROWS = 0;

    double critical = 0.0;
    const bool carrier = MODE == 1 && read_critical_value(critical);
    const double z = RUNCTL.ZFORE;
    double sd = 0.0;
    for (int32_t k = 1; k <= NF; ++k) {
        const int32_t i = d.NOB + NOFF + k;
        // Every period starts from a blank line, so no text of the heading or of an earlier
        // period shows in fields this period leaves empty.
        line.blank();
        int32_t y = 0, p = 0;
        OBSDATE(k + 1, y, p);
        if (p != 0)
            write_internal(line.sub(2, 9), "(I4,1A1,I3)", {y, "/", p});
        else
            write_internal(line.sub(2, 6), "(I4,1A1)", {y, " "});
        if (IDAY0 >= 0) {
            int32_t mm = 0, dd = 0, yy = 0;
            DAYTODAT(IDAY0 + NDROPD + ibreak - 1 + i, mm, dd, yy);
            line.sub(2, 10) = "";
            // The two-digit year of the calendar (a day before 2000 keeps its own digits).
            const int32_t y2 = ((yy % 100) + 100) % 100;
            write_internal(line.sub(2, 9), "(I2.2,1A1,I2.2,1A1,I2.2)", {mm, "/", dd, "/", y2});
        }
        const double f = DATVAL.X(i, ns);
        write_internal(line.sub(10, 34), "(F25.3)", {f});
        // At a confidence of 0 the interval has no width: both limits are the forecast.
        const bool limits = MODE == 1;
        const bool width = std::fabs(z) > 1e-6;
        const double lower = width ? FLOW(k) : f, upper = width ? FUPP(k) : f;
        if (limits) {
            write_internal(line.sub(35, 59), "(F25.3)", {lower});
            write_internal(line.sub(60, 84), "(F25.3)", {upper});
            if (width) sd = (f - lower) / z;
        }
        if (k <= MAXNF) {
            FCTABLE.ROWS = k;
            FCTABLE.POINT(k) = f;
            FCTABLE.LOWER(k) = limits ? lower : 0.0;
            FCTABLE.UPPER(k) = limits ? upper : 0.0;
            FCTABLE.FIELDS(k) = line.sub(10, 84);
        }
        write_internal(line.sub(93, 117), "(F25.3)", {sd});
        line.sub(121, 134) = utf8_head(NAME.str(), 14);  // blank after a character cut whole
        // The chance that the actual value passes the critical value, from the t distribution
        // of the model's residual degrees of freedom; without any degrees of freedom left no
        // chance can be formed and the columns stay empty.
        if (carrier && std::fabs(sd) > 1e-6 && RSQOUT.IDFRES > 0) {
            const double t = (critical - f) / sd;
            const double q = 50.0 * FPROBU(t * t, 1.0, static_cast<double>(RSQOUT.IDFRES));
            const double chance = critical > f ? q : 100.0 - q;
            write_internal(line.sub(134, 158), "(F25.3)", {critical});
            write_internal(line.sub(165, 168), "(BN,I4)", {static_cast<int32_t>(chance)});
            line.sub(169, 169) = "%";
        }
        write_internal(line.sub(184, 188), "(I5)", {k});
        const int32_t L = lentrm(line.str(), LINE_LEN);
        uwrite(IUNIT, "(200A)", {line.sub(1, L < 1 ? 1 : L)});
        insert_quotes(line);
        line.sub(121, 134) = csv_quoted_text(utf8_head(NAME.str(), 14), 14);
        if (csv) uwrite(csv, "(200A)", {line.sub(1, CSV_LEN)});
    }
    if (csv) FILECLOSE(csv, csv_kept() ? 0 : 1);
    d.IYEAR0 = year0;
    d.IPER0 = per0;
}

}  // namespace qbx
