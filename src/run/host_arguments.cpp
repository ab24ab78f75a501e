// The host's arguments between the checkpoints "MONDAY.028" and "MONDAY.030": the check of
// the host's counts, the argument echo, the presets of the output arguments, the mode check,
// the objective rules, the data properties and series types; and, on the passes that read
// "ARRAY.API", the array-interface road that joins the set-up directly.
#include <cmath>
#include <string>

#include "foundation/dates.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/array_file.h"
#include "input/datafile.h"
#include "input/host_arrays.h"
#include "input/run_input.h"
#include "input/series_names.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/hostargs.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "run/argument_echo.h"
#include "run/data_import.h"
#include "run/entry.h"
#include "run/rolling_review.h"
#include "run/start_model.h"
#include "runtime/format.h"

namespace qbx {

namespace {


int32_t prop(long i) { return HOSTARGS.dataprop().get(i); }
void set_prop(long i, int32_t v) { HOSTARGS.dataprop().put(i, static_cast<int16_t>(v)); }
int32_t objective() { return HOSTARGS.objectives().get(1); }
void set_objective(int32_t v) { HOSTARGS.objectives().put(1, static_cast<int16_t>(v)); }

// Codes that ask for automatic modelling: 0 itself, 200 (cleared to 0 by the rules below) and
// 201 (its internal switch set, then 0 at the import). They fix no model, so they neither
// count as a fixed method nor switch the modelling off in run modes 2 and 3.
bool automatic_code(int32_t c) { return c == 0 || c == 200 || c == 201; }

// The first value of the host's data arrays that is not a finite number, as the code
// ERR_NOT_FINITE with a detail naming the argument, its element (from 1) and the value; 0
// when every value the counts say will be read is finite. The engine has no use for such a
// value, and the data file it would be written to would hold a text no reader takes.
int32_t non_finite_value() {
    const HostArgsRecord& A = HOSTARGS;
    const int32_t n = prop(1), nob = prop(5), iwnu = prop(6), isnu = prop(7);
    const auto refuse = [](const char* what, long i, double v, const std::string& where) {
        set_error_detail(ERR_NOT_FINITE, std::string(what) + "(" + std::to_string(i) + ")" + where +
                                             (std::isnan(v) ? " IS NAN" : " IS INFINITE"));
        return ERR_NOT_FINITE;
    };
    if (n >= 1 && nob >= 1) {
        const HostVec<double> H = A.histdata();
        for (long i = 1; i <= static_cast<long>(n) * nob; ++i)
            if (!std::isfinite(H.get(i)))
                return refuse("HISTDATA", i, H.get(i),
                              " SERIES " + std::to_string((i - 1) / nob + 1) + " ROW " + std::to_string((i - 1) % nob + 1));
    }
    if (n > 1 && iwnu > 0) {
        // Future values are packed for the inputs the host typed other than 0.
        long typed = 0;
        for (int32_t k = 1; k < n; ++k)
            if (A.datatype().get(k) != 0) ++typed;
        const HostVec<double> F = A.futdata();
        for (long i = 1; i <= typed * iwnu; ++i)
            if (!std::isfinite(F.get(i))) return refuse("FUTDATA", i, F.get(i), "");
    }
    if (n >= 1 && isnu > 0) {
        const HostVec<double> R = A.retdata();
        for (long i = 1; i <= static_cast<long>(n) * isnu; ++i)
            if (!std::isfinite(R.get(i))) return refuse("RETDATA", i, R.get(i), "");
    }
    return 0;
}

}  // namespace

// Checks the counts of DATAPROP before any host array is read, so that no count can make the
// engine read past the host's arrays or past its own records. Returns the error code of the
// first count out of range, 0 when all fit. On the array-interface road a host may pass no
// series at all (the data come from "ARRAY.API").
int32_t check_host_counts(bool array_road) {
    const HostArgsRecord& A = HOSTARGS;
    const int32_t n = prop(1), nob = prop(5), iwnu = prop(6), isnu = prop(7), nf = prop(8);
    if (n < 0 || nob < 0 || iwnu < 0 || isnu < 0 || nf < 0) return ERR_NEGATIVE_COUNT;
    // With method code 99 MODELP(2) counts the model lines passed in MODLINES: a negative
    // count is refused as the data counts are, not taken for "no lines" (method code 0).
    if (objective() == 99 && A.modelp().get(2) < 0) {
        set_error_detail(ERR_NEGATIVE_COUNT, "MODELP(2) " + std::to_string(A.modelp().get(2)) + " LINES WITH METHOD 99");
        return ERR_NEGATIVE_COUNT;
    }
    if (n > MAXSER) return ERR_TOO_MANY_SERIES;
    if (nob > MAXNOB) return ERR_TOO_MANY_OBSERVATIONS;
    if (n == 0 && nob > 0 && !array_road) return ERR_NO_SERIES;
    if (isnu > MAXISNU) return ERR_TOO_MANY_RETAINED;
    // The future-value count is refused out of range whatever the series count (one series
    // reads none: its count is then set to 0).
    if (iwnu > QBX_MAX_FUTURE || (n > 1 && nob + iwnu > MAXROW)) return ERR_FUTURE_COUNT;
    // More forecasts than the engine makes are refused, with inputs or without: cut to 600,
    // the call would return fewer than the host asked for while its counts (200 periods a
    // block beyond 200) look the same as for a horizon it made whole.
    if (nf > MAXNF) return ERR_TOO_MANY_FORECASTS;
    // The arrays the counts say will be read must be there.
    if (n >= 1 && (A.DATANAME == nullptr || A.DATATYPE == nullptr)) return ERR_NULL_ARGUMENT;
    if (n >= 1 && nob >= 1 && A.HISTDATA == nullptr) return ERR_NULL_ARGUMENT;
    if (n > 1 && iwnu > 0 && A.FUTDATA == nullptr) return ERR_NULL_ARGUMENT;
    if (n >= 1 && isnu > 0 && A.RETDATA == nullptr) return ERR_NULL_ARGUMENT;
    return non_finite_value();
}

// The refusals of the host's series that the call would otherwise make only after its
// first-pass clean-up had deleted the earlier call's results and its error report had written
// files named after no series. Each mirrors a check of the later steps and refuses here only
// what that check refuses whatever the switch files and settings of the call say: an input's
// type outside 0 to 3 (1070), an output of another type than 0 (2219), typed inputs without
// the future values the forecasts need (2191, unless a review may be asked for), a name no
// file may carry or two names that clean to one (2217), a periodicity, first year or first
// period the data file cannot hold (1007, 1008, 1009), an output series named as one of the
// engine's tables or so that its own files would take the name of a file the engine keeps
// (ERR_TABLE_NAME), and more rows than the data set holds (16). Objective 97
// clears the first type and the future counts before those checks run: with it, they are
// left to the later steps. Nothing is read when the data come from the array file, and only
// the types when they come from "FAST.DAT".
int32_t check_host_series(bool array_road) {
    const HostArgsRecord& A = HOSTARGS;
    const int32_t n = prop(1), nob = prop(5);
    if (array_road || n < 1) return 0;
    const HostVec<int16_t> T = A.datatype();
    const bool identification_only = objective() == 97;
    for (int32_t k = identification_only ? 2 : 1; k < n; ++k) {
        const int32_t type = T.get(k);
        if (type >= 0 && type <= 3) continue;
        set_error_detail(ERR_MALFORMED_DATA, "DATATYPE(" + std::to_string(k) + ") " + std::to_string(type) + " NOT IN 0..3");
        return ERR_MALFORMED_DATA;
    }
    if (T.get(n) != 0 && !(identification_only && n == 1)) return ERR_OUTPUT_TYPE;
    if (!identification_only && n > 1 && prop(6) < prop(8) && !file_exists("ROLLING.KVP")) {
        for (int32_t k = 1; k < n; ++k)
            if (T.get(k) != 0) return ERR_INPUT_FUTURE;
    }
    if (nob < 1) return 0;  // the data come from "FAST.DAT"
    if (const int32_t k = host_name_refusal(A, n, *A.MODE == 0); k != 0) {
        set_error_detail(ERR_SERIES_NAME, "DATANAME(" + std::to_string(k) + ") CANNOT NAME A SERIES");
        return ERR_SERIES_NAME;
    }
    {
        const std::string_view name = A.name(n).str();
        const std::string out = cleaned_series_name(name.substr(0, static_cast<std::size_t>(lentrm(name, QBX_NAME_LEN))),
                                                    T.get(n), true, *A.MODE == 0);
        if (names_an_engine_table(out)) {
            set_error_detail(ERR_TABLE_NAME, "DATANAME(" + std::to_string(n) + ") " + out + " NAMES AN ENGINE TABLE");
            return ERR_TABLE_NAME;
        }
        if (names_an_engine_file(out)) {
            set_error_detail(ERR_TABLE_NAME, "DATANAME(" + std::to_string(n) + ") " + out + " NAMES AN ENGINE FILE");
            return ERR_TABLE_NAME;
        }
    }
    // An input of type 0 is forecast from a model of its own, whose table "<name>.CSV" would
    // replace an engine table of that name (or the table would replace it).
    for (int32_t k = 1; k < n; ++k) {
        if (T.get(k) != 0) continue;
        const std::string_view name = A.name(k).str();
        const std::string in = cleaned_series_name(name.substr(0, static_cast<std::size_t>(lentrm(name, QBX_NAME_LEN))),
                                                   0, false, *A.MODE == 0);
        if (!names_an_engine_table(in)) continue;
        set_error_detail(ERR_TABLE_NAME, "DATANAME(" + std::to_string(k) + ") " + in + " NAMES AN ENGINE TABLE");
        return ERR_TABLE_NAME;
    }
    // The first period as the data properties take it (0 is the first period, and any
    // period at periodicity 1).
    int32_t period = prop(4);
    if (period == 0 || (period < 0 && prop(2) == 1)) period = 1;
    if (const int32_t code = calendar_code(prop(2), prop(3), period); code != 0) {
        set_error_detail(code, calendar_detail(code, prop(2), prop(3), period, true));
        return code;
    }
    if (!identification_only && nob + prop(8) > MAXNOB) return 16;
    // A daily output dated by its name outside the years of the daily calendars.
    if (prop(2) == 7 && daily_name_year_refused(A.name(n).str())) return ERR_DAILY_START;
    return 0;
}

bool host_mode_in_range() {
    const int32_t mode = *HOSTARGS.MODE;
    return (mode >= 0 && mode <= 6) || mode == 99;
}

namespace {

// Early exit of a refused count: the error files carry the tag "HOSTARGS".
Flow refuse_host_counts(int32_t code) {
    preset_host_outputs(HOSTARGS);
    IER = code;
    HOSTARGS.set_result(code);
    DATSET.CURNAM = "HOSTARGS";
    DATSET.LCURNM = 8;
    return early_error_exit(ER_HOST_COUNTS);
}

// Method code 199 names the stored model of the series used as it stands, a road that only
// "USEMOD.KVP" opens: without that file the code would be cleared and the series modelled
// afresh under result 0, a model the host did not ask for. Such a call is refused.
bool stored_model_code_without_switch() { return objective() == 199 && ITRIGGER(SW_USEMOD) == 0; }

// A series of type 3 whose history holds two values of 1 (within 1e-6) at most six
// observations apart is an event series: it is retyped to 1.
bool holds_close_events(int32_t k, int32_t nob) {
    const HostVec<double> H = HOSTARGS.histdata();
    const long base = static_cast<long>(k - 1) * nob;
    long last_one = -1000;
    for (long t = 1; t <= nob; ++t) {
        if (std::fabs(H.get(base + t) - 1.0) > 1e-6) continue;
        if (t - last_one <= 6) return true;
        last_one = t;
    }
    return false;
}

Flow array_interface_road(SetupEntry& from) {
    HostArgsRecord& A = HOSTARGS;
    failure_handled(Boundary::Start);
    // The host's "FAST.DAT" beside its array file stays the host's: the import below writes
    // the array file's data over it, and a review would leave its last origin's data there.
    keep_host_data_file();
    int32_t location = 0;
    if (IER == 0) RDA3(A, location, 22);
    if (IER != 0) {
        A.set_result(IER);
        DATSET.CURNAM = "RDATA3";
        DATSET.LCURNM = 6;
        return early_error_exit(ER_ARRAY_READ);
    }
    ENTRY.series_for_simulation = DATSET.NSERIE;
    if (stored_model_code_without_switch()) return refuse_host_counts(ERR_STORED_MODEL_CODE);
    if (!method_code_kept(objective(), DATSET.NSERIE)) set_objective(0);
    if (objective() == 97 && DATSET.NSERIE > 1) set_objective(0);
    ENTRY.fixed_method = !automatic_code(objective()) && ITRIGGER(SW_ALLOWMOD) == 0 ? 1 : 0;
    if (objective() == 98 || objective() == 199 || objective() == 90 || objective() == 91) set_objective(0);
    int32_t value = 0;
    if (ITRIGGER(SW_SPECIFYM) == 1 && read_option("SPECIFYM.KVP", value)) set_objective(value);
    if (objective() != 0) RUNCTL.INTERM = 0;
    if (ITRIGGER(SW_NOB2MEAN) == 1 && read_option("NOB2MEAN.KVP", value) && DATSET.NOB <= value) set_objective(1);
    if (ITRIGGER(SW_USEMOD) == 1) set_objective(199);
    if (objective() == 199) ITRIGGER(SW_USEMOD) = 1;
    METHOD = objective();
    if (objective() != 0) ITRIGGER(SW_NOFIXDAY) = 1;
    if (objective() == 199) set_objective(0);
    if (DATSET.NSERIE == 1) set_prop(6, 0);
    DATSET.IWNU = prop(6);
    FUTVAL.IWNU0 = DATSET.IWNU;  // before the set-up's generated inputs add their own
    DATSET.ISNU = prop(7);
    // The counts the origin's file left in DATAPROP size the reads of the host's arrays below.
    if (IER == 0) {
        const int32_t code = check_host_counts(false);
        if (code != 0) IER = code;
    }
    if (IER != 0) return early_error_exit(ER_ARRAY_ARGS);
    WRPARAM(A);
    if (IER != 0) return early_error_exit(ER_ARRAY_ECHO);
    METHOD = objective();
    if (objective() == 201) ITRIGGER(SW_OBJECTIVE_201) = 1;
    const int32_t o = objective();
    if (o <= 18 || o == 51 || o == 52 || o == 97 || o == 99 || o == 199) {
        if (prop(6) > prop(8) && prop(7) == 0) set_prop(6, prop(8));
        MFDZ(mfdz_kode::ARRAY_INTERFACE, A, 22);
        if (IER != 0) return early_error_exit(ER_ARRAY_ARGS);
        if (DATSET.IPERD == 7 && ITRIGGER(SW_NOFIXDAY) == 0) {
            ITRIGGER(SW_ROLLING) = 0;
            if (DATSET.ISNU > 0) ITRIGGER(SW_NOFIXDAY) = 1;
        }
        if (DATSET.NSERIE == 1 && ITRIGGER(SW_SIG) == 1) {
            // One series under "SIG.KVP": the values are sorted and modelled without ARIMA
            // structure, trend or constancy tests.
            static FArray<int32_t, MAXROW> order;
            MAS(mas_kode::CURRENT, A, mas_site::IMPORT);
            if (IER == 0) MAKD(1);
            if (IER == 0) RDA1(1);
            if (IER != 0) return early_error_exit(ER_ARRAY_ARGS);
            SORTIX(DATVAL.X.col(1), order.view(), DATSET.NOB);
            // The data file is written from the file-order copy: it takes the sorted values.
            for (long t = 1; t <= DATSET.NOB; ++t) DATVAL.XRAW(t) = DATVAL.X(t, 1);
            MAKD(2);
            if (IER == 0) RDA2(1);
            if (IER != 0) return early_error_exit(ER_ARRAY_ARGS);
            for (int32_t sw : {SW_NOARIMA, SW_NOTREND, SW_NOPARCON, SW_NOVARCON, SW_NOSEASP}) ITRIGGER(sw) = 1;
            RUNCTL.IPCON = 0;
            set_objective(0);
        }
    }
    ENTRY.no_forecast = DATSET.NF == 0 && RUNCTL.IFORE == 0 ? 1 : 0;
    if (objective() == 97) {
        DATSET.NF = 0;
        RUNCTL.IEST = 0;
        RUNCTL.IFORE = 0;
    }
    from = SetupEntry::RollingPass;
    return Flow::Next;
}

}  // namespace

Flow host_arguments(SetupEntry& from) {
    HostArgsRecord& A = HOSTARGS;
    // The first argument echo reads the host's arrays with the host's counts (later rolling
    // passes read nothing of the host's): the counts are checked first.
    if (ROLLSET.IARRAY == 0 || ROLLSET.IPASS == 0) {
        const int32_t code = check_host_counts(ROLLSET.IARRAY != 0);
        if (code != 0) return refuse_host_counts(code);
    }
    RPTPAGE.IREPU = UNITS.LOGU;
    WRPARAM(A);
    RPTPAGE.IREPU = 14;

    DATSET.IWNU = 0;
    DATSET.ISNU = 0;
    // The host's count of model lines is an input in an output array: kept before the presets.
    if (ROLLSET.IPASS == 0) ENTRY.model_lines_in = A.modelp().get(2);
    preset_host_outputs(A);
    PREDEF = 0;

    WEEKPCT = 1.5;
    double weekpct = 0.0;
    if (file_exists("WEEKPCT.KVP") && read_option("WEEKPCT.KVP", weekpct)) WEEKPCT = weekpct;
    int32_t kind = 1;
    DATESTMP(kind);
    ENTRY.start_stamp = DTSTAMP;

    if (MODE < 0 || MODE > 6) {
        IER = ERR_RUN_MODE;
        A.set_result(ERR_RUN_MODE);
        return early_error_exit(ER_MODE);
    }
    if (stored_model_code_without_switch()) return refuse_host_counts(ERR_STORED_MODEL_CODE);
    if (objective() == 90 || objective() == 91 || objective() == 199) set_objective(0);
    if (ROLLSET.IARRAY == 1) return array_interface_road(from);

    const int32_t nser = prop(1);
    HOSTNAME.blank();
    if (nser >= 1 && nser <= MAXSER) HOSTNAME = A.name(nser).str();
    WRPARAM(A);
    // A code the engine does not offer for this data set is 0 before any rule reads it (the
    // echo above keeps the host's own code). Without a series count the data file decides,
    // once it has been read.
    if (nser >= 1 && !method_code_kept(objective(), nser)) set_objective(0);
    ENTRY.fixed_method = !automatic_code(objective()) && ITRIGGER(SW_ALLOWMOD) == 0 ? 1 : 0;
    ENTRY.series_for_calendar = nser;
    ENTRY.series_for_simulation = nser;

    // Objective rules, in order.
    if (objective() == 90 || objective() == 91) set_objective(0);
    ENTRY.no_model_by_code = 0;
    if ((MODE == 2 || MODE == 3) && ITRIGGER(SW_ENGINE_GO) == 0 && ITRIGGER(SW_ALLOWMOD) == 0 &&
        !automatic_code(objective()) && objective() != 99) {
        ENTRY.no_model_by_code = ITRIGGER(SW_NOMOD) == 0 ? 1 : 0;
        ITRIGGER(SW_NOMOD) = 1;
    }
    if (ITRIGGER(SW_USEMOD) == 1) set_objective(199);
    if (objective() == 199) ITRIGGER(SW_USEMOD) = 1;
    if (objective() != 0) {
        RUNCTL.INTERM = 0;
        ITRIGGER(SW_NOFIXDAY) = 1;
    }
    if (objective() == 200) set_objective(0);
    METHOD = objective();

    // Data properties.
    // A first period of 0 is the first; below 0 it is left for the calendar check, which
    // refuses it (1009), except at periodicity 1, where the period means nothing.
    if (prop(4) == 0 || (prop(4) < 0 && prop(2) == 1)) set_prop(4, 1);
    if (nser == 1 && prop(6) != 0) set_prop(6, 0);
    if (objective() == 200 || objective() == 199) set_objective(0);
    DATSET.IWNU = prop(6);
    FUTVAL.IWNU0 = DATSET.IWNU;  // before the set-up's generated inputs add their own
    DATSET.ISNU = prop(7);
    if (objective() == 97) {
        set_prop(6, 0);
        set_prop(7, 0);
        set_prop(8, 0);
        A.datatype().put(1, 0);
    }
    DATSET.NSERIE = nser;
    DATSET.NOB = prop(5);
    int32_t limit = 0;
    if (file_exists("NOB2MEAN.KVP") && read_option("NOB2MEAN.KVP", limit) && DATSET.NOB <= limit)
        set_objective(1);
    METHOD = objective();
    DATSET.IPERD = prop(2);
    for (int32_t k = 1; k <= DATSET.NSERIE; ++k) DATSET.ITYPE(k) = A.datatype().get(k);

    // An input's type is 0 to 3: any other is refused here, naming the argument, before the
    // types decide anything (the data file's reader would refuse it with the same code as a
    // malformed "FAST.DAT").
    for (int32_t k = 1; k < DATSET.NSERIE && IER == 0; ++k) {
        const int32_t type = DATSET.ITYPE(k);
        if (type >= 0 && type <= 3) continue;
        IER = ERR_MALFORMED_DATA;
        set_error_detail(IER, "DATATYPE(" + std::to_string(k) + ") " + std::to_string(type) + " NOT IN 0..3");
    }
    if (DATSET.NSERIE >= 1 && DATSET.ITYPE(DATSET.NSERIE) != 0) IER = ERR_OUTPUT_TYPE;
    ENTRY.any_typed = 0;
    for (int32_t k = 1; k <= DATSET.NSERIE; ++k)
        if (DATSET.ITYPE(k) != 0) ENTRY.any_typed = 1;
    if (DATSET.NSERIE > 1 && DATSET.NOB >= 10) {
        for (int32_t k = 1; k <= DATSET.NSERIE; ++k)
            if (A.datatype().get(k) == 3 && holds_close_events(k, DATSET.NOB)) A.datatype().put(k, 1);
        for (int32_t k = 1; k <= DATSET.NSERIE; ++k) DATSET.ITYPE(k) = A.datatype().get(k);
    }
    if (IER != 0) return error_exit();

    if (ITRIGGER(SW_ROLLING) == 0 && prop(6) < prop(8) && ENTRY.any_typed == 1) {
        IER = ERR_INPUT_FUTURE;
        DATSET.SERNAM(1) = "INCONSIS";
        DATSET.NSERIE = 1;
        return error_exit();
    }
    checkpoint(MONDAY_030);
    from = SetupEntry::HostArrays;
    return Flow::Next;
}

}  // namespace qbx
