// The user's list of series that the model keeps, "CONSTRAN.KVP": one series name per record.
// The stages that may drop an input (the input screening, the intervention stage, the
// necessity stepdown and the deletion of a single-coefficient input) ask it whether a series
// is listed, each by its own matching rule.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/fchar.h"

namespace qbx {

// How a record of the list names a series. Names and records are compared without their
// trailing blanks; a blank name is listed by no record.
enum class KeptSeriesRule {
    WholeName,    // the record is the name
    ShortName,    // the record is the name's first eight characters (the names of run mode 0)
    NamePrefix,   // the record begins with the name
};

// True when "CONSTRAN.KVP" lists NAME under RULE: the records are read from the first until
// one matches (MATCH, when given, receives it). EACH, when given, sees every record read,
// before it is compared. False when the file does not exist (it is never created) or cannot
// be opened. Sets no error code.
bool listed_as_kept(const FChar<22>& NAME, KeptSeriesRule RULE, FChar<22>* MATCH = nullptr,
                    const std::function<void(const FChar<22>&)>& EACH = {});

}  // namespace qbx
