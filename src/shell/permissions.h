// Which of the shell's own commands ("plugin:PLUGIN|COMMAND") a page may call.
//
// The set is fixed data: one grant for the window "main", for pages the program serves itself.
// The application's own commands are not shell commands and never pass through here; the
// shell accepts them only from the program's own pages (see is_embedded_origin in serve.h).
//
// Thread-safety: everything here is immutable or pure.
#ifndef ORVEL_SHELL_PERMISSIONS_H_
#define ORVEL_SHELL_PERMISSIONS_H_

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvel {

struct PermissionGrant {
  // Shell-style wildcard patterns ("*", "?", "[...]") for the labels of the windows it covers.
  std::span<const std::string_view> window_patterns;
  // Whether only pages served from the embedded files get it (always so here).
  bool embedded_pages_only;
  // Full command names, "plugin:" + plug-in + "|" + command.
  std::span<const std::string_view> commands;
};

struct PermissionSet {
  std::span<const PermissionGrant> grants;
};

// The program's permission set.
const PermissionSet& program_permissions();

// Shell-style wildcard match of a whole label; "[!...]" negates a class; "\" escapes.
bool glob_match(std::string_view pattern, std::string_view text);
// Fails, naming the pattern, for an unterminated "[" class or a trailing "\".
Status check_glob_pattern(std::string_view pattern);
// Checks every window pattern of the set.
Status check_permission_patterns(const PermissionSet& set);

// Whether the shell command `name`, sent by the page of the window `label`, may run.
// `from_embedded` tells whether that page was served from the embedded files.
bool shell_command_allowed(const PermissionSet& set, std::string_view name, std::string_view label,
                           bool from_embedded);

// "Command NAME not allowed by ACL".
std::string acl_refusal_text(std::string_view name);

inline constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace orvel

#endif  // ORVEL_SHELL_PERMISSIONS_H_
