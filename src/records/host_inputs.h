// The host's input arguments as the call received them. Steps of the call rewrite several of
// them in place (the run mode, the working directory from "SPATH.TXT", the method code, the
// data properties, names, types and history that the results step fills with the data set as
// modelled); a call that fails gives the host its arguments back as they went in. The copy is
// taken at the start of every call and dropped at its end: nothing of it outlives the call.
// Owned by src/run/ (the entry point); the readers that fill HISTDATA extend the copy first.
#pragma once

#include "records/hostargs.h"

namespace qbx {

// Copies the inputs the call may rewrite: MODE, PATH, OBJECTIVES, DATAPROP, DATANAME,
// DATATYPE, the first value of RETDATA and the history that DATAPROP's counts cover; the
// readers that write more of HISTDATA, FUTDATA or RETDATA extend the copy first.
void keep_host_inputs(const HostArgsRecord& A);
// Before HISTDATA(1..n), FUTDATA(1..n) or RETDATA(1..n) is overwritten: extends the copy of
// that argument to n values.
void keep_host_history(long n);
void keep_host_future(long n);
void keep_host_retained(long n);
// Puts back every argument copied (nothing when no copy was taken this call).
void restore_host_inputs();
// Puts back the data arguments copied: OBJECTIVES, DATAPROP, DATANAME, DATATYPE, HISTDATA,
// FUTDATA and RETDATA (a rolling review hands the host its own data, not the last origin's).
void restore_host_data();
void drop_host_inputs();

}  // namespace qbx
