#include "revision/structure_deletion.h"

#include <string_view>

#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Start values of the autoregressive factor of order 2 that replaces two lag-1 factors.
constexpr double MERGED_AR1 = single(0.3f);
constexpr double MERGED_AR2 = single(0.4f);

void log_refusal(int32_t kind, int32_t ipoly, int32_t ipar, int32_t iser) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(A,4I6)", {" MSDELM: NO SUCH COEFFICIENT, NOTHING DELETED", kind, ipoly, ipar, iser});
}

bool debugging() { return IDEBUG == 1 && io_connected(RPTPAGE.IREPU); }

void debug_text(std::string_view text) { uwrite(RPTPAGE.IREPU, "(A)", {text}); }

// An 80-column progress line: TEXT with VALUE written "(I5)" into columns C0..C0+4.
void debug_count(std::string_view text, long c0, int32_t value) {
    FChar<80> line;
    line = text;
    write_internal(line.sub(c0, c0 + 4), "(I5)", {value});
    debug_text(line.str());
}

// The counts and the coefficient list as they stand; TAG "B" before the deletion, "E" after.
void debug_state(char tag, FVec<const int32_t> NF, FVec<const int32_t> NPF, int32_t nfac, int32_t total,
                 FVec<const int32_t> LAG, FVec<const double> PAR, FVec<const double> SE) {
    const std::string_view t(&tag, 1);
    FChar<80> line;
    line = t;
    line.sub(2, 80) = "TOTAL NUMBER OF IM_NF=         ";
    write_internal(line.sub(24, 33), "(2I5)", {NF(1), NF(2)});
    debug_text(line.str());
    line.sub(2, 80) = "TOTAL NUMBER OF POYLYNOMIALS=         ";
    write_internal(line.sub(31, 35), "(I5)", {nfac});
    debug_text(line.str());
    line.sub(2, 80) = "TOTAL NUMBER OF COEFFICIENTS=         ";
    write_internal(line.sub(31, 35), "(I5)", {total});
    debug_text(line.str());
    line.sub(2, 80) = "TOTAL NUMBER OF IM_NPF=         ";
    for (int32_t f = 1; f <= nfac; ++f) write_internal(line.sub(25 + 5 * (f - 1), 29 + 5 * (f - 1)), "(I5)", {NPF(f)});
    debug_text(line.str());
    for (int32_t j = 1; j <= total; ++j) uwrite(RPTPAGE.IREPU, "(3X,2I5,2G16.7)", {j, LAG(j), PAR(j), SE(j)});
}

// Removes the coefficient at position P of a list of TOTAL: the later ones move up one place
// with their lags and standard errors; the old last place keeps its stale value.
void remove_at(int32_t p, int32_t total, FVec<int32_t> LAG, FVec<double> PAR, FVec<double> SE) {
    for (int32_t j = p + 1; j <= total; ++j) {
        PAR(j - 1) = PAR(j);
        LAG(j - 1) = LAG(j);
        SE(j - 1) = SE(j);
    }
}

}  // namespace

void MSDELM(int32_t KIND, int32_t IPOLY, int32_t IPAR, FVec<int32_t> NF, int32_t ICALL, FVec<double> SE,
            FVec<int32_t> NPF, FVec<int32_t> LAG, FVec<double> PAR, int32_t ISER, int32_t) {
    Trace t("MSDELM", 7, 8, "(I2)", {ICALL});
    const int32_t ipar = IPAR == 0 ? 1 : IPAR;

    // The factors the slices show: all of the series' factors, less those before the view.
    const int32_t skipped = NPF.size() < MAXFAC ? static_cast<int32_t>(MAXFAC - NPF.size()) : 0;
    bool sound = NF.size() >= 2 && NF(1) >= 0 && NF(2) >= 0 && NF(1) + NF(2) <= MAXFAC;
    const int32_t nfac = sound ? NF(1) + NF(2) - skipped : 0;
    sound = sound && nfac >= 0 && nfac <= NPF.size();
    int32_t total = 0, first = 1;
    for (int32_t f = 1; sound && f <= nfac; ++f) {
        sound = NPF(f) >= 0 && NPF(f) <= MAXNP;
        if (!sound) break;
        if (f < IPOLY) first += NPF(f);
        total += NPF(f);
    }
    sound = sound && total <= PAR.size() && total <= LAG.size() && total <= SE.size();
    sound = sound && (KIND == msdelm_kind::COEFFICIENT || KIND == msdelm_kind::FACTOR) && IPOLY >= 1 && IPOLY <= nfac;
    const int32_t count = sound ? NPF(IPOLY) : 0;
    const bool inside = ipar >= first && ipar < first + count;
    if (!sound || (KIND == msdelm_kind::COEFFICIENT && !inside) ||
        (KIND == msdelm_kind::FACTOR && count > 0 && !inside)) {
        log_refusal(KIND, IPOLY, IPAR, ISER);
        return;
    }

    const bool debug = debugging();
    if (debug) {
        debug_text(" STEPDOWN (NECESSITY TESTING) IN PROGRESS");
        uwrite(RPTPAGE.IREPU, "(A,6I6)", {" IN MSDELM LOOK ", KIND, IPOLY, IPAR, ICALL, ISER, skipped});
        FChar<80> line;
        line = " TYPE OF DELETION:            ISER:      ";
        line.sub(19, 26) = KIND == msdelm_kind::COEFFICIENT ? " PARTIAL" : " TOTAL  ";
        write_internal(line.sub(36, 40), "(I5)", {ISER});
        debug_text(line.str());
        line = "*POLY #:      PARAMETER #:         ";
        write_internal(line.sub(9, 13), "(I5)", {IPOLY});
        write_internal(line.sub(28, 32), "(I5)", {ipar});
        debug_text(line.str());
        debug_state('B', NF, NPF, nfac, total, LAG, PAR, SE);
    }

    if (KIND == msdelm_kind::COEFFICIENT) {
        if (debug) debug_text(" PARTIAL DELETION ");
        NPF(IPOLY) -= 1;
        remove_at(ipar, total, LAG, PAR, SE);
        total -= 1;
    } else {
        if (debug) {
            debug_text(" TOTAL DELETION OF A POLYNOMIAL");
            debug_text(IPOLY < nfac ? " WORKING ON INTERM POLYNOMIAL" : " WORKING ON  LAST POLYNOMIAL");
        }
        // The factor leaves with every coefficient it holds, so that the list keeps exactly
        // the coefficients of the factors counted.
        for (int32_t c = count; c >= 1; --c) {
            remove_at(first, total, LAG, PAR, SE);
            total -= 1;
        }
        if (IPOLY + skipped <= NF(1))
            NF(1) -= 1;
        else
            NF(2) -= 1;
        for (int32_t f = IPOLY + 1; f <= nfac; ++f) NPF(f - 1) = NPF(f);
    }

    // Two autoregressive factors of one lag-1 coefficient each left on the output series: one
    // factor of order 2 with fresh start values.
    if (ISER == DATSET.NSERIE && skipped == 0 && total > 0 && NF(1) == 2 && NF(2) == 0 && NPF(1) == 1 &&
        NPF(2) == 1 && LAG(1) == 1 && LAG(2) == 1) {
        NF(1) = 1;
        NPF(1) = 2;
        LAG(2) = 2;
        PAR(1) = MERGED_AR1;
        PAR(2) = MERGED_AR2;
    }

    if (debug) {
        FChar<80> line;
        line = " ORIGINAL PAR #=        MODIFIED PARAMETR #= ";
        write_internal(line.sub(17, 21), "(I5)", {ipar});
        write_internal(line.sub(46, 50), "(I5)", {total});
        debug_text(line.str());
        debug_state('E', NF, NPF, NF(1) + NF(2) - skipped, total, LAG, PAR, SE);
        debug_count("ETOTAL NUMBER OF PARAMETERS:         ", 30, total);
    }
}

}  // namespace qbx
