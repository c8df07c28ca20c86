// What both fuzz targets share: a scratch folder per process, a fence that keeps SQLite inside
// it, limits that keep one input small and quick, and a fresh store per input.
//
// Inputs may name any path (the commands' file arguments, the console's ATTACH and VACUUM INTO),
// so nothing a target runs may write outside the scratch folder: the path arguments are mapped
// into it (map_path), the process works in it, and every file SQLite opens or deletes must lie in
// it (the fence replaces SQLite's file systems, so a URI's vfs= can't step around it).
//
// Thread-safety: begin_input and map_path are called by the fuzzing thread only; the fence and
// the limits are safe on any thread, as SQLite calls them.
#ifndef ORVEL_FUZZ_SANDBOX_H_
#define ORVEL_FUZZ_SANDBOX_H_

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "invoke/command.h"

namespace orvel::fuzz {

// The scratch folder, without a trailing slash. The first call sets everything up: makes the
// folder, puts up the fence, sets the limits, and makes every worker
// command wait for its worker, so an input replays exactly.
const std::string& scratch_dir();

// Empties the scratch folder and refills SQLite's step budget: nothing of one input is seen by
// the next.
void begin_input();

// True when SQLite stopped a statement of this input because the step budget ran out; the
// input's answers are then not to be judged.
bool budget_spent();

// A file argument mapped into the scratch folder. "" stays as it is (it names no file), and so
// does ":memory:" when `store` says the value names a store (invoke_to_file_base); any other text becomes the scratch folder, "/" and a short name made of its
// letters, digits, '.', '_' and '-' (a value ending in '/' names the folder itself); a NUL byte in
// the value stays in the mapped path. Equal values map to equal paths, so an input can name the
// store's own file or the file being imported.
std::string map_path(std::string_view value, bool store);

// The events of one input, in the order sent (workers send them before their command answers).
struct Events {
  std::mutex mu;  // an import's batch writer sends emit-first from a thread of its own
  std::vector<std::pair<std::string, Json>> sent;
  int count(std::string_view name);
};

// A fresh in-memory store whose events go to `events`; the program's arguments are its own
// path and "a.csv".
CommandState fresh_state(Events& events);

// One request through dispatch_command; fails hard unless a handled name was answered once.
// Returns false for a name that is not handled. With ORVEL_FUZZ_TRACE set in the environment,
// every request, answer and event is written to stderr, to read what a reproducer does.
bool call(const CommandState& state, std::string_view name, const Json& args, Reply& reply);

}  // namespace orvel::fuzz

#endif  // ORVEL_FUZZ_SANDBOX_H_
