// The name of an intervention input (see intervention_kinds.h).
#include "records/intervention_kinds.h"

#include "runtime/format.h"

namespace qbx {

void intervention_input_name(FChar<22>& NAME, const InterventionKind& KIND, int32_t T, const FChar<22>& OUTPUT) {
    const FChar<22> output = OUTPUT;  // OUTPUT may be NAME itself
    NAME.blank();
    NAME.sub(1, 2) = INTERVENTION_PREFIX;
    NAME.sub(3, 3) = std::string_view(&KIND.letter, 1);
    write_internal(NAME.sub(4, 8), "(I5.5)", {T});
    NAME.sub(9, 22) = output.sub(1, 14);
}

}  // namespace qbx
