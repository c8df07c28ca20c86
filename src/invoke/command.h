// The command layer: the core's one entry point for the page.
//
// dispatch_command matches a request's name against the twelve command names, decodes the
// arguments the command takes (in its fixed order, the first failure refusing the request),
// runs the command and answers through `reply` exactly once, before it returns. It returns
// false, and answers nothing, for a name that is not one of the twelve; the caller then refuses
// the request with not_found_text(name).
//
// Thread-safety: called on one thread at a time (the event-loop thread in the program). The
// worker commands start detached threads that share `state.db.connection` and `state.app`.
#ifndef ORVEL_INVOKE_COMMAND_H_
#define ORVEL_INVOKE_COMMAND_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db_manager.h"
#include "invoke/app_handle.h"
#include "base/json.h"

namespace orvel {

// What the shell hands every command.
struct CommandState {
  DbManager db;
  AppHandle app;
  // The process's arguments, the program's own path first.
  std::vector<std::string> process_args;
};

// One answer: on success the value as compact JSON text, on failure the error text itself.
struct Reply {
  bool ok;
  std::string text;
};
using ReplyFn = std::function<void(Reply)>;

bool dispatch_command(std::string_view name, const Json& args, const ReplyFn& reply,
                      const CommandState& state);

// "Command NAME not found".
std::string not_found_text(std::string_view name);

// The twelve names, in the order they are matched.
const std::vector<std::string_view>& command_names();

}  // namespace orvel

#endif  // ORVEL_INVOKE_COMMAND_H_
