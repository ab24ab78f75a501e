#include "forecast/simulation_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/files.h"
#include "records/datset.h"
#include "records/forecast_work.h"
#include "records/intervention_kinds.h"
#include "records/rptpage.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/units.h"
#include "report/histogram.h"
#include "runtime/exact_real.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/record_block.h"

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

// The values' usual edit form (the one the forecasts set).
constexpr std::string_view kSampleFormat = "(F12.02)";

// Records taken as the fields of a line of values: each in its field of w columns (blank
// padded, as an internal write leaves it), followed by a comma unless it is the last of the
// total values.
class FieldLine final : public RecordSink {
public:
    FieldLine(char* at, int32_t w, int32_t count, int32_t total) : at_(at), w_(w), count_(count), total_(total) {}
    int put(std::string_view record) override {
        if (n_ >= count_) return IO_ERR_RECORD;
        const std::size_t take = std::min(record.size(), static_cast<std::size_t>(w_));
        std::memcpy(at_ + len_, record.data(), take);
        std::memset(at_ + len_ + take, ' ', static_cast<std::size_t>(w_) - take);
        len_ += w_;
        if (++n_ < total_) at_[len_++] = ',';
        return IO_OK;
    }
    int32_t length() const { return len_; }

private:
    char* at_;
    int32_t w_, count_, total_;
    int32_t n_ = 0, len_ = 0;
};

void close_unit(int32_t& iu, bool discard) {
    if (iu == 0) return;
    FILECLOSE(iu, discard ? 1 : 0);
    iu = 0;
}

// The file of input slot j with extension ext, by its whole name (a series name with its
// extension can be longer than the 12 characters the file helpers' own tests read).
std::string input_file(int32_t j, std::string_view ext) {
    FChar<26> file;
    const int32_t n = simulation_file_name(DATSET.SERNAM(j), ext, file);
    return std::string(file.str().substr(0, static_cast<std::size_t>(n)));
}

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }

// The simulation is off for the rest of the run, and no limits file is left for the report.
void switch_simulation_off() {
    SIMSET.set_limits(LimitMethod::psi_weights);
    FILEDEL("SIPLIM.TXT");
}

// A path file that cannot serve the run: noted on the report (and on standard error in run
// mode 0), and the simulation is off.
void inconsistent(std::string_view name, std::string_view file) {
    std::string l = "*DISABLED SIMULATION ";
    l.append(name).append(" HAS INCONSISTENT CONTENT IN ").append(file);
    report_line(l);
    if (MODE == 0) uwrite(0, "(200A)", {l});
    switch_simulation_off();
}

// Reads the NF x NSIM values of path file IU into the block of input slot j; false at the
// first record that ends the file early or is not a number.
bool read_block(int32_t iu, int32_t j, int32_t NF, int32_t NSIM) {
    SimworkRecord& w = SIMWORK;
    const FChar<22>& name = DATSET.SERNAM(j);
    const long base = static_cast<long>(j - 1) * NF * NSIM;
    for (int32_t q = 1; q <= NF; ++q) {
        double* const v = &w.AAXF(base + static_cast<long>(q - 1) * NSIM + 1);
        for (int32_t i = 0; i < NSIM; ++i) {
            double x = 0.0;
            if (uread(iu, "(1F25.10)", {x}) != IO_OK || !std::isfinite(x)) return false;
            v[i] = x;
        }
        if (IDEBUG == 0) continue;
        // The period's paths for the snoop: their histogram and average.
        // Room for the text, a name of 22 characters and the period.
        FChar<82> head;
        write_internal(head, "(A,A,A,I4)", {" THIS IS THE HISTOGRAM FOR PREDICTOR SERIES ", name.trim(), " FOR PERIOD:", q});
        uwrite(UNITS.LOGU, "(200A)", {head.trim()});
        double mean = 0.0;
        HIST(3, FVec<const double>(v, NSIM), NSIM, 1, 1, mean);
        double sum = 0.0;
        for (int32_t i = 0; i < NSIM; ++i) sum += v[i];
        FChar<80> avg;
        write_internal(avg, "(A,I5,A,A,1X,G15.7)",
                       {" AVERAGE SIMCAST PERIOD:", DATSET.NOB + q, "FOR:", name.trim(), sum / NSIM});
        uwrite(UNITS.LOGU, "(200A)", {avg.trim()});
        report_line(avg.trim());
    }
    return true;
}

}  // namespace

bool causal_input(int32_t J) {
    const FChar<22>& name = DATSET.SERNAM(J);
    const std::string_view n = name.str();
    if (intervention_name(n) || n.starts_with("FIXED_EFF")) return false;
    const int32_t type = DATSET.ITYPE(J);
    return type == 0 || (type == 2 && n.starts_with("VEZEDI"));
}

void causal_input_scan(FVec<const int32_t> NP) {
    SimworkRecord& w = SIMWORK;
    const DatsetRecord& ds = DATSET;
    w.NCAUS = 0;
    for (int32_t j = 1; j <= ds.NSERIE - 1; ++j) {
        if (!causal_input(j)) continue;
        const std::string_view name = ds.SERNAM(j).trim();
        const bool present = whole_name_exists(input_file(j, ".FUM"));
        const int32_t np = j <= NP.size() ? NP(j) : 0;
        if (np > ds.NF && present) {
            // The input's terms reach back before the horizon's first period further than
            // the horizon reaches forward: its paths cannot cover them.
            switch_simulation_off();
            report_line("");
            report_line(std::string("*DISABLED CAUSAL SIMULATION DUE TO MAX BOP VIOLATION FOR ").append(name));
            FChar<36> l;
            write_internal(l, "(A,I4)", {" INCREASE THE # OF FORECASTS TO ", np + 1});
            report_line(l.str());
            report_line("");
            continue;
        }
        w.CAUSNAM(++w.NCAUS) = ds.SERNAM(j);
        if (ds.ITYPE(j) == 0 && SIMSET.simulated() && !present) {
            --w.NCAUS;
            report_line(std::string("*DISABLED CAUSAL SIMULATION DUE TO  ").append(name).append(" AS (FUM) DOES NOT EXIST"));
            switch_simulation_off();
            w.NCAUS = 0;
        }
    }
}

void read_causal_paths() {
    SimworkRecord& w = SIMWORK;
    const DatsetRecord& ds = DATSET;
    const int32_t NF = ds.NF, NSIM = SIMSET.NSIM;
    w.AAXFNSIM = NSIM;
    for (int32_t j = 1; j <= ds.NSERIE - 1 && SIMSET.simulated(); ++j) {
        if (!causal_input(j)) continue;
        w.PATHOK(j) = 0;
        const std::string_view name = ds.SERNAM(j).trim();
        const std::string file = input_file(j, ".FUM");
        // A supplied input need not have paths: it then moves nothing.
        if (!whole_name_exists(file)) continue;
        int32_t iu = 0;
        if (!open_if_possible(iu, file)) {
            inconsistent(name, file);
            break;
        }
        int32_t nsim = -1, nf = -1;
        FChar<200> title;
        const bool head = uread(iu, "(200A)", {title}) == IO_OK && uread_list(iu, {nsim}) == IO_OK &&
                          uread_list(iu, {nf}) == IO_OK;
        if (!head || nsim != NSIM || nf != NF) {
            FILECLOSE(iu, 0);
            inconsistent(name, file);
            break;
        }
        // The blocks up to this input's must fit the path store.
        if (static_cast<long>(j) * NF * NSIM > MAXAAXF) {
            FILECLOSE(iu, 0);
            std::string l = "*DISABLED SIMULATION ";
            l.append(name).append(" HAS MORE PATHS THAN THE PATH STORE HOLDS");
            report_line(l);
            if (MODE == 0) uwrite(0, "(200A)", {l});
            switch_simulation_off();
            break;
        }
        const bool read = NSIM < 1 || read_block(iu, j, NF, NSIM);
        FILECLOSE(iu, 0);
        if (!read) {
            inconsistent(name, file);
            break;
        }
        w.PATHOK(j) = 1;
        const std::string ari = input_file(j, ".ARI");
        if (whole_name_exists(ari)) {
            int32_t ia = 0;
            if (open_plain_if_possible(ia, ari)) FILECLOSE(ia, 1);
        }
    }
}

double causal_path_value(int32_t J, int32_t q, int32_t PATH) {
    const SimworkRecord& w = SIMWORK;
    const long n = w.AAXFNSIM;
    return w.AAXF((static_cast<long>(J - 1) * DATSET.NF + q - 1) * n + PATH);
}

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
        delete_whole_name(name);
        if (!open_pooled(w.IUFUM, name)) return;
        uwrite(w.IUFUM, "(200A)", {NAME.str().substr(0, static_cast<std::size_t>(n - 4))});
        uwrite_list(w.IUFUM, {NSIM});
        uwrite_list(w.IUFUM, {NF});
    }
    // Each record as a free write of the one value makes it, gathered into blocks of about
    // 60 kB that go out as one record of the unit each (which ends it with a newline): the
    // same lines with a write per block.
    static RecordBlock block;
    constexpr std::size_t kBlock = 60 * 1024;
    block.clear();
    for (int32_t i = 1; i <= NSIM; ++i) {
        if (block.size() >= kBlock) {
            block.write_to(w.IUFUM);
            block.clear();
        }
        block.put_list(X(i));
    }
    block.write_to(w.IUFUM);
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
    if (fmt == kSampleFormat) {
        // The usual form has one edit descriptor that always fills its 12 columns: one write
        // of all the values makes a record of each value's field, the field a write of that
        // value alone makes, and they go into the line as they come.
        int32_t count = 0;
        for (int32_t at = len; count < NSIM && at + e.w + 1 <= SIPBUF_LEN; ++count) at += e.w + 1;
        if (count > 0) {
            FieldLine line(SIPBUF + len, e.w, count, NSIM);
            write_records(line, fmt, {OutItem::reals(X.data(), count)});
            len += line.length();
        }
    } else {
        for (int32_t i = 1; i <= NSIM && len + e.w + 1 <= SIPBUF_LEN; ++i) {
            write_internal(SIPBUF + len, static_cast<std::size_t>(e.w), fmt, {X(i)});
            len += e.w;
            if (i < NSIM) SIPBUF[len++] = ',';
        }
    }
    // A value the fixed field does not show (asterisks for one too large; in a sample in small
    // units, whose largest value the fixed field shows with fewer than three significant
    // digits, every value; one that would print as 0) is written in the field's exponent form,
    // so that the sample holds the values in every unit (separated_real_text, each field being
    // after a comma or the record's first blank, with the sample's largest magnitude as the
    // reference). A sample in ordinary units keeps its fixed fields.
    double largest = 0.0;
    for (int32_t i = 1; i <= NSIM; ++i) largest = std::max(largest, std::fabs(X(i)));
    for (int32_t i = 1, at = 1; i <= NSIM && at + e.w <= len; ++i, at += e.w + 1) {
        const std::string text = separated_real_text(X(i), static_cast<std::size_t>(e.w), fmt, largest);
        std::memcpy(SIPBUF + at, text.data(), std::min(text.size(), static_cast<std::size_t>(e.w)));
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
