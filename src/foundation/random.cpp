#include "foundation/random.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/simset.h"
#include "records/switches.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t MBIG = 1000000000;
constexpr int32_t NTABLE = 55;
constexpr int32_t MAXBIN = 20;       // capacity of the histogram's bin arrays
constexpr int32_t MAXDRAW = 10000;   // most draws of the histogram mode

// The table of RANUNI, which keeps it from call to call.
FArray<int32_t, NTABLE> g_uni_table;

// A difference of two table entries, wrapped in 32 bits, brought up by 1e9 once when
// negative (a difference of entries outside [0, 1e9) can stay negative).
int32_t lagged_difference(int32_t a, int32_t b) {
    const int32_t v = wrap_sub(a, b);
    return wrap_add(v, (v >> 31) & MBIG);  // v >> 31 is all ones for a negative v, else 0
}

void seed_table(FVec<int32_t> IA, int32_t J) {
    IA(55) = J;
    int32_t K = 1;
    for (int32_t i = 1; i <= 54; ++i) {
        const int32_t II = MOD(21 * i, 55);
        IA(II) = K;
        K = lagged_difference(J, K);
        J = IA(II);
    }
    for (int32_t pass = 1; pass <= 12; ++pass) RANREF(IA);
}

// A table entry as a uniform: converted to single precision, then scaled by 1e-9.
double uniform_of(int32_t entry) { return static_cast<double>(static_cast<float>(entry)) * 1e-9; }

// Successive uniforms from a table, starting with a refresh pass.
class UniformStream {
public:
    explicit UniformStream(FVec<int32_t> IA) : ia_(IA) {}
    double next() {
        ++index_;
        if (index_ > NTABLE) {
            RANREF(ia_);
            index_ = 1;
        }
        return uniform_of(ia_(index_));
    }
    // The sum of the next twelve uniforms, added one by one to 0 as twelve calls of next()
    // would; twelve that lie in the table as it stands are read straight from it.
    double sum_of_twelve() {
        double s = 0.0;
        if (index_ + 12 <= NTABLE) {
            // The twelve conversions first (independent of one another), then the sum in order.
            const int32_t* const e = &ia_(index_ + 1);
            double u[12];
            for (int32_t k = 0; k < 12; ++k) u[k] = uniform_of(e[k]);
            for (int32_t k = 0; k < 12; ++k) s = s + u[k];
            index_ += 12;
            return s;
        }
        for (int32_t m = 1; m <= 12; ++m) s = s + next();
        return s;
    }

private:
    FVec<int32_t> ia_;
    int32_t index_ = NTABLE;
};

double normal_deviate(UniformStream& u, double scale) { return (u.sum_of_twelve() - 6.0) * scale; }

// Integer part of a real seed, truncated toward zero and held within the 32-bit range.
int32_t seed_integer(double SEED) {
    if (std::isnan(SEED)) return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    if (SEED <= lo) return std::numeric_limits<int32_t>::min();
    if (SEED >= hi) return std::numeric_limits<int32_t>::max();
    return INT(SEED);
}

// The histogram of "VEZEDI.KVP", reduced to its usable bins (positive, finite weights).
struct Histogram {
    int32_t NB = 0;
    FArray<double, MAXBIN> W{}, LO{}, HI{}, CUM{};
};

// Reads the histogram file. Returns false when the file cannot be opened (IER is then set by
// SESAME); a histogram with NB = 0 means no usable bin.
bool read_histogram(Histogram& h) {
    int32_t iu = 0;
    FIOGTU(iu);
    SESAME(iu, "VEZEDI.KVP");
    if (IER) return false;
    int32_t nb = 0;
    if (uread_list(iu, {nb}) != IO_OK) nb = 0;
    if (nb > MAXBIN) nb = MAXBIN;
    double total = 0.0;
    for (int32_t k = 1; k <= nb; ++k) {
        double w = 0.0, lo = 0.0, hi = 0.0;
        if (uread_list(iu, {w, lo, hi}) != IO_OK) break;
        if (!(w > 0.0) || !std::isfinite(w) || !std::isfinite(lo) || !std::isfinite(hi)) continue;
        h.NB += 1;
        h.W(h.NB) = w;
        h.LO(h.NB) = lo;
        h.HI(h.NB) = hi;
        total = total + w;
    }
    FILECLOSE(iu, 0);
    if (!std::isfinite(total)) h.NB = 0;
    double cum = 0.0;
    for (int32_t k = 1; k <= h.NB; ++k) {
        cum = cum + h.W(k);
        h.CUM(k) = cum;
    }
    return true;
}

// One draw: the last bin G whose cumulative weight before it lies below E (the first bin
// when there is none), and the point of that bin at E's share of its weight.
// The uniform is first scaled by the total weight, which is the same as dividing every weight
// by the total: the draws follow the weights' proportions whatever they add up to. Read as
// they stand, weights adding up to more than 1 would put every uniform into the first bins
// (counts such as 30, 50, 20 put all of them into the first), and weights adding up to less
// would leave the uniforms beyond their sum in no bin. A total of exactly 1 leaves E as it is.
double histogram_draw(const Histogram& h, double E) {
    E = E * h.CUM(h.NB);
    int32_t G = 1;
    for (int32_t k = 1; k <= h.NB; ++k) {
        const double before = k == 1 ? 0.0 : h.CUM(k - 1);
        if (before < E) G = k;
    }
    const double before = G == 1 ? 0.0 : h.CUM(G - 1);
    return h.LO(G) + (h.HI(G) - h.LO(G)) * (E - before) / h.W(G);
}

// "VEZEDI.FUM": the simulated-paths layout for one forecast period.
void write_sample(FVec<double> X, int32_t ndraw) {
    int32_t iu = 0;
    FIOGTU(iu);
    SESAME(iu, "VEZEDI.FUM");
    if (IER) return;
    uwrite(iu, "(200A)", {"VEZEDI"});
    uwrite_list(iu, {ndraw});
    uwrite(iu, "(BN,I4)", {int32_t{1}});
    for (int32_t k = 1; k <= ndraw; ++k) uwrite_list(iu, {X(k)});
    FILECLOSE(iu, 0);
}

}  // namespace

void reset_random_state() { g_uni_table.fill(0); }

int32_t RANREF(FVec<int32_t> IA) {
    // Entries 25 .. 55 take the entries 24 places before them, as they stand after the entries
    // before them were refreshed: 25 .. 48 those of the first loop, 49 .. 55 those of the
    // second. Each loop reads no entry that it writes.
    int32_t* const a = &IA(1) - 1;
    for (int32_t i = 1; i <= 24; ++i) a[i] = lagged_difference(a[i], a[i + 31]);
    for (int32_t i = 25; i <= 48; ++i) a[i] = lagged_difference(a[i], a[i - 24]);
    for (int32_t i = 49; i <= 55; ++i) a[i] = lagged_difference(a[i], a[i - 24]);
    return 1;
}

void RANSEED(FVec<int32_t> IA, int32_t SEED) { seed_table(IA, SEED); }

double RANUNI(int32_t& ISEED, int32_t& INDEX) {
    FVec<int32_t> ia = g_uni_table.view();
    if (ISEED <= 300) {
        ISEED = MOD(ISEED, 300) + 2147482000;
        seed_table(ia, ISEED);
    }
    INDEX = INDEX + 1;
    // An index below 1 (never produced here) is restarted like one past the end, so no entry
    // outside the table is read.
    if (INDEX > NTABLE || INDEX < 1) {
        RANREF(ia);
        INDEX = 1;
    }
    return uniform_of(ia(INDEX));
}

void MSRNG(int32_t N, double VAR, double& SEED, FVec<double> X, FVec<int32_t> IA) {
    Trace t("MSRNG");
    const int32_t J = wrap_add(seed_integer(SEED), 2147483000);
    seed_table(IA, J);
    UniformStream u(IA);
    const double scale = std::sqrt(VAR);

    if (ITRIGGER(SW_VEZEDI) == 0) {
        for (int32_t k = 1; k <= N; ++k) X(k) = normal_deviate(u, scale);
        return;
    }

    SEED = J;
    if (SIMSET.NSIM > MAXDRAW) SIMSET.NSIM = MAXDRAW;
    int32_t ndraw = SIMSET.NSIM < 0 ? 0 : SIMSET.NSIM;
    if (ndraw > X.size()) ndraw = static_cast<int32_t>(X.size());

    int32_t iex = 0;
    FILEXIST("VEZEDI.KVP", iex);
    if (iex != 1) {
        for (int32_t k = 1; k <= ndraw; ++k) X(k) = normal_deviate(u, scale);
        return;
    }
    Histogram h;
    if (ndraw >= 1) {
        if (!read_histogram(h)) return;
    }
    for (int32_t k = 1; k <= ndraw; ++k)
        X(k) = h.NB >= 1 ? histogram_draw(h, u.next()) : normal_deviate(u, scale);
    write_sample(X, ndraw);
}

}  // namespace qbx
