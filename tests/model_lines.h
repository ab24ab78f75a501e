// Reading the model lines a whole call returns in MODLINES (96-character records, a model
// file's lines in characters 1-60), for tests that check the returned model.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace qbx::testing {

// One slot of a returned model: name, differencing lags, and its factors (for the output the
// denominator factor is the autoregressive one and the numerator factor the moving average).
struct Slot {
    std::string name;
    double power = 1.0;  // the power of the series' transform (1 when untransformed)
    std::vector<int> dlag;
    int lead = 0;
    std::vector<std::vector<int>> den_lags, num_lags;
    std::vector<std::vector<double>> den, num;
};

struct Model {
    bool constant = false;
    double conval = 0.0;
    std::vector<Slot> slots;  // the output first, then the inputs in file order
};

// Reads the model lines (96-character records, the model file's lines in characters 1-60): the
// header, the constant flag and constant, the output's block, then each input's name and block.
// A block: the power pair; the counts (denominator factors, differencing factors, numerator
// factors, lead); the differencing lags; the coefficients per factor; the lags; the values.
inline Model read_model(const HostCall& h) {
    std::vector<std::string> lines;
    for (int i = 0; i < h.modelp[1]; ++i) {
        std::string l(h.modlines.data() + static_cast<size_t>(i) * QBX_MODLINES_OUT_REC, 60);
        for (size_t j = 1; j + 1 < l.size(); ++j)  // the exponents of "(D12.4)", not the names
            if (l[j] == 'D' && std::isdigit(static_cast<unsigned char>(l[j - 1])) && (l[j + 1] == '+' || l[j + 1] == '-'))
                l[j] = 'E';
        lines.push_back(l);
    }
    size_t at = 1;
    const auto numbers = [&lines, &at]() {
        std::vector<double> v;
        if (at >= lines.size()) {
            ADD_FAILURE() << "the model lines end early";
            return v;
        }
        std::istringstream s(lines[at++]);
        for (double x; s >> x;) v.push_back(x);
        return v;
    };
    Model m;
    m.constant = numbers().at(0) == 1.0;
    if (m.constant) m.conval = numbers().at(0);
    const auto block = [&](Slot& s) {
        s.power = numbers().at(0);  // the power pair: power, offset
        const std::vector<double> c = numbers();
        const int nden = static_cast<int>(c.at(0)), nd = static_cast<int>(c.at(1)), nnum = static_cast<int>(c.at(2));
        if (c.size() > 3) s.lead = static_cast<int>(c.at(3));
        if (nd > 0)
            for (double d : numbers()) s.dlag.push_back(static_cast<int>(d));
        if (nden + nnum == 0) return;
        const std::vector<double> npf = numbers(), lags = numbers(), pars = numbers();
        size_t k = 0;
        for (int f = 0; f < nden + nnum; ++f) {
            std::vector<int> l;
            std::vector<double> p;
            for (int i = 0; i < static_cast<int>(npf.at(static_cast<size_t>(f))); ++i, ++k) {
                l.push_back(static_cast<int>(lags.at(k)));
                p.push_back(pars.at(k));
            }
            (f < nden ? s.den_lags : s.num_lags).push_back(l);
            (f < nden ? s.den : s.num).push_back(p);
        }
    };
    Slot out;
    out.name = lines.at(0).substr(0, 22);
    block(out);
    m.slots.push_back(out);
    while (at < lines.size()) {
        Slot s;
        s.name = lines[at++].substr(0, 22);
        block(s);
        m.slots.push_back(s);
    }
    for (Slot& s : m.slots) s.name.erase(s.name.find_last_not_of(' ') + 1);
    return m;
}

// The effect of input slot S at lag L (a numerator is c1 B^l1 - c2 B^l2 - ...); NaN when the
// input has no weight there.
inline double weight_at(const Slot& s, int lag) {
    for (size_t f = 0; f < s.num_lags.size(); ++f)
        for (size_t i = 0; i < s.num_lags[f].size(); ++i)
            if (s.num_lags[f][i] == lag) return i == 0 ? s.num[f][i] : -s.num[f][i];
    return std::nan("");
}

}  // namespace qbx::testing
