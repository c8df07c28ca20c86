// The application context: the compiled-in values, the version, the icon and the embedded
// files that come with it.
#include <string>

#include <gtest/gtest.h>

#include "shell/app_context.h"
#include "shell/semver.h"

namespace orvel {
namespace {

// build_app_context returns the compiled-in values or an error text.
TEST(ShellContext, Values) {
  auto built = build_app_context();
  ASSERT_TRUE(built.ok()) << built.error();
  const AppContext& ctx = built.value();
  EXPECT_EQ(ctx.product_name, "CSV Orvel");
  EXPECT_EQ(ctx.version.major, 0u);
  EXPECT_EQ(ctx.version.minor, 6u);
  EXPECT_EQ(ctx.version.patch, 1u);
  EXPECT_TRUE(ctx.version.pre.empty());
  EXPECT_TRUE(ctx.version.build.empty());
  // With empty pre-release and build parts, semver_text prints only major.minor.patch.
  EXPECT_EQ(semver_text(ctx.version), "0.6.1");
  EXPECT_FALSE(ctx.identifier.empty());

  ASSERT_EQ(ctx.windows.size(), 1u);
  const WindowConfig& main = ctx.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "CSV Orvel");
  EXPECT_EQ(main.width, 800);
  EXPECT_EQ(main.height, 600);
  EXPECT_EQ(main.min_width, 800);
  EXPECT_EQ(main.min_height, 480);
  EXPECT_TRUE(main.create_at_start);

  EXPECT_EQ(ctx.package.name, "CSV Orvel");
  EXPECT_EQ(semver_text(ctx.package.version), "0.6.1");
  EXPECT_EQ(ctx.package.description, "CSV Orvel");
  EXPECT_EQ(ctx.package.package_name, "CSV_Orvel");
  EXPECT_EQ(ctx.bundle_icons,
            (std::vector<std::string>{"icons/icon.icns", "icons/icon.ico", "icons/icon.png"}));
  // Compared by address: the context refers to the same set that program_permissions returns.
  EXPECT_EQ(ctx.permissions, &program_permissions());
}

TEST(ShellContext, IconIsTransparentAroundThePaper) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx.ok());
  const IconImage& icon = ctx->default_icon;
  ASSERT_EQ(icon.width, 256);
  ASSERT_EQ(icon.height, 256);
  // 262144 bytes is 256 × 256 pixels × 4 RGBA bytes.
  ASSERT_EQ(icon.size, 262144u);
  // Byte 3 of each 4-byte pixel is alpha; for example (128, 200) reads index (200 × 256 + 128) × 4
  // + 3 = 205315.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 256 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(255, 255), 0);
  EXPECT_EQ(alpha(128, 200), 255);
}

TEST(ShellContext, EmbeddedFilesAndScriptHashes) {
  auto ctx = build_app_context();
  ASSERT_TRUE(ctx.ok());
  const EmbeddedFile* index = find_embedded(ctx->assets, "/index.html");
  ASSERT_NE(index, nullptr);
  auto html = decompress_embedded(*index);
  ASSERT_TRUE(html.ok()) << html.error();
  EXPECT_NE(html->find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(html->find("CSV Orvel v0.6.1"), std::string::npos);

  std::size_t scripts = 0;
  // Each key must start with '/', come strictly after the one before it, and decompress; keys
  // ending in ".js" are counted.
  for (std::size_t i = 0; i < ctx->assets.size(); ++i) {
    std::string_view key = ctx->assets[i].key;
    ASSERT_EQ(key.front(), '/');
    if (i > 0) {
      EXPECT_LT(ctx->assets[i - 1].key, key) << "the table must stay sorted";
    }
    if (key.size() > 3 && key.substr(key.size() - 3) == ".js") ++scripts;
    EXPECT_TRUE(decompress_embedded(ctx->assets[i]).ok()) << key;
  }
  EXPECT_GT(scripts, 0u);
  // There is exactly one script hash for each embedded script.
  ASSERT_EQ(ctx->script_hashes.size(), scripts);
  for (std::string_view h : ctx->script_hashes) {
    // 53 characters: 8 for "'sha256-", 44 for the base64 form of a 32-byte SHA-256 digest, and 1
    // for the closing quote.
    EXPECT_EQ(h.size(), 53u) << h;
    EXPECT_EQ(h.substr(0, 8), "'sha256-") << h;
    EXPECT_EQ(h.back(), '\'') << h;
  }
}

TEST(ShellContext, SemanticVersions) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"0.6.1", true},    {"1.2.3-rc.1+build.5", true},
      {"1.2.3-0a", true}, {"10.20.30", true},
      {"01.2.3", false},  {"1.02.3", false},
      {"1.2", false},     {"1.2.3.4", false},
      {"1.2.3-", false},  {"1.2.3-01", false},
      {"1.2.3+", false},  {"1.2.3-a..b", false},
      {"a.b.c", false},   {"", false},
      {"1.2.3 ", false},
  };
  // Leading zeros are refused in the numbers and in numeric pre-release parts ("01"), but not in
  // mixed ones ("0a"); empty parts, a bare '-' or '+', more or fewer than three numbers, and
  // trailing spaces are refused.
  for (const Case& c : cases) EXPECT_EQ(parse_semver(c.text).ok(), c.ok) << c.text;
  auto v = parse_semver("1.2.3-rc.1+build.5");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->pre, "rc.1");
  EXPECT_EQ(v->build, "build.5");
  EXPECT_EQ(semver_text(*v), "1.2.3-rc.1+build.5");
}

// check_url needs a scheme that starts with a letter, a host, and a numeric port no greater than
// 65535.
TEST(ShellContext, DevelopmentServerUrls) {
  EXPECT_TRUE(check_url("http://localhost:1420").ok());
  EXPECT_TRUE(check_url("https://example.org/path").ok());
  EXPECT_FALSE(check_url("localhost:1420").ok());
  EXPECT_FALSE(check_url("http://").ok());
  EXPECT_FALSE(check_url("http://host:99999").ok());
  EXPECT_FALSE(check_url("http://host:14x0").ok());
  EXPECT_FALSE(check_url("1http://host").ok());
}

}  // namespace
}  // namespace orvel
