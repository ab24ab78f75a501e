// The quick forecast set-up of a stored model that holds more series than the data (see
// stored_model.h): the data set becomes the model's list of series.
#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "calendar/fixed_day_indicators.h"
#include "calendar/generated_inputs.h"
#include "calendar/holidays.h"
#include "calendar/month_effects.h"
#include "calendar/reforming.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/future_values.h"
#include "model/special_models.h"
#include "model/stored_model.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/saved_columns.h"
#include "records/units.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t ERR_NO_DATA_FILE = 1073;
constexpr int32_t ERR_NO_QUICK_MODEL = 1074;
constexpr int32_t SITE = 32;  // call site of the data-file and model readers here

// Where the values of a model input come from.
enum class Source { DATA, NAME_RULE, CALENDAR, ENGINE_TREND, FOURIER, HOLIDAY };

bool same_name(const FChar<22>& a, const FChar<22>& b) { return a.trim() == b.trim(); }

// A fixed-day or month input made by its calendar generator into column K of X over the rows
// the generator fills (history and forecasts); rows it does not reach stay 0.
void make_calendar_input(int32_t k) {
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    for (int32_t t = 1; t <= MAXROW; ++t) v.X(t, k) = 0.0;
    if (name_begins(d.SERNAM(k), NAME_FIXED_DAY)) {
        GENDAY2(k);
        return;
    }
    int32_t month = 0;
    if (read_internal(d.SERNAM(k).sub(10, 11), "(I2)", {month}) != IO_OK) return;
    if (name_begins(d.SERNAM(k), NAME_MONTH_EFFECT)) {
        // A month effect names its calendar month; its indicator is that of the month's code
        // in the output's calendar (1 the start month, 0 the twelfth after it).
        NameDate start;
        if (!read_name_date(d.SERNAM(d.NSERIE).str(), start)) return;
        month = (month - start.month + 12) % 12 + 1;
        month %= 12;
    }
    // The month indicator comes in the output's work column, which holds the output's history.
    const int32_t last = std::min(d.NOB + std::max(d.NF, 0), MAXROW);
    std::vector<double> output(static_cast<std::size_t>(last));
    for (int32_t t = 1; t <= last; ++t) {
        output[static_cast<std::size_t>(t - 1)] = v.YWORK(t);
        v.YWORK(t) = 0.0;
    }
    GENMON1(month);
    for (int32_t t = 1; t <= last; ++t) {
        v.X(t, k) = v.YWORK(t);
        v.YWORK(t) = output[static_cast<std::size_t>(t - 1)];
    }
}

void log_line(const std::string& text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {std::string_view(text)});
}

// The records of a retained-values file (ISNU values a series, in blocks by series position),
// or false when the file cannot be read whole.
bool read_records(std::string_view file, std::vector<std::string>& records) {
    records.clear();
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, file)) return false;
    FChar<200> record;
    for (;;) {
        record.blank();
        if (uread(iu, "(200A)", {record}) != IO_OK) break;
        records.emplace_back(record.trim());
    }
    FILECLOSE(iu, 0);
    return true;
}

// The retained-values files ("DATARET.123", and the import's copy "DATARET.RET" when there) in
// the model's order of series: a series of the data takes its own block (COLUMN(k), the output
// its own as the last), an input made from its name or by its calendar generator gets its
// values of the retained rows NOB + 1 .. NOB + ISNU, as it holds them after the rebuild. False,
// and the files as they were, when a file does not hold one block per series of the data.
bool retained_in_model_order(const std::vector<int32_t>& column, int32_t n, int32_t m) {
    const DatsetRecord& d = DATSET;
    const int32_t isnu = d.ISNU;
    const int32_t kept = IER;
    for (std::string_view file : {std::string_view("DATARET.123"), std::string_view("DATARET.RET")}) {
        if (!whole_name_exists(file)) {
            if (file == "DATARET.123") return false;
            continue;
        }
        std::vector<std::string> records;
        if (!read_records(file, records) || static_cast<long>(records.size()) != static_cast<long>(n) * isnu)
            return false;
        int32_t iu = 0;
        FILEDEL(file);
        if (!open_plain_if_possible(iu, file)) return false;
        bool ok = true;
        for (int32_t k = 1; k <= m && ok; ++k) {
            const int32_t j = k == m ? n : column[static_cast<std::size_t>(k)];
            for (int32_t i = 1; i <= isnu && ok; ++i) {
                if (j != 0) {
                    const std::string& r = records[static_cast<std::size_t>((j - 1) * isnu + i - 1)];
                    ok = uwrite(iu, "(200A)", {std::string_view(r)}) == IO_OK;
                } else {
                    // An input made from its name follows its rule into any row; a calendar
                    // input holds what its generator made.
                    const int32_t t = d.NOB + i;
                    const GeneratedRule rule = generated_rule(k);
                    const double v = rule.kind != GeneratedRule::NONE ? generated_value(rule, t)
                                     : t <= MAXROW                    ? DATVAL.X(t, k)
                                                                      : 0.0;
                    ok = uwrite_list(iu, {v}) == IO_OK;
                }
            }
        }
        FILECLOSE(iu, 0);
        if (!ok) {
            IER = ERR_FILE_NOT_WRITTEN;
            return false;
        }
    }
    IER = kept;
    return true;
}

// The cycle in rows of a seasonal dummy's rule (a month effect factor follows the calendar,
// not the rows): the row counts that leave its values where they were.
int32_t rule_cycle(GeneratedRule::Kind kind, int32_t s, int32_t s1) {
    switch (kind) {
        case GeneratedRule::BLOCK1:
            return s;
        case GeneratedRule::RUN:
            return s * s1;
        default:
            return 1;
    }
}

int32_t rule_cycle(const GeneratedRule& r) {
    if (r.kind != GeneratedRule::PRODUCT) return rule_cycle(r.kind, r.S, r.S1);
    return std::lcm(rule_cycle(r.f1.kind, r.f1.S, r.f1.S1), rule_cycle(r.f2.kind, r.f2.S, r.f2.S1));
}

}  // namespace

void FASTFOR1(int32_t OFFSET) {
    Trace t("FASTFOR1");
    if (!file_exists("FAST.DAT")) {
        IER = ERR_NO_DATA_FILE;
        return;
    }
    if (!file_exists("QUICKF.MOD")) {
        IER = ERR_NO_QUICK_MODEL;
        return;
    }
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    RDA2(SITE);
    if (IER != 0) return;
    const int32_t n = d.NSERIE;
    for (int32_t t = 1; t <= d.NOB; ++t) v.YWORK(t) = v.X(t, n);
    GETWU4();

    // The data's names and types, kept while the model's take their place.
    std::vector<FChar<22>> names;
    std::vector<int32_t> types;
    for (int32_t k = 1; k <= n; ++k) {
        SERNAM2(k) = d.SERNAM(k);
        names.push_back(d.SERNAM(k));
        types.push_back(d.ITYPE(k));
    }
    const auto restore_data = [&] {
        const int32_t ier = IER;
        d.NSERIE = n;
        for (int32_t k = 1; k <= n; ++k) d.SERNAM(k) = names[static_cast<std::size_t>(k - 1)];
        IER = ier;
    };
    const int32_t m = read_stored_model_names(SITE);
    if (IER != 0) return;
    // The output is the last series on both sides: it keeps the data's name.
    d.SERNAM(m) = names[static_cast<std::size_t>(n - 1)];

    // Every input of the model finds its values by its name: in the data, in the rule of its
    // name, or in the calendar. A model that lists its inputs in another order than the data
    // still gets each input's own values.
    std::vector<Source> source(static_cast<std::size_t>(m + 1), Source::DATA);
    std::vector<int32_t> column(static_cast<std::size_t>(m + 1), 0);
    // A holiday's values over the rows the holiday generator fills.
    const int32_t holiday_rows = std::min(d.NOB + std::max(d.NF, 0) + d.ISNU, MAXROW);
    std::vector<std::vector<double>> holidays(static_cast<std::size_t>(m + 1));
    CallCalendar calendar;
    for (int32_t k = 1; k < m; ++k) {
        const FChar<22>& name = d.SERNAM(k);
        for (int32_t j = 1; j < n && column[static_cast<std::size_t>(k)] == 0; ++j)
            if (same_name(name, names[static_cast<std::size_t>(j - 1)])) column[static_cast<std::size_t>(k)] = j;
        if (column[static_cast<std::size_t>(k)] != 0) continue;
        if ((intervention_name(name) || name_begins(name, NAME_SEASONAL_DUMMY)) &&
            generated_rule(k).kind != GeneratedRule::NONE) {
            // A seasonal dummy is made from row 1 of the data; the model counted its
            // positions from its own start, and only a whole number of cycles apart do the two
            // agree. (The interventions' names were moved to the data's start already.)
            if (!intervention_name(name) && OFFSET % std::max(rule_cycle(generated_rule(k)), 1) != 0) {
                refuse_stored_model("ITS INPUT " + std::string(name.trim()) +
                                        " COUNTS ITS SEASON FROM THE MODEL'S START, " + std::to_string(OFFSET) +
                                        " OBSERVATIONS FROM THE DATA'S",
                                    ERR_NO_INPUT_SOURCE);
                restore_data();
                return;
            }
            source[static_cast<std::size_t>(k)] = Source::NAME_RULE;
        } else if (name_begins(name, NAME_FIXED_DAY) || name_begins(name, NAME_FIXED_MONTH)) {
            source[static_cast<std::size_t>(k)] = Source::CALENDAR;
        } else if (const EngineInput engine = engine_input_source(name, calendar); engine == EngineInput::TREND) {
            source[static_cast<std::size_t>(k)] = Source::ENGINE_TREND;
        } else if (engine == EngineInput::FOURIER) {
            source[static_cast<std::size_t>(k)] = Source::FOURIER;
        } else if (engine == EngineInput::MONTH) {
            // The month effects follow the calendar of the output's dated name.
            source[static_cast<std::size_t>(k)] = Source::CALENDAR;
        } else if (engine == EngineInput::HOLIDAY &&
                   calendar.values(name.trim(), holiday_rows, holidays[static_cast<std::size_t>(k)])) {
            source[static_cast<std::size_t>(k)] = Source::HOLIDAY;
        } else {
            // Nothing to give it values: the model would be fitted or forecast on values that
            // belong to no series of this run.
            refuse_input_without_values(name);
            restore_data();
            return;
        }
    }

    // The saved copy in the model's order: history and future values of the data's series.
    for (int32_t k = 1; k <= m; ++k) {
        const int32_t j = k == m ? n : column[static_cast<std::size_t>(k)];
        if (j != 0) {
            for (int32_t r = 1; r <= MAXROW; ++r) XSAVE(r, k) = v.X(r, j);
            d.ITYPE(k) = types[static_cast<std::size_t>(j - 1)];
        } else {
            for (int32_t r = 1; r <= MAXROW; ++r) XSAVE(r, k) = 0.0;
            d.ITYPE(k) = 1;
        }
    }
    for (int32_t k = 1; k < m; ++k) {
        if (source[static_cast<std::size_t>(k)] != Source::CALENDAR) continue;
        make_calendar_input(k);
        for (int32_t r = 1; r <= MAXROW; ++r) XSAVE(r, k) = v.X(r, k);
    }
    // The engine's trend, as its model was fitted with it: 1, 2, 3, ... from the model's first
    // observation (OFFSET rows from the data's) over the history and the forecast rows (which
    // give its future values).
    for (int32_t k = 1; k < m; ++k)
        if (source[static_cast<std::size_t>(k)] == Source::ENGINE_TREND)
            for (int32_t r = 1; r <= MAXROW; ++r) XSAVE(r, k) = r - OFFSET;
    // The holidays and long weekends of the call's calendar.
    for (int32_t k = 1; k < m; ++k) {
        if (source[static_cast<std::size_t>(k)] != Source::HOLIDAY) continue;
        const std::vector<double>& rows = holidays[static_cast<std::size_t>(k)];
        for (int32_t r = 1; r <= static_cast<int32_t>(rows.size()); ++r) XSAVE(r, k) = rows[static_cast<std::size_t>(r - 1)];
    }
    // The Fourier inputs, as the Fourier model made them for the data's periodicity, in the
    // phase of the model's start.
    for (int32_t k = 1; k < m; ++k) {
        if (source[static_cast<std::size_t>(k)] != Source::FOURIER) continue;
        const std::string_view name = d.SERNAM(k).trim();
        const int32_t number = (name[5] - '0') * 10 + (name[6] - '0');
        for (int32_t r = 1; r <= MAXROW; ++r) XSAVE(r, k) = fourier_value(number, d.IPERD, r - OFFSET);
    }
    for (int32_t k = 1; k <= m; ++k)
        if (intervention_name(d.SERNAM(k)) || name_begins(d.SERNAM(k), NAME_FIXED_DAY)) d.ITYPE(k) = 1;
    d.ITYPE(0) = m - 1;
    // The retained values stand in blocks by series position: once the model's series order
    // differs from the data's, the blocks follow their series into the model's order, and the
    // inputs made here get theirs from the values made for them.
    bool same_order = m == n;
    for (int32_t k = 1; k < m && same_order; ++k) same_order = column[static_cast<std::size_t>(k)] == k;
    // A seasonal dummy or calendar input the data hold is the user's column: it keeps its
    // values (passed in the model's phase when the data start elsewhere in the cycle).
    std::vector<bool> from_data(static_cast<std::size_t>(m + 1), false);
    for (int32_t k = 1; k < m; ++k) from_data[static_cast<std::size_t>(k)] = column[static_cast<std::size_t>(k)] != 0;
    RECONA(d.NF, from_data);
    if (IER != 0 || same_order || d.ISNU <= 0) return;
    if (!retained_in_model_order(column, n, m)) {
        // A file that is not one block per series of the data cannot be put in order: the
        // retained values are given up rather than compared with the wrong series.
        const int32_t ier = IER;
        log_line(" RETAINED VALUES NOT IN BLOCKS OF THE DATA'S SERIES: NOT USED WITH THE STORED MODEL");
        d.ISNU = 0;
        FILEDEL("DATARET.123");
        FILEDEL("DATARET.RET");
        IER = ier;
    }
}

}  // namespace qbx
