// Month-of-year effects of daily data dated by the output's name ("__MMDDYY").
//
// The month calendar of a span: month 1 is the start month, counted from the start day to its
// end; month m is the (m - 1)-th calendar month after it, with its full length (February 29
// days in years divisible by 4). Row 1 is the start day. The month code of a row is m mod 12
// for the month m it falls in: 1 is the start month and every twelfth month after it, 0 the
// twelfth. The calendar runs until its months cover every row asked for.
#pragma once

#include <cstdint>

namespace qbx {

// Adds up to eleven inputs "MONTH_EFFmm" before the output series, one per calendar month except
// the month before the start month (the base): the input of month code c (c = 1..11) is 1.0 on
// the rows of that code, mm being the start month's calendar month plus c - 1. A month the
// history (rows 1 to NOB) does not reach gets no input; when the base month is not in the
// history, the start month becomes the base and gets none either. Rows 1 to NOB + NF + ISNU are
// filled (at most the data matrix's 10600). Only for periodicity 7, more than 36 observations,
// without "NOMONDUM.KVP", with room for eleven more series (N + 11 < 144); switches the
// model's constant on (10.0) when there is no start model and the output is not differenced,
// even when nothing is added. Adds nothing with "2SEASON.KVP", fewer than 60 observations, an
// undated name (or one whose date is not a calendar date), estimation off, a start model given
// with the settings, or a month effect present already (an input "MONTH_EFF..." or
// "G_MONTHLYEFFECT"). A start model "STARTMOD.123" is deleted as inconsistent once the span
// is long enough and dated. When it adds the inputs it switches "NOWEEKLY" on, moves the
// output series (with its differencing) to the last slot, rewrites "FAST.DAT", appends the
// inputs' future rows (NF + ISNU) to "DATAYOU.123" and their retained rows to "DATARET.123"
// (the readers of future values then take ISNU extra rows). IER as the file helpers set it;
// IER 2409 when "DATARET.123" is shorter than the series need (nothing is added then).
void GENMON();

// The indicator of month code M (1.0 on the rows of every month m with m mod 12 = M, else 0.0)
// for rows 1 to NOB + NF of a series dated by the output's name, into DATVAL.YWORK. A code of
// 12 or more, or below 0, marks no row. An output name without a calendar date leaves YWORK as
// it is.
void GENMON1(int32_t M);

}  // namespace qbx
