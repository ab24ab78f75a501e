// Calendar dates and the insertion of generated inputs (see calendar_inputs.h).
#include "calendar/calendar_inputs.h"

#include <algorithm>

#include "foundation/dates.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {


// Writes one text record to the run log with the same "(200A)" format the data files use.
void log_line(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }

}  // namespace

int32_t month_days(int32_t month, int32_t year) {
    if (month < 1 || month > 12) return 0;
    return kMonthDays[static_cast<std::size_t>(month - 1)] + (month == 2 && leap_year(year) ? 1 : 0);
}

// C++ % keeps the sign of the dividend, so a day number below 1 gives a negative remainder, which
// is moved into 0..6: day 0 gives -1, then 6.
int32_t weekday_of(int32_t day_number) {
    const int32_t w = (day_number - 1) % 7;
    return w < 0 ? w + 7 : w;
}

// 91 gives 1991, while 90 gives 2090.
int32_t year_of_two_digits(int32_t yy) { return yy > 90 ? 1900 + yy : 2000 + yy; }

void FINDSE(int32_t& NDAY, int32_t MONTH, int32_t DAY, int32_t YEAR) {
    Trace t("FINDSE");
    if (MONTH < 1 || MONTH > 12 || YEAR < FIRST_NUMBERED_YEAR || YEAR > LAST_NUMBERED_YEAR) {
        NDAY = -1;
        return;
    }
    // Starts one before the year's first day, so adding DAY counts from 1: for 1 March of a leap
    // year, n gains 31 + 28 and the leap day, and NDAY is the year's 61st day.
    int32_t n = first_day_serial(YEAR) - 1;
    for (int32_t m = 1; m < MONTH; ++m) n += kMonthDays[static_cast<std::size_t>(m - 1)];
    // The leap day is added on top of the table entries only once February has passed.
    if (MONTH >= 3 && leap_year(YEAR)) n += 1;
    NDAY = n + DAY;
}

bool dated_daily_name(std::string_view name) { return name.substr(0, 2) == "__"; }

bool read_name_date(std::string_view name, NameDate& date) {
    // The length check comes first, so each two-character field below lies inside the name.
    if (!dated_daily_name(name) || name.size() < 8) return false;
    int32_t mm = 0, dd = 0, yy = 0;
    if (read_internal(name.substr(2, 2), "(I2)", {mm}) != IO_OK ||
        read_internal(name.substr(4, 2), "(I2)", {dd}) != IO_OK ||
        read_internal(name.substr(6, 2), "(I2)", {yy}) != IO_OK)
        return false;
    const int32_t year = year_of_two_digits(yy);
    // The year is resolved before the day check so that 29 February passes only in a leap year.
    if (mm < 1 || mm > 12 || dd < 1 || dd > month_days(mm, year)) return false;
    date = {mm, dd, year};
    return true;
}

bool name_begins(const FChar<22>& name, std::string_view prefix) {
    // A name shorter than the prefix yields its whole text, which then compares unequal.
    return name.str().substr(0, prefix.size()) == prefix;
}

void keep_output_history() {
    const DatsetRecord& d = DATSET;
    // Slot NSERIE is overwritten by a new input in step 3, so this copy is the only one of the
    // history that move_output_series can restore.
    for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.YWORK(t) = DATVAL.X(t, d.NSERIE);
}

void move_output_series(int32_t M) {
    DatsetRecord& d = DATSET;
    const int32_t from = d.NSERIE;
    const int32_t to = from + M;
    // Reads the name from the old slot before NSERIE changes, while from still indexes it.
    d.SERNAM(to) = d.SERNAM(from);
    d.ITYPE(to) = 0;
    IMMODEL.IM_LEAD(to) = 0;
    for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.X(t, to) = DATVAL.YWORK(t);
    d.NSERIE = to;
    d.ITYPE(0) = to - 1;
}

void clear_model_slot(int32_t K) {
    ImmodelRecord& m = IMMODEL;
    m.IM_NF(1, K) = 0;
    m.IM_NF(2, K) = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, K) = 0;
    for (int32_t j = 1; j <= MAXNP; ++j) {
        m.IM_LAG(j, K) = 0;
        m.IM_PAR(j, K) = 0.0;
        m.IM_SE(j, K) = 0.0;
    }
    m.IM_ND(K) = 0;
    for (int32_t j = 1; j <= MAXDIF; ++j) m.IM_DLAG(j, K) = 0;
    m.IM_LEAD(K) = 0;
    m.IM_PWR(K, 1) = 1.0;
    m.IM_PWR(K, 2) = 0.0;
}

void set_generated_slot(int32_t K, std::string_view NAME, int32_t TYPE, double START) {
    DATSET.SERNAM(K) = NAME;
    DATSET.ITYPE(K) = TYPE;
    // Clearing first means no lag, coefficient or differencing left by the slot's previous
    // occupant, often the output itself, survives under the new input.
    clear_model_slot(K);
    ImmodelRecord& m = IMMODEL;
    m.IM_NF(2, K) = 1;
    m.IM_NPF(1, K) = 1;
    m.IM_LAG(1, K) = 0;
    m.IM_PAR(1, K) = START;
}

void rebuild_xraw() {
    const DatsetRecord& d = DATSET;
    int64_t i = 0;
    // Column k occupies XRAW((k-1)*NOB + 1 .. k*NOB): with NOB 100, series 2 row 1 is XRAW(101).
    for (int32_t k = 1; k <= d.NSERIE; ++k)
        for (int32_t t = 1; t <= d.NOB; ++t) DATVAL.XRAW(++i) = DATVAL.X(t, k);
}

void rewrite_data_file(int32_t SITE) {
    MAKD(SITE);
    if (IER != 0) return;
    RDA2(SITE);
    if (IER != 0) return;
    // The name list is refreshed only after both the write and the read-back succeed.
    for (int32_t k = 1; k <= DATSET.NSERIE; ++k) SERNAM2(k) = DATSET.SERNAM(k);
}

bool RetainedBlocks::load(int32_t NSERIES) {
    // State is reset first, so every failing path leaves loaded() false and rewrite() doing
    // nothing.
    loaded_ = false;
    records_.clear();
    const int32_t isnu = DATSET.ISNU;
    if (isnu <= 0 || !file_exists("DATARET.123")) return false;
    int32_t iu = 0;
    if (!open_pooled(iu, "DATARET.123")) return false;
    const std::size_t want = static_cast<std::size_t>(NSERIES) * static_cast<std::size_t>(isnu);
    records_.reserve(want);
    std::string rec;
    while (records_.size() < want && io_read_record(iu, rec) == IO_OK) records_.push_back(rec);
    FILECLOSE(iu, 0);
    if (records_.size() < want) {
        // The blocks go by position: with one missing, every later series would take its
        // neighbour's values.
        log_line(" DATARET.123 HOLDS FEWER RETAINED VALUES THAN THE SERIES NEED ");
        uwrite_list(UNITS.LOGU, {static_cast<int32_t>(records_.size()), static_cast<int32_t>(want)});
        records_.clear();
        IER = ERR_FUTURE_RETAINED_VALUE;
        return false;
    }
    nseries_ = NSERIES;
    loaded_ = true;
    return true;
}

void RetainedBlocks::rewrite(const std::vector<int32_t>& NEW_SLOTS) const {
    if (!loaded_) return;
    const DatsetRecord& d = DATSET;
    const int32_t isnu = d.ISNU;
    FILEDEL("DATARET.123");
    int32_t iu = 0;
    if (!open_pooled(iu, "DATARET.123")) {
        if (IER == 0) IER = ERR_OPEN;
        return;
    }
    bool ok = true;
    // Every old block but the last belongs to an input; with 3 series and ISNU 5, records 0..9 are
    // copied, the new blocks follow, then records 10..14 for the output.
    const std::size_t inputs_end = static_cast<std::size_t>(nseries_ - 1) * static_cast<std::size_t>(isnu);
    // Each loop stops at the first failed write, and the later loops then write nothing.
    for (std::size_t r = 0; ok && r < inputs_end; ++r) ok = io_write_record(iu, records_[r]) == IO_OK;
    for (int32_t k : NEW_SLOTS)
        for (int32_t t = d.NOB + 1; ok && t <= d.NOB + isnu; ++t)
            ok = uwrite_list(iu, {t <= MAXROW ? DATVAL.X(t, k) : 0.0}) == IO_OK;
    for (std::size_t r = inputs_end; ok && r < inputs_end + static_cast<std::size_t>(isnu); ++r)
        ok = io_write_record(iu, records_[r]) == IO_OK;
    FILECLOSE(iu, 0);
    if (!ok && IER == 0) IER = ERR_DATA_FILE;
}

void append_future_values(const std::vector<int32_t>& SLOTS, int32_t ROWS) {
    const DatsetRecord& d = DATSET;
    std::vector<std::string> kept;
    if (file_exists("DATAYOU.123")) {
        FILEDEL("DATAYOU.TMP");
        FILECOPY("DATAYOU.123", "DATAYOU.TMP");
        if (IER != 0) return;
        FILEDEL("DATAYOU.123");
        int32_t in = 0;
        if (!open_pooled(in, "DATAYOU.TMP")) return;
        std::string rec;
        while (io_read_record(in, rec) == IO_OK) kept.push_back(rec.size() > 80 ? rec.substr(0, 80) : rec);
        FILECLOSE(in, 1);
    }
    int32_t iu = 0;
    if (!open_pooled(iu, "DATAYOU.123")) return;
    bool ok = true;
    FChar<80> rec80;
    for (const std::string& r : kept) {
        if (!ok) break;
        rec80 = r;
        ok = uwrite(iu, "(200A)", {rec80}) == IO_OK;
    }
    for (int32_t k : SLOTS) {
        if (!ok) break;
        ok = uwrite(iu, "(200A)", {d.SERNAM(k)}) == IO_OK;
        // Rows past MAXROW have no column storage and are written as 0.0 to keep every block ROWS
        // records long.
        for (int32_t t = d.NOB + 1; ok && t <= d.NOB + ROWS; ++t)
            ok = uwrite(iu, "(1F25.10)", {t <= MAXROW ? DATVAL.X(t, k) : 0.0}) == IO_OK;
    }
    FILECLOSE(iu, 0);
    if (!ok && IER == 0) IER = ERR_DATA_FILE;
}

void finish_insertion(const RetainedBlocks& retained, const std::vector<int32_t>& ADDED,
                      const std::vector<int32_t>& FUTURE_SLOTS, int32_t SITE_INSERTED, int32_t SITE_DONE) {
    const DatsetRecord& d = DATSET;
    rewrite_data_file(SITE_INSERTED);
    if (IER != 0) return;
    // NEXTRA is set only when the retained file was rewritten, so forecast readers take extra rows
    // only when that file holds them.
    if (retained.loaded()) {
        retained.rewrite(ADDED);
        if (IER != 0) return;
        FUTVAL.NEXTRA = d.ISNU;
    }
    append_future_values(FUTURE_SLOTS, d.NF + d.ISNU);
    if (IER != 0) return;
    // Run again once the side files are written, under its own trace site.
    rewrite_data_file(SITE_DONE);
}

}  // namespace qbx
