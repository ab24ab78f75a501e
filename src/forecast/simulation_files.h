// The files of a simulated horizon that carry the paths themselves: the path file
// "<stem>.FUM" (every period's simulated values in path order, one per record, for the
// output series' run that uses an input's paths) and the sample file "<stem>.XML" (one SIP
// element per period with its summary and its values as comma-separated text). The stem is
// the series name without trailing blanks, cut to 8 characters in run mode 0 and to 14
// otherwise.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// NAME's simulation file with extension EXT (".FUM", ".XML") in FILE; returns its length.
int32_t simulation_file_name(const FChar<22>& NAME, std::string_view EXT, FChar<26>& FILE);

// Path file of series NAME for period q: at q = 1 an old file is deleted and the new one
// begins with the name, NSIM and NF; then the NSIM values X(1..NSIM) of the period follow.
// The file stays open on SIMWORK.IUFUM until close_path_file. IER as the open sets it.
void write_path_block(const FChar<22>& NAME, int32_t q, FVec<const double> X, int32_t NSIM, int32_t NF);
// Closes the path file, keeping it (DISCARD false) or deleting it.
void close_path_file(bool DISCARD);

// Opens the sample file of series NAME on SIMWORK.IUXML and writes its header. NSIM may be
// lowered so that a period's values record fits the scratch line (with a report note).
void open_sample_file(const FChar<22>& NAME, int32_t& NSIM);
// The SIP element of period q: point forecast BASE and the NSIM values X(1..NSIM) in path
// order; SIMWORK.SIPMIN and SIPMAX receive the period's extremes.
void write_sample_element(int32_t q, double BASE, FVec<const double> X, int32_t NSIM);
// Writes "</SLURP>" and closes the sample file, keeping it (DISCARD false) or deleting it.
void close_sample_file(bool DISCARD);

// Whether input slot J of the data set qualifies for causal simulation, its simulated paths
// moving the output's: neither an intervention nor a fixed effect, and stochastic (type 0)
// or a supplied "VEZEDI..." input (type 2).
bool causal_input(int32_t J);
// The scan of the output series' run: each qualifying input (its expanded transfer
// polynomial has NP(j) terms) is counted in SIMWORK.NCAUS with its name in CAUSNAM. A
// polynomial longer than the horizon with a path file present, or a stochastic input
// without its path file, switches the simulation off with a report note.
void causal_input_scan(FVec<const int32_t> NP);
// Reads the paths of every qualifying input from its path file into its block of
// SIMWORK.AAXF (PATHOK 1) and deletes the input's scratch model file. A file written for
// another path count or horizon, one that ends early or holds a record that is not a
// number, or blocks beyond the path store switch the simulation off with a report note. A
// supplied input without a path file keeps no paths.
void read_causal_paths();
// Path PATH of forecast period q of input slot J, as read.
double causal_path_value(int32_t J, int32_t q, int32_t PATH);

}  // namespace qbx
