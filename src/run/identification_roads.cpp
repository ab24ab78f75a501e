// The set-up phase after the road split. Without identification it checks that the future
// values of the cause series are there and prepares the work files of the modelling run;
// with identification it removes the inputs that do not vary, builds the fixed-effect
// inputs, searches the leads of event inputs and the fixed-day inputs of daily data. On both
// roads an output that needs no search gets a fixed shortcut model, and a stored model is
// reconciled with the inputs at hand.
//
// Work files: the modelling run opens each work file on a unit of its own, and the unit
// layer refuses a file that is already open on another unit. So this phase prepares the
// files' contents (the copies below) and leaves every file closed; nothing it opens stays
// open for the stages that follow.
#include "run/identification_roads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "calendar/week_in_month.h"
#include "foundation/admissibility.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/polynomial.h"
#include "foundation/power_transform.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/data_preparation.h"
#include "input/datafile.h"
#include "input/forecast_confidence.h"
#include "input/save_areas.h"
#include "input/series_deletion.h"
#include "model/expansion.h"
#include "model/model.h"
#include "model/model_file.h"
#include "model/stored_model.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "search/fixed_day_search.h"
#include "search/lead_search.h"
#include "search/seasonal_dummy_search.h"

namespace qbx {

namespace {

// Codes of the message table the phase stops with.
constexpr int32_t ERR_FUTURE_MISSING = 2151;  // future values given, "DATAYOU.123" missing
constexpr int32_t ERR_CAUSE_FILE = 1055;      // the future-values file named is missing
constexpr int32_t ERR_CAUSE_REF = 1056;       // typed inputs without a future-values file
constexpr int32_t ERR_FIRST_CHECK = 1058;     // the first check of the inputs left no series
constexpr int32_t ERR_SECOND_CHECK = 1061;    // the second check of the inputs left no series

// Call-site numbers shown in the trace names of the save areas and the data-file routines.
constexpr int32_t SITE_FIXED = 45;
constexpr int32_t SITE_LEAD = 46;
constexpr int32_t SITE_DAYS = 47;
constexpr int32_t SITE_SHORTCUT = 48;
constexpr int32_t SITE_STORED = 49;
constexpr int32_t SITE_FIRST_CHECK = 50;
constexpr int32_t SITE_SECOND_CHECK = 51;
constexpr int32_t SITE_AS_IT_STANDS = 52;

constexpr int32_t FUTURE_COPY_LIMIT = 89549;   // records of the future values copied
constexpr int32_t WORK_COPY_LIMIT = 1500000;   // records of the model and retained copies
constexpr double NO_VARIANCE = 1e-13;          // a standard deviation at most this fraction of
                                                // the output's scale is none
constexpr double NO_CHANGE = 1e-7;             // a change at most this fraction of the
                                                // series' scale is none
constexpr int32_t INTERVENTION_ROOM_FIXED = 145;  // parameters and interventions with fixed effects

bool starts_with(std::string_view name, std::string_view head) {
    return name.substr(0, head.size()) == head;
}

// Names whose second character is "~" belong to series the engine makes itself
// (interventions, generated regressors); they need no future values from the host.
bool generated(const FChar<22>& name) { return intervention_mark(name); }

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

int32_t inputs() { return DATSET.NSERIE - 1; }

FVec<const double> output_history() {
    return FVec<const double>(&DATVAL.X(1, DATSET.NSERIE), DATSET.NOB);
}

// Copies SRC to DST record by record, each record as its first 80 characters, at most LIMIT
// records; DST is written afresh. False (IER set by the open) when a file cannot be opened.
bool copy_records(std::string_view src, std::string_view dst, int32_t limit) {
    FILEDEL(dst);
    int32_t in = 0, out = 0;
    if (!open_pooled(in, src)) return false;
    if (!open_pooled(out, dst)) {
        const int32_t ier = IER;
        FILECLOSE(in, 0);
        IER = ier;
        return false;
    }
    FChar<80> record;
    for (int32_t n = 0; n < limit; ++n) {
        record.blank();
        if (uread(in, "(200A)", {record}) != IO_OK) break;
        uwrite(out, "(200A)", {record.trim()});
    }
    FILECLOSE(in, 0);
    FILECLOSE(out, 0);
    failure_handled(Boundary::Success);
    return true;
}

// The name a work-file slot gives, or FALLBACK when the slot is blank.
std::string slot_name(int32_t slot, std::string_view fallback) {
    const std::string_view name = WFNAME(slot).trim();
    return std::string(name.empty() ? fallback : name);
}

// The retained-values file: slot 2 of the work-file table, "DATARET.123" while it is blank
// (the name every later reader of the retained values uses).
std::string retained_file() { return slot_name(2, "DATARET.123"); }

// ---- No-identification road ----

// The future values of the cause series. False for a stop (IER set).
bool check_cause_futures() {
    DatsetRecord& d = DATSET;
    const RunctlRecord& r = RUNCTL;
    if (inputs() < 1 || ITYPIN != 1) return true;
    bool all_zero = true, plain_input = false;
    for (int32_t k = 1; k <= inputs(); ++k) {
        if (d.ITYPE(k) != 0) all_zero = false;
        if (!generated(d.SERNAM(k))) plain_input = true;
    }
    if (all_zero) {
        FILEDEL("DATAYOU.123");
    } else if (r.IFORE == 1 && d.NF > 0 && plain_input && !file_exists("DATAYOU.123")) {
        IER = ERR_FUTURE_MISSING;
        return false;
    }
    d.ISERNO(0) = d.NSERIE;
    ITYPIN = 0;
    return true;
}

// The future-values file named in the work-file table, or the lack of one. False for a stop.
bool future_values_file() {
    DatsetRecord& d = DATSET;
    const RunctlRecord& r = RUNCTL;
    if (inputs() < 1) return true;
    bool typed = false, plain_input = false;
    for (int32_t k = 1; k <= inputs(); ++k) {
        if (d.ITYPE(k) != 0) typed = true;
        if (!generated(d.SERNAM(k))) plain_input = true;
    }
    const std::string_view named = WFNAME(3).trim();
    if (!named.empty()) {
        if (file_exists(named)) {
            WFNAME(6) = "QB50RES.123";
            FILECOPY(named, "QB50RES.123");
            if (IER != 0) return false;
            ITYPIN = 1;
        } else if (r.IFORE == 1 && typed && r.MAXLED == 0 && plain_input) {
            IER = ERR_CAUSE_FILE;
            return false;
        }
        return true;
    }
    if (file_exists("KITCSNK2.TXT"))
        for (int32_t k = 1; k <= inputs(); ++k) d.ITYPE(k) = 0;
    int32_t count = 0;
    for (int32_t k = 1; k <= inputs(); ++k) {
        const FChar<22>& name = d.SERNAM(k);
        if (!starts_with(name.str(), "FIXED_EFF") && !generated(name) && d.ITYPE(k) != 0) ++count;
    }
    if (r.IFORE == 1 && count > 0 && !on(SW_STARTMOD)) {
        if (UNITS.ISNOOP != 0) {
            KVPCLOSE(UNITS.ISNOOP, 0);
            UNITS.ISNOOP = 0;
        }
        IER = ERR_CAUSE_REF;
        return false;
    }
    return true;
}

// The work files of the modelling run: the stored model's copy in the weights slot, the
// forecast file started from the future values, the scratch copy of the retained values.
// False when a file cannot be written (IER set).
bool prepare_work_files() {
    const std::string model_file(WFNAME(5).trim());
    const bool model_named = !model_file.empty();
    std::string weights;
    if (model_named) {
        if (WFNAME(11).trim().empty()) WFNAME(11) = "PASS2WGT.123";
        weights = std::string(WFNAME(11).trim());
    }
    if (WFNAME(7).trim().empty()) WFNAME(7) = "QB50PRO.123";
    const std::string forecast(WFNAME(7).trim());

    const std::string retained = retained_file();
    if (file_exists(retained) && !copy_records(retained, "KVPSCR.W1", WORK_COPY_LIMIT)) return false;
    const std::string future = slot_name(3, "DATAYOU.123");
    if (ITYPIN == 1 && file_exists(future)) {
        // The forecast file now holds future values: no table stands behind it.
        if (forecast == FORECAST_FILE) FCTABLE.clear_table();
        if (!copy_records(future, forecast, FUTURE_COPY_LIMIT)) return false;
    }
    if (RUNCTL.IDEFRUN == 0 && model_named && file_exists(model_file) &&
        !copy_records(model_file, weights, WORK_COPY_LIMIT))
        return false;
    return true;
}

// ---- Identification road ----

// Removes the inputs that do not vary (DETCHK). DETCHK removes them from the data set in memory
// only: when it removed one, the data file is rewritten and the data stored, so that no later
// re-read of the data (the fixed effects', the stored model's) brings the input back beside a
// model that no longer names it. False for a stop (IER set).
bool check_inputs(int32_t site) {
    DatsetRecord& d = DATSET;
    const int32_t before = d.NSERIE;
    std::array<int32_t, MAXSER> flags{};
    int32_t any = 0;
    DETCHK(d.NOB + d.ISNU, FVec<int32_t>(flags.data(), MAXSER), any);
    if (IER != 0) return false;
    if (any == 0 || d.NSERIE >= before) return true;
    MAKD(site);
    if (IER != 0) return false;
    DA2(1, site);
    return true;
}

// The first check of the inputs: constant inputs are removed. False for a stop.
bool first_input_check(int32_t& entered) {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    if (r.IEST != 1 || d.NSERIE <= 1) return true;
    entered = 1;
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        const FChar<22>& name = d.SERNAM(k);
        if (starts_with(name.str(), "TIME") || name == "IIT00001DAILY") {
            ITRIGGER(SW_NOTREND) = 1;
            r.ITREND = 0;
        }
    }
    if (r.INTERM == 0 && DETDONE == 0 && !check_inputs(SITE_FIRST_CHECK)) return false;
    DETDONE = 1;
    if (d.NSERIE == 0) {
        IER = ERR_FIRST_CHECK;
        return false;
    }
    return true;
}

// The season count of the fixed effects: at most two seasons, the week of the year left out
// under NOWEEKLY.
void settle_season_count() {
    SeasdumRecord& s = SEASDUM;
    int32_t count = s.NSEAS;
    if (on(SW_NOWEEKLY) && count > 1) {
        s.L1 = s.L2;
        s.L2 = s.L3;
        s.L3 = 0;
        --count;
    }
    s.NSEAS = std::min(count, 2);
    if (s.NSEAS < 2) s.L2 = 0;
    if (s.NSEAS < 3) s.L3 = 0;
}

// The output's factors and every series' differencing are cleared: the model is identified
// again on a data set that gained series.
void clear_start_structure() {
    const int32_t out = DATSET.NSERIE;
    IMMODEL.IM_NF(1, out) = 0;
    IMMODEL.IM_NF(2, out) = 0;
    for (int32_t k = 1; k <= MAXSLOT; ++k) IMMODEL.IM_ND(k) = 0;
}

// Room for interventions: what the parameters leave of ROOM. None left turns detection off.
void limit_interventions(int32_t room) {
    RunctlRecord& r = RUNCTL;
    NPAZ(SITE_FIXED);
    r.MAXOUT = std::min(room - RSQOUT.NPMOD, r.MAXOUT);
    if (r.MAXOUT < 1) {
        r.MAXOUT = 0;
        r.IDSUF = 0;
    }
}

// The fixed-effect (seasonal dummy) inputs. RAN is true when the branch ran. False for a stop.
bool fixed_effects(bool& ran) {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    SeasdumRecord& s = SEASDUM;
    ran = (r.IFIXUP == 1 && r.IEST == 1 && s.NSEAS > 0) || on(SW_2SEASON);
    if (!ran) return true;
    const int32_t p = d.IPERD;
    STO2(1, SITE_FIXED);
    if (s.NSEAS == 2 && !(on(SW_2SEASON) && file_exists("2SEASON.KVP")) && s.L2 > s.L1) std::swap(s.L1, s.L2);
    if (IENGIN == 1 && r.IFIXUP == 0) s.NSEAS = 0;
    if (p == 5) {
        s.NSEAS = 1;
        s.L1 = 5;
        s.L2 = 0;
    }
    if ((p == 7 && starts_with(d.SERNAM(1).str(), "GROUPT")) || on(SW_NOWEEKLY)) {
        s.NSEAS = 1;
        s.L1 = p;
        s.L2 = 0;
    }

    const int32_t before = d.NSERIE;
    THEXMAT();
    if (IER != 0) return false;
    WEEKINMO();
    if (IER != 0) return false;
    limit_interventions(INTERVENTION_ROOM_FIXED);

    if (on(SW_2SEASON)) {
        // The season pair the user asked for, kept for the run log (no report prints it).
        int32_t pair = 0;
        if (read_option("2SEASON.KVP", pair)) {
            std::string line = " 2SEASON.KVP : ";
            line += std::to_string(pair);
            log_line(line);
        }
    }

    const bool added = d.NSERIE != before;
    DA2(1, SITE_FIXED);
    r.ITFID = added ? 0 : 1;
    STO2(1, SITE_FIXED);
    if (IER != 0) return false;
    if (added) {
        // Data of at most four seasons (NOB / IPERD at most 4) would mark the candidate
        // tournament here. No field of the tournament reads such a mark: its per-candidate
        // switches are set by the tournament itself for each candidate (IEARLY is cleared when
        // the modelling run starts), so nothing is set.
        clear_start_structure();
        STO2(1, SITE_FIXED);
        DA2(1, SITE_FIXED);
        MAKD(SITE_FIXED);
        if (IER != 0) return false;
        RDA2(SITE_FIXED);
        if (IER != 0) return false;
    }
    return true;
}

// The lead search of the event inputs. False for a stop.
bool lead_search(bool in_fixed_branch, int32_t count_before) {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    if (r.MAXLED <= 0 || r.IEST != 1) return true;
    STO2(1, SITE_LEAD);
    bool events = false;
    for (int32_t k = 1; k <= inputs(); ++k)
        if (d.ITYPE(k) == 3) events = true;
    if (events) {
        FINDLEAD();
        const int32_t ier = IER;
        STO2(2, SITE_LEAD);
        r.ITFID = 0;
        r.IDEFRUN = 0;
        failure_handled(Boundary::Cleanup);
        PASS2MO(pass2mo_site::LEAD_SEARCH);
        if (IER == 0 && file_exists("PASS2MOD.123")) COPYTXT("PASS2MOD.123", 12, "STARTMOD.123", 12);
        // The search's own error is judged below; a failed copy of its model is one too.
        if (ier != 0) IER = ier;
        STO2(1, SITE_LEAD);
    }
    if (in_fixed_branch) {
        if (IER == ERR_STOP) return false;
        if (d.NSERIE > 1 && DETDONE == 0) {
            if (IER != 0) return false;
            DETDONE = 1;
        } else if (IER != 0) {
            return false;
        }
        STO2(2, SITE_LEAD);
    } else {
        // Outside the fixed-effects branch the search is optional: its errors are dropped and
        // the run goes on with the data as the search left them.
        if (IER != 0) log_line(" THE LEAD SEARCH FAILED : THE RUN GOES ON");
        failure_handled(Boundary::Optional);
        if (d.NSERIE > 1) DETDONE = 1;
        STO2(2, SITE_LEAD);
    }
    if (d.NSERIE != count_before) clear_start_structure();
    return true;
}

// Writes the current model to "STARTMOD.123": the single-series form for one series, else
// the all-series form, under the output's name cut to 12 characters. False (IER) when the
// file cannot be opened.
bool write_start_model() {
    const DatsetRecord& d = DATSET;
    FILEDEL("STARTMOD.123");
    int32_t iu = 0;
    if (!open_pooled(iu, "STARTMOD.123")) return false;
    const std::string_view name = d.SERNAM(d.NSERIE).str().substr(0, 12);
    PUTMOD(iu, name, d.NSERIE == 1 ? 1 : 2, d.NSERIE);
    FILECLOSE(iu, 0);
    return IER == 0;
}

// The fixed-day inputs of daily data. False for a stop.
bool fixed_days() {
    DatsetRecord& d = DATSET;
    limit_interventions(INTERVENTION_ROOM);
    if (d.IPERD != 7) return true;
    // (Two run flags are cleared here for the fixed-day trials; see the hand-over at the end
    // of the phase: no record of this engine holds them.)
    const int32_t before = d.NSERIE;
    const int32_t output_number = d.ISERNO(before);
    GENDAY();
    if (IER != 0) return false;
    if (d.NSERIE <= before) return true;
    for (int32_t k = before; k <= d.NSERIE && k <= MAXSER; ++k) d.ISERNO(k) = 0;
    d.ISERNO(d.NSERIE) = output_number;
    DA2(1, SITE_DAYS);
    MAKD(SITE_DAYS);
    if (IER != 0) return false;
    return write_start_model();
}

// ---- Shortcut models ----

// Writes the current model to "PASS2MOD.123" under the header name "STARTMOD.123"; the first
// series' name is put back afterwards.
void write_shortcut_model() {
    FChar<22>& first = DATSET.SERNAM(1);
    FChar<22> kept;
    kept = first;
    first = "STARTMOD.123";
    PASS2MO(pass2mo_site::START_MODEL);
    first = kept;
}

// The output alone becomes series 1 (its name, history, power and type); the inputs are
// dropped from the data set.
void output_alone() {
    DatsetRecord& d = DATSET;
    const int32_t out = d.NSERIE;
    if (out > 1) {
        d.SERNAM(1) = d.SERNAM(out);
        SERNAM2(1) = d.SERNAM(out);
        for (int32_t t = 1; t <= MAXROW; ++t) DATVAL.X(t, 1) = DATVAL.X(t, out);
        for (int32_t t = 1; t <= d.NOB; ++t)
            DATVAL.XRAW(t) = DATVAL.XRAW(static_cast<long>(out - 1) * d.NOB + t);
        IMMODEL.IM_PWR(1, 1) = IMMODEL.IM_PWR(out, 1);
        IMMODEL.IM_PWR(1, 2) = IMMODEL.IM_PWR(out, 2);
        d.ISERNO(1) = d.ISERNO(out);
    }
    d.ITYPE(1) = 0;
    d.NSERIE = 1;
    d.ITYPE(0) = 0;
    d.ISERNO(0) = 1;
}

// Slot 1 as a model of no differencing and no factors.
void plain_slot_1() {
    ImmodelRecord& m = IMMODEL;
    m.IM_ND(1) = 0;
    m.IM_NF(1, 1) = 0;
    m.IM_NF(2, 1) = 0;
    m.IM_LEAD(1) = 0;
}

// What every fixed constant model turns off: no search, no estimation of a model choice, no
// variance changes; the near-unit rules of the checks bound at 0.95.
void fixed_model_settings() {
    RunctlRecord& r = RUNCTL;
    r.IDEFRUN = 0;
    r.ITFID = 0;
    r.IEST = 0;
    r.IVARCH = 0;
    r.IVARCH2 = 0;
    // The test switch and bound of the near-unit autoregressive rules, as the tournament
    // sets them for its plain start model.
    r.IARBND = 1;
    r.ARBOUND = static_cast<double>(0.95f);
}

// A single observation: the constant model on the output alone. False when the data file
// cannot be rewritten.
bool single_observation() {
    DatsetRecord& d = DATSET;
    const bool had_inputs = d.NSERIE > 1;
    output_alone();
    plain_slot_1();
    IMMODEL.ICONST = 1;
    XMEAN(output_history(), d.NOB, IMMODEL.CONVAL);
    d.IWNU = 0;
    d.ISNU = 0;
    FUTVAL.NEXTRA = 0;
    FILEDEL("DATAYOU.123");
    FILEDEL("DATARET.123");
    ITRIGGER(SW_STEPDOWN) = 0;
    fixed_model_settings();
    if (had_inputs) {
        // The data file follows the data set, so that no later re-read brings the inputs back.
        MAKD(SITE_SHORTCUT);
        if (IER != 0) return false;
        DA2(1, SITE_SHORTCUT);
    }
    write_shortcut_model();
    return true;
}

// A constant output: the constant model at its mean.
bool constant_output() {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    if (d.NSERIE > 1) {
        output_alone();
        // The data file follows the data set (the future and retained files stay), so that no
        // later re-read brings the inputs back.
        MAKD(SITE_SHORTCUT);
        if (IER != 0) return false;
        DA2(1, SITE_SHORTCUT);
    }
    double mean = 0.0;
    XMEAN(output_history(), d.NOB, mean);
    ACON1(mean);
    IMMODEL.ICONST = 1;
    fixed_model_settings();
    r.MAXIT = 0;
    write_shortcut_model();
    return true;
}

// Removes the autoregressive (denominator) factors of slot K, keeping its other factors.
void drop_denominators(int32_t k) {
    ImmodelRecord& m = IMMODEL;
    const int32_t nd = std::clamp(m.IM_NF(1, k), 0, MAXFAC);
    if (nd == 0) return;
    const int32_t nn = std::clamp(m.IM_NF(2, k), 0, MAXFAC - nd);
    int32_t skip = 0;
    for (int32_t f = 1; f <= nd; ++f) skip += m.IM_NPF(f, k);
    int32_t keep = 0;
    for (int32_t f = 1; f <= nn; ++f) {
        m.IM_NPF(f, k) = m.IM_NPF(nd + f, k);
        keep += m.IM_NPF(f, k);
    }
    for (int32_t i = 1; i <= keep && skip + i <= MAXNP; ++i) {
        m.IM_LAG(i, k) = m.IM_LAG(skip + i, k);
        m.IM_PAR(i, k) = m.IM_PAR(skip + i, k);
        m.IM_SE(i, k) = m.IM_SE(skip + i, k);
    }
    m.IM_NF(1, k) = 0;
    m.IM_NF(2, k) = nn;
}

// A straight line: one difference and the constant of its slope (one series), or every input
// as a plain regressor with the constant 0.5. False when a file cannot be written.
bool straight_line(double slope) {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    ImmodelRecord& m = IMMODEL;
    r.IDSUF = 0;
    if (d.NSERIE == 1) {
        plain_slot_1();
        m.IM_ND(1) = 1;
        m.IM_DLAG(1, 1) = 1;
        m.ICONST = 1;
        m.CONVAL = slope;
    } else {
        for (int32_t k = 1; k <= inputs(); ++k) {
            m.IM_NF(1, k) = 0;
            m.IM_NF(2, k) = 1;
            m.IM_NPF(1, k) = 1;
            m.IM_LAG(1, k) = 0;
            m.IM_PAR(1, k) = start_in_weight_units(static_cast<double>(0.1f), k);
        }
        m.ICONST = 1;
        m.CONVAL = start_in_output_units(0.5);
        drop_denominators(d.NSERIE);
    }
    if (!write_start_model()) return false;
    COPYTXT("STARTMOD.123", 12, "QUICKF.MOD", 10);
    if (IER != 0) return false;
    r.IDEFRUN = 0;
    r.ITFID = 0;
    r.INEC = 1;
    r.IEST = 1;
    DA2(1, SITE_SHORTCUT);
    write_shortcut_model();
    return true;
}

// The second check of the inputs, for an output that is neither constant nor a straight
// line. False for a stop.
bool second_input_check(int32_t entered) {
    DatsetRecord& d = DATSET;
    const RunctlRecord& r = RUNCTL;
    if (d.NSERIE <= 1 || d.SERNAM(1) == "TRIGC01" || r.ITFID != 1 || r.IEST != 1 || entered != 0) return true;
    for (int32_t k = 1; k <= inputs(); ++k)
        if (starts_with(d.SERNAM(k).str(), "FIXED_EFF")) return true;
    if (DETDONE == 0) {
        if (!check_inputs(SITE_SECOND_CHECK)) return false;
        DETDONE = 1;
    }
    if (d.NSERIE == 0) {
        IER = ERR_SECOND_CHECK;
        return false;
    }
    return true;
}

// The sample variance of X(1..N) (divisor N - 1, N at least 2) and its mean. Two passes:
// the deviations from the mean are summed, so that a level far from 0 cannot hide a small
// variance (or fake a zero one) in the cancellation of a one-pass sum of squares.
double variance(FVec<const double> X, int32_t N, double& mean) {
    XMEAN(X, N, mean);
    double ss = 0.0;
    for (int32_t t = 1; t <= N; ++t) ss += (X(t) - mean) * (X(t) - mean);
    return ss / static_cast<double>(N - 1);
}

// The shortcut models. MADE is true when one replaced the model. False for a stop.
bool shortcut_models(int32_t entered, bool& made) {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    made = false;
    if (d.NOB < 2) {
        made = true;
        return single_observation();
    }
    if (r.ITFID == 1) {
        const int32_t n = d.NOB;
        std::vector<double> work(static_cast<std::size_t>(n));
        for (int32_t t = 1; t <= n; ++t) work[t - 1] = DATVAL.X(t, d.NSERIE);
        double mean = 0.0;
        // The variance floor is relative to the output's scale (1e-22 near 100, well above the
        // rounding of the values), so that a series in small units is not taken for a constant.
        const double sd_floor = NO_VARIANCE * series_scale(FVec<const double>(work.data(), n), n);
        const double no_variance = sd_floor * sd_floor;
        if (variance(FVec<const double>(work.data(), n), n, mean) <= no_variance) {
            made = true;
            return constant_output();
        }
        int32_t lag = 1, nout = 0;
        FVec<double> w(work.data(), n);
        DIFFLAG(w, n, 1, FVec<int32_t>(&lag, 1), w, nout);
        if (n > 2 && nout > 1) {
            double dmean = 0.0;
            if (variance(FVec<const double>(work.data(), nout), nout, dmean) <= no_variance) {
                made = true;
                return straight_line(dmean);
            }
        }
        if (!second_input_check(entered)) return false;
    }
    if (d.NSERIE == 1 && r.ITFID == 1) {
        const FVec<const double> x = output_history();
        const double tol = NO_CHANGE * series_scale(x, d.NOB);
        for (int32_t t = 1; t < d.NOB; ++t)
            if (std::fabs(x(t + 1) - x(t)) > tol) return true;
        // A flat series: the random walk.
        plain_slot_1();
        IMMODEL.IM_ND(1) = 1;
        IMMODEL.IM_DLAG(1, 1) = 1;
        IMMODEL.ICONST = 0;
        r.IEST = 0;
        r.IDSUF = 0;
        r.ITFID = 0;
        r.IDEFRUN = 0;
        r.IVARCH = 0;
        r.IVARCH2 = 0;
        made = true;
        write_shortcut_model();
    }
    return true;
}

// The retained values of several series for the modelling run: the scratch copy.
bool retained_scratch_copy() {
    const DatsetRecord& d = DATSET;
    if (d.NSERIE <= 1 || RUNCTL.ISIM != 0) return true;
    const std::string retained = retained_file();
    if (file_exists(retained) && !copy_records(retained, "KVPSCR.W1", WORK_COPY_LIMIT)) return false;
    FILEDEL("KVPSCR.W2");
    if (file_exists("DATAYOU.123")) ITYPIN = 1;
    return true;
}

// ---- Stored-model reconciliation ----

// The series count in columns 38-41 of a model file's first record (FIRST), or -1.
int32_t model_series_count(const FChar<41>& first) {
    int32_t n = -1;
    if (read_internal(first.sub(38, 41), "(BN,I4)", {n}) != IO_OK) return -1;
    return n;
}

// Reads the model file NAME with GETMOD as a model of N series: IMMODEL takes the model and,
// for more than one series, DATSET.SERNAM(1..N) its names. NSERIE is N afterwards.
void read_model(std::string_view name, int32_t n, int32_t site) {
    int32_t iu = 0;
    if (!open_pooled(iu, name)) return;
    DATSET.NSERIE = n;
    GETMOD(site, iu);
    const int32_t ier = IER;
    FILECLOSE(iu, 0);
    IER = ier;
}

// Removes block K (of ISNU records) of every deleted input from the retained-values file,
// rewritten through "DATARET.TMP". DROP(k) is true for the inputs that go.
void drop_retained_blocks(const std::array<bool, MAXSER + 1>& drop, int32_t nserie) {
    const int32_t isnu = DATSET.ISNU;
    if (isnu < 1 || !file_exists("DATARET.123")) return;
    FILECOPY("DATARET.123", "DATARET.TMP");
    if (IER != 0) return;
    FILEDEL("DATARET.123");
    int32_t in = 0, out = 0;
    if (!open_pooled(in, "DATARET.TMP")) return;
    if (!open_pooled(out, "DATARET.123")) {
        const int32_t ier = IER;
        FILECLOSE(in, 0);
        IER = ier;
        return;
    }
    FChar<80> record;
    for (int32_t n = 0; n < WORK_COPY_LIMIT; ++n) {
        record.blank();
        if (uread(in, "(200A)", {record}) != IO_OK) break;
        const int32_t block = n / isnu + 1;
        if (block <= nserie && drop[static_cast<std::size_t>(block)]) continue;
        uwrite(out, "(200A)", {record.trim()});
    }
    FILECLOSE(out, 0);
    FILECLOSE(in, 1);
    failure_handled(Boundary::Success);
}

// The vectors of estimates the expansion takes; a model taken as it stands has none.
FArray<double, MAXTNP> no_estimates;

// The output series can be put on the power LAMBDA of a model used as it stands (the
// transform's own test, on a copy); else the model is refused with the first value the
// transform cannot take.
bool output_takes_power(double lambda) {
    const int32_t nob = DATSET.NOB;
    if (nob < 1) return true;
    const FVec<const double> y = output_history();
    std::vector<double> copy(y.data(), y.data() + nob);
    double offset = 0.0;
    int32_t dir = 1;
    PWRTRN(FVec<double>(copy.data(), nob), nob, lambda, offset, dir);
    if (dir != -1) return true;
    int32_t t = 1;
    while (t < nob && y(t) > 0.0) ++t;
    const auto number = [](double v, const char* fmt) {
        FChar<12> field;
        write_internal(field, fmt, {v});
        const std::string_view text = field.trim();
        return std::string(text.substr(std::min(text.find_first_not_of(' '), text.size())));
    };
    refuse_stored_model((is_log_power(lambda) ? std::string("ITS LOGARITHM") : "ITS POWER " + number(lambda, "(F12.4)")) +
                            " CANNOT TAKE THE OUTPUT'S VALUE " + number(y(t), "(G12.4)") + " AT OBSERVATION " +
                            std::to_string(t),
                        ERR_POWER_DATA);
    return false;
}

// A stored model forecast as it stands keeps the multiplier of the limits that the automatic
// road gave it when it was fitted: the t quantile of the observations at the settings file's
// level, not that level's normal quantile, so that the same model on the same data gets the
// same limits. A level asked for by a confidence file keeps its normal quantile, as on the
// automatic road.
void limits_of_the_saving_call() {
    const RunctlRecord& r = RUNCTL;
    if (r.CLFORE <= 0.0 || on(SW_FORECONF) || file_exists("FORECONF.KVP")) return;
    set_forecast_confidence(ConfidenceSource::defaults, r.CLFORE);
}

// A stored model that the call forecasts as it stands (the model-reuse switch with a settings
// file: neither identified nor estimated) gets the checks the estimation makes of a model the
// host passes: more parameters than the residuals the data leave is 2210, as the estimation
// refuses it, and an autoregressive factor of the output outside the stationarity region or a
// moving-average factor outside the invertibility region (the admissibility test at bound 1)
// is 2414: its residuals and forecast weights grow without bound, so neither a fit nor limits
// could come from it (the estimation would have moved such a factor inside the region, which
// a model used as it stands must not). False, with IER set and the reason in the run log, for
// a model refused.
bool stored_model_as_it_stands() {
    const RunctlRecord& r = RUNCTL;
    const DatsetRecord& d = DATSET;
    if (!on(SW_USEMOD) || r.IEST != 0 || r.ITFID != 0 || WFNAME(5).trim().empty()) return true;
    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    const int32_t ns = d.NSERIE;
    if (!output_takes_power(m.IM_PWR(ns, 1))) return false;
    int32_t np = 0;
    MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, no_estimates.view(), no_estimates.view(), ns, ns, expansion_model(m), np,
         expansion_output(x), SITE_AS_IT_STANDS);
    if (IER != 0) return false;
    const int32_t residuals = d.NOB - x.MLOST;
    if (np > residuals) {
        refuse_stored_model(std::to_string(np) + " PARAMETERS BUT " + std::to_string(std::max(residuals, 0)) +
                                " RESIDUALS: ITS LAGS TAKE " + std::to_string(x.MLOST) + " OF THE " +
                                std::to_string(d.NOB) + " OBSERVATIONS",
                            ERR_FREEDOM);
        return false;
    }
    FArray<int32_t, MAXFAC> flags{};
    const int32_t f = first_rejected_output_factor(flags, SITE_AS_IT_STANDS);
    if (f == 0) {
        limits_of_the_saving_call();
        return true;
    }
    refuse_stored_model(f <= m.IM_NF(1, ns)
                            ? "AUTOREGRESSIVE FACTOR " + std::to_string(f) + " OF THE OUTPUT IS EXPLOSIVE"
                            : "MOVING-AVERAGE FACTOR " + std::to_string(f - m.IM_NF(1, ns)) +
                                  " OF THE OUTPUT IS NOT INVERTIBLE",
                        ERR_WEIGHTS_OVERFLOW);
    return false;
}

// Daily data are dated by their output's name ("__MMDDYY": observation 1 falls on that day),
// while their year and period only count rows from the nominal start every daily call is
// given (week 1, day 1), so a model file's header reads "1 1 7" whatever day it began on (a
// parameter break moves the period, not the name). The days from the data's first day to the
// day the model's header name dates (MODEL_NAME), to be added to the distance of the periods;
// 0 unless the data are daily and both names carry a date.
int32_t daily_start_distance(std::string_view model_name) {
    if (DATSET.IPERD != 7 || IDAY0 < 0) return 0;
    NameDate start;
    if (!read_name_date(model_name, start)) return 0;
    int32_t serial = 0;
    FINDSE(serial, start.month, start.day, start.year);
    return serial < 0 ? 0 : serial - (IDAY0 + 1);
}

// The dated inputs the engine makes itself (interventions "I~" with the event's observation
// in name characters 4-8) of the stored model "STARTMOD.123" counted from the data's first
// observation. The model file counts them from its own start (header columns 23-31), which is
// where the saving call's data began: after a parameter break that is the break, not the
// series' start, and a call on data that start elsewhere would make each input again at
// another date. When the starts differ (same periodicity), the names move by the distance and
// the header takes the data's start; an event that would then fall outside the data's
// observations 1 to NOB refuses the model (2458): before the data it has no row, after them
// it would act on the forecasts alone (or not fit the name's five digits). A header without a
// readable date or of another periodicity leaves the file as it is. Daily data count their
// distance in days from the dates of the header's name and the data's output name, and the
// moved header takes the data's name too. OFFSET receives the
// distance (the header's start minus the data's, in observations; 0 when not known), by which
// the trend and the Fourier and seasonal inputs made again for the model move too. False for
// a stop.
bool stored_inputs_dated_from_the_data(int32_t& offset) {
    offset = 0;
    const DatsetRecord& d = DATSET;
    constexpr int32_t WIDEST = 2048;  // a longer record is not one of a model file's: left alone
    std::vector<std::string> records;
    {
        int32_t iu = 0;
        if (!open_pooled(iu, "STARTMOD.123")) return false;
        FChar<WIDEST> record;
        for (;;) {
            record.blank();
            if (uread(iu, "(200A)", {record}) != IO_OK) break;
            records.emplace_back(record.trim());
        }
        FILECLOSE(iu, 0);
    }
    if (records.empty() || records.front().size() < 36) return true;
    for (const std::string& r : records)
        if (r.size() >= static_cast<std::size_t>(WIDEST)) return true;
    int32_t year = 0, period = 0, periodicity = 0;
    const std::string_view head = records.front();
    if (read_internal(head.substr(22, 4), "(BN,I4)", {year}) != IO_OK ||
        read_internal(head.substr(27, 4), "(BN,I4)", {period}) != IO_OK ||
        read_internal(head.substr(32, 4), "(BN,I4)", {periodicity}) != IO_OK)
        return true;
    // Annual data are dated by the year alone (a start after dropped leading zeros carries
    // period 0).
    const bool annual = periodicity == 1;
    if (periodicity != d.IPERD || year < 1 || (!annual && (period < 1 || period > periodicity))) return true;
    // Years are four digits and a periodicity at most a few hundred: the distance fits.
    offset = (year - d.IYEAR0) * d.IPERD + (annual ? 0 : period - d.IPER0);
    const int32_t daily_distance = daily_start_distance(head.substr(0, 22));
    offset += daily_distance;
    if (offset == 0) return true;
    bool moved = false;
    for (std::size_t j = 1; j < records.size(); ++j) {
        std::string& r = records[j];
        int32_t at = 0;
        if (!intervention_name(r) || r.size() < 8 || read_internal(std::string_view(r).substr(3, 5), "(I5)", {at}) != IO_OK)
            continue;
        const int64_t row = at + offset;
        if (row < 1 || row > d.NOB) {
            FChar<22> name;
            name = r;
            refuse_stored_model("ITS INPUT " + std::string(name.trim()) +
                                    " FALLS OUTSIDE THE DATA'S OBSERVATIONS (AT OBSERVATION " + std::to_string(row) +
                                    (row < 1 ? ", BEFORE THE FIRST" : ", AFTER THE LAST") + " OF " +
                                    std::to_string(d.NOB) + ", COUNTED FROM THE MODEL'S START " +
                                    std::to_string(year) + "/" + std::to_string(period) + ")",
                                ERR_NO_INPUT_SOURCE);
            return false;
        }
        FChar<5> digits;
        write_internal(digits, "(I5.5)", {static_cast<int32_t>(row)});
        r.replace(3, 5, digits.str());
        moved = true;
    }
    if (!moved) return true;
    FChar<4> field;
    std::string& h = records.front();
    write_internal(field, "(I4)", {d.IYEAR0});
    h.replace(22, 4, field.str());
    if (!annual) {
        write_internal(field, "(I4)", {d.IPER0});
        h.replace(27, 4, field.str());
    }
    // Daily data: the header's name dates the start as well, and takes the data's.
    if (daily_distance != 0) h.replace(0, 22, d.SERNAM(d.NSERIE).str());
    if (!write_file_whole("STARTMOD.123", records)) {
        IER = ERR_MODEL_FILE;
        return false;
    }
    return true;
}

// The stored model and the data agree on their series. False for a stop.
bool reconcile_stored_model() {
    DatsetRecord& d = DATSET;
    if (file_exists("STARTMOD.123")) WFNAME(5) = "STARTMOD.123";
    const std::string_view slot5 = WFNAME(5).trim();
    if (slot5.empty()) return true;
    if (!file_exists(slot5) || !file_exists("STARTMOD.123")) return true;

    int32_t offset = 0;
    if (!stored_inputs_dated_from_the_data(offset)) return false;
    COPYTXT("STARTMOD.123", 12, "QUICKF.MOD", 10);
    if (IER != 0) return false;
    NAMECHEK();
    if (IER != 0) return false;
    DA2(1, SITE_STORED);
    DA2(2, SITE_STORED);
    d.ISERNO(0) = d.NSERIE;

    FChar<41> first;
    first.blank();
    {
        int32_t iu = 0;
        if (!open_pooled(iu, slot5)) return false;
        const bool read = uread(iu, "(200A)", {first}) == IO_OK;
        FILECLOSE(iu, 0);
        if (!read) {
            IER = ERR_MODEL_FILE;
            return false;
        }
    }
    if (starts_with(first.str(), "FOURIER")) return true;
    const int32_t n = model_series_count(first);
    if (n < 1 || n > MAXSER) {
        IER = ERR_MODEL_FILE;
        return false;
    }

    // The data's names, kept while the model's names are read over them.
    const int32_t nserie = d.NSERIE;
    std::vector<FChar<22>> data_names(static_cast<std::size_t>(nserie));
    for (int32_t k = 1; k <= nserie; ++k) data_names[k - 1] = d.SERNAM(k);
    std::vector<FChar<22>> kept_aside;

    if (file_exists("SPECIAL.MDL") || on(SW_POOL)) {
        kept_aside = data_names;
    } else if (file_exists("QUICKF.MOD")) {
        read_model("QUICKF.MOD", n, SITE_STORED);
        std::vector<FChar<22>> model_names;
        if (IER == 0) {
            if (n == 1) {
                FChar<22> name;
                name = first.sub(1, 22);
                model_names.push_back(name);
            } else {
                for (int32_t j = 1; j <= n; ++j) model_names.push_back(d.SERNAM(j));
            }
        }
        const int32_t ier = IER;
        d.NSERIE = nserie;
        for (int32_t k = 1; k <= nserie; ++k) d.SERNAM(k) = data_names[k - 1];
        if (ier != 0) {
            IER = ier;
            return false;
        }
        std::array<bool, MAXSER + 1> unnamed{};
        bool any = false;
        for (int32_t k = 1; k <= nserie - 1; ++k) {
            const FChar<22>& name = d.SERNAM(k);
            if (intervention_name(name.str())) continue;
            bool found = false;
            for (const FChar<22>& m : model_names)
                if (m == name) found = true;
            if (!found) {
                unnamed[static_cast<std::size_t>(k)] = true;
                any = true;
            }
        }
        if (any) {
            // From the last input to the first, so that the numbers of the inputs still to go
            // stay valid. DEL may refuse an input (a protected one stays, and shows only as an
            // unchanged series count): only the retained values of the inputs that went are
            // dropped, so that every input left keeps its own block.
            std::array<bool, MAXSER + 1> removed{};
            bool any_removed = false;
            const FVec<FChar<22>> names(d.SERNAM.data(), MAXSER);
            for (int32_t k = nserie - 1; k >= 1; --k) {
                if (!unnamed[static_cast<std::size_t>(k)]) continue;
                const int32_t count = d.NSERIE;
                DEL(k, names, SITE_STORED);
                if (IER != 0) return false;
                if (d.NSERIE < count) {
                    removed[static_cast<std::size_t>(k)] = true;
                    any_removed = true;
                }
            }
            if (any_removed) {
                drop_retained_blocks(removed, nserie);
                if (IER != 0) return false;
                // The data file follows the data set before it is read again; read from the
                // old file, the deleted inputs would come back.
                MAKD(SITE_STORED);
                if (IER != 0) return false;
            }
        }
        RDA2(SITE_STORED);
        if (IER != 0) return false;
    }

    if (n > d.NSERIE) FASTFOR1(offset);
    if (IER != 0) return false;
    const int32_t data_count = d.NSERIE;
    std::vector<FChar<22>> names_now(static_cast<std::size_t>(data_count));
    for (int32_t k = 1; k <= data_count; ++k) names_now[k - 1] = d.SERNAM(k);
    // The data set's own count and names, put back over the model's that a read left.
    const auto restore_data = [&]() {
        d.NSERIE = data_count;
        for (int32_t k = 1; k <= data_count; ++k) d.SERNAM(k) = names_now[k - 1];
    };
    // A stop after a read of the model: the error exit names its files after the data's
    // output series, so the data set is put back first.
    const auto stop_after_read = [&]() {
        const int32_t ier = IER;
        restore_data();
        IER = ier;
        return false;
    };
    read_model("QUICKF.MOD", n, SITE_STORED);
    if (IER != 0) return stop_after_read();
    if (n != data_count) {
        // The model does not fit the data the run holds: the data set keeps its own count and
        // names, and the modelling run refuses the stored model when it reads it.
        restore_data();
        return true;
    }
    read_model("STARTMOD.123", n, SITE_STORED);
    if (IER != 0) return stop_after_read();
    if (on(SW_POOL))
        for (int32_t k = 1; k <= static_cast<int32_t>(kept_aside.size()) && k <= d.NSERIE; ++k)
            d.SERNAM(k) = kept_aside[k - 1];
    if (PREDEF == 1) {
        XMEAN(output_history(), d.NOB, IMMODEL.CONVAL);
        // A predefined model that the run does not estimate is forecast with the constant it
        // gets here: the output's mean times the gain of its autoregressive factors is the
        // constant whose equation stands at that mean. (Estimation starts from the mean.)
        if (RUNCTL.IEST != 1) IMMODEL.CONVAL *= ar_gain(IMMODEL, d.NSERIE);
        PASS2MO(pass2mo_site::PREDEFINED);
        if (IER != 0) return stop_after_read();
        if (file_exists("PASS2MOD.123")) {
            COPYTXT("PASS2MOD.123", 12, "STARTMOD.123", 12);
            if (IER != 0) return stop_after_read();
            read_model("STARTMOD.123", n, SITE_STORED);
            if (IER != 0) return stop_after_read();
        }
    }
    if (!stored_model_as_it_stands()) return stop_after_read();
    return true;
}

}  // namespace

SetupEnd identification_roads() {
    Trace t("IDROADS");
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    int32_t entered = 0;  // 1 once the first check of the inputs was entered

    if (r.ITFID != 1) {
        // The future-values flag of the set-up: whether the host gave some series a type
        // other than 0, as remembered when its arguments were accepted (the forecast stage
        // sets ITYPIN again from the inputs it forecasts).
        ITYPIN = ENTRY.any_typed;
        if (!check_cause_futures()) return SetupEnd::ErrorExit;
        if (!future_values_file()) return SetupEnd::ErrorExit;
        if (!prepare_work_files()) return SetupEnd::ErrorExit;
    } else {
        if (!first_input_check(entered)) return SetupEnd::ErrorExit;
        settle_season_count();
        const int32_t count = d.NSERIE;
        bool fixed = false;
        if (!fixed_effects(fixed)) return SetupEnd::ErrorExit;
        if (!lead_search(fixed, count)) return SetupEnd::ErrorExit;
        if (!fixed_days()) return SetupEnd::ErrorExit;
    }

    if (r.INTERM != 0) return SetupEnd::Model;

    bool shortcut = false;
    if (!shortcut_models(entered, shortcut)) return SetupEnd::ErrorExit;
    if (!retained_scratch_copy()) return SetupEnd::ErrorExit;
    if (!reconcile_stored_model()) return SetupEnd::ErrorExit;
    // Without a model file the run identifies its model, unless a shortcut model is already
    // in place: identifying would clear it (the shortcut roads write "PASS2MOD.123" only).
    if (WFNAME(5).trim().empty() && !shortcut) r.ITFID = 1;

    d.ITYPE(0) = d.NSERIE - 1;
    if (inputs() > 0) {
        bool all_supplied = true;
        for (int32_t k = 1; k <= inputs(); ++k)
            if (d.ITYPE(k) != 1) all_supplied = false;
        if (all_supplied) {
            ITRIGGER(SW_NODIF) = 1;
            r.IDIFTF = 0;
        }
        if (r.ITFID == 0) r.IDEFRUN = 0;
    }
    r.DOITAFLAG = 0;

    if (r.ISIM == 1) {
        CHOWRES.NOBFULL = d.NOB;
        if (d.NSERIE == 1) d.NOB = 10000;
        FChar<22>& name = d.SERNAM(d.NSERIE);
        // "SIM_" and the name, cut to the name's 22 characters.
        const std::string simulated = "SIM_" + std::string(name.trim());
        name = simulated;
    }

    // The hand-over marks two run flags as set. No stage of this engine reads a flag that is
    // left for this point: every flag the modelling run reads is set by a named step above or
    // by the modelling run's own prologue (and the two words the entry point hands to it
    // beside the settings are read by nobody), so the hand-over changes no record. The pair
    // cleared before the fixed-day search is the same pair.
    return SetupEnd::Model;
}

}  // namespace qbx
