// Units never change the model: whole calls on the same problem with the output in units of a
// and each user input in units of b (a, b powers of ten from 1e-8 to 1e8, independently)
// return the model of units of 1, scaled: the same series (interventions of the same kind and
// date), the same terms at the same lags, each input's weights scaled by a/b (an
// intervention's or a generated input's by a), denominators, autoregressive and
// moving-average coefficients unchanged, the constant scaled by a, every t statistic and the
// R-squared equal, forecasts and limits scaled by a, and the hold-out accuracy the same; the
// forecast tables the call prints (the forecast file, the report's table, each origin's copies
// in a rolling review) show those forecasts and limits scaled too, in every unit, and the
// equation its coefficients so (a weight in small units is no 0.0000).
//
// Every call runs with "NOINT.KVP" (rounding whole-number data is a property of the values,
// not of their units), "NOVARCON.KVP" (the power-transformation check is skipped above a mean
// of 600 on purpose, as the README says, which would otherwise put the calls in large units on
// another road) and "CONVERGE.KVP" with tolerances of 1e-7, so that every estimation runs to
// convergence and the figures agree to 1e-6 rather than to the default tolerance of the
// estimation's stopping rule; two problems run again with the default iterations, where the
// estimations' start values decide where a few iterations end. The grid is a handful of (a, b) pairs per problem, the ends of
// the range among them, as a whole call runs twice in CI.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;

constexpr double kRelative = 1e-6;

// The CSV layout of examples/: year, period and one column per series; columns COLS in order.
std::vector<std::vector<double>> read_example(const std::string& file, size_t cols) {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/examples/" + file);
    std::string line;
    std::getline(in, line);
    std::vector<std::vector<double>> v(cols);
    while (std::getline(in, line)) {
        std::stringstream s(line);
        std::string cell;
        std::getline(s, cell, ',');
        std::getline(s, cell, ',');
        for (size_t c = 0; c < cols; ++c) {
            std::getline(s, cell, ',');
            v[c].push_back(std::stod(cell));
        }
    }
    return v;
}

// One problem: its series (inputs first, the output last), the start and periodicity, the
// forecasts wanted, the output's last values held back as retained values, extra switch
// files, and, for a stored model used as it stands, the model file written in the units of
// the call (a, b).
struct Problem {
    std::string what;
    std::vector<std::string> names;
    std::vector<std::vector<double>> series;
    int16_t periodicity = 12, year = 1949, period = 1, nf = 12;
    int retained = 0;
    int future = 0;  // each input's last values are its future values (DATAPROP(6))
    std::vector<std::string> switches;
    std::function<std::string(double, double)> stored;
    std::vector<std::pair<int, int>> grid;  // (log10 a, log10 b) besides (0, 0)
    bool levels = false;  // the output's own coefficients are levels in its units (intermittent demands)
    bool converge = true;  // every estimation run to convergence ("CONVERGE.KVP"); false: the default road's few iterations
    double tolerance = kRelative;  // relative agreement of the figures
    int16_t result = 0;  // the result code of every call (2350: a rolling review ended)
    bool report_table = false;  // the report's forecast tables are those of the output alone
};

// A printed value field: the file's name, a blank and the field's text; its value is in units
// of a^ka b^kb (the output's units a, a user input's b).
struct Printed {
    std::string field;
    int ka = 1, kb = 0;
};

// What a call returns that must not depend on the units: per series slot its name, power
// and terms; the constant; the R-squared; forecasts and limits; the hold-out accuracy lines.
struct Slot {
    std::string name;
    int nden = 0, nnum = 0, nd = 0;
    std::vector<int> dlag, npf, lag;
    std::vector<double> par, se;
};
struct Outcome {
    int16_t iresult = -1;
    std::string message;
    std::vector<Slot> slots;
    int iconst = 0;
    double conval = 0.0, conse = 0.0, rsq = 0.0;
    double first_rsq = -1.0;  // the R-squared of the first estimated model, as the report prints it
    std::vector<double> forecasts;  // points, lower, upper
    std::vector<std::string> accuracy;
    std::vector<std::vector<double>> constancy;  // "TESTCON.TXT": per break point its F and probability
    std::vector<std::vector<double>> origins;    // "SUMMAPE.CSV": per origin its SMAPE, actual and forecast sums
    std::vector<double> histogram;               // the report's histogram statistics
    int corner_accepts = 0;                      // the run log's corner tests that accept local trends
    std::vector<Printed> printed;                // the printed tables' value fields
};

Slot held_slot(int k) {
    const qbx::ImmodelRecord& m = qbx::IMMODEL;
    Slot s;
    s.name = qbx::DATSET.SERNAM(k).str();
    s.nden = m.IM_NF(1, k);
    s.nnum = m.IM_NF(2, k);
    s.nd = m.IM_ND(k);
    for (int i = 1; i <= s.nd; ++i) s.dlag.push_back(m.IM_DLAG(i, k));
    int np = 0;
    for (int f = 1; f <= s.nden + s.nnum; ++f) np += (s.npf.push_back(m.IM_NPF(f, k)), m.IM_NPF(f, k));
    for (int i = 1; i <= np; ++i) {
        s.lag.push_back(m.IM_LAG(i, k));
        s.par.push_back(m.IM_PAR(i, k));
        s.se.push_back(m.IM_SE(i, k));
    }
    return s;
}

// The R-squared of the report's first estimated model, as printed (six digits); -1 when none.
double first_r_squared(const std::string& report) {
    for (const std::string& line : qbx::testing::file_lines(report))
        if (line.find(" R Square") == 0) return std::stod(line.substr(line.find('=') + 1));
    return -1.0;
}

// The report's hold-out accuracy lines (mean absolute percent errors), as printed.
std::vector<std::string> accuracy_lines(const std::string& report) {
    std::vector<std::string> found;
    for (const std::string& line : qbx::testing::file_lines(report))
        if (line.find("ABSOLUTE PERCENT ERROR =") != std::string::npos) found.push_back(line);
    return found;
}

bool near(double x, double y, double tol) { return std::fabs(x - y) <= tol * std::fabs(y); }

// The values of the report's histogram statistics (" THE AVERAGE IS = ", median, standard
// deviation, minimum, maximum), in order; a field the value does not fit (asterisks) is NaN.
std::vector<double> histogram_statistics(const std::string& report) {
    std::vector<double> found;
    for (const std::string& line : qbx::testing::file_lines(report)) {
        if (line.rfind(" THE ", 0) != 0 || line.size() < 38 || line.compare(12, 5, " IS =") != 0) continue;
        const std::string field = line.substr(18, 20);
        char* end = nullptr;
        const double v = std::strtod(field.c_str(), &end);
        found.push_back(field.find('*') == std::string::npos && end != field.c_str() ? v : std::nan(""));
    }
    return found;
}

// The numbers of each record of a file (fields split at blanks and commas; words skipped).
std::vector<std::vector<double>> file_numbers(const std::string& path, size_t skip_records) {
    std::vector<std::vector<double>> rows;
    const std::vector<std::string> lines = qbx::testing::file_lines(path);
    for (size_t i = skip_records; i < lines.size(); ++i) {
        std::string line = lines[i];
        std::replace(line.begin(), line.end(), ',', ' ');
        std::stringstream in(line);
        std::vector<double> row;
        for (std::string word; in >> word;) {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            if (end != word.c_str() && *end == '\0') row.push_back(v);
        }
        rows.push_back(row);
    }
    return rows;
}

// The value fields of the forecast tables a call prints, in order, each as its text: of the
// forecast file ("QB50PRO.123", and every origin's "ROLLnnnn.PRO" of a rolling review) the
// forecast, the limits and the standard deviation of every period (columns 10-34, 35-59, 60-84,
// 93-117); with REPORT, of the report ("DETAILS.HTM", and every origin's "ROLLnnnn.DET") the
// limits and forecast of every row of a table with the model's limits (columns 14-25, 26-37,
// 38-49), for a problem whose report prints no table of an input's forecasts; of the history
// and forecast file ("HISTFORE.TXT") every value (columns 21-45), and of the fitted-value table
// ("FITTED.CSV", its header skipped) every actual and fitted value (columns 36-60, 66-90); the
// right-hand-side constant of "PI.TXT" (columns 32-56); of "RHSIDE.TXT" the contribution of
// the constant and of every term (columns 81-100); the fitted value of every row of the fit
// table of "PARAMOUT.TXT" (columns 6-25); of the report's table of fitted values and residuals
// ("DETAILS.HTM") the actual, fitted value and residual of every row (columns 26-39, 41-54,
// 56-69; "NA" where an observation has no fitted value). Then the output's own files and the
// early-warning files (per_series_files).
std::vector<Printed> printed_tables(const std::string& dir, bool report) {
    std::vector<Printed> fields;
    struct Columns {
        std::string file;
        std::function<bool(size_t, const std::string&)> row;
        std::vector<size_t> first;
        size_t width;
    };
    const auto term = [](size_t, const std::string& l) { return l.rfind("CONSTANT", 0) == 0 || l.compare(58, 2, ")=") == 0; };
    for (const Columns& t : std::vector<Columns>{
             {"HISTFORE.TXT", [](size_t, const std::string&) { return true; }, {20}, 25},
             {"FITTED.CSV", [](size_t i, const std::string&) { return i > 0; }, {35, 65}, 25},
             {"PI.TXT", [](size_t, const std::string& l) { return l.rfind(" RIGHT-HAND SIDE CONSTANT IS =", 0) == 0; }, {31}, 25},
             {"RHSIDE.TXT", term, {80}, 20},
             {"PARAMOUT.TXT", [](size_t, const std::string& l) {
                  return (l.size() == 45 || l.size() == 65) && l.find_first_not_of(" 0123456789") >= 5 &&
                         std::isdigit(static_cast<unsigned char>(l[4]));
              }, {5}, 20}}) {
        if (!std::filesystem::exists(dir + "/" + t.file)) continue;
        const std::vector<std::string> lines = qbx::testing::file_lines(dir + "/" + t.file);
        for (size_t i = 0; i < lines.size(); ++i)
            for (size_t c : t.first)
                if (lines[i].size() >= c + t.width && t.row(i, lines[i]))
                    fields.push_back({t.file + " " + lines[i].substr(c, t.width)});
    }
    // The combined table "<series>.TRA": of each history line the actual, fitted, residual and
    // cleansed value, of each forecast line the forecast, limits and standard deviation (ten
    // columns from 71, 85, 99, 114 and from 128, 142, 156, 170); an actual value's field is
    // named "<file>/actual", "NA" (no fitted value) is no field.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".TRA") continue;
        const std::string f = e.path().filename().string();
        const std::vector<std::string> lines = qbx::testing::file_lines(e.path().string());
        for (size_t i = 1; i < lines.size(); ++i) {
            const bool history = lines[i].find("HISTORY") != std::string::npos;
            for (size_t c : history ? std::vector<size_t>{70, 84, 98, 113} : std::vector<size_t>{127, 141, 155, 169}) {
                const std::string field = lines[i].substr(c, 10);
                if (field != "        NA") fields.push_back({f + (c == 70 ? "/actual " : " ") + field});
            }
        }
    }
    if (std::filesystem::exists(dir + "/DETAILS.HTM")) {
        bool table = false;
        for (const std::string& line : qbx::testing::file_lines(dir + "/DETAILS.HTM")) {
            if (line.rfind(" WE ARE FINISHED MODELLING AND NOW REPORT THE FITTED VALUES", 0) == 0) table = true;
            // A row starts with its time in columns 2-6; the table ends with the count of estimates.
            if (line.rfind(" BASED UPON", 0) == 0) table = false;
            if (!table || line.size() < 69 || line.find_first_not_of(' ') > 5 || line.find_first_not_of(" 0123456789") < 6)
                continue;
            for (size_t c : {25, 40, 55})
                if (line.substr(c, 14).find("NA") == std::string::npos) fields.push_back({"FITTED-TABLE " + line.substr(c, 14)});
        }
    }
    std::vector<std::string> pro = {"QB50PRO.123"}, det = {"DETAILS.HTM"};
    for (int i = 1; i <= 9; ++i) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "ROLL%04d", i);
        pro.push_back(std::string(stem) + ".PRO");
        det.push_back(std::string(stem) + ".DET");
    }
    for (const std::string& f : pro) {
        if (!std::filesystem::exists(dir + "/" + f)) continue;
        const std::vector<std::string> lines = qbx::testing::file_lines(dir + "/" + f);
        for (size_t i = 1; i < lines.size(); ++i)
            for (size_t c : {9, 34, 59, 92})
                if (lines[i].size() >= c + 25) fields.push_back({f + " " + lines[i].substr(c, 25)});
    }
    for (const std::string& f : det) {
        if (!report || !std::filesystem::exists(dir + "/" + f)) continue;
        bool table = false;
        for (const std::string& line : qbx::testing::file_lines(dir + "/" + f)) {
            if (line.rfind(" TIME  DATE      LOWER", 0) == 0) table = true;
            if (!table) continue;
            // A row starts with its time in columns 1-4; the table ends with its TOTAL line.
            if (line.rfind(" TOTAL", 0) == 0 || line.find("TOTAL") == 4) table = false;
            const bool row = line.size() >= 49 && line.find_first_not_of(" 0123456789") >= 4 &&
                             line.find_first_not_of(' ') < 4;
            if (!table || !row) continue;
            for (size_t c : {13, 25, 37}) fields.push_back({f + " " + line.substr(c, 12)});
        }
    }
    return fields;
}

// The value fields of the output's own files and of the early-warning files, in order, with
// their units. INPUTS holds every input's name as the files write it and whether the user gave
// it (its values in units of b; the engine's own inputs, interventions and calendar effects,
// have none, so their weights are in the output's units). The sorted pulse list ("<out>.OUT")
// every effect (columns 2-20); the comma-separated term table ("<out>.RHS") the constant
// (columns 34-53) and of every term its value and contribution (columns 68-87, 91-109), and an
// input's coefficient too (columns 34-47), an input's value and coefficient named
// "<out>.RHS/input" (they do not share the table's scale); of the sample file ("<out>.XML") every simulated
// value (12 columns each); "PI.TXT" every input's weight of every lag, its columns found from
// the heading (a column starts six columns before its name); "EARLYSIG.TXT" the last value
// (columns 129-153); "EARLYSIG.CSV" the actual and expected values of its last line (columns
// 27-38, 40-51); "EQUATION.TXT" every coefficient.
std::vector<Printed> per_series_files(const std::string& dir, const std::string& output,
                                      const std::vector<std::pair<std::string, bool>>& inputs) {
    std::vector<Printed> fields;
    const auto lines_of = [&dir](const std::string& f) {
        return std::filesystem::exists(dir + "/" + f) ? qbx::testing::file_lines(dir + "/" + f) : std::vector<std::string>{};
    };
    const auto trim = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
    const auto user_input = [&](const std::string& name) {
        for (const auto& [n, user] : inputs)
            if (trim(n.substr(0, 20)) == trim(name)) return user;
        return false;
    };
    const std::vector<std::string> out = lines_of(output + ".OUT");
    for (size_t i = 1; i < out.size(); ++i) fields.push_back({output + ".OUT " + out[i].substr(1, 19)});
    for (const std::string& l : lines_of(output + ".RHS")) {
        const std::string file = output + ".RHS ", own = output + ".RHS/input ";
        if (l.rfind("\"CONSTANT", 0) == 0) fields.push_back({file + l.substr(33, 20)});
        if (l.size() < 109 || l[63] != ')') continue;
        const bool input = l.compare(56, 2, "X(") == 0, user = input && user_input(l.substr(1, 20));
        if (input) fields.push_back({own + l.substr(33, 14), 1, user ? -1 : 0});
        fields.push_back({(input ? own : file) + l.substr(67, 20), input ? 0 : 1, user ? 1 : 0});
        fields.push_back({file + l.substr(90, 19)});
    }
    for (const std::string& l : lines_of(output + ".XML"))
        if (l.rfind(' ', 0) == 0)
            for (size_t c = 1; c + 12 <= l.size(); c += 13) fields.push_back({output + ".XML " + l.substr(c, 12)});
    bool rows = false;
    std::vector<std::pair<size_t, size_t>> columns;  // (first column, width) of each input
    std::vector<bool> user;
    for (const std::string& l : lines_of("PI.TXT")) {
        if (l.rfind("   LAG", 0) == 0) {
            // The inputs' names and the output's after them.
            std::vector<size_t> starts;
            for (size_t k = 0, at = 10; k <= inputs.size(); ++k) {
                at = l.find(trim((k < inputs.size() ? inputs[k].first : output).substr(0, 8)), at + 1);
                if (at == std::string::npos) break;
                starts.push_back(at - 6);
            }
            for (size_t k = 0; k + 1 < starts.size(); ++k) {
                columns.emplace_back(starts[k], starts[k + 1] - starts[k]);
                user.push_back(inputs[k].second);
            }
            rows = true;
            continue;
        }
        if (!rows || l.size() < 5 || l.find_first_not_of(' ') > 4 || !std::isdigit(static_cast<unsigned char>(l[4]))) continue;
        for (size_t k = 0; k < columns.size(); ++k)
            fields.push_back({"PI.TXT " + l.substr(columns[k].first, columns[k].second), 1, user[k] ? -1 : 0});
    }
    // The equation ("EQUATION.TXT"): every coefficient of every factor, its sign and magnitude.
    // A term runs from its "+[X" (an input, named by the last word of the term) or the noise
    // term's "+  " to the next one, over the lines it wraps onto; the left side belongs to the
    // noise term. An input's numerator factor (a "(" with a sign after it) holds its weights, in
    // units of a/b for a user's input and of a for the engine's own; other factors have none.
    std::vector<std::string> terms;
    bool equation = false;
    for (const std::string& l : lines_of("EQUATION.TXT")) {
        if (!equation) {
            equation = l.size() == 120 && l.find_first_not_of(' ') == std::string::npos;
            continue;
        }
        const size_t first = l.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        if (terms.empty() || l.compare(first, 3, "+[X") == 0 || l.compare(first, 3, "+  ") == 0) terms.emplace_back();
        terms.back() += " " + l;
    }
    for (const std::string& t : terms) {
        const bool input = t.find("+[X") != std::string::npos;
        const std::string name = trim(t).substr(trim(t).find_last_of(' ') + 1);
        for (size_t open = t.find('('); open != std::string::npos; open = t.find('(', open + 1)) {
            const size_t close = t.find_first_of("()", open + 1);
            if (close == std::string::npos || t[close] != ')') continue;
            const std::string inside = t.substr(open + 1, close - open - 1);
            const size_t lead = inside.find_first_not_of(' ');
            const bool weights = input && lead != std::string::npos && (inside[lead] == '+' || inside[lead] == '-');
            // A coefficient: a sign, blanks, then the magnitude ("0.836", "0.43573E-05").
            for (size_t i = 0; i < inside.size(); ++i) {
                if (inside[i] != '+' && inside[i] != '-') continue;
                const size_t m = inside.find_first_not_of(' ', i + 1);
                if (m == i + 1 || m == std::string::npos || !std::isdigit(static_cast<unsigned char>(inside[m]))) continue;
                size_t e = inside.find_first_not_of("0123456789.", m);
                if (e != std::string::npos && inside[e] == 'E') e = inside.find_first_not_of("0123456789", e + 2);
                fields.push_back({"EQUATION.TXT " + inside.substr(i, 1) + inside.substr(m, e == std::string::npos ? e : e - m),
                                  weights ? 1 : 0, weights && user_input(name) ? -1 : 0});
                i = m;
            }
        }
    }
    const std::vector<std::string> txt = lines_of("EARLYSIG.TXT");
    if (txt.size() > 1 && txt[1].size() >= 153) fields.push_back({"EARLYSIG.TXT " + txt[1].substr(128, 25)});
    const std::vector<std::string> csv = lines_of("EARLYSIG.CSV");
    if (!csv.empty() && csv.back().size() >= 51)
        for (size_t c : {26, 39}) fields.push_back({"EARLYSIG.CSV " + csv.back().substr(c, 12)});
    return fields;
}

// A printed value and the spacing of its last digit: "0.5012E-04" is 0.5012e-4 with spacing
// 1e-8, "123.46" 123.46 with 0.01. False for a field that holds no number (asterisks).
bool printed_value(const std::string& field, double& v, double& spacing) {
    char* end = nullptr;
    v = std::strtod(field.c_str(), &end);
    if (end == field.c_str() || field.find('*') != std::string::npos) return false;
    const size_t point = field.find('.');
    const size_t e = field.find('E');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>((e == std::string::npos ? field.find_last_not_of(' ') + 1 : e) - point - 1);
    const int exponent = e == std::string::npos ? 0 : std::atoi(field.c_str() + e + 1);
    spacing = std::pow(10.0, exponent - decimals);
    return true;
}

class UnitsCall : public qbx::testing::CallTest {
protected:
    Outcome call(const Problem& p, int ka, int kb) {
        const double a = std::pow(10.0, ka), b = std::pow(10.0, kb);
        // A directory of its own per call: a problem run again on another road must not find
        // the switch files of the first road left there.
        const std::string dir = work.file(p.names.back() + (p.converge ? "_" : "_D_") + std::to_string(ka + 100) + "_" +
                                          std::to_string(kb + 100));
        std::filesystem::create_directories(dir);
        qbx::testing_hooks::set_call_directory(dir);
        // A switch "NAME.KVP=VALUE" holds its value as its record.
        for (const std::string& s : p.switches) {
            const size_t eq = s.find('=');
            qbx::testing::write_file(dir + "/" + s.substr(0, eq), eq == std::string::npos ? "" : s.substr(eq + 1) + "\n");
        }
        qbx::testing::write_file(dir + "/NOINT.KVP", "");
        qbx::testing::write_file(dir + "/NOVARCON.KVP", "");
        if (p.converge) qbx::testing::write_file(dir + "/CONVERGE.KVP", "100\n0.0000001\n0.0000001\n");
        if (p.stored) {
            qbx::testing::write_file(dir + "/USEMOD.KVP", "");
            qbx::testing::write_file(dir + "/ENGINE.KVP", qbx::testing::settings_file());
            qbx::testing::write_file(dir + "/" + p.names.back() + ".MOD", p.stored(a, b));
        }
        const int ns = static_cast<int>(p.series.size());
        const int nob = static_cast<int>(p.series.back().size()) - p.retained;
        HostCall h;
        h.mode = 1;
        const int16_t prop[8] = {static_cast<int16_t>(ns), p.periodicity, p.year, p.period,
                                 static_cast<int16_t>(nob), static_cast<int16_t>(p.future),
                                 static_cast<int16_t>(p.retained), p.nf};
        std::copy(prop, prop + 8, h.dataprop);
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        for (int k = 0; k < ns; ++k) {
            h.set_name(k + 1, p.names[static_cast<size_t>(k)]);
            const double u = k == ns - 1 ? a : b;
            for (int t = 0; t < nob; ++t) h.histdata[static_cast<size_t>(k * nob + t)] = u * p.series[static_cast<size_t>(k)][static_cast<size_t>(t)];
        }
        for (int k = 0; k + 1 < ns && p.future > 0; ++k) h.datatype[static_cast<size_t>(k)] = 1;
        for (int k = 0; k + 1 < ns; ++k)
            for (int t = 0; t < p.future; ++t)
                h.futdata[static_cast<size_t>(k * p.future + t)] = b * p.series[static_cast<size_t>(k)][static_cast<size_t>(nob + t)];
        for (int t = 0; t < p.retained; ++t)
            h.retdata[static_cast<size_t>(t)] = a * p.series.back()[static_cast<size_t>(nob + t)];
        Outcome o;
        o.iresult = h.call();
        o.message = h.message();
        for (int k = 1; k <= qbx::DATSET.NSERIE; ++k) o.slots.push_back(held_slot(k));
        o.iconst = qbx::IMMODEL.ICONST;
        o.conval = qbx::IMMODEL.CONVAL;
        o.conse = qbx::IMMODEL.CONSE;
        o.rsq = h.statistics[0];
        o.forecasts.assign(h.forecasts.begin(), h.forecasts.begin() + 3 * std::max<int>(h.modelp[0], 0));
        o.accuracy = accuracy_lines(dir + "/DETAILS.HTM");
        if (std::filesystem::exists(dir + "/TESTCON.TXT")) o.constancy = file_numbers(dir + "/TESTCON.TXT", 0);
        if (std::filesystem::exists(dir + "/SUMMAPE.CSV")) o.origins = file_numbers(dir + "/SUMMAPE.CSV", 1);
        o.first_rsq = first_r_squared(dir + "/DETAILS.HTM");
        o.histogram = histogram_statistics(dir + "/DETAILS.HTM");
        for (const std::string& line : qbx::testing::file_lines(dir + "/QUORBEX.TXT"))
            o.corner_accepts += line == " CORNER TEST ACCEPTS TIME TREND VARIABLES" ? 1 : 0;
        o.printed = printed_tables(dir, p.report_table);
        std::vector<std::pair<std::string, bool>> inputs;
        for (int k = 1; k < qbx::DATSET.NSERIE; ++k) {
            const std::string name(qbx::DATSET.SERNAM(k).trim());
            inputs.emplace_back(name, std::find(p.names.begin(), p.names.end() - 1, name) != p.names.end() - 1);
        }
        for (Printed& f : per_series_files(dir, p.names.back(), inputs)) o.printed.push_back(std::move(f));
        return o;
    }
};


// X (a figure in units of the call) against Y (the same in units of 1) times the units U.
void expect_scaled(double x, double y, double u, double tol, const std::string& what) {
    EXPECT_TRUE(near(x / u, y, tol)) << what << ": " << x / u << " against " << y;
}

// A t statistic: a coefficient over its standard error.
double t_value(double b, double s) { return s == 0.0 ? 0.0 : b / s; }

void compare(const Problem& p, const Outcome& o, const Outcome& r, double a, double b) {
    ASSERT_EQ(o.iresult, r.iresult) << o.message;
    ASSERT_EQ(o.slots.size(), r.slots.size());
    for (size_t k = 0; k < o.slots.size(); ++k) {
        const Slot& x = o.slots[k];
        const Slot& y = r.slots[k];
        SCOPED_TRACE("series " + y.name);
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.nden, y.nden);
        EXPECT_EQ(x.nnum, y.nnum);
        EXPECT_EQ(x.dlag, y.dlag);
        EXPECT_EQ(x.npf, y.npf);
        ASSERT_EQ(x.lag, y.lag);
        // The user's inputs are in units of b, every other input (interventions, generated
        // calendar inputs) has none; the output's own slot and the denominators have no units.
        const bool output = k + 1 == o.slots.size();
        const bool user_input =
            std::find(p.names.begin(), p.names.end() - 1, y.name.substr(0, y.name.find_last_not_of(' ') + 1)) !=
            p.names.end() - 1;
        int den = 0;
        for (int f = 0; f < x.nden; ++f) den += x.npf[static_cast<size_t>(f)];
        for (size_t i = 0; i < x.par.size(); ++i) {
            const double u = output ? (p.levels ? a : 1.0) : static_cast<int>(i) < den ? 1.0 : (user_input ? a / b : a);
            expect_scaled(x.par[i], y.par[i], u, p.tolerance, "coefficient " + std::to_string(i + 1));
            EXPECT_TRUE(near(t_value(x.par[i], x.se[i]), t_value(y.par[i], y.se[i]), p.tolerance))
                << "t of coefficient " << i + 1 << ": " << t_value(x.par[i], x.se[i]) << " against "
                << t_value(y.par[i], y.se[i]);
        }
    }
    EXPECT_EQ(o.iconst, r.iconst);
    if (r.iconst == 1) {
        expect_scaled(o.conval, r.conval, a, p.tolerance, "constant");
        if (!p.stored) {
            EXPECT_TRUE(near(t_value(o.conval, o.conse), t_value(r.conval, r.conse), p.tolerance))
                << "t of the constant: " << t_value(o.conval, o.conse) << " against " << t_value(r.conval, r.conse);
        }
    }
    EXPECT_TRUE(near(o.rsq, r.rsq, p.tolerance)) << "R-squared " << o.rsq << " against " << r.rsq;
    // The first estimated model too (printed to six digits): the road starts there.
    EXPECT_LE(std::fabs(o.first_rsq - r.first_rsq), std::max(p.tolerance, 2e-6) * std::max(std::fabs(r.first_rsq), 1e-3))
        << "first R-squared " << o.first_rsq << " against " << r.first_rsq;
    ASSERT_EQ(o.forecasts.size(), r.forecasts.size());
    // Limits the call does not form keep the host's preset -999.999, whatever the units.
    constexpr double kPreset = -999.999;
    double largest = 0.0;
    for (double v : r.forecasts) largest = v == kPreset ? largest : std::max(largest, std::fabs(v));
    for (size_t i = 0; i < o.forecasts.size(); ++i) {
        if (r.forecasts[i] == kPreset) {
            EXPECT_EQ(o.forecasts[i], kPreset) << "FORECASTS position " << i + 1;
        } else {
            const double tol = p.tolerance * std::max(std::fabs(r.forecasts[i]), 1e-6 * largest);
            EXPECT_LE(std::fabs(o.forecasts[i] / a - r.forecasts[i]), tol)
                << "FORECASTS position " << i + 1 << ": " << o.forecasts[i] / a << " against " << r.forecasts[i];
        }
    }
    EXPECT_EQ(o.accuracy, r.accuracy);
    // The same candidates search local trends.
    EXPECT_EQ(o.corner_accepts, r.corner_accepts) << "corner tests accepting local trends";
    // The parameter-constancy test: the same break points, F statistics and probabilities.
    ASSERT_EQ(o.constancy.size(), r.constancy.size());
    for (size_t i = 0; i < o.constancy.size(); ++i) {
        ASSERT_EQ(o.constancy[i].size(), r.constancy[i].size());
        EXPECT_EQ(o.constancy[i][0], r.constancy[i][0]) << "break point " << i + 1;
        for (size_t j = 1; j < 3 && j < o.constancy[i].size(); ++j)
            EXPECT_NEAR(o.constancy[i][j], r.constancy[i][j], 1e-6) << "constancy record " << i + 1 << " field " << j + 1;
    }
    // A rolling review: per origin the history length, the SMAPE, and the sums of the retained
    // actual values and of their forecasts scaled (as printed, to six digits).
    ASSERT_EQ(o.origins.size(), r.origins.size());
    for (size_t i = 0; i < o.origins.size(); ++i) {
        ASSERT_EQ(o.origins[i].size(), 5u) << "origin " << i + 1;
        ASSERT_EQ(r.origins[i].size(), 5u) << "origin " << i + 1;
        EXPECT_EQ(o.origins[i][0], r.origins[i][0]) << "origin " << i + 1;
        EXPECT_EQ(o.origins[i][2], r.origins[i][2]) << "SMAPE of origin " << i + 1;
        for (size_t j = 3; j < 5; ++j) expect_scaled(o.origins[i][j], r.origins[i][j], a, 2e-6, "origin " + std::to_string(i + 1));
    }
    // The histograms' statistics in output units: printed in every unit (a value too large for
    // the fixed field in exponent form), scaled to the figure where the fixed field's four
    // decimals do not cut it (units of 1 and more), and in smaller units to three significant
    // digits of the histogram's largest statistic (not 0.0000 for a series near 1e-5).
    ASSERT_EQ(o.histogram.size(), r.histogram.size());
    double largest_statistic = 0.0;
    for (double v : r.histogram) largest_statistic = std::max(largest_statistic, std::fabs(v));
    for (size_t i = 0; i < o.histogram.size(); ++i) {
        EXPECT_FALSE(std::isnan(o.histogram[i])) << "histogram statistic " << i + 1 << " not printed";
        const double within = a >= 1.0 ? 1e-6 * std::fabs(r.histogram[i]) + 5e-5 : 1e-2 * largest_statistic + 5e-5;
        EXPECT_LE(std::fabs(o.histogram[i] / a - r.histogram[i]), within)
            << "histogram statistic " << i + 1 << ": " << o.histogram[i] / a << " against " << r.histogram[i];
    }
}

// The printed forecast tables: the same fields, each a number (no asterisks) that is the
// field of units 1 scaled, to the digits both print (half a unit of the last digit of each),
// besides the problem's tolerance, and printed to the digits of units 1 or to three
// significant digits. The combined table's form is the series' own: three decimals wherever
// its largest actual value is 1 or more, which show that value to four significant digits, so
// there a field counts as printed to a thousandth of it. Its history values are those of
// "FITTED.CSV" rounded again: where that file shows a value to more digits than the table (at
// least one more), the table's field may lie another half unit of the file's last digit off,
// a twentieth of its own last digit. In the report's table of fitted values, whose columns
// share the series' scale, a field counts as printed to three significant digits of the
// table's largest value (a residual of 0.04 beside actuals of 8 prints "-0.040" in F14.3, as in
// units of 1). The term table ("<out>.RHS") prints its fields in the output's units (its
// constant, the output's values and the contributions) in three decimals where the largest of
// them is 1 or more, so there such a field counts as printed to a thousandth of that value.
void compare_printed(const Problem& p, const Outcome& o, const Outcome& r, double ua, double ub) {
    ASSERT_EQ(o.printed.size(), r.printed.size());
    double largest_actual = 0.0, fitted_largest = 0.0, terms_largest = 0.0;
    const auto shared_terms = [](const std::string& x) {
        const std::string name = x.substr(0, x.find(' '));
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".RHS") == 0;
    };
    for (const Printed& f : o.printed) {
        const std::string& x = f.field;
        double v = 0.0, spacing = 0.0;
        if (shared_terms(x) && printed_value(x.substr(x.find(' ')), v, spacing)) terms_largest = std::max(terms_largest, std::fabs(v));
        if (x.find("/actual ") != std::string::npos && printed_value(x.substr(x.find(' ')), v, spacing))
            largest_actual = std::max(largest_actual, std::fabs(v));
        if (x.rfind("FITTED-TABLE ", 0) == 0 && printed_value(x.substr(x.find(' ')), v, spacing))
            fitted_largest = std::max(fitted_largest, std::fabs(v));
    }
    for (size_t i = 0; i < o.printed.size(); ++i) {
        const std::string& x = o.printed[i].field;
        const std::string& y = r.printed[i].field;
        const double a = std::pow(ua, o.printed[i].ka) * std::pow(ub, o.printed[i].kb);
        const size_t name = y.find(' ');
        ASSERT_EQ(x.substr(0, name), y.substr(0, name)) << "printed field " << i + 1;
        if (x.find_first_not_of(' ', name) == std::string::npos && y.find_first_not_of(' ', name) == std::string::npos)
            continue;
        double vx = 0.0, vy = 0.0, sx = 0.0, sy = 0.0;
        ASSERT_TRUE(printed_value(x.substr(name), vx, sx)) << x;
        ASSERT_TRUE(printed_value(y.substr(name), vy, sy)) << y;
        const bool table = x.find(".TRA") < name;
        const double half_units = (table ? 0.55 : 0.5) * sx / a + 0.5 * sy;
        EXPECT_LE(std::fabs(vx / a - vy), half_units * (1.0 + 1e-9) + p.tolerance * std::fabs(vy))
            << "printed " << x << " against " << y;
        // As many digits as in units of 1, or three significant ones: a value in small units is
        // no 0.000.
        if (vx != 0.0 || vy != 0.0) {
            const double shown = std::fabs(x.rfind("FITTED-TABLE ", 0) == 0 ? fitted_largest : vx);
            const double scale = table ? largest_actual : shared_terms(x) && terms_largest >= 1.0 ? terms_largest : 0.0;
            EXPECT_LE(sx, std::max({sy * a, 1e-2 * shown, 1e-3 * scale}) * (1.0 + 1e-9))
                << "printed " << x << " against " << y;
        }
    }
}

// The problems: the three examples, a quarterly series with a stochastic input, an
// intermittent series and a stored transfer-function model used as it stands.
std::vector<Problem> problems() {
    std::vector<Problem> v;
    {
        // The airline passengers with the last year held back: hold-out accuracy.
        Problem p;
        p.what = "airline, 12 retained values";
        p.names = {"PASSENGERS"};
        p.series = read_example("airline.csv", 1);
        p.retained = 12;
        p.grid = {{-8, 0}, {9, 0}, {14, 0}};
        v.push_back(p);
    }
    {
        // Annual sales with a leading indicator (a stochastic input): the transfer function
        // and the interventions.
        Problem p;
        p.what = "sales and lead";
        p.names = {"LEAD", "SALES"};
        p.series = read_example("sales-lead.csv", 2);
        p.periodicity = 1;
        p.year = 1;
        p.nf = 10;
        // The lead in units of 1e31: weights near 1e-31, which the order search must not take
        // for zeros.
        p.grid = {{0, 4}, {0, 5}, {0, -7}, {-6, 0}, {-8, 0}, {0, 8}, {0, -8}, {-8, 8}, {-4, 4}, {0, -41}, {0, 31}};
        v.push_back(p);
    }
    {
        // Daily sales (the calendar's generated inputs), without simulated limits.
        Problem p;
        p.what = "daily sales";
        p.names = {"__010412SALES"};
        p.series = read_example("daily-sales.csv", 1);
        p.periodicity = 7;
        p.year = 1;
        p.nf = 14;
        p.switches = {"NOSIM.KVP"};
        p.grid = {{-8, 0}, {-6, 0}, {8, 0}};
        p.report_table = true;
        v.push_back(p);
    }
    {
        // The same two problems with the estimation's default iterations, which end where
        // they start from: every start of the constant and of an input's weight must be in
        // the data's units too, or the detected pulses and the calendar's candidates differ.
        // The same model, its figures within the default stopping rule; the output in units
        // 1e4 to 1e8 times the input's as well (a / b from 1e-6 to 1e8).
        Problem sales = v[v.size() - 2];
        sales.what = "sales and lead, default iterations";
        sales.converge = false;
        sales.tolerance = 1e-2;
        sales.grid = {{-4, 0}, {-6, 0}, {6, 0}, {8, 0}, {4, -4}};
        v.push_back(sales);
        Problem daily = v[v.size() - 2];
        daily.what = "daily sales, default iterations";
        daily.converge = false;
        daily.tolerance = 1e-2;
        daily.grid = {{-3, 0}, {-8, 0}};
        v.push_back(daily);
    }
    // The series of tests/fixtures/inputs/ (make_series.R there), the output in hundredths so
    // that its values (near 1000) stay inside the scale the engine takes at a = 1e-8.
    const std::vector<double> x = qbx::testing::fixture_series("inputs", "x");
    std::vector<double> y = qbx::testing::fixture_series("inputs", "y");
    for (double& v : y) v *= 100.0;
    {
        // A quarterly output with a stochastic input: y = 1000 + 200 x(t-2) + AR(1) noise.
        Problem p;
        p.what = "quarterly, stochastic input";
        p.names = {"X", "QY"};
        p.series = {x, y};
        p.periodicity = 4;
        p.year = 1980;
        p.nf = 8;
        p.grid = {{-8, 0}, {-8, 8}, {8, 8}, {8, -8}, {0, -8}, {-5, 3}};
        v.push_back(p);
    }
    {
        // Intermittent monthly demands (tests/fixtures/sparse/spl.txt, in hundreds): the
        // interval model's sizes are in the output's units.
        Problem p;
        p.levels = true;
        p.what = "intermittent demands";
        p.names = {"DEMAND"};
        p.series = {qbx::testing::fixture_series("sparse", "spl")};
        for (double& d : p.series[0]) d *= 100.0;
        p.year = 2000;
        p.grid = {{-8, 0}, {8, 0}};
        v.push_back(p);
    }
    {
        // The quarterly problem under a stored model used as it stands ("USEMOD.KVP"): a
        // constant of 1000 a, an autoregression of 0.5 and the input's weight 200 a / b at lag 2.
        Problem p;
        p.what = "stored transfer-function model";
        p.names = {"X", "QS"};
        p.series = {x, y};
        p.periodicity = 4;
        p.year = 1980;
        p.nf = 8;
        p.stored = [](double a, double b) {
            const auto d = [](double v) {
                char field[32];
                std::snprintf(field, sizeof field, "%12.4E", v);
                std::string s = field;
                s[s.find('E')] = 'D';
                return s;
            };
            return std::string("QS                    1980    1    4    2\n") + "     1\n" + d(1000.0 * a) + "\n" +
                   "  0.1000D+01  0.0000D+00\n     1     0     0     0\n     1\n     1\n" + d(0.5) + "\n" +
                   "X\n  0.1000D+01  0.0000D+00\n     0     0     1     0\n     1\n     2\n" + d(200.0 * a / b) + "\n";
        };
        p.grid = {{-8, 8}, {8, 8}, {8, -8}, {-8, -8}};
        v.push_back(p);
    }
    {
        // A monthly output with a level shift on a random-walk input (type 0, modelled on its
        // own): y = 100 + 2 (x(t-1) - 50) + 6 from the 71st value + AR(0.5) noise. The input
        // in units of 1e-20 (autocovariances near 1e-40) must keep its own model, and in units
        // of 1e30 (weights near 1e-30) its transfer function, or the level shifts and pulses
        // found change. Made by (tests/fixtures/inputs/ls_x.txt and ls_y.txt)
        //   /usr/bin/python3 -c "import numpy as np; r=np.random.default_rng(4); n=120
        //   x=50+np.cumsum(r.normal(0,1,n)); a=r.normal(0,1,n); z=np.zeros(n)
        //   for t in range(1,n): z[t]=0.5*z[t-1]+a[t]
        //   y=100+z+np.r_[0,2*(x[:-1]-50)]+np.where(np.arange(n)>=70,6.0,0)
        //   print(np.round(x,4), np.round(y,4))"
        Problem p;
        p.what = "monthly level shift, random-walk input";
        p.names = {"X", "LY"};
        p.series = {qbx::testing::fixture_series("inputs", "ls_x"), qbx::testing::fixture_series("inputs", "ls_y")};
        p.year = 2000;
        p.grid = {{0, -20}, {0, 30}};
        v.push_back(p);
    }
    {
        // A monthly output near 5000 with one input near 50 (X1 terms and AR(1) noise;
        // tests/fixtures/inputs/units_x1.txt and units_y.txt), without simulated limits. The
        // tournament's candidates after one with interventions began with an intervention's
        // dummy in the output's column of X: the transfer-function search took the output's
        // units from it, so that whether an input's first weight counts as small (and only its
        // second is kept) depended on the output's units: from 1e-5 on a level shift moved from
        // 22 to 66, a seasonal pulse from 71 to 83, and pulses changed.
        Problem p;
        p.what = "monthly output near 5000, one input";
        p.names = {"X1", "Y"};
        p.series = {qbx::testing::fixture_series("inputs", "units_x1"), qbx::testing::fixture_series("inputs", "units_y")};
        p.year = 2000;
        p.switches = {"NOSIM.KVP"};
        p.grid = {{-5, 0}, {-6, 0}, {6, 0}, {0, 30}, {-5, 30}, {-6, -6}};
        v.push_back(p);
        // The same with a second input, an AR(0.6) series near 20 acting at lag 2 (weight 25),
        // made by (units_x2.txt, units_y2.txt: y2 = y + 25 x2(t-2), 25 x 20 before the start)
        //   /usr/bin/python3 -c "import numpy as np; r=np.random.default_rng(10897); e=r.normal(0,1,120)
        //   x=np.zeros(120)
        //   for t in range(120): x[t]=(0.6*x[t-1] if t else 0)+e[t]
        //   print(np.round(20+3*x,6))"
        Problem two = p;
        two.what = "monthly output near 5000, two inputs";
        two.names = {"X1", "X2", "Y2"};
        two.series = {qbx::testing::fixture_series("inputs", "units_x1"), qbx::testing::fixture_series("inputs", "units_x2"),
                      qbx::testing::fixture_series("inputs", "units_y2")};
        two.grid = {{-5, 0}, {0, 30}, {-6, 30}};
        v.push_back(two);
    }
    {
        // A monthly series near 1000 whose slope turns from -2.0 to -4.2 a month after the 69th
        // value, with AR(0.6) noise: two local trends and an AR(1), in units of 1e14 (values
        // near 1e17) as well.
        // Made by (tests/fixtures/detection/twotrends.txt)
        //   /usr/bin/python3 -c "import numpy as np; r=np.random.default_rng(101); n=int(r.integers(72,180))
        //   b=int(r.integers(n//3,2*n//3)); s1=r.normal(0,1); s2=s1+r.choice([-1,1])*r.uniform(1,3)
        //   a=r.normal(0,2,n); e=np.zeros(n)
        //   for t in range(1,n): e[t]=0.6*e[t-1]+a[t]
        //   print(np.round([1000+s1*t+(s2-s1)*max(0,t-b) for t in range(n)]+e,3))"
        Problem p;
        p.what = "monthly local trends";
        p.names = {"TT"};
        p.series = {qbx::testing::fixture_series("detection", "twotrends")};
        p.year = 1990;
        p.grid = {{14, 0}};
        v.push_back(p);
    }
    {
        // A monthly series falling 14 a month to near 100 at its 35th value and rising again,
        // with AR(0.6) noise: two local trends, two pulses and an AR(1), found by the candidate
        // with trends. The first candidate (an ARIMA(1,1,1) with trends allowed) is not
        // compared, so the next one meets the tournament's no-best marker, which must be in
        // the data's units: in units of 1e14 (values near 1e17, sums of squares above 1e30) the
        // candidates lost to it, and the first candidate's differenced model with no trend
        // won. Made by (tests/fixtures/detection/vtrend.txt)
        //   /usr/bin/python3 -c "import numpy as np; r=np.random.default_rng(34); n=int(r.integers(100,151))
        //   b=int(r.integers(n//3,2*n//3)); a=r.normal(0,20,n); e=np.zeros(n)
        //   for t in range(1,n): e[t]=0.6*e[t-1]+a[t]
        //   print(np.round(100+14*np.abs(np.arange(n)-b)+e,2))"
        Problem p;
        p.what = "monthly turning trend";
        p.names = {"VT"};
        p.series = {qbx::testing::fixture_series("detection", "vtrend")};
        p.year = 2000;
        p.grid = {{-8, 0}, {14, 0}};
        v.push_back(p);
    }
    {
        // Monthly temperatures (tests/fixtures/public/nottem.txt, the first ten years, doubled):
        // pulses detected, then modelled without them on the series they adjust, read back from
        // the file the adjustment writes, for the parameter-constancy test; at 1e12 the values
        // run from 6e13 to 1.3e14, past the fixed field of that file.
        Problem p;
        p.what = "monthly, constancy test on the adjusted series";
        p.names = {"NOTTEM"};
        p.series = {qbx::testing::fixture_series("public", "nottem")};
        p.series[0].resize(120);
        for (double& t : p.series[0]) t *= 2.0;
        p.year = 1920;
        p.grid = {{12, 0}};
        v.push_back(p);
        // A rolling review of three origins of twelve forecasts on annual flows
        // (tests/fixtures/public/nile.txt, the first 63 values, doubled: a mean near 1900):
        // each origin is read back from the call's export of its data.
        Problem r;
        r.what = "rolling review";
        r.names = {"NILE"};
        r.series = {qbx::testing::fixture_series("public", "nile")};
        r.series[0].resize(63);
        for (double& t : r.series[0]) t *= 2.0;
        r.periodicity = 1;
        r.year = 1871;
        r.switches = {"NOSIM.KVP", "ROLLING.KVP=3"};
        r.result = 2350;
        r.report_table = true;
        r.grid = {{-8, 0}, {8, 0}};
        v.push_back(r);
        // Both again with the estimation's default iterations.
        for (Problem d : {p, r}) {
            d.what += ", default iterations";
            d.converge = false;
            d.tolerance = 1e-4;
            v.push_back(d);
        }
    }
    // Large magnitudes: levels of 1e8 to 1e13, where bounds at the rounding level of the
    // output's units meet start values given in fixed units.
    {
        // A quarterly series near 1 with a trend and seasonality, whose first model is the
        // preset trend and seasonal effects, at levels 1e8, 1e10 and 1e13; the default road's
        // few iterations as well, which end where the preset start values put them. Made by
        //   /usr/bin/python3 -c "import numpy as np; r=np.random.default_rng(7); t=np.arange(48);
        //   a=r.normal(0,60,48); e=[0.0]
        //   for i in range(48): e.append(0.5*e[-1]+a[i])
        //   print((5000+20*t+np.array([300,-100,-400,200])[t%4]+np.array(e[1:]))/5000)"  (rounded to 6 decimals)
        Problem p;
        p.what = "quarterly trend and seasonality";
        p.names = {"QTS"};
        p.series = {{1.060015, 0.987592, 0.926507, 1.040566, 1.064827, 0.982514, 0.935979, 1.080072, 1.092129, 1.008619,
                     0.962188, 1.089376, 1.111953, 1.022811, 0.971054, 1.105871, 1.110805, 1.035911, 0.963141, 1.086096,
                     1.102947, 1.042652, 0.982117, 1.122314, 1.153038, 1.076276, 0.991937, 1.125504, 1.160170, 1.091445,
                     1.019361, 1.147947, 1.168231, 1.092410, 1.058936, 1.171777, 1.199498, 1.136362, 1.069178, 1.193248,
                     1.219950, 1.144740, 1.073669, 1.205748, 1.249180, 1.148024, 1.108325, 1.231595}};
        p.periodicity = 4;
        p.year = 1990;
        p.nf = 8;
        p.grid = {{8, 0}, {10, 0}, {13, 0}};
        v.push_back(p);
        p.what = "quarterly trend and seasonality, default iterations";
        p.converge = false;
        p.tolerance = 1e-4;
        p.grid = {{8, 0}, {13, 0}};
        v.push_back(p);
    }
    {
        // A quarterly series near 6000 whose level and slope change after the eighteenth
        // value: the parameter-constancy test finds the break, and the model is revised on the
        // recent segment with the seasonal-effect inputs it had. Before the revision, an input
        // left without variance on the segment is deleted, measured in the input's own units,
        // not in those of whatever series its slot held in the model before. Made by
        //   /usr/bin/python3 -c "import numpy as np; r=np.random.default_rng(2); t=np.arange(1,37);
        //   print(np.round(6000+20*t+np.where(t>18,800+30*(t-18),0)
        //   +250*np.array([1,-0.5,0.8,-1.3])[(t-1)%4]+r.normal(0,80,36)))"
        Problem p;
        p.what = "quarterly, refit after a break";
        p.names = {"QBRK"};
        p.series = {{6285, 5873, 6227, 5560, 6494, 6087, 6314, 5897, 6452, 6031, 6498, 5890,
                     6484, 6092, 6536, 5987, 6634, 6186, 7420, 6864, 7627, 7250, 7636, 7168,
                     7679, 7498, 7975, 7204, 7822, 7515, 8077, 7545, 8246, 7893, 8227, 7758}};
        p.periodicity = 4;
        p.year = 2000;
        p.nf = 8;
        p.grid = {{2, 0}, {8, 0}, {-3, 0}};
        v.push_back(p);
    }
    {
        // An annual output near 104 on a stochastic input near 2 with weights of 1.5 and 0.8
        // at lags 1 and 2: the order search's bound on a first weight (2 for an output near
        // 100 and an input near 1) must move with the weights' units, or the output in units
        // of 10 keeps another numerator. Made by
        //   /usr/bin/python3 -c "import numpy as np; r=np.random.default_rng(4); x=[0.0]
        //   for i in range(61): x.append(0.6*x[-1]+r.normal(0,0.5))
        //   x=np.array(x)+2; e=r.normal(0,0.3,62); y=100+1.5*np.roll(x,1)+0.8*np.roll(x,2)+e
        //   print(x[2:], y[2:])"  (rounded to 5 decimals)
        Problem p;
        p.what = "transfer function, weights near 2";
        p.names = {"TX", "TY"};
        p.series = {{1.71710, 2.66212, 2.72685, 1.61541, 1.76664, 1.54825, 1.80327, 1.07787, 1.56761, 1.85825,
                     2.70277, 2.57998, 2.60326, 1.61540, 2.89560, 1.57954, 2.29862, 2.01422, 1.56821, 1.41278,
                     1.31166, 1.77709, 1.81123, 2.62802, 1.46201, 1.67567, 1.35937, 2.00356, 0.94311, 1.19402,
                     1.62150, 1.03076, 1.91107, 2.03600, 2.52503, 2.79461, 1.98684, 1.59320, 1.65426, 2.16653,
                     2.52540, 1.96040, 1.67264, 1.40467, 1.35068, 1.49145, 1.62896, 2.80643, 2.23066, 1.99403,
                     2.22571, 1.65889, 1.61102, 1.77327, 2.25104, 1.49261, 2.38130, 2.05255, 2.11624, 2.49329},
                    {104.16312, 103.90906, 105.46181, 105.92126, 104.96885, 103.70968, 103.35762, 104.56043,
                     103.01848, 102.85997, 104.59715, 105.44184, 106.35081, 105.72003, 104.43107, 105.12917,
                     104.11311, 104.41864, 104.83682, 104.20309, 104.10161, 102.78816, 104.01768, 103.95721,
                     105.34525, 103.85108, 103.23941, 103.14605, 103.73490, 103.01644, 102.33475, 103.76267,
                     102.88925, 103.74078, 104.92408, 105.57177, 106.20073, 105.18873, 103.94299, 104.07897,
                     104.80813, 105.63111, 105.20057, 103.91392, 103.59843, 102.72607, 103.72190, 103.66362,
                     105.56784, 105.77095, 104.77266, 104.85756, 104.62583, 103.77836, 103.67396, 104.92704,
                     103.52821, 105.26271, 104.93253, 104.83017}};
        p.periodicity = 1;
        p.year = 1;
        p.nf = 8;
        p.grid = {{1, 0}, {8, 0}, {13, 2}};
        v.push_back(p);
    }
    {
        // A monthly output near 50 on a positive price near 5000 with twelve future values (a
        // regression input), the output in units of 1e-6 and the price in units of 1e6 as well:
        // the first regression must start the price's weight in its units, or its few
        // iterations end far from the fit (an R-squared of 0 where 0.0278 is right: numpy's
        // least squares give 54.724 and -8.7366e-4 in units of 1). Made by
        //   /usr/bin/python3 -c "import numpy as np; r=np.random.default_rng(3); p=[5000.0]
        //   for i in range(71): p.append(p[-1]*np.exp(r.normal(0,0.03)))
        //   p=np.array(p); a=r.normal(0,1,60); e=[0.0]
        //   for i in range(60): e.append(0.6*e[-1]+a[i])
        //   print(p, 50-0.002*(p[:60]-5000)+np.array(e[1:]))"  (rounded to 4 and 5 decimals)
        Problem p;
        p.what = "price with future values, default iterations";
        p.names = {"PRICE", "PY"};
        p.series = {{5000.0000, 5315.7041, 4923.3812, 4985.5239, 4901.3242, 4835.2166, 4804.0438, 4521.5662, 4490.2145,
                     4375.1643, 4833.8056, 4866.6590, 4815.4463, 4774.9815, 4680.2369, 4534.4065, 4481.5554, 4546.8220,
                     4514.3984, 4645.9910, 4618.2259, 4621.5882, 4840.9599, 4920.7758, 4846.7547, 4820.2422, 4899.0432,
                     5191.8629, 5150.0373, 5112.5443, 5268.6102, 5130.3445, 5085.6416, 5222.0882, 5313.8035, 5328.4126,
                     5436.6143, 4994.3718, 5149.7637, 5003.6192, 4759.3109, 4798.9458, 4900.8694, 4835.9113, 4682.2437,
                     4685.9148, 4678.5056, 4880.0072, 4990.6638, 5019.7664, 5189.9932, 5158.0918, 5016.7871, 5105.4646,
                     5195.4727, 5162.0963, 5042.2807, 5077.0638, 4711.0758, 4809.6293, 4881.0535, 4646.8769, 4655.4378,
                     4522.7172, 4626.6340, 4352.7359, 4234.9425, 4326.0598, 4478.7732, 4198.0033, 4135.7464, 4176.6456},
                    {49.39078, 50.59370, 49.69708, 50.10979, 49.19745, 51.13559, 50.85387, 50.86179, 49.24434, 51.86636,
                     51.45518, 51.69392, 52.36333, 51.99580, 50.92774, 50.30387, 49.86030, 51.57047, 49.90929, 49.47450,
                     49.70220, 50.34463, 50.64611, 49.10617, 47.94511, 48.93827, 50.56273, 50.58982, 50.49971, 49.93762,
                     49.85364, 49.73049, 50.64063, 49.24853, 49.32225, 49.20231, 49.58561, 50.51120, 52.55047, 53.20142,
                     53.90331, 50.41576, 49.86614, 49.52029, 50.68350, 48.37794, 50.46735, 51.20158, 49.29356, 48.54685,
                     47.97067, 48.73751, 50.03961, 51.88087, 50.66669, 51.07789, 50.91211, 52.20380, 52.73476, 53.04344}};
        p.future = 12;
        p.year = 2000;
        p.converge = false;
        p.tolerance = 1e-4;
        p.grid = {{-6, 0}, {-6, 6}};
        v.push_back(p);
    }
    return v;
}

// An input below the smallest scale the engine computes with for inputs (largest magnitude
// under 1e-40; the lead near 10 in units of 1e-42 and beyond) is refused with 2420 like an
// output below its own, before any model: its weights would leave the range where the
// estimation tells a fit from a failed one (it was deleted as not estimable at 1e-61 and
// stopped the call in the forecast filter at 1e-99).
TEST_F(UnitsCall, InputsBelowTheSmallestScaleAreRefused) {
    Problem p = problems()[1];
    for (int kb : {-43, -62, -100}) {
        SCOPED_TRACE("b = 1e" + std::to_string(kb));
        const Outcome o = call(p, 0, kb);
        EXPECT_EQ(o.iresult, 2420);
        EXPECT_EQ(o.message, qbx::testing::message_row(2420).substr(0, 60));
        EXPECT_TRUE(o.forecasts.empty());
    }
}

TEST_F(UnitsCall, OutputAndInputsInOtherUnitsGetTheSameModelScaled) {
    for (const Problem& p : problems()) {
        SCOPED_TRACE(p.what);
        const Outcome r = call(p, 0, 0);
        ASSERT_EQ(r.iresult, p.result) << r.message;
        for (const auto& [ka, kb] : p.grid) {
            SCOPED_TRACE("a = 1e" + std::to_string(ka) + ", b = 1e" + std::to_string(kb));
            const Outcome o = call(p, ka, kb);
            compare(p, o, r, std::pow(10.0, ka), std::pow(10.0, kb));
            compare_printed(p, o, r, std::pow(10.0, ka), std::pow(10.0, kb));
        }
    }
}

}  // namespace
