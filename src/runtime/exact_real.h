// Reals in files: for the files the engine reads back, the record's fixed-point field where it
// holds the value exactly, else a text that does; for the tables written for readers, the
// fixed-point field where it shows the value's leading digits, else an exponent form of the
// same width.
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

// The real V in a field of WIDTH columns as a table prints it, FIXED being the field's
// fixed-point descriptor ("(F25.3)", "(1F12.2)": WIDTH columns, d decimals): the fixed text
// where it shows at least three significant digits of V (values of 0.1 and more in F25.3, of 1
// and more in F12.2 print exactly as FIXED writes them) with a blank before it, and 0 as FIXED
// writes it; else, where the fixed text overflows (asterisks) and where it fills the whole
// field (it would run into the field before), the exponent form "(Ew.s)" of the same WIDTH,
// s = min(7, WIDTH - 8) significant digits, which keeps a blank before the value and reads back
// through FIXED itself ("0.5012346E-04" in F25.3, "0.5012E-04" in F12.2). An exponent of three
// digits keeps its letter for one mantissa digit ("0.123456E-100", where Fortran's Ew.d drops
// the letter and free-format readers other than Fortran's stop); a field of 9 or 10 columns
// shows one digit more than Ew.(WIDTH - 8) would, in E(WIDTH-1).(WIDTH-7) after a blank
// ("  0.40E-04", " -.40E-04" in 9 columns). So a value in small units prints as what it is,
// not as 0.000, and a large one as a number, not as asterisks. A descriptor that is not one F
// edit of WIDTH columns, a WIDTH below 9 or a value that is not finite gets FIXED's text.
std::string table_real_text(double v, std::size_t width, std::string_view fixed);

// The same for a value of a column or table whose entries share one scale, REFERENCE being
// their largest magnitude: the three-digit test is made on REFERENCE, so that a table in
// ordinary units keeps the fixed text for its small entries (a residual of 0.05 beside values
// of 600 prints "0.05" in F12.2) while a table in small units takes the exponent form for every
// entry; a value whose own fixed text overflows or fills the field, or shows no digit of it
// (0.004 in F12.2 beside 15.76 would read "0.00"; not below a millionth of REFERENCE, the
// rounding of the arithmetic), takes the exponent form whatever REFERENCE is. A REFERENCE of 0
// or one that is not finite is V itself.
std::string table_real_text(double v, std::size_t width, std::string_view fixed, double reference);

// The same as table_real_text (V, WIDTH, FIXED) for a field that a separator always precedes (a
// comma, a quote, or a column the record keeps blank): a fixed text that fills the whole
// field keeps it ("43200000.000" in F12.3 after a comma), since nothing runs into it.
std::string separated_real_text(double v, std::size_t width, std::string_view fixed);
// The same with the three-digit test made on REFERENCE, as table_real_text's.
std::string separated_real_text(double v, std::size_t width, std::string_view fixed, double reference);

// The exponent descriptor of table_real_text's exponent form in WIDTH columns, "(Ew.s)" with
// s = min(7, WIDTH - 8), for a table that writes that form itself.
std::string exponent_descriptor(std::size_t width);

}  // namespace qbx
