// The forecast table of the output series: the fixed-column table the results step reads
// back and the comma-separated file for the host, both written from one record per period.
#include "forecast/forecast_table.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/dates.h"
#include "foundation/distributions.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_record.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "runtime/csv_text.h"
#include "runtime/exact_real.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

namespace {

constexpr int32_t LINE_LEN = 600;

// The heading of the fixed-column table, with the confidence of the limits as a whole number.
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

// Raises every forecast below the smallest observation of the output series to it; returns
// that observation (infinity without one).
double floor_at_minimum(int32_t NF) {
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    const long base = static_cast<long>(ns - 1) * d.NOB;
    double lowest = std::numeric_limits<double>::infinity();
    for (int32_t t = 1; t <= d.NOB; ++t) lowest = std::fmin(lowest, DATVAL.XRAW(base + t));
    for (int32_t k = 1; k <= NF; ++k)
        if (DATVAL.X(d.NOB + k, ns) < lowest) DATVAL.X(d.NOB + k, ns) = lowest;
    return lowest;
}

// The comma-separated file is not kept for a host that only reads the table (the batch
// program in run mode 4) nor in rolling reviews or without auxiliary files.
bool csv_kept() {
    return !((file_exists("QBEXB.EXE") && qbx::MODE == 4) || ITRIGGER(SW_ROLLING) == 1 || ITRIGGER(SW_NOAUX) == 1);
}

// The periods of a table: the forecasts X(NOB + NOFF + k, NSERIE), k = 1..NF, with, in MODE 1,
// their limits FLOW, FUPP and the forecast's standard deviation. At a confidence of 0 the
// interval has no width: both limits are the forecast. The standard deviation is the
// forecast's own, from its variance FVAR(k) in the model's metric, carried to the series'
// scale by the slope of the way back when the rows are there and the model takes a power; it
// does not follow the limits, which a floor at 0, the bounds of a power's range or a
// simulation move away from the model's symmetric interval. A caller without variances (a
// constant output, whose limits are the forecast) gets the standard deviation the limits
// imply.
std::vector<ForecastPeriod> forecast_periods(int32_t MODE, FVec<const double> FLOW, FVec<const double> FUPP,
                                             int32_t NF, int32_t NOFF, bool RAW_SCALE, FVec<const double> FVAR) {
    const DatsetRecord& d = DATSET;
    const double z = RUNCTL.ZFORE;
    const bool limits = MODE == 1;
    const bool width = std::fabs(z) > 1e-6;
    const double lambda = IMMODEL.IM_PWR(d.NSERIE, 1);
    std::vector<ForecastPeriod> periods(static_cast<size_t>(NF));
    for (int32_t k = 1; k <= NF; ++k) {
        ForecastPeriod& p = periods[static_cast<size_t>(k - 1)];
        p.period = k;
        p.point = DATVAL.X(d.NOB + NOFF + k, d.NSERIE);
        if (!limits) continue;
        p.limits = true;
        p.level = RUNCTL.CLFORE;
        p.lower = width ? FLOW(k) : p.point;
        p.upper = width ? FUPP(k) : p.point;
        if (k <= FVAR.size()) {
            p.model_sd = std::sqrt(std::max(FVAR(k), 0.0));
            p.sd = RAW_SCALE ? p.model_sd * back_transform_slope(p.point, lambda) : p.model_sd;
        } else if (width) {
            p.sd = (p.point - p.lower) / z;
            p.model_sd = p.sd;
        }
        p.variance = p.sd * p.sd;
    }
    return periods;
}

// The chance, in whole percent, that the actual value of period p passes the critical value:
// from the t distribution of the model's residual degrees of freedom, about the forecast with
// the forecast's standard deviation, in the model's metric: under a power the critical value
// and the forecast are taken into it, where the forecast errors have that distribution (a
// critical value at or below 0 lies below every value the way back gives). False when no
// chance can be formed, nor from a standard deviation on the data's scale at or below tiny_sd,
// nor from one in the model's metric at or below 1e-6 for data near 100 (carried to the
// output's units by output_units_ratio()).
bool passing_chance(const ForecastPeriod& p, double critical, bool raw_scale, double tiny_sd, int32_t& percent) {
    const int32_t df = RSQOUT.IDFRES;
    if (df <= 0) return false;
    const double lambda = IMMODEL.IM_PWR(DATSET.NSERIE, 1);
    double t = 0.0;
    if (raw_scale && takes_power(lambda)) {
        if (!(std::fabs(p.model_sd) > 1e-6 * output_units_ratio()) || !(p.point > 0.0)) return false;
        if (!(critical > 0.0)) {
            percent = 100;
            return true;
        }
        double v[2] = {critical, p.point};
        double offset = 0.0;
        int32_t dir = 1;
        PWRTRN(FVec<double>(v, 2), 2, lambda, offset, dir);
        if (dir == -1) return false;
        t = (v[0] - v[1]) / p.model_sd;
    } else {
        if (!(std::fabs(p.sd) > tiny_sd)) return false;
        t = (critical - p.point) / p.sd;
    }
    const double q = 50.0 * FPROBU(t * t, 1.0, static_cast<double>(df));
    percent = static_cast<int32_t>(critical > p.point ? q : 100.0 - q);
    return true;
}

// One row of the tables: a period and what the table adds to it.
struct TableRow {
    const ForecastPeriod* p = nullptr;
    bool chance = false;    // the critical value and the chance of passing it are shown
    double critical = 0.0;  // the host's critical value
    int32_t percent = 0;    // the chance that the actual value passes it, in percent
    std::string name;       // the series' name as the comma-separated file quotes it
};

// The last `room` columns of a value's field in the forecast file (forecast_field). A large
// value whose fixed form needs more columns than the column has is written in exponent form in
// the column's own width, so that the table holds every value the forecast file holds.
std::string number(double v, size_t room) {
    const std::string text = forecast_field(v);
    if (text.find_first_not_of(' ') >= 25 - room) return text.substr(25 - room);
    std::string wide(room, ' ');
    write_internal(wide.data(), room, exponent_descriptor(room), {v});
    return wide;
}

// A period number in `room` columns (asterisks when it needs more).
std::string whole_number(int32_t v, size_t room) {
    std::string text(5, ' ');
    write_internal(text.data(), text.size(), "(I5)", {v});
    if (text.find_first_not_of(' ') < 5 - room) return std::string(room, '*');
    return text.substr(5 - room);
}

// A column of the comma-separated file: its heading ("XX" stands for the confidence of the
// limits), its width, and its field in the row of a period. Every field is quoted and blank
// padded to the column's width, so that the file keeps fixed columns for the readers that
// take it by column (the combined table takes its dates so).
struct CsvColumn {
    std::string_view heading;
    size_t width;
    std::string (*field)(const TableRow&);
};

constexpr CsvColumn CSV_COLUMNS[] = {
    {"  DATE  ", 8, [](const TableRow& r) { return r.p->date; }},
    {"           FORECAST       ", 26, [](const TableRow& r) { return number(r.p->point, 22); }},
    {"    LOWER XX% LIMIT   ", 22,
     [](const TableRow& r) { return r.p->limits ? number(r.p->lower, 18) : std::string(); }},
    {"    UPPER XX% LIMIT         ", 28,
     [](const TableRow& r) { return r.p->limits ? number(r.p->upper, 18) : std::string(); }},
    {"      FORE STAND DEV", 20, [](const TableRow& r) { return number(r.p->sd, 20); }},
    {"NAME                ", 20, [](const TableRow& r) { return r.name; }},
    {"  CRITICAL VALUE ", 17, [](const TableRow& r) { return r.chance ? number(r.critical, 15) : std::string(); }},
    {"CONF OF EXCEEDING ", 18,
     [](const TableRow& r) {
         std::string f;
         if (!r.chance) return f;
         f.assign(5, ' ');
         write_internal(f.data() + 1, 4, "(BN,I4)", {r.percent});
         return f + "%";
     }},
    {"PERIOD         ", 15, [](const TableRow& r) { return whole_number(r.p->period, 4); }},
};

// Writes one record of the comma-separated file: the heading (row null) or a period's row.
void write_csv_record(int32_t csv, const TableRow* row) {
    std::string conf(2, ' ');
    write_internal(conf.data(), conf.size(), "(I2)", {static_cast<int32_t>(std::lround(RUNCTL.CLFORE))});
    std::string rec;
    for (const CsvColumn& c : CSV_COLUMNS) {
        std::string f;
        if (row) {
            f = c.field(*row);
        } else {
            f = c.heading;
            if (const size_t at = f.find("XX"); at != std::string::npos) f.replace(at, 2, conf);
        }
        f.resize(c.width, ' ');
        rec += rec.empty() ? "\"" : "\",\"";
        rec += f;
    }
    rec += '"';
    uwrite(csv, "(200A)", {rec});
}

// The date of table row k, period i of the data (8 columns).
std::string row_date(int32_t k, int32_t i, int32_t ibreak) {
    char date[8];
    if (IDAY0 >= 0) {
        int32_t mm = 0, dd = 0, yy = 0;
        DAYTODAT(IDAY0 + NDROPD + ibreak - 1 + i, mm, dd, yy);
        // The two-digit year of the calendar (a day before 2000 keeps its own digits).
        const int32_t y2 = ((yy % 100) + 100) % 100;
        write_internal(date, sizeof date, "(I2.2,1A1,I2.2,1A1,I2.2)", {mm, "/", dd, "/", y2});
        return std::string(date, sizeof date);
    }
    int32_t y = 0, p = 0;
    OBSDATE(k + 1, y, p);
    if (p != 0)
        write_internal(date, sizeof date, "(I4,1A1,I3)", {y, "/", p});
    else
        write_internal(date, sizeof date, "(I4,1A1)", {y, " "});
    return std::string(date, sizeof date);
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

void date_forecast_periods(std::vector<ForecastPeriod>& PERIODS, int32_t NOFF) {
    DatsetRecord& d = DATSET;
    const int32_t iperd = d.IPERD, year0 = d.IYEAR0, per0 = d.IPER0;
    // The dating base: the data set's calendar as saved, moved so that observation 1 is the
    // last observation before the forecasts.
    restore_saved_calendar();
    const int32_t start_year = d.IYEAR0, start_period = d.IPER0;
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);  // 0 when no constancy test ran
    OBSDATEA(ibreak + d.NOB + NOFF - 1, d.IYEAR0, d.IPER0, d.IPERD, start_year, start_period);
    for (ForecastPeriod& p : PERIODS) p.date = row_date(p.period, d.NOB + NOFF + p.period, ibreak);
    d.IPERD = iperd;
    d.IYEAR0 = year0;
    d.IPER0 = per0;
}

void WRF(int32_t MODE, FVec<const double> FLOW, FVec<const double> FUPP, int32_t IUNIT, int32_t NF,
         int32_t NOFF, const FChar<22>& NAME, int32_t ISITE, bool RAW_SCALE, FVec<const double> FVAR) {
    DatsetRecord& d = DATSET;
    // No more periods than rows after the history, and no more than the limits carry.
    if (NF > MAXROW - d.NOB - NOFF) NF = MAXROW - d.NOB - NOFF;
    if (MODE == 1 && NF > FLOW.size()) NF = static_cast<int32_t>(FLOW.size());
    if (MODE == 1 && NF > FUPP.size()) NF = static_cast<int32_t>(FUPP.size());
    if (NF < 0) NF = 0;

    // The floor compares forecasts with observations: forecasts still in a transformed
    // metric are left alone.
    const bool floored = ITRIGGER(SW_USEMIN) == 1 && RAW_SCALE;
    const double lowest = floored ? floor_at_minimum(NF) : 0.0;

    Trace trace("WRF", 5, 7, "(I2.2,I1)", {ISITE, MODE});
    // The periods the writers print, kept for the results step at full precision.
    FCTABLE.FILE = io_unit_name(IUNIT);
    FCTABLE.FINAL = FCTABLE.FINAL_RUN;
    FCTABLE.PERIODS = forecast_periods(MODE, FLOW, FUPP, NF, NOFF, RAW_SCALE, FVAR);
    FCTABLE.LIMITS_NOTE = LIMITS_MEASURED;
    // With the forecasts raised to the smallest observation, the limits are floored there too,
    // as the positive rule floors them at 0 with the forecasts: the model's own limits, never
    // formed again about a raised forecast, and never a forecast outside its own limits (a
    // falling series once got the smallest observation, 39.78, above its upper limit of 30.55).
    if (floored && std::isfinite(lowest))
        for (ForecastPeriod& p : FCTABLE.PERIODS)
            if (p.limits && p.point >= lowest) {
                p.lower = std::max(p.lower, lowest);
                p.upper = std::max(p.upper, lowest);
            }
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
    uwrite(IUNIT, "(200A)", {line.sub(1, 200)});
    if (csv) write_csv_record(csv, nullptr);

    // The forecasts are dated from the data set's calendar as saved, which stays in force.
    restore_saved_calendar();
    date_forecast_periods(FCTABLE.PERIODS, NOFF);

    double critical = 0.0;
    const bool carrier = MODE == 1 && read_critical_value(critical);
    TableRow row;
    row.critical = critical;
    row.name = csv_quoted_text(utf8_head(NAME.str(), 14), 14);
    for (int32_t k = 1; k <= NF; ++k) {
        const ForecastPeriod& p = FCTABLE.PERIODS[static_cast<size_t>(k - 1)];
        row.p = &p;
        // The chance that the actual value passes the critical value, from the t distribution
        // of the model's residual degrees of freedom; without any degrees of freedom left no
        // chance can be formed and the columns stay empty.
        // (A standard deviation beyond 1e-6 for data near 100, carried to the output's scale.)
        const double tiny_sd =
            1e-8 * history_scale(DATSET.NSERIE, DATSET.NOB);
        row.chance = carrier && passing_chance(p, critical, RAW_SCALE, tiny_sd, row.percent);

        // Every period starts from a blank line, so no text of the heading or of an earlier
        // period shows in fields this period leaves empty.
        line.blank();
        line.sub(2, 9) = p.date;
        line.sub(10, 84) = forecast_value_fields(p);
        line.sub(93, 117) = forecast_field(p.sd);
        line.sub(121, 134) = utf8_head(NAME.str(), 14);  // blank after a character cut whole
        if (row.chance) {
            line.sub(134, 158) = forecast_field(critical);
            write_internal(line.sub(165, 168), "(BN,I4)", {row.percent});
            line.sub(169, 169) = "%";
        }
        write_internal(line.sub(184, 188), "(I5)", {p.period});
        const int32_t L = lentrm(line.str(), LINE_LEN);
        uwrite(IUNIT, "(200A)", {line.sub(1, L < 1 ? 1 : L)});
        if (csv) write_csv_record(csv, &row);
    }
    if (csv) FILECLOSE(csv, csv_kept() ? 0 : 1);
}

}  // namespace qbx
