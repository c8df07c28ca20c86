// The application context: the program's compiled-in description of itself, built once at
// start-up and handed whole to the window shell.
//
// Thread-safety: build_app_context may run on any thread; the context it returns is never
// changed afterwards and may be read from any thread.
#ifndef ORVEL_SHELL_APP_CONTEXT_H_
#define ORVEL_SHELL_APP_CONTEXT_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/embedded_files.h"
#include "shell/permissions.h"
#include "shell/semver.h"

namespace orvel {

struct WindowConfig {
  std::string label;
  std::string url;  // a page of the embedded files
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool create_at_start = true;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string description;
  std::string package_name;
  std::string authors;
};

// Straight RGBA rows from the top, 4 bytes a pixel.
struct IconImage {
  int width = 0;
  int height = 0;
  const unsigned char* rgba = nullptr;
  std::size_t size = 0;
};

struct AppContext {
  std::string product_name;
  SemVer version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  // Build settings; the running program uses neither.
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  PackageInfo package;
  IconImage default_icon;
  EmbeddedTable assets;
  std::span<const std::string_view> script_hashes;
  const PermissionSet* permissions = nullptr;
};

// Builds the context; fails with the text of the first value that does not parse (the
// development server's address, the version, a window pattern of the permission set).
Result<AppContext> build_app_context();

// Checks that `text` reads as an absolute URL with a scheme and a host ("http://h:1420").
Status check_url(std::string_view text);

}  // namespace orvel

#endif  // ORVEL_SHELL_APP_CONTEXT_H_
