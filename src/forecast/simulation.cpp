#include "forecast/simulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "forecast/critical_value.h"
#include "forecast/forecast_variance.h"
#include "forecast/simulation_files.h"
#include "foundation/distributions.h"
#include "foundation/files.h"
#include "foundation/random.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/forecast_work.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/histogram.h"
#include "report/html_text.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "runtime/record_block.h"

namespace qbx {

int32_t IDAYVAR = 0;

namespace {

constexpr int32_t MAXDRAWS = 10000;  // draws of one period (SIMWORK.DRAWS)
constexpr double SEED_STEP = 759.0;  // seed advance per simulated period

// Static work storage: nothing in the period loop allocates.
FArray<int32_t, 55> IA;               // the random source's table
FArray<int32_t, MAXNOB> pulse_slot;   // per history period: the pulse input dated there (0: none)
FArray<double, MAXDRAWS> ranked;      // the period's draws in order, for their central mean
FArray<double, MAXDRAWS> plain_pool;   // the pool without the pulse effects put back, sorted
FArray<double, MAXDRAWS> plain_draws;  // per draw: the plain pool's value of the same position
FArray<int32_t, MAXDRAWS> order;      // the deviates' ranks
std::vector<double> scores;           // the normal scores of the ranks of nsim deviates
bool usedaily = false;                // "USEDAILY.KVP" found at the horizon's first period

// The free-write listing "index value" of a run of values, numbered from first. The
// simulation lists the same residuals and pool in every period of a horizon: a listing of
// the same numbering and the same values (to the bit) is the same text, kept from the last
// time it was formed.
class ValueListing {
public:
    void write(int32_t unit, int32_t first, const double* v, int32_t n) {
        if (n < 1) return;
        const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(double);
        if (first != first_ || values_.size() != static_cast<std::size_t>(n) ||
            std::memcmp(values_.data(), v, bytes) != 0) {
            first_ = first;
            values_.assign(v, v + n);
            block_.clear();
            block_.reserve(static_cast<std::size_t>(n) * kListedBytes);
            for (int32_t i = 0; i < n; ++i) block_.put_list(first + i, v[i]);
        }
        block_.write_to(unit);
    }

private:
    // Bytes of a record "index value" and its separator, for most values.
    static constexpr std::size_t kListedBytes = 26;
    int32_t first_ = 0;
    std::vector<double> values_;
    RecordBlock block_;
};

ValueListing residual_listing, pool_listing, ordered_listing, draw_listing;
RecordBlock conversion_block;
ConversionRecords conversion_records;

// Paths the period's arrays can hold.
int32_t path_count() { return std::clamp(SIMSET.NSIM, 0, MAXDRAWS); }

bool starts(const FChar<22>& name, std::string_view head) { return name.str().starts_with(head); }

void log_text(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }
void report_text(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }

// The series whose paths are simulated: the last slot of the data set.
const FChar<22>& series_name() { return DATSET.SERNAM(std::clamp(DATSET.NSERIE, 1, MAXSER)); }

// Ends a simulation that cannot go on: the files it began are closed, the partial path and
// sample files and the limits file removed, and the simulation stays off for the run, so
// the report keeps the limits from the psi weights.
void abandon_simulation(std::string_view why) {
    uwrite(RPTPAGE.IREPU, "(/)", {});
    report_text(why);
    if (MODE == 0) uwrite(0, "(200A)", {why});
    uwrite(RPTPAGE.IREPU, "(/)", {});
    SimworkRecord& w = SIMWORK;
    close_sample_file(true);
    close_path_file(true);
    if (w.IUSIP != 0) FILECLOSE(w.IUSIP, 1);
    if (w.IUWDD != 0) FILECLOSE(w.IUWDD, 0);
    w.IUSIP = w.IUWDD = 0;
    SIMSET.set_limits(LimitMethod::psi_weights);
    FILEDEL(SIPLIM);
}

// Inputs whose names date a pulse ("I~P" with the period in columns 4-8), by the history
// period they fall on; of two pulses on one period the later slot counts.
void date_pulses(int32_t first, int32_t last) {
    for (int32_t t = first; t <= last; ++t) pulse_slot(t) = 0;
    for (int32_t j = 1; j <= DATSET.NSERIE - 1; ++j) {
        const FChar<22>& name = DATSET.SERNAM(j);
        if (!name_of_kind(name, KIND_PULSE)) continue;
        int32_t period = 0;
        if (read_internal(name.sub(4, 8), "(I5)", {period}) != IO_OK) continue;
        if (period >= first && period <= last) pulse_slot(period) = j;
    }
}

// The normal scores of NSIM ranks: rank r scores the standard normal quantile of
// (r - 0.5) / NSIM. Kept for the last count: every period of a horizon uses them.
const std::vector<double>& normal_scores(int32_t nsim) {
    if (scores.size() != static_cast<std::size_t>(nsim)) {
        scores.resize(static_cast<std::size_t>(nsim));
        for (int32_t r = 1; r <= nsim; ++r) NORMINV(scores[static_cast<std::size_t>(r - 1)], (r - 0.5) / nsim);
    }
    return scores;
}

// Each of the period's NSIM normal deviates becomes the normal score of its rank among them. The
// draws then fall on the pool's entries in the proportions of the distribution itself, the
// same in every period, and only their order is random: a limit is the model's percentile of
// the shocks, not a count of how often one period's draws happened to hit a rare entry (a
// pulse that makes 2.2 % of the pool, under the 2.5 % tail, was drawn 25 times or more in
// about one period in three and then gave that period alone a limit of the pulse's size).
// The order keeps the pairing of the output's paths with the inputs' paths random.
void stratify_deviates(int32_t nsim) {
    SimworkRecord& w = SIMWORK;
    const std::vector<double>& z = normal_scores(nsim);
    int32_t* const o = &order(1);
    for (int32_t i = 0; i < nsim; ++i) o[i] = i + 1;
    std::sort(o, o + nsim, [](int32_t a, int32_t b) {
        const auto& d = SIMWORK.DRAWS;
        return d(a) < d(b) || (d(a) == d(b) && a < b);
    });
    for (int32_t r = 0; r < nsim; ++r) w.DRAWS(o[r]) = z[static_cast<std::size_t>(r)];
}

// The mean of the values of V(1..nsim) that rank FIRST to LAST among them.
double mean_between_ranks(const double* v, int32_t nsim, int32_t first, int32_t last) {
    double* const r = &ranked(1);
    std::copy(v, v + nsim, r);
    std::sort(r, r + nsim);
    double m = 0.0;
    for (int32_t i = first; i <= last; ++i) m += r[i - 1];
    return m / (last - first + 1);
}

// The value the period's shocks are centred on: the mean of the draws between the ranks of
// the limits (the central 95 % at a level of 95 %) that the same deviates give from the pool
// without the pulse effects put back. A pulse's effect is an event added to the shock of the
// period that meets it, not a shift of every shock: with the centre of the plain residuals,
// the pool's entries moved by pulses of one sign move every ranked shock toward that sign or
// leave it, so the limit on the other side never lies further from the forecast than without
// the pulses (the mean of the draws between the ranks took in the pulses drawn there when
// they were more than the tail share: two negative pulses in 45 residuals moved the upper
// limit out to 159 times its width). Taken between the ranks, the centre does not follow an
// outlier the fit left as a residual either. It is kept between the draws of the two ranks,
// so that the point forecast lies inside its own limits whatever the pool holds.
double centre_of_shocks(int32_t nsim) {
    const SimworkRecord& w = SIMWORK;
    const PercentileRanks k = percentile_ranks(nsim, RUNCTL.CLFORE);
    const int32_t first = std::min(k.lo, k.hi), last = std::max(k.lo, k.hi);
    const double m = mean_between_ranks(&plain_draws(1), nsim, first, last);
    double* const r = &ranked(1);
    std::copy(&w.DRAWS(1), &w.DRAWS(1) + nsim, r);
    std::sort(r, r + nsim);
    return std::clamp(m, r[first - 1], r[last - 1]);
}

// The inflation factors of the horizon from "FOREMUL.TXT" (none read without the file).
void read_inflation_factors(int32_t NF) {
    SimworkRecord& w = SIMWORK;
    w.NFMUL = 0;
    if (!file_exists("FOREMUL.TXT")) return;
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu <= 0) return;
    KVPOPEN(iu, "FOREMUL.TXT");
    const int32_t want = std::min(NF, MAXNF);
    for (int32_t q = 1; q <= want; ++q) {
        double f = 0.0;
        if (uread_list(iu, {f}) != IO_OK) break;
        w.FMUL(q) = f;
        w.NFMUL = q;
    }
    FILECLOSE(iu, 0);
}

// The factor of period q: 1 without factors; past the end of a short file the last one read.
double inflation_factor(int32_t q) {
    const SimworkRecord& w = SIMWORK;
    if (w.NFMUL < 1) return 1.0;
    return w.FMUL(std::min(q, w.NFMUL));
}

// The simulation files of a horizon, opened at its first period.
void open_simulation_files(int32_t& nsim) {
    SimworkRecord& w = SIMWORK;
    if (w.IUWDD != 0) FILECLOSE(w.IUWDD, 0);
    w.IUWDD = 0;
    if (MODE != 2 && MODE != 3) {
        FILEDEL("WDD.OUT");
        if (!open_pooled(w.IUWDD, "WDD.OUT")) return;
    }
    if (RUNCTL.DOITAFLAG == 0) {
        open_sample_file(series_name(), nsim);
        if (IER) return;
    }
    if (w.IUSIP != 0) FILECLOSE(w.IUSIP, 0);
    w.IUSIP = 0;
    FILEDEL(SIPLIM);
    open_pooled(w.IUSIP, SIPLIM);
}

// The critical-value test of period q while a request is in force: the request is read from
// "LIMITVAL.KVP" (a request that cannot be read counts as none) and the value of its rank
// among the sorted values of the period is tested (for a lower limit, that rank from the top).
void critical_value_test(int32_t q, int32_t nsim, int32_t med) {
    if (ITRIGGER(SW_LIMITVAL) == 0 || !file_exists("LIMITVAL.KVP")) return;
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu <= 0) return;
    KVPOPEN(iu, "LIMITVAL.KVP");
    int32_t p = 0;
    double v = 0.0;
    const bool read = uread_list(iu, {p}) == IO_OK && uread_list(iu, {v}) == IO_OK;
    FILECLOSE(iu, 0);
    if (!read) return;
    // A positive critical value asks about the upper one-sided limit, any other about the
    // lower one: the value of the same rank counted from the bottom.
    const int32_t r = critical_rank(p, nsim);
    const int32_t j = v > 0.0 ? r : nsim + 1 - r;
    LIM1(SIMWORK.SIMS(med, q), SIMWORK.SIMS(j, q), p, v, DATSET.NOB + q, NDROPD);
}

}  // namespace

void ConversionRecords::start(FVec<const double> POOL, int32_t N) {
    const auto n = static_cast<std::size_t>(std::max(N, 0));
    if (n == 0) {
        pool_.clear();
        tails_.clear();
        return;
    }
    if (n == pool_.size() && std::memcmp(pool_.data(), &POOL(1), n * sizeof(double)) == 0) return;
    pool_.assign(&POOL(1), &POOL(1) + n);
    tails_.resize(n * kTail);
    for (int32_t j = 1; j <= N; ++j)
        write_internal(&tails_[static_cast<std::size_t>(j - 1) * kTail], kTail, "(F10.3,10X,I4)", {POOL(j), j});
}

std::string_view ConversionRecords::record(int32_t I, double Z, double ZZ, double P, int32_t J) {
    write_internal(rec_, kHead, "(I4,3F10.3)", {I, Z, ZZ, P});
    std::memcpy(rec_ + kHead, &tails_[static_cast<std::size_t>(J - 1) * kTail], kTail);
    return std::string_view(rec_, kHead + kTail);
}

int32_t bootstrap_index(int32_t NU, double P, int32_t N) {
    const double x = static_cast<double>(NU) * P + 1.0;
    if (!(x >= 1.0)) return 1;  // also a P that is not a number
    if (x >= static_cast<double>(N)) return std::max(N, 1);
    return static_cast<int32_t>(x);  // 1 <= x < N: the integer part lies within 1 .. N - 1
}

double pool_scale(int32_t N) {
    if (N < 1) return 1.0;
    return std::sqrt(static_cast<double>(N) / static_cast<double>(output_error_dof(N)));
}

PercentileRanks percentile_ranks(int32_t NSIM, double CLFORE) {
    PercentileRanks r;
    if (NSIM < 1) return r;
    // The rank of the lower limit is taken with the single-precision half-percent factor.
    const double lo = static_cast<double>(NSIM) * (100.0 - CLFORE) * single(0.005f) + 1.0;
    r.lo = !(lo >= 1.0) ? 1 : (lo >= NSIM ? NSIM : INT(lo));
    r.hi = std::clamp(NSIM - r.lo, 1, NSIM);
    r.med = std::clamp(INT(NSIM * 0.5), 1, NSIM);
    return r;
}

// How far the rank rule's coverage may fall below the stated confidence: 1000 paths cover
// 94.9 % at 95 %, 500 paths 94.6 %.
constexpr double RANK_COVER_SLACK = 0.005;

RankCover cover_confidence(int32_t NSIM, double CLFORE, PercentileRanks& ranks) {
    if (NSIM < 1) return RankCover::too_few;
    const double c = CLFORE / 100.0;
    const double share = 1.0 / (static_cast<double>(NSIM) + 1.0);
    if ((ranks.hi - ranks.lo) * share >= c - RANK_COVER_SLACK) return RankCover::kept;
    // The largest lo with (NSIM + 1 - 2 lo) / (NSIM + 1) at least c, and hi = NSIM + 1 - lo.
    const int32_t lo = static_cast<int32_t>(std::floor((NSIM + 1.0) * (1.0 - c) / 2.0 + 1e-9));
    if (lo < 1) return RankCover::too_few;
    ranks.lo = lo;
    ranks.hi = NSIM + 1 - lo;
    return RankCover::widened;
}

int32_t critical_rank(int32_t P, int32_t NSIM) {
    if (NSIM < 1) return 1;
    const long j = static_cast<long>(P) * NSIM / 100;
    return static_cast<int32_t>(std::clamp<long>(j, 1, NSIM));
}

void BJSS(FVec<const double> A) {
    Trace t1("BJSS");
    Trace t2("SIPSIM");
    DatsetRecord& ds = DATSET;
    SimworkRecord& w = SIMWORK;
    if (NSERF >= 1) ds.NSERIE = NSERF;
    ds.ITYPE(0) = ds.NSERIE - 1;
    // The day-of-week switch file is looked for once per horizon, at its first period.
    if (w.KPER <= 1) usedaily = file_exists("USEDAILY.KVP");
    IDAYVAR = usedaily && ds.IPERD == 7 ? 1 : 0;
    const int32_t logu = UNITS.LOGU;
    // A count of no paths draws nothing (the limits from the psi weights stand).
    const int32_t nsim = path_count();
    if (nsim < 1) return;

    // The period's normal deviates; the random source may not change the path count.
    const double s0 = RUNCTL.ISEED;
    const int32_t nsim_in = SIMSET.NSIM;
    MSRNG(nsim, 1.0, RUNCTL.ISEED, w.DRAWS.view(), IA.view());
    SIMSET.NSIM = nsim_in;
    if (IER) return;
    // Deviates from a user's histogram ("VEZEDI.KVP") are used as drawn.
    if (ITRIGGER(SW_VEZEDI) == 0 || !file_exists("VEZEDI.KVP")) stratify_deviates(nsim);

    FChar<51> l;
    log_text("");
    write_internal(l, "(A,T48,I4)", {" SIMULATED I.I.D. RESIDUALS FOR PERIOD:", w.KPER});
    log_text(l.str());
    uwrite_list(logu, {NSERF, ds.NSERIE});
    double mean = 0.0;
    HIST(3, w.DRAWS.view(), nsim, 1, 1, mean);
    log_text(" MODEL RESIDUALS");
    const int32_t first = std::max(IAAPTR, 1);
    const int32_t last = std::min({ds.NOB, static_cast<int32_t>(A.size()), MAXNOB});
    if (last >= first) residual_listing.write(logu, first, &A(first), last - first + 1);

    // The pool: the history residuals, with the pulse effects put back when future pulses may
    // occur. In the day-of-week mode only the residuals of the forecast period's weekday.
    // The residuals are scaled to the spread of the error variance that the weight-based
    // limits use (output_error_dof): fitting the model's parameters made them smaller than
    // the shocks they stand for. The factor counts every residual of the fit, in the
    // day-of-week mode too.
    const double scale = pool_scale(last - first + 1);
    date_pulses(first, last);
    const int32_t target = ds.NOB + w.KPER;
    int32_t n = 0, npulse = 0;
    for (int32_t t = first; t <= last; ++t) {
        if (IDAYVAR == 1 && MOD(target - t, 7) != 0) continue;
        const int32_t p = pulse_slot(t);
        // A pulse's effect goes back as estimated: it is the size of the event itself, not a
        // residual that the fit shrank.
        const double plain = scale * A(t);
        double v = plain;
        if (SIMSET.PULSEFUT == 1 && p != 0) {
            v += IMMODEL.IM_PAR(1, p);
            ++npulse;
        }
        w.FDUM(++n) = v;
        plain_pool(n) = plain;
    }
    log_text(" AFTER POSSIBLE AUGMENTATION ");
    if (n >= 1) pool_listing.write(logu, 1, &w.FDUM(1), n);
    if (n < 1) {
        abandon_simulation("*DISABLED SIMULATION: NO MODEL RESIDUALS TO RESAMPLE");
        return;
    }

    // The scale of the mapping is the pool's size, in the day-of-week mode as well, so that
    // every draw lands within the pool.
    const int32_t nu = n;
    if (IDAYVAR == 1 && SIMSET.PULSEFUT == 1) {
        FChar<50> m;
        m = " WE HAVE IDENTIFIED     PULSE FOR THIS TYPE OF DAY";
        write_internal(m.sub(21, 23), "(I3)", {npulse});
        report_text(m.str());
        log_text(m.str());
    }
    log_text("");
    log_text("***MODEL RESIDUALS BEFORE SIMULATION***");
    log_text("***BASED UPON DAY-OF-THE-WEEK***");
    log_text("");
    uwrite_list(logu, {n});
    // The pool is listed as simulation material: the model residuals' histogram file, which
    // the summary page shows, keeps the fit's residuals rather than the pool with its pulses.
    HIST(3, w.FDUM.view(), n, 1, 1, mean);
    log_text("");
    log_text(" TRUNCATED ORDERED MODEL RESIDUALS ARE LISTED HERE");
    std::sort(&w.FDUM(1), &w.FDUM(1) + n);
    std::sort(&plain_pool(1), &plain_pool(1) + n);
    log_text(" TRUNCATED ORDERED MODEL RESIDUALS ARE ORDERED HERE");
    log_text(" AFTER ORDERING FDUM");
    ordered_listing.write(logu, 1, &w.FDUM(1), n);
    log_text("");
    log_text(" CONVERSION DETAILS ");
    log_text("");
    log_text("         RESID   SQR RESID PROB PER  CHOSEN RESID    TIME  ");
    draw_listing.write(logu, 1, &w.DRAWS(1), nsim);

    // Each deviate through the t distribution function onto the sorted pool.
    conversion_records.start(w.FDUM.view(), n);
    conversion_block.clear();
    conversion_block.reserve(static_cast<std::size_t>(std::max(nsim, 0)) * 59);  // 58 columns and the separator
    for (int32_t i = 1; i <= nsim; ++i) {
        const double z = w.DRAWS(i);
        const double a = 0.5 * FPROBU(z * z, 1.0, static_cast<double>(nu));
        if (IER) {
            conversion_block.write_to(logu);
            return;
        }
        const double P = z > 0.0 ? 1.0 - a : a;
        const int32_t j = bootstrap_index(nu, P, n);
        w.DRAWS(i) = w.FDUM(j);
        plain_draws(i) = plain_pool(j);
        conversion_block.put(conversion_records.record(i, z, z * z, P, j));
    }
    conversion_block.write_to(logu);
    const double m = centre_of_shocks(nsim);
    for (int32_t i = 1; i <= nsim; ++i) w.DRAWS(i) -= m;

    log_text("");
    log_text(" AFTER CONVERSION TO EVENT SPACE");
    log_text(" SHOULD LOOK LIKE HIST OF TRUNCATED MODEL RESID");
    HIST(3, w.DRAWS.view(), nsim, 1, 1, mean);
    log_text("");
    report_text("****** LEAVING SIPSIM ******* ");
    RUNCTL.ISEED = s0 + SEED_STEP;
}

void add_causal_correction(int32_t q, FVec<double> S, int32_t NSIM, const CausalTerms& M) {
    SimworkRecord& w = SIMWORK;
    const DatsetRecord& ds = DATSET;
    if (NSIM < 1) return;
    if (w.AAXFNSIM != NSIM) {
        // The paths were read for another count: they cannot be paired with these.
        abandon_simulation("*DISABLED SIMULATION: THE INPUTS' PATHS DO NOT MATCH THE PATH COUNT");
        return;
    }
    const bool wdd = w.IUWDD != 0 && !starts(ds.SERNAM(1), "VEZEDI");
    const int32_t last = std::min<int32_t>(ds.NSERIE - 1, static_cast<int32_t>(std::min(M.NP.size(), M.P.cols())));
    for (int32_t l = 1; l <= last; ++l) {
        if (w.PATHOK(l) != 1) continue;
        const int32_t np = M.NP(l);
        if (np > ds.NF || np > M.P.rows()) continue;
        const std::string_view name = ds.SERNAM(l).trim();
        if (q == 1 && MODE == 0) uwrite(0, "(A,A)", {"* IN MSFILI USING AAXF ARRAY (FUM DATA): ", name});
        if (q < 4) {
            const std::string l1 = std::string("* USING SIM PREDICTOR FOR ").append(name);
            report_text(line_for_unit(RPTPAGE.IREPU, l1, 27, static_cast<int>(l1.size())));
            log_text(l1);
        }
        // Only the terms whose period lies in the horizon move: a term on the history adds 0.
        // A weight counts beyond 1e-6 for output data near 100 and an input near 1, carried to
        // the series' units (a weight is a change of the output per unit of the input).
        const int32_t nterm = std::min(np, q);
        const double negligible = 1e-6 * input_coefficient_units(l);
        for (int32_t i = 1; i <= NSIM; ++i) {
            const int32_t path = NSIM + 1 - i;
            double c = 0.0;
            for (int32_t m = 1; m <= nterm; ++m) {
                const double pm = M.P(m, l);
                if (std::fabs(pm) <= negligible) continue;
                const int32_t qq = q - m + 1;
                c += pm * (causal_path_value(l, qq, path) - M.X(M.ORIGIN + qq, l));
            }
            S(i) += c;
            if (wdd) uwrite(w.IUWDD, "(4I6,F25.10)", {w.NCAUS, q, l, i, c});
        }
    }
}

void SIPSIM(int32_t q, double FC, int32_t LO, int32_t HI, int32_t MED, const CausalTerms* CAUSAL) {
    if (!SIMSET.simulated()) return;
    SimworkRecord& w = SIMWORK;
    const DatsetRecord& ds = DATSET;
    const int32_t NF = ds.NF;
    int32_t nsim = path_count();
    if (nsim < 1 || q < 1 || q > NF || NF + 1 > MAXSER) return;
    if (q == 1) {
        open_simulation_files(nsim);
        if (IER) return;
        SIMSET.NSIM = std::min(SIMSET.NSIM, nsim);
        read_inflation_factors(NF);
        w.SIMTOT = 0.0;
        w.SIPMIN = 1e34;
        w.SIPMAX = -1e34;
        w.SD1 = 0.0;
    }
    const int32_t lo = std::clamp(LO, 1, nsim), hi = std::clamp(HI, 1, nsim), med = std::clamp(MED, 1, nsim);

    // The paths of the period: the point forecast plus the scaled shock.
    const double f = inflation_factor(q);
    double* const s = &w.SIMS(1, q);
    for (int32_t i = 1; i <= nsim; ++i) s[i - 1] = FC + f * w.DRAWS(i);
    if (CAUSAL != nullptr && RUNCTL.DOITAFLAG == 0 && w.NCAUS >= 1) {
        add_causal_correction(q, FVec<double>(s, nsim), nsim, *CAUSAL);
        if (!SIMSET.simulated()) return;
    }
    const FVec<const double> col(s, nsim);

    if (RUNCTL.DOITAFLAG == 0) write_sample_element(q, FC, col, nsim);
    write_path_block(series_name(), q, col, nsim, NF);
    if (IER) return;

    const int32_t rep = RPTPAGE.IREPU;
    report_text("");
    report_text(SIMSET.PULSEFUT == 0
                    ? " SIMCAST FORECASTS ARE GENERATED WITHOUT CONSIDERING POSSIBLE FUTURE PULSE EVENTS"
                    : " SIMCAST FORECASTS ARE GENERATED ALLOWING FOR POSSIBLE FUTURE PULSE EVENTS");
    report_text("");
    FChar<64> l;
    write_internal(l, "(A,T61,I4)", {" SIMCAST DISTRIBUTION FOR FORECAST PERIOD:", q});
    report_text(l.str());
    double mean = 0.0;
    HIST(3, col, nsim, rep, 1, mean);

    if (q == 1 && nsim >= 2) {
        double xm = 0.0, ss = 0.0, var = 0.0;
        SUMSQ(col, 1, nsim, nsim - 1, xm, ss, var);
        if (IER) return;
        w.SD1 = std::sqrt(var);
    }

    double smallest = 1e30, largest = -1e30;
    for (int32_t i = 0; i < nsim; ++i) {
        smallest = std::min(smallest, s[i]);
        largest = std::max(largest, s[i]);
    }
    std::sort(s, s + nsim);

    // The limits and the median follow the positive and whole-number rules; a whole number
    // is the nearest one, halves away from zero, as the point forecasts are rounded.
    for (const int32_t r : {lo, hi, med}) {
        double& v = s[r - 1];
        if (RUNCTL.IPOS == 1) v = std::max(0.0, v);
        if (RUNCTL.IINTEG == 1) v = std::round(v);
    }

    for (const double v : {s[lo - 1], s[hi - 1], FC, FC, smallest, largest}) uwrite_list(w.IUSIP, {v});

    critical_value_test(q, nsim, med);

    w.SIMTOT += FC;
    double* const sum = &w.SIMS(1, NF + 1);
    for (int32_t i = 0; i < nsim; ++i) sum[i] += s[i];

    if (q == NF) {
        close_sample_file(false);
        close_path_file(false);
        if (MODE == 0) {
            FChar<26> file;
            const int32_t n = simulation_file_name(series_name(), RUNCTL.DOITAFLAG == 0 ? ".XML" : ".FUM", file);
            if (RUNCTL.DOITAFLAG == 0) uwrite(0, "(200A)", {""});
            uwrite(0, "(A,A)", {"* IN MSFILI SAVING DATA TO ", file.str().substr(0, static_cast<std::size_t>(n))});
            uwrite(0, "(200A)", {""});
        }
        report_text(" ALL CONFIDENCE LIMITS INCLUDE THE PSI WEIGHTS EFFECT");
        report_text(" LIMITS FOR FORECASTS VIA SIMULATION ARE CALLED SIMCAST");
        report_text(" FORECAST VALUE FOR SIMCAST IS THE MEAN                                  ");
        report_text(" NOSIM FORECAST LIMITS PREMIS 0 FUTURE PULSES & SYMMETRY (NORMALITY OF RESIDUALS)");
        report_text("");
    }
}

void close_simulation(int32_t LO, int32_t HI) {
    if (!SIMSET.simulated()) return;
    SimworkRecord& w = SIMWORK;
    const int32_t NF = DATSET.NF;
    const int32_t nsim = path_count();
    if (nsim < 1 || NF < 1 || NF + 1 > MAXSER) return;
    double* const sum = &w.SIMS(1, NF + 1);
    if (NF > 1) {
        report_text("");
        report_text("**THE SUM OF THE SIMULATIONS**");
        report_text("");
        double mean = 0.0;
        HIST(3, FVec<const double>(sum, nsim), nsim, RPTPAGE.IREPU, 1, mean);
    }
    std::sort(sum, sum + nsim);
    const int32_t lo = std::clamp(LO, 1, nsim), hi = std::clamp(HI, 1, nsim);
    const int32_t med = percentile_ranks(nsim, RUNCTL.CLFORE).med;
    if (w.IUSIP != 0) {
        for (const double v : {sum[lo - 1], sum[hi - 1], sum[med - 1], w.SIMTOT, w.SIPMIN, w.SIPMAX})
            uwrite_list(w.IUSIP, {v});
        FILECLOSE(w.IUSIP, 0);
        w.IUSIP = 0;
        // Every period and the total are in the file: the horizon has the simulation's limits.
        HORIZON.KIND = LimitMethod::simulation;
        HORIZON.PERIODS = NF;
    }
    if (w.IUWDD != 0) {
        uwrite_list(w.IUWDD, {w.SD1, RSQOUT.ASOS, RSQOUT.IDFRES});
        for (int32_t j = 1; j <= DATSET.NSERIE - 1; ++j) {
            const FChar<22>& name = DATSET.SERNAM(j);
            const int32_t type = DATSET.ITYPE(j);
            const bool causal = !intervention_name(name) && !starts(name, "FIXED_EFF") &&
                                (type == 0 || (type == 2 && starts(name, "VEZEDI")));
            if (causal || starts(name, "VEZEDI")) uwrite(w.IUWDD, "(A)", {name});
        }
        FILECLOSE(w.IUWDD, 0);
        w.IUWDD = 0;
    }
}

}  // namespace qbx
