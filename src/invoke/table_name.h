// Table names of new sheets: "T" and 8 characters from A-Z, a-z, 0-9.
#ifndef ORVEL_INVOKE_TABLE_NAME_H_
#define ORVEL_INVOKE_TABLE_NAME_H_

#include <string>

namespace orvel {

// Draws a new name from this thread's generator, which the operating system seeds on the
// thread's first draw and which lives as long as the thread. The name is not checked against
// the tables that exist. Thread-safe.
std::string new_table_name();

}  // namespace orvel

#endif  // ORVEL_INVOKE_TABLE_NAME_H_
