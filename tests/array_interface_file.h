// An independent reader of the array-interface layout ("ARRAY.API", the origin files of a
// rolling review): one value per record, in the order objective codes (3), data properties
// (8), names (22 characters each), types, histories series after series, the future values of
// each input whose type is not 0, the retained values of every series.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qbx::testing {

struct ArrayFile {
    bool ok = false;  // every record the counts ask for was there and read as a number
    int objectives[3] = {};
    int prop[9] = {};  // prop[1..8], as DATAPROP(1..8)
    std::vector<std::string> names;
    std::vector<int> types;
    std::vector<std::vector<double>> history;   // per series
    std::vector<std::vector<double>> future;    // per series (empty for the output and type 0)
    std::vector<std::vector<double>> retained;  // per series
    int records = 0;                            // records in the file
};

inline ArrayFile read_array_file(const std::string& path) {
    ArrayFile a;
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    a.records = static_cast<int>(lines.size());
    size_t next = 0;
    bool good = true;
    auto number = [&](double& v) {
        if (next >= lines.size()) return good = false;
        const std::string& s = lines[next++];
        char* end = nullptr;
        v = std::strtod(s.c_str(), &end);
        if (end == s.c_str()) return good = false;
        return true;
    };
    auto integer = [&](int& v) {
        double d = 0;
        if (!number(d)) return false;
        v = static_cast<int>(d);
        return true;
    };
    for (int& v : a.objectives) integer(v);
    for (int i = 1; i <= 8; ++i) integer(a.prop[i]);
    if (!good) return a;
    const int n = a.prop[1], nob = a.prop[5], iwnu = a.prop[6], isnu = a.prop[7];
    if (n < 1 || n > 150 || nob < 1) return a;
    for (int k = 0; k < n; ++k) {
        if (next >= lines.size()) return a;
        std::string name = lines[next++].substr(0, 22);
        name.erase(name.find_last_not_of(' ') + 1);
        a.names.push_back(name);
    }
    a.types.resize(static_cast<size_t>(n));
    for (int& t : a.types) integer(t);
    a.history.assign(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(nob)));
    for (auto& h : a.history)
        for (double& v : h) number(v);
    a.future.assign(static_cast<size_t>(n), {});
    for (int k = 0; k + 1 < n && iwnu > 0; ++k) {
        if (a.types[static_cast<size_t>(k)] == 0) continue;
        a.future[static_cast<size_t>(k)].resize(static_cast<size_t>(iwnu));
        for (double& v : a.future[static_cast<size_t>(k)]) number(v);
    }
    a.retained.assign(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(isnu > 0 ? isnu : 0)));
    for (auto& r : a.retained)
        for (double& v : r) number(v);
    a.ok = good && next == lines.size();
    return a;
}

}  // namespace qbx::testing
