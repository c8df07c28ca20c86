// The window shell: windows with web views showing the embedded page, the bridge between the
// pages and the program, and the event loop. This header is backend-neutral; the GTK backend
// lives in gtk/ (another backend would sit beside it and implement the same functions).
//
// Start-up fills a ShellBuilder (plug-ins, the command handler, the managed state, the set-up
// step), then hands it with the application context to run_shell, which owns the main thread
// from then on.
//
// Thread-safety: everything here runs on the main thread, except the emitter that run_shell
// puts into the commands' state, which any thread may call.
#ifndef ORVEL_SHELL_SHELL_H_
#define ORVEL_SHELL_SHELL_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db_manager.h"
#include "invoke/command.h"
#include "base/json.h"
#include "base/result.h"
#include "shell/app_context.h"

namespace orvel {

// The running shell, as set-up steps and plug-ins see it. Opaque; owned by the backend.
struct ShellApp;

// One request for a plug-in's command, "plugin:NAME|COMMAND" with the permission check passed.
struct PluginCall {
  std::string_view command;  // COMMAND
  const Json& args;
  std::string_view window_label;  // the window whose page asked
};

struct ShellPlugin {
  std::string name;
  // Answers through `reply` exactly once, now or later (on the main thread). Returns false,
  // without answering, for a command it does not have.
  std::function<bool(ShellApp&, const PluginCall&, ReplyFn reply)> run;
};

using CommandHandler = std::function<bool(std::string_view name, const Json& args,
                                          const ReplyFn& reply, const CommandState& state)>;
using SetupStep = std::function<Status(ShellApp&)>;

struct ShellBuilder {
  std::vector<ShellPlugin> plugins;  // in the order registered
  CommandHandler handler;
  std::optional<DbManager> managed;
  SetupStep setup;
};

void register_plugin(ShellBuilder& builder, ShellPlugin plugin);
void register_command_handler(ShellBuilder& builder, CommandHandler handler);
void manage_state(ShellBuilder& builder, DbManager db);
void register_setup(ShellBuilder& builder, SetupStep setup);

// The backend's two plug-ins: "clipboard-manager" (read_text) and "dialog" (open, save).
ShellPlugin clipboard_plugin();
ShellPlugin dialog_plugin();

// Whether a window labelled `label` with a web view exists.
bool shell_has_webview_window(const ShellApp& app, std::string_view label);

// Builds the application, runs its event loop and ends the process when the loop ends (the
// last window closed, or Quit), without waiting for worker threads. Returns only when the
// shell cannot start, with a text saying why; a failing set-up step ends the process with a
// failure status after writing its text to the standard error stream.
// `args` are the process's arguments, the program's path first.
Status run_shell(ShellBuilder builder, AppContext context, std::vector<std::string> args);

}  // namespace orvel

#endif  // ORVEL_SHELL_SHELL_H_
