// The start model, the method code and the run settings of a pass. The rules run in a fixed
// order and a later rule overrides an earlier one. Option files are read list-directed; a
// value that cannot be read, or that the engine cannot use, leaves its setting as it was and
// is noted in the run log.
#include "run/start_model.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "foundation/error_codes.h"
#include "foundation/fault_injection.h"
#include "foundation/files.h"
#include "foundation/messages.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/configuration.h"
#include "input/datafile.h"
#include "input/forecast_confidence.h"
#include "input/future_values.h"
#include "model/model_file.h"
#include "model/predefined_models.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/hostargs.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "run/series_cleanup.h"
#include "run/settings_common.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

using namespace setup_rules;

namespace {

// Call-site numbers shown in the trace names of the data-file and configuration routines.
constexpr int32_t SITE_SPARSE_OUTPUT = 41;
constexpr int32_t SITE_STORED_MODEL = 42;
constexpr int32_t SITE_LONG_NAME = 43;

// Tolerances relative to a series' scale (series_scale): a change of the output between two
// observations, and a second difference (or a value) that counts as 0 on a straight line.
// They are scaled to the series rather than fixed at 1e-5 and 1e-6, so that the same data in
// other units (cents or millions) count the same changes and the same straight lines; for
// values near 100 they equal the fixed ones.
constexpr double CHANGE_TOLERANCE = 1e-7;
constexpr double LINE_TOLERANCE = 1e-8;
constexpr int32_t MODLINE_WIDTH = 612;  // width of the host's model-line records
constexpr int32_t MODLINE_USED = 41;    // characters of a model line that form the model

// Method codes kept for one series and for a data set with input series. Codes 96 and 98,
// like negative codes, name no model: kept, they would fix the model (no identification)
// with nothing to estimate, and the run would end with a constant and the interventions
// detected; they act as 0, as every code the engine does not offer.
bool kept_for_one_series(int32_t c) {
    return (c >= 1 && c <= 18) || c == 90 || c == 91 || c == 97 || c == 99 || (c >= 199 && c <= 201);
}
bool kept_with_inputs(int32_t c) {
    return c == 51 || c == 52 || c == 90 || c == 91 || c == 97 || c == 99 || (c >= 199 && c <= 201);
}

// The series count of the data set the code is judged by: on the first pass the data set is
// not imported yet and the host's count (or the count of its "FAST.DAT") stands for it.
int32_t series_count() {
    if (ROLLSET.IPASS == 0) {
        const int32_t n = HOSTARGS.dataprop().get(1);
        if (n >= 1) return n;
    }
    return DATSET.NSERIE;
}

// "STARTMOD.123" from the host's model lines: the first 41 characters of each of the first n
// records of MODLINES, as many as the area holds.
void write_user_model(int32_t n) {
    const HostArgsRecord& A = HOSTARGS;
    const long fit = A.modlines().capacity() / MODLINE_WIDTH;
    if (n > fit) {
        n = static_cast<int32_t>(fit);
        note(" MODEL LINES BEYOND THE CAPACITY OF MODLINES ARE IGNORED");
    }
    FILEDEL("STARTMOD.123");
    int32_t iu = 0;
    if (!open_pooled(iu, "STARTMOD.123")) return;
    for (int32_t j = 1; j <= n; ++j) {
        const std::string_view line = A.modline(MODLINE_WIDTH, j).str().substr(0, MODLINE_USED);
        uwrite(iu, "(200A)", {line});
    }
    FILECLOSE(iu, 0);
    ENTRY.start_model_from_host = 1;
    injected_fault("START-MODEL-FILE");  // where a test ends the process as if it were killed
}

// The output series' stored model file: the output's trimmed name (cut to 8 characters in
// mode 0) and ".MOD", at most 26 characters, 18 in the host modes from 2 on. Empty when the
// output has no name. The name comes from the data set: the per-series file stem of the
// error report is not set yet at this point of the set-up.
std::string stored_model_name() {
    const FChar<22>& output = DATSET.SERNAM(DATSET.NSERIE);
    const std::size_t most = MODE == 0 ? SHORT_FILE_STEM : MODE >= 2 ? MODEL_FILE_LONG - 4 : WHOLE_FILE_STEM;
    const std::string stem = file_stem(output.str(), most);
    return stem.empty() ? std::string() : series_file_name(stem, "MOD");
}

void rewrite_and_reread(int32_t site) {
    MAKD(site);
    if (IER == 0) RDA2(site);
}

// The settings of the settings file (GCONF when its switch is on), else the defaults with
// necessity testing on.
void settings_for_stored_model() {
    if (on(SW_ENGINE)) {
        GCONF(1, SITE_STORED_MODEL);
    } else {
        GCONM(1, SITE_STORED_MODEL);
        RUNCTL.INEC = 1;
    }
}

// A stored model is a few hundred bytes a series (150 series of 51 coefficients each make
// some 200 KB): a file far beyond that is no model, and is refused before it is read.
constexpr long STORED_MODEL_MOST_BYTES = 16L << 20;

// A call under "USEMOD.KVP" reads no data file at the import: the stored model's road does
// when it takes the model up, and names the output's files then. A call that models the series
// afresh (no stored model, or one it does not use) names them as a call without the switch
// does: after the output, by its first 8 characters in run mode 0.
void name_files_after_output() {
    DatsetRecord& d = DATSET;
    if (d.LCURNM > 0 || d.NSERIE < 1 || d.NSERIE > MAXSER) return;
    d.CURNAM = d.SERNAM(d.NSERIE);
    const int32_t L = lentrm(d.CURNAM.str(), 22);
    d.LCURNM = MODE == 0 && L > 8 ? static_cast<int32_t>(utf8_cut_length(d.CURNAM.str(), 8)) : L;
}

// The stored model of the series. BROUGHT says whether its settings were read with it.
SetupEnd stored_model(int32_t& code, bool& brought) {
    RunctlRecord& r = RUNCTL;
    // Without a name there is no file name of the series, so no stored model either.
    std::string name = DATSET.NSERIE >= 1 && DATSET.NSERIE <= MAXSER ? stored_model_name() : std::string();
    // The whole name is looked for: the usual existence test sees the first 12 characters
    // only, and a series' model file may be named by up to 26. In run modes 0 and 1 the
    // copy of a call's final model ("SAVEMOD.KVP") is named by the first 12 characters, so
    // that name is taken when no file has the whole name.
    if (MODE < 2 && name.size() > MODEL_FILE_SHORT && !whole_name_exists(name)) {
        const std::string cut = cut_file_name(name, MODEL_FILE_SHORT);
        if (whole_name_exists(cut)) name = cut;
    }
    if (!whole_name_exists(name)) {
        // A link, a fifo or a directory under the model's name is not read (every file of a
        // call is a regular file of the working directory): the series is modelled afresh, as
        // without a stored model, and the run log says why.
        if (on(SW_USEMOD) && !name.empty() && io_occupied(name))
            note(" USEMOD.KVP: " + name + " IS NOT A REGULAR FILE (A LINK, A FIFO OR A DIRECTORY): IT IS NOT READ, THE "
                 "SERIES IS MODELLED AFRESH");
        if (on(SW_USEMOD)) name_files_after_output();
        ITRIGGER(SW_USEMOD) = 0;
    } else {
        ITRIGGER(SW_STARTMOD) = 1;
        if (on(SW_USEMOD)) {
            if (IENGIN == 0) {
                // The stored model is used only with the settings it was made under.
                note(" USEMOD.KVP WITHOUT A SETTINGS FILE (ENGINE.KVP): THE STORED MODEL " + name +
                     " IS NOT USED, THE SERIES IS MODELLED AFRESH");
                r.ITFID = 1;
                name_files_after_output();
            } else {
                if (const long size = io_file_size(name); size > STORED_MODEL_MOST_BYTES) {
                    IER = ERR_MODEL_FILE;
                    set_error_detail(IER, name + " OF " + std::to_string(size >> 20) + " MB: NO MODEL IS SO LARGE");
                    return SetupEnd::ErrorExit;
                }
                COPYTXT(name, static_cast<int32_t>(name.size()), "STARTMOD.123", 12);
                ENTRY.start_model_from_host = 0;
                ENTRY.stored_model_file = name;
                if (IER != 0) return SetupEnd::ErrorExit;
                injected_fault("START-MODEL-FILE");  // where a test ends the process as if it were killed
                r.ITFID = 0;
                settings_for_stored_model();
                if (IER != 0) return SetupEnd::ErrorExit;
                brought = true;
            }
            SETREAD = 1;
            if (code == 199) {
                // The stored model is re-used to simulate the series.
                r.ISIM = 1;
                r.IEST = 0;
                r.IFORE = 0;
                r.VARNOI = 1.0;
            } else {
                r.IEST = 0;
                r.IFORE = 1;
            }
        }
        if (file_exists("STARTMOD.123")) copy_file("STARTMOD.123", "STARTMOD.ORI");
    }
    // The data file holds the output name cut to 14 characters: the data set takes the same.
    FChar<22>& output = DATSET.SERNAM(DATSET.NSERIE);
    if (output.len_trim() > 14) {
        output.sub(utf8_cut_length(output.str(), 14) + 1, 22) = "";
        rewrite_and_reread(SITE_LONG_NAME);
        if (IER != 0) return SetupEnd::ErrorExit;
    }
    return SetupEnd::Model;
}

// True when series k is a straight line (also for fewer than 3 observations): every second
// difference vanishes and no value does.
// Both tolerances are 1e-8 of the series' scale (1e-6 for values near 100).
bool straight_line(int32_t k) {
    const int32_t n = DATSET.NOB;
    if (n < 3) return true;
    const double tol = LINE_TOLERANCE * history_scale(k, n);
    for (int32_t t = 3; t <= n; ++t) {
        const double x0 = DATVAL.X(t, k), x1 = DATVAL.X(t - 1, k), x2 = DATVAL.X(t - 2, k);
        if (std::fabs(x0 - 2.0 * x1 + x2) > tol || std::fabs(x0) < tol) return false;
    }
    return true;
}

// Flat outputs, straight lines and the other start-model files.
void flat_outputs_and_model_files(int32_t& code) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    const int32_t out = d.NSERIE;
    // A change is one above 1e-7 of the series' scale (1e-5 for values near 100).
    int32_t changes = 0;
    const double step =
        CHANGE_TOLERANCE * history_scale(out, d.NOB);
    for (int32_t t = 1; t <= d.NOB - 1; ++t) {
        if (std::fabs(DATVAL.X(t + 1, out) - DATVAL.X(t, out)) > step) ++changes;
    }
    if (d.NOB >= 1 && static_cast<float>(changes) / static_cast<float>(d.NOB) <= 0.5f) {
        r.ITREND = 0;
        r.IFIXUP = 0;
    }
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        const bool line = straight_line(k);
        if (line) {
            r.ITREND = 0;
            ITRIGGER(SW_NOTREND) = 1;
        }
        if (k == out) ENTRY.output_not_line = line ? 0 : 1;
    }
    if (on(SW_NOINTERM)) r.INTERM = 0;
    if (d.NF == 0) r.IFORE = 0;
    INITIAM();

    if (d.SERNAM(out).trim() == "PRN") {
        // A device name on some systems: it cannot name the series' files.
        d.SERNAM(out) = "ZZZ";
        HOSTARGS.name(out).sub(1, 3).assign("ZZZ");
    }
    if ((MODE == 0 || MODE == 1) && ROLLSET.IPASS == 0) {
        if (file_exists("OTHER.MDL")) {
            copy_file("OTHER.MDL", "STARTMOD.123");
            ENTRY.start_model_from_host = 0;
            code = 99;
            FILEDEL("OTHER.MDL");
        }
        if (file_exists("OTHER.BUP")) {
            copy_file("OTHER.BUP", "STARTMOD.123");
            ENTRY.start_model_from_host = 0;
            code = 99;
        }
    }
    WFNAME(1) = "FAST.DAT";
    if (ROLLSET.IPASS == 0 && d.NSERIE > 1) {
        if (file_exists("DATAYOU.123")) {
            GETWU4();
        } else {
            r.IFORE = 0;
        }
    }
}

// The predefined model family the method code asks for: "SPECIAL.MDL" and the barrier values.
// In host modes 0 and 1 on the first pass only the family is built: the user-model and barrier
// rules stay those of the later passes and of the modes from 2 on.
void predefined_families(int32_t& code, bool family_only) {
    const bool one_series = DATSET.NSERIE == 1;
    if (!family_only && code == 99 && !file_exists("STARTMOD.123")) code = 0;
    if (one_series && (code == 51 || code == 52)) code = 0;
    if (!one_series && code >= 1 && code <= 10) code = 0;
    if (DATSET.IPERD == 1 && code == 11) code = 8;
    if (code >= 1 && code <= 52) {
        MAKEBJ4(code);
        PREDEF = 1;
        RUNCTL.ITREND = 0;
    }
    const HostVec<int16_t> obj = HOSTARGS.objectives();
    if (!family_only && obj.get(3) != 0) {
        FILEDEL("BARRIER.TXT");
        int32_t iu = 0;
        if (open_pooled(iu, "BARRIER.TXT")) {
            // One value a record: the forecast table reads the first barrier from the first
            // record and the critical value from the second.
            uwrite_list(iu, {static_cast<int32_t>(obj.get(2))});
            uwrite_list(iu, {static_cast<int32_t>(obj.get(3))});
            FILECLOSE(iu, 0);
            copy_file("BARRIER.TXT", "CARRIER.TXT");
        }
    }
}

// No forecasts: nor future or retained values either.
void drop_future_values() {
    DatsetRecord& d = DATSET;
    d.IWNU = 0;
    d.ISNU = 0;
    FILEDEL("DATAYOU.123");
    FILEDEL("DATARET.123");
}

// The forecast count of "NUMBFORE.KVP" (one whole number in its first eight columns). A count
// above what a series can hold is kept as such so that the check of the observations and the
// forecasts refuses the call; one above the forecasts the engine holds, or below 0, cannot be
// used and leaves the count as it was. True when the file gave the count.
bool forecast_count_from_file() {
    if (!on(SW_NUMBFORE) || !file_exists("NUMBFORE.KVP")) return false;
    int32_t nf = 0;
    KVPOPEN(1, "NUMBFORE.KVP");
    const bool read = uread(1, "(I8)", {nf}) == IO_OK;
    KVPCLOSE(1, 0);
    if (!read) {
        note(" NUMBFORE.KVP HOLDS NO WHOLE NUMBER: THE FORECAST COUNT IS KEPT");
        return false;
    }
    if (nf > MAXNOB) nf = MAXNOB + 1;
    if (nf < 0 || (nf > MAXNF && nf <= MAXNOB)) {
        note(" NUMBFORE.KVP ASKS FOR A FORECAST COUNT THE ENGINE CANNOT HOLD: THE COUNT IS KEPT");
        return false;
    }
    DatsetRecord& d = DATSET;
    d.NF = nf;
    if (nf == 0) {
        RUNCTL.IFORE = 0;
        drop_future_values();
    }
    return true;
}

bool too_many_rows() { return DATSET.NOB + DATSET.NF > MAXNOB; }

SetupEnd stop_too_many_rows() {
    IER = ERR_MAXNOB;
    return SetupEnd::ErrorExit;
}

// The population variance of the output series.
double output_variance() {
    const DatsetRecord& d = DATSET;
    if (d.NOB < 1) return 0.0;
    double mean = 0.0;
    for (int32_t t = 1; t <= d.NOB; ++t) mean += DATVAL.X(t, d.NSERIE);
    mean /= d.NOB;
    double ss = 0.0;
    for (int32_t t = 1; t <= d.NOB; ++t) {
        const double e = DATVAL.X(t, d.NSERIE) - mean;
        ss += e * e;
    }
    return ss / d.NOB;
}

// The settings of the pass: the settings file or the defaults (unless a stored model brought
// them from the settings file), then the forecast count and the switches that complete them.
// A stored model without a settings file still takes the defaults: nothing else would give
// the run its settings.
SetupEnd read_settings(int32_t code, bool count_from_file, bool brought) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    const HostVec<int16_t> prop = HOSTARGS.dataprop();
    const bool settings_file = IENGIN == 1;
    const bool one_series = d.NSERIE == 1;

    bool unwanted_values = false;
    if (!brought) {
        if (file_exists("DATAYOU.123")) {
            if (settings_file) {
                GCONF(2, 1);
                if (IER != 0) return SetupEnd::ErrorExit;
                if (on(SW_NOPULSE)) r.IPULSE = 0;
            } else {
                GCONM(2, 2);
                r.INEC = 1;
            }
            if (!one_series) d.NF = prop.get(8);
            if (d.NF != 0) {
                r.IFORE = 1;
            } else if (r.IFORE == 0) {
                d.NF = 0;
                drop_future_values();
                prop.put(6, 0);
                prop.put(7, 0);
            }
            if (!settings_file && code != 0 && !on(SW_ALLOWMOD)) {
                r.INEC = 0;
                r.ISSUF = 0;
                r.IDSUF = 0;
                r.IPULSE = r.ISTEP = r.ISPULS = r.ITREND = 0;
                r.IVARCH = 0;
                r.IPCON = 0;
            }
        } else {
            // Necessity testing keeps the value the call started with (on) under the
            // defaults: the configuration step does not decide it.
            if (settings_file) {
                GCONF(2, 3);
                if (IER != 0) return SetupEnd::ErrorExit;
            } else {
                GCONM(2, 4);
            }
            // No forecasts wanted so far: the future and retained values go, unless the rules
            // below ask for forecasts after all (the host's count usually does); deleting
            // them at once would lose the hold-out values of an ordinary run.
            if (r.IFORE == 0) {
                d.NF = 0;
                unwanted_values = true;
            }
            if (r.ITFID == 1) r.IEST = 1;
            if (one_series && !on(SW_STARTMOD)) d.NF = prop.get(8);
            if (d.NF > 0) r.IFORE = 1;
            if (!(d.IPERD == 5 || d.IPERD == 7 || d.IPERD == 52)) r.MAXLED = 0;
            if (code == 97 || prop.get(8) == 0) {
                d.NF = 0;
                r.IEST = 0;
                r.IFORE = 0;
            }
        }
        SETREAD = 1;
    }
    if (too_many_rows()) return stop_too_many_rows();
    if (d.NSERIE >= 1 && d.NOB / d.NSERIE <= 5) r.MAXLED = 0;

    if (on(SW_SAVEMOD)) ISAVMD = 1;
    if (on(SW_POSITIVE)) r.IPOS = 1;
    if (on(SW_INTEGER)) r.IINTEG = 1;
    if (r.MAXOUT == 0) r.IDSUF = 0;

    read_group_size("SETLEVEL.KVP", r.NST);
    if (on(SW_SETTREND)) read_group_size("SETTREND.KVP", r.NSTAUX);
    if (!settings_file) r.NSTAUX = r.NST;
    for (int32_t k = 1; k < d.NSERIE; ++k) {
        const std::string_view name = d.SERNAM(k).str();
        if (name.substr(0, 5) == "TREND" || name.substr(0, 4) == "TIME") r.ITREND = 0;
    }
    double level = r.CLFORE;
    if (read_forecast_confidence("FORECONF.KVP", level)) set_forecast_confidence(ConfidenceSource::settings, level);
    if (IER != 0) return SetupEnd::ErrorExit;

    if (code == 97 || code == 199) r.ITFID = 0;
    if (r.ISIM == 1) {
        r.IDEFRUN = 0;
        r.IEST = 0;
        r.IFORE = 0;
        r.ITFID = 0;
        prop.put(6, 0);
        prop.put(7, 0);
    }
    if (code == 97) {
        d.NF = 0;
        r.IEST = 0;
        r.IFORE = 0;
    } else if (r.ISIM != 1) {
        // (A simulation run makes no forecasts: the host's count does not ask for them.)
        const int32_t asked = prop.get(8);
        if (asked != 0 && !count_from_file && !settings_file) d.NF = asked;
        if (d.NF > 0) r.IFORE = 1;
    }
    if (unwanted_values && r.IFORE == 0) drop_future_values();
    // A constant output (a variance of at most 1e-20 for data near 100, carried to its units)
    // has no intermittent demand to model.
    const double units = units_ratio(d.NOB >= 1 ? history_scale(d.NSERIE, d.NOB) : 0.0, 1.0);
    const double no_variance = 1e-20 * units * units;
    if (on(SW_NOINTERM) || code != 0 || FUTVAL.NEXTRA != 0 || output_variance() <= no_variance) r.INTERM = 0;
    return SetupEnd::Model;
}

}  // namespace

bool method_code_kept(int32_t code, int32_t series) {
    // Code 99 names the model lines the host passes: without any on the first pass it names
    // no model (later passes keep the model file the first one wrote).
    if (code == 99 && ROLLSET.IPASS == 0 && ENTRY.model_lines_in <= 0) return false;
    return series > 1 ? kept_with_inputs(code) : kept_for_one_series(code);
}

void normalise_method_code() {
    Trace t("METHCODE");
    const HostVec<int16_t> obj = HOSTARGS.objectives();
    if (!method_code_kept(obj.get(1), series_count())) {
        // (Reached with a code that stood when the series count was not known yet: the model
        // is not fixed by a code that is now 0.)
        obj.put(1, 0);
        ENTRY.fixed_method = 0;
    }
    if (obj.get(1) == 0) RUNCTL.ITFID = 1;
}

SetupEnd start_model_and_settings() {
    Trace t("STARTMOD");
    HostArgsRecord& A = HOSTARGS;
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    const bool first_pass = ROLLSET.IPASS == 0;
    int32_t code = A.objectives().get(1);
    const auto settle = [&] {
        A.objectives().put(1, static_cast<int16_t>(code));
        METHOD = code;
    };
    // Every pass reads its settings afresh.
    SETREAD = 0;

    // The user's model.
    if (file_exists("STARTMOD.123") && code == 0) code = 99;
    // The host's count as it came, on the first pass (MODELP is preset by now); a later pass
    // keeps the model file it has, since MODLINES then holds the lines the engine returned.
    const int32_t lines = first_pass ? ENTRY.model_lines_in : 0;
    if (code == 99 && lines > 0) {
        write_user_model(lines);
        if (IER != 0) return SetupEnd::ErrorExit;
    } else if (code == 99 && first_pass) {
        code = 0;
    }
    settle();

    // A single series made mostly of zeros is identified afresh, whatever model it came with.
    if (d.NSERIE == 1 && IENGIN == 0) {
        int32_t nonzero = 0;
        for (int32_t t2 = 1; t2 <= d.NOB; ++t2) {
            if (DATVAL.X(t2, 1) != 0.0) ++nonzero;
        }
        if (2 * nonzero < d.NOB) {
            for (int32_t t2 = 1; t2 <= d.NOB; ++t2) DATVAL.XRAW(t2) = DATVAL.X(t2, 1);
            FILEDEL("DATAYOU.123");
            FILEDEL("STARTMOD.123");
            r.ITFID = 1;
            rewrite_and_reread(SITE_SPARSE_OUTPUT);
            if (IER != 0) return SetupEnd::ErrorExit;
        }
    }

    bool brought = false;
    if (stored_model(code, brought) != SetupEnd::Model) return SetupEnd::ErrorExit;
    flat_outputs_and_model_files(code);
    // A method code asks for its family in every host mode: without the family the run would
    // go on with the model fixed (identification, detection and revision off) and nothing to
    // estimate, and end as a constant.
    predefined_families(code, MODE < 2 && first_pass);

    const bool count_from_file = forecast_count_from_file();
    if (code == 2 && !file_exists("SPECIAL.MDL")) code = 0;
    settle();
    if (too_many_rows()) return stop_too_many_rows();

    const SetupEnd end = read_settings(code, count_from_file, brought);
    settle();
    return end;
}

}  // namespace qbx
