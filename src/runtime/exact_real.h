// Reals in files the engine reads back: the record's fixed-point field where it holds the value
// exactly, else a text that does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qbx {

// True when TEXT, read as a free-format value, is V to the last bit.
bool reads_back_as(std::string_view text, double v);

// The real V in a field of WIDTH columns: as the fixed-point descriptor FIXED ("(1F25.10)")
// writes it when that text reads back as V, else the shortest text that reads back as V in
// exponent form with a decimal point ("5.35212E-05", "6.1E+13"), right-aligned, which both a
// free-format read and an F descriptor read as it stands. Every finite double fits 24 columns
// in that form; a field too narrow for it (or a value that is not finite) keeps the fixed text.
std::string exact_real_text(double v, std::size_t width, std::string_view fixed);

}  // namespace qbx
