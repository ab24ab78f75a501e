// An independent writer of the array-interface file layout ("ARRAY.API", "ARRAY.APP", the
// origin files of a rolling review), for tests: one value per record, in this order: the
// three objective codes, the eight data properties, the names (one record each), the types,
// the history series after series, the future values of each input whose type is not 0, and
// the retained values series after series. It knows nothing of the engine's own writer.
#pragma once

#include <cstdio>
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

}  // namespace qbx::testing
