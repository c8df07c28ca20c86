// The GTK backend: the application and its loop, the windows and their menus, serving the
// embedded files, keeping every window on the program's own pages, events to the pages and
// dropped files.
#include "shell/gtk/shell_app.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "shell/bridge_message.h"
#include "shell/page_policy.h"
#include "shell/serve.h"
#include "shell/window_bounds.h"
#include "shell/window_title.h"

namespace orvel {
namespace {

// ---- Serving the embedded files -----------------------------------------------------------

void fail_request(WebKitURISchemeRequest* request, const std::string& text) {
  // Every failure is reported as G_IO_ERROR_NOT_FOUND carrying the given text, whatever went
  // wrong. The GError is freed here once the request has been finished with it.
  GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
  webkit_uri_scheme_request_finish_error(request, err);
  g_error_free(err);
}

// Answers each request of the program's scheme from the embedded assets. answer_request gives
// either a body, content type and headers, or an error text that fails the request. page_policy
// goes into every call, so each answer is built with the same policy. The response is built from a
// memory stream over GBytes, so WebKit can read the body after this function returns.
void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<ShellApp*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
#ifdef ORVEL_WEBDRIVER
  // Recorded before answering, so URLs that then fail are in the list too.
  app->requested_urls.emplace_back(uri);
#endif
  auto answer = answer_request(app->context.assets, uri, app->page_policy);
  if (!answer) return fail_request(request, answer.error());
  // Moving the body into a heap string gives GBytes a buffer that stays valid without copying the
  // bytes. The lambda deletes it when the last reference to the bytes goes.
  auto* owned = new std::string(std::move(answer->body));
  GBytes* gbytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  // Only successful answers reach here, so every response sent this way is 200.
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The temporary string lives to the end of the full call, so c_str stays valid while WebKit
  // reads it.
  webkit_uri_scheme_response_set_content_type(response,
                                              std::string(answer->content_type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers come from answer_request as name/value pairs and are appended in order, so a repeated
  // name is sent more than once.
  for (const auto& [name, value] : answer->headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only this function's references. The response keeps the stream and the stream keeps
  // the bytes, so the body string is deleted when WebKit lets go.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

// ---- Keeping the windows on our own pages --------------------------------------------------

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
  // Response decisions, about a resource already fetched, fall through to WebKit's default by
  // returning FALSE.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // New windows come only from create_webview_window. Every frame, the main one or one inside
  // it, shows our own pages only: the page uses no frames, and an about:blank or about:srcdoc
  // frame would hold a document the program never served.
  bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
                 is_embedded_origin(uri);
  // Returning FALSE lets WebKit go on. Ignoring and returning TRUE stops it. A new-window action
  // never passes, because `allowed` needs a navigation action. A link with target=_blank or a
  // window.open call is dropped even when it names an embedded page.
  if (allowed) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// ---- Events ------------------------------------------------------------------------------

gboolean drain_events(gpointer data) {
  // Runs on the main thread from the idle source make_emitter adds. It broadcasts each queued
  // event to every open window's page, in queue order.
  auto* app = static_cast<ShellApp*>(data);
  // take_all_events empties the queue in one step. Events pushed while this loop runs wait for the
  // next scheduled drain.
  for (QueuedEvent& e : take_all_events(*app->events)) {
    std::string message = event_message(e.name, e.payload);
    for (auto& w : app->windows) deliver_to_page(*w, message);
  }
  // A one-shot source: another drain is scheduled only when a later push_event returns true.
  return G_SOURCE_REMOVE;
}

// The returned emitter may be called from any thread. It only pushes to the shared queue and adds
// an idle source; page delivery waits for drain_events on the main thread. Capturing the
// shared_ptr keeps the queue alive as long as any copy of the emitter.
EmitFn make_emitter(ShellApp* app) {
  std::shared_ptr<EventQueue> queue = app->events;
  return [app, queue](const std::string& event, const Json& payload) {
    // An idle source is added only when push_event returns true, so a burst of events costs no
    // more than one drain per true result.
    if (push_event(*queue, QueuedEvent{event, payload})) {
      // The raw `app` pointer stays usable because run_shell allocates the app and never frees it.
      g_idle_add_full(G_PRIORITY_DEFAULT, drain_events, app, nullptr);
    }
  };
}

// ---- Dropped files -----------------------------------------------------------------------

void send_drop(ShellWindow& w) {
  // Sends the paths to this window's page only, as one file-drop event. Dropping "/tmp/a.csv"
  // gives {"paths":["/tmp/a.csv"]}. The drag state is then cleared so the next drag starts empty.
  Json paths = Json::array();
  for (const std::string& p : w.drag_paths) paths.push_back(p);
  w.drag_paths.clear();
  w.drop_pending = false;
  Json payload = Json::object();
  payload["paths"] = std::move(paths);
  deliver_to_page(w, event_message(kFileDropEvent, payload));
}

// The data and the drop may come in either order. If the drop came first, drag_drop set
// drop_pending and the event is sent here once paths arrive.
void drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint,
                        guint, gpointer user) {
  auto* w = static_cast<ShellWindow*>(user);
  // Null when the selection holds no URI list, such as dragged text. Nothing is stored and any
  // pending drop stays pending.
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return;
  std::vector<std::string> paths;
  for (gchar** u = uris; *u != nullptr; ++u) {
    // g_filename_from_uri gives null for URIs that are not local files, such as http links. Those
    // are skipped, so a drag of only such URIs sends nothing.
    if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  if (paths.empty()) return;
  // Replaces any earlier set, so only the latest data the view received during this drag is sent.
  w->drag_paths = std::move(paths);
  // The drop already happened and was waiting for data, so send now.
  if (w->drop_pending) send_drop(*w);
}

gboolean drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer user) {
  auto* w = static_cast<ShellWindow*>(user);
  // Data already arrived before the drop, so send at once. Otherwise wait for drag_data_received
  // to send it.
  if (!w->drag_paths.empty()) {
    send_drop(*w);
  } else {
    w->drop_pending = true;
  }
  return FALSE;  // the view goes on with its own handling of the drop
}

// ---- Windows -------------------------------------------------------------------------------

// Only the main frame may reach the program. The message handler lives in a script world of
// its own, which only the main frame's bridge script enters, so a document in a frame, whatever
// its origin, finds no handler to post to. The page's scripts, in the main world, post through
// the window.webkit that the main-world script defines (docs/bridge.md); it hands each text
// over as a DOM event on the main document, and the bridge world's script passes it on with the
// origin of the document it runs in, which no script of the main world can change.
constexpr char kBridgeWorld[] = "orvel-bridge";
// Both scripts splice this name in, so the main world's dispatch and the bridge world's listener
// always agree on it.
constexpr char kBridgeEvent[] = "orvel-bridge-post";

std::string main_world_bridge_script() {
  return std::string(R"JS((() => {
  const post = (text) => {
    document.dispatchEvent(new CustomEvent(")JS") +
         kBridgeEvent + R"JS(", { detail: text }));
  };
  const channel = Object.freeze({ postMessage: post });
  Object.defineProperty(window, "webkit", {
    value: Object.freeze({ messageHandlers: Object.freeze({ orvel: channel }) }),
  });
})();)JS";
}

// In the bridge world, window.webkit.messageHandlers.orvel is WebKit's real handler, registered
// for that world only. The DOM is shared across worlds, so this listener sees the main world's
// events. A detail that is not a string is dropped. Otherwise the text is posted with self.origin,
// which is "null" for an opaque origin.
std::string bridge_world_script() {
  return std::string(R"JS((() => {
  const handler = window.webkit.messageHandlers.orvel;
  document.addEventListener(")JS") +
         kBridgeEvent + R"JS(", (event) => {
    if (typeof event.detail === "string") {
      handler.postMessage({ origin: self.origin, text: event.detail });
    }
  });
})();)JS";
}

// A null `world` means the page's main world. Both scripts go into the top frame only, at document
// start, so they run before any page script and no frame gets either one. The manager keeps the
// script, so the local reference is dropped.
void add_top_frame_script(WebKitUserContentManager* ucm, const std::string& source,
                          const char* world) {
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

// A text property of a message, or "" when it has none.
std::string message_text(JSCValue* message, const char* name) {
  // `v` is always released. A property that is missing or not a string, such as a number, yields
  // "".
  JSCValue* v = jsc_value_object_get_property(message, name);
  std::string out;
  if (jsc_value_is_string(v)) {
    char* text = jsc_value_to_string(v);
    out = text;
    g_free(text);
  }
  g_object_unref(v);
  return out;
}

// Each view has its own content manager, connected with its own ShellWindow. A message is thus
// handled for the window it came from. Non-object values are ignored, and missing fields arrive as
// "".
void script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user) {
  auto* w = static_cast<ShellWindow*>(user);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(value)) return;
  handle_page_message(*w, message_text(value, "text"), message_text(value, "origin"));
}

// Runs when GTK destroys the window. The handlers are disconnected first, because the erase below
// frees the ShellWindow they get as user data.
void window_destroyed(GtkWidget*, gpointer user) {
  auto* w = static_cast<ShellWindow*>(user);
  ShellApp* app = w->app;
  // The content manager may outlive the view; nothing of it may reach this record again.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(w->view), w);
  // The view's own handlers (close, drag, resource loads) also carry `w`.
  g_signal_handlers_disconnect_by_data(w->view, w);
  for (auto it = app->windows.begin(); it != app->windows.end(); ++it) {
    if (it->get() == w) {
      // Erasing the unique_ptr frees the ShellWindow, so `w` must not be used after this.
      // Returning at once also avoids using the invalidated iterator.
      app->windows.erase(it);
      return;
    }
  }
}

// The label is a mnemonic, so "_Quit" underlines Q. A shortcut is added only with both a group and
// a key, by default with Ctrl, so Quit is Ctrl+Q. Items without a key have no shortcut.
void add_item(GtkWidget* menu, const char* label, GCallback on_activate, gpointer data,
              GtkAccelGroup* accel = nullptr, guint key = 0,
              GdkModifierType mods = GDK_CONTROL_MASK) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
  g_signal_connect(item, "activate", on_activate, data);
  if (accel != nullptr && key != 0) {
    gtk_widget_add_accelerator(item, "activate", accel, key, mods, GTK_ACCEL_VISIBLE);
  }
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
}

// Returns the submenu, not the top-level item, so callers append items straight into it.
GtkWidget* add_menu(GtkWidget* bar, const char* label) {
  GtkWidget* top = gtk_menu_item_new_with_mnemonic(label);
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  return menu;
}

void edit_command(ShellWindow* w, const char* command) {
  webkit_web_view_execute_editing_command(w->view, command);
}

// The shell's default application menu: the application menu with Quit, then File, Edit, View,
// Window and Help.
GtkWidget* build_menu_bar(ShellWindow* w) {
  // Once added, the window holds the accel group, so the local reference can be dropped here.
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(w->window, accel);
  g_object_unref(accel);
  GtkWidget* bar = gtk_menu_bar_new();

  // The product name is read as a mnemonic label, so an underscore in it marks a mnemonic rather
  // than showing.
  GtkWidget* app_menu = add_menu(bar, w->app->context.product_name.c_str());
  // The unary + turns each captureless lambda into a plain function pointer for G_CALLBACK. Quit
  // ends the whole application, not just this window.
  add_item(app_menu, "_Quit", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
             g_application_quit(G_APPLICATION(static_cast<ShellWindow*>(p)->app->gtk));
           }),
           w, accel, GDK_KEY_q);

  GtkWidget* file = add_menu(bar, "_File");
  add_item(file, "_Close Window", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
             // Acts like the title-bar close button, so the "destroy" signal and window_destroyed
             // still follow.
             gtk_window_close(static_cast<ShellWindow*>(p)->window);
           }),
           w, accel, GDK_KEY_w);

  GtkWidget* edit = add_menu(bar, "_Edit");
  add_item(edit, "_Undo", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
             edit_command(static_cast<ShellWindow*>(p), WEBKIT_EDITING_COMMAND_UNDO);
           }),
           w);
  add_item(edit, "_Redo", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
             edit_command(static_cast<ShellWindow*>(p), WEBKIT_EDITING_COMMAND_REDO);
           }),
           w);
  gtk_menu_shell_append(GTK_MENU_SHELL(edit), gtk_separator_menu_item_new());
  add_item(edit, "Cu_t", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
             edit_command(static_cast<ShellWindow*>(p), WEBKIT_EDITING_COMMAND_CUT);
           }),
           w);
  add_item(edit, "_Copy", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
             edit_command(static_cast<ShellWindow*>(p), WEBKIT_EDITING_COMMAND_COPY);
           }),
           w);
  add_item(edit, "_Paste", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
             edit_command(static_cast<ShellWindow*>(p), WEBKIT_EDITING_COMMAND_PASTE);
           }),
           w);
  add_item(edit, "Select _All", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
             edit_command(static_cast<ShellWindow*>(p), WEBKIT_EDITING_COMMAND_SELECT_ALL);
           }),
           w);

  GtkWidget* view = add_menu(bar, "_View");
  add_item(view, "_Full Screen", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
             GtkWindow* win = static_cast<ShellWindow*>(p)->window;
             GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(win));
             // The GdkWindow is null before the window is realized, and that case counts as not
             // full screen.
             bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
             full ? gtk_window_unfullscreen(win) : gtk_window_fullscreen(win);
           }),
           w, accel, GDK_KEY_F11, static_cast<GdkModifierType>(0));

  GtkWidget* window = add_menu(bar, "_Window");
  add_item(window, "_Minimize", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
             gtk_window_iconify(static_cast<ShellWindow*>(p)->window);
           }),
           w, accel, GDK_KEY_m);
  add_item(window, "_Zoom", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
             GtkWindow* win = static_cast<ShellWindow*>(p)->window;
             // Toggles: a maximized window is restored, any other is maximized.
             gtk_window_is_maximized(win) ? gtk_window_unmaximize(win) : gtk_window_maximize(win);
           }),
           w);

  add_menu(bar, "_Help");
  return bar;
}

// Each window gets its own content manager, so script messages reach the right ShellWindow. The
// view holds the manager after construction, so the local reference is dropped there.
WebKitWebView* make_view(ShellWindow* w) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  g_signal_connect(ucm, "script-message-received::orvel", G_CALLBACK(script_message), w);
  // Registered in the bridge world only, so WebKit gives the main world no messageHandlers. The
  // main-world script's window.webkit is the only way in for page scripts.
  webkit_user_content_manager_register_script_message_handler_in_world(ucm, "orvel", kBridgeWorld);
  add_top_frame_script(ucm, main_world_bridge_script(), nullptr);
  add_top_frame_script(ucm, bridge_world_script(), kBridgeWorld);
  bool automation = false;
#ifdef ORVEL_WEBDRIVER
  automation = true;
#endif
  // Every view shares the app's web context, and so the scheme handler and security settings
  // registered in activate.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            w->app->web_context, "user-content-manager", ucm,
                                            "is-controlled-by-automation", automation, nullptr));
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
#ifdef ORVEL_WEBDRIVER
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_signal_connect(
      view, "resource-load-started",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer p) {
        // Adds every resource load of this view to the same list the scheme handler fills.
        static_cast<ShellWindow*>(p)->app->requested_urls.emplace_back(
            webkit_uri_request_get_uri(request));
      }),
      w);
#else
  (void)settings;
#endif
  // No user data: the decision depends on the action type and URI alone.
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  // The page's window.close() and the automation's close end the whole window.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer p) {
                     // Destroying the GTK window leads to window_destroyed, which removes this
                     // window's record.
                     gtk_widget_destroy(GTK_WIDGET(static_cast<ShellWindow*>(p)->window));
                   }),
                   w);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(drag_data_received), w);
  g_signal_connect(view, "drag-drop", G_CALLBACK(drag_drop), w);
  return view;
}

// ---- The application -----------------------------------------------------------------------

void fail_start(ShellApp* app, const std::string& text) {
  // Prints the reason, records a failure status and destroys every window. Each destroy runs
  // window_destroyed, which erases that window, so the loop ends once the vector is empty.
  // run_shell then exits with this status instead of the loop's return code.
  std::fprintf(stderr, "csv-orvel: %s\n", text.c_str());
  std::fflush(stderr);
  app->exit_status = EXIT_FAILURE;
  while (!app->windows.empty()) gtk_widget_destroy(GTK_WIDGET(app->windows.back()->window));
  g_application_quit(G_APPLICATION(app->gtk));
}

// activate and the automation path may both call this. The flag is set before setup runs, so setup
// runs at most once, even if something it does calls here again. A failing setup ends the start-up
// through fail_start.
void run_setup_once(ShellApp* app) {
  if (app->setup_done) return;
  app->setup_done = true;
  if (app->builder.setup) {
    Status s = app->builder.setup(*app);
    if (!s) fail_start(app, s.error());
  }
}

WindowSpec spec_of(const WindowConfig& c) {
  return WindowSpec{c.label, c.url, c.title, c.width, c.height, c.min_width, c.min_height};
}

#ifdef ORVEL_WEBDRIVER
// The automation session asks for its first browsing context: that is the window "main",
// made by the configuration; any later one is a further window of the page.
WebKitWebView* automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  // While no window labelled "main" exists, the configuration's "main" is opened. With no such
  // entry, null is returned. Any other request opens a window at "/" sized 800x600. Its label uses
  // next_window_id, the id open_window then gives it, so with next_window_id at 3 the window is
  // "automation-3" with id 3.
  auto* app = static_cast<ShellApp*>(data);
  ShellWindow* w = nullptr;
  if (find_window(*app, "main") == nullptr) {
    for (const WindowConfig& c : app->context.windows) {
      if (c.label != "main") continue;
      auto opened = open_window(*app, spec_of(c));
      if (!opened) {
        fail_start(app, "error while running the application: " + opened.error());
        return nullptr;
      }
      w = opened.value();
    }
    // Balances the hold taken in activate, so the application may again end when its windows
    // close.
    g_application_release(G_APPLICATION(app->gtk));
    run_setup_once(app);
  } else {
    WindowSpec spec{"automation-" + std::to_string(app->next_window_id), "/", "", 800, 600};
    auto opened = open_window(*app, spec);
    if (opened) w = opened.value();
  }
  return w ? w->view : nullptr;
}

// Tells the session the product name and version, then opens windows on demand through
// automation_create_web_view.
void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<ShellApp*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(app->context.version.major),
                                      static_cast<guint64>(app->context.version.minor),
                                      static_cast<guint64>(app->context.version.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_create_web_view), app);
}
#endif

// Guarded so a second "activate" signal does nothing. The policy is built before the scheme is
// registered, so no request is answered before it exists. Secure and CORS-enabled registration
// lets the scheme's pages count as secure contexts and make CORS requests to it.
void activate(GtkApplication*, gpointer data) {
  auto* app = static_cast<ShellApp*>(data);
  if (app->activated) return;
  app->activated = true;

  app->page_policy = content_security_policy(app->context.script_hashes);
  app->web_context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(app->web_context, std::string(kScheme).c_str(),
                                         serve_request, app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(app->web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kScheme).c_str());

  const IconImage& icon = app->context.default_icon;
  if (icon.rgba != nullptr) {
    // RGBA with alpha, 8 bits a channel, rows of width*4 bytes. No destroy function is given, so
    // the pixbuf borrows icon.rgba and that buffer must outlive the default icon.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
  }

#ifdef ORVEL_WEBDRIVER
  // The window "main" comes when the automation session asks for a web view.
  webkit_web_context_set_automation_allowed(app->web_context, TRUE);
  g_signal_connect(app->web_context, "automation-started", G_CALLBACK(automation_started), app);
  // Keeps the application running with no window until the automation session asks for "main".
  g_application_hold(G_APPLICATION(app->gtk));
#else
  // Only windows marked create_at_start open here. The first failure stops start-up, and setup
  // then never runs.
  for (const WindowConfig& c : app->context.windows) {
    if (!c.create_at_start) continue;
    auto opened = open_window(*app, spec_of(c));
    if (!opened) return fail_start(app, "error while running the application: " + opened.error());
  }
  run_setup_once(app);
#endif
}

}  // namespace

ShellWindow* find_window(ShellApp& app, std::string_view label) {
  for (auto& w : app.windows) {
    if (w->label == label) return w.get();
  }
  return nullptr;
}

ShellWindow* find_window_by_id(ShellApp& app, std::uint64_t id) {
  for (auto& w : app.windows) {
    if (w->id == id) return w.get();
  }
  return nullptr;
}

// Checks run in order before any GTK object is made: label form, then unused label, then page_uri.
// A zero or negative size becomes 800 or 600. The window goes into app.windows before the page
// loads, so messages from the page find it.
Result<ShellWindow*> open_window(ShellApp& app, const WindowSpec& spec) {
  if (Status s = check_window_label(spec.label); !s) return std::move(s).take_error();
  if (find_window(app, spec.label) != nullptr) {
    return error("a window with label `" + spec.label + "` already exists");
  }
  auto uri = page_uri(spec.url);
  if (!uri) return std::move(uri).take_error();

  auto owned = std::make_unique<ShellWindow>();
  ShellWindow* w = owned.get();
  w->id = app.next_window_id++;
  w->label = spec.label;
  w->app = &app;
  w->window = GTK_WINDOW(gtk_application_window_new(app.gtk));
  gtk_window_set_title(w->window, window_title(spec.title).c_str());
  gtk_window_set_default_size(w->window, spec.width > 0 ? spec.width : 800,
                              spec.height > 0 ? spec.height : 600);
  // Size hints are set when either minimum is positive; the other then stays 0.
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(w->window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  w->view = make_view(w);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), build_menu_bar(w), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(w->view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w->window), box);
  // Connected before the window is shown, so destroying it at any later point removes its record.
  g_signal_connect(w->window, "destroy", G_CALLBACK(window_destroyed), w);
  app.windows.push_back(std::move(owned));
  gtk_widget_show_all(GTK_WIDGET(w->window));
  webkit_web_view_load_uri(w->view, uri->c_str());
  return w;
}

// Wraps the message with receive_script and evaluates it in the page's main world. No callback is
// given, so the result is not awaited and errors are not reported here.
void deliver_to_page(ShellWindow& w, const std::string& message) {
  std::string script = receive_script(message);
  webkit_web_view_evaluate_javascript(w.view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// True only for a window with this label that also has a view.
bool shell_has_webview_window(const ShellApp& app, std::string_view label) {
  for (const auto& w : app.windows) {
    if (w->label == label && w->view != nullptr) return true;
  }
  return false;
}

// Returns only on failure before the loop runs: no display, or activate never ran. Otherwise the
// process ends in std::_Exit and never returns to the caller.
Status run_shell(ShellBuilder builder, AppContext context, std::vector<std::string> args) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return error(std::string("error while running the application: cannot open display ") +
                 (display ? display : "(DISPLAY is not set)"));
  }
  // The shell lives as long as the process: workers may still hold its emitter at the end.
  auto* app = new ShellApp();
  app->context = std::move(context);
  app->builder = std::move(builder);
  if (app->builder.managed) app->state.db = *app->builder.managed;
  app->state.app.emit = make_emitter(app);
  app->state.process_args = std::move(args);

  // A null id with NON_UNIQUE keeps each process its own application, with no single-instance
  // handoff.
  app->gtk = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app->gtk, "activate", G_CALLBACK(activate), app);
  std::string program =
      app->state.process_args.empty() ? "csv-orvel" : app->state.process_args.front();
  // Only the program name is passed, so GApplication parses none of the process arguments. Those
  // stay in state.process_args.
  char* argv[] = {program.data(), nullptr};
  int rc = g_application_run(G_APPLICATION(app->gtk), 1, argv);
  if (!app->activated) {
    return error("error while running the application: the event loop did not start");
  }
  // std::_Exit does not flush stdio, so buffered output is written here first.
  std::fflush(stdout);
  std::fflush(stderr);
  // Worker threads are not waited for; they end with the process.
  std::_Exit(app->exit_status != 0 ? app->exit_status : rc);
}

}  // namespace orvel
