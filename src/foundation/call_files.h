// The registry of the files a call writes and leaves in the working directory: each file once,
// by its fixed name or, for the files of the output series, by the ending that follows the
// series' name, with the clean-ups that remove it. Every clean-up list of names is made from
// it, in its order: the work files an earlier call left (first pass), the files an earlier run
// left for the output series (set-up), the end-of-pass deletions of the MUTE switch, the
// results step's deletions (the set-up's leftovers, the lite model's work files, the files
// "QUILDERN.KVP" protects, the report suppression of "TWEXO.KVP", the MUTE switch's echoes,
// the files gone after the wrap-up), the wrap-up's main list in its runs, its deletions at
// every pass and those of the NOAUX switch, and the adjusted-values files cleared before they
// are written. A file the call newly writes is added here once, and every clean-up that must
// remove it does; scripts/check-cleanup-lists fails on a list of registered names written
// anywhere else, as an array or one deletion after another. (Single deletions under a
// condition of their own, or of a file about to be written afresh, stay beside their steps.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qbx {

// One file of the registry.
struct CallFile {
    std::string_view name;  // the fixed name, or the ending of a file of the output series
    bool per_series;        // named "<stem>.<name>" after the output series (a short ending such
                            // as "DA" or "M" gives a name with nothing after it)
    uint32_t removed;       // the clean-ups that remove it (call_file::START ...)
    uint8_t kept;           // the conditions under which the MUTE switch passes it over
};

namespace call_file {

// The clean-ups that remove a file.
constexpr uint32_t START = 1;     // at the start of a call: a fixed name on the first pass, with
                                  // the work files of earlier calls; a file of the output series
                                  // at the set-up of every pass, unless the series' name begins
                                  // with "VEZEDI"
constexpr uint32_t MUTE = 2;      // at the end of every pass under the MUTE switch (not with the
                                  // debug flag); the output series' files by the short stem
constexpr uint32_t SUPPRESS = 4;  // by the report suppression of "TWEXO.KVP"
constexpr uint32_t PROTECT = 8;   // by the results step unless "QUILDERN.KVP" exists
constexpr uint32_t MUTE_RESULTS = 16;  // by the results step under the MUTE switch: its echoes,
                                       // audits and report files
// The wrap-up's main list (not with the debug flag), in four runs between the steps that
// close the scratch file, the rewind file and delete the work files "PWnnn.123".
constexpr uint32_t WRAP_FIRST = 32;    // before the scratch file "KVPSCR.W1" goes
constexpr uint32_t WRAP_REST = 64;     // before the rewind file goes
constexpr uint32_t WRAP_STAGE = 128;   // before the work files "PWnnn.123"
constexpr uint32_t WRAP_LATE = 256;    // last, after the final model's own deletion
constexpr uint32_t SETUP_LEFTOVER = 512;  // by the results step: the set-up's work files the
                                          // host must not see
constexpr uint32_t RESULTS_END = 1024;    // after the wrap-up at the normal end of a pass
// The wrap-up's deletions at every pass (with the debug flag too), in four runs.
constexpr uint32_t PASS_FIRST = 2048;    // first, before the main list
constexpr uint32_t PASS_SCRATCH = 4096;  // after the pooled table, the cleansed file and the
                                         // group copy
constexpr uint32_t PASS_LAST = 8192;     // after the output series' model file
constexpr uint32_t PASS_NOAUX = 16384;   // then, under the NOAUX switch
constexpr uint32_t WRAP_INTERM = 32768;  // on the intermittent-demand road, before the main
                                         // list's first run (not with the debug flag)
constexpr uint32_t LITE = 65536;         // by the results step outside run modes 2 and 3: the
                                         // lite model's work files, copied or not
constexpr uint32_t ADJUSTED_START = 131072;  // before the adjusted values are written afresh

// The conditions under which the MUTE switch keeps a file it otherwise removes.
constexpr uint8_t KEPT_WITH_PALUNEK = 1;   // switch 27 (PALUNEK) is set
constexpr uint8_t KEPT_WITH_GORVINME = 2;  // "GORVINME.KVP" exists

constexpr CallFile series(std::string_view ending, uint32_t removed, uint8_t kept = 0) {
    return {ending, true, removed, kept};
}
constexpr CallFile fixed(std::string_view name, uint32_t removed, uint8_t kept = 0) {
    return {name, false, removed, kept};
}

inline constexpr CallFile CALL_FILES[] = {
    // The files of the output series. The stored model "<stem>.MOD" is not here: a model the
    // host keeps survives every clean-up of this registry.
    series("INT", START | MUTE), series("ASK", START | MUTE), series("PTH", START | MUTE),
    series("LIN", START | MUTE), series("INF", START | MUTE), series("MAG", START), series("SOR", START),
    series("HWM", START | MUTE), series("LED", START | MUTE), series("HIS", START | SUPPRESS),
    series("FUT", START | SUPPRESS), series("GRP", START | MUTE), series("GRH", START | MUTE),
    series("NAS", START | MUTE), series("DA", START | MUTE), series("000", START | MUTE),
    series("NOK", START | MUTE), series("TRN", START | MUTE), series("VVV", START), series("PRE", START | MUTE),
    series("M", START | MUTE), series("001", START | MUTE), series("002", START | MUTE),
    series("003", START | MUTE), series("005", START | MUTE), series("006", START | MUTE),
    series("007", START | MUTE), series("008", START | MUTE), series("009", START | MUTE),
    series("010", START | MUTE), series("011", START | MUTE), series("012", START | MUTE),
    series("LIZ", START | MUTE), series("QBL", START | SUPPRESS), series("B01", START | MUTE),
    series("B02", START | MUTE), series("B03", START | MUTE), series("FUM", START), series("CAR", START | MUTE),
    series("EQU", START | MUTE), series("VRB", START | MUTE), series("TXT", START | MUTE),
    series("SNP", START | MUTE), series("ELA", START), series("PAR", START | MUTE), series("RRR", START | MUTE),
    series("ACF", START | MUTE | SUPPRESS), series("ROP", START | MUTE), series("ERR", START | MUTE),
    series("JQX", START | MUTE), series("ELV", START | MUTE), series("AC1", START | SUPPRESS),
    series("AC2", START | MUTE | SUPPRESS), series("CAN", START | MUTE), series("ORP", START),
    series("MAP", START | MUTE), series("MMM", START | MUTE), series("BMA", START | MUTE),
    series("BIN", START | MUTE), series("BOT", START | MUTE), series("SAF", START | MUTE | SUPPRESS),
    series("ADJ", START | MUTE), series("FIT", START | MUTE), series("RIG", START | MUTE),
    series("STA", START | MUTE), series("SES", START | MUTE), series("PCH", START), series("ARI", START | MUTE),
    series("PMD", START), series("PMM", START), series("XML", START | SUPPRESS),
    series("SAV", START | MUTE, KEPT_WITH_GORVINME), series("CSV", START | MUTE | SUPPRESS, KEPT_WITH_PALUNEK),
    series("CR1", START | MUTE), series("CR2", START | MUTE), series("RES", START), series("EEE", START),
    series("AC3", START | SUPPRESS), series("ASD", START),
    // The combined table, the right-hand-side report, the sorted pulses, the plain-summary
    // files and the delivered values of the per-series file set are written under these
    // endings too, and a call that does not rewrite one of them (no interventions, a log model,
    // no "SWISS.KVP") must not leave the one of an earlier call behind.
    series("TRA", START | MUTE), series("RHS", START | MUTE | SUPPRESS), series("OUT", START | SUPPRESS),
    series("004", START), series("A", START),
    // Endings the MUTE switch removes that no other clean-up does.
    series("TSF", MUTE), series("RPT", MUTE), series("QBX", MUTE), series("QUE", MUTE),

    // Fixed names: the work files of earlier calls, in the order the first pass deletes them.
    fixed("QB50PRO.123", START | MUTE_RESULTS), fixed("QB50PRO1.123", START), fixed("QB50PRO2.123", START),
    fixed("QB50RPT.123", START), fixed("QBEXLITE.QBL", START | LITE), fixed("QBEXLITE.FUT", START | LITE),
    fixed("QBEXLITE.HIS", START | LITE), fixed("ACCFF.JPG", START), fixed("ACT.JPG", START), fixed("ACTFORE.JPG", START),
    fixed("ACTOUT.JPG", START), fixed("ACTRES.JPG", START), fixed("ADJUSTED.TXT", START | SUPPRESS | MUTE_RESULTS),
    fixed("ADJUSTED.XXX", START | WRAP_FIRST), fixed("PREDOIT.TXT", START), fixed("FUTURE.VAL", START), fixed("TEMP.KVP", START | RESULTS_END),
    fixed("BREAKIN.TXT", START | MUTE | SUPPRESS), fixed("BYE.DPR", START), fixed("PREFILT.TXT", START),
    fixed("CONSTRA1.HTM", START), fixed("CONSTRA2.HTM", START), fixed("CURRENT.ASC", START),
    fixed("CURRENT.SCA", START), fixed("DOPARCON.TXT", START | WRAP_REST), fixed("SEASADJ.ASC", START),
    fixed("DETAIL1.HTM", START), fixed("DETAIL2.HTM", START), fixed("SPARSE.DPR", START),
    fixed("PARAMCON.TXT", START | WRAP_REST), fixed("DOTSAY.HTM", START), fixed("SIMPROB.TXT", START),
    fixed("CHANGVAR.RPT", START), fixed("ENGINE.RUN", START), fixed("EQUATION.TXT", START | SUPPRESS | MUTE_RESULTS | WRAP_INTERM), fixed("ERR.001", START),
    fixed("FAST.BAD", START), fixed("FAST.SPA", START), fixed("ITSOVER.001", START), fixed("FINISHED.123", START),
    fixed("FITFORE.JPG", START), fixed("FORE.JPG", START), fixed("IDFBNDX.TXT", START),
    fixed("INTRVENT.HTM", START | SUPPRESS | MUTE_RESULTS), fixed("KILLFREE.KVP", START), fixed("KITCHSNK.LST", START),
    fixed("QUORBEX.BAD", START), fixed("MATRIX.FBA", START), fixed("MODIFIED.123", START | SUPPRESS | MUTE_RESULTS | ADJUSTED_START),
    fixed("MODIFIED.XXX", START | ADJUSTED_START), fixed("OUTCAST.123", START), fixed("OUTCAST.TXT", START),
    fixed("MATRIX.DAT", START), fixed("PASS2MOD.123", START | SUPPRESS), fixed("PASS2MOD.XXX", START),
    fixed("FORECAST.CSV", START), fixed("RES.JPG", START), fixed("RESIDACF.CSV", START), fixed("TEMP1.KVP", START | WRAP_REST),
    fixed("RHS.TXT", START), fixed("RHSIDE.TXT", START | SUPPRESS), fixed("SESAME.TXT", START | MUTE_RESULTS), fixed("FOREMUL.TXT", START | MUTE_RESULTS),
    fixed("SPECIAL.MOD", START), fixed("STAGE1.123", START), fixed("STAGE2.123", START | WRAP_STAGE), fixed("STAGE3.123", START),
    fixed("STAGE4.123", START), fixed("THETA.RPT", START | SUPPRESS), fixed("TIME.KVP", START), fixed("TIME.TXT", START),
    fixed("TWOWAY.TXT", START), fixed("ACTANDAD.TXT", START), fixed("VERBAL.TXT", START | MUTE | SUPPRESS | WRAP_INTERM),
    fixed("SEED.NEW", START), fixed("PARAMIR.TXT", START), fixed("RHSIDE.ADL", START), fixed("SIMULATE.MOD", START),
    fixed("REMODEL.KVP", START), fixed("TEMP001.PTH", START), fixed("TEMP002.PTH", START),
    fixed("TEMP003.PTH", START), fixed("STAT.HTM", START | SUPPRESS), fixed("EXCEPT.RPT", START), fixed("MODEL.TXT", START),
    fixed("FINALRHS.123", START), fixed("FINALRHS.TXT", START), fixed("SIM.ASC", START),
    fixed("RESIDACF.TXT", START | WRAP_REST | PASS_FIRST), fixed("NAMECHK1.TXT", START), fixed("DETAILS.CLU", START),
    fixed("PSI.WGT", START), fixed("TELVA.RPT", START), fixed("WETHEFUG.TXT", START), fixed("DETAILS.BAD", START),
    fixed("DAY.TXT", START), fixed("NAMECHK2.TXT", START), fixed("FINDSEAS.HTM", START), fixed("FAST.001", START),
    fixed("DETAILS.MUT", START), fixed("FITRESID.123", START | SUPPRESS | WRAP_REST), fixed("TEMP.PKZ", START | WRAP_REST),
    fixed("TESTDAY.HTM", START | WRAP_REST), fixed("MYSTERY.ERR", START), fixed("PREAID.XXX", START),
    fixed("CHECK31.TXT", START), fixed("TRIM.DAT", START | WRAP_REST), fixed("ROBUST.TXT", START), fixed("CURRENT1.ASC", START),
    fixed("DATARET.DPR", START), fixed("DATAYOU.DPR", START), fixed("EXPLICIT.MOD", START),
    fixed("TEMP4.PTH", START), fixed("TEMP5.PTH", START), fixed("TEMP6.PTH", START), fixed("1.DAT", START),
    fixed("MODELOUT.ASC", START), fixed("TRIMMED.ASC", START), fixed("QUICKF.MOD", START | SUPPRESS | WRAP_REST), fixed("TEST.KVP", START | WRAP_LATE | RESULTS_END),
    fixed("FIRST.ASC", START), fixed("NUMBINT.TXT", START | SUPPRESS), fixed("BOX-COX.TXT", START | SUPPRESS),
    fixed("CROSSCOR.TXT", START), fixed("MODELNOP.ASC", START), fixed("BEGHIST.TXT", START | PASS_LAST),
    fixed("DATAYOU.123", START | SUPPRESS | WRAP_STAGE), fixed("DATARET.123", START | WRAP_REST), fixed("KVPSCR.W1", START | SETUP_LEFTOVER), fixed("KVPSCR.W2", START),
    fixed("PWSTUFF.KVP", START | WRAP_REST), fixed("BREAKOUT.TXT", START | MUTE | SUPPRESS), fixed("LASTOPEN.123", START),
    fixed("STARTMOD.999", START | RESULTS_END), fixed("DATARET.RET", START | WRAP_REST), fixed("DAILYSUM.24U", START),
    fixed("DAILYSUM.48U", START), fixed("DAILYSUM.24C", START), fixed("DAILYSUM.48C", START),
    fixed("FITTED.TXT", START | MUTE | SUPPRESS | PASS_NOAUX), fixed("FAST.DAT", START | SUPPRESS), fixed("MIX1.TXT", START), fixed("MIX2.TXT", START),
    fixed("MOD.601", START | WRAP_FIRST), fixed("MOD.602", START | WRAP_REST), fixed("DATARET.801", START), fixed("DATARET.802", START),
    fixed("DATARET.803", START), fixed("DATAYOU.801", START), fixed("DATAYOU.802", START),
    fixed("DATAYOU.803", START), fixed("CANWE.TXT", START | SUPPRESS | WRAP_REST), fixed("CANWE.XXX", START | WRAP_REST), fixed("RECOVER.TXT", START | WRAP_REST),
    fixed("GROUPT.XXX", START), fixed("OUTCAST.XXX", START), fixed("SHORTMOD.TXT", START),
    fixed("SIMFORE.TXT", START), fixed("DETAILS.HW", START | WRAP_REST), fixed("QB50PRO.HW", START | WRAP_REST),
    fixed("FITRESID.HW", START | WRAP_REST), fixed("SORT.001", START | WRAP_REST), fixed("TESTCON.TXT", START | MUTE),
    fixed("SIMULATE.RPT", START), fixed("ADJUSTED.CLS", START), fixed("MODIFIED.CLS", START | ADJUSTED_START),
    fixed("ENDHIST.TXT", START | PASS_LAST), fixed("FAST.444", START), fixed("FAST.555", START), fixed("REGLIM.TXT", START | SUPPRESS | MUTE_RESULTS),
    fixed("BEGIN.TXT", START | MUTE), fixed("TMP.MAT", START), fixed("12345678.123", START),
    fixed("MODEL.DAT", START), fixed("SPARSE.TXT", START), fixed("ENGINE.DEF", START), fixed("KVP.RPT", START | SUPPRESS | MUTE_RESULTS),
    fixed("KVPA.RPT", START | SUPPRESS | MUTE_RESULTS), fixed("PMMLDAT.TXT", START | MUTE), fixed("PMMLMOD.TXT", START | MUTE),
    fixed("HISTFORE.TXT", START | MUTE | SUPPRESS | PASS_NOAUX), fixed("STORE.PCH", START | MUTE | WRAP_REST), fixed("TOVALD.HTM", START),
    fixed("SIMHIST.TXT", START | PASS_FIRST), fixed("TEMP.TXT", START | PASS_SCRATCH), fixed("SIG.TXT", START), fixed("DATAIN", START),
    fixed("XTSESTIM", START), fixed("WDD.OUT", START | PASS_LAST), fixed("PI.WGT", START), fixed("NOPEN.001", START),
    fixed("NOPEN.002", START), fixed("SPECIAL.MDL", START), fixed("CANWE.CSV", START), fixed("EQUATION.CSV", START),
    fixed("FITTED.CSV", START), fixed("LARGENG.MAP", START), fixed("CRITIQU1.CSV", START),
    fixed("CRITIQU2.CSV", START), fixed("NOINT.TXT", START), fixed("BOOK.TXT", START), fixed("MINUS.TXT", START),
    fixed("ECM.TXT", START), fixed("DATARET.601", START | WRAP_FIRST), fixed("DATAYOU.601", START | SUPPRESS | WRAP_FIRST), fixed("SIPLIM.TXT", START | SUPPRESS | MUTE_RESULTS),
    fixed("RECOVERY.ASC", START), fixed("RECOVERY.TMP", START),
    // Fixed names the MUTE switch removes that no other clean-up does.
    fixed("ASC.012", MUTE | PASS_NOAUX), fixed("DIRINFO.TXT", MUTE),
    // Fixed names only the results step and the wrap-up remove.
    fixed("ZYKA.992", PROTECT), fixed("PREFILT.003", PROTECT), fixed("CURRENT.INP", PROTECT),
    fixed("SUMMARY.RSQ", PROTECT | MUTE_RESULTS), fixed("SEED.SFA", SUPPRESS),
    fixed("PI.TXT", SUPPRESS | MUTE_RESULTS), fixed("IMPLICIT.MOD", SUPPRESS), fixed("SUMMAPE.CSV", SUPPRESS),
    fixed("MAPE.DAT", SUPPRESS), fixed("MEM.TXT", SUPPRESS), fixed("MEMOLD.TXT", SUPPRESS),
    fixed("STARTMOD.ORI", SUPPRESS), fixed("PARAMIN.TXT", MUTE_RESULTS), fixed("FAST.DST", MUTE_RESULTS),
    fixed("IRF.TXT", MUTE_RESULTS), fixed("SIM.FUM", MUTE_RESULTS), fixed("SIM.PRO", MUTE_RESULTS),
    fixed("BARRIER.TXT", WRAP_FIRST), fixed("CARRIER.TXT", WRAP_FIRST), fixed("QB5OPRO.XXX", WRAP_REST),
    fixed("SPECIAL.XXX", WRAP_REST), fixed("STARTMOD.123", WRAP_REST | RESULTS_END), fixed("FAST.ORI", WRAP_REST),
    fixed("STORERHS.123", WRAP_REST), fixed("OLDINT.TXT", WRAP_REST), fixed("DATARET.MKF", WRAP_REST),
    fixed("QBEXLITE.KVP", WRAP_REST), fixed("ALPHAIN.TXT", WRAP_REST), fixed("B33.KVP", WRAP_REST),
    fixed("DATAYOU.LED", WRAP_REST), fixed("DATAYOU.THX", WRAP_REST), fixed("TRIGGER.RPT", WRAP_STAGE),
    fixed("DTARRR.001", WRAP_LATE), fixed("SPY.123", WRAP_LATE), fixed("FAST.TMP", WRAP_LATE),
    fixed("PMODEL.TFM", SETUP_LEFTOVER), fixed("QB50RES.123", SETUP_LEFTOVER), fixed("TEST1.KVP", RESULTS_END),
    fixed("ENGINE.KVP", RESULTS_END), fixed("TEST.ZZZ", PASS_SCRATCH),
};

// The number of files of the registry that CHOSEN picks out.
template <typename Chosen>
constexpr std::size_t count_of(Chosen chosen) {
    std::size_t n = 0;
    for (const CallFile& f : CALL_FILES)
        if (chosen(f)) ++n;
    return n;
}

// Whether F is of the kind PER_SERIES (a file of the output series, or a fixed name) and the
// clean-up BY removes it.
template <bool PER_SERIES, uint32_t BY>
constexpr bool removed_by(const CallFile& f) {
    return f.per_series == PER_SERIES && (f.removed & BY) != 0;
}

// The files of that kind that the clean-up BY removes, in the registry's order.
template <bool PER_SERIES, uint32_t BY>
constexpr auto files_removed_by() {
    std::array<CallFile, count_of(removed_by<PER_SERIES, BY>)> out{};
    std::size_t i = 0;
    for (const CallFile& f : CALL_FILES)
        if (removed_by<PER_SERIES, BY>(f)) out[i++] = f;
    return out;
}

// Their names (or endings) alone.
template <bool PER_SERIES, uint32_t BY>
constexpr auto names_removed_by() {
    constexpr auto files = files_removed_by<PER_SERIES, BY>();
    std::array<std::string_view, files.size()> out{};
    for (std::size_t i = 0; i < files.size(); ++i) out[i] = files[i].name;
    return out;
}

}  // namespace call_file

}  // namespace qbx
