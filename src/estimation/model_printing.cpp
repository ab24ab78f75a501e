/*
 * Passes a model to PRM or PRTMOZ after replacing its too-small standard errors in M whenever that
 * printer will use the model; M keeps the replacements.
 */
#include "estimation/model_printing.h"

#include "estimation/report_switches.h"
#include "model/model.h"
#include "records/fit.h"
#include "report/coefficient_table.h"
#include "report/model_section.h"

namespace qbx {

void print_model_section(int32_t KODE, int32_t NSER, ImmodelRecord& M, int32_t ISITE, int32_t NPMOD) {
    if (model_section_runs(NSER)) {
        // The replacement comes before the switches are turned on, whether or not anything prints.
        replace_tiny_standard_errors(NSER, M);
        model_section_switches(ISITE);
    }
    PRM(KODE, NSER, M, ISITE, NPMOD);
}

void print_model_section(int32_t KODE, int32_t NSER, ImmodelRecord& M, int32_t ISITE) {
    // Uses the current model's parameter count from RSQOUT.
    print_model_section(KODE, NSER, M, ISITE, RSQOUT.NPMOD);
}

void write_coefficient_table(int32_t KODE, int32_t NSER, ImmodelRecord& M, int32_t ISITE) {
    if (coefficient_table_writes(NSER)) replace_tiny_standard_errors(NSER, M);
    PRTMOZ(KODE, NSER, M, ISITE);
}

}  // namespace qbx
