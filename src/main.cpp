// CSV Orvel: start-up. Hands the window shell the plug-ins, the command handler, the store,
// the set-up step and the application context, then gives it the main thread.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "db_manager.h"
#include "invoke/command.h"
#include "shell/app_context.h"
#include "shell/shell.h"

namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

int fail(const std::string& text) {
  std::fprintf(stderr, "csv-orvel: %s\n", text.c_str());
  return EXIT_FAILURE;
}

// The only set-up step: the window "main" must exist with its web view.
orvel::Status setup_main_window(orvel::ShellApp& app) {
  if (!orvel::shell_has_webview_window(app, "main")) {
    return orvel::error("the window \"main\" is missing");
  }
  return orvel::ok_status();
}

struct ContextJob {
  std::optional<orvel::Result<orvel::AppContext>> result;
};

void* build_context(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  job->result.emplace(orvel::build_app_context());
  return nullptr;
}

// Builds the context on a thread with an 8 MiB stack and waits for it.
std::optional<orvel::Result<orvel::AppContext>> build_context_on_big_stack() {
  ContextJob job;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return std::nullopt;
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, kContextStackBytes) == 0 &&
                 pthread_create(&thread, &attr, build_context, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started || pthread_join(thread, nullptr) != 0) return std::nullopt;
  return std::move(job.result);
}

// The process's arguments, the program's path first; set once by main before app_main runs.
std::vector<std::string> g_process_args;

int app_main() {
  orvel::ShellBuilder shell;
  orvel::register_plugin(shell, orvel::clipboard_plugin());
  orvel::register_plugin(shell, orvel::dialog_plugin());
  orvel::register_command_handler(shell, orvel::dispatch_command);

  auto db = orvel::create_db_manager();
  if (!db) return fail(db.error());
  orvel::manage_state(shell, std::move(db).value());

  orvel::register_setup(shell, setup_main_window);

  auto context = build_context_on_big_stack();
  if (!context) return fail("unable to create thread with 8MiB stack");
  if (!*context) return fail(context->error());

  orvel::Status ran =
      orvel::run_shell(std::move(shell), std::move(*context).value(), g_process_args);
  return fail(ran ? "error while running the application: the event loop ended early"
                  : ran.error());
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments are only CSV paths, for the page to ask for with invoke_init.
  g_process_args.assign(argv, argv + argc);
  return app_main();
}
