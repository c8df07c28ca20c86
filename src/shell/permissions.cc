/*
 * Holds the program's fixed permission table and the glob matching that decides which window
 * labels a grant covers. program_permissions hands out one static set built from kGrants, whose
 * single grant pairs the window pattern "main" with the listed commands. shell_command_allowed
 * walks the grants, skips those limited to embedded pages when the caller is not one, and then
 * needs some window pattern to glob-match the label and some command to equal the name exactly.
 * check_glob_pattern and glob_match both find bracket classes with class_end, so a pattern that
 * passes the check is split into classes the same way when matched.
 */
#include "shell/permissions.h"

#include <array>

namespace orvel {
namespace {

constexpr std::string_view kMainPatterns[] = {"main"};

// The shell's default permissions for each built-in plug-in, plus the page's own additions
// (clipboard read, the two dialogs, set_title, set_focus, create_webview_window).
constexpr std::string_view kMainCommands[] = {
    // app (5)
    "plugin:app|version",
    "plugin:app|name",
    "plugin:app|identifier",
    "plugin:app|bundle_type",
    "plugin:app|shell_version",
    // clipboard-manager (1)
    "plugin:clipboard-manager|read_text",
    // dialog (2)
    "plugin:dialog|open",
    "plugin:dialog|save",
    // event (4)
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    // image (5)
    "plugin:image|new",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|rgba",
    "plugin:image|size",
    // menu (22)
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    // path (8)
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    // resources (1)
    "plugin:resources|close",
    // tray (11)
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    // webview (5)
    "plugin:webview|create_webview_window",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    // window (28)
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|set_focus",
    "plugin:window|set_title",
    "plugin:window|theme",
    "plugin:window|title",
};

// The only grant; with one entry, a command is allowed exactly when this grant's patterns, flag
// and command list all accept it.
constexpr PermissionGrant kGrants[] = {
    {kMainPatterns, true, kMainCommands},
};

// Finds the end of the "[...]" class starting at `i` (the index of "["); npos when unterminated.
std::size_t class_end(std::string_view p, std::size_t i) {
  // A "!" or "^" right after "[" negates the class, and a "]" right after that is taken as a
  // member, not the end. For "[]a]" the scan starts past the first "]" and returns index 3. For
  // "[!]" nothing is left after the member "]", so the result is npos.
  std::size_t j = i + 1;
  if (j < p.size() && (p[j] == '!' || p[j] == '^')) ++j;
  if (j < p.size() && p[j] == ']') ++j;  // a leading "]" is a member
  while (j < p.size() && p[j] != ']') ++j;
  return j < p.size() ? j : std::string_view::npos;
}

// `cls` is the text between the brackets. "x-y" is an inclusive range compared by char value; a
// "-" with nothing after it is literal, so "a-" holds 'a' and '-'. For "!0-9" and 'x', the range
// misses, hit is false, and false != true gives a match.
bool class_matches(std::string_view cls, char c) {
  bool negate = !cls.empty() && (cls[0] == '!' || cls[0] == '^');
  if (negate) cls.remove_prefix(1);
  bool hit = false;
  for (std::size_t k = 0; k < cls.size(); ++k) {
    if (k + 2 < cls.size() && cls[k + 1] == '-') {
      if (cls[k] <= c && c <= cls[k + 2]) hit = true;
      k += 2;
    } else if (cls[k] == c) {
      hit = true;
    }
  }
  return hit != negate;
}

}  // namespace

const PermissionSet& program_permissions() {
  static const PermissionSet set{kGrants};
  return set;
}

// A backslash skips the next character, so "\[" is no class and needs no "]". A class is skipped
// whole through class_end, so a "[" or "\" inside it is not checked again.
Status check_glob_pattern(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size()) {
        return error("invalid window pattern \"" + std::string(pattern) + "\": trailing \\");
      }
      ++i;
    } else if (pattern[i] == '[') {
      std::size_t end = class_end(pattern, i);
      if (end == std::string_view::npos) {
        return error("invalid window pattern \"" + std::string(pattern) + "\": unclosed [");
      }
      i = end;
    }
  }
  return ok_status();
}

// Example: "m*n" against "main". 'm' matches, '*' sets star=1 and star_t=1, then 'n' fails on 'a'
// and 'i'. Each failure retries after the star with one more text character taken by it. 'n' then
// meets the final 'n', and pi reaches the end, so the result is true.
bool glob_match(std::string_view p, std::string_view t) {
  // Iterative matcher with one backtrack point for the last "*".
  std::size_t pi = 0, ti = 0;
  std::size_t star = std::string_view::npos, star_t = 0;
  while (ti < t.size()) {
    if (pi < p.size()) {
      char c = p[pi];
      if (c == '*') {
        star = pi++;
        star_t = ti;
        continue;
      }
      if (c == '?') {
        ++pi;
        ++ti;
        continue;
      }
      // An unterminated "[" falls through and is compared as a literal '['. A class that does not
      // match the character goes to the backtrack, just like a failed literal.
      if (c == '[') {
        std::size_t end = class_end(p, pi);
        if (end != std::string_view::npos) {
          if (class_matches(p.substr(pi + 1, end - pi - 1), t[ti])) {
            pi = end + 1;
            ++ti;
            continue;
          }
          goto backtrack;
        }
      }
      // A trailing backslash has nothing to escape, so it is compared as a literal '\'.
      if (c == '\\' && pi + 1 < p.size()) c = p[++pi];
      if (c == t[ti]) {
        ++pi;
        ++ti;
        continue;
      }
    }
  backtrack:
    // With no "*" seen yet, the first mismatch or a pattern that ended too soon is final.
    if (star == std::string_view::npos) return false;
    pi = star + 1;
    ti = ++star_t;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Returns the first pattern error over all grants in table order, so one bad pattern is reported
// even if others are also bad.
Status check_permission_patterns(const PermissionSet& set) {
  for (const PermissionGrant& grant : set.grants) {
    for (std::string_view pattern : grant.window_patterns) {
      Status s = check_glob_pattern(pattern);
      if (!s) return s;
    }
  }
  return ok_status();
}

// Returns true at the first grant that passes all three checks. A label matching no grant, or an
// unlisted command, gives false. The command name must equal a listed one exactly; only window
// labels use glob patterns.
bool shell_command_allowed(const PermissionSet& set, std::string_view name, std::string_view label,
                           bool from_embedded) {
  for (const PermissionGrant& grant : set.grants) {
    if (grant.embedded_pages_only && !from_embedded) continue;
    bool window_ok = false;
    for (std::string_view pattern : grant.window_patterns) {
      if (glob_match(pattern, label)) window_ok = true;
    }
    if (!window_ok) continue;
    for (std::string_view command : grant.commands) {
      if (command == name) return true;
    }
  }
  return false;
}

std::string acl_refusal_text(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

}  // namespace orvel
