#include "records/series_run.h"

namespace qbx {

SeriesRunRecord SERIESRUN;

void SeriesRunRecord::reset() {
    ESTCALL = 0;
    DRVPASS = 0;
    ESTPASS = 0;
    ESTPLIM = 100;
}

}  // namespace qbx
