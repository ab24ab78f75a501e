// Shared test helpers: a fresh temporary working directory per test, and the engine's
// records reset to their load state.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/records.h"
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

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Runs body in a child process that file permissions hold back (as the user "nobody" when the
// tests run as the superuser, who may write any file) and reports whether its expectations
// held; the child's failures are printed as usual. The directories it works in must be open
// to that user.
inline bool run_unprivileged(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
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
        io_set_workdir(dir.path());
    }
    void TearDown() override { io_close_all(); }
    std::string file(const std::string& name) const { return dir.file(name); }
    TempDir dir;
};

}  // namespace qbx::testing
