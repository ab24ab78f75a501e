// Shared test helpers: a fresh temporary working directory per test, and the engine's
// records reset to their load state.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run/records.h"
#include "runtime/iounit.h"

namespace qbx::testing {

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
