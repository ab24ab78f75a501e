#include "estimation/model_printing.h"

#include "estimation/report_switches.h"
#include "model/model.h"
#include "report/coefficient_table.h"
#include "report/model_section.h"

namespace qbx {

void print_model_section(int32_t KODE, int32_t NSER, ImmodelRecord& M, int32_t ISITE) {
    if (model_section_runs(NSER)) {
        replace_tiny_standard_errors(NSER, M);
        model_section_switches(ISITE);
    }
    PRM(KODE, NSER, M, ISITE);
}

void write_coefficient_table(int32_t KODE, int32_t NSER, ImmodelRecord& M, int32_t ISITE) {
    if (coefficient_table_writes(NSER)) replace_tiny_standard_errors(NSER, M);
    PRTMOZ(KODE, NSER, M, ISITE);
}

}  // namespace qbx
