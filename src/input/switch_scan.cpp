// The switch scans and their derived rules.
//
// A scan copies the existence of every switch file into ITRIGGER(1..150), then applies the
// derived rules in one fixed order: some switches imply others, some exclude others, and a
// few rules copy or delete files. The order matters (a rule sees what the rules before it
// left), so the rules are written once, in order, in apply_switch_rules.
#include "input/switch_scan.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

void set_switches(std::initializer_list<int32_t> ks) {
    for (int32_t k : ks) ITRIGGER(k) = 1;
}

void clear_switches(std::initializer_list<int32_t> ks) {
    for (int32_t k : ks) ITRIGGER(k) = 0;
}

void copy_long_name(std::string_view src, std::string_view dst) {
    COPYTXT(src, static_cast<int32_t>(src.size()), dst, static_cast<int32_t>(dst.size()));
}

void log_text(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// Reads "FORE-MON.KVP": a count, then that many values, each on a record of its own; values
// beyond MAXFOREMON are not read. A file that cannot be opened, whose count is not a
// whole number or is negative, or that ends or holds text or a value that is not finite
// ("NaN", "Inf", a number too large for a double) before the count is met, is unreadable:
// false, and IER is left as it was before, as if there had been no file.
bool read_foremon(bool store_count) {
    const int32_t ier = IER;
    int32_t u = 0;
    FIOGTU(u);
    SESAME(u, "FORE-MON.KVP");
    bool ok = IER == 0;
    int32_t n = 0;
    if (ok) ok = uread_list(u, {n}) == IO_OK && n >= 0;
    const int32_t m = ok ? std::min(n, MAXFOREMON) : 0;
    for (int32_t i = 1; ok && i <= m; ++i)
        ok = uread_list(u, {FOREMON(i)}) == IO_OK && std::isfinite(FOREMON(i));
    FILECLOSE(u, 0);
    if (!ok) {
        IER = ier;
        return false;
    }
    if (store_count) NFOREMON = m;
    return true;
}

// The switches a pooled run (the file "POOLPARAMS.RWF") turns on.
constexpr std::initializer_list<int32_t> kPoolSwitches = {
    SW_NOSTEPDN, SW_NOFIXDAY, SW_NOHOLWEK, SW_NOMONFRI, SW_RETFIXED, SW_NOTREND,  SW_NOWEEKLY, SW_NOINTERM,
    SW_NOLEAD,   SW_NOFIXED,  SW_NOMONDUM, SW_NOHOLDUM, SW_NOPARCON, SW_NOVARCON, SW_NODIF,    SW_POOL};

// Switches whose files say nothing but that they exist: the annotated switch list gives
// them one asterisk and no contents. Entry 81 names the file of SW_MAKENOTR again, which the
// list holds.
constexpr int32_t kExistenceOnly[] = {
    SW_ARRAY_API, SW_SNOOP, SW_BREAK, SW_NOMGMT, SW_MUTE, SW_AR2, SW_NOMOD, SW_PMML, SW_NOCSV,
    SW_INTRVENT, SW_AGG, SW_PALUNEK, SW_JUSTARMA, SW_NOSTEPDN, SW_LIMITVAL, SW_NOFIXDAY,
    SW_NOHOLWEK, SW_POSITIVE, SW_INTERP, SW_PUL2STEP, SW_SAVEMOD, SW_RETFIXED, SW_USEMOD,
    SW_ADJUSTED, SW_NOTREND, SW_NOAUX, SW_SATSUN, SW_INTEGER, SW_ALLOWMOD, SW_ALLIN, SW_PUL2SPUL,
    SW_NOPULADJ, SW_LOGICAL1, SW_NOSEASAR, SW_NOWEEKLY, SW_NOINTERM, SW_NOPULSE, SW_NOCAUSAL,
    SW_MAKEALLI, SW_NOLEAD, SW_COPSNOOP, SW_ROBUST, SW_INVERT, SW_BUCKET, SW_NOSIM, SW_NOCONSTA,
    SW_MAKERFIL, SW_USEDUM11, SW_SIG, SW_ECM, SW_CURRENT_INP, SW_USEACT, SW_NOFIXED, SW_MODELNOP,
    SW_NOMONDUM, SW_NOHOLDUM, SW_NOINT, SW_NOTSAY, SW_GRANGER, SW_NOLEVEL, SW_NOPARCON, SW_NOVARCON,
    SW_NODIF, SW_SAVELITE, SW_POOL, SW_CLEANSED, SW_NOSEASP, SW_USEINTER, SW_EARLYOUT, SW_FOREMON,
    SW_NODAY, SW_SPECIFYM, SW_SMOOTHY, SW_YESPLOT, SW_NODROP, SW_NORULE, SW_LASTPULS, SW_USEARIMA,
    SW_MAKEX11, SW_USEMIN, SW_DISABLES, SW_NODYN, SW_MAKENOTR, SW_WEEKINMO, SW_SIMFORE};

bool existence_only(const FChar<12>& name) {
    for (int32_t j : kExistenceOnly)
        if (SWTAB.NAME(j) == name) return true;
    return false;
}

// The model restrictions "MAXCOMBO.KVP" reads from the output series' name: the code v of its
// eighth character minus 64 selects them. NOARIMA is not one bit of v - 1: it takes the odd
// codes up to 7 and every code from 9 on. Without a data set there is no name and no note.
void write_name_restrictions(int32_t unit) {
    if (DATSET.NSERIE < 1 || DATSET.NSERIE > MAXSER) return;
    const int32_t v = static_cast<unsigned char>(DATSET.SERNAM(DATSET.NSERIE).str()[7]) - 64;
    if (v < 1) return;
    const bool small = v <= 16;
    if ((v <= 7 && v % 2 == 1) || v >= 9) uwrite(unit, "(200A)", {" NOARIMA.KVP IS ASSUMED "});
    if (small && v % 2 == 0) uwrite(unit, "(200A)", {" NOFIXED.KVP IS ASSUMED "});
    if (small && ((v - 1) & 2) != 0) uwrite(unit, "(200A)", {" NOPULSE.KVP IS ASSUMED "});
    if (small && ((v - 1) & 4) != 0) uwrite(unit, "(200A)", {" NODIF.KVP IS ASSUMED "});
}

// "KVPA.RPT": every name of "KVP.RPT" with one asterisk, or, for a switch whose file carries
// values, with two asterisks, its record count and its records. Afterwards the notes of
// "MAXCOMBO.KVP" go to the end of "KVP.RPT".
void annotate_switch_list() {
    if (!file_exists("KVP.RPT")) return;
    int32_t list = 0, notes = 0;
    FIOGTU(list);
    SESAME(list, "KVP.RPT");
    FIOGTU(notes);
    FILEDEL("KVPA.RPT");
    SESAME(notes, "KVPA.RPT");
    FChar<12> name;
    FChar<35> head;
    while (uread(list, "(200A)", {name}) == IO_OK) {
        uwrite(notes, "(200A)", {"*", name.trim()});
        if (existence_only(name)) continue;
        io_backspace(notes);  // the record just written is replaced
        int32_t count = 0;
        ECHOSW(0, notes, name.str(), count);
        head.blank();
        head.sub(1, 2) = "**";
        head.sub(3, 14) = name.str();
        write_internal(head.sub(30, 33), "(BN,I4)", {count});
        uwrite(notes, "(200A)", {head});
        ECHOSW(1, notes, name.str(), count);
    }
    if (file_exists("MAXCOMBO.KVP")) write_name_restrictions(list);
    FILECLOSE(list, 0);
    FILECLOSE(notes, 0);
}

}  // namespace

void apply_switch_rules(const SwitchRuleSet& rules) {
    const bool mode23 = MODE == 2 || MODE == 3;
    if (on(SW_ZANTHORP)) set_switches({SW_NOFIXED});    // a preset model code: no fixed effects
    if (on(SW_RETAINED)) clear_switches({SW_ROLLING});  // retained values exclude the rolling review
    if (on(SW_USEARIMA)) clear_switches({SW_NOARIMA});  // USEARIMA overrides NOARIMA
    if (on(SW_ROLLING)) set_switches({SW_NOHOLDUM});    // rolling review: no holiday dummies
    if (on(SW_ALLOWMOD)) {
        clear_switches({SW_NOMOD});  // ALLOWMOD overrides NOMOD
    } else if (on(SW_NOMOD)) {
        set_switches({SW_NOWEEKLY, SW_NOFIXED, SW_NOMONDUM, SW_NOHOLDUM});
    }
    if (on(SW_ROLLING)) {  // rolling review: none of the single-run outputs, no auxiliary files
        clear_switches({SW_ARRAY_API, SW_PMML, SW_INTRVENT, SW_COPSNOOP, SW_ECM, SW_SAVELITE, SW_MAKEX11});
        set_switches({SW_NOAUX});
    }
    // No intermittent-demand test.
    if (on(SW_NOMOD) || on(SW_ECM) || on(SW_2SEASON)) set_switches({SW_NOINTERM});
    if (mode23) set_switches({SW_BREAK});
    if (rules.first_scan_rules && on(SW_NUMBINT)) clear_switches({SW_MININT});  // NUMBINT overrides MININT
    if (rules.first_scan_rules && on(SW_MAKEALLI)) {
        set_switches({SW_ALLIN});
        FILECOPY("MAKEALLI.KVP", "ALLIN.KVP");
    }
    // ECM is dropped in modes 2 and 3, after it has already turned the intermittent test off.
    if (on(SW_ECM) && mode23) clear_switches({SW_ECM});
    if (rules.first_scan_rules) {
        copy_long_name("AGGPARAMS.RWF", "AGG.KVP");
        copy_long_name("POOLPARAMS.RWF", "POOL.KVP");
    }
    // Tested by name: an aggregation file copied just now counts, though its switch was
    // scanned before the copy.
    if (file_exists("AGG.KVP")) set_switches({SW_NOINTERM});
    // The parameter files of the aggregation and pooling runs have names longer than 12
    // characters: they are tested whole.
    if (whole_name_exists("POOLPARAMS.RWF")) {
        if (rules.presets_settings) RUNCTL.IDSUF = 0;
        set_switches(kPoolSwitches);
        if (rules.pool_sets_noarima) set_switches({SW_NOARIMA});
        clear_switches({SW_USEINTER});
    }
    if (on(SW_NOSEASAR)) set_switches({SW_NOFIXED});  // no seasonal AR: no fixed effects
    if (on(SW_COPSNOOP)) set_switches({SW_SNOOP});   // COPSNOOP turns the snoop switch on
    if (!on(SW_FOREMON)) {
        FOREMON(1) = 0.0;
    } else if (!read_foremon(rules.stores_foremon_count)) {
        // An unreadable value file counts as absent, so no later step reads stale values.
        log_text(" FORE-MON.KVP CANNOT BE READ: TAKEN AS ABSENT");
        clear_switches({SW_FOREMON});
        FOREMON(1) = 0.0;
    }
    if (on(SW_UCM))
        set_switches({SW_NOFIXDAY, SW_NOWEEKLY, SW_NOINTERM, SW_NOFIXED, SW_NOMONDUM, SW_NOHOLDUM, SW_NODAY});
    if (on(SW_MAKENOTR)) {
        set_switches({SW_NOTREND});
        FILECOPY("MAKENOTR.KVP", "NOTREND.KVP");
    }
    if (on(SW_PALUNEK)) {  // no parameter-constancy test
        if (rules.presets_settings) RUNCTL.IPCON = 0;
        set_switches({SW_NOPARCON});
    }
    // A second season: no calendar effects, trend, seasonal AR or leads. The fixed-effects rule
    // of NOSEASAR has run already, so setting it here does not set NOFIXED.
    if (on(SW_2SEASON))
        set_switches({SW_NOFIXDAY, SW_NOTREND, SW_NOSEASAR, SW_NOLEAD, SW_NOMONDUM, SW_NOHOLDUM, SW_NODAY});
    if (on(SW_STARTMOD) && !on(SW_ENGINE)) {  // a start model is used only together with a settings file
        clear_switches({SW_STARTMOD});
        const bool settings_here =
            rules.keeps_start_model_for_settings_here && (file_exists("ENGINE.KVP") || file_exists("ENGINE.GO"));
        if (!settings_here) FILEDEL("STARTMOD.123");
    }
    if (rules.sets_iengin && on(SW_ENGINE)) IENGIN = 1;
    if (on(SW_PALUNEK)) set_switches({SW_POSITIVE, SW_NOINTERM});
    IDEBUG = ITRIGGER(SW_SNOOP);
    if (rules.presets_settings) {
        RUNCTL.IINTEG = 0;
        RUNCTL.IPOS = 0;
    }
}

namespace {

// The scans set no error code: a switch file that cannot be opened or copied must not end
// the run, and an error code set before a scan (by the initialisation around it) must not
// be cleared by the successful opens inside it.
class KeepErrorCode {
public:
    KeepErrorCode() : ier_(IER) {}
    ~KeepErrorCode() { IER = ier_; }
    KeepErrorCode(const KeepErrorCode&) = delete;
    KeepErrorCode& operator=(const KeepErrorCode&) = delete;

private:
    int32_t ier_;
};

}  // namespace

void TRIG() {
    Trace t("TRIG");
    const KeepErrorCode keep;
    // Before the scan, so that the scan finds the copy and the deletion.
    if (file_exists("MAKENOTR.KVP")) FILECOPY("MAKENOTR.KVP", "NOTREND.KVP");
    if (file_exists("ROLLING.KVP")) FILEDEL("UCM.KVP");
    scan_switch_files([](int32_t) {});
    apply_switch_rules(STARTUP_SWITCH_RULES);
}

void RPTKVP() {
    Trace t("RPTKVP");
    const KeepErrorCode keep;
    int32_t list = 0;
    FIOGTU(list);
    FILEDEL("KVP.RPT");  // rewritten whole, also when no switch file is found
    SESAME(list, "KVP.RPT");
    scan_switch_files([list](int32_t j) { uwrite(list, "(200A)", {SWTAB.NAME(j)}); });
    FILECLOSE(list, 0);
    apply_switch_rules(REPORT_SWITCH_RULES);
    annotate_switch_list();
}

void ECHOSW(int32_t mode, int32_t unit, std::string_view name, int32_t& count) {
    constexpr int32_t kMaxRecords = 101;
    count = 0;
    if (!file_exists(name)) return;
    int32_t u = 0;
    FIOGTU(u);
    const int32_t ier = IER;
    SESAME(u, name);
    if (IER != 0) {  // a file that cannot be read has no records; no error code
        IER = ier;
        FILECLOSE(u, 0);
        return;
    }
    IER = ier;
    FChar<120> rec;
    while (count < kMaxRecords && uread(u, "(200A)", {rec}) == IO_OK) {
        ++count;
        if (mode == 1) {
            const auto L = static_cast<std::size_t>(lentrm(rec.str(), 120));
            uwrite(unit, "(200A)", {rec.str().substr(0, L)});
        }
    }
    if (file_exists("MAXCOMBO.KVP")) {
        const int32_t rep = RPTPAGE.IREPU;
        if (file_exists("NOARIMA.KVP")) uwrite(rep, "(200A)", {" NOARIMA WAS ASSUMED "});
        if (file_exists("STEPUPDE.KVP")) uwrite(rep, "(200A)", {" STEPUPDE.KVP WAS ASSUMED "});
        if (file_exists("NODIF.KVP")) uwrite(rep, "(200A)", {" NODIF.KVP WAS ASSUMED "});
    }
    FILECLOSE(u, 0);
}

}  // namespace qbx
