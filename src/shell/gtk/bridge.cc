// Requests from the pages: the permission check, the shell's own commands, the plug-ins and
// the application's commands.
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "shell/bridge_message.h"
#include "shell/gtk/shell_app.h"
#include "shell/permissions.h"
#include "shell/serve.h"
#include "shell/window_bounds.h"
#include "shell/window_title.h"

namespace orvel {
namespace {

// The only directory number resolve_directory accepts; any other value is answered with "unknown
// path".
constexpr int kDocumentDirectory = 6;

// A successful reply carries JSON text, a failed one plain message text, which
// answer_error_message quotes later.
Reply ok_value(const Json& value) { return Reply{true, write_json(value)}; }
Reply fail(std::string text) { return Reply{false, std::move(text)}; }

std::string not_available_text(std::string_view name) {
  return "Command " + std::string(name) + " is not available in this program";
}

std::string string_arg(const Json& args, std::string_view key, std::string fallback = "") {
  const Json* v = find_key(args, key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

// Only numbers from 1 to 100000 count, truncated toward zero: 1500.7 gives 1500, while 0, -5 or
// 200000 give the fallback.
int int_arg(const Json& args, std::string_view key, int fallback) {
  const Json* v = find_key(args, key);
  if (v == nullptr || !v->is_number()) return fallback;
  double d = v->get<double>();
  return d >= 1 && d <= 100000 ? static_cast<int>(d) : fallback;
}

// The window a window command names, or the caller's own when it names none.
ShellWindow* target_window(ShellWindow& caller, const Json& args) {
  // A label that is not a string means the caller's own window; a string label naming no open
  // window gives nullptr, which callers answer as "window not found".
  const Json* label = find_key(args, "label");
  if (label == nullptr || !label->is_string()) return &caller;
  return find_window(*caller.app, label->get_ref<const std::string&>());
}

std::string window_missing_text(const Json& args) {
  return "window not found: " + string_arg(args, "label");
}

Json window_labels(ShellApp& app) {
  Json labels = Json::array();
  // Labels come in the order of app.windows.
  for (auto& w : app.windows) labels.push_back(w->label);
  return labels;
}

// The work area (the screen less panels and docks) of the monitor that shows the caller's
// window, else of the primary or the first monitor.
std::optional<WindowSize> work_area_of(ShellWindow& caller) {
  // Falls back from the caller's monitor to the primary and then the first one; with no display or
  // monitor at all the size is simply left unbounded by a work area.
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(caller.window))) {
    monitor = gdk_display_get_monitor_at_window(display, gdk);
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // An empty work area is treated as unknown rather than as a zero-sized limit.
  if (area.width <= 0 || area.height <= 0) return std::nullopt;
  return WindowSize{area.width, area.height};
}

// The main window's smallest size: the page is built for no smaller window.
WindowSize smallest_page_size(const ShellApp& app) {
  // Uses the main window's configured minimum; 800 x 480 is the same minimum build_app_context
  // gives the main window.
  for (const WindowConfig& c : app.context.windows) {
    if (c.label == "main" && c.min_width > 0 && c.min_height > 0) {
      return WindowSize{c.min_width, c.min_height};
    }
  }
  return WindowSize{800, 480};
}

// The built-in command sets; false when `plugin` is none of them or lacks `command`.
bool run_builtin(ShellWindow& caller, std::string_view plugin, std::string_view command,
                 const Json& args, const ReplyFn& reply) {
  ShellApp& app = *caller.app;
  if (plugin == "app") {
    if (command == "version" || command == "shell_version") {
      reply(ok_value(semver_text(app.context.version)));
    } else if (command == "name") {
      reply(ok_value(app.context.product_name));
    } else if (command == "identifier") {
      reply(ok_value(app.context.identifier));
    } else {
      return false;
    }
    return true;
  }
  if (plugin == "event") {
    if (command == "listen") {
      // Listener ids only count upward; unlisten merely acknowledges, whatever id it is sent.
      reply(ok_value(app.next_listener_id++));
    } else if (command == "unlisten") {
      reply(ok_value(nullptr));
    } else {
      return false;
    }
    return true;
  }
  if (plugin == "path") {
    if (command != "resolve_directory") return false;
    const Json* dir = find_key(args, "directory");
    // The directory must be an integer equal to kDocumentDirectory; a float such as 6.0 is not an
    // integer here and is refused.
    if (dir == nullptr || !dir->is_number_integer() || dir->get<int>() != kDocumentDirectory) {
      reply(fail("unknown path"));
      return true;
    }
    const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (docs != nullptr) {
      reply(ok_value(std::string(docs)));
    } else {
      // When GLib knows no documents directory, the home directory's "Documents" is answered
      // without checking that it exists.
      gchar* fallback = g_build_filename(g_get_home_dir(), "Documents", nullptr);
      reply(ok_value(std::string(fallback)));
      g_free(fallback);
    }
    return true;
  }
  if (plugin == "window" || plugin == "webview") {
    if (command == "get_all_windows" || command == "get_all_webviews") {
      reply(ok_value(window_labels(app)));
      return true;
    }
    if (command == "create_webview_window") {
      WindowSpec spec;
      spec.label = string_arg(args, "label");
      spec.url = string_arg(args, "url", "/");
      spec.title = string_arg(args, "title", app.context.product_name);
      // The comma expression sends the refusal and still returns true, since the command was
      // handled.
      if (Status s = check_window_count(app.windows.size()); !s) return reply(fail(s.error())), true;
      // Width and height outside 1..100000 become 800 and 600 before being fitted between the
      // smallest page size and the caller's work area.
      WindowSize size = bounded_window_size(
          {int_arg(args, "width", 800), int_arg(args, "height", 600)},
          work_area_of(caller), smallest_page_size(app));
      spec.width = size.width;
      spec.height = size.height;
      auto opened = open_window(app, spec);
      reply(opened ? ok_value(nullptr) : fail(opened.error()));
      return true;
    }
    // Resolved once for the per-window commands; it is nullptr only when a label was given and no
    // window has it.
    ShellWindow* target = target_window(caller, args);
    if (command == "set_focus") {
      if (target == nullptr) return reply(fail(window_missing_text(args))), true;
      gtk_window_present(target->window);
      reply(ok_value(nullptr));
    } else if (command == "set_title") {
      if (target == nullptr) return reply(fail(window_missing_text(args))), true;
      // The page's text goes through window_title before it reaches GTK.
      gtk_window_set_title(target->window, window_title(string_arg(args, "value")).c_str());
      reply(ok_value(nullptr));
    } else if (command == "title") {
      if (target == nullptr) return reply(fail(window_missing_text(args))), true;
      const char* title = gtk_window_get_title(target->window);
      reply(ok_value(std::string(title ? title : "")));
    } else {
      return false;
    }
    return true;
  }
  return false;
}

void run_shell_command(ShellWindow& caller, std::string_view name, const Json& args,
                       const ReplyFn& reply) {
  // The name must begin with kPluginPrefix, as handle_page_message checks; a rest of "dialog|open"
  // gives plugin "dialog" and command "open", and a rest without '|' gives an empty command.
  std::string_view rest = name.substr(kPluginPrefix.size());
  std::size_t bar = rest.find('|');
  std::string_view plugin = rest.substr(0, bar);
  std::string_view command = bar == std::string_view::npos ? "" : rest.substr(bar + 1);
  // Plug-ins are tried in registration order; one that returns false passes the call on, to a
  // later plug-in of the same name or to the built-in sets.
  for (ShellPlugin& p : caller.app->builder.plugins) {
    if (p.name == plugin) {
      PluginCall call{command, args, caller.label};
      if (p.run(*caller.app, call, reply)) return;
    }
  }
  if (run_builtin(caller, plugin, command, args, reply)) return;
  // A name no plug-in or built-in set handles is answered as unavailable, with the full name as
  // sent.
  reply(fail(not_available_text(name)));
}

#ifdef ORVEL_WEBDRIVER
// Test build only: "test:set_dialog_answers" sets what the next file dialogs answer;
// "test:emit_from_worker" sends events through the core's emitter from a thread of its own, as a
// worker does; "test:requested_urls" lists the URLs the web views asked for; "test:set_clipboard"
// puts a text on the system clipboard, as another program would, for the page's paste.
bool run_test_command(ShellWindow& caller, std::string_view name, const Json& args,
                      const ReplyFn& reply) {
  if (name == "test:requested_urls") {
    reply(ok_value(Json(caller.app->requested_urls)));
    return true;
  }
  if (name == "test:set_clipboard") {
    const Json* text = find_key(args, "text");
    if (!text || !text->is_string()) {
      reply(fail("invalid args for test:set_clipboard: \"text\" must be a text"));
      return true;
    }
    const std::string& value = text->get_ref<const std::string&>();
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), value.c_str(),
                           static_cast<gint>(value.size()));
    reply(ok_value(nullptr));
    return true;
  }
  if (name == "test:emit_from_worker") {
    const Json* event = find_key(args, "event");
    const Json* payloads = find_key(args, "payloads");
    if (!event || !event->is_string() || !payloads || !payloads->is_array()) {
      reply(fail("invalid args for test:emit_from_worker"));
      return true;
    }
    AppHandle handle = caller.app->state.app;
    // The handle and a copy of the payloads move into the thread, so the request's Json may be
    // freed once this returns; the events go out in array order from that one thread.
    std::thread([handle, name = event->get<std::string>(), list = *payloads] {
      for (const Json& p : list) handle.send(name, p);
    }).detach();
    reply(ok_value(nullptr));
    return true;
  }
  if (name != "test:set_dialog_answers") return false;
  const Json* answers = find_key(args, "answers");
  if (answers == nullptr || !answers->is_array()) {
    reply(fail("invalid args for test:set_dialog_answers: \"answers\" must be an array"));
    return true;
  }
  // The list replaces any earlier answers, and each later dialog takes one from its front.
  caller.app->dialog_answers.assign(answers->begin(), answers->end());
  reply(ok_value(nullptr));
  return true;
}
#endif

}  // namespace

// Routes one posted message: it is parsed, then checked against the permission set or against
// whether its sender is the window's own page, then handed to a plug-in, a built-in set, a test
// command or the application's handler. Answers may arrive later, from callbacks.
void handle_page_message(ShellWindow& w, std::string_view text, std::string_view sender_origin) {
  BridgeParse parsed = parse_bridge_request(text);
  ShellApp* app = w.app;
  std::uint64_t window_id = w.id;
  // Captures the window's id rather than its pointer, so an answer that comes after the window has
  // closed is dropped instead of reaching a freed window.
  auto answer = [app, window_id](const Json& id, const Reply& r) {
    ShellWindow* target = find_window_by_id(*app, window_id);
    if (target == nullptr) return;  // closed meanwhile
    deliver_to_page(*target,
                    r.ok ? answer_ok_message(id, r.text) : answer_error_message(id, r.text));
  };
  if (!parsed.request) {
    // A message that gave no usable id gets no answer at all.
    if (parsed.id) answer(*parsed.id, fail(parsed.error));
    return;
  }
  BridgeRequest& req = *parsed.request;
  Json id = req.id;
  ReplyFn reply = [answer, id](Reply r) { answer(id, r); };

  const char* uri = webkit_web_view_get_uri(w.view);
  // A window with no URI yet counts as not embedded, so only shell commands the permission set
  // allows to foreign senders can run.
  bool embedded = uri != nullptr && sent_by_own_page(sender_origin, uri);
  std::string_view name = req.cmd;

  if (name.substr(0, kPluginPrefix.size()) == kPluginPrefix) {
    // Shell commands go through the permission set, which is told the window's label and whether
    // the sender is the window's own page.
    if (!shell_command_allowed(*app->context.permissions, name, w.label, embedded)) {
      return reply(fail(acl_refusal_text(name)));
    }
    return run_shell_command(w, name, req.args, reply);
  }
  // The application's commands run SQL and write files: only our own pages may ask.
  if (!embedded) return reply(fail(acl_refusal_text(name)));
#ifdef ORVEL_WEBDRIVER
  if (run_test_command(w, name, req.args, reply)) return;
#endif
  // A missing handler, or one that returns false, is answered as not found.
  bool handled = app->builder.handler && app->builder.handler(name, req.args, reply, app->state);
  if (!handled) reply(fail(not_found_text(name)));
}

}  // namespace orvel
