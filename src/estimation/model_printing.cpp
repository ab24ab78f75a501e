#include "estimation/model_printing.h"

#include "foundation/files.h"
#include "model/model.h"
#include "report/model_section.h"

namespace qbx {

void print_model_section(int32_t KODE, int32_t NSER, ImmodelRecord& M, int32_t ISITE) {
    if (NSER >= 1 && NSER <= MAXSLOT && !file_exists("TWEXO.KVP")) replace_tiny_standard_errors(NSER, M);
    PRM(KODE, NSER, M, ISITE);
}

}  // namespace qbx
