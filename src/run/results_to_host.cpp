// The results step of a pass, PARAM: the output arguments of the host filled from the data set
// as it was finally modelled, from the final forecast table (FCTABLE) and from the result files
// the pass left ("FITTED.TXT", "PASS2MOD.123", "EQUATION.TXT", "MODIFIED.123", "QBEXLITE.QBL"), with the
// echo file, the history-and-forecast file and the result copies and clean-up on the way.
//
// Every host array is written through the capacity-checked views of HOSTARGS, and the step
// keeps its own copies of what it hands over (forecasts, fitted values, residuals, equation
// lines), so that no later step reads a host array back. Each count returned in MODELP says
// how many values of its array this step actually filled: a result file that ends early or
// holds something that is not a number gives a count of 0, never a count over stale values.
#include "run/results_to_host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "forecast/forecast_table.h"
#include "foundation/dates.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/host_inputs.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "report/combined_table.h"
#include "report/fitted_values.h"
#include "report/intervention_list.h"
#include "report/intervention_maps.h"
#include "report/summary_files.h"
#include "run/entry.h"
#include "run/result_echoes.h"
#include "run/result_housekeeping.h"
#include "runtime/clock.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t UNIT_LITE = 95;     // "QBEXLITE.QBL"; also the rolling road's deletions
constexpr int32_t UNIT_FITTED = 97;   // "FITTED.TXT"

constexpr int32_t MAX_MODEL_LINES = 2250;   // lines of "PASS2MOD.123" returned
constexpr int32_t MAX_LITE_LINES = 40000;   // lines of "QBEXLITE.QBL" read
constexpr int32_t MAX_EQU_LINES = QBX_EQULINES_MAX;
constexpr int32_t MODLINES_RECORDS = QBX_MODLINES_LEN / QBX_MODLINES_OUT_REC;  // 14,343 of 96

constexpr double SMALL_ACTUAL = 1.1e-5;  // actuals this small (for data near 100) stay out of the relative error
constexpr double PULSE_TOLERANCE = 1e-6;
constexpr double NO_ADJUSTED = -99999.0;

// The step's own copies of what it hands to the host.
struct ResultsWork {
    FArray<double, MAXNF> point;  // forecasts of the final table's periods, all NF of them
    FArray<double, MAXNF> lower;
    FArray<double, MAXNF> upper;
    FArray<double, MAXROW> fit;    // FIT as returned
    FArray<double, MAXROW> resid;  // RESIDUALS as returned
    FArray<double, MAXROW> actual; // the output's value on each returned row, as FIT + RESIDUALS
    FArray<FChar<QBX_EQULINE_LEN>, MAX_EQU_LINES> equ;  // the lines of "EQUATION.TXT"
};
ResultsWork W;

// What one run of the step keeps from one step to the next.
struct StepState {
    bool twexo = false;              // "TWEXO.KVP" exists
    bool interval_at_entry = false;  // the interval file "FAST.SPA" existed when the step began
    bool nob_was_zero = false;
    bool rolling = false;
    bool have_series = false;        // a data set with its output series is loaded
    double error_sum = 0.0;          // the mean absolute relative error of the returned fit
    double small_actual = SMALL_ACTUAL;  // SMALL_ACTUAL carried to the output's units (fitted_values)
    int32_t nextret = 0;             // extra rows returned beyond NOB
    int32_t fc_nf = 0;               // NF when the forecasts were taken
    int32_t fc_periods = 0;          // periods of W.point .. W.upper set from the table
    int32_t fit_rows = 0;            // FIT(1 .. fit_rows) filled by this step
    int32_t resid_rows = 0;          // RESIDUALS(1 .. resid_rows) filled by this step
    int32_t data_rows = 0;           // history rows per series returned in HISTDATA
    int32_t stride = 0;              // length of each HISTDATA block (0: HISTDATA not returned)
    bool output_only = false;        // the interval-data road: HISTDATA holds the output alone
    bool no_limits = false;          // the sparse-data exit: the forecast file holds no limits
    FChar<22> name;                  // the output series' name handed to the R-squared summary
    bool fit_known = false;          // the fit below describes the returned residuals
    double fit_r = 0.0;              // R-squared of the returned residuals
    double fit_var = 0.0;            // their sum of squares over the degrees of freedom
    double fit_sos = 0.0;            // their sum of squares
    int32_t fit_df = 0;              // their count less the model's parameters
};

int16_t to16(long v) {
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
}

int32_t modelp(const HostArgsRecord& A, long i) { return A.modelp().get(i); }
void set_modelp(const HostArgsRecord& A, long i, long v) { A.modelp().put(i, to16(v)); }
void set_dataprop(const HostArgsRecord& A, long i, long v) { A.dataprop().put(i, to16(v)); }

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// The trimmed name followed by one NUL, blank-padded to the 22 characters of a DATANAME field.
void put_name(const HostArgsRecord& A, long k, std::string_view name) {
    std::string field(trim_right(name));
    field.push_back('\0');
    A.name(k).assign(field);
}

// Copies the periods read so far into the host's blocks of NF periods (forecast_block_length).
void put_forecasts(const HostArgsRecord& A, const StepState& s) {
    put_forecast_blocks(A, FVec<const double>(&W.point(1), MAXNF), FVec<const double>(&W.lower(1), MAXNF),
                        FVec<const double>(&W.upper(1), MAXNF), s.fc_nf, s.fc_periods);
}

// The forecasts the host gets: the periods of the call's final forecast table (FCTABLE), the
// point forecast and the lower and upper limit (0 where a period has none), at full precision.
// The forecast file "QB50PRO.123" is the host's copy of the same table, written beside it, and
// is not read back. Without a final table (no run wrote one, or what the forecast file holds
// now is no table: future values copied in, the file removed) NF is 0, as for a missing file;
// a table of fewer than NF periods hands over those it has and leaves NF at 0, as a file that
// ends early did. The values are the table's own: small ones included, as the host's
// comma-separated file shows them (the rule that returned values of at most 1e-5 as 0 belonged
// to the file's three-decimal fields, which are not read). Returns false (IER 2245) at a value
// that is not a finite number; the periods before its own are still handed over.
bool read_forecasts(const HostArgsRecord& A, StepState& s) {
    if (!FCTABLE.FINAL) {
        DATSET.NF = 0;
        return true;
    }
    const int32_t nsr = DATSET.NSERIE;
    if (s.have_series && DATSET.SERNAM(nsr).sub(1, 2) == "__")
        s.name = DATSET.SERNAM(nsr).sub(9, 22);
    else
        s.name = DATSET.CURNAM;
    const std::vector<ForecastPeriod>& table = FCTABLE.PERIODS;
    s.fc_nf = DATSET.NF;
    bool damaged = false;
    for (int32_t i = 1; i <= s.fc_nf; ++i) {
        W.point(i) = W.lower(i) = W.upper(i) = 0.0;
        s.fc_periods = i;
        if (static_cast<size_t>(i) > table.size()) {
            DATSET.NF = 0;
            break;
        }
        const ForecastPeriod& p = table[static_cast<size_t>(i - 1)];
        const double values[3] = {p.point, p.limits ? p.lower : 0.0, p.limits ? p.upper : 0.0};
        double* const out[3] = {&W.point(i), &W.lower(i), &W.upper(i)};
        for (int32_t c = 0; c < 3; ++c) {
            if (!std::isfinite(values[c])) damaged = true;
            *out[c] = values[c];
        }
        if (damaged) break;
    }
    // Only whole periods are handed over: the period with a value that is not finite keeps the
    // presets of FORECASTS, so the host never takes a cleared place for a forecast of 0.
    if (damaged && s.fc_periods > 0) --s.fc_periods;
    put_forecasts(A, s);
    if (damaged) {
        IER = ERR_FORECAST_FILE;
        return false;
    }
    double sum = 0.0;
    for (int32_t i = 1; i <= DATSET.NF; ++i) sum += W.point(i);
    const HostVec<double> S = A.statistics();
    S.put(5, s.rolling ? 0.0 : S.get(5) + sum);
    PARAMOUT(ParamoutPart::Separator, A);
    set_modelp(A, 1, DATSET.NF);
    return true;
}

// True when some input k has retained values of its own: ISERNO(k) set and type 0.
bool inputs_with_own_retained() {
    if (DATSET.ISERNO(0) <= 1 || DATSET.NSERIE <= 1) return false;
    for (int32_t k = 1; k <= DATSET.NSERIE - 1 && k <= MAXSER; ++k)
        if (DATSET.ISERNO(k) != 0 && DATSET.ITYPE(k) == 0) return true;
    return false;
}

// The history of the output series in file order, row t (0 beyond what XRAW holds).
double raw_output(int32_t t) {
    const long pos = static_cast<long>(DATSET.NSERIE - 1) * DATSET.NOB + t;
    return pos >= 1 && pos <= DATVAL.XRAW.hi() ? DATVAL.XRAW(pos) : 0.0;
}

// The extra rows and forecast counts of the data return, then the data set as modelled into
// HISTDATA: blocks of DATAPROP(5) rows, series after series, the inputs from X with their
// leads undone, the output series from its history in file order.
void return_data(const HostArgsRecord& A, StepState& s) {
    DatsetRecord& D = DATSET;
    const int32_t nextra = FUTVAL.NEXTRA;
    const bool own_retained = inputs_with_own_retained();
    s.nextret = D.ISNU == 0 ? 0 : nextra;
    if (ISNUC == nextra && own_retained) s.nextret = 0;
    if (D.ISNU < D.IWNU) s.nextret = 0;
    if (ISNUC != 0 && D.ISNU != 0 && D.IWNU == D.NF + D.ISNU) {
        D.NF = 0;
        set_modelp(A, 1, 0);
        set_modelp(A, 8, 0);
    }
    if (D.IWNU == D.ISNU && D.ISNU == D.NF && own_retained) {
        D.NF = 0;
        set_modelp(A, 1, 0);
        set_modelp(A, 8, 0);
        s.nextret = 0;
    }
    if (D.IWNU == 0 || (D.IWNU == D.ISNU && D.ISNU == D.NF)) s.nextret = 0;

    s.data_rows = D.NOB + s.nextret;
    set_modelp(A, 5, s.data_rows);
    set_dataprop(A, 5, modelp(A, 1) + s.data_rows);
    // On the interval-data road the host gets the output series alone: one name, one type,
    // one block of HISTDATA; the interval series stays with the run ("FAST.SPA").
    s.output_only = RUNCTL.INTERM == 1;
    set_dataprop(A, 1, s.output_only ? 1 : D.NSERIE);
    if (CHOWRES.IBREAK > 1) {  // the returned data start at the break
        int32_t y = 0, p = 0;
        OBSDATEA(CHOWRES.IBREAK, y, p, D.IPERD, D.IYEAR0, D.IPER0);
        D.IYEAR0 = y;
        // Annual data have no period to move (the dating gives 0): they keep the first
        // period the call was given, as an annual call without a break returns it.
        if (D.IPERD > 1) D.IPER0 = p;
    }
    set_dataprop(A, 3, D.IYEAR0);
    set_dataprop(A, 4, D.IPER0);
    if (!s.have_series) return;

    // Blocks as long as DATAPROP(5) says, so that no block runs into the next: the data rows
    // returned (NOB and the extra rows) and the forecast periods.
    s.stride = modelp(A, 1) + s.data_rows;
    const HostVec<double> H = A.histdata();
    const int32_t blocks = s.output_only ? 1 : D.NSERIE;
    keep_host_history(static_cast<long>(blocks) * s.stride);
    H.fill(0.0, 1, static_cast<long>(blocks) * s.stride);

    const int32_t nsr = D.NSERIE;
    const int32_t last_row = D.NOB + D.NF < MAXROW ? D.NOB + D.NF : MAXROW;
    for (int32_t k = 1; k <= nsr; ++k) {
        const int32_t L = IMMODEL.IM_LEAD(k);
        if (L <= 0) continue;
        for (int32_t t = last_row; t >= 1; --t)
            if (t + L <= MAXROW) DATVAL.X(t + L, k) = DATVAL.X(t, k);
        // Rows 1..L still hold the led values, whose events now stand on their own dates: an
        // event input is off there, as its values before the first led row are not known.
        if (D.ITYPE(k) == 3)
            for (int32_t t = 1; t <= L && t <= MAXROW; ++t) DATVAL.X(t, k) = 0.0;
    }

    const int32_t rows = s.data_rows < MAXROW ? s.data_rows : MAXROW;
    for (int32_t k = 1; k < blocks; ++k) {
        const long base = static_cast<long>(k - 1) * s.stride;
        for (int32_t t = 1; t <= rows; ++t) H.put(base + t, DATVAL.X(t, k));
    }
    const long base = static_cast<long>(blocks - 1) * s.stride;
    for (int32_t t = 1; t <= rows; ++t) {
        const double v = raw_output(t);
        H.put(base + t, v);
        if (t < IAAPTR) {
            W.fit(t) = v;
            s.fit_rows = t;
        }
    }

    // Event pulses among the future values of a led input go back by the lead.
    for (int32_t k = 1; k < nsr; ++k) {
        const int32_t L = IMMODEL.IM_LEAD(k);
        if (L <= 0) continue;
        for (int32_t t = D.NOB + L + 1; t <= D.NOB + D.NF && t <= MAXROW; ++t) {
            if (std::fabs(DATVAL.X(t, k) - 1.0) > PULSE_TOLERANCE) continue;
            DATVAL.X(t, k) = 0.0;
            DATVAL.X(t - L, k) = 1.0;
        }
    }
    set_modelp(A, 6, s.data_rows);
    PARAMOUT(ParamoutPart::Separator, A);
}

// The actual value of row t of the fit, against which its residual is measured.
void keep_actual(double actual, int32_t t) { W.actual(t) = actual; }

// The fit statistics of what the host receives: the residuals in RESIDUALS from the first
// residual on (the actual less the fitted value, on the data's own scale whatever power the
// model took, and without the weights of a weighted estimation) against the actuals of the
// same rows, with the model's NPMOD parameters. The model's own figures in RSQOUT are those of
// its estimation, on the scale it was estimated on; for an untransformed model they are the
// same sums of the same values.
void returned_fit(StepState& s) {
    s.fit_known = false;
    // The first residual: the model's own start, after the rows its lags use up.
    const int32_t first = std::max({IAAPTR, MSEXOUT.MLOST + 1, 1});
    const int32_t last = DATSET.NOB < s.resid_rows ? DATSET.NOB : s.resid_rows;
    const int32_t n = last - first + 1;
    if (n < 1) return;
    // The mean absolute relative error over the same rows: |residual / actual| averaged over
    // the rows with a residual whose actual exceeds 1.1e-5 in magnitude for data near 100
    // (s.small_actual, in the output's units). The rows before the
    // first residual hold none and are no part of the mean.
    double relative = 0.0;
    int32_t counted = 0;
    for (int32_t t = first; t <= last; ++t) {
        if (std::fabs(W.actual(t)) <= s.small_actual) continue;
        relative += std::fabs(W.resid(t) / W.actual(t));
        ++counted;
    }
    s.error_sum = counted > 0 ? relative / counted : 0.0;
    const int32_t ier = IER;
    double mean = 0.0, sos = 0.0, varr = 0.0, ym = 0.0, sst = 0.0, yvar = 0.0;
    SUMSQ(FVec<const double>(W.resid.data(), MAXROW).from(first), 0, n, n == 1 ? 1 : n - 1, mean, sos, varr);
    if (IER == ier) SUMSQ(FVec<const double>(W.actual.data(), MAXROW).from(first), 1, n, n, ym, sst, yvar);
    if (IER != ier) {  // a value beyond 1e100: the model's own figures stand
        IER = ier;
        return;
    }
    s.fit_known = true;
    s.fit_sos = sos;
    s.fit_df = std::max(n - RSQOUT.NPMOD, 0);
    s.fit_var = s.fit_df >= 1 ? sos / s.fit_df : 0.0;
    s.fit_r = r_squared(sos, sst);
}

// R-squared, the residual variance and sum of squares, and the degrees of freedom handed to the
// host: those of the returned residuals when the step returned them, else the model's own.
// On the intermittent-demand road the model that forecast is the one fitted to the demand
// events (INTERVAL_FIT): its statistics, not those of its residuals over the whole series.
bool interval_fit(const StepState& s) { return INTERVAL_FIT.known && !s.rolling; }
double host_r(const StepState& s) {
    if (interval_fit(s)) return INTERVAL_FIT.fit.R;
    return s.fit_known && !s.rolling ? s.fit_r : RSQOUT.R;
}
double host_var(const StepState& s) {
    if (interval_fit(s)) return INTERVAL_FIT.fit.VARRES;
    return s.fit_known ? s.fit_var : RSQOUT.VARRES;
}
double host_sos(const StepState& s) {
    if (interval_fit(s)) return INTERVAL_FIT.fit.ASOS;
    return s.fit_known ? s.fit_sos : RSQOUT.ASOS;
}
int32_t host_df(const StepState& s) {
    if (interval_fit(s)) return INTERVAL_FIT.fit.IDFRES;
    return s.fit_known ? s.fit_df : RSQOUT.IDFRES;
}

// Fitted values and residuals of rows 1 .. MODELP(5): from "FITTED.TXT" when it exists,
// otherwise from the output series and the residuals of the final model. A fitted-values file
// that ends early or holds a record that is not two finite numbers returns no fit.
void fitted_values(const HostArgsRecord& A, StepState& s) {
    const int32_t nsr = DATSET.NSERIE;
    int32_t n = modelp(A, 5);
    if (n > MAXROW) n = MAXROW;
    // The output's scale (series_scale) over 100 carries the bound on small actuals to its units.
    if (n >= 1 && nsr >= 1) {
        const double scale = history_scale(nsr, n);
        s.small_actual = SMALL_ACTUAL * (scale > 0.0 && std::isfinite(scale) ? scale / 100.0 : 1.0);
    }
    if (file_exists("FITTED.TXT")) {
        KVPOPEN(UNIT_FITTED, "FITTED.TXT");
        FChar<80> rec;
        for (int32_t t = 1; t <= n; ++t) {
            double a = 0.0;
            if (t < IAAPTR) {
                DATVAL.X(t, nsr) = W.fit(t);
                W.resid(t) = 0.0;  // no residual before the first one
                a = W.fit(t);
            } else {
                double f = 0.0, e = 0.0;
                const bool ok = io_connected(UNIT_FITTED) && uread(UNIT_FITTED, "(200A)", {rec}) == IO_OK &&
                                read_list_internal(rec.str(), {f, e}) == IO_OK && std::isfinite(f) &&
                                std::isfinite(e);
                if (!ok) {
                    log_line(" FITTED.TXT ENDS EARLY OR HOLDS A VALUE THAT IS NOT A NUMBER: NO FITTED VALUES RETURNED");
                    set_modelp(A, 5, 0);
                    break;
                }
                W.fit(t) = f;
                W.resid(t) = e;
                DATVAL.X(t, nsr) = f + e;
                a = DATVAL.X(t, nsr);
            }
            s.fit_rows = s.resid_rows = t;
            keep_actual(a, t);
        }
        KVPCLOSE(UNIT_FITTED, 0);
        return;
    }
    // Without the table's file the residuals are the model's own, in its metric: under a
    // power (a stored model used as it stands) the fitted value is taken back to the data's
    // scale and the residual returned is the actual less it, as the table gives them.
    for (int32_t t = 1; t <= n; ++t) {
        const double a = DATVAL.X(t, nsr);
        double e = YW(t);
        if (t >= IAAPTR) W.fit(t) = s.interval_at_entry ? a : fitted_on_own_scale(a, e);
        W.resid(t) = e;
        s.fit_rows = s.resid_rows = t;
        keep_actual(a, t);
    }
}

// The model lines of "PASS2MOD.123" into MODLINES records 1, 2, ... (characters 1-60).
void model_lines(const HostArgsRecord& A) {
    int32_t count = 0;
    int32_t iu = 0;
    if (file_exists("PASS2MOD.123") && open_keeping_error(iu, "PASS2MOD.123")) {
        FChar<MODEL_LINE_LEN> line;
        while (count < MAX_MODEL_LINES && uread(iu, "(200A)", {line}) == IO_OK) {
            ++count;
            A.modline(QBX_MODLINES_OUT_REC, count).sub(1, MODEL_LINE_LEN).assign(line.str());
        }
        FILECLOSE(iu, 0);
    }
    set_modelp(A, 2, count);
    if (ITRIGGER(SW_SAVEMOD) == 0 && MODE != 0 && ISAVMD == 0) FILEDEL("PASS2MOD.123");
}

// The lines of "EQUATION.TXT" into the step's equation buffer (at most 400).
void equation_lines(const HostArgsRecord& A) {
    int32_t count = 0;
    int32_t iu = 0;
    if (file_exists("EQUATION.TXT") && open_keeping_error(iu, "EQUATION.TXT")) {
        while (count < MAX_EQU_LINES && uread(iu, "(200A)", {W.equ(count + 1)}) == IO_OK) ++count;
        FILECLOSE(iu, 0);
    }
    set_modelp(A, 3, count);
}

// The adjusted (outlier-cleansed) output series: none without a model, from "MODIFIED.123"
// when the run wrote it, otherwise the output series as modelled. A "MODIFIED.123" that ends
// early or holds a value that is not a number is not returned as adjusted: the output series
// is, with MODELP(7) 0.
void adjusted_series(const HostArgsRecord& A, const StepState& s) {
    const HostVec<double> ADJ = A.adjusted();
    const int32_t nob = DATSET.NOB < MAXROW ? DATSET.NOB : MAXROW;
    const int32_t nsr = DATSET.NSERIE;
    set_modelp(A, 7, 0);
    if (modelp(A, 2) == 0) {
        ADJ.fill(NO_ADJUSTED, 1, nob);
        return;
    }
    int32_t iu = 0;
    if (file_exists("MODIFIED.123") && !s.twexo && open_keeping_error(iu, "MODIFIED.123")) {
        bool ok = true;
        for (int32_t t = 1; t <= nob; ++t) {
            double v = 0.0;
            if (uread_list(iu, {v}) != IO_OK || !std::isfinite(v)) {
                ok = false;
                break;
            }
            ADJ.put(t, v);
        }
        FILECLOSE(iu, 0);
        if (ok) {
            set_modelp(A, 7, FUTVAL.NEXTRA == 0 ? DATSET.NOB : 0);
            return;
        }
        log_line(" MODIFIED.123 ENDS EARLY OR HOLDS A VALUE THAT IS NOT A NUMBER: THE ADJUSTED SERIES IS THE ACTUAL");
    }
    for (int32_t t = 1; t <= nob; ++t) ADJ.put(t, DATVAL.X(t, nsr));
}

// The lite model "QBEXLITE.QBL" after the model lines, 60 characters padded to 96, as many
// lines as MODLINES holds.
void lite_model_lines(const HostArgsRecord& A) {
    if (!file_exists("QBEXLITE.QBL")) {
        set_modelp(A, 9, 0);
        return;
    }
    const int32_t first = modelp(A, 2);
    int32_t room = MODLINES_RECORDS - first;
    if (room > MAX_LITE_LINES) room = MAX_LITE_LINES;
    int32_t count = 0;
    KVPOPEN(UNIT_LITE, "QBEXLITE.QBL");
    FChar<MODEL_LINE_LEN> line;
    while (io_connected(UNIT_LITE) && uread(UNIT_LITE, "(200A)", {line}) == IO_OK) {
        if (count >= room) {
            log_line(" QBEXLITE.QBL HAS MORE LINES THAN MODLINES HOLDS: THE REST IS NOT RETURNED");
            break;
        }
        ++count;
        A.modline(QBX_MODLINES_OUT_REC, first + count).assign(line.str());
    }
    KVPCLOSE(UNIT_LITE, 0);
    set_modelp(A, 9, count);
    copy_lite_model();
}

// The number of values written to FORECASTS: three blocks, or the point forecasts alone
// where the retained values make the limits meaningless or the forecasts came without
// limits; at most 600 values.
int32_t forecast_count(const StepState& s) {
    const DatsetRecord& D = DATSET;
    const int32_t n = D.NF;
    // The quick forecast of equal demands writes no limits: the host is never handed blank
    // limits, read as zeros, as if they were limits.
    if (s.no_limits) return forecast_block_length(n);
    int32_t c = 3 * n;
    if (D.IWNU != D.ISNU + n) {
        c = ISPFORE == 1 ? n : 3 * n;
        if (s.nextret == 0 && D.ISNU != 0) c = n;
        if (ISPFORE == 0 && s.nextret == 0 &&
            ((D.ISNU == D.IWNU && D.IWNU == n) || (D.IWNU == 0 && D.ISNU == n)))
            c = 3 * n;
    }
    const int32_t m = forecast_block_length(n);
    return c == 3 * n ? 3 * m : m;
}

// Seconds of a time stamp "          Time=hh:mm:ss   "; false when it holds none.
bool stamp_seconds(const FChar<26>& stamp, int32_t& seconds) {
    int32_t h = 0, m = 0, sec = 0;
    if (!(stamp.sub(11, 15) == "Time=")) return false;
    if (read_internal(stamp.sub(16, 17), "(I2)", {h}) != IO_OK) return false;
    if (read_internal(stamp.sub(19, 20), "(I2)", {m}) != IO_OK) return false;
    if (read_internal(stamp.sub(22, 23), "(I2)", {sec}) != IO_OK) return false;
    seconds = 3600 * h + 60 * m + sec;
    return true;
}

// Wall-clock seconds since the host's arguments were taken; a call that runs past midnight
// counts the day it crossed.
double elapsed_seconds() {
    int32_t start = 0, now = 0;
    if (!stamp_seconds(ENTRY.start_stamp, start)) return 0.0;
    int32_t kind = 1;
    DATESTMP(kind);
    if (!stamp_seconds(DTSTAMP, now)) return 0.0;
    int32_t d = now - start;
    if (d < 0) d += SECONDS_PER_DAY;
    return static_cast<double>(d);
}

// FIT and RESIDUALS as this step filled them.
void put_fit(const HostArgsRecord& A, const StepState& s) {
    const HostVec<double> F = A.fit();
    const HostVec<double> R = A.residuals();
    for (int32_t t = 1; t <= s.fit_rows; ++t) F.put(t, W.fit(t));
    for (int32_t t = 1; t <= s.resid_rows; ++t) R.put(t, W.resid(t));
}

// The fit counts never promise more than this step filled, and there are never more
// residuals than fitted values (a residual belongs to a fitted row).
void settle_fit_counts(const HostArgsRecord& A, const StepState& s) {
    if (modelp(A, 5) > s.fit_rows) set_modelp(A, 5, 0);
    if (modelp(A, 6) > s.resid_rows) set_modelp(A, 6, 0);
    if (modelp(A, 6) > modelp(A, 5)) set_modelp(A, 6, modelp(A, 5));
}

// Counts never promise more than this step filled, and FORECASTS blocks are read by MODELP(1).
void settle_counts(const HostArgsRecord& A, const StepState& s) {
    settle_fit_counts(A, s);
    if (modelp(A, 1) > 0) set_modelp(A, 1, forecast_block_length(modelp(A, 1)));
}

// The data description, the statistics and the counts that close the data return.
void describe_data(const HostArgsRecord& A, StepState& s) {
    DatsetRecord& D = DATSET;
    if (RUNCTL.INTERM == 1) {
        FILECOPY("FAST.SPA", "FAST.DAT");
        mark_array_data_file(true);  // the engine's own data file, never a later call's input
        set_dataprop(A, 2, D.IPERD);
        set_dataprop(A, 3, D.IYEAR0);
        set_dataprop(A, 4, D.IPER0);
    } else {
        set_dataprop(A, 1, D.NSERIE);
        set_dataprop(A, 2, D.IPERD);
        set_dataprop(A, 3, D.IYEAR0);
        set_dataprop(A, 4, D.IPER0);
        for (int32_t k = 1; k <= D.NSERIE && k <= MAXSER; ++k) {
            put_name(A, k, D.SERNAM(k).str());
            A.datatype().put(k, to16(D.ITYPE(k)));
        }
    }
    // DATAPROP(5) describes the blocks of HISTDATA, so it counts the data rows returned there
    // (NOB and the extra rows) and the forecast periods. It is not taken from MODELP(5), which
    // counts fitted values: that count drops to 0 when "FITTED.TXT" ends early, and the
    // forecast count MODELP(1) stops at 200 periods, while the blocks keep every row.
    if (ISPFORE == 1) {
        set_modelp(A, 6, 0);
        set_modelp(A, 7, 0);
        set_dataprop(A, 5, D.NOBIMP + D.NF);
    } else {
        set_dataprop(A, 5, s.data_rows + modelp(A, 1));
    }

    const HostVec<double> S = A.statistics();
    S.put(4, s.error_sum);
    if (RUNCTL.IEST == 1) {
        S.put(1, host_r(s));
        S.put(2, host_var(s) > 0.0 ? std::sqrt(host_var(s)) : 0.0);
        S.put(3, 0.0);
        S.put(6, elapsed_seconds());
        double sum = 0.0;
        for (int32_t i = 1; i <= D.NF && i <= s.fc_periods; ++i) sum += W.point(i);
        S.put(5, s.rolling ? 0.0 : sum);
    }

    set_modelp(A, 6, modelp(A, 5));
    const int32_t written = forecast_count(s);
    set_modelp(A, 8, written);
    // With the point forecasts alone the limit blocks keep their presets, so that MODELP(8)
    // counts every value FORECASTS holds from this call.
    if (const int32_t m = forecast_block_length(s.fc_nf); written > 0 && written < 3 * m)
        A.forecasts().fill(-999.999, m + 1, 3L * m);
    if (FUTVAL.NEXTRA != 0) set_modelp(A, 7, 0);
    if (ISPFORE == 1) {
        set_modelp(A, 5, D.NOBIMP);
        set_dataprop(A, 5, D.NF + D.NOBIMP);
        FILEDEL("EQUATION.TXT");
    }
    PARAMOUT(ParamoutPart::Properties, A);
}

// The echo of the model, the fit table and the clamping of the fit at 0 for positive
// forecasts. The fit table echoes the host's FIT, RESIDUALS and ADJUSTED, so the step's
// fitted values and residuals are handed over first, with counts of what was filled. Writing
// the fit table also puts the fitted values into the output's column of X.
void fit_table(const HostArgsRecord& A, StepState& s) {
    const int32_t nsr = DATSET.NSERIE;
    if (RUNCTL.INTERM == 1) {
        // The HISTDATA block length (see describe_data), not MODELP(5) + MODELP(1).
        set_dataprop(A, 5, s.data_rows + modelp(A, 1));
        PARAMOUT(ParamoutPart::IntermittentOn, A);
        return;
    }
    PARAMOUT(ParamoutPart::ModelLines, A, s.twexo ? 1 : 0);
    settle_fit_counts(A, s);
    const int32_t n = modelp(A, 5) < s.fit_rows ? modelp(A, 5) : s.fit_rows;
    const bool positive = RUNCTL.IPOS == 1;
    if (modelp(A, 7) == 0) {
        // Each row is written as fitted; a negative fit is clamped for the host afterwards,
        // while X keeps the value as fitted.
        put_fit(A, s);
        PARAMOUT(ParamoutPart::FitTable, A);
        if (ISPFORE != 0 || !s.have_series) return;
        const HostVec<double> F = A.fit();
        for (int32_t t = 1; t <= n; ++t) {
            DATVAL.X(t, nsr) = W.fit(t);
            if (positive && ITRIGGER(SW_PALUNEK) == 0 && W.fit(t) < 0.0) {
                W.fit(t) = 0.0;
                F.put(t, 0.0);
            }
        }
        return;
    }
    if (positive) {
        const HostVec<double> ADJ = A.adjusted();
        for (int32_t t = 1; t <= n; ++t) {
            if (W.fit(t) < 0.0) W.fit(t) = 0.0;
            if (t <= DATSET.NOB && ADJ.get(t) < 0.0) ADJ.put(t, 0.0);
        }
    }
    put_fit(A, s);
    PARAMOUT(ParamoutPart::FitTable, A);
}

}  // namespace

void PARAM(HostArgsRecord& A, int32_t ICODE) {
    Trace trace("PARAM", 6, 8, "(I3)", {ICODE});
    DatsetRecord& D = DATSET;
    StepState s;
    s.twexo = file_exists("TWEXO.KVP");
    s.rolling = ITRIGGER(SW_ROLLING) == 1;
    s.no_limits = ICODE == param_code::SPARSE_EXIT;
    if (!file_exists("GORVINME.KVP")) delete_input_model_files();

    FILEDEL("SIPLIM.DPR");
    PARAMOUT(ParamoutPart::Open, A, ICODE);

    IAAPTR = IAAPFIN == 0 && METHOD == 0 ? 1 : IAAPFIN;
    if (D.NOB == 0) {
        D.NOB = D.NOBIMP;
        s.nob_was_zero = true;
    }
    RUNCTL.IEST = METHOD == METHOD_STORED_MODEL ? 0 : 1;
    s.have_series = D.NSERIE >= 1 && D.NSERIE <= MAXSER && D.NOB >= 0 && D.NOB <= MAXNOB && D.NF >= 0 &&
                    D.NF <= MAXNF;
    if (!s.have_series) log_line(" PARAM: NO DATA SET TO RETURN");

    // The interval file, the rolling road, the first statistics.
    s.interval_at_entry = file_exists("FAST.SPA");
    if (D.NSERIE == 1 || (D.NSERIE > 1 && s.have_series && !interval_series_name(D.SERNAM(1))))
        FILEDEL("FAST.SPA");
    if (s.rolling) {
        if (RUNCTL.INTERM == 1 || s.interval_at_entry) {
            const std::string stem = series_stem();
            if (!stem.empty()) {
                delete_whole_name(series_file_name(stem, "ACF"));
                delete_whole_name(series_file_name(stem, "AC1"));
            }
        }
        RSQOUT.store_statistics(0.0, RSQOUT.VARRES, RSQOUT.ASOS);
    }
    const HostVec<double> S = A.statistics();
    S.put(1, RSQOUT.R);
    A.retdata().put(1, 0.0);
    S.put(8, RUNCTL.CLFORE);
    RUNCTL.INTERM = file_exists("FAST.SPA") ? 1 : 0;
    A.modelp().fill(0, 1, 9);

    // The entering counts.
    if (ISPFORE == 1 && NDROPD == 0) D.NOB = D.NOBIMP;
    set_dataprop(A, 5, D.NOB);
    set_modelp(A, 5, D.NOB);
    PARAMOUT(ParamoutPart::Counts, A, ISPFORE == 1 ? D.NOBIMP : A.dataprop().get(1));

    // The forecasts; a damaged forecast file ends the step.
    if (D.NF != 0 && !read_forecasts(A, s)) {
        settle_counts(A, s);
        PARAMOUT(ParamoutPart::Close, A, s.twexo || ITRIGGER(SW_MUTE) == 1 ? 1 : 0);
        return;
    }

    // The interval-data road and the report page.
    if (RUNCTL.INTERM == 1 && s.have_series) D.ITYPE(1) = 0;
    if (!RPTPAGE.RPTFILE.trim().empty()) {
        const int32_t u = io_unit_of(RPTPAGE.RPTFILE.trim());
        if (u != 0) KVPCLOSE(u, 0);
    }
    if ((RUNCTL.INTERM == 1 || s.interval_at_entry) && s.have_series) {
        set_dataprop(A, 1, 1);
        put_name(A, 1, D.SERNAM(D.NSERIE).str());
        A.datatype().put(1, 0);
    }
    copy_final_model();
    if (IER == 0) delete_setup_leftovers();

    // The data return, the fitted values, the model lines, the equation and the adjusted series.
    if (IER == 0) {
        if (RUNCTL.IEST == 1) {
            FILEDEL("SPECIAL.MDL");
            s.error_sum = 0.0;
            return_data(A, s);
            // A stored model ("USEMOD.KVP") returns its fit as an estimated one does.
            if (s.have_series && RUNCTL.INTERM == 0 && modelp(A, 5) != 0 && !s.twexo) {
                fitted_values(A, s);
                returned_fit(s);
                write_residual_file(FVec<const double>(W.resid.data(), MAXROW), modelp(A, 5));
            }
            PARAMOUT(ParamoutPart::Separator, A);
            model_lines(A);
            equation_lines(A);
            if (s.have_series) adjusted_series(A, s);
            PARAMOUT(ParamoutPart::Separator, A);
            lite_model_lines(A);
            for (int32_t j = 1; j <= modelp(A, 3); ++j) {
                const HostText line = A.equline(j);
                line.assign(W.equ(j).str());
                line.sub(QBX_EQULINE_LEN, QBX_EQULINE_LEN).assign(std::string_view("\0", 1));
            }
        } else {
            set_modelp(A, 5, 0);
            set_modelp(A, 6, 0);
        }
    }
    // The output's column of X: fitted value plus residual, for the rows this step filled.
    if (ISPFORE == 0 && D.NOB > 0 && s.have_series) {
        const int32_t n = D.NOB < s.fit_rows ? D.NOB : s.fit_rows;
        for (int32_t t = 1; t <= n && t <= s.resid_rows; ++t) DATVAL.X(t, D.NSERIE) = W.fit(t) + W.resid(t);
    }

    if (IER == 0) {
        describe_data(A, s);
        fit_table(A, s);
        if (s.rolling) {
            set_modelp(A, 8, 0);
            A.forecasts().fill(0.0, 1, 3L * forecast_block_length(D.NF));
        }
        PARAMOUT(ParamoutPart::Forecasts, A);
        if (s.interval_at_entry) {
            const int32_t n = D.NOB < MAXROW ? D.NOB : MAXROW;
            for (int32_t t = 1; t <= n; ++t) W.resid(t) = 0.0;
            if (n > s.resid_rows) s.resid_rows = n;
        }
        S.put(9, host_sos(s));
        S.put(10, host_df(s));
        S.put(11, interval_fit(s) ? INTERVAL_FIT.fit.NPMOD : RSQOUT.NPMOD);
        S.put(12, ISEASM);
        // Limits that measure nothing of the next periods, when the final table's are such.
        if (FCTABLE.FINAL && !s.rolling) S.put(13, FCTABLE.LIMITS_NOTE);
        PARAMOUT(ParamoutPart::Statistics, A);

        if (s.nob_was_zero) {
            set_modelp(A, 5, D.NOB);
            set_modelp(A, 6, D.NOB);
            set_modelp(A, 1, D.NF);
            for (long i : {2, 3, 4, 7, 8}) set_modelp(A, i, 0);
            set_dataprop(A, 1, 1);
            set_dataprop(A, 5, D.NOB + D.NF);
        }
        if (ISPFORE == 1) {
            set_modelp(A, 6, 0);
            set_modelp(A, 5, D.NOB);
            set_modelp(A, 7, 0);
        }
        if (s.rolling)
            for (long i : {1, 5, 6, 7, 8}) set_modelp(A, i, 0);
        PARAMOUT(ParamoutPart::Definitions, A);
    }

    // From here on whatever IER holds.
    if (ISPFORE == 1) set_dataprop(A, 5, D.NOB + D.NF);
    if (RUNCTL.IEST == 1) {
        S.put(1, host_r(s));
    } else {
        // A run without estimation (method code 199, the simulation of a stored model)
        // returns no model lines and no fit: it returns no model, and no model's statistics.
        for (long i : {1, 2, 9, 10, 11}) S.put(i, 0.0);
    }
    PARAMOUT(ParamoutPart::Separator, A);
    if (modelp(A, 5) < 2) set_modelp(A, 5, 0);
    put_fit(A, s);
    settle_counts(A, s);
    if (MODE > 3) FILEDEL("ACF.TXT");
    PARAMOUT(ParamoutPart::ShortEcho, A);

    HISTFORE(A, FVec<const double>(W.point.data(), MAXNF), s.fc_periods < D.NF ? s.fc_periods : D.NF);

    // The interventions are dated from the saved data start; the later dates follow it.
    if (INTEV(intev_kode::INTERVENTIONS, A)) restore_saved_start();
    if (io_connected(RPTPAGE.IREPU)) {
        uwrite(RPTPAGE.IREPU, "(200A)", {" AFTER CALL INTEV "});
        uwrite_list(RPTPAGE.IREPU, {modelp(A, 4)});
    }
    if (s.interval_at_entry) set_modelp(A, 4, 0);
    PARAMOUT(ParamoutPart::Interventions, A);

    protect_files();
    if (s.have_series) s.name = D.SERNAM(D.NSERIE);
    if (s.twexo) {
        suppress_reports();
    } else {
        SAVERSQ(s.name, S.get(1));
        THREECSV();
    }
    PARAMOUT(ParamoutPart::MuteSwitch, A);
    if (ITRIGGER(SW_MUTE) == 1) mute_deletions();
    PARAMOUT(ParamoutPart::Close, A, s.twexo || ITRIGGER(SW_MUTE) == 1 ? 1 : 0);
}

}  // namespace qbx
