// Fuzz target: what the results step PARAM hands the host from the final forecast table and
// from the result files it reads back: the forecast table's periods (FCTABLE, given as the
// rows of a forecast file "QB50PRO.123", which is also laid), the fitted values "FITTED.TXT",
// the model lines "PASS2MOD.123", the equation "EQUATION.TXT", the adjusted series
// "MODIFIED.123", the lite model "QBEXLITE.QBL", and the switch and interval files that change
// its roads ("FAST.SPA", "TWEXO.KVP", "PALUNEK.KVP"). The input lays them into a fresh working
// directory beside a prepared data set and runs PARAM with call code 2, the host's arrays each
// followed by a guard zone. The "QB50PRO.123" section stands for a final table: each row after
// the first gives a period, its columns 10-34, 35-59 and 60-84 the point forecast and the two
// limits (a blank field 0, a field that is not a number NaN, limits when either is not blank).
//
// Input layout: u8 flags (bit 0 the PALUNEK switch, bit 1 the rolling switch, bit 2 method
// code 199, bits 3-4 the series count 1..4, bit 5 the intermittent-demand flag, bit 7 series 1
// named "INTERVAL": with "FAST.SPA" and two series or more the interval-data road), u8 the
// observations (1..64), u8 the forecasts (0..255, and 0..600 in steps of 3 with bit 6), u8 the
// lead of input 1 (0..15), then sections up to the end: a line "@NAME" starts the file NAME
// (one of the names below), the lines up to the next "@" line are its content.
//
// Besides the sanitizers: IER is 0, 2245 or an open failure; no unit stays open but the run
// log and the audit (open for the whole call) and no pool unit stays taken; nothing is written past the capacity of a host array; each
// count in MODELP stays within its array and says how many values were filled (the host's
// arrays start as NaN, so a value the step did not write shows); MODELP(1) and MODELP(8)
// describe three blocks of FORECASTS or the point forecasts alone; after 2245 no count is set;
// every equation line ends in a NUL; no statistic is NaN; there are never more residuals
// than fitted values; the returned output series is the data set's, in the last block of
// HISTDATA, or in the only one on the interval-data road, where the output series alone is
// described (one series, its name and type 0).
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "run/records.h"
#include "run/results_to_host.h"
#include "runtime/iounit.h"
#include "support/harness.h"

namespace {

using qbx::IER;

constexpr int32_t kLogUnit = 17;
constexpr long kGuard = 64;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

const char* const kNames[] = {"QB50PRO.123", "FITTED.TXT",  "PASS2MOD.123", "EQUATION.TXT", "MODIFIED.123",
                              "QBEXLITE.QBL", "FAST.SPA",   "TWEXO.KVP",    "PALUNEK.KVP"};

// The value of a field of a forecast row: 0 when blank, NaN when not a number.
double field_value(std::string_view row, std::size_t from, std::size_t len, bool& given) {
    std::string f(from < row.size() ? row.substr(from, len) : std::string_view{});
    const std::size_t a = f.find_first_not_of(' ');
    if (a == std::string::npos) return 0.0;
    given = true;
    f = f.substr(a, f.find_last_not_of(' ') - a + 1);
    char* end = nullptr;
    const double v = std::strtod(f.c_str(), &end);
    return end == f.c_str() + f.size() ? v : kNaN;
}

// The final forecast table the rows of a forecast file's text stand for.
void final_table(std::string_view text) {
    qbx::FCTABLE.FILE = qbx::FORECAST_FILE;
    qbx::FCTABLE.FINAL = true;
    std::size_t pos = text.find('\n');
    int32_t k = 0;
    while (pos != std::string_view::npos && pos + 1 < text.size()) {
        const std::size_t end = text.find('\n', pos + 1);
        const std::string_view row = text.substr(pos + 1, (end == std::string_view::npos ? text.size() : end) - pos - 1);
        qbx::ForecastPeriod p;
        bool point_given = false;
        p.point = field_value(row, 9, 25, point_given);
        p.lower = field_value(row, 34, 25, p.limits);
        p.upper = field_value(row, 59, 25, p.limits);
        p.period = ++k;
        qbx::FCTABLE.PERIODS.push_back(p);
        pos = end;
    }
}

struct Laid {
    std::string name;
    std::string content;
};

std::vector<Laid> sections(std::string_view text) {
    std::vector<Laid> out;
    bool keep = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
        if (!line.empty() && line[0] == '@') {
            line.remove_prefix(1);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
            keep = false;
            for (const char* n : kNames)
                if (line == n) {
                    out.push_back({n, {}});
                    keep = true;
                }
        } else if (keep) {
            out.back().content.append(text.substr(pos, next - pos));
        }
        pos = next;
    }
    return out;
}

// The storage of the host arrays of type T, kept for the process and handed out in turn to
// the arrays of one input (allocating about 20 MB anew for every input would take most of its
// time); next_input() starts the turn again.
template <typename T>
struct Storage {
    static std::vector<std::vector<T>*>& pool() {
        static auto& p = *new std::vector<std::vector<T>*>;
        return p;
    }
    static std::size_t& used() {
        static std::size_t n = 0;
        return n;
    }
    static std::vector<T>& take() {
        if (used() == pool().size()) pool().push_back(new std::vector<T>);
        return *pool()[used()++];
    }
};
void next_input() {
    Storage<int16_t>::used() = 0;
    Storage<char>::used() = 0;
    Storage<double>::used() = 0;
}

// A host array of its documented capacity followed by a guard zone.
template <typename T>
struct Guarded {
    Guarded(long capacity, T fill, T guard) : cap(capacity), v(Storage<T>::take()) {
        v.resize(static_cast<std::size_t>(capacity + kGuard));
        qbx::fuzz::fill(v.data(), static_cast<std::size_t>(capacity), fill);
        qbx::fuzz::fill(v.data() + capacity, static_cast<std::size_t>(kGuard), guard);
    }
    bool guard_intact(T guard) const {
        for (long i = cap; i < cap + kGuard; ++i)
            if (!(v[static_cast<std::size_t>(i)] == guard)) return false;
        return true;
    }
    T* data() { return v.data(); }
    T at(long i) const { return v[static_cast<std::size_t>(i - 1)]; }  // from 1
    long cap;
    std::vector<T>& v;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    next_input();
    qbx::fuzz::Bytes in(data, size);
    const uint8_t flags = in.u8();
    const int32_t nob = 1 + in.u8() % 64;
    const uint8_t nf_byte = in.u8();
    const int32_t nf = (flags & 0x40) ? (nf_byte * 3) % 601 : nf_byte;
    const int32_t lead = in.u8() % 16;
    const std::vector<Laid> laid = sections(in.rest());
    const int32_t nserie = 1 + ((flags >> 3) & 3);
    const bool interval_name = (flags & 0x80) != 0;
    bool interval_file = false;

    qbx::fuzz::TempDir root;
    for (const Laid& f : laid) {
        qbx::fuzz::write_file(root.file(f.name), f.content);
        if (f.name == "FAST.SPA") interval_file = true;
    }
    const bool interval_road = interval_name && interval_file && nserie > 1;

    qbx::reset_all_records();
    qbx::io_set_workdir(root.path());
    qbx::UNITS.LOGU = kLogUnit;
    if (qbx::io_open(kLogUnit, "QUORBEX.TXT") != qbx::IO_OK) qbx::fuzz::fail(__FILE__, __LINE__, "no run log");
    qbx::MODE = qbx::MODEIN = 2;
    qbx::METHOD = (flags & 4) ? 199 : 0;
    qbx::ITRIGGER(qbx::SW_PALUNEK) = flags & 1;
    qbx::ITRIGGER(qbx::SW_ROLLING) = (flags >> 1) & 1;
    qbx::ISPFORE = (flags >> 5) & 1;
    qbx::RUNCTL.CLFORE = 95.0;
    qbx::CHOWRES.IBREAK = 1;
    qbx::DatsetRecord& D = qbx::DATSET;
    D.NSERIE = nserie;
    D.NOB = D.NOBIMP = nob;
    D.NF = nf;
    D.IPERD = 12;
    D.IYEAR0 = 2010;
    D.IPER0 = 1;
    D.CURNAM = "SALES";
    D.LCURNM = 5;
    D.ISERNO(0) = nserie;
    D.ITYPE(0) = nserie - 1;
    for (int32_t k = 1; k <= nserie; ++k) {
        D.SERNAM(k) = k == nserie ? std::string("SALES") : "IN" + std::to_string(k);
        if (k == 1 && k < nserie && interval_name) D.SERNAM(k) = std::string("INTERVAL");
        D.ISERNO(k) = k;
        for (int32_t t = 1; t <= nob; ++t) qbx::DATVAL.X(t, k) = k == nserie ? 100.0 + t : (t % 7 == 0 ? 1.0 : 0.0);
    }
    if (nserie > 1) qbx::IMMODEL.IM_LEAD(1) = lead;
    for (const Laid& f : laid)
        if (f.name == "QB50PRO.123") final_table(f.content);
    for (int32_t t = 1; t <= nob; ++t) {
        qbx::DATVAL.XRAW((nserie - 1) * nob + t) = 100.0 + t;
        qbx::YW(t) = 0.5 * (t % 3);
    }
    qbx::RSQOUT.R = 0.5;
    qbx::RSQOUT.VARRES = 4.0;

    int16_t mode = 2;
    std::string path(QBX_PATH_LEN, ' ');
    int16_t objectives[QBX_OBJECTIVES_LEN] = {};
    Guarded<int16_t> dataprop(QBX_DATAPROP_LEN, 0, 7777);
    dataprop.v[0] = static_cast<int16_t>(nserie);
    dataprop.v[4] = static_cast<int16_t>(nob);
    Guarded<char> dataname(QBX_DATANAME_LEN, ' ', '#');
    Guarded<int16_t> datatype(QBX_DATATYPE_LEN, 0, 7777);
    Guarded<double> histdata(QBX_HISTDATA_LEN, kNaN, 4242.0);
    Guarded<double> futdata(QBX_FUTDATA_LEN, 0.0, 4242.0);
    Guarded<double> retdata(QBX_RETDATA_LEN, 0.0, 4242.0);
    Guarded<int16_t> modelp(QBX_MODELP_LEN, 0, 7777);
    Guarded<char> modlines(QBX_MODLINES_LEN, ' ', '#');
    Guarded<char> equlines(QBX_EQULINES_LEN, ' ', '#');
    Guarded<double> forecasts(QBX_FORECASTS_LEN, 0.0, 4242.0);
    Guarded<double> fit(QBX_FIT_LEN, kNaN, 4242.0);
    Guarded<double> residuals(QBX_FIT_LEN, kNaN, 4242.0);
    Guarded<double> adjusted(QBX_FIT_LEN, kNaN, 4242.0);
    Guarded<double> xinterv(QBX_XINTERV_LEN, 0.0, 4242.0);
    Guarded<double> statistics(QBX_STATISTICS_LEN, 0.0, 4242.0);
    int16_t iresult = 0;
    qbx::HostArgsRecord& A = qbx::HOSTARGS;
    A.MODE = &mode;
    A.PATH = path.data();
    A.OBJECTIVES = objectives;
    A.DATAPROP = dataprop.data();
    A.DATANAME = dataname.data();
    A.DATATYPE = datatype.data();
    A.HISTDATA = histdata.data();
    A.FUTDATA = futdata.data();
    A.RETDATA = retdata.data();
    A.MODELP = modelp.data();
    A.MODLINES = modlines.data();
    A.EQULINES = equlines.data();
    A.FORECASTS = forecasts.data();
    A.FIT = fit.data();
    A.RESIDUALS = residuals.data();
    A.ADJUSTED = adjusted.data();
    A.XINTERV = xinterv.data();
    A.STATISTICS = statistics.data();
    A.IRESULT = &iresult;
    qbx::preset_host_outputs(A);

    qbx::PARAM(A, 2);
    const int32_t ier = IER;
    const std::string codes = "IER " + std::to_string(ier);
    FUZZ_CHECK(ier == 0 || ier == 2245 || ier == 2300 || ier == 2415 || ier == 2239, "an error code PARAM does not set: " + codes);
    for (int32_t u = 1; u <= 999; ++u)
        FUZZ_CHECK(u == kLogUnit || u == qbx::UNIT_AUDIT || !qbx::io_connected(u), "unit " + std::to_string(u) + " stays open");
    for (int32_t i = 1; i <= 40; ++i)
        FUZZ_CHECK(qbx::UNITS.IUSED(i) == 0, "pool unit " + std::to_string(59 + i) + " stays taken");
    qbx::io_close_all();

    FUZZ_CHECK(dataprop.guard_intact(7777) && datatype.guard_intact(7777) && modelp.guard_intact(7777),
               "a 16-bit host array written past its capacity");
    FUZZ_CHECK(dataname.guard_intact('#') && modlines.guard_intact('#') && equlines.guard_intact('#'),
               "a character host array written past its capacity");
    for (const Guarded<double>* g : {&histdata, &futdata, &retdata, &forecasts, &fit, &residuals, &adjusted,
                                     &xinterv, &statistics})
        FUZZ_CHECK(g->guard_intact(4242.0), "a real host array written past its capacity");

    auto mp = [&](long i) { return static_cast<long>(modelp.at(i)); };
    for (long i = 1; i <= QBX_MODELP_LEN; ++i) FUZZ_CHECK(mp(i) >= 0, "a negative count in MODELP");
    for (long i = 10; i <= QBX_MODELP_LEN; ++i) FUZZ_CHECK(mp(i) == 0, "MODELP beyond 9 written");
    if (ier == 2245)
        for (long i = 1; i <= 9; ++i) FUZZ_CHECK(mp(i) == 0, "a count set after a forecast that is not a number");

    // The forecasts: MODELP(1) periods per block, MODELP(8) values in all.
    FUZZ_CHECK(mp(1) <= QBX_FORECASTS_LEN / 3 && mp(1) <= nf, "MODELP(1) beyond the blocks");
    FUZZ_CHECK(mp(8) <= QBX_FORECASTS_LEN, "MODELP(8) beyond FORECASTS");
    if (mp(1) > 0 && mp(8) > 0)
        FUZZ_CHECK(mp(8) == mp(1) || mp(8) == 3 * mp(1), "MODELP(8) is not one or three blocks of MODELP(1)");
    for (long i = 1; i <= mp(8); ++i) FUZZ_CHECK(std::isfinite(forecasts.at(i)), "a forecast that is not finite");

    // The fit, the residuals and the adjusted series: every counted value was written.
    FUZZ_CHECK(mp(5) <= QBX_FIT_LEN && mp(6) <= QBX_FIT_LEN && mp(7) <= QBX_FIT_LEN, "a count beyond FIT");
    FUZZ_CHECK(mp(6) <= mp(5), "more residuals than fitted values");
    for (long t = 1; t <= mp(5); ++t) FUZZ_CHECK(std::isfinite(fit.at(t)), "a counted fitted value not written");
    for (long t = 1; t <= mp(6); ++t) FUZZ_CHECK(std::isfinite(residuals.at(t)), "a counted residual not written");
    for (long t = 1; t <= mp(7); ++t) FUZZ_CHECK(std::isfinite(adjusted.at(t)), "a counted adjusted value not written");

    // The model and equation lines.
    FUZZ_CHECK(mp(2) <= 2250, "MODELP(2) beyond 2250");
    FUZZ_CHECK(mp(2) + mp(9) <= QBX_MODLINES_LEN / QBX_MODLINES_OUT_REC, "model lines beyond MODLINES");
    FUZZ_CHECK(mp(3) <= QBX_EQULINES_MAX, "MODELP(3) beyond 400");
    for (long j = 1; j <= mp(3); ++j) FUZZ_CHECK(equlines.at(j * 80) == '\0', "an equation line without its NUL");

    for (long i = 1; i <= QBX_STATISTICS_LEN; ++i)
        FUZZ_CHECK(!std::isnan(statistics.at(i)), "statistic " + std::to_string(i) + " is not a number");

    // The interval-data road describes the output series alone.
    if (interval_road && ier == 0) {
        FUZZ_CHECK(dataprop.at(1) == 1, "more than the output series described on the interval-data road");
        FUZZ_CHECK(datatype.at(1) == 0, "the output's type on the interval-data road is not 0");
        FUZZ_CHECK(std::string(dataname.data(), 6) == std::string("SALES\0", 6),
                   "the first name on the interval-data road is not the output's");
    }

    // The returned output series is the data set's, in the last of DATAPROP(1) blocks of
    // DATAPROP(5) rows.
    const long rows = dataprop.at(5);
    const long blocks = dataprop.at(1);
    if (ier == 0 && qbx::METHOD != 199 && blocks == (interval_road ? 1 : nserie) && rows >= nob) {
        const long base = (blocks - 1) * rows;
        for (long t = 1; t <= nob; ++t)
            FUZZ_CHECK(histdata.at(base + t) == 100.0 + t, "the returned output series is not the data set's");
    }
    return 0;
}
