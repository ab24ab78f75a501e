#include "report/intervention_list.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "quorbex.h"
#include "records/datset.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "report/html_text.h"
#include "runtime/csv_text.h"
#include "runtime/exact_real.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t REPORT_LINE = 144;
constexpr int32_t LIST_LINE = 80;
// The host's intervention vector holds five values for each of at most this many
// interventions; lines beyond it are written to the report file but not handed back.
constexpr int32_t MAX_RETURNED = QBX_XINTERV_LEN / 5;

// The code of an input's kind in the host's vector: the kind's number; -9999 for a name whose
// letter no kind has (null).
double kind_code(const InterventionKind* kind) { return kind != nullptr ? static_cast<double>(kind->number) : -9999.0; }

// The list's bold type column of an input's kind; empty for no kind (null).
std::string_view kind_label(const InterventionKind* kind) { return kind != nullptr ? kind->list_label : ""; }

bool is_intervention(int32_t k) { return intervention_name(DATSET.SERNAM(k).str()); }

// The observation number written in name columns 4-8; 0 when they hold no number (an input
// the host named "I~" itself).
int32_t observation_of(int32_t k) {
    int32_t n = 0;
    if (read_internal(DATSET.SERNAM(k).sub(4, 8), "(BN,I5)", {n}) != IO_OK) n = 0;
    return n;
}

// The event date of observation n of the modelled sample, counted from the data start as
// saved at import (the data set's own start when none was saved).
void event_date(int32_t n, int32_t& y, int32_t& p) {
    const DatsetRecord& d = DATSET;
    const bool saved = PROP0(1) != 0;
    const int32_t year0 = saved ? PROP0(2) : d.IYEAR0;
    const int32_t per0 = saved ? PROP0(3) : d.IPER0;
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
    OBSDATEA(n + ibreak - 1, y, p, d.IPERD, year0, per0);
}

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// Opens a list or report file on a pooled unit. The run's error code stays as it was either
// way (the lists set none, and a successful open must not clear an error of an earlier step of
// the results); a file that cannot be opened is left out.
bool open_list(int32_t& iu, std::string_view name) {
    const int32_t saved = IER;
    const bool opened = open_pooled(iu, name);
    IER = saved;
    if (opened) return true;
    iu = 0;
    std::string text = " INTERVENTION LIST NOT WRITTEN: ";
    text += name;
    log_line(text);
    return false;
}

// One pulse of the sorted list: its effect as reported and its time.
struct Pulse {
    double effect;
    int32_t time;
};

// "<series>.OUT": the pulses sorted ascending by effect, each line with its own pulse's
// effect, kind code and time.
void write_sorted_pulses(const FArray<Pulse, MAXSER>& pulses, int32_t count) {
    const std::string name = output_file_name("OUT");
    log_line(" at h1 ");
    int32_t iu = 0;
    if (name.size() <= 4 || !open_list(iu, name)) return;
    FChar<LIST_LINE> line;
    const auto separators = [&line] {
        line.sub(1, 1) = "\"";
        line.sub(76, 76) = "\"";
        for (int32_t c : {26, 35, 43}) line.sub(c, c + 2) = "\",\"";
    };
    line = "           PULSE OUTLIER     TYPE    TIME            SERIES NAME";
    separators();
    uwrite(iu, "(200A)", {line});
    log_line(" at h2 ");

    // Sort the effects with their positions in the selection, so that every line describes
    // the pulse its value belongs to.
    FArray<double, MAXSER> key;
    FArray<int32_t, MAXSER> pos;
    for (int32_t r = 1; r <= count; ++r) key(r) = pulses(r).effect;
    SORTIX(key.view(), pos.view(), count);
    log_line(" at h3 ");
    for (int32_t r = 1; r <= count; ++r) {
        const Pulse& p = pulses(pos(r));
        line.blank();
        // The effect's field is columns 1-20, whose first column the opening quote takes: the
        // value goes into the 19 after it, so that a value that fills the whole field keeps its
        // sign and first digit. Where the fixed form does not show it (a value too large for
        // the field, or one in small units) it is written in the exponent form of the same
        // width, whose seven digits hold the effect's four exactly.
        line.sub(2, 20) = separated_real_text(p.effect, 19, "(F19.10)");
        write_internal(line.sub(21, 40), "(2I10)", {1, p.time});
        line.sub(55, 76) =
            csv_quoted_text(DATSET.CURNAM.str().substr(0, static_cast<std::size_t>(std::clamp(DATSET.LCURNM, 0, 22))), 22);
        separators();
        uwrite(iu, "(200A)", {line});
        log_line(" kk1 ");
    }
    log_line(" before 910 ");
    FILECLOSE(iu, 0);
}

// KODE 2: the report lines, the host's vector and counts, and the sorted pulse list. False
// when the report file cannot be opened (nothing is dated then).
bool report_lines(int32_t ninter, HostArgsRecord& A) {
    {
        FChar<80> text;
        write_internal(text, "(A,I6,I3)", {" IN INTEV ", ninter, ITRIGGER(SW_NOAUX)});
        log_line(text.trim());
    }
    int32_t iu = 0;
    if (!open_list(iu, "INTRVENT.HTM")) return false;
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
    const HostVec<double> xv = A.xinterv();
    FArray<Pulse, MAXSER> pulses;
    int32_t npulse = 0;
    int32_t returned = 0;
    FChar<REPORT_LINE> line;
    for (int32_t k = 1; k <= DATSET.NSERIE - 1; ++k) {
        if (!is_intervention(k)) continue;
        const InterventionKind* kind = kind_of_name(DATSET.SERNAM(k).str());
        const int32_t n = observation_of(k);
        int32_t y = 0, p = 0;
        event_date(n, y, p);
        line.blank();
        line.sub(1, 22) = DATSET.SERNAM(k).str();
        line.sub(24, 24) = ",";
        // Annual data have no period: the year and a blank.
        if (p != 0)
            write_internal(line.sub(25, 32), "(I4,1A1,I3)", {y, "/", p});
        else
            write_internal(line.sub(25, 29), "(I4,1A1)", {y, " "});
        line(34) = DATSET.SERNAM(k)(3);  // the letter as the name holds it, a kind's or not
        line.sub(35, 35) = ",";
        line.sub(41, 41) = ",";
        line.sub(42, 62) = kind_label(kind);
        line.sub(63, 63) = ",";
        write_internal(line.sub(66, 83), "(1G18.4)", {IMMODEL.IM_PAR(1, k)});
        line.sub(141, 144) = "<BR>";
        // The intervention's name holds the output series' name, which comes from outside.
        uwrite(iu, "(200A)", {std::string_view(escape_columns(line.str(), 1, 22))});

        // The effect as the line shows it: four significant digits.
        double effect = 0.0;
        if (read_internal(line.sub(66, 83), "(1F18.4)", {effect}) != IO_OK) effect = IMMODEL.IM_PAR(1, k);
        if (returned < MAX_RETURNED) {
            const long b = 5L * returned;
            xv.put(b + 1, kind_code(kind));
            xv.put(b + 2, static_cast<double>(n));
            xv.put(b + 3, static_cast<double>(y));
            // Annual data date an event by its year alone; the host gets the year's one
            // period, 1, as DATAPROP(4) gives it for annual data.
            xv.put(b + 4, static_cast<double>(DATSET.IPERD <= 1 ? 1 : p));
            xv.put(b + 5, effect);
            ++returned;
        }
        if (name_of_kind(DATSET.SERNAM(k), KIND_PULSE)) pulses(++npulse) = Pulse{effect, n + ibreak - 1};
        {
            FChar<80> text;
            write_internal(text, "(1X,A22,I6,I5,I4,1X,G14.4)", {DATSET.SERNAM(k), n, y, p, effect});
            log_line(text.trim());
        }
    }
    FILECLOSE(iu, 0);
    A.modelp().put(4, static_cast<int16_t>(5 * returned));
    A.modelp().put(7, static_cast<int16_t>(DATSET.NOB));
    {
        FChar<40> text;
        write_internal(text, "(A,I6)", {" PULSES LISTED ", npulse});
        log_line(text.trim());
    }
    if (ITRIGGER(SW_NOAUX) == 0 && npulse > 0) write_sorted_pulses(pulses, npulse);
    return true;
}

// KODE 3, 4, 5: the count of detected inputs of one kind (pulses, level shifts, seasonal
// pulses: the kind numbered KODE - 2), then the effect and the observation
// number as the host delivered the data, for every input of that kind. False when the list
// cannot be opened (nothing is dated then).
bool kind_list(int32_t KODE, int32_t detected) {
    FChar<3> ext;
    write_internal(ext, "(I3.3)", {KODE});
    const std::string name = output_file_name(ext.str());
    int32_t iu = 0;
    if (!open_list(iu, name)) return false;
    uwrite_list(iu, {detected});
    for (int32_t k = 1; k <= DATSET.NSERIE - 1; ++k) {
        if (!is_intervention(k)) continue;
        const int32_t n = observation_of(k);
        if (!name_of_kind(DATSET.SERNAM(k).str(), KODE - 2)) continue;
        uwrite_list(iu, {IMMODEL.IM_PAR(1, k), n + ITRIGGER(SW_ZEROS_DROPPED)});
    }
    FILECLOSE(iu, 0);
    return true;
}

}  // namespace

bool INTEV(int32_t KODE, HostArgsRecord& A) {
    if (ITRIGGER(SW_ROLLING) == 1) return false;
    Trace trace("INTEV", 6, 8, "(I3.3)", {KODE});
    const DatsetRecord& d = DATSET;
    int32_t ninter = 0;
    int32_t detected[KIND_COUNT + 1] = {};  // detected inputs by kind number
    for (int32_t k = 1; k <= d.NSERIE - 1; ++k) {
        if (!is_intervention(k)) continue;
        ++ninter;
        if (d.ISERNO(k) != 0) continue;
        if (const InterventionKind* kind = kind_of_name(d.SERNAM(k).str())) ++detected[kind->number];
    }
    if (ninter == 0) return false;
    if (KODE == 2) return report_lines(ninter, A);
    if (KODE >= 3 && KODE <= 5) return kind_list(KODE, detected[KODE - 2]);
    return false;
}

}  // namespace qbx
