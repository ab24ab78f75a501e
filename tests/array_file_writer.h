// An independent writer and reader of the array-interface file layout ("ARRAY.API",
// "ARRAY.APP", the origin files of a rolling review), for tests: one value per record, in
// this order: the three objective codes, the eight data properties, the names (one record
// each), the types, the history series after series, the future values of each input whose
// type is not 0, and the retained values series after series. It knows nothing of the
// engine's own writer and reader.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace qbx::testing {

struct ArrayFileContent {
    int objectives[3] = {0, 0, 0};
    // Series (output last), periodicity, first year, first period, observations (negative:
    // each series latest first), future values per input, retained values, forecasts.
    int props[8] = {1, 12, 2020, 1, 0, 0, 0, 0};
    std::vector<std::string> names;
    std::vector<int> types;
    // The history records as they stand in the file (see number_record for values).
    std::vector<std::string> history;
    std::vector<double> future;
    std::vector<double> retained;
};

// A value as one record that reads back as exactly the same double.
inline std::string number_record(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

inline std::vector<std::string> number_records(const std::vector<double>& values) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (double v : values) out.push_back(number_record(v));
    return out;
}

// One series NAME of VALUES: periodicity, first year and period, NF forecasts.
inline ArrayFileContent one_series_file(const std::string& name, const std::vector<double>& values, int iperd,
                                        int year, int period, int nf) {
    ArrayFileContent f;
    const int props[8] = {1, iperd, year, period, static_cast<int>(values.size()), 0, 0, nf};
    for (int i = 0; i < 8; ++i) f.props[i] = props[i];
    f.names = {name};
    f.types = {0};
    f.history = number_records(values);
    return f;
}

inline std::string array_file_text(const ArrayFileContent& f) {
    std::string out;
    const auto rec = [&out](const std::string& s) { out += s + "\n"; };
    for (int v : f.objectives) rec(std::to_string(v));
    for (int v : f.props) rec(std::to_string(v));
    for (const std::string& n : f.names) rec(n);
    for (int t : f.types) rec(std::to_string(t));
    for (const std::string& h : f.history) rec(h);
    for (double v : f.future) rec(number_record(v));
    for (double v : f.retained) rec(number_record(v));
    return out;
}

inline void write_array_file(const std::string& path, const ArrayFileContent& f) {
    std::ofstream out(path, std::ios::binary);
    out << array_file_text(f);
}

// The file read back: what an origin file of a rolling review holds, per series.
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
