// The permission check for the shell's own commands, and its data.
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "shell/permissions.h"

namespace orvel {
namespace {

// shell_command_allowed takes the set, the command, the window label and whether the page is an
// embedded one. A command passes only when it is listed exactly, the label is "main" exactly and
// the page is embedded; unlisted commands such as write_text or message are refused even from
// main.
TEST(ShellPermissions, CheckTable) {
  struct Case {
    const char* name;
    const char* label;
    bool embedded;
    bool allowed;
  } cases[] = {
      {"plugin:app|version", "main", true, true},
      {"plugin:app|version", "editor-sql", true, false},
      {"plugin:app|version", "main", false, false},
      {"plugin:window|set_focus", "main", true, true},
      {"plugin:window|set_focus", "editor-sql", true, false},
      {"plugin:window|set_title", "main", true, true},
      {"plugin:webview|create_webview_window", "main", true, true},
      {"plugin:clipboard-manager|read_text", "main", true, true},
      {"plugin:clipboard-manager|write_text", "main", true, false},
      {"plugin:dialog|open", "main", true, true},
      {"plugin:dialog|save", "main", true, true},
      {"plugin:dialog|message", "main", true, false},
      {"plugin:dialog|ask", "main", true, false},
      {"plugin:dialog|confirm", "main", true, false},
      {"plugin:path|resolve_directory", "main", true, true},
      {"plugin:event|listen", "main", true, true},
      {"plugin:fs|read_file", "main", true, false},
      {"plugin:app|version ", "main", true, false},
      {"app|version", "main", true, false},
      {"plugin:app|version", "Main", true, false},
      {"plugin:app|version", "main2", true, false},
      {"plugin:app|version", "", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell_command_allowed(program_permissions(), c.name, c.label, c.embedded), c.allowed)
        << c.name << " from " << c.label << (c.embedded ? "" : " (foreign page)");
  }
}

// The program's permissions are one grant, for the window "main" and embedded pages only.
TEST(ShellPermissions, GrantHoldsEachPluginsCommands) {
  const PermissionSet& set = program_permissions();
  ASSERT_EQ(set.grants.size(), 1u);
  const PermissionGrant& grant = set.grants[0];
  ASSERT_EQ(grant.window_patterns.size(), 1u);
  EXPECT_EQ(grant.window_patterns[0], "main");
  EXPECT_TRUE(grant.embedded_pages_only);

  // Putting the commands in a set exposes duplicates: its size falls below the list's.
  std::set<std::string_view> unique(grant.commands.begin(), grant.commands.end());
  EXPECT_EQ(unique.size(), grant.commands.size()) << "a command is listed twice";
  std::map<std::string, int> per_plugin;
  for (std::string_view c : grant.commands) {
    // Each command reads "plugin:<plugin>|<command>"; the plugin name runs from offset 7 to the
    // bar, so "plugin:app|version" has its bar at 10 and gives substr(7, 3) = "app".
    ASSERT_EQ(c.substr(0, 7), "plugin:") << c;
    std::size_t bar = c.find('|');
    ASSERT_NE(bar, std::string_view::npos) << c;
    ++per_plugin[std::string(c.substr(7, bar - 7))];
  }
  std::map<std::string, int> expected = {
      {"app", 5},     {"clipboard-manager", 1},
      {"dialog", 2},  {"event", 4},
      {"image", 5},   {"menu", 22},
      {"path", 8},    {"resources", 1},
      {"tray", 11},   {"webview", 5},
      {"window", 28},
  };
  EXPECT_EQ(per_plugin, expected);
  // The counts per plugin add up to this total: 5+1+2+4+5+22+8+1+11+5+28 = 92.
  EXPECT_EQ(grant.commands.size(), 92u);
}

// The whole label must match: * takes any run including none, ? takes exactly one character, [...]
// takes a set with ! to negate it and a-c for ranges, and a backslash makes the next character
// literal.
TEST(ShellPermissions, WindowPatterns) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  } cases[] = {
      {"main", "main", true},
      {"main", "mai", false},
      {"main", "mainx", false},
      {"m*", "main", true},
      {"*", "", true},
      {"*-sql", "editor-sql", true},
      {"*-sql", "editor-sqlx", false},
      {"ma?n", "main", true},
      {"ma?n", "man", false},
      {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false},
      {"[a-c]x", "bx", true},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
      {"*a*b", "xxaxxb", true},
      {"*a*b", "xxaxxbc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.label), c.match) << c.pattern << " ~ " << c.label;
  }
  EXPECT_TRUE(check_glob_pattern("main").ok());
  // A ']' right after '[' is a literal member; an unclosed set or a trailing backslash makes the
  // pattern invalid.
  EXPECT_TRUE(check_glob_pattern("[]]x").ok());
  EXPECT_FALSE(check_glob_pattern("[abc").ok());
  EXPECT_FALSE(check_glob_pattern("ab\\").ok());
  // Every window pattern in the program's own grant must be a valid pattern.
  EXPECT_TRUE(check_permission_patterns(program_permissions()).ok());
}

TEST(ShellPermissions, RefusalText) {
  // The refusal text names the whole command as the page sent it.
  EXPECT_EQ(acl_refusal_text("plugin:app|version"),
            "Command plugin:app|version not allowed by ACL");
}

}  // namespace
}  // namespace orvel
