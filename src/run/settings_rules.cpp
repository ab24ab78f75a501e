// The late setting rules of the set-up and the readers of their option files. Each block is
// one rule; they run in this order and a later block overrides what an earlier one set. An
// option value that cannot be read, or that the engine cannot use, leaves its setting as it
// was and is noted in the run log.
#include "run/settings_rules.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/distributions.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/configuration.h"
#include "input/forecast_confidence.h"
#include "input/save_areas.h"
#include "model/model_file.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "run/settings_common.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"

namespace qbx {

namespace setup_rules {

void note(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

bool read_group_size(std::string_view name, int32_t& v) {
    if (!file_exists(name)) return false;
    int32_t size = 0;
    if (!read_option(name, size) || size < 1) {
        note(std::string(" ") + std::string(name) + " HOLDS NO GROUP SIZE OF AT LEAST 1: THE SIZE IS KEPT");
        return false;
    }
    v = size;
    return true;
}

bool read_percent(std::string_view name, double& c) {
    if (!file_exists(name)) return false;
    double level = 0.0;
    if (!read_option(name, level) || !std::isfinite(level) || level < 0.0 || level >= 100.0) {
        note(std::string(" ") + std::string(name) + " HOLDS NO CONFIDENCE FROM 0 TO BELOW 100: THE LEVEL IS KEPT");
        return false;
    }
    c = level;
    return true;
}

bool read_forecast_confidence(std::string_view name, double& c) {
    if (!file_exists(name)) return false;
    // The level starts as NaN: a record whose first value is empty ("," or "/") leaves it so
    // and is refused, instead of passing as a level of 0 that the file never named.
    double level = std::nan("");
    KVPOPEN(1, name);
    const bool read = uread_list(1, {level}) == IO_OK;
    KVPCLOSE(1, 0);
    if (!read || !std::isfinite(level) || level < 0.0 || level >= 100.0) {
        note(std::string(" ") + std::string(name) + " HOLDS NO CONFIDENCE FROM 0 TO BELOW 100: REFUSED");
        IER = ERR_CONFIDENCE_FILE;
        return false;
    }
    c = level;
    return true;
}

}  // namespace setup_rules

using namespace setup_rules;

namespace {

constexpr int32_t SEASONALITY_SEARCH_BOUND = 60;  // longest period the seasonality search tries
constexpr int32_t LONG_DAILY_MAXOUT = 100;

int32_t code() { return HOSTARGS.objectives().get(1); }

void set_code(int32_t c) {
    HOSTARGS.objectives().put(1, static_cast<int16_t>(c));
    METHOD = c;
}

double output_value(int32_t t) { return DATVAL.X(t, DATSET.NSERIE); }

bool first_series_is_interval() { return interval_series_name(DATSET.SERNAM(1)); }

// A value within 1e-6 of a whole number; a value that is not 0 but rounds to 0 is a fraction
// however small, so that data in small units are not taken for whole numbers.
bool integral(double x) {
    const double r = std::round(x);
    return std::fabs(x - r) <= 1e-6 && (r != 0.0 || x == 0.0);
}

void clear_detection(RunctlRecord& r) { r.IPULSE = r.ISTEP = r.ISPULS = r.ITREND = 0; }

// "STEPDOWN.KVP": the stepdown count and the necessity confidence in percent.
void read_stepdown() {
    if (!file_exists("STEPDOWN.KVP")) return;
    int32_t count = 0;
    double level = 0.0;
    KVPOPEN(1, "STEPDOWN.KVP");
    const bool read = uread_list(1, {count, level}) == IO_OK;
    KVPCLOSE(1, 0);
    if (!read || count < 0 || !std::isfinite(level) || level <= 0.0 || level >= 100.0) {
        note(" STEPDOWN.KVP HOLDS NO USABLE COUNT AND CONFIDENCE: THE SETTINGS ARE KEPT");
        return;
    }
    ENTRY.stepdown_count = count;
    RUNCTL.CLNEC = level;
}

// "CONVERGE.KVP": the iteration limit, then the convergence fractions of the sum of squares
// and of the parameters, one a record. What is read before a record that cannot be used is
// kept.
void read_convergence() {
    if (!file_exists("CONVERGE.KVP")) return;
    RunctlRecord& r = RUNCTL;
    KVPOPEN(1, "CONVERGE.KVP");
    int32_t iterations = 0;
    double ss = 0.0, par = 0.0;
    bool usable = uread_list(1, {iterations}) == IO_OK;
    if (usable) {
        r.MAXIT = iterations;
        if (iterations < 1) r.IEST = 0;
        usable = uread_list(1, {ss}) == IO_OK && std::isfinite(ss) && ss >= 0.0;
    }
    if (usable) {
        r.PCTSS = ss;
        usable = uread_list(1, {par}) == IO_OK && std::isfinite(par) && par >= 0.0;
    }
    if (usable) r.PCTPAR = par;
    KVPCLOSE(1, 0);
    if (!usable) note(" CONVERGE.KVP IS INCOMPLETE OR UNREADABLE: THE SETTINGS NOT READ ARE KEPT");
}

// Switch CLASSIC: a single seasonal series is forecast by the mean of its last n values, a
// fixed model that is neither identified nor estimated nor revised.
void moving_average_rule() {
    DatsetRecord& d = DATSET;
    if (!on(SW_CLASSIC) || d.NSERIE != 1 || d.IPERD == 1) return;
    int32_t n = 0;
    if (!read_option("CLASSIC.KVP", n) || n < 1 || n > MAXNP) {
        note(" CLASSIC.KVP HOLDS NO SPAN FROM 1 TO 51: NO MOVING AVERAGE");
        return;
    }
    if (d.NOB < n) return;
    RunctlRecord& r = RUNCTL;
    r.IEST = r.ISSUF = r.INEC = r.ITFID = r.IDEFRUN = 0;

    // The model: x(t) = (x(t-1) + ... + x(t-n)) / n, one autoregressive factor of the output
    // with n equal coefficients and no constant.
    ImmodelRecord& m = IMMODEL;
    const int32_t out = d.NSERIE;
    m.ICONST = 0;
    m.CONVAL = 0.0;
    m.IM_NF(1, out) = 1;
    m.IM_NF(2, out) = 0;
    m.IM_NPF(1, out) = n;
    for (int32_t f = 2; f <= MAXFAC; ++f) m.IM_NPF(f, out) = 0;
    m.IM_ND(out) = 0;
    const double weight = static_cast<double>(1.0f / static_cast<float>(n));
    for (int32_t i = 1; i <= n; ++i) {
        m.IM_LAG(i, out) = i;
        m.IM_PAR(i, out) = weight;
        m.IM_SE(i, out) = 0.0;
    }
    for (int32_t j : {SW_STARTMOD, SW_NOARIMA, SW_NOFIXDAY, SW_STEPDOWN, SW_NOHOLWEK, SW_STEPUPDE, SW_ALLOWMOD,
                      SW_NOWEEKLY, SW_NOFIXED, SW_NOMONDUM, SW_NOHOLDUM, SW_NOPARCON, SW_NOVARCON, SW_NODAY}) {
        ITRIGGER(j) = 1;
    }
    FILEDEL("STEPUPDE.KVP");
    KVPOPEN(1, "STEPUPDE.KVP");
    uwrite_list(1, {0});
    KVPCLOSE(1, 0);

    FILEDEL("STARTMOD.123");
    int32_t iu = 0;
    if (open_pooled(iu, "STARTMOD.123")) {
        PUTMOD(iu, d.SERNAM(out).trim(), 1, 1);
        FILECLOSE(iu, 0);
    }
}

}  // namespace

void automatic_modelling_instead() {
    RunctlRecord& r = RUNCTL;
    FILEDEL("STARTMOD.123");
    FILEDEL("SPECIAL.MDL");
    set_code(0);
    // Code 0 does not fix the model: what the code switched off for that comes back.
    ENTRY.fixed_method = 0;
    if (ENTRY.no_model_by_code == 1) ITRIGGER(SW_NOMOD) = 0;
    // The defaults again, but the forecast confidence as the call has it so far (95 % with
    // the t quantile of the observations, or the level of a settings or confidence file), as
    // code 0 keeps it.
    const double level = r.CLFORE, multiplier = r.ZFORE;
    GCONM(3, 1);
    set_forecast_confidence(ConfidenceSource::rolling_origin, level, multiplier);
    r.INEC = 1;
    if (DATSET.NF > 0) r.IFORE = 1;
    r.ITFID = 1;
    PREDEF = 0;
    r.INTERM = 0;
}

void settings_rules_before_calendar() {
    Trace t("SETRULE1");
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    const bool settings_file = IENGIN == 1;

    if (settings_file && r.IDSUF == 0) clear_detection(r);
    if (!settings_file) {
        if (on(SW_NOTREND)) r.ITREND = 0;
        if (on(SW_NOLEVEL) && !first_series_is_interval()) r.ISTEP = 0;
    }
    if (ISAVMD == 1) ITRIGGER(SW_SAVEMOD) = 1;
    if (on(SW_STEPDOWN)) read_stepdown();
    if (on(SW_SETLEVEL)) read_group_size("SETLEVEL.KVP", r.NST);
    if (on(SW_SETTREND)) read_group_size("SETTREND.KVP", r.NSTAUX);
    if (r.IFIXUP == 0 && r.IPULSE == 0 && r.ISTEP == 0 && r.ISPULS == 0 && r.ITREND == 0) r.IDSUF = 0;
    if (on(SW_STEPUPST)) read_percent("STEPUPST.KVP", r.CLSS);
    if (on(SW_PUL2STEP)) r.IPLSTP = 1;
    if (on(SW_PUL2SPUL)) r.IPLSPL = 1;
    if (on(SW_CONVERGE)) read_convergence();
    if (r.IEST == 0) ISAVMD = 0;
    if (d.NOB <= 10) {
        r.IVARCH = r.IVARCH2 = 0;
        r.IPCON = r.IPCONS = 0;
    }

    // Whole-number and non-negative data ask for whole-number and non-negative forecasts.
    bool negative = false, fractional = false;
    for (int32_t t2 = 1; t2 <= d.NOB; ++t2) {
        const double x = output_value(t2);
        if (x < 0.0) negative = true;
        if (!integral(x)) fractional = true;
    }
    if (d.NOB < 1 || (!negative && !fractional)) r.IINTEG = 1;
    if (!negative) r.IPOS = 1;

    if (file_exists("DATAIN.123") && file_exists("STARTMOD.123")) {
        IER = ERR_REUSE_RETAINED;
        return;
    }

    // Annual data cannot carry the seasonal families 10 and 13, nor any periodicity outside
    // 2 to 12 the seasonal noise models 13 and 14 ("SES", "WMA", whose moving-average factor
    // spans the period): automatic modelling instead. Left to the model builder, they would be
    // refused there after the code had fixed the model, and the run would forecast with an
    // empty model.
    const bool seasonal_noise = code() == 13 || code() == 14;
    if ((d.IPERD == 1 && code() == 10) || (seasonal_noise && (d.IPERD < 2 || d.IPERD > 12))) automatic_modelling_instead();
    if (d.IPERD == 52 && on(SW_NOWEEKLY) && on(SW_2SEASON)) ITRIGGER(SW_NOFIXED) = 1;

    // A single series allows no more interventions than it has non-zero values.
    if (d.NSERIE == 1) {
        int32_t nonzero = 0;
        for (int32_t t2 = 1; t2 <= d.NOB; ++t2) {
            if (output_value(t2) != 0.0) ++nonzero;
        }
        if (nonzero < static_cast<int32_t>(0.3f * static_cast<float>(r.MAXOUT))) r.MAXOUT /= 3;
        r.MAXOUT = std::min(r.MAXOUT, nonzero);
    }
    r.SEASMAX = SEASONALITY_SEARCH_BOUND;
    moving_average_rule();
}

void settings_rules_after_calendar() {
    Trace t("SETRULE2");
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    const bool settings_file = IENGIN == 1;
    const double percent = static_cast<double>(0.01f);

    if (on(SW_FORECONF)) {
        double level = r.CLFORE;
        if (read_forecast_confidence("FORECON.KVP", level))
            set_forecast_confidence(ConfidenceSource::forecon_option, level);
        if (IER != 0) return;
    }
    set_code(code());
    if (code() == 97) {
        r.IEST = 0;
        r.IFORE = 0;
        d.NF = 0;
        ITRIGGER(SW_NUMBFORE) = 0;
    }
    if (!settings_file && !on(SW_STEPUPDE)) r.MAXOUT = std::min(r.MAXOUT, d.NOB / 2);
    if (d.NSERIE > 1 && !on(SW_USEMOD) && !settings_file && r.MAXOUT > 0 && !on(SW_NOFIXED) && !on(SW_NODAY) &&
        !on(SW_NOWEEKLY)) {
        r.IFIXUP = 1;
    }
    if (r.IVARCH == 0) r.IVARCH2 = 0;
    if (d.NF == 0) r.IFORE = 0;

    // A predefined model is estimated, briefly.
    if (r.IEST == 0 && ((code() >= 1 && code() <= 52) || file_exists("SPECIAL.MDL"))) {
        r.IEST = 1;
        r.MAXIT = 10;
        r.PCTSS = 0.0;
        r.PCTPAR = static_cast<double>(0.001f);
    }

    // The confidence levels in percent become the tail fractions and critical values the
    // tests use.
    r.CLDS = percent * (100.0 - r.CLDS);
    {
        const double c = r.CLNEC;
        r.CLNEC = 1.0 - percent * c;
        NORMINV(CRITVALS.CRITT, 1.0 - 0.5 * (1.0 - percent * c));
    }
    {
        double c = r.CLSS;
        if (!settings_file && c > 99.0) c = 95.0;
        r.CLSS = 1.0 - percent * c;
        NORMINV(CRITVALS.CRITSUF, 1.0 - 0.5 * (1.0 - percent * c));
        ZCRIT = CRITVALS.CRITSUF;
    }
    {
        double c = r.CLVAR;
        if (!settings_file && c > 99.0) c = 99.0;
        r.CLVAR = percent * (100.0 - c);
    }

    // A predefined family with inputs forecasts only when every input has future values.
    if (MODE >= 2 && code() >= 1 && code() <= 52 && d.NSERIE > 1) {
        for (int32_t k = 1; k < d.NSERIE; ++k) {
            if (d.ITYPE(k) == 0) r.IFORE = 0;
        }
    }
    if (code() == 97) {
        // Identification only. (The report flags this changes are the report writers'.)
        r.IDSUF = r.IEST = r.IFORE = r.ISIM = r.IDEFRUN = 0;
        d.NF = 0;
        r.ITFID = 1;
        r.MAXIT = 0;
    }
    if (r.IEST == 0 && r.IFORE == 0 && r.ISIM == 0) set_code(97);

    // A stored model re-used to simulate the series.
    if (code() == 199 && file_exists("STARTMOD.123")) {
        FILECOPY("STARTMOD.123", "QUICKF.MOD");
        r.ISIM = 1;
        r.IEST = r.IFORE = r.ITFID = 0;
        if (r.ISEED == 0.0) {
            const ClockTime now = clock_now();
            r.ISEED = static_cast<double>(now.year * now.month * now.day);
        }
    }
    if (d.IPERD == 4 || d.IPERD == 12 || d.IPERD == 13) r.MAXLED = std::min(r.MAXLED, 1);
    if (d.NF == 0) r.IFORE = 0;
}

SetupEnd final_settings_checks() {
    Trace t("SETCHECK");
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    const int32_t p = d.IPERD;

    // The seasonal-dummy families need three observations more than a season.
    if ((code() == 11 || code() == 14) && (d.NOB < p + 3 || p + 3 >= MAXNOB)) {
        IER = ERR_FEW_FOR_MODEL;
        return SetupEnd::ErrorExit;
    }
    if (p == 5 || p == 7) ITRIGGER(SW_NOTSAY) = 1;
    if (code() == 97) {
        r.ISSUF = 0;
        r.INEC = 0;
        ITRIGGER(SW_BREAK) = 0;
        for (int32_t j : {SW_NOCSV, SW_NOARIMA, SW_NOAUX}) ITRIGGER(j) = 1;
    }
    if (on(SW_NOMOD)) {
        r.INEC = r.ISSUF = r.IDSUF = 0;
        clear_detection(r);
        r.IFIXUP = r.IPCON = r.IVARCH = r.ITFID = r.IDEFRUN = 0;
        SETREAD = 1;
    }
    if (d.NOB <= 800) {
        if (d.NOB <= 30) r.IPCON = r.IVARCH = r.ITREND = 0;
    } else if (p == 5 || p == 7) {
        if (on(SW_USEARIMA)) ITRIGGER(SW_NOARIMA) = 0;
        // Long daily series allow many interventions, within the room the series capacity
        // leaves for them.
        if (!on(SW_STEPUPDE)) r.MAXOUT = std::min(LONG_DAILY_MAXOUT, std::max(0, INTERVENTION_ROOM - d.NSERIE));
    }
    if (p == 1) ITRIGGER(SW_INVERT) = 1;
    if (on(SW_ROLLING)) ITRIGGER(SW_LASTPULS) = 1;
    bool whole = true;
    for (int32_t t2 = 1; t2 <= d.NOB && whole; ++t2) whole = integral(output_value(t2));
    if (whole) r.IINTEG = 1;
    STO2(1, sto2_site::SETTINGS_RULES);
    return SetupEnd::Model;
}

}  // namespace qbx
