#include "forecast/simulation_files.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/files.h"
#include "records/forecast_work.h"
#include "records/rptpage.h"
#include "records/runstate.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// The scratch line of a period's values record: room for every path the simulation's value
// matrix holds, each value with its comma, after the leading blank.
constexpr int32_t SIPBUF_LEN = MAXSIMS * 14;
char SIPBUF[SIPBUF_LEN];

// Width and decimals of the values' edit form "(Fw.d)".
struct EditForm {
    int32_t w = 12;
    int32_t d = 2;
};

EditForm edit_form(std::string_view f) {
    EditForm e;
    const std::size_t dot = f.find('.');
    const std::size_t letter = f.find_first_of("Ff");
    if (dot == std::string_view::npos || letter == std::string_view::npos || letter > dot) return e;
    int32_t w = 0, d = 0;
    for (std::size_t i = letter + 1; i < dot && f[i] >= '0' && f[i] <= '9'; ++i) w = w * 10 + (f[i] - '0');
    for (std::size_t i = dot + 1; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) d = d * 10 + (f[i] - '0');
    if (w >= 1) e.w = w;
    e.d = d;
    return e;
}

void close_unit(int32_t& iu, bool discard) {
    if (iu == 0) return;
    FILECLOSE(iu, discard ? 1 : 0);
    iu = 0;
}

}  // namespace

int32_t simulation_file_name(const FChar<22>& NAME, std::string_view EXT, FChar<26>& FILE) {
    const int32_t cut = MODE == 0 ? 8 : 14;
    const int32_t n = std::min(lentrm(NAME.str(), 22), cut);
    FILE.blank();
    FILE.sub(1, n) = NAME.str().substr(0, static_cast<std::size_t>(n));
    const int32_t e = static_cast<int32_t>(EXT.size());
    FILE.sub(n + 1, n + e) = EXT;
    return n + e;
}

void write_path_block(const FChar<22>& NAME, int32_t q, FVec<const double> X, int32_t NSIM, int32_t NF) {
    SimworkRecord& w = SIMWORK;
    if (q == 1 || w.IUFUM == 0) {
        close_unit(w.IUFUM, false);
        FChar<26> file;
        const int32_t n = simulation_file_name(NAME, ".FUM", file);
        const std::string_view name = file.str().substr(0, static_cast<std::size_t>(n));
        FILEDEL(name);
        if (!open_pooled(w.IUFUM, name)) return;
        uwrite(w.IUFUM, "(200A)", {NAME.str().substr(0, static_cast<std::size_t>(n - 4))});
        uwrite_list(w.IUFUM, {NSIM});
        uwrite_list(w.IUFUM, {NF});
    }
    for (int32_t i = 1; i <= NSIM; ++i) uwrite_list(w.IUFUM, {X(i)});
}

void close_path_file(bool DISCARD) { close_unit(SIMWORK.IUFUM, DISCARD); }

void open_sample_file(const FChar<22>& NAME, int32_t& NSIM) {
    SimworkRecord& w = SIMWORK;
    if (w.FMTSIM.trim().empty()) w.FMTSIM = "(F12.02)";
    const EditForm e = edit_form(w.FMTSIM.trim());
    const int32_t cap = SIPBUF_LEN / (e.w + 2);
    if (cap < NSIM) {
        NSIM = cap;
        FChar<75> l;
        l = " # OF SIMULATIONS HAS BEEN RESET TO       IN ORDER TO USE THE OUTPUT FORMAT";
        write_internal(l.sub(36, 40), "(I5)", {NSIM});
        uwrite(RPTPAGE.IREPU, "(200A)", {""});
        uwrite(RPTPAGE.IREPU, "(200A)", {l});
        if (MODE == 0) uwrite(0, "(200A)", {l});
        uwrite(RPTPAGE.IREPU, "(200A)", {""});
    }
    close_unit(w.IUXML, false);
    FChar<26> file;
    const int32_t n = simulation_file_name(NAME, ".XML", file);
    if (!open_pooled(w.IUXML, file.str().substr(0, static_cast<std::size_t>(n)))) return;
    FChar<140> head;
    head = "<SLURP  name=\"Example\" coherent=\"True\" about=\"Example SLURP of forecasts\" origin=\"Quorbex\">";
    uwrite(w.IUXML, "(A)", {head});
}

void write_sample_element(int32_t q, double BASE, FVec<const double> X, int32_t NSIM) {
    SimworkRecord& w = SIMWORK;
    if (w.IUXML == 0) return;
    const EditForm e = edit_form(w.FMTSIM.trim());

    // Summary of the period's values in path order.
    double sum = 0.0, lo = 1e30, hi = -1e30;
    for (int32_t i = 1; i <= NSIM; ++i) {
        const double v = X(i);
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double mean = NSIM >= 1 ? sum / NSIM : 0.0;
    double ss = 0.0;
    for (int32_t i = 1; i <= NSIM; ++i) ss += (X(i) - mean) * (X(i) - mean);
    // One path has no spread to estimate: its standard deviation is written as 0.
    const double sd = NSIM >= 2 ? std::sqrt(ss / (NSIM - 1)) : 0.0;
    w.SIPMIN = lo;
    w.SIPMAX = hi;

    FChar<300> tag;
    write_internal(tag,
                   "(A,I5.5,A,G15.5,A,G15.5,A,G15.5,A,G15.5,A,G15.5,A,I5,A,I2.2,A)",
                   {"<SIP name=\"Forecast", q, "\" Base=\"", BASE, "\" SipMean=\"", mean, "\" SipStd=\"", sd,
                    "\" SipMin=\"", lo, "\" SipMax=\"", hi, "\" type=\"CSV\" count=\"", NSIM, "\" csvr=\"", e.d,
                    "\" about=\"Example SIP\">"});
    io_write_record(w.IUXML, tag.trim());

    // The values record: a blank, then every value in its field, separated by commas.
    const std::string_view fmt = w.FMTSIM.trim();
    int32_t len = 0;
    SIPBUF[len++] = ' ';
    for (int32_t i = 1; i <= NSIM && len + e.w + 1 <= SIPBUF_LEN; ++i) {
        write_internal(SIPBUF + len, static_cast<std::size_t>(e.w), fmt, {X(i)});
        len += e.w;
        if (i < NSIM) SIPBUF[len++] = ',';
    }
    io_write_record(w.IUXML, std::string_view(SIPBUF, static_cast<std::size_t>(len)));
    io_write_record(w.IUXML, "</SIP>");
}

void close_sample_file(bool DISCARD) {
    if (SIMWORK.IUXML == 0) return;
    if (!DISCARD) io_write_record(SIMWORK.IUXML, "</SLURP>");
    close_unit(SIMWORK.IUXML, DISCARD);
}

}  // namespace qbx
