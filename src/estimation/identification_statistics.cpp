#include "estimation/identification_statistics.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/correlations.h"
#include "foundation/distributions.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/work_areas.h"
#include "report/report_template.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t ACF_BLOCK = 3;        // template block of the autocorrelation table
constexpr int32_t ACF_FIELDS = 10;      // its field rows
constexpr int32_t ACF_TITLES = 3;       // the blank row and the two title rows passed over
constexpr int32_t ACF_HEADINGS = 4;     // blank, two heading rows, blank
constexpr int32_t PRINTED_WIDTH = 80;      // printed columns of a report line
constexpr int32_t CONFIDENCE = 95;      // confidence percentage of the files' header record
constexpr float NORMAL_QUANTILE = 1.96f;  // and its normal quantile
constexpr const char* HEADER_FORMAT = "(2I12,F10.4)";
constexpr const char* AC3_LAG_FORMAT = "(I5,2F25.10)";

// A unit from the pool with NAME opened on it, or 0 when none is free or the open failed (the
// open's diagnosis is in the run log); the unit is released again on failure.
int32_t open_series_file(const std::string& name) {
    int32_t iu = 0;
    return open_plain_if_possible(iu, name) ? iu : 0;
}

// Value I of the current template fields written into the report line with its format.
void put_field(int32_t I, OutList items) {
    const int32_t first = RPTFLD.FIRSTC(I), last = RPTFLD.LASTC(I);
    if (first < 1 || first > last || last > PRINTED_WIDTH) return;
    write_internal(RPTPAGE.LINE.sub(first, last), RPTFLD.FMTS(I).trim(), items);
}

// "NA" in columns AT and AT + 1 of field I (the field itself is blank in the pattern).
void put_na(int32_t I, int32_t at) {
    const int32_t first = RPTFLD.FIRSTC(I), last = RPTFLD.LASTC(I);
    if (first < 1 || at < first || at + 1 > last || last > PRINTED_WIDTH) return;
    RPTPAGE.LINE.sub(at, at + 1) = "NA";
}

void print_line() { uwrite(RPTPAGE.IREPU, "(200A)", {RPTPAGE.LINE.sub(1, PRINTED_WIDTH)}); }

}  // namespace

void PRTUSS(int32_t, FVec<const double> R, FVec<const double> SE, FVec<const double> PACF,
            int32_t NLAG, int32_t N, int32_t NPAR) {
    Trace t("PRTUSS");
    if (RUNCTL.IDEFRUN == 1) return;

    const int32_t iu = open_series_file(output_file_name("ACF"));

    int32_t icur = template_block_start(ACF_BLOCK);
    TBLINES(ACF_FIELDS, ACF_TITLES, 0, ACF_HEADINGS, icur);
    // The blank data-line pattern: every lag's line starts from it, so that no field keeps a
    // value of the lag before (a field that shows "NA" or a lag without statistics).
    FChar<PRINTED_WIDTH> pattern;
    pattern = RPTPAGE.LINE.sub(1, PRINTED_WIDTH);

    if (iu > 0) {
        uwrite(iu, HEADER_FORMAT, {NLAG, CONFIDENCE, NORMAL_QUANTILE});
        for (int32_t i = 1; i <= NLAG; ++i) uwrite_list(iu, {i, R(i), SE(i)});
    }

    const int32_t nob = DATSET.NOB;
    const float s = nob > 0 ? 1.0f / std::sqrt(static_cast<float>(nob)) : 0.0f;
    const double pacf_se = static_cast<double>(s);
    const double nn2 = static_cast<double>(N) * (static_cast<double>(N) + 2.0);
    double qsum = 0.0;  // R(k)^2 / (N - k) summed over the lags so far
    for (int32_t i = 1; i <= NLAG; ++i) {
        RPTPAGE.LINE.sub(1, PRINTED_WIDTH) = pattern.str();
        put_field(1, {i});
        // A lag of N or more has no pair of observations: its statistics are not shown (the
        // portmanteau sum would divide by N - i <= 0).
        if (N - i > 0) {
            put_field(3, {R(i)});
            put_field(4, {SE(i)});
            if (SE(i) == 0.0) {
                put_na(5, RPTFLD.FIRSTC(5));
            } else {
                put_field(5, {R(i) / SE(i)});
            }
            qsum += R(i) * R(i) / static_cast<double>(N - i);
            const double q = nn2 * qsum;
            put_field(6, {q});
            const int32_t df = i - NPAR;
            if (df < 1) {
                put_na(7, RPTFLD.FIRSTC(7) + (RPTFLD.LASTC(7) - RPTFLD.FIRSTC(7)) / 2);
            } else {
                double pr = 0.0;
                CHIPROB(q, df, pr);
                put_field(7, {pr});
            }
            put_field(8, {PACF(i)});
            put_field(9, {pacf_se});
            if (pacf_se == 0.0) {
                put_na(10, RPTFLD.FIRSTC(10));
            } else {
                put_field(10, {PACF(i) / pacf_se});
            }
        }
        print_line();
    }

    if (iu > 0) {
        const float se = N > 0 ? 1.0f / std::sqrt(static_cast<float>(N)) : 0.0f;
        uwrite(iu, HEADER_FORMAT, {NLAG, CONFIDENCE, NORMAL_QUANTILE});
        for (int32_t i = 1; i <= NLAG; ++i) uwrite_list(iu, {i, PACF(i), se});
    }

    // The closing row of the block (the row after the data-line pattern), then two empty lines.
    RPTPAGE.LINE.sub(1, RPTTPL_WIDTH) =
        icur >= 1 && icur <= RPTTPL_ROWS ? RPTTPL(icur).str() : std::string_view();
    print_line();
    uwrite(RPTPAGE.IREPU, "(/)", {});

    if (iu > 0) FILECLOSE(iu, MODE >= 4 ? 1 : 0);
}

int32_t output_statistics_lags(int32_t NOB, int32_t NSERIE, int32_t IPERD, int32_t NF) {
    const int32_t a = std::min(NOB - 8, NOB - NSERIE - 3);
    int32_t b = 2 * IPERD;
    if (b < 12) b = 12;
    if (b >= 400) b = 400;
    int32_t nlag = std::min(a, b);
    if (nlag < 0) nlag = 2;
    const int32_t c = NF != 0 ? NF : NOB - 4 * IPERD;
    return std::max(nlag, c);
}

void BJMMM() {
    Trace t("BJMMM");
    const RunctlRecord& rc = RUNCTL;
    if (rc.IDEFRUN == 1 || rc.DOITAFLAG == 1) return;
    const DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB;
    NEFF = nob;
    const int32_t nlag = output_statistics_lags(nob, d.NSERIE, d.IPERD, d.NF);
    if (nlag >= nob || nob < 1) return;

    // R, SE (one more place), PACF, ACOV (one more place) and the work of the recursion.
    const int32_t L = std::max(nlag, 0);
    const int32_t r = 1, se = r + L, pacf = se + L + 1, acov = pacf + L, work = acov + L + 1;
    if (!rwork_reserve(static_cast<int64_t>(work) + 2 * L)) return;
    const auto block = [](int32_t at, int32_t n) { return FVec<double>(&RWORK(at), n); };
    const long first = static_cast<long>(d.NSERIE - 1) * nob + 1;
    const FVec<const double> y(&DATVAL.XRAW(first), nob);
    double mean = 0.0, ss = 0.0, var = 0.0;
    IDUS(y, NEFF, L, 1, mean, ss, var, block(r, L), block(se, L + 1), block(pacf, L), block(acov, L + 1),
         block(work, 2 * L));
    if (IER) return;

    if (rc.IEST == 0 && rc.IFORE == 0 && rwork_reserve(nob)) {
        for (int32_t i = 1; i <= nob; ++i) RWORK(i) = DATVAL.XRAW(i);
    }
}

void write_residual_autocorrelations(FVec<const double> RES, int32_t N) {
    const RunctlRecord& rc = RUNCTL;
    if (rc.IDEFRUN == 1 || rc.DOITAFLAG == 1 || N < 2 || N > RES.size()) return;
    const DatsetRecord& d = DATSET;
    // The lags the data set calls for, but none without a pair of residuals.
    const int32_t L = std::min(output_statistics_lags(d.NOB, d.NSERIE, d.IPERD, d.NF), N - 1);
    if (L < 1) return;
    std::vector<double> r(static_cast<std::size_t>(L)), se(static_cast<std::size_t>(L) + 1),
        pacf(static_cast<std::size_t>(L)), acov(static_cast<std::size_t>(L) + 1), work(2 * static_cast<std::size_t>(L));
    const auto block = [](std::vector<double>& v) { return FVec<double>(v.data(), static_cast<long>(v.size())); };
    double mean = 0.0, ss = 0.0, var = 0.0;
    IDUS(RES, N, L, 1, mean, ss, var, block(r), block(se), block(pacf), block(acov), block(work));
    if (IER) return;

    const int32_t iu = open_series_file(output_file_name("AC3"));
    if (iu > 0) {
        uwrite(iu, HEADER_FORMAT, {L, CONFIDENCE, NORMAL_QUANTILE});
        for (int32_t l = 1; l <= L; ++l)
            uwrite(iu, AC3_LAG_FORMAT, {l, r[static_cast<std::size_t>(l - 1)], se[static_cast<std::size_t>(l - 1)]});
        FILECLOSE(iu, 0);
    }
}

}  // namespace qbx
