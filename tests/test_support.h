// Shared test helpers: a fresh temporary working directory per test, the engine's records
// reset to their load state, and a host that calls the entry point with all its arguments.
#pragma once

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fault_injection.h"
#include "foundation/messages.h"
#include "quorbex.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "run/entry.h"
#include "run/records.h"
#include "runtime/clock.h"
#include "runtime/iounit.h"

namespace qbx::testing {

// The monthly airline passengers 1949-1960 (144 values) of tests/fixtures/airline.csv.
inline std::vector<double> read_airline() {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/airline.csv");
    std::vector<double> y;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::stringstream s(line);
        std::string year, period, value;
        std::getline(s, year, ',');
        std::getline(s, period, ',');
        std::getline(s, value, ',');
        y.push_back(std::stod(value));
    }
    return y;
}

// One term of a factor appended to a model record: lag, coefficient, standard error.
struct FactorTerm {
    int32_t lag;
    double value;
    double se = 0.1;
};

// Appends a factor of the terms CS to slot K of model M: KIND 1 a denominator, 2 a numerator
// (denominators are appended first).
inline void append_factor(ImmodelRecord& m, int32_t k, int32_t kind, const std::vector<FactorTerm>& cs) {
    int32_t pos = 0;
    const int32_t nf = m.IM_NF(1, k) + m.IM_NF(2, k);
    for (int32_t f = 1; f <= nf; ++f) pos += m.IM_NPF(f, k);
    m.IM_NF(kind, k) += 1;
    m.IM_NPF(nf + 1, k) = static_cast<int32_t>(cs.size());
    for (const FactorTerm& c : cs) {
        ++pos;
        m.IM_LAG(pos, k) = c.lag;
        m.IM_PAR(pos, k) = c.value;
        m.IM_SE(pos, k) = c.se;
    }
}

// One polynomial factor of a model slot: its lags and coefficients.
struct ModelFactor {
    std::vector<int32_t> lags;
    std::vector<double> pars;
};

// Fills slot k of the current model: differencing lags, denominator factors, numerator factors.
inline void set_model_slot(int32_t k, std::vector<int32_t> dlags, std::vector<ModelFactor> den,
                           std::vector<ModelFactor> num) {
    IMMODEL.IM_ND(k) = static_cast<int32_t>(dlags.size());
    for (std::size_t m = 0; m < dlags.size(); ++m) IMMODEL.IM_DLAG(m + 1, k) = dlags[m];
    IMMODEL.IM_NF(1, k) = static_cast<int32_t>(den.size());
    IMMODEL.IM_NF(2, k) = static_cast<int32_t>(num.size());
    int32_t f = 0, pos = 0;
    for (const auto* list : {&den, &num})
        for (const ModelFactor& fac : *list) {
            IMMODEL.IM_NPF(++f, k) = static_cast<int32_t>(fac.lags.size());
            for (std::size_t i = 0; i < fac.lags.size(); ++i) {
                ++pos;
                IMMODEL.IM_LAG(pos, k) = fac.lags[i];
                IMMODEL.IM_PAR(pos, k) = fac.pars[i];
            }
        }
}

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qbx-test-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A file as a reader by name sees it: what the engine's open units hold is put out first.
inline std::string read_file(const std::string& path) {
    qbx::io_flush_all();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// How often WHAT occurs in TEXT (overlapping occurrences counted).
inline int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The lines of a text file, without their line ends.
inline std::vector<std::string> file_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The host's side of a whole call of QUORBEX: every argument at its documented capacity, one
// monthly series "SALES" of 24 observations from January 2020 (101..124), six forecasts. The
// forecasts and statistics start from values the engine never writes, so that a test sees the
// presets the call puts there.
struct HostCall {
    int16_t mode = 2;
    std::string path = std::string(QBX_PATH_LEN, ' ');
    int16_t objectives[QBX_OBJECTIVES_LEN] = {0, 0, 0};
    int16_t dataprop[QBX_DATAPROP_LEN] = {1, 12, 2020, 1, 24, 0, 0, 6};
    std::vector<char> dataname = std::vector<char>(QBX_DATANAME_LEN, ' ');
    std::vector<int16_t> datatype = std::vector<int16_t>(QBX_DATATYPE_LEN, 0);
    std::vector<double> histdata = std::vector<double>(QBX_HISTDATA_LEN, 0.0);
    std::vector<double> futdata = std::vector<double>(QBX_FUTDATA_LEN, 0.0);
    std::vector<double> retdata = std::vector<double>(QBX_RETDATA_LEN, 0.0);
    int16_t modelp[QBX_MODELP_LEN] = {};
    std::vector<char> modlines = std::vector<char>(QBX_MODLINES_LEN, ' ');
    std::vector<char> equlines = std::vector<char>(QBX_EQULINES_LEN, ' ');
    std::vector<double> forecasts = std::vector<double>(QBX_FORECASTS_LEN, 123.0);
    std::vector<double> fit = std::vector<double>(QBX_FIT_LEN, 0.0);
    std::vector<double> residuals = std::vector<double>(QBX_FIT_LEN, 0.0);
    std::vector<double> adjusted = std::vector<double>(QBX_FIT_LEN, 0.0);
    std::vector<double> xinterv = std::vector<double>(QBX_XINTERV_LEN, 0.0);
    std::vector<double> statistics = std::vector<double>(QBX_STATISTICS_LEN, 7.0);
    int16_t iresult = -1;
    // The data arrays passed as null pointers, to show they are never read.
    bool no_arrays = false;

    HostCall() {
        set_name(1, "SALES");
        for (int t = 1; t <= 24; ++t) histdata[t - 1] = 100.0 + t;
    }
    // Name k (from 1) of DATANAME, blank-padded to its field.
    void set_name(int k, const std::string& name) {
        std::string field = name;
        field.resize(QBX_NAME_LEN, ' ');
        std::memcpy(dataname.data() + (k - 1) * QBX_NAME_LEN, field.data(), QBX_NAME_LEN);
    }
    void set_path(const std::string& p) {
        path = p;
        path.resize(QBX_PATH_LEN, ' ');
    }
    int16_t call() {
        QUORBEX(&mode, path.data(), objectives, dataprop, no_arrays ? nullptr : dataname.data(),
                no_arrays ? nullptr : datatype.data(), no_arrays ? nullptr : histdata.data(),
                no_arrays ? nullptr : futdata.data(), no_arrays ? nullptr : retdata.data(), modelp,
                modlines.data(), equlines.data(), forecasts.data(), fit.data(), residuals.data(),
                adjusted.data(), xinterv.data(), statistics.data(), &iresult);
        return iresult;
    }
    // The message row the host receives: the first 60 characters of MODLINES.
    std::string message() const { return std::string(modlines.data(), 60); }
    // Hands these arguments to the engine's record of the host's arguments, as a call does,
    // for tests that run a step of the call on its own.
    void bind(HostArgsRecord& A) {
        A.MODE = &mode;
        A.PATH = path.data();
        A.OBJECTIVES = objectives;
        A.DATAPROP = dataprop;
        A.DATANAME = dataname.data();
        A.DATATYPE = datatype.data();
        A.HISTDATA = histdata.data();
        A.FUTDATA = futdata.data();
        A.RETDATA = retdata.data();
        A.MODELP = modelp;
        A.MODLINES = modlines.data();
        A.EQULINES = equlines.data();
        A.FORECASTS = forecasts.data();
        A.FIT = fit.data();
        A.RESIDUALS = residuals.data();
        A.ADJUSTED = adjusted.data();
        A.XINTERV = xinterv.data();
        A.STATISTICS = statistics.data();
        A.IRESULT = &iresult;
    }
};

// Runs body in a child process that file permissions hold back (as the user "nobody", with no
// supplementary group, when the tests run as the superuser, who may write any file) and
// reports whether its expectations held; the child's failures are printed as usual. The
// directories it works in must be open to that user. A body still running after SECONDS
// (an open waiting at a fifo, say) is ended and fails, rather than holding the test run.
inline bool run_unprivileged(const std::function<void()>& body, unsigned seconds = 300) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                                 ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(2);
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    if (pid < 0) return false;
    // The parent waits a little past the child's alarm, in case the child ignores it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 5);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "the unprivileged child did not end within " << seconds << " s";
            return false;
        }
        ::usleep(10000);
    }
    if (WIFSIGNALED(status)) ADD_FAILURE() << "the unprivileged child ended by signal " << WTERMSIG(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs body in a child process whose files may grow to at most limit bytes (a full disk
// stood in for: the writes beyond it fail) and reports whether its expectations held.
inline bool with_file_size_limit(rlim_t limit, const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(2);
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes a test directory open to every user (for run_unprivileged).
inline void open_to_all(const std::string& dir) {
    std::filesystem::permissions(dir, std::filesystem::perms::all);
}

// A test that starts from freshly reset records with its own working directory.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_all_records();
        io_clear_unwritten();
        io_set_workdir(dir.path());
    }
    // Faults a test injected live for the whole process: cleared here so that no later
    // test in the same executable meets them.
    void TearDown() override {
        io_close_all();
        testing_hooks::clear_injected_faults();
    }
    std::string file(const std::string& name) const { return dir.file(name); }
    TempDir dir;
};

// A test of whole calls: the host works in a fresh directory of its own, and the clock stands
// at 09:30:15 on 17 May 2024, so that time stamps and the clock seed repeat.
class CallTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_hooks::set_call_directory(work.path());
        clock_fix({2024, 5, 17, 9, 30, 15});
    }
    void TearDown() override {
        testing_hooks::set_call_directory("");
        clock_release();
        testing_hooks::clear_injected_faults();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(work.file(name)); }
    TempDir work;
};

// The whole message row (81 characters) of a result code, as the host's MODLINES receives its
// first 60 characters.
inline std::string message_row(int32_t code) {
    MAKEBJ1C();
    FChar<81> row;
    row.blank();
    msg_lookup(code, row);
    return std::string(row.str());
}

// The values of tests/fixtures/FOLDER/NAME.txt, one per line.
inline std::vector<double> fixture_series(const std::string& folder, const std::string& name) {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/" + folder + "/" + name + ".txt");
    std::vector<double> y;
    for (double v; in >> v;) y.push_back(v);
    return y;
}

// One of the generated series of tests/fixtures/identification/ (144 monthly values; see
// make_series.R there).
inline std::vector<double> identification_fixture(const std::string& name) {
    return fixture_series("identification", name);
}

// One of the generated series of the detection, trend, constancy and variance checks,
// tests/fixtures/detection/ (144 monthly values from 1949/1; see make_series.R there).
inline std::vector<double> detection_fixture(const std::string& name) { return fixture_series("detection", name); }

// The switch files of the first-forecast profile in directory DIR (no candidate tournament, no
// detection, no constancy or variance tests, no simulated limits) with the run title TITLE;
// for comparisons with other tools also "NOINT.KVP" (no whole-number rounding) and
// "CONVERGE.KVP" (estimations run to convergence).
inline void write_first_forecast_profile(const std::string& dir, const std::string& title, bool comparison) {
    const auto file = [&dir](const char* name) { return dir + "/" + name; };
    write_file(file("STEPUPDE.KVP"), "0\n");
    write_file(file("NOPARCON.KVP"), "");
    write_file(file("NOVARCON.KVP"), "");
    write_file(file("NOSIM.KVP"), "");
    write_file(file("CURRENT.INP"), title + "\n");
    if (!comparison) return;
    write_file(file("NOINT.KVP"), "");
    write_file(file("CONVERGE.KVP"), "100\n0.000001\n0.000001\n");
}

// The model of a one-series run's output (slot 1): constant, differencing lags, factor counts,
// coefficients per factor, lags and values in factor order.
struct OutputModel {
    int iconst = 0;
    double conval = 0.0;
    int nden = 0, nd = 0, nnum = 0;
    std::vector<int> dlag, npf, lag;
    std::vector<double> par;
};

// The single-series model file "PWnnn.123": the header, the constant flag and constant, the
// power pair, the counts (denominator factors, differencing factors, numerator factors), the
// differencing lags, the coefficients per factor, their lags and values.
inline OutputModel read_single_model(const std::string& path, std::string& name) {
    std::vector<std::string> lines = file_lines(path);
    OutputModel m;
    if (lines.empty()) {
        ADD_FAILURE() << "no model in " << path;
        return m;
    }
    name = lines[0].substr(0, 22);
    std::string text;
    for (size_t i = 1; i < lines.size(); ++i) text += lines[i] + " ";
    for (char& c : text)
        if (c == 'D') c = 'E';
    std::istringstream in(text);
    double pwr = 0.0, offset = 0.0;
    in >> m.iconst;
    if (m.iconst == 1) in >> m.conval;
    in >> pwr >> offset >> m.nden >> m.nd >> m.nnum;
    m.dlag.resize(static_cast<size_t>(m.nd));
    for (int& d : m.dlag) in >> d;
    m.npf.resize(static_cast<size_t>(m.nden + m.nnum));
    int np = 0;
    for (int& k : m.npf) np += (in >> k, k);
    m.lag.resize(static_cast<size_t>(np));
    for (int& l : m.lag) in >> l;
    m.par.resize(static_cast<size_t>(np));
    for (double& p : m.par) in >> p;
    EXPECT_FALSE(in.fail()) << path;
    return m;
}

// The model of series slot K as the engine holds it after a call, at full precision; by
// default the output's, which keeps the last slot (slot 1 in a one-series run, after the
// interventions detection added).
inline OutputModel held_output_model(int k = 0) {
    if (k == 0) k = DATSET.NSERIE;
    const ImmodelRecord& im = IMMODEL;
    OutputModel m;
    m.iconst = im.ICONST;
    m.conval = im.CONVAL;
    m.nden = im.IM_NF(1, k);
    m.nnum = im.IM_NF(2, k);
    m.nd = im.IM_ND(k);
    for (int i = 1; i <= m.nd; ++i) m.dlag.push_back(im.IM_DLAG(i, k));
    int np = 0;
    for (int f = 1; f <= m.nden + m.nnum; ++f) {
        m.npf.push_back(im.IM_NPF(f, k));
        np += im.IM_NPF(f, k);
    }
    for (int i = 1; i <= np; ++i) {
        m.lag.push_back(im.IM_LAG(i, k));
        m.par.push_back(im.IM_PAR(i, k));
    }
    return m;
}

// A settings file of 45 lines: a 51-column label and the value from column 52. VALUE41 is
// the forecast confidence; LINES replace the values of further lines by number.
inline std::string settings_file(const std::string& value41 = "  90",
                                 std::initializer_list<std::pair<int, std::string>> lines = {}) {
    const char* values[46] = {nullptr, "HEAD", "   0", " 0.1", "   0", "----", "   0", "----", "   2", "   1",
                              "   0",  "   1", "   1", "----", "   0", "   0", "  10", "   1", "  95", "   1",
                              "  95",  "   0", "  90", "   0", "   0", "   0", "   5", "   0", "   0", "   0",
                              "   0",  "----", "   0", "  99", "   5", "   0", "  99", "   0", "   0", "   1",
                              "  12",  "",     "   0", "   0", "   0", "   0"};
    std::string text;
    for (int n = 1; n <= 45; ++n) {
        std::string label = "LINE " + std::to_string(n);
        label.resize(51, '.');
        std::string value = n == 41 ? value41 : std::string(values[n]);
        for (const auto& [line, given] : lines)
            if (line == n) value = given;
        text += label + value + "\n";
    }
    return text;
}

// A host with one monthly series from January 1949 (by default the 144 airline passengers).
inline HostCall monthly_host(std::vector<double> y = read_airline()) {
    HostCall h;
    h.dataprop[1] = 12;
    h.dataprop[2] = 1949;
    h.dataprop[3] = 1;
    h.dataprop[4] = static_cast<int16_t>(y.size());
    h.dataprop[7] = 12;
    std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
    std::copy(y.begin(), y.end(), h.histdata.begin());
    return h;
}

// Whole calls on one monthly series under the first-forecast profile, with whole-number
// rounding off and estimations run to convergence, in run mode 0; FC(b, k) is period k of
// FORECASTS block b (0 point forecasts, 1 lower, 2 upper limits).
class FirstForecastCall : public CallTest {
protected:
    int16_t call(const std::vector<double>& y, const std::string& name) {
        write_first_forecast_profile(work.path(), "FIRST FORECAST CHECK", true);
        h = monthly_host(y);
        h.mode = 0;
        h.set_name(1, name);
        return h.call();
    }
    double fc(int b, int k) const { return h.forecasts[static_cast<size_t>(b * h.modelp[0] + k - 1)]; }
    HostCall h;
};

// ---- Daily fixtures ----

// Fixture D: y and its 17 calendar inputs (see tests/fixtures/fixed_days/make_fixture_d.R).
inline void fixture_d(std::vector<std::string>& names, std::vector<std::vector<double>>& cols) {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/fixed_days/fixture_d.csv");
    std::string line, cell;
    std::getline(in, line);
    std::istringstream head(line);
    while (std::getline(head, cell, ',')) names.push_back(cell);
    cols.assign(names.size(), {});
    while (std::getline(in, line)) {
        std::istringstream row(line);
        for (std::size_t j = 0; std::getline(row, cell, ','); ++j) cols[j].push_back(std::stod(cell));
    }
}

// ---- Country holiday calendars ("ROSnn.HLD", fixed columns) ----

// One holiday of a calendar file: its name and its dates as day numbers.
struct Hol {
    std::string name;
    std::vector<int32_t> days;
};

// A 54-column record with TEXT at column COL (1-based).
inline std::string calendar_record(std::initializer_list<std::pair<int, std::string>> fields) {
    std::string r(54, ' ');
    for (const auto& [col, text] : fields) r.replace(static_cast<std::size_t>(col - 1), text.size(), text);
    return r;
}
inline std::string right_aligned(int32_t v, int width) {
    std::string s = std::to_string(v);
    return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(s.size()))), ' ') + s;
}

// A conforming calendar file: the holidays' records in FILE_ORDER (indexes into HOLS), the
// index in the order of HOLS.
inline std::string calendar_file(const std::vector<Hol>& hols, std::vector<std::size_t> file_order = {}) {
    if (file_order.empty())
        for (std::size_t j = 0; j < hols.size(); ++j) file_order.push_back(j);
    std::vector<std::string> lines = {calendar_record({{1, "HOLIDAYS OF COUNTRY"}, {28, right_aligned(static_cast<int32_t>(hols.size()), 2)}})};
    std::vector<int32_t> line_of(hols.size());
    for (std::size_t j : file_order) {
        line_of[j] = static_cast<int32_t>(lines.size()) + 1;
        lines.push_back(calendar_record({{28, hols[j].name}, {53, right_aligned(static_cast<int32_t>(hols[j].days.size()), 2)}}));
        for (int32_t day : hols[j].days) lines.push_back(calendar_record({{28, right_aligned(day, 5)}}));
    }
    for (std::size_t j = 0; j < hols.size(); ++j)
        lines.push_back(calendar_record({{7, j == 0 ? "IAAA" : "IBBB"}, {16, right_aligned(line_of[j], 3)}}).substr(0, 18));
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// The rows of column K of the data matrix holding 1.0 among rows 1..T (an event input's
// marked rows); every other row must hold 0.0.
inline std::vector<int32_t> ones(int32_t k, int32_t T) {
    std::vector<int32_t> r;
    for (int32_t t = 1; t <= T; ++t) {
        EXPECT_TRUE(DATVAL.X(t, k) == 0.0 || DATVAL.X(t, k) == 1.0) << k << " row " << t;
        if (DATVAL.X(t, k) == 1.0) r.push_back(t);
    }
    return r;
}

// Fixture H: start 4 January 2012 (day 40912), 420 history and 14 forecast rows. HOL_A falls
// on Thursdays and one Friday, before the start and after the horizon too; HOL_B on Mondays;
// HOL_C on Saturdays. The file lists HOL_B's records first; the index puts HOL_A first.
inline const std::vector<Hol> kFixtureH = {
    {"HOL_A", {40902, 40983, 41074, 41165, 41236, 41256, 41340, 41426}},
    {"HOL_B", {41057, 41155, 41295}},
    {"HOL_C", {41104, 41272, 41342}},
};

}  // namespace qbx::testing
