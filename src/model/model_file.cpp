#include "model/model_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/runctl.h"
#include "records/units.h"
#include "records/interval_series.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr const char* HEADER = "(1A22,4(I4,1X))";
constexpr int32_t UNIT_PASS2MOD = 49;  // the unit of the final model file

// One slot of a model as a file holds it, read and checked before anything is stored.
struct Block {
    double pwr[2] = {1.0, 0.0};
    int32_t nf1 = 0, nd = 0, nf2 = 0, lead = 0;
    std::array<int32_t, MAXDIF> dlag{};
    std::array<int32_t, MAXFAC> npf{};
    std::array<int32_t, MAXNP> lag{};
    std::array<double, MAXNP> par{};
    int32_t n() const { return nf1 + nf2; }
    int32_t m = 0;
};

bool finite_all(const double* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// A value as the writer puts it down: four significant digits in a "(D12.4)" field, read back.
// The readers' thresholds judge a value in this form, so that a model written and read again
// meets them as it did the first time (a coefficient of 1.00001e-10 is written 0.1000D-09,
// which is then at most 1e-10).
double as_written(double v) {
    FChar<12> field;
    double w = v;
    if (write_internal(field, "(D12.4)", {v}) != IO_OK || read_internal(field.str(), "(D12.4)", {w}) != IO_OK)
        return v;
    return w;
}

// Why a file is refused: the reason goes to the run log beside the error code.
constexpr const char* UNREADABLE = "A RECORD IS MISSING OR HOLDS NO NUMBER";
constexpr const char* CAPACITY = "MORE FACTORS, COEFFICIENTS OR DIFFERENCING FACTORS THAN A MODEL HOLDS";
constexpr const char* BAD_LAG = "A LAG IS NEGATIVE, A DIFFERENCING LAG BELOW 1 OR THE LAGS OF A FACTOR DO NOT ASCEND";
constexpr const char* NOISE_LAG_ZERO = "A LAG OF THE OUTPUT'S AUTOREGRESSIVE OR MOVING-AVERAGE FACTORS IS 0";
constexpr const char* LAG_TOO_LARGE = "A LAG ABOVE 9999, BEYOND WHAT AN EXPANDED POLYNOMIAL HOLDS";

// The largest lag a factor or a differencing factor can have: its polynomial must fit the
// expansion's MAXTERM terms (a lag beyond it ends the expansion with error 6).
constexpr int32_t LARGEST_LAG = MAXTERM - 1;
static_assert(LARGEST_LAG == 9999, "the refusal's text names the largest lag");

// True when the next records of unit iu, as many as a list of n items takes (25 a record),
// are there and each holds something other than blanks; the unit is left where it was. A
// blank record reads as zeros under the list formats, so a blank line where a number belongs
// would otherwise pass as 0.
bool numbers_ahead(int32_t iu, int32_t n) {
    const int32_t records = std::max(1, (n + 24) / 25);
    static std::string record;
    bool numbers = true;
    int32_t read = 0;
    for (; read < records && numbers; ++read) {
        if (io_read_record(iu, record) != IO_OK) return false;
        numbers = record.find_first_not_of(" \t\r") != std::string::npos;
    }
    for (int32_t i = 0; i < read; ++i) io_backspace(iu);
    return numbers;
}
constexpr const char* BAD_POWER = "A POWER TRANSFORM OUTSIDE -2 TO 2";
constexpr const char* BAD_CONSTANT = "A CONSTANT FLAG OTHER THAN 0 OR 1";

// Reads one block (four counts in the all-series form, three in the single-series form).
// NOISE says that its factors are the autoregressive and moving-average factors of a series
// (the output slot, or a single-series model), whose lags start at 1; an input's numerator
// may have a lag 0. Null when it is sound; else why not: a failed read, a record holding no
// number, a count beyond the model record's capacities, a negative lag, a lag 0 of a noise
// factor, lags of a factor that do not ascend, a differencing lag below 1, a lag beyond what
// the expansion holds, a power outside the transforms' range, or a value that is not a
// finite number.
const char* read_block(int32_t iu, bool four_counts, bool noise, Block& b) {
    if (!numbers_ahead(iu, 2)) return UNREADABLE;
    if (uread(iu, REALS, {b.pwr[0], b.pwr[1]}) != IO_OK || !finite_all(b.pwr, 2)) return UNREADABLE;
    // The powers the settings take too, so that a model written from them is read back.
    if (!power_in_range(b.pwr[0])) return BAD_POWER;
    if (!numbers_ahead(iu, 3)) return UNREADABLE;
    const int st = four_counts ? uread(iu, INTS, {b.nf1, b.nd, b.nf2, b.lead})
                               : uread(iu, INTS, {b.nf1, b.nd, b.nf2});
    if (st != IO_OK) return UNREADABLE;
    if (b.nf1 < 0 || b.nf2 < 0 || b.n() > MAXFAC || b.nd < 0 || b.nd > MAXDIF || b.lead < 0)
        return CAPACITY;
    if (b.nd > 0) {
        if (!numbers_ahead(iu, b.nd) || uread(iu, INTS, {InItem::ints(b.dlag.data(), b.nd)}) != IO_OK)
            return UNREADABLE;
        for (int32_t i = 0; i < b.nd; ++i) {
            if (b.dlag[i] < 1) return BAD_LAG;
            if (b.dlag[i] > LARGEST_LAG) return LAG_TOO_LARGE;
        }
    }
    b.m = 0;
    if (b.n() > 0) {
        if (!numbers_ahead(iu, b.n()) || uread(iu, INTS, {InItem::ints(b.npf.data(), b.n())}) != IO_OK)
            return UNREADABLE;
        for (int32_t f = 0; f < b.n(); ++f) {
            if (b.npf[f] < 0 || b.npf[f] > MAXNP - b.m) return CAPACITY;
            b.m += b.npf[f];
        }
    }
    if (b.m > 0) {
        if (!numbers_ahead(iu, b.m) || uread(iu, INTS, {InItem::ints(b.lag.data(), b.m)}) != IO_OK)
            return UNREADABLE;
        // The expansion uses a factor's coefficients only while their lags ascend: a factor
        // whose lags do not would silently lose coefficients.
        int32_t at = 0;
        for (int32_t f = 0; f < b.n(); ++f)
            for (int32_t i = 0; i < b.npf[f]; ++i, ++at)
                if (b.lag[at] < 0 || (i > 0 && b.lag[at] <= b.lag[at - 1])) return BAD_LAG;
        for (int32_t i = 0; i < b.m; ++i) {
            if (b.lag[i] > LARGEST_LAG) return LAG_TOO_LARGE;
            // (1 - p B**0) is no lag polynomial: it scales the series by 1 - p.
            if (noise && b.lag[i] == 0) return NOISE_LAG_ZERO;
        }
        if (!numbers_ahead(iu, b.m) || uread(iu, REALS, {InItem::reals(b.par.data(), b.m)}) != IO_OK ||
            !finite_all(b.par.data(), b.m))
            return UNREADABLE;
    }
    return nullptr;
}

// Reads the constant flag (0 or 1) and, when it is 1, the constant.
const char* read_constant(int32_t iu, int32_t& icon, double& value) {
    if (!numbers_ahead(iu, 1) || uread(iu, INTS, {icon}) != IO_OK) return UNREADABLE;
    if (icon != 0 && icon != 1) return BAD_CONSTANT;
    if (icon == 1 && (!numbers_ahead(iu, 1) || uread(iu, REALS, {value}) != IO_OK || !std::isfinite(value)))
        return UNREADABLE;
    return nullptr;
}

// Stores a block in slot k of IMMODEL; with_lead also its lead.
void store_block(const Block& b, int32_t k, bool with_lead) {
    ImmodelRecord& im = IMMODEL;
    im.IM_PWR(k, 1) = b.pwr[0];
    im.IM_PWR(k, 2) = b.pwr[1];
    im.IM_NF(1, k) = b.nf1;
    im.IM_ND(k) = b.nd;
    im.IM_NF(2, k) = b.nf2;
    if (with_lead) im.IM_LEAD(k) = b.lead;
    for (int32_t i = 0; i < b.nd; ++i) im.IM_DLAG(i + 1, k) = b.dlag[i];
    for (int32_t f = 0; f < b.n(); ++f) im.IM_NPF(f + 1, k) = b.npf[f];
    for (int32_t i = 0; i < b.m; ++i) {
        im.IM_LAG(i + 1, k) = b.lag[i];
        im.IM_PAR(i + 1, k) = b.par[i];
    }
}

// Refuses the file on unit iu: IER 2190, and the reason with the file's name in the run log.
void malformed(int32_t iu, const char* why) {
    IER = ERR_MODEL_FILE;
    if (UNITS.LOGU != 0 && UNITS.LOGU != iu && io_connected(UNITS.LOGU)) {
        const std::string line = " MODEL FILE " + io_unit_name(iu) + " REFUSED: " + why;
        uwrite(UNITS.LOGU, "(200A)", {std::string_view(line)});
    }
}

// Writes the block of IMMODEL slot k; four_counts adds the lead to the counts record.
void write_block(int32_t iu, int32_t k, bool four_counts) {
    const ImmodelRecord& im = IMMODEL;
    uwrite(iu, REALS, {im.IM_PWR(k, 1), im.IM_PWR(k, 2)});
    if (four_counts)
        uwrite(iu, INTS, {im.IM_NF(1, k), im.IM_ND(k), im.IM_NF(2, k), im.IM_LEAD(k)});
    else
        uwrite(iu, INTS, {im.IM_NF(1, k), im.IM_ND(k), im.IM_NF(2, k)});
    // The counts are bounded by the record's capacities so that a damaged model cannot make
    // the writer read beyond its slot.
    if (im.IM_ND(k) != 0)
        uwrite(iu, INTS, {OutItem::ints(&im.IM_DLAG(1, k), std::clamp(im.IM_ND(k), 0, MAXDIF))});
    const int32_t n = std::clamp(im.IM_NF(1, k) + im.IM_NF(2, k), 0, MAXFAC);
    if (n == 0) return;
    uwrite(iu, INTS, {OutItem::ints(&im.IM_NPF(1, k), n)});
    int32_t m = 0;
    for (int32_t f = 1; f <= n; ++f) m += im.IM_NPF(f, k);
    m = std::min(m, MAXNP);
    if (m <= 0) return;
    uwrite(iu, INTS, {OutItem::ints(&im.IM_LAG(1, k), m)});
    uwrite(iu, REALS, {OutItem::reals(&im.IM_PAR(1, k), m)});
}

void write_constant(int32_t iu) {
    uwrite(iu, INTS, {IMMODEL.ICONST});
    if (IMMODEL.ICONST == 1) uwrite(iu, REALS, {IMMODEL.CONVAL});
}

}  // namespace

void PUTMOD(int32_t IU, std::string_view NAME, int32_t MODE, int32_t K) {
    Trace t("PUTMOD");
    const DatsetRecord& d = DATSET;
    if (MODE == 1) {
        if (K < 1 || K > MAXSLOT) return;
        FChar<22> name;
        name = NAME;
        uwrite(IU, HEADER, {name, d.IYEAR0, d.IPER0, d.IPERD, 1});
        write_constant(IU);
        write_block(IU, K, false);
        return;
    }
    const int32_t ns = d.NSERIE;
    uwrite(IU, HEADER, {d.SERNAM(ns), d.IYEAR0, d.IPER0, d.IPERD, ns});
    write_constant(IU);
    write_block(IU, ns, true);
    for (int32_t j = 1; j < ns; ++j) {
        uwrite(IU, HEADER, {d.SERNAM(j)});
        write_block(IU, j, true);
    }
}

void GETMOD(int32_t ICALL, int32_t IU) {
    Trace t("GETMOD", 7, 8, "(I2)", {ICALL});
    const int32_t ns = DATSET.NSERIE;
    if (ns == 1) {
        std::string name;
        GETARI(IU, ns, name);
        return;
    }
    FChar<41> header;
    int32_t count = 0;
    if (uread(IU, "(200A)", {header}) != IO_OK ||
        read_internal(header.sub(38, 41).str(), "(BN,I4)", {count}) != IO_OK)
        return malformed(IU, UNREADABLE);
    if (count != ns) return malformed(IU, "ITS SERIES COUNT IS NOT THE DATA'S");
    int32_t icon = 0;
    double conval = IMMODEL.CONVAL;
    if (const char* why = read_constant(IU, icon, conval)) return malformed(IU, why);
    // Every slot is read and checked before the model changes: the output slot first, then
    // each input after its name record.
    std::vector<Block> blocks(static_cast<std::size_t>(ns));
    std::vector<FChar<22>> names(static_cast<std::size_t>(ns));
    names[ns - 1] = header.sub(1, 22).str();
    if (const char* why = read_block(IU, true, true, blocks[ns - 1])) return malformed(IU, why);
    for (int32_t j = 1; j < ns; ++j) {
        if (uread(IU, "(200A)", {names[j - 1]}) != IO_OK) return malformed(IU, UNREADABLE);
        if (const char* why = read_block(IU, true, false, blocks[j - 1])) return malformed(IU, why);
    }
    for (int32_t k = 1; k <= ns; ++k) {
        Block& b = blocks[k - 1];
        // A power written from the single-precision 0.1 is the "no transformation" power 1.
        if (std::fabs(as_written(b.pwr[0]) - static_cast<double>(0.1f)) <= 1e-5) b.pwr[0] = 1.0;
        DATSET.SERNAM(k) = names[k - 1];
        store_block(b, k, true);
    }
    // A constant at the rounding level of the output's units, as written, is none (1e-5 near 100).
    IMMODEL.ICONST = std::fabs(as_written(conval)) <= output_tolerance(1e-7, 1e-5) ? 0 : icon;
    IMMODEL.CONVAL = conval;
    // A model file holds no standard errors: the constant read has none until it is estimated.
    IMMODEL.CONSE = 0.0;
}

void GETARI(int32_t IU, int32_t K, std::string& NAME) {
    Trace t("GETARI");
    if (K < 1 || K > MAXSLOT) return malformed(IU, "NO SUCH SERIES SLOT");
    FChar<22> name;
    int32_t icon = 0;
    double conval = IMMODEL.CONVAL;
    Block b;
    if (uread(IU, "(200A)", {name}) != IO_OK) return malformed(IU, UNREADABLE);
    if (const char* why = read_constant(IU, icon, conval)) return malformed(IU, why);
    if (const char* why = read_block(IU, false, true, b)) return malformed(IU, why);
    NAME = std::string(name.str());
    // No coefficient starts an estimation at exactly 0.
    for (int32_t i = 0; i < b.m; ++i)
        if (std::fabs(as_written(b.par[i])) <= 1e-10) b.par[i] = static_cast<double>(0.01f);
    store_block(b, K, false);
    IMMODEL.ICONST = icon;
    IMMODEL.CONVAL = conval;
    IMMODEL.CONSE = 0.0;  // no standard error in a model file
    if (std::fabs(as_written(conval)) <= output_tolerance(1e-12, 1e-10) && b.nd > 0) IMMODEL.ICONST = 0;
}

void GETAPW(int32_t IU, int32_t K) {
    Trace t("GETAPW");
    if (K < 1 || K > MAXSLOT) return malformed(IU, "NO SUCH SERIES SLOT");
    FChar<1> ignored;
    int32_t icon = 0;
    double constant = IPMODEL.IP_CONST(K);
    Block b;
    if (uread(IU, "(1A1)", {ignored}) != IO_OK) return malformed(IU, UNREADABLE);
    if (const char* why = read_constant(IU, icon, constant)) return malformed(IU, why);
    if (const char* why = read_block(IU, false, true, b)) return malformed(IU, why);
    IpmodelRecord& ip = IPMODEL;
    ip.IP_ICON(K) = icon;
    ip.IP_CONST(K) = constant;
    ip.IP_PWR(K, 1) = b.pwr[0];
    ip.IP_PWR(K, 2) = b.pwr[1];
    ip.IP_NF(1, K) = b.nf1;
    ip.IP_ND(K) = b.nd;
    ip.IP_NF(2, K) = b.nf2;
    for (int32_t i = 0; i < b.nd; ++i) ip.IP_DLAG(i + 1, K) = b.dlag[i];
    for (int32_t f = 0; f < b.n(); ++f) ip.IP_NPF(f + 1, K) = b.npf[f];
    for (int32_t i = 0; i < b.m; ++i) {
        ip.IP_LAG(i + 1, K) = b.lag[i];
        ip.IP_PAR(i + 1, K) = b.par[i];
    }
    if (b.n() == 0) {
        ip.IP_LAG(1, K) = 0;
        ip.IP_LAG(2, K) = 0;
        for (int32_t f = 1; f <= 3; ++f) ip.IP_NPF(f, K) = 0;
    }
}

const char* copy_model_block(int32_t IN, int32_t OUT, bool FOUR_IN, bool FOUR_OUT, bool WRITE) {
    Block b;
    if (const char* why = read_block(IN, FOUR_IN, false, b)) return why;
    if (!WRITE) return nullptr;
    uwrite(OUT, REALS, {b.pwr[0], b.pwr[1]});
    if (FOUR_OUT)
        uwrite(OUT, INTS, {b.nf1, b.nd, b.nf2, b.lead});
    else
        uwrite(OUT, INTS, {b.nf1, b.nd, b.nf2});
    if (b.nd > 0) uwrite(OUT, INTS, {OutItem::ints(b.dlag.data(), b.nd)});
    if (b.n() > 0) uwrite(OUT, INTS, {OutItem::ints(b.npf.data(), b.n())});
    if (b.m > 0) {
        uwrite(OUT, INTS, {OutItem::ints(b.lag.data(), b.m)});
        uwrite(OUT, REALS, {OutItem::reals(b.par.data(), b.m)});
    }
    return nullptr;
}

void PASS2MO(int32_t ICALL) {
    Trace t("PASS2MO", 8, 8, "(I1)", {ICALL});
    const DatsetRecord& d = DATSET;
    if (interval_series_name(d.SERNAM(1)) || RUNCTL.IDEFRUN != 0 ||
        RUNCTL.DOITAFLAG != 0)
        return;
    const int32_t mode = d.NSERIE == 1 ? 1 : 2;
    WFNAME(9) = "PASS2MOD.123";
    SESAME(UNIT_PASS2MOD, WFNAME(9).trim());
    if (IER != 0) return;
    PUTMOD(UNIT_PASS2MOD, d.SERNAM(1).str(), mode, d.NSERIE);
    FILECLOSE(UNIT_PASS2MOD, 0);
}

}  // namespace qbx
