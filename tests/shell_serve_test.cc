// Serving the embedded files: the path rules, the fallbacks, percent-decoding, content types,
// and which URLs a window may load.
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/embedded_files.h"
#include "shell/serve.h"

namespace orvel {
namespace {

// Keys only: resolving never looks at the bytes. Sorted, as the generated table is.
const EmbeddedFile kTable[] = {
    {"/about.html", nullptr, 0},
    {"/assets/index-abc.css", nullptr, 0},
    {"/assets/index-abc.js", nullptr, 0},
    {"/docs/index.html", nullptr, 0},
    {"/favicon.png", nullptr, 0},
    {"/index.html", nullptr, 0},
    {"/\xC3\xA9t\xC3\xA9.txt", nullptr, 0},
};

// The query and fragment are cut at the first '?' or '#', whichever comes first, as "#a?b" shows,
// and percent-escapes are decoded before lookup. A trailing slash is dropped, "/about" finds
// "/about.html", "/docs" finds "/docs/index.html", and any other unknown path, empty input, a
// query alone and "/%FF", which decodes to bytes no key has, falls back to "/index.html".
TEST(ShellServe, ResolvesPathsWithFallbacks) {
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/assets/index-abc.js?v=3", "/assets/index-abc.js"},
      {"/assets/index-abc.js#top", "/assets/index-abc.js"},
      {"/assets/index-abc.js#a?b", "/assets/index-abc.js"},
      {"/%61ssets/index%2Dabc.css", "/assets/index-abc.css"},
      {"/%C3%A9t%C3%A9.txt", "/\xC3\xA9t\xC3\xA9.txt"},
      {"/favicon.png/", "/favicon.png"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/", "/index.html"},
      {"", "/index.html"},
      {"?x=1", "/index.html"},
      {"/editor/sql", "/index.html"},
      {"/editor/sql?q#f", "/index.html"},
      {"/no/such/file.js", "/index.html"},
      {"/%FF", "/index.html"},
      {"/index.html", "/index.html"},
  };
  // ASSERT_NE ends the case before f is dereferenced when nothing resolves, and streaming c.path
  // names the failing input.
  for (const Case& c : cases) {
    const EmbeddedFile* f = resolve_embedded(kTable, c.path);
    ASSERT_NE(f, nullptr) << c.path;
    EXPECT_EQ(f->key, c.key) << c.path;
  }
}

// With no "/index.html" in the table, the fallback has nothing to land on, so an unknown path
// gives nullptr while an exact key is still found.
TEST(ShellServe, NoIndexMeansNoAnswerForUnknownPaths) {
  const EmbeddedFile table[] = {{"/a.js", nullptr, 0}};
  EXPECT_EQ(resolve_embedded(table, "/missing"), nullptr);
  EXPECT_NE(resolve_embedded(table, "/a.js"), nullptr);
}

// Each '%' followed by two hex digits, in either case, becomes one byte; "%zz", the cut-off "%4"
// and a trailing '%' stay literal. The bytes are then checked as UTF-8, and each bad sequence
// becomes the replacement character: "%E3%81" is a three-byte lead with one continuation, so one
// replacement; in "%C3%28" the '(' can't continue the lead, so only the lead is replaced.
TEST(ShellServe, PercentDecodingReplacesBadUtf8) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"%41b%63", "Abc"},
      {"%e3%81%82", "\xE3\x81\x82"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%E3%81", "\xEF\xBF\xBD"},   // one truncated sequence, one replacement
      {"%C3%28", "\xEF\xBF\xBD("},  // a bad continuation byte stays itself
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are not UTF-8
      {"%zz%4", "%zz%4"},
      {"100%", "100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode_lossy(c.in), c.out) << c.in;
}

// Only the last extension of the last path segment counts: "/x.js.map" is JSON, and "/a.js/readme"
// has no extension after its final slash, so it is octet-stream.
TEST(ShellServe, ContentTypesByExtension) {
  struct Case {
    const char* key;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-1.js", "text/javascript"},
      {"/assets/index-1.css", "text/css"},
      {"/favicon.png", "image/png"},
      {"/assets/codicon-1.ttf", "application/font-sfnt"},
      {"/vs/base/browser/ui/codicons/codicon/codicon.ttf", "application/font-sfnt"},
      {"/data.json", "application/json"},
      {"/x.js.map", "application/json"},
      {"/noext", "application/octet-stream"},
      {"/a.js/readme", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
}

// The host must be exactly localhost, followed by the end, '/' or '?': "localhostx" and
// "localhost.evil" fail, so matching a prefix is not enough.
TEST(ShellServe, OwnOriginOnly) {
  struct Case {
    const char* uri;
    bool ours;
  } cases[] = {
      {"orvel://localhost/", true},
      {"orvel://localhost", true},
      {"orvel://localhost/editor/sql", true},
      {"orvel://localhost?x", true},
      {"orvel://localhost.evil/", false},
      {"orvel://localhostx/", false},
      {"orvel://other/", false},
      {"https://localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_embedded_origin(c.uri), c.ours) << c.uri;

  struct Sender {
    const char* origin;
    const char* shown;
    bool ours;
  } senders[] = {
      {"orvel://localhost", "orvel://localhost/editor/sql", true},
      {"null", "orvel://localhost/", false},  // a sandboxed document, even on our URL
      {"", "orvel://localhost/", false},
      {"orvel://localhost/", "orvel://localhost/", false},  // an origin has no path
      {"orvel://localhost.evil", "orvel://localhost/", false},
      {"orvel://localhost", "about:blank", false},
      {"orvel://localhost", "https://example.org/", false},
  };
  for (const Sender& c : senders) {
    EXPECT_EQ(sent_by_own_page(c.origin, c.shown), c.ours) << c.origin << " " << c.shown;
  }

  // Everything after the authority is kept, query and fragment included; a bare host gives "",
  // which resolve_embedded maps to "/index.html" above.
  EXPECT_EQ(uri_path("orvel://localhost/editor/sql?x#y"), "/editor/sql?x#y");
  EXPECT_EQ(uri_path("orvel://localhost"), "");
  EXPECT_EQ(uri_path("orvel://localhost?q"), "?q");
}

TEST(ShellServe, PageUrisStayOnOurOrigin) {
  struct Case {
    const char* url;
    const char* uri;  // nullptr: refused
  } cases[] = {
      {"index.html", "orvel://localhost/"},
      {"/index.html", "orvel://localhost/"},
      {"/editor/sql", "orvel://localhost/editor/sql"},
      {"editor/sql", "orvel://localhost/editor/sql"},
      {"", "orvel://localhost/"},
      {"orvel://localhost/editor/sql", "orvel://localhost/editor/sql"},
      {"https://example.com/", nullptr},
      {"//example.com/x", nullptr},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"orvel://elsewhere/", nullptr},
  };
  for (const Case& c : cases) {
    auto r = page_uri(c.url);
    if (c.uri == nullptr) {
      EXPECT_FALSE(r.ok()) << c.url;
    } else {
      // ASSERT_TRUE stops before value() is read from a failed result and prints its error.
      ASSERT_TRUE(r.ok()) << c.url << ": " << r.error();
      EXPECT_EQ(r.value(), c.uri);
    }
  }
}

TEST(ShellServe, DecompressesEntries) {
  std::string original(100000, 'x');
  // Every seventh byte becomes i % 251, so the input is not one repeated byte: i = 0 gives 0, i =
  // 7 gives 7, i = 252 gives 1.
  for (std::size_t i = 0; i < original.size(); i += 7) original[i] = static_cast<char>(i % 251);
  std::string packed(BrotliEncoderMaxCompressedSize(original.size()), '\0');
  // size goes in as the buffer's capacity and comes back as the compressed length.
  std::size_t size = packed.size();
  ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, original.size(),
                                    reinterpret_cast<const uint8_t*>(original.data()), &size,
                                    reinterpret_cast<uint8_t*>(packed.data())));
  // f points into packed, so packed must outlive every use of f.
  EmbeddedFile f{"/big.bin", reinterpret_cast<const unsigned char*>(packed.data()), size};
  auto out = decompress_embedded(f);
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_EQ(out.value(), original);

  // Half the stream is a cut-off input, and decompression must report it as an error.
  EmbeddedFile truncated{"/big.bin", f.compressed, size / 2};
  EXPECT_FALSE(decompress_embedded(truncated).ok());
}

}  // namespace
}  // namespace orvel
