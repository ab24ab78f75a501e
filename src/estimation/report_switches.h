// The report switches a stage turns on when it has a model or a table shown, and those the
// modelling runs (the output's, the tournament's candidates, the baseline runs of the inputs)
// set and clear. The report routines only read the switches; these settings stay on for the
// reports and the checks that follow (the input sufficiency check, for one, examines an input
// only while the identification report RUNCTL.IPRTA is on). They sit on the floor just above
// the report, so that every stage that shows a model or a correlation table reaches them.
#pragma once

#include <cstdint>

namespace qbx {

// Before the model printer PRM shows a model at site ISITE (print_model_section calls it when
// PRM runs: model_section_runs): the final model (prm_site::FINAL_MODEL) turns on the
// identification report RUNCTL.IPRTA, the estimation report IPRES2 and the report switch
// IPRSWC; with the snoop switch (IDEBUG 1) every model turns on IPRTA, IPRES2, IPRES3,
// IPRSWA-D, IPRSWF, IPRSWG and IPRFOR.
void model_section_switches(int32_t ISITE);

// Before the correlation report PRTP: when it prints its table (correlations_printed), the
// identification report RUNCTL.IPRTA is turned on.
void correlation_switches();

// The report switches the modelling runs set and clear: the five a quiet candidate clears,
// the four the debug switch sets, the three the run-log model listing needs, and the switch of
// the detection report.
void quiet_report_switches();
void debug_report_switches();
void set_detection_report(int32_t on);

}  // namespace qbx
