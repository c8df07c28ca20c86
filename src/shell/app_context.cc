/*
 * Builds the application context from fixed values and build-time data, checking every value that
 * could be malformed before handing the context back. check_url guards the development address,
 * parse_semver the version, a size check the icon, and check_permission_patterns the permission
 * set; the first failure becomes the whole result and no partial context escapes. The icon bytes
 * are borrowed from the program's static data through two linker-provided bounds, so the context
 * only holds pointers to them.
 */
#include "shell/app_context.h"

#include <cctype>

// Both are generated at build time: the icon's pixels and the embedded file table.
extern "C" const unsigned char orvel_default_icon_rgba[];
// The icon's byte count is the distance from the start symbol to this end symbol, computed when
// the context is built.
extern "C" const unsigned char orvel_default_icon_rgba_end[];

namespace orvel {
namespace {

constexpr int kIconSide = 256;

}  // namespace

Status check_url(std::string_view text) {
  auto fail = [&] { return error("invalid URL: \"" + std::string(text) + "\""); };
  std::size_t colon = text.find("://");
  // A URL needs "://" with at least one scheme character before it; "://h" and "localhost:1420"
  // both fail here.
  if (colon == std::string_view::npos || colon == 0) return fail();
  for (std::size_t i = 0; i < colon; ++i) {
    char c = text[i];
    bool ok = std::isalpha(static_cast<unsigned char>(c)) != 0 ||
              (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' ||
                         c == '.'));
    if (!ok) return fail();
  }
  std::string_view rest = text.substr(colon + 3);
  // The authority runs up to the first '/', '?' or '#'; with none of them it is the whole rest of
  // the text.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string_view host = authority;
  // The last ':' splits off the port: "localhost:1420" gives host "localhost" and port "1420";
  // with no ':' the whole authority is the host.
  if (std::size_t port_colon = authority.rfind(':'); port_colon != std::string_view::npos) {
    std::string_view port = authority.substr(port_colon + 1);
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return fail();
    }
    // The length test runs before std::stoul so no digit string is too long to convert; "99999"
    // fits five digits but is refused as above 65535, while an empty port ("h:") passes.
    if (port.size() > 5 || (!port.empty() && std::stoul(std::string(port)) > 65535)) {
      return fail();
    }
    host = authority.substr(0, port_colon);
  }
  if (host.empty()) return fail();
  for (char c : host) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '@') return fail();
  }
  return ok_status();
}

Result<AppContext> build_app_context() {
  AppContext ctx;
  ctx.product_name = "CSV Orvel";
  auto version = parse_semver("0.6.1");
  if (!version) return std::move(version).take_error();
  ctx.version = version.value();
  ctx.identifier = "jp.orvel.csv";

  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = ctx.product_name;
  main.width = 800;
  main.height = 600;
  main.min_width = 800;
  main.min_height = 480;
  main.create_at_start = true;
  ctx.windows.push_back(main);

  ctx.dev_url = "http://localhost:1420";
  // The development address is checked even though the running program never uses it, so a
  // malformed value stops start-up.
  if (Status s = check_url(ctx.dev_url); !s) return std::move(s).take_error();
  ctx.frontend_dist = "../dist";
  ctx.bundle_icons = {"icons/icon.icns", "icons/icon.ico", "icons/icon.png"};

  ctx.package.name = ctx.product_name;
  ctx.package.version = ctx.version;
  ctx.package.description = "CSV Orvel";
  ctx.package.package_name = "CSV_Orvel";
  ctx.package.authors = "The CSV Orvel developers";

  ctx.default_icon.width = kIconSide;
  ctx.default_icon.height = kIconSide;
  ctx.default_icon.rgba = orvel_default_icon_rgba;
  ctx.default_icon.size =
      static_cast<std::size_t>(orvel_default_icon_rgba_end - orvel_default_icon_rgba);
  // 256 x 256 pixels at 4 bytes each must come to exactly 262144 bytes; any other length fails the
  // build of the context.
  if (ctx.default_icon.size != static_cast<std::size_t>(kIconSide) * kIconSide * 4) {
    return error("the default window icon is not 256 x 256 RGBA");
  }

  ctx.assets = program_embedded_files();
  ctx.script_hashes = program_script_hashes();
  ctx.permissions = &program_permissions();
  // The permission set is checked through the stored pointer, so the context carries exactly the
  // set that was validated.
  if (Status s = check_permission_patterns(*ctx.permissions); !s) {
    return std::move(s).take_error();
  }
  return ctx;
}

}  // namespace orvel
