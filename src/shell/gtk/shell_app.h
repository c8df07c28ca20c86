// The GTK backend's shared state: the application, the web context and the open windows.
// Internal to src/shell/gtk/.
//
// Thread-safety: main thread only, except `events`, which the core's emitter fills from any
// thread.
#ifndef ORVEL_SHELL_GTK_SHELL_APP_H_
#define ORVEL_SHELL_GTK_SHELL_APP_H_

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "invoke/command.h"
#include "shell/app_context.h"
#include "shell/event_queue.h"
#include "shell/shell.h"

namespace orvel {

inline constexpr char kFileDropEvent[] = "orvel-file-drop";

struct ShellWindow {
  std::uint64_t id = 0;
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  ShellApp* app = nullptr;
  // Paths of the drag in progress, as the view last received them.
  std::vector<std::string> drag_paths;
  bool drop_pending = false;
};

// What a window is made from: the configuration's window, or a page's request.
struct WindowSpec {
  std::string label;
  std::string url;
  std::string title;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
};

struct ShellApp {
  GtkApplication* gtk = nullptr;
  WebKitWebContext* web_context = nullptr;
  AppContext context;
  // The Content-Security-Policy of every answer of the program's scheme, made once from the
  // context.
  std::string page_policy;
  ShellBuilder builder;
  CommandState state;
  std::vector<std::unique_ptr<ShellWindow>> windows;  // in the order opened
  std::shared_ptr<EventQueue> events = std::make_shared<EventQueue>();
  std::uint64_t next_window_id = 1;
  std::int64_t next_listener_id = 1;
  bool activated = false;
  bool setup_done = false;
  int exit_status = 0;
#ifdef ORVEL_WEBDRIVER
  // What the next file dialogs answer, in order; a dialog with none left answers null.
  std::deque<Json> dialog_answers;
  // Every URL the web views asked for, from the scheme handler and from each view's resource
  // loads, in arrival order; tests check that none leaves the program's own scheme.
  std::vector<std::string> requested_urls;
#endif
};

ShellWindow* find_window(ShellApp& app, std::string_view label);
ShellWindow* find_window_by_id(ShellApp& app, std::uint64_t id);

// Opens a window showing the page at `spec.url`. Fails for a label already in use or a URL
// outside the program's own pages.
Result<ShellWindow*> open_window(ShellApp& app, const WindowSpec& spec);

// Hands one bridge message (docs/bridge.md) to the window's page.
void deliver_to_page(ShellWindow& w, const std::string& message);

// Handles one message that the main frame of the window's page posted (bridge.cc), with the
// origin of the document that posted it ("null" for an opaque one).
void handle_page_message(ShellWindow& w, std::string_view text, std::string_view sender_origin);

}  // namespace orvel

#endif  // ORVEL_SHELL_GTK_SHELL_APP_H_
