#include "records/switches.h"

#include <cstring>

#include "runtime/memory.h"

namespace qbx {

SwtabRecord SWTAB;
FArray<int32_t, NTRIGGER> ITRIGGER;
int32_t IDEBUG;
int32_t IENGIN;
int32_t NOPLTSCL;
FArray<double, MAXFOREMON> FOREMON;
int32_t NFOREMON;

namespace {

struct SwitchName {
    int32_t number;
    const char* name;
};

// Numbers missing here (145 among them) have no file. 81 and 147 share one file.
constexpr SwitchName kSwitchNames[] = {
    {1, "2SEASON.KVP"},
    {2, "ARRAY.API"},
    {4, "SNOOP.KVP"},
    {5, "BREAK.KVP"},
    {6, "ENGINE.GO"},
    {7, "ENGINE.KVP"},
    {8, "FORECONF.KVP"},
    {9, "KVP2SIP.KVP"},
    {10, "COUNTRY.KVP"},
    {11, "STARTMOD.123"},
    {12, "VEZEDI.KVP"},
    {13, "NOMGMT.KVP"},
    {14, "CLASSIC.KVP"},
    {15, "MUTE.KVP"},
    {16, "SIMSIMP.KVP"},
    {17, "AR2.KVP"},
    {18, "MINUS.KVP"},
    {19, "SPARSE.KVP"},
    {20, "NOMOD.KVP"},
    {21, "PMML.KVP"},
    {22, "NOCSV.KVP"},
    {23, "INTRVENT.KVP"},
    {24, "DEADCUST.KVP"},
    {25, "CONSTRAN.KVP"},
    {26, "AGG.KVP"},
    {27, "PALUNEK.KVP"},
    {28, "LOGICAL.KVP"},
    {29, "JUSTARMA.KVP"},
    {31, "CONVERGE.KVP"},
    {32, "MININT.KVP"},
    {33, "NOARIMA.KVP"},
    {34, "NOSTEPDN.KVP"},
    {35, "LIMITVAL.KVP"},
    {36, "NOFIXDAY.KVP"},
    {37, "STEPDOWN.KVP"},
    {38, "NOHOLWEK.KVP"},
    {39, "POSITIVE.KVP"},
    {40, "STEPUPDE.KVP"},
    {41, "STEPUPST.KVP"},
    {42, "NOMONFRI.KVP"},
    {43, "MINCOUNT.KVP"},
    {44, "NUMBFORE.KVP"},
    {45, "INTERP.KVP"},
    {46, "PUL2STEP.KVP"},
    {47, "SAVEMOD.KVP"},
    {48, "RETFIXED.KVP"},
    {49, "BOX-COX.KVP"},
    {50, "USEMOD.KVP"},
    {51, "ADJUSTED.KVP"},
    {52, "NOTREND.KVP"},
    {53, "NOAUX.KVP"},
    {54, "SATSUN.KVP"},
    {55, "INTEGER.KVP"},
    {56, "ALLOWMOD.KVP"},
    {57, "ALLIN.KVP"},
    {58, "PUL2SPUL.KVP"},
    {59, "UCM.KVP"},
    {60, "MAXLAG.KVP"},
    {61, "NOPULADJ.KVP"},
    {62, "CHOWPCT.KVP"},
    {63, "LOGICAL1.KVP"},
    {64, "NOSEASAR.KVP"},
    {65, "NOWEEKLY.KVP"},
    {66, "MAXLEAD.KVP"},
    {67, "NOINTERM.KVP"},
    {68, "NOPULSE.KVP"},
    {69, "WEEKPCT.KVP"},
    {70, "CROSSCOR.KVP"},
    {71, "NOCAUSAL.KVP"},
    {72, "MAKEALLI.KVP"},
    {73, "NOLEAD.KVP"},
    {74, "COPSNOOP.KVP"},
    {75, "ROBUST.KVP"},
    {76, "INVERT.KVP"},
    {77, "BUCKET.KVP"},
    {78, "SETLEVEL.KVP"},
    {79, "SETTREND.KVP"},
    {80, "NOSIM.KVP"},
    {81, "MAKENOTR.KVP"},
    {82, "NOCONSTA.KVP"},
    {83, "MAKERFIL.KVP"},
    {84, "USEDUM11.KVP"},
    {85, "SIG.KVP"},
    {86, "ECM.KVP"},
    {87, "SEED.KVP"},
    {88, "RETAINED.KVP"},
    {89, "CURRENT.INP"},
    {90, "USEACT.KVP"},
    {92, "NOFIXED.KVP"},
    {93, "MODELNOP.KVP"},
    {94, "NOMONDUM.KVP"},
    {95, "NOHOLDUM.KVP"},
    {96, "REMAIN.KVP"},
    {97, "NOINT.KVP"},
    {98, "PARGROUP.KVP"},
    {99, "NOTSAY.KVP"},
    {100, "GRANGER.KVP"},
    {101, "NOLEVEL.KVP"},
    {102, "NOPARCON.KVP"},
    {103, "NOVARCON.KVP"},
    {104, "USEDATE.KVP"},
    {105, "NODIF.KVP"},
    {106, "SAVELITE.KVP"},
    {107, "PVALHT.KVP"},
    {108, "MINSTEP.KVP"},
    {109, "POOL.KVP"},
    {110, "CLEANSED.KVP"},
    {111, "NOSEASP.KVP"},
    {112, "NODATE.KVP"},
    {113, "USEINTER.KVP"},
    {114, "EARLYOUT.KVP"},
    {115, "FORE-MON.KVP"},
    {116, "ZANTHORP.KVP"},
    {117, "NODAY.KVP"},
    {118, "SPECIFYM.KVP"},
    {119, "NOB2MEAN.KVP"},
    {120, "MAXLEVEL.KVP"},
    {121, "SMOOTHY.KVP"},
    {122, "YESPLOT.KVP"},
    {123, "NODROP.KVP"},
    {124, "PROB.KVP"},
    {125, "NORULE.KVP"},
    {126, "LASTPULS.KVP"},
    {127, "NUMBINT.KVP"},
    {128, "ROLLING.KVP"},
    {129, "STEPNUMB.KVP"},
    {130, "FAMILY.KVP"},
    {139, "USEARIMA.KVP"},
    {140, "MAKEX11.KVP"},
    {141, "NOINTEGR.KVP"},
    {142, "PARTWEEK.KVP"},
    {143, "USEMIN.KVP"},
    {144, "DISABLES.KVP"},
    {146, "NODYN.KVP"},
    {147, "MAKENOTR.KVP"},
    {148, "WEEKINMO.KVP"},
    {149, "SIMFORE.KVP"},
    {150, "MAXDEL.KVP"},
};

}  // namespace

void SwtabRecord::reset() {
    for (auto& n : NAME) n.blank();
    for (const auto& s : kSwitchNames) NAME(s.number) = s.name;
    register_array_name(NAME.data(), sizeof NAME, "SWTAB");
}

void reset_switch_state() {
    SWTAB.reset();
    ITRIGGER.fill(0);
    IDEBUG = 0;
    IENGIN = 0;
    NOPLTSCL = 0;
    zero_bytes(FOREMON.data(), sizeof FOREMON);
    NFOREMON = 0;
    register_array_name(ITRIGGER.data(), sizeof ITRIGGER, "ITRIGGER");
    register_array_name(FOREMON.data(), sizeof FOREMON, "FOREMON");
}

}  // namespace qbx
