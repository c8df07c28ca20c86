// The answers of the reading commands, written straight into JSON text.
//
// A page of every row, or a console query of millions of rows, is written once, into the one
// text the page receives, with no tree of JSON values in between: half the memory, and nothing
// that must allocate while it is torn down (a failure to allocate is a plain exception here).
// The texts are those of write_json for the same values. Pure functions; thread-safe.
#ifndef ORVEL_INVOKE_ANSWER_JSON_H_
#define ORVEL_INVOKE_ANSWER_JSON_H_

#include <string>
#include <vector>

#include "invoke/sheet_read.h"

namespace orvel {

std::string answer_json(const SheetInfoResult& r);
std::string answer_json(const SheetSelectResult& r);
// An array of arrays of texts: the console's rows.
std::string answer_json(const std::vector<std::vector<std::string>>& rows);

}  // namespace orvel

#endif  // ORVEL_INVOKE_ANSWER_JSON_H_
