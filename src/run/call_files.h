// The registry of the files a call writes and leaves in the working directory: each file once,
// by its fixed name or, for the files of the output series, by the ending that follows the
// series' name, with the clean-ups that remove it. The clean-up lists are made from it, in its
// order: the work files an earlier call left (first pass), the files an earlier run left for
// the output series (set-up), the end-of-pass deletions of the MUTE switch and the output
// series' files of the report suppression. A file the call newly writes is added here once,
// and every clean-up that must remove it does. (The results step's deletions by fixed name
// under "TWEXO.KVP" and the MUTE switch, some of them repeated, and the wrap-up's main list
// stay beside their steps.)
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
    uint8_t removed;        // the clean-ups that remove it (call_file::START ...)
    uint8_t kept;           // the conditions under which the MUTE switch passes it over
};

namespace call_file {

// The clean-ups that remove a file.
constexpr uint8_t START = 1;     // at the start of a call: a fixed name on the first pass, with
                                 // the work files of earlier calls; a file of the output series
                                 // at the set-up of every pass, unless the series' name begins
                                 // with "VEZEDI"
constexpr uint8_t MUTE = 2;      // at the end of every pass under the MUTE switch (not with the
                                 // debug flag); the output series' files by the short stem
constexpr uint8_t SUPPRESS = 4;  // by the report suppression of "TWEXO.KVP"

// The conditions under which the MUTE switch keeps a file it otherwise removes.
constexpr uint8_t KEPT_WITH_PALUNEK = 1;   // switch 27 (PALUNEK) is set
constexpr uint8_t KEPT_WITH_GORVINME = 2;  // "GORVINME.KVP" exists

constexpr CallFile series(std::string_view ending, uint8_t removed, uint8_t kept = 0) {
    return {ending, true, removed, kept};
}
constexpr CallFile fixed(std::string_view name, uint8_t removed, uint8_t kept = 0) {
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
    fixed("QB50PRO.123", START), fixed("QB50PRO1.123", START), fixed("QB50PRO2.123", START),
    fixed("QB50RPT.123", START), fixed("QBEXLITE.QBL", START), fixed("QBEXLITE.FUT", START),
    fixed("QBEXLITE.HIS", START), fixed("ACCFF.JPG", START), fixed("ACT.JPG", START), fixed("ACTFORE.JPG", START),
    fixed("ACTOUT.JPG", START), fixed("ACTRES.JPG", START), fixed("ADJUSTED.TXT", START),
    fixed("ADJUSTED.XXX", START), fixed("PREDOIT.TXT", START), fixed("FUTURE.VAL", START), fixed("TEMP.KVP", START),
    fixed("BREAKIN.TXT", START | MUTE), fixed("BYE.DPR", START), fixed("PREFILT.TXT", START),
    fixed("CONSTRA1.HTM", START), fixed("CONSTRA2.HTM", START), fixed("CURRENT.ASC", START),
    fixed("CURRENT.SCA", START), fixed("DOPARCON.TXT", START), fixed("SEASADJ.ASC", START),
    fixed("DETAIL1.HTM", START), fixed("DETAIL2.HTM", START), fixed("SPARSE.DPR", START),
    fixed("PARAMCON.TXT", START), fixed("DOTSAY.HTM", START), fixed("SIMPROB.TXT", START),
    fixed("CHANGVAR.RPT", START), fixed("ENGINE.RUN", START), fixed("EQUATION.TXT", START), fixed("ERR.001", START),
    fixed("FAST.BAD", START), fixed("FAST.SPA", START), fixed("ITSOVER.001", START), fixed("FINISHED.123", START),
    fixed("FITFORE.JPG", START), fixed("FORE.JPG", START), fixed("IDFBNDX.TXT", START),
    fixed("INTRVENT.HTM", START), fixed("KILLFREE.KVP", START), fixed("KITCHSNK.LST", START),
    fixed("QUORBEX.BAD", START), fixed("MATRIX.FBA", START), fixed("MODIFIED.123", START),
    fixed("MODIFIED.XXX", START), fixed("OUTCAST.123", START), fixed("OUTCAST.TXT", START),
    fixed("MATRIX.DAT", START), fixed("PASS2MOD.123", START), fixed("PASS2MOD.XXX", START),
    fixed("FORECAST.CSV", START), fixed("RES.JPG", START), fixed("RESIDACF.CSV", START), fixed("TEMP1.KVP", START),
    fixed("RHS.TXT", START), fixed("RHSIDE.TXT", START), fixed("SESAME.TXT", START), fixed("FOREMUL.TXT", START),
    fixed("SPECIAL.MOD", START), fixed("STAGE1.123", START), fixed("STAGE2.123", START), fixed("STAGE3.123", START),
    fixed("STAGE4.123", START), fixed("THETA.RPT", START), fixed("TIME.KVP", START), fixed("TIME.TXT", START),
    fixed("TWOWAY.TXT", START), fixed("ACTANDAD.TXT", START), fixed("VERBAL.TXT", START | MUTE),
    fixed("SEED.NEW", START), fixed("PARAMIR.TXT", START), fixed("RHSIDE.ADL", START), fixed("SIMULATE.MOD", START),
    fixed("REMODEL.KVP", START), fixed("TEMP001.PTH", START), fixed("TEMP002.PTH", START),
    fixed("TEMP003.PTH", START), fixed("STAT.HTM", START), fixed("EXCEPT.RPT", START), fixed("MODEL.TXT", START),
    fixed("FINALRHS.123", START), fixed("FINALRHS.TXT", START), fixed("SIM.ASC", START),
    fixed("RESIDACF.TXT", START), fixed("NAMECHK1.TXT", START), fixed("DETAILS.CLU", START),
    fixed("PSI.WGT", START), fixed("TELVA.RPT", START), fixed("WETHEFUG.TXT", START), fixed("DETAILS.BAD", START),
    fixed("DAY.TXT", START), fixed("NAMECHK2.TXT", START), fixed("FINDSEAS.HTM", START), fixed("FAST.001", START),
    fixed("DETAILS.MUT", START), fixed("FITRESID.123", START), fixed("TEMP.PKZ", START),
    fixed("TESTDAY.HTM", START), fixed("MYSTERY.ERR", START), fixed("PREAID.XXX", START),
    fixed("CHECK31.TXT", START), fixed("TRIM.DAT", START), fixed("ROBUST.TXT", START), fixed("CURRENT1.ASC", START),
    fixed("DATARET.DPR", START), fixed("DATAYOU.DPR", START), fixed("EXPLICIT.MOD", START),
    fixed("TEMP4.PTH", START), fixed("TEMP5.PTH", START), fixed("TEMP6.PTH", START), fixed("1.DAT", START),
    fixed("MODELOUT.ASC", START), fixed("TRIMMED.ASC", START), fixed("QUICKF.MOD", START), fixed("TEST.KVP", START),
    fixed("FIRST.ASC", START), fixed("NUMBINT.TXT", START), fixed("BOX-COX.TXT", START),
    fixed("CROSSCOR.TXT", START), fixed("MODELNOP.ASC", START), fixed("BEGHIST.TXT", START),
    fixed("DATAYOU.123", START), fixed("DATARET.123", START), fixed("KVPSCR.W1", START), fixed("KVPSCR.W2", START),
    fixed("PWSTUFF.KVP", START), fixed("BREAKOUT.TXT", START | MUTE), fixed("LASTOPEN.123", START),
    fixed("STARTMOD.999", START), fixed("DATARET.RET", START), fixed("DAILYSUM.24U", START),
    fixed("DAILYSUM.48U", START), fixed("DAILYSUM.24C", START), fixed("DAILYSUM.48C", START),
    fixed("FITTED.TXT", START | MUTE), fixed("FAST.DAT", START), fixed("MIX1.TXT", START), fixed("MIX2.TXT", START),
    fixed("MOD.601", START), fixed("MOD.602", START), fixed("DATARET.801", START), fixed("DATARET.802", START),
    fixed("DATARET.803", START), fixed("DATAYOU.801", START), fixed("DATAYOU.802", START),
    fixed("DATAYOU.803", START), fixed("CANWE.TXT", START), fixed("CANWE.XXX", START), fixed("RECOVER.TXT", START),
    fixed("GROUPT.XXX", START), fixed("OUTCAST.XXX", START), fixed("SHORTMOD.TXT", START),
    fixed("SIMFORE.TXT", START), fixed("DETAILS.HW", START), fixed("QB50PRO.HW", START),
    fixed("FITRESID.HW", START), fixed("SORT.001", START), fixed("TESTCON.TXT", START | MUTE),
    fixed("SIMULATE.RPT", START), fixed("ADJUSTED.CLS", START), fixed("MODIFIED.CLS", START),
    fixed("ENDHIST.TXT", START), fixed("FAST.444", START), fixed("FAST.555", START), fixed("REGLIM.TXT", START),
    fixed("BEGIN.TXT", START | MUTE), fixed("TMP.MAT", START), fixed("12345678.123", START),
    fixed("MODEL.DAT", START), fixed("SPARSE.TXT", START), fixed("ENGINE.DEF", START), fixed("KVP.RPT", START),
    fixed("KVPA.RPT", START), fixed("PMMLDAT.TXT", START | MUTE), fixed("PMMLMOD.TXT", START | MUTE),
    fixed("HISTFORE.TXT", START | MUTE), fixed("STORE.PCH", START | MUTE), fixed("TOVALD.HTM", START),
    fixed("SIMHIST.TXT", START), fixed("TEMP.TXT", START), fixed("SIG.TXT", START), fixed("DATAIN", START),
    fixed("XTSESTIM", START), fixed("WDD.OUT", START), fixed("PI.WGT", START), fixed("NOPEN.001", START),
    fixed("NOPEN.002", START), fixed("SPECIAL.MDL", START), fixed("CANWE.CSV", START), fixed("EQUATION.CSV", START),
    fixed("FITTED.CSV", START), fixed("LARGENG.MAP", START), fixed("CRITIQU1.CSV", START),
    fixed("CRITIQU2.CSV", START), fixed("NOINT.TXT", START), fixed("BOOK.TXT", START), fixed("MINUS.TXT", START),
    fixed("ECM.TXT", START), fixed("DATARET.601", START), fixed("DATAYOU.601", START), fixed("SIPLIM.TXT", START),
    fixed("RECOVERY.ASC", START), fixed("RECOVERY.TMP", START),
    // Fixed names the MUTE switch removes that no other clean-up does.
    fixed("ASC.012", MUTE), fixed("DIRINFO.TXT", MUTE),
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
template <bool PER_SERIES, uint8_t BY>
constexpr bool removed_by(const CallFile& f) {
    return f.per_series == PER_SERIES && (f.removed & BY) != 0;
}

// The files of that kind that the clean-up BY removes, in the registry's order.
template <bool PER_SERIES, uint8_t BY>
constexpr auto files_removed_by() {
    std::array<CallFile, count_of(removed_by<PER_SERIES, BY>)> out{};
    std::size_t i = 0;
    for (const CallFile& f : CALL_FILES)
        if (removed_by<PER_SERIES, BY>(f)) out[i++] = f;
    return out;
}

// Their names (or endings) alone.
template <bool PER_SERIES, uint8_t BY>
constexpr auto names_removed_by() {
    constexpr auto files = files_removed_by<PER_SERIES, BY>();
    std::array<std::string_view, files.size()> out{};
    for (std::size_t i = 0; i < files.size(); ++i) out[i] = files[i].name;
    return out;
}

}  // namespace call_file

}  // namespace qbx
