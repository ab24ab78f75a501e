// The report of one detection pass on the report page: the assumption the pass searched
// under, its critical value and one line per accepted intervention (or the line that none was
// found). Before it prints, it tells the pass whether a single event repeats an intervention
// input the model already has, in which case the pass adds nothing.
#include <algorithm>
#include <string_view>

#include "detection/detection.h"
#include "foundation/dates.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runstate.h"
#include "records/units.h"
#include "report/report_template.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t DETECTION_BLOCK = 12;
constexpr int32_t HEADING_ROW = 300;
constexpr int32_t NONE_ROW = 308;
constexpr int32_t CLOSING_ROW = 309;
constexpr int32_t EXPLANATION_ROW = 310;

// The kind of an intervention input from its name ("I~" and the kind letter), else 0.
int32_t kind_of(const FChar<22>& name) {
    const InterventionKind* k = kind_of_name(name.str());
    return k != nullptr ? k->number : 0;
}

// The observation of an intervention input, name columns 4-8; -1 unless they hold five digits
// (such a name repeats no event).
int32_t observation_of(const FChar<22>& name) {
    int32_t t = 0;
    for (long i = 4; i <= 8; ++i) {
        const char c = name.c[i - 1];
        if (c < '0' || c > '9') return -1;
        t = 10 * t + (c - '0');
    }
    return t;
}

bool repeats_an_input(int32_t obs, int32_t kind, int32_t nserie) {
    for (int32_t k = 1; k <= nserie - 1; ++k) {
        const FChar<22>& name = DATSET.SERNAM(k);
        const int32_t known = kind_of(name);
        if (known != 0 && known == kind && observation_of(name) == obs) return true;
    }
    return false;
}

void put_value(int32_t I, OutList items) {
    const int32_t first = RPTFLD.FIRSTC(I), last = RPTFLD.LASTC(I);
    if (first < 1 || first > last || last > RPTTPL_WIDTH - 1) return;
    write_internal(RPTPAGE.LINE.sub(first, last), RPTFLD.FMTS(I).trim(), items);
}

void print_line() { uwrite(RPTPAGE.IREPU, "(200A)", {RPTPAGE.LINE.sub(1, 80)}); }
void print_text(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void print_two_empty_lines() { uwrite(RPTPAGE.IREPU, "(/)", {}); }

// Prints template rows FIRST.. (COUNT of them), as the template walk does.
void print_rows(int32_t first, int32_t count) {
    int32_t cur = first;
    TBLINES(0, 0, 0, count, cur);
}

// The event line of event i: its kind's row with the cycle (periodic kinds), time, date,
// weight and p-value written in at the positions of the five field rows loaded before.
void print_event(int32_t obs, const InterventionKind& kind, double effect, double prob, int32_t cycle) {
    RPTPAGE.LINE.blank();
    RPTPAGE.LINE.sub(1, RPTTPL_WIDTH) = RPTTPL(kind.event_row).str();
    if (kind.periodic) put_value(1, {cycle});
    // The time is the observation's number in the series as delivered, as the equation
    // numbers it; the date is that of position OBS of the data set, whose start is already
    // the first observation kept (after dropped leading values and a break).
    put_value(2, {NDROPD + std::max(CHOWRES.IBREAK, 1) - 1 + obs});
    int32_t y = 0, p = 0;
    OBSDATE(obs, y, p);
    if (p == 0) {
        const int32_t first = RPTFLD.FIRSTC(3), last = RPTFLD.LASTC(3);
        if (first >= 1 && first <= last) write_internal(RPTPAGE.LINE.sub(first, last), "(I8)", {y});
    } else {
        put_value(3, {y, std::string_view("/"), p});
    }
    put_value(4, {effect});
    put_value(5, {prob});
    print_line();
}

}  // namespace

void PRTAID(int32_t ICALL, double CRIT, int32_t NEV, FVec<const int32_t> EVOBS, FVec<const int32_t> EVKIND,
            FVec<const double> EVCOEF, FVec<const double> EVPROB, int32_t IRESULT, FVec<const int32_t> EVCYCLE,
            int32_t NSERIE, int32_t& IDUP) {
    Trace tr("PRTAID", 7, 8, "(I2.2)", {ICALL});
    const int32_t saved_unit = RPTPAGE.IREPU;
    RPTPAGE.IREPU = REPORT_UNIT;
    IDUP = 0;

    if (NEV == 1 && NSERIE > 1 && repeats_an_input(EVOBS(1), EVKIND(1), NSERIE)) {
        IDUP = 1;
        RPTPAGE.IREPU = saved_unit;
        return;
    }

    DETECT.IVSWITCH = 1;
    print_text(" DIAGNOSTIC CHECK #3: THE TIAO TEST FOR CONSTANCY OF THE MEAN OF THE RESIDUALS");
    print_two_empty_lines();
    print_text(DETECT.PASSKIND == 1 ? "   (ASSUMING THAT THE ORIGINAL SERIES FOLLOWS AN ARMAX PROCESS)"
                                    : "   (ASSUMING THAT THE ORIGINAL SERIES FOLLOWS A WHITE NOISE PROCESS)");
    print_two_empty_lines();

    int32_t cur = template_block_start(DETECTION_BLOCK);
    TBLINES(1, 0, 0, 2, cur);
    // The raw-series report has one blank line fewer before the critical value.
    if (DETECT.PASSKIND == 2) io_backspace(RPTPAGE.IREPU);
    put_value(1, {CRIT});
    print_line();
    print_text("  ");
    TBLINES(5, 0, 0, 1, cur);

    const int32_t n = NEV < 0 ? 0 : NEV;
    if (n == 0) {
        print_rows(NONE_ROW, 2);
        print_two_empty_lines();
        RPTPAGE.IREPU = saved_unit;
        return;
    }
    print_rows(HEADING_ROW, 4);
    for (int32_t i = 1; i <= n; ++i) {
        const InterventionKind* kind = kind_by_number(EVKIND(i));
        if (kind == nullptr) continue;  // no line for a number no kind has
        print_event(EVOBS(i), *kind, EVCOEF(i), EVPROB(i), kind->periodic ? EVCYCLE(i) : 0);
    }
    print_rows(CLOSING_ROW, 1);
    if (IRESULT != 0) print_rows(EXPLANATION_ROW, 8);
    print_two_empty_lines();
    RPTPAGE.IREPU = saved_unit;
}

}  // namespace qbx
