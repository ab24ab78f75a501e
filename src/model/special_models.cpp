#include "model/special_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/data_preparation.h"
#include "input/datafile.h"
#include "model/model_file.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr const char* TEXT = "(200A)";
constexpr const char* DATA_FILE = "FAST.DAT";
constexpr const char* REQUEST = "SPECIAL.MDL";
constexpr const char* START_MODEL = "STARTMOD.123";
constexpr const char* FUTURE = "DATAYOU.123";
constexpr const char* RETAINED = "DATARET.123";
constexpr int32_t SITE_PRESPEC = 121;  // call sites of the data-file writer and readers
constexpr int32_t SITE_SPECIAL = 122;
// A model request is copied record by record up to the end of the file, at most this many
// records after its header.
constexpr long RECORD_LIMIT = 100000000;

void log_text(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, TEXT, {text});
}

bool begins(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// Record 1 of the request, 41 characters (blank when the file holds none).
FChar<41> request_record() {
    FChar<41> rec;
    rec.blank();
    int32_t iu = 0;
    if (!open_pooled(iu, REQUEST)) return rec;
    uread(iu, TEXT, {rec});
    FILECLOSE(iu, 0);
    return rec;
}

// One series of a data file being written: name, type and history.
struct Column {
    std::string name;
    int32_t type = 1;
    std::vector<double> values;
    bool whole = false;  // written as whole numbers ("TIME")
};

// Column k of the data set as read, from XRAW (file order).
Column data_column(int32_t k) {
    const DatsetRecord& d = DATSET;
    Column c;
    c.name = std::string(d.SERNAM(k).trim());
    c.type = d.ITYPE(k);
    c.values.resize(static_cast<std::size_t>(d.NOB));
    const long base = static_cast<long>(k - 1) * d.NOB;
    for (int32_t t = 1; t <= d.NOB; ++t) c.values[static_cast<std::size_t>(t - 1)] = DATVAL.XRAW(base + t);
    return c;
}

// The units of a column being written: its scale (series_scale, the median magnitude), 1 for
// a column of zeros. The start values of a build are given for an output near 100 and inputs
// near 1 and are carried to these units, as every start of the estimation is: the estimation
// ends near where it starts, and the model file's reader takes a constant at the rounding
// level of the output's units for none, so a fixed start would give the same data in other
// units another model.
double column_units(const Column& c) {
    const int32_t n = static_cast<int32_t>(c.values.size());
    const double s = n > 0 ? series_scale(FVec<const double>(c.values.data(), n), n) : 0.0;
    return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

// A start AT_100 of the constant, or of the weight of a generated input (the trend counts
// periods, the seasonal inputs are 0 and 1 or within -1 to 1: none has units), carried to the
// units of the output column OUT.
double start_for_output(double at_100, const Column& out) { return at_100 * column_units(out) / 100.0; }

// A start AT_100 of the weight of the user's input column IN, given for an output near 100 and
// an input near 1.
double start_for_input(double at_100, const Column& in, const Column& out) {
    return start_for_output(at_100, out) / column_units(in);
}

// The generated trend 1, 2, ... over rows first .. last.
std::vector<double> trend_rows(int32_t first, int32_t last) {
    std::vector<double> v;
    for (int32_t t = first; t <= last; ++t) v.push_back(t);
    return v;
}

// Fixed effect j of periodicity s over rows first .. last: 1 at rows j, j + s, j + 2s, ...
// counted from the first observation, else 0.
std::vector<double> fixed_effect_rows(int32_t j, int32_t s, int32_t first, int32_t last) {
    std::vector<double> v;
    for (int32_t t = first; t <= last; ++t) v.push_back(t >= j && (t - j) % s == 0 ? 1.0 : 0.0);
    return v;
}

// Fourier series k (1..6) of periodicity s over rows first .. last.
std::vector<double> fourier_rows(int32_t k, int32_t s, int32_t first, int32_t last) {
    std::vector<double> v;
    for (int32_t t = first; t <= last; ++t) v.push_back(fourier_value(k, s, t));
    return v;
}

std::string fixed_effect_name(int32_t j, int32_t s) {
    FChar<16> name;
    name = "FIXED_EFF_N1";
    write_internal(name.sub(13, 14), "(I2.2)", {j});
    write_internal(name.sub(15, 16), "(I2.2)", {s});
    return name.string();
}

int write_value(int32_t iu, double v, bool whole) {
    return whole ? uwrite_list(iu, {static_cast<int32_t>(v)}) : uwrite_list(iu, {v});
}

// Writes "FAST.DAT" afresh: the header with the data set's calendar and the columns' count,
// the type digits, the names and the values series after series. IER 2157 when a record
// cannot be written. Written whole, as every write of the data file is: a call killed or a
// disk full meanwhile leaves the file as it was (with the stamp that names it while the
// host's file is kept aside), never a part of the new one or a new one without its stamp.
void write_data_file(const std::vector<Column>& cols) {
    const DatsetRecord& d = DATSET;
    if (const int32_t held = io_unit_of(DATA_FILE); held != 0) FILECLOSE(held, 0);
    int32_t iu = 0;
    if (!open_pooled(iu, DATA_FILE, OpenedAs::Whole)) return;
    const int32_t n = static_cast<int32_t>(cols.size());
    std::vector<int32_t> types;
    for (const Column& c : cols) types.push_back(c.type);
    int st = uwrite(iu, "(5I10)", {d.NOB, n, d.IPERD, d.IYEAR0, d.IPER0});
    if (st == IO_OK) st = uwrite(iu, "(200I1)", {OutItem::ints(types.data(), n)});
    for (const Column& c : cols)
        if (st == IO_OK) st = uwrite(iu, TEXT, {std::string_view(c.name.empty() ? " " : c.name)});
    for (const Column& c : cols)
        for (double v : c.values)
            if (st == IO_OK) st = write_value(iu, v, c.whole);
    FILECLOSE(iu, 0);
    if (st != IO_OK) IER = ERR_DATA_FILE;
}

// The forecast count of the builds that make inputs on the data's calendar: three seasons
// when none was asked for, none for a regression model without supplied future values.
void forecast_count_rule() {
    DatsetRecord& d = DATSET;
    if (d.NF == 0) d.NF = 3 * d.IPERD;
    if (d.IWNU == 0 && (IPRESET == 51 || IPRESET == 52)) d.NF = 0;
}

// The values per block of the future-values file: the forecasts, and the rows that the
// forecasts from the retained values' origins need beyond them (ISNU extra rows when the
// retained values are not the supplied future values themselves), as the readers of the file
// count them. The readers will see IWNU = NF, which the run driver sets once the file exists;
// they count no extra rows when no future values were supplied and an intervention input is
// present.
int32_t future_block_length() {
    const DatsetRecord& d = DATSET;
    int32_t e = d.ISNU != d.NF && d.ISNU != 0 ? d.ISNU : 0;
    if (d.IWNU == 0)
        for (int32_t k = 1; k < d.NSERIE; ++k)
            if (intervention_name(d.SERNAM(k).str())) e = 0;
    return d.NF + e;
}

// Opens the future-values or retained-values file for the generated inputs' blocks; with
// keep, an existing file's records stay in front of them (copied through NAME.TMP).
bool open_keeping(int32_t& iu, const char* name, const char* tmp, bool keep) {
    if (!keep || !file_exists(name)) {
        FILEDEL(name);
        return open_pooled(iu, name);
    }
    FILECOPY(name, tmp);
    if (IER != 0) return false;
    FILEDEL(name);
    int32_t it = 0;
    if (!open_pooled(it, tmp)) return false;
    if (!open_pooled(iu, name)) {
        FILECLOSE(it, 0);
        return false;
    }
    for (std::string rec(80, ' ');;) {
        rec.assign(80, ' ');
        if (uread(it, TEXT, {rec}) != IO_OK) break;
        if (uwrite(iu, TEXT, {std::string_view(rec).substr(0, rec.find_last_not_of(' ') + 1)}) != IO_OK) {
            IER = ERR_DATA_FILE;
            break;
        }
    }
    FILECLOSE(it, 1);
    return IER == 0;
}

// A block of a generated input in the future-values file: its name and its values.
int write_future_block(int32_t iu, const std::string& name, const std::vector<double>& v, bool whole) {
    int st = uwrite(iu, TEXT, {std::string_view(name)});
    for (double x : v)
        if (st == IO_OK) st = write_value(iu, x, whole);
    return st;
}

// ---- The start model ----

// The header of an all-series start model: NAME, the data's calendar, the series count.
void write_header(int32_t iu, const FChar<22>& name, int32_t nserie) {
    const DatsetRecord& d = DATSET;
    FChar<41> rec;
    rec.blank();
    rec.sub(1, 22) = name.str();
    write_internal(rec.sub(23, 26), "(BN,I4)", {d.IYEAR0});
    write_internal(rec.sub(28, 31), "(BN,I4)", {d.IPER0});
    write_internal(rec.sub(33, 36), "(BN,I4)", {d.IPERD});
    write_internal(rec.sub(38, 41), "(BN,I4)", {nserie});
    uwrite(iu, TEXT, {rec});
}

// The block of an input entered at lag 0 with the start weight w, after its name record.
void write_input_block(int32_t iu, std::string_view name, double w) {
    uwrite(iu, TEXT, {name});
    uwrite(iu, REALS, {1.0, 0.0});
    uwrite(iu, INTS, {0, 0, 1});
    uwrite(iu, INTS, {1});
    uwrite(iu, INTS, {0});
    uwrite(iu, REALS, {w});
}

// An output block: the power record and the counts (denominator, differencing, numerator
// factors), then the differencing lags, coefficients per factor, lags and values when present.
void write_output_block(int32_t iu, int32_t nden, const std::vector<int32_t>& dlag, int32_t nnum,
                        const std::vector<int32_t>& npf, const std::vector<int32_t>& lags,
                        const std::vector<double>& pars) {
    uwrite(iu, REALS, {1.0, 0.0});
    uwrite(iu, INTS, {nden, static_cast<int32_t>(dlag.size()), nnum});
    if (!dlag.empty()) uwrite(iu, INTS, {OutItem::ints(dlag.data(), static_cast<long>(dlag.size()))});
    if (!npf.empty()) uwrite(iu, INTS, {OutItem::ints(npf.data(), static_cast<long>(npf.size()))});
    if (!lags.empty()) {
        uwrite(iu, INTS, {OutItem::ints(lags.data(), static_cast<long>(lags.size()))});
        uwrite(iu, REALS, {OutItem::reals(pars.data(), static_cast<long>(pars.size()))});
    }
}

// Reads the data file into the data set (the builds work from what it holds). False on a
// refused file (RDA2's code in IER).
bool read_data_file() {
    RDA2(SITE_SPECIAL);
    return IER == 0;
}

// ---- The builds ----

void build_ytime() {
    DatsetRecord& d = DATSET;
    if (!read_data_file()) return;
    if (d.NSERIE > 1) {
        IER = ERR_SPECIAL_ONE_SERIES;
        return;
    }
    Column out = data_column(1);
    out.type = 0;
    Column time{"TIME", 1, trend_rows(1, d.NOB), true};
    write_data_file({time, out});
    if (IER != 0) return;
    d.NSERIE = 2;
    forecast_count_rule();
    const int32_t m = future_block_length();
    int32_t iu = 0;
    FILEDEL(FUTURE);
    if (!open_pooled(iu, FUTURE)) return;
    const int st = write_future_block(iu, "TIME", trend_rows(d.NOB + 1, d.NOB + m), true);
    FILECLOSE(iu, 0);
    if (st != IO_OK) IER = ERR_DATA_FILE;
}

void build_fourier(int16_t& CODE, const FChar<22>& NAME) {
    DatsetRecord& d = DATSET;
    CODE = 10;
    if (d.NSERIE > 1) {
        IER = ERR_SPECIAL_ONE_SERIES;
        return;
    }
    const auto& NAMES = FOURIER_NAMES;
    const int32_t s = d.IPERD, n = d.NOB;
    const std::vector<int32_t> series = distinct_fourier_series(s);
    Column out = data_column(1);
    out.type = 0;
    out.name = std::string(NAME.trim());
    std::vector<Column> cols;
    for (int32_t k : series) cols.push_back({NAMES[k - 1], 1, fourier_rows(k, s, 1, n), false});
    cols.push_back({"TIME", 1, trend_rows(1, n), true});
    cols.push_back(out);
    write_data_file(cols);
    if (IER != 0) return;
    d.NSERIE = static_cast<int32_t>(cols.size());
    RUNCTL.ITREND = 0;
    const int32_t m = future_block_length();
    int32_t iy = 0, im = 0;
    FILEDEL(FUTURE);
    if (!open_pooled(iy, FUTURE)) return;
    if (!open_pooled(im, START_MODEL)) {
        FILECLOSE(iy, 0);
        return;
    }
    write_header(im, NAME, d.NSERIE);
    uwrite(im, INTS, {1});
    uwrite(im, REALS, {start_for_output(10.0, out)});
    write_output_block(im, 0, {}, 0, {}, {}, {});
    int st = IO_OK;
    for (int32_t k : series) {
        if (st == IO_OK) st = write_future_block(iy, NAMES[k - 1], fourier_rows(k, s, n + 1, n + m), false);
        write_input_block(im, NAMES[k - 1], start_for_output(0.1, out));
    }
    if (st == IO_OK) st = write_future_block(iy, "TIME", trend_rows(n + 1, n + m), true);
    write_input_block(im, "TIME", start_for_output(0.1, out));
    FILECLOSE(iy, 0);
    FILECLOSE(im, 0);
    if (st != IO_OK) IER = ERR_DATA_FILE;
}

void build_tsf(int16_t& CODE, const FChar<22>& NAME) {
    DatsetRecord& d = DATSET;
    CODE = 11;
    const int32_t g = ITRIGGER(SW_NOTREND) == 1 ? 1 : 0;
    const int32_t s = d.IPERD, n = d.NOB, n_old = d.NSERIE;
    if (s == 1) {
        IER = ERR_SPECIAL_SEASONALITY;
        return;
    }
    // More series than the data set holds cannot be written or read back, and a periodicity
    // of three digits would give every fixed effect the same name: refused before the data
    // file is touched.
    const int32_t nserie = s + n_old - g;
    if (nserie > MAXSER || s > 99) {
        IER = ERR_TSF_SERIES;
        log_text(" TSF MODEL REFUSED: TOO MANY SERIES OR A PERIODICITY ABOVE 99");
        return;
    }
    std::vector<Column> cols;
    for (int32_t k = 1; k < n_old; ++k) cols.push_back(data_column(k));
    if (g == 0) cols.push_back({"TIME", 1, trend_rows(1, n), true});
    for (int32_t j = 1; j < s; ++j) cols.push_back({fixed_effect_name(j, s), 1, fixed_effect_rows(j, s, 1, n), false});
    Column out = data_column(n_old);
    out.type = 0;
    out.name = std::string(NAME.trim());
    const FChar<22> out_name = d.SERNAM(n_old);  // the output's name as the data file held it
    cols.push_back(out);
    write_data_file(cols);
    if (IER != 0) return;
    d.NSERIE = nserie;

    int32_t im = 0;
    FILEDEL(START_MODEL);
    if (!open_pooled(im, START_MODEL)) return;
    write_header(im, out_name, nserie);
    uwrite(im, INTS, {1});
    uwrite(im, REALS, {start_for_output(10.0, out)});
    write_output_block(im, 0, {}, 0, {}, {}, {});
    for (int32_t k = 1; k < n_old; ++k) {
        const Column& in = cols[static_cast<std::size_t>(k - 1)];
        write_input_block(im, in.name, start_for_input(0.2, in, out));
    }
    if (g == 0) write_input_block(im, "TIME", start_for_output(0.2, out));
    for (int32_t j = 1; j < s; ++j) write_input_block(im, fixed_effect_name(j, s), start_for_output(0.1, out));
    FILECLOSE(im, 0);

    forecast_count_rule();
    const int32_t m = future_block_length();
    int32_t iy = 0;
    if (!open_keeping(iy, FUTURE, "DATAYOU.TMP", true)) return;
    int st = IO_OK;
    if (g == 0) st = write_future_block(iy, "TIME", trend_rows(n + 1, n + m), true);
    for (int32_t j = 1; j < s; ++j)
        if (st == IO_OK) st = write_future_block(iy, fixed_effect_name(j, s), fixed_effect_rows(j, s, n + 1, n + m), false);
    FILECLOSE(iy, 0);
    if (st != IO_OK) {
        IER = ERR_DATA_FILE;
        return;
    }

    // The retained values: the generated inputs' rows after the history, without names.
    if (FUTVAL.NEXTRA == 0 || d.NSERIE <= 1) return;
    int32_t ir = 0;
    if (!open_keeping(ir, RETAINED, "DATARET.TMP", true)) return;
    const int32_t last = n + d.ISNU;
    if (g == 0)
        for (double v : trend_rows(n + 1, last))
            if (st == IO_OK) st = write_value(ir, v, true);
    for (int32_t j = 1; j < s; ++j)
        for (double v : fixed_effect_rows(j, s, n + 1, last))
            if (st == IO_OK) st = write_value(ir, v, false);
    FILECLOSE(ir, 0);
    if (st != IO_OK) IER = ERR_DATA_FILE;
}

void build_ols(int16_t& CODE, bool with_ar) {
    DatsetRecord& d = DATSET;
    if (d.NSERIE == 1) {
        IER = ERR_SPECIAL_NO_INPUTS;
        return;
    }
    // The data file again with its type record as digits.
    std::vector<Column> cols;
    for (int32_t k = 1; k <= d.NSERIE; ++k) cols.push_back(data_column(k));
    write_data_file(cols);
    if (IER != 0) return;
    const bool make_future = !file_exists(FUTURE);
    int32_t im = 0, iy = 0;
    FILEDEL(START_MODEL);
    if (!open_pooled(im, START_MODEL)) return;
    if (make_future && !open_pooled(iy, FUTURE)) {
        FILECLOSE(im, 0);
        return;
    }
    const int32_t out = d.NSERIE;
    double mean = 0.0;
    XMEAN(FVec<const double>(&DATVAL.XRAW(static_cast<long>(out - 1) * d.NOB + 1), d.NOB), d.NOB, mean);
    IMMODEL.CONVAL = mean;
    write_header(im, d.SERNAM(out), d.NSERIE);
    uwrite(im, INTS, {1});
    uwrite(im, REALS, {mean});
    if (with_ar)
        write_output_block(im, 1, {}, 0, {1}, {1}, {0.5});
    else
        write_output_block(im, 0, {}, 0, {}, {}, {});
    CODE = with_ar ? 52 : 51;
    if (make_future) forecast_count_rule();
    const int32_t m = future_block_length();
    int st = IO_OK;
    for (int32_t k = 1; k < out; ++k) {
        write_input_block(im, d.SERNAM(k).trim(),
                          start_for_input(0.2, cols[static_cast<std::size_t>(k - 1)], cols[static_cast<std::size_t>(out - 1)]));
        if (!make_future || st != IO_OK) continue;
        const double last = d.NOB > 0 ? DATVAL.XRAW(static_cast<long>(k - 1) * d.NOB + d.NOB) : 0.0;
        st = write_future_block(iy, std::string(d.SERNAM(k).trim()), std::vector<double>(static_cast<std::size_t>(std::max(m, 0)), last), false);
    }
    FILECLOSE(im, 0);
    if (make_future) FILECLOSE(iy, 0);
    if (st != IO_OK) IER = ERR_DATA_FILE;
}

// Start values of the ARMA(1,1) noise models from the data: the point of a grid of
// autoregressive and moving-average coefficients (-0.95 to 0.95 by 0.05, and 0.98: inside the
// unit circle) whose conditional residuals, as the estimation forms them (the first
// observation given, the innovation before the second 0), have the least sum of squares; with
// CONSTANT, the constant at each point is its least-squares value (the residuals are linear
// in it; the run starts the constant at the output's mean whatever the model file holds). The
// template's fixed start (0.7 and 0.8, nearly equal) lies on the ridge where the
// two factors cancel: on a trending series the estimation followed that ridge to an
// autoregression of 1 beside a moving average of 0.99, a model of nothing but the last level
// (a sum of squares eleven times the least). False for fewer than three observations or sums
// that are not finite: the template's start stands.
struct ArmaStart {
    double ar = 0.7, ma = 0.8;
};
bool arma_start_from_data(const std::vector<double>& y, bool constant, ArmaStart& start) {
    const std::size_t n = y.size();
    if (n < 3) return false;
    std::vector<double> grid;
    for (int32_t i = -19; i <= 19; ++i) grid.push_back(0.05 * i);
    grid.push_back(0.98);
    double best = 0.0;
    bool found = false;
    for (double ar : grid) {
        for (double ma : grid) {
            // e(t) = y(t) - ar y(t-1) + ma e(t-1) - c g(t), g(t) = 1 + ma g(t-1): the part
            // without the constant in e, the constant's multiplier in g.
            double e = 0.0, g = 0.0, see = 0.0, seg = 0.0, sgg = 0.0;
            for (std::size_t t = 1; t < n; ++t) {
                e = y[t] - ar * y[t - 1] + ma * e;
                g = 1.0 + ma * g;
                see += e * e;
                seg += e * g;
                sgg += g * g;
            }
            const double c = constant && sgg > 0.0 ? seg / sgg : 0.0;
            const double ss = see - c * seg;
            if (!std::isfinite(ss) || (found && ss >= best)) continue;
            best = ss;
            found = true;
            start = {ar, ma};
        }
    }
    return found;
}

// The one-series noise models: "SES", "WMA", "ARMA0" and "ARMA1".
void build_noise_model(int16_t& CODE, const FChar<22>& NAME, std::string_view key) {
    const DatsetRecord& d = DATSET;
    const int32_t s = d.IPERD;
    const bool seasonal = key == "SES" || key == "WMA";
    if (seasonal) CODE = key == "SES" ? 13 : 14;
    else CODE = key == "ARMA0" ? 17 : 18;
    if (d.NSERIE > 1 || (seasonal && (s > 12 || s == 1))) {
        IER = ERR_SPECIAL_ONE_SERIES;
        return;
    }
    int32_t im = 0;
    FILEDEL(START_MODEL);
    if (!open_pooled(im, START_MODEL)) return;
    write_header(im, NAME, d.NSERIE);
    const Column out = data_column(1);
    ArmaStart arma;
    if (!seasonal) arma_start_from_data(out.values, key == "ARMA1", arma);
    if (key == "ARMA1") {
        uwrite(im, INTS, {1});
        uwrite(im, REALS, {start_for_output(0.7, out)});
    } else {
        uwrite(im, INTS, {0});
    }
    if (key == "SES") {
        write_output_block(im, 0, {1, s}, 1, {3}, {1, s, s + 1}, {0.1, 0.2, 0.3});
    } else if (key == "WMA") {
        std::vector<int32_t> lags;
        for (int32_t l = 1; l <= s + 1; ++l) lags.push_back(l);
        write_output_block(im, 0, {1, s}, 1, {s + 1}, lags, std::vector<double>(static_cast<std::size_t>(s + 1), 0.1));
    } else {
        write_output_block(im, 1, {}, 1, {1, 1}, {1, 1}, {arma.ar, arma.ma});
    }
    FILECLOSE(im, 0);
    if (key == "ARMA0") FILECOPY(START_MODEL, "STARTMOD.HHH");
}

// The factor counts (denominator, differencing, numerator) of a one-series model whose
// records after the header are BODY: the record after the power record, which follows the
// constant's records. All -1 when they cannot be read.
std::array<int32_t, 3> factor_counts(const std::vector<std::string>& body) {
    std::array<int32_t, 3> n = {-1, -1, -1};
    int32_t iconst = -1;
    if (body.empty() || read_internal(body[0], INTS, {iconst}) != IO_OK)
        return n;
    const std::size_t at = iconst == 1 ? 3 : 2;
    if (body.size() <= at || read_internal(body[at], INTS, {n[0], n[1], n[2]}) != IO_OK) n = {-1, -1, -1};
    return n;
}

// A request that holds a model becomes the start model under the output series' name (the
// rest of its header as it stands). The shape of the request tells the predefined models it
// may be: two series and 10 or 13 records after the header are codes 8 and 9, one series and
// 5 records code 7, one series and 7 records codes 2 to 5 by their factor counts (one
// autoregressive factor for 2 and 3; one and two differences with one moving-average factor
// for 4 and 5) and the first coefficient of the last record (0.1, 0.2, 0.3 or 0.4). The other
// seven-record templates (12, 15, 16) have other factor counts and keep their code.
void copy_model_request(int16_t& code) {
    const DatsetRecord& d = DATSET;
    int32_t ir = 0, iw = 0;
    if (!open_pooled(ir, REQUEST)) return;
    if (!open_pooled(iw, START_MODEL)) {
        FILECLOSE(ir, 0);
        return;
    }
    FChar<41> head;
    head.blank();
    uread(ir, TEXT, {head});
    head.sub(1, 22) = d.SERNAM(d.NSERIE).str();
    int st = uwrite(iw, TEXT, {head});
    long r = 0;
    std::string rec(80, ' '), last(80, ' ');
    std::vector<std::string> body;  // the first records after the header, for the shape
    while (r < RECORD_LIMIT && st == IO_OK) {
        rec.assign(80, ' ');
        if (uread(ir, TEXT, {rec}) != IO_OK) break;
        ++r;
        last = rec;
        if (body.size() < 7) body.push_back(rec);
        st = uwrite(iw, TEXT, {std::string_view(rec).substr(0, rec.find_last_not_of(' ') + 1)});
    }
    FILECLOSE(ir, 0);
    FILECLOSE(iw, 0);
    if (st != IO_OK) {
        IER = ERR_DATA_FILE;
        return;
    }
    double x = 0.0;
    if (read_internal(std::string_view(last).substr(0, 12), "(D12.4)", {x}) != IO_OK) x = 0.0;
    if (d.NSERIE == 2) {
        if (r == 10) code = 8;
        if (r == 13) code = 9;
    } else if (d.NSERIE == 1) {
        if (r == 5) code = 7;
        if (r == 7) {
            const double first[4] = {0.1, 0.2, 0.3, 0.4};
            const std::array<int32_t, 3> counts[4] = {{1, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 2, 1}};
            const std::array<int32_t, 3> n = factor_counts(body);
            for (int16_t c = 2; c <= 5; ++c)
                if (n == counts[c - 2] && std::fabs(x - first[c - 2]) <= 0.01) code = c;
        }
    }
}

}  // namespace

std::vector<int32_t> distinct_fourier_series(int32_t S) {
    std::vector<int32_t> kept;
    std::vector<std::pair<bool, int32_t>> seen;  // (sine, reduced harmonic) of the kept series
    for (int32_t k = 1; k <= 6; ++k) {
        const bool sine = k % 2 == 0;
        const int32_t h = (k + 1) / 2;
        // At whole t the harmonic h of period S is the harmonic h mod S, and h and S - h give
        // the same cosine and opposite sines.
        const int32_t r = S > 0 ? h % S : 0;
        const int32_t folded = std::min(r, S - r);
        if (folded == 0) continue;                   // cosine 1 (the constant), sine 0
        if (sine && 2 * folded == S) continue;       // sin(pi t) = 0
        const std::pair<bool, int32_t> key{sine, folded};
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;  // repeats one kept
        seen.push_back(key);
        kept.push_back(k);
    }
    return kept;
}

double fourier_value(int32_t K, int32_t S, int32_t T) {
    const float h = static_cast<float>((K + 1) / 2);
    const float w = h * (6.283185f / static_cast<float>(S));
    const float a = static_cast<float>(T) * w;
    return static_cast<double>(K % 2 == 1 ? std::cos(a) : std::sin(a));
}

void SPECIAL(int16_t& CODE, const FChar<22>& NAME) {
    Trace t("SPECIAL");
    const FChar<41> rec = request_record();
    if (IER != 0) return;
    const std::string_view r = rec.str();
    if (trim_right(rec.sub(1, 12)) == "YTIME") {
        build_ytime();
    } else {
        const std::string_view k = r.substr(0, 7);
        if (!read_data_file()) return;
        const bool generated = begins(k, "FOURIER") || begins(k, "OLS") || begins(k, "TSF");
        const bool keyword = generated || begins(k, "SES") || begins(k, "WMA") || begins(k, "ARMA0") ||
                             begins(k, "ARMA1");
        if (generated && DATSET.IPERD == 1 && !begins(k, "OLS")) {
            IER = ERR_SPECIAL_SEASONALITY;
            return;
        }
        // A request that holds a model is the start model. A keyword's own start model is
        // written by its build: a copy of the keyword record would be left behind as a start
        // model that cannot be read when the build refuses the data.
        if (!keyword) {
            FILECOPY(REQUEST, START_MODEL);
            if (IER != 0) return;
        }
        if (begins(k, "FOURIER")) build_fourier(CODE, NAME);
        else if (begins(k, "TSF")) build_tsf(CODE, NAME);
        else if (begins(k, "OLS")) build_ols(CODE, k.size() > 3 && k[3] == 'P');
        else if (begins(k, "SES")) build_noise_model(CODE, NAME, "SES");
        else if (begins(k, "WMA")) build_noise_model(CODE, NAME, "WMA");
        else if (begins(k, "ARMA0")) build_noise_model(CODE, NAME, "ARMA0");
        else if (begins(k, "ARMA1")) build_noise_model(CODE, NAME, "ARMA1");
    }
    if (IER != 0) return;
    RDA2(SITE_SPECIAL);
    if (IER != 0) return;
    { Trace end("SPEZZ"); }
    RUNCTL.NLAMB = 1;
    for (int32_t k = 1; k <= DATSET.NSERIE; ++k) {
        IMMODEL.IM_PWR(k, 1) = 1.0;
        IMMODEL.IM_PWR(k, 2) = 0.0;
    }
}

void PRESPEC(HostVec<int16_t> OBJECTIVES) {
    Trace t("PRESPEC");
    DatsetRecord& d = DATSET;
    int16_t code = OBJECTIVES.get(1);
    const FChar<22> name = d.SERNAM(d.NSERIE);
    const int32_t n0 = d.NOB;
    DROPZERO();
    PROP0(2) = d.IYEAR0;
    PROP0(3) = d.IPER0;
    MAKD(SITE_PRESPEC);
    if (IER != 0) return;
    RDA2(SITE_PRESPEC);
    if (IER != 0) return;
    // The leading zeros may be gone before this step: the data import drops them (NDROPD)
    // before any model is prepared, and then this step's own drop finds none. The guard holds
    // for zeros dropped at either place.
    if (d.NOB != n0 || NDROPD > 0) {
        const FChar<41> rec = request_record();
        if (IER != 0) return;
        if (trim_right(rec.sub(1, 12)) == "TSF" &&
            1.5f * static_cast<float>(d.IPERD) > static_cast<float>(d.NOB)) {
            IER = ERR_TSF_SHORT;
            log_text(" TSF MODEL REFUSED: FEWER THAN 1.5 SEASONS LEFT AFTER THE LEADING ZEROS");
            return;
        }
    }
    SPECIAL(code, name);
    OBJECTIVES.put(1, code);
    if (code != 12 && code != 13 && code != 14 && code != 17 && code != 18 && IER == 0) {
        IFUTV = 1;
        const FChar<41> rec = request_record();
        if (IER != 0) return;
        if (rec.sub(1, 3) == "OLS") {
            WFNAME(4) = START_MODEL;
        } else if (trim_right(rec.sub(1, 12)) == "FOURIER" || trim_right(rec.sub(1, 12)) == "TSF") {
            if (trim_right(rec.sub(1, 12)) == "FOURIER") RUNCTL.ICAUS = 1;
            WFNAME(3) = FUTURE;
            WFNAME(4) = START_MODEL;
        } else {
            if (rec.sub(1, 5) == "YTIME") WFNAME(3) = FUTURE;
            copy_model_request(code);
            if (IER != 0) return;
            OBJECTIVES.put(1, code);
            WFNAME(4) = START_MODEL;
        }
    }
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) {
        uwrite(UNITS.LOGU, TEXT, {" LVNG PRESPEC"});
        uwrite_list(UNITS.LOGU, {RUNCTL.ISSUF});
    }
}

}  // namespace qbx
