#include "runtime/exact_real.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "runtime/format.h"

namespace qbx {

bool reads_back_as(std::string_view text, double v) {
    if (text.find('*') != std::string_view::npos) return false;
    double x = 0.0;
    if (read_list_internal(text, {x}) != IO_OK) return false;
    return x == v;
}

std::string exact_real_text(double v, std::size_t width, std::string_view fixed) {
    std::string field(width, ' ');
    write_internal(field.data(), width, fixed, {v});
    if (!std::isfinite(v) || reads_back_as(field, v)) return field;
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string text(buf, r.ptr);
    const std::size_t e = text.find('e');
    if (text.find('.') == std::string::npos) text.insert(e, ".0");
    text[text.find('e')] = 'E';
    if (text.size() > width) return field;
    return std::string(width - text.size(), ' ') + text;
}

namespace {

// Width and decimals of a descriptor of one F edit ("(F25.3)", "(1F12.2)"); false otherwise.
bool single_fixed_edit(std::string_view fixed, int& w, int& d) {
    std::size_t i = 0;
    const auto number = [&](int& out) {
        const auto r = std::from_chars(fixed.data() + i, fixed.data() + fixed.size(), out);
        if (r.ec != std::errc()) return false;
        i = static_cast<std::size_t>(r.ptr - fixed.data());
        return true;
    };
    if (i >= fixed.size() || fixed[i] != '(') return false;
    ++i;
    int repeat = 1;
    if (i < fixed.size() && fixed[i] >= '0' && fixed[i] <= '9' && !number(repeat)) return false;
    if (repeat != 1 || i >= fixed.size() || fixed[i] != 'F') return false;
    ++i;
    if (!number(w) || i >= fixed.size() || fixed[i] != '.') return false;
    ++i;
    return number(d) && i + 1 == fixed.size() && fixed[i] == ')' && w >= 1 && d >= 0;
}

// The count of significant digits a fixed-point text shows (its digits from the first that is
// not 0).
int shown_digits(std::string_view text) {
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        if (n > 0 || c != '0') ++n;
    }
    return n;
}

}  // namespace

std::string exponent_descriptor(std::size_t width) {
    const int w = static_cast<int>(width);
    return "(E" + std::to_string(w) + "." + std::to_string(std::min(7, w - 8)) + ")";
}

namespace {

// The exponent form of V in WIDTH columns (9 or more), with a blank before it. Fortran's Ew.d
// drops the letter of an exponent of three digits ("0.1234567-100"), which free-format readers
// other than Fortran's do not take: there the letter stays and the mantissa gives up a digit
// for it (the form of Ew.(d-1)E3, "0.123456E-100"). A field of 9 or 10 columns, where Ew.(w-8)
// would show one or two digits, takes E(w-1).(w-7) after its blank: one digit more, the
// leading zero of a negative value dropped as Fortran drops it in a full field ("-.40E-04").
std::string exponent_text(double v, int w) {
    const bool narrow = w < 11;
    const int cols = narrow ? w - 1 : w;
    int d = narrow ? w - 7 : std::min(7, w - 8);
    std::string text(static_cast<std::size_t>(cols), ' ');
    const auto write = [&](int digits) {
        write_internal(text.data(), text.size(), "(E" + std::to_string(cols) + "." + std::to_string(digits) + ")",
                       {v});
    };
    write(d);
    if (text.find('E') == std::string::npos && text.find('*') == std::string::npos) {
        // Three exponent digits: one column for the letter.
        d = std::max(1, d - 1);
        write(d);
        if (text.find('E') == std::string::npos) {
            text.insert(text.find_last_of("+-"), 1, 'E');
            const std::size_t zero = text.find("0.");
            if (text[0] == ' ')
                text.erase(0, 1);
            else if (zero != std::string::npos)
                text.erase(zero, 1);
            else
                text.assign(static_cast<std::size_t>(cols), '*');
        }
    }
    return narrow ? " " + text : text;
}

// Whether a fixed-point text shows its value as a table wants it: no asterisks, a blank
// before it where NEED_BLANK (a text that fills its field runs into the field before), and at
// least three significant digits.
bool shows_value(std::string_view text, bool need_blank) {
    constexpr int kShownDigits = 3;
    return text.find('*') == std::string_view::npos && !text.empty() && (text[0] == ' ' || !need_blank) &&
           shown_digits(text) >= kShownDigits;
}

// table_real_text's rule; NEED_BLANK false lets a fixed text fill its whole field.
std::string real_text(double v, std::size_t width, std::string_view fixed, double reference, bool need_blank) {
    std::string field(width, ' ');
    write_internal(field.data(), width, fixed, {v});
    int w = 0, d = 0;
    if (!single_fixed_edit(fixed, w, d) || static_cast<std::size_t>(w) != width || w < 9) return field;
    if (v == 0.0 || !std::isfinite(v)) return field;
    if (reference == 0.0 || !std::isfinite(reference)) reference = v;
    const bool own_fits = field.find('*') == std::string::npos && (field[0] == ' ' || !need_blank);
    bool shown = false;
    if (own_fits) {
        if (reference == v) {
            shown = shows_value(field, need_blank);
        } else {
            // The table's scale decides, but a value that is not 0 never prints as one: its
            // fixed text must show at least one digit of it ("0.00" for 0.004 beside 15.76 is
            // no forecast of 0), unless it lies below a millionth of the table's largest,
            // where what is left is the rounding of the arithmetic (the residual of an exact
            // fit), which prints as 0 in every unit.
            constexpr double kNoise = 1e-6;
            std::string ref(width, ' ');
            write_internal(ref.data(), width, fixed, {std::fabs(reference)});
            shown = shows_value(ref, need_blank) && (shown_digits(field) >= 1 || std::fabs(v) < kNoise * std::fabs(reference));
        }
    }
    if (shown) return field;
    const std::string text = exponent_text(v, w);
    return text.find('*') == std::string::npos ? text : field;
}

}  // namespace

std::string table_real_text(double v, std::size_t width, std::string_view fixed, double reference) {
    return real_text(v, width, fixed, reference, true);
}

std::string table_real_text(double v, std::size_t width, std::string_view fixed) {
    return real_text(v, width, fixed, v, true);
}

std::string separated_real_text(double v, std::size_t width, std::string_view fixed) {
    return real_text(v, width, fixed, v, false);
}

std::string separated_real_text(double v, std::size_t width, std::string_view fixed, double reference) {
    return real_text(v, width, fixed, reference, false);
}

}  // namespace qbx
