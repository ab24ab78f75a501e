#include "search/input_screening.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "estimation/transfer_identification.h"
#include "forecast/forecast_stage.h"
#include "input/future_values.h"
#include "records/units.h"
#include "search/baseline_forecasts.h"
#include "search/baseline_models.h"
#include "foundation/files.h"
#include "foundation/kept_series.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/configuration.h"
#include "input/datafile.h"
#include "input/save_areas.h"
#include "input/series_deletion.h"
#include "model/model_file.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE = 47;             // call site of the save areas and data-file steps
constexpr int32_t PRED_SITE = 0;         // the screening's call of the baseline pass
constexpr int32_t SCORED_LAGS = 4;       // lags 0..3 enter the score
constexpr int32_t LISTED_LAGS = 12;      // the record that frames the identification's listings

void report(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void empty_record() { uwrite(RPTPAGE.IREPU, "(A)", {""}); }

// True when "CONSTRAN.KVP" lists NAME while its switch is on.
bool protected_input(const FChar<22>& name) {
    return ITRIGGER(SW_CONSTRAN) == 1 && listed_as_kept(name, KeptSeriesRule::WholeName);
}

// One input's block of future values: its name record and its value records as written.
struct FutureBlock {
    FChar<22> name;
    std::vector<std::string> values;
};

// The block of NAME in the file open on IU, found as the readers find it: from the start, a
// name record and LENGTH value records at a time. The block is kept as it stands (the file
// may end after its first COUNT values); false when the file holds no such block.
bool find_block(int32_t iu, const FChar<22>& name, int32_t length, int32_t count, std::vector<std::string>& values) {
    io_rewind(iu);
    FChar<22> rec;
    FChar<80> value;
    for (;;) {
        if (uread(iu, "(200A)", {rec}) != IO_OK) return false;
        const bool mine = rec.trim() == name.trim();
        values.clear();
        for (int32_t i = 1; i <= length; ++i) {
            if (uread(iu, "(200A)", {value}) != IO_OK) break;
            values.emplace_back(value.trim());
        }
        if (mine) return static_cast<int32_t>(values.size()) >= count;
        if (static_cast<int32_t>(values.size()) < length) return false;
    }
}

// "DATAYOU.123" written again (on IU, where it is open) with the blocks of the inputs now in
// the data set that have future values, in slot order, each as it stood; the file's other
// blocks go. A block holds the values the host supplied per input, or as many as the
// readers take when that is more.
void rewrite_future_values(int32_t iu) {
    const DatsetRecord& d = DATSET;
    const int32_t count = d.NF + future_extra_rows();
    const int32_t length = std::max(d.IWNU, count);
    std::vector<FutureBlock> kept;
    for (int32_t k = 1; k <= d.NSERIE - 1; ++k) {
        if (d.ITYPE(k) == 0) continue;
        FutureBlock b;
        b.name = d.SERNAM(k);
        if (find_block(iu, b.name, length, count, b.values)) kept.push_back(std::move(b));
    }
    FILECLOSE(iu, 0);
    FILEDEL("DATAYOU.123");
    int32_t out = 0;
    if (!open_pooled(out, "DATAYOU.123")) return;
    for (const FutureBlock& b : kept) {
        uwrite(out, "(200A)", {b.name});
        for (const std::string& v : b.values) uwrite(out, "(200A)", {v});
    }
    FILECLOSE(out, 0);
}

// The start model: the output without differencing or factors and a constant at its mean;
// every input one numerator weight 0.1 at its delay.
void start_model(FVec<const int32_t> delay) {
    const DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    const int32_t ns = d.NSERIE, nob = d.NOB;
    m.ICONST = 1;
    m.IM_ND(ns) = 0;
    m.IM_NF(1, ns) = m.IM_NF(2, ns) = 0;
    m.IM_DLAG(1, ns) = 0;
    XMEAN(FVec<const double>(&DATVAL.XRAW(static_cast<long>(ns - 1) * nob + 1), nob), nob, m.CONVAL);
    for (int32_t i = 1; i <= ns - 1; ++i) {
        m.IM_NF(1, i) = 0;
        m.IM_NF(2, i) = 1;
        for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, i) = 0;
        m.IM_NPF(1, i) = 1;
        m.IM_LAG(1, i) = delay(i);
        m.IM_PAR(1, i) = start_in_weight_units(START_AT_100, i);
    }
}

// The table of correlations and the ranking table of the report.
void report_tables(const FArray2<double, CCFSAV_LAGS, MAXSLOT>& ccf, int32_t e, int32_t kp,
                   FVec<const double> score, FVec<const int32_t> rank, FVec<const int32_t> delay) {
    report("                  CROSS-CORRELATIONS");
    empty_record();
    for (int32_t l = 1; l <= e; ++l)
        uwrite(RPTPAGE.IREPU, "(I5,12F10.3)", {l, OutItem::reals(&ccf(1, l), kp)});
    empty_record();
    report("     SERIES                 CCF RANK DELAY");
    empty_record();
    for (int32_t l = 1; l <= e; ++l) {
        uwrite(RPTPAGE.IREPU, "(3I5,F6.3)", {l, rank(l), delay(l), score(l)});
        uwrite(RPTPAGE.IREPU, "(200A)", {DATSET.SERNAM(l)});
    }
    empty_record();
}

// The screening proper, after the settings were saved: false when an error ended it (IER
// set). It leaves its report open on the report unit for the caller to close.
bool screen(const FArray<int32_t, MAXSLOT>& entry_type, int32_t entry_nf) {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    const int32_t nob = d.NOB, ns = d.NSERIE, e = ns - 1;

    // Regression inputs are candidates like the others; the data matrix holds the history.
    ITRIGGER(SW_ROLLING) = 0;
    for (int32_t k = 1; k <= e; ++k)
        if (d.ITYPE(k) == 1) d.ITYPE(k) = 0;
    for (int32_t k = 1; k <= ns; ++k) {
        SERNAM2(k) = d.SERNAM(k);
        for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, k) = DATVAL.XRAW(static_cast<long>(k - 1) * nob + t);
    }

    // Default settings, no listings, no simulation; every series' own model.
    d.ISERNO(0) = ns;
    GCONM(4, 33);
    r.IPRTA = r.IPRTB = r.IPRSWA = r.IPRSWB = r.IPRSWC = r.IPRSWD = r.IPRSWF = 0;
    ITRIGGER(SW_NOSIM) = 1;
    d.NF = entry_nf;
    int32_t site = PRED_SITE;
    PRED(site, HOSTARGS.modelp());
    if (IER != 0) return false;
    FILECOPY("PREFILT.TXT", "PREFILT.000");
    if (IER != 0) return false;

    // The report, which also receives the identification's listings.
    RPTPAGE.IREPU = REPORT_UNIT;
    RPTPAGE.RPTFILE = "KITCSNK2.TXT";
    KVPOPEN(REPORT_UNIT, "KITCSNK2.TXT");
    report("   COMPUTING PRE-WHITENED CROSS-CORRELATIONS");
    uwrite(REPORT_UNIT, "(/)", {});
    report(" IN KITCHSNK ");
    uwrite_list(REPORT_UNIT, {LISTED_LAGS});
    int32_t K = 0;
    IDTF(K);
    if (IER != 0) return false;
    uwrite_list(REPORT_UNIT, {LISTED_LAGS, K});
    const int32_t kp = std::clamp(std::min(K, SCORED_LAGS), 1, CCFSAV_LAGS);

    // Each candidate's own model is kept under its name.
    for (int32_t l = 1; l <= ns; ++l) {
        const std::string pw = input_model_name(l);
        const std::string ari = series_file_name(d.SERNAM(l).str(), "ARI");
        COPYTXT(pw, static_cast<int32_t>(pw.size()), ari, static_cast<int32_t>(ari.size()));
        FILEDEL(pw);
    }

    // Scores, ranks and the number of inputs that go. The output has no correlation row and
    // takes no rank.
    FArray<double, MAXSLOT> score{};
    FArray<int32_t, MAXSLOT> rank{}, delay{};
    for (int32_t l = 1; l <= e; ++l) {
        d.ITYPE(l) = entry_type(l);
        const ScreeningScore s = screening_score(FVec<const double>(&TFIDWORK.CCFSAV(1, l), kp), kp);
        score(l) = s.score;
        delay(l) = s.delay;
    }
    screening_ranks(FVec<const double>(&score(1), e), e, FVec<int32_t>(&rank(1), e));
    const int32_t D = screening_deletions(ns, nob);
    report_tables(TFIDWORK.CCFSAV, e, kp, FVec<const double>(&score(1), e), FVec<const int32_t>(&rank(1), e),
                  FVec<const int32_t>(&delay(1), e));

    start_model(FVec<const int32_t>(&delay(1), e));
    d.NF = entry_nf;
    delete_weakest_inputs(FVec<const int32_t>(&rank(1), e), D);
    if (IER != 0) return false;

    int32_t iu = 0;
    if (!open_pooled(iu, "STARTMOD.123")) return false;
    PUTMOD(iu, d.SERNAM(d.NSERIE).str(), d.NSERIE > 1 ? 2 : 1, d.NSERIE);
    FILECLOSE(iu, 0);
    return true;
}

}  // namespace

ScreeningScore screening_score(FVec<const double> CCF, int32_t KP) {
    ScreeningScore s{0.0, 0};
    for (int32_t i = 1; i <= KP; ++i)
        if (std::fabs(CCF(i)) > s.score) {
            s.score = std::fabs(CCF(i));
            s.delay = i - 1;
        }
    return s;
}

void screening_ranks(FVec<const double> SCORE, int32_t E, FVec<int32_t> RANK) {
    std::vector<int32_t> order(static_cast<std::size_t>(std::max(E, 0)));
    for (int32_t l = 1; l <= E; ++l) order[static_cast<std::size_t>(l - 1)] = l;
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return SCORE(a) < SCORE(b); });
    for (int32_t p = 1; p <= E; ++p) RANK(order[static_cast<std::size_t>(p - 1)]) = p;
}

int32_t screening_deletions(int32_t NSERIE, int32_t NOB) {
    const float product = 0.7f * static_cast<float>(NOB);
    const float difference = static_cast<float>(NSERIE) - product;
    return static_cast<int32_t>(difference);
}

void delete_weakest_inputs(FVec<const int32_t> RANK, int32_t D) {
    DatsetRecord& d = DATSET;
    int32_t iu = 0;
    const bool future = file_exists("DATAYOU.123");
    if (future) {
        if (!open_pooled(iu, "DATAYOU.123")) return;
        GETWU2(iu);
    }
    // From the last input down: a deletion moves only the series above the one deleted, so
    // the ranks of those still to be visited stay where they are.
    for (int32_t i = d.NSERIE - 1; i >= 1; --i) {
        if (RANK(i) > D || protected_input(d.SERNAM(i))) continue;
        DEL(i, d.SERNAM.view(), SITE);
        if (IER != 0) break;
    }
    if (future && IER == 0) {
        rewrite_future_values(iu);
    } else if (future) {
        FILECLOSE(iu, 0);
    }
}

void KITCHSNK() {
    Trace t("KITCHSNK");
    DatsetRecord& d = DATSET;
    const int32_t entry_nf = d.NF;
    const int32_t entry_nserie = d.NSERIE;
    const int32_t report_unit = RPTPAGE.IREPU;
    const FChar<12> report_file = RPTPAGE.RPTFILE;
    STO2(1, SITE);

    FArray<int32_t, MAXSLOT> entry_type{};
    int32_t candidates = 0;
    for (int32_t k = 1; k <= entry_nserie - 1; ++k) {
        entry_type(k) = d.ITYPE(k);
        if (d.ITYPE(k) == 0 || d.ITYPE(k) == 2) ++candidates;
    }

    if (candidates > 0 && screen(entry_type, entry_nf)) {
        // The data file follows the reduced data set.
        KVPCLOSE(REPORT_UNIT, 0);
        STO2(2, SITE);
        MAKD(SITE);
        if (IER == 0) RDA1(SITE);
    }

    // In every case: the report closed (kept as far as written), the candidates' types back
    // unless inputs were deleted, the baseline models' work files gone, the settings and the
    // report unit as at entry. The two switches the screening set stay so for the rest of the
    // call: no simulated limits and no rolling passes after a screening.
    const int32_t ier = IER;
    if (io_unit_of("KITCSNK2.TXT") != 0) KVPCLOSE(io_unit_of("KITCSNK2.TXT"), 0);
    if (d.NSERIE == entry_nserie)
        for (int32_t k = 1; k <= entry_nserie - 1; ++k) d.ITYPE(k) = entry_type(k);
    for (int32_t k = 1; k <= MAX_INPUT_MODELS; ++k) FILEDEL(input_model_name(k));
    STO2(2, SITE);
    RPTPAGE.IREPU = report_unit;
    RPTPAGE.RPTFILE = report_file;
    IER = ier;
}

}  // namespace qbx
