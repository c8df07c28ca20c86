// The two plug-ins: the clipboard (read_text) and the file dialogs (open, save).
#include <cctype>
#include <string>
#include <vector>

#include "shell/gtk/shell_app.h"

namespace orvel {
namespace {

// Replies are JSON text, as the bridge's answer_ok_message expects.
Reply ok_value(const Json& value) { return Reply{true, write_json(value)}; }

// ---- Clipboard -----------------------------------------------------------------------------

void clipboard_text_received(GtkClipboard*, const gchar* text, gpointer data) {
  // The reply was moved to the heap by run_clipboard; it is called exactly once here and freed,
  // and a null text answers "".
  auto* reply = static_cast<ReplyFn*>(data);
  (*reply)(ok_value(std::string(text ? text : "")));
  delete reply;
}

bool run_clipboard(ShellApp&, const PluginCall& call, ReplyFn reply) {
  if (call.command != "read_text") return false;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // GTK reads the clipboard asynchronously, so the reply must outlive this call;
  // clipboard_text_received owns and deletes it.
  gtk_clipboard_request_text(clipboard, clipboard_text_received, new ReplyFn(std::move(reply)));
  return true;
}

// ---- File dialogs --------------------------------------------------------------------------
#ifndef ORVEL_WEBDRIVER

// "csv" as "*.[cC][sS][vV]": GTK's patterns are case-sensitive, file names on disk are not
// always lower-case.
std::string any_case_pattern(const std::string& ext) {
  // "*" stays a match-all pattern; "tar.gz" becomes "*.[tT][aA][rR].[gG][zZ]".
  if (ext == "*") return "*";
  std::string p = "*.";
  for (char c : ext) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      p += '[';
      p += static_cast<char>(std::tolower(u));
      p += static_cast<char>(std::toupper(u));
      p += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      p += '[';
      p += c;
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

void add_filters(GtkFileChooser* chooser, const Json& args) {
  const Json* filters = find_key(args, "filters");
  if (filters == nullptr || !filters->is_array()) return;
  for (const Json& f : *filters) {
    // Entries that are not objects are skipped; an object with neither name nor extensions still
    // adds a filter.
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    const Json* name = find_key(f, "name");
    if (name && name->is_string())
      gtk_file_filter_set_name(filter, name->get<std::string>().c_str());
    const Json* exts = find_key(f, "extensions");
    if (exts && exts->is_array()) {
      for (const Json& e : *exts) {
        if (e.is_string()) gtk_file_filter_add_pattern(filter, any_case_pattern(e).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void apply_default_path(GtkFileChooser* chooser, const Json& args, bool save) {
  const Json* dp = find_key(args, "defaultPath");
  // A missing, non-string or empty defaultPath leaves the dialog's own start folder.
  if (dp == nullptr || !dp->is_string() || dp->get_ref<const std::string&>().empty()) return;
  const std::string& path = dp->get_ref<const std::string&>();
  // An existing directory only sets the folder; for a file path the parent folder is used when it
  // exists.
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  gchar* dir = g_path_get_dirname(path.c_str());
  gchar* base = g_path_get_basename(path.c_str());
  if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
  // For "/home/u/x.csv", saving proposes the name "x.csv" even when no such file exists, while
  // opening selects the file only if it exists.
  if (save) {
    gtk_file_chooser_set_current_name(chooser, base);
  } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
  g_free(dir);
  g_free(base);
}

struct PendingDialog {
  ReplyFn reply;
  bool multiple;
};

void dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  // Cancelling or closing the dialog answers null.
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    std::vector<std::string> paths;
    // Each name GTK returns is copied and freed here, then the list itself.
    for (GSList* l = files; l != nullptr; l = l->next) {
      paths.emplace_back(static_cast<char*>(l->data));
      g_free(l->data);
    }
    g_slist_free(files);
    // A multiple open answers an array of paths; a single one answers its first path, or null when
    // none came back.
    if (pending->multiple) {
      answer = Json::array();
      for (auto& p : paths) answer.push_back(p);
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  // The reply is called once and the pending record deleted; the unref releases the dialog created
  // in run_dialog.
  pending->reply(ok_value(answer));
  delete pending;
  g_object_unref(dialog);
}

#endif

bool run_dialog(ShellApp& app, const PluginCall& call, ReplyFn reply) {
  bool save = call.command == "save";
  if (!save && call.command != "open") return false;
  const Json* multiple_arg = find_key(call.args, "multiple");
  // Multiple selection applies only to "open" and only with a boolean true; anything else selects
  // one file.
  bool multiple = !save && multiple_arg && multiple_arg->is_boolean() && multiple_arg->get<bool>();
#ifdef ORVEL_WEBDRIVER
  // A native dialog can't be driven from a test: answer what the test set.
  (void)multiple;
  // Answers are used in the order the test set them; with none left the dialog answers null, as if
  // cancelled.
  if (app.dialog_answers.empty()) {
    reply(ok_value(nullptr));
  } else {
    Json answer = std::move(app.dialog_answers.front());
    app.dialog_answers.pop_front();
    reply(ok_value(answer));
  }
  return true;
#else
  // A window closed since the request leaves the dialog without a parent.
  ShellWindow* parent = find_window(app, call.window_label);
  std::string title = save ? "Save File" : "Open File";
  if (const Json* t = find_key(call.args, "title"); t && t->is_string())
    title = t->get<std::string>();
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent ? parent->window : nullptr,
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  // Save dialogs ask before overwriting an existing file.
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, call.args);
  apply_default_path(chooser, call.args, save);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The reply moves into a heap record that dialog_response frees; this returns true at once and
  // the answer comes when the dialog closes.
  auto* pending = new PendingDialog{std::move(reply), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(dialog_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return true;
#endif
}

}  // namespace

// These names are what run_shell_command compares with the plug-in part of a command name.
ShellPlugin clipboard_plugin() { return ShellPlugin{"clipboard-manager", run_clipboard}; }
ShellPlugin dialog_plugin() { return ShellPlugin{"dialog", run_dialog}; }

}  // namespace orvel
