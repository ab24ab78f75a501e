#include "records/saved_columns.h"

namespace qbx {

FArray2<double, MAXROW, MAXSER> XSAVE;

}  // namespace qbx
