// The registry of the files a call writes, and the clean-up lists made from it: each list holds
// the names the clean-ups removed when they were written out by hand, and no file is in the
// registry twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/call_files.h"
#include "foundation/files.h"
#include "report/adjusted_values.h"
#include "run/end_of_run.h"
#include "run/result_housekeeping.h"
#include "run/series_cleanup.h"
#include "runtime/iounit.h"

namespace qbx {
namespace {

using Names = std::vector<std::string_view>;

template <typename List>
Names names_of(const List& list) {
    Names out;
    for (const auto& e : list) {
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, CallFile>)
            out.push_back(e.name);
        else
            out.push_back(e);
    }
    return out;
}

// The lists as the clean-ups held them before they were made from the registry.
const Names kInitext = {
    "INT", "ASK", "PTH", "LIN", "INF", "MAG", "SOR", "HWM", "LED", "HIS", "FUT", "GRP", "GRH", "NAS",
    "DA",  "000", "NOK", "TRN", "VVV", "PRE", "M",   "001", "002", "003", "005", "006", "007", "008",
    "009", "010", "011", "012", "LIZ", "QBL", "B01", "B02", "B03", "FUM", "CAR", "EQU", "VRB", "TXT",
    "SNP", "ELA", "PAR", "RRR", "ACF", "ROP", "ERR", "JQX", "ELV", "AC1", "AC2", "CAN", "ORP", "MAP",
    "MMM", "BMA", "BIN", "BOT", "SAF", "ADJ", "FIT", "RIG", "STA", "SES", "PCH", "ARI", "PMD", "PMM",
    "XML", "SAV", "CSV", "CR1", "CR2", "RES", "EEE", "AC3", "ASD", "TRA", "RHS", "OUT", "004", "A"};
const Names kMuteFiles = {
    "BREAKOUT.TXT", "BREAKIN.TXT", "VERBAL.TXT", "PMMLDAT.TXT", "PMMLMOD.TXT", "HISTFORE.TXT",
    "FITTED.TXT",   "TESTCON.TXT", "ASC.012",    "DIRINFO.TXT", "BEGIN.TXT",   "STORE.PCH"};
const Names kMuteEndings = {
    "ASK", "PTH", "LIN", "INF", "TRA", "TSF", "HWM", "LED", "GRP", "GRH", "NAS", "DA",  "NOK", "TRN",
    "RPT", "PRE", "M",   "001", "002", "003", "005", "006", "007", "008", "009", "010", "011", "012",
    "INT", "QBX", "000", "LIZ", "B01", "B02", "B03", "RHS", "CAR", "TXT", "SNP", "PAR", "RRR", "ACF",
    "ROP", "ERR", "JQX", "VRB", "ELV", "AC2", "ARI", "CAN", "MAP", "MMM", "BMA", "BIN", "BOT", "SAF",
    "ADJ", "FIT", "CSV", "RIG", "STA", "SES", "CR1", "CR2", "QUE", "EQU", "SAV"};
const Names kSuppressedEndings = {"XML", "AC2", "AC1", "ACF", "RHS", "SAF", "CSV", "AC3", "QBL", "HIS", "FUT", "OUT"};
// The results step's and the wrap-up's lists of fixed names as they were written out by hand
// (a name some of them deleted twice in one run is there twice).
const Names kSetupLeftovers = {"PMODEL.TFM", "KVPSCR.W1", "QB50RES.123"};
const Names kProtected = {"ZYKA.992", "PREFILT.003", "CURRENT.INP", "SUMMARY.RSQ"};
const Names kSuppressed = {
    "EQUATION.TXT", "STAT.HTM",     "SIPLIM.TXT",   "NUMBINT.TXT",  "SEED.SFA",     "RHSIDE.TXT",
    "REGLIM.TXT",   "PI.TXT",       "PASS2MOD.123", "FAST.DAT",     "IMPLICIT.MOD", "BOX-COX.TXT",
    "SUMMAPE.CSV",  "MAPE.DAT",     "ADJUSTED.TXT", "KVP.RPT",      "KVPA.RPT",     "MEM.TXT",
    "MEMOLD.TXT",   "STARTMOD.ORI", "MODIFIED.123", "VERBAL.TXT",   "CANWE.TXT",    "BREAKIN.TXT",
    "BREAKOUT.TXT", "QUICKF.MOD",   "FITTED.TXT",   "FITRESID.123", "DATAYOU.123",  "DATAYOU.601",
    "FITTED.TXT",   "FITTED.TXT",   "STARTMOD.ORI", "HISTFORE.TXT", "THETA.RPT",    "INTRVENT.HTM"};
const Names kMuted = {
    "KVP.RPT",     "KVPA.RPT",     "PARAMIN.TXT", "FAST.DST",     "SESAME.TXT", "ADJUSTED.TXT", "ADJUSTED.TXT",
    "QB50PRO.123", "EQUATION.TXT", "FOREMUL.TXT", "INTRVENT.HTM", "IRF.TXT",    "MODIFIED.123", "PI.TXT",
    "REGLIM.TXT",  "SESAME.TXT",   "SIM.FUM",     "SIPLIM.TXT",   "SUMMARY.RSQ", "SIM.PRO"};
const Names kResultsEnd = {"STARTMOD.123", "TEMP.KVP", "TEST.KVP", "TEST1.KVP", "ENGINE.KVP", "STARTMOD.999"};
const Names kDonedelFirst = {"ADJUSTED.XXX", "DATARET.601", "DATAYOU.601", "MOD.601", "BARRIER.TXT", "CARRIER.TXT"};
const Names kDonedelRest = {
    "DATARET.RET",  "QB5OPRO.XXX",  "TEMP1.KVP",    "TEMP.PKZ",     "STORE.PCH",    "DATARET.123", "QUICKF.MOD",
    "SPECIAL.XXX",  "STARTMOD.123", "FAST.ORI",     "MOD.602",      "PWSTUFF.KVP",  "DOPARCON.TXT", "TESTDAY.HTM",
    "STORERHS.123", "QB50PRO.HW",   "DETAILS.HW",   "FITRESID.HW",  "CANWE.XXX",    "CANWE.TXT",   "RECOVER.TXT",
    "TRIM.DAT",     "OLDINT.TXT",   "DATARET.MKF",  "QBEXLITE.KVP", "ALPHAIN.TXT",  "B33.KVP",     "DATAYOU.LED",
    "DATAYOU.THX",  "FITRESID.123", "PARAMCON.TXT", "RESIDACF.TXT", "SORT.001"};
const Names kDonedelStage = {"STAGE2.123", "TRIGGER.RPT", "DATAYOU.123"};
const Names kDonedelLate = {"TEST.KVP", "DTARRR.001", "SPY.123", "FAST.TMP"};
const Names kDonedelInterm = {"EQUATION.TXT", "VERBAL.TXT"};
const Names kPassdelFirst = {"SIMHIST.TXT", "RESIDACF.TXT"};
const Names kPassdelScratch = {"TEST.ZZZ", "TEMP.TXT"};
const Names kPassdelLast = {"BEGHIST.TXT", "ENDHIST.TXT", "WDD.OUT"};
const Names kPassdelNoaux = {"ASC.012", "HISTFORE.TXT", "FITTED.TXT"};
const Names kLiteWorkFiles = {"QBEXLITE.HIS", "QBEXLITE.FUT", "QBEXLITE.QBL"};
const Names kAdjustedCleared = {"MODIFIED.123", "MODIFIED.XXX", "MODIFIED.CLS"};

// The names once each, in order.
Names sorted(Names n) {
    std::sort(n.begin(), n.end());
    n.erase(std::unique(n.begin(), n.end()), n.end());
    return n;
}

// The call-start list of the series' files keeps its order exactly (the work files of earlier
// calls are pinned in order by the first pass's own test). Every other list is one run of
// deletions by name of files that do not depend on one another (no open, no audit line; the
// audit's own file only lets go of its unit), so only its names count: it follows the
// registry's order, and a name deleted twice in one run is deleted once.
TEST(CallFiles, EachCleanUpListHoldsTheNamesItRemovedBefore) {
    struct Case {
        const char* list;
        Names made;
        const Names& before;
        bool in_order;
    } cases[] = {
        {"INITEXT", names_of(INITEXT), kInitext, true},
        {"MUTEDEL_FILES", names_of(MUTEDEL_FILES), kMuteFiles, false},
        {"MUTEDEL_EXT", names_of(MUTEDEL_EXT), kMuteEndings, false},
        {"SUPPRESSED_SERIES", names_of(SUPPRESSED_SERIES), kSuppressedEndings, false},
        {"SETUP_LEFTOVERS", names_of(SETUP_LEFTOVERS), kSetupLeftovers, false},
        {"PROTECTED", names_of(PROTECTED), kProtected, true},
        {"SUPPRESSED", names_of(SUPPRESSED), kSuppressed, false},
        {"MUTED", names_of(MUTED), kMuted, false},
        {"RESULTS_END_FILES", names_of(RESULTS_END_FILES), kResultsEnd, false},
        {"DONEDEL_FIRST", names_of(DONEDEL_FIRST), kDonedelFirst, false},
        {"DONEDEL_REST", names_of(DONEDEL_REST), kDonedelRest, false},
        {"DONEDEL_STAGE", names_of(DONEDEL_STAGE), kDonedelStage, false},
        {"DONEDEL_LATE", names_of(DONEDEL_LATE), kDonedelLate, false},
        {"DONEDEL_INTERM", names_of(DONEDEL_INTERM), kDonedelInterm, false},
        {"PASSDEL_FIRST", names_of(PASSDEL_FIRST), kPassdelFirst, false},
        {"PASSDEL_SCRATCH", names_of(PASSDEL_SCRATCH), kPassdelScratch, false},
        {"PASSDEL_LAST", names_of(PASSDEL_LAST), kPassdelLast, false},
        {"PASSDEL_NOAUX", names_of(PASSDEL_NOAUX), kPassdelNoaux, false},
        {"LITE_WORK_FILES", names_of(LITE_WORK_FILES), kLiteWorkFiles, false},
        {"ADJUSTED_CLEARED", names_of(ADJUSTED_CLEARED), kAdjustedCleared, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        if (c.in_order)
            EXPECT_EQ(c.made, c.before);
        else
            EXPECT_EQ(sorted(c.made), sorted(c.before));
    }
}

// The MUTE switch passes over the series' ".CSV" file with PALUNEK and its ".SAV" file when
// "GORVINME.KVP" exists; it keeps no other file under any condition.
TEST(CallFiles, OnlyTheTwoFilesTheMuteSwitchSparesCarryConditions) {
    std::vector<std::pair<std::string_view, uint8_t>> kept;
    for (const CallFile& f : call_file::CALL_FILES)
        if (f.kept != 0) kept.emplace_back(f.name, f.kept);
    const std::vector<std::pair<std::string_view, uint8_t>> want = {{"SAV", call_file::KEPT_WITH_GORVINME},
                                                                    {"CSV", call_file::KEPT_WITH_PALUNEK}};
    EXPECT_EQ(kept, want);
}

// Every file is in the registry once, every entry is removed by some clean-up, and every
// name, with a stem before an ending, is a plain work-file name of at most 12 characters.
TEST(CallFiles, EveryFileIsRegisteredOnceUnderAPlainName) {
    std::set<std::pair<bool, std::string_view>> seen;
    for (const CallFile& f : call_file::CALL_FILES) {
        SCOPED_TRACE(std::string(f.name));
        EXPECT_TRUE(seen.insert({f.per_series, f.name}).second) << "registered twice";
        EXPECT_NE(f.removed, 0);
        const std::string name = f.per_series ? series_file_name("SALES", f.name) : std::string(f.name);
        EXPECT_TRUE(plain_file_name(name)) << name;
        EXPECT_LE(name.size(), 12u) << name;
    }
}

}  // namespace
}  // namespace qbx
