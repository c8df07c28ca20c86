// The policy every answer of the program's scheme carries: what it lets a page load and run,
// and that it rides on every answer, the pages of both windows included.
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/embedded_files.h"
#include "shell/page_policy.h"
#include "shell/serve.h"

namespace orvel {
namespace {

using Directives = std::map<std::string, std::vector<std::string>>;

Directives parse_policy(const std::string& policy) {
  Directives out;
  std::stringstream all(policy);
  std::string part;
  while (std::getline(all, part, ';')) {
    std::stringstream words(part);
    std::string name, source;
    if (!(words >> name)) continue;
    EXPECT_EQ(out.count(name), 0u) << "directive given twice: " << name;
    auto& sources = out[name];
    while (words >> source) sources.push_back(source);
  }
  return out;
}

const std::string_view kHashes[] = {"'sha256-AAAA'", "'sha256-BBBB'"};

TEST(ShellPagePolicy, AllowsOnlyTheProgramsOwnFiles) {
  Directives d = parse_policy(content_security_policy(kHashes));
  ASSERT_EQ(d["default-src"], std::vector<std::string>{"'none'"});
  // Beyond the program's own origin, each kind may have only what the page is known to need.
  const std::map<std::string, std::set<std::string>> extra = {
      {"script-src", {"'sha256-AAAA'", "'sha256-BBBB'"}},
      {"style-src", {"'unsafe-inline'"}},
      {"img-src", {"data:"}},
  };
  for (const auto& [name, sources] : d) {
    if (name == "default-src" || name == "base-uri" || name == "form-action" ||
        name == "frame-ancestors") {
      EXPECT_EQ(sources, std::vector<std::string>{"'none'"}) << name;
      continue;
    }
    ASSERT_TRUE(name.ends_with("-src")) << "unexpected directive " << name;
    auto allowed = extra.count(name) ? extra.at(name) : std::set<std::string>{};
    for (const std::string& s : sources) {
      EXPECT_TRUE(s == "'self'" || s == "'none'" || allowed.count(s)) << name << " allows " << s;
    }
  }
  EXPECT_EQ(d["script-src"].front(), "'self'");
  EXPECT_EQ(d["script-src"].size(), 3u);
  // Connections, frames, plugins and media fall back to default-src 'none'.
  for (const char* name : {"connect-src", "frame-src", "child-src", "object-src", "media-src"}) {
    EXPECT_EQ(d.count(name), 0u) << name;
  }
  for (const char* name : {"base-uri", "form-action", "frame-ancestors"}) {
    EXPECT_EQ(d.count(name), 1u) << name << " has no fallback and must be given";
  }
}

TEST(ShellPagePolicy, WithoutHashesScriptsStillComeFromOurFilesOnly) {
  Directives d = parse_policy(content_security_policy({}));
  EXPECT_EQ(d["script-src"], std::vector<std::string>{"'self'"});
}

std::string brotli(const std::string& text) {
  std::string packed(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = packed.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(packed.data())));
  packed.resize(size);
  return packed;
}

TEST(ShellPagePolicy, RidesOnEveryAnswer) {
  const std::string page = brotli("<!doctype html><div id=root></div>");
  const std::string script = brotli("console.log(1)");
  const EmbeddedFile table[] = {
      {"/assets/editor.worker-1.js", reinterpret_cast<const unsigned char*>(script.data()),
       script.size()},
      {"/index.html", reinterpret_cast<const unsigned char*>(page.data()), page.size()},
  };
  const std::string policy = content_security_policy(kHashes);
  struct Case {
    const char* uri;
    const char* body;
    const char* type;
  } cases[] = {
      {"orvel://localhost/", "<!doctype html><div id=root></div>", "text/html"},
      {"orvel://localhost/editor/sql", "<!doctype html><div id=root></div>", "text/html"},
      {"orvel://localhost/assets/editor.worker-1.js?worker", "console.log(1)", "text/javascript"},
  };
  for (const Case& c : cases) {
    auto answer = answer_request(table, c.uri, policy);
    ASSERT_TRUE(answer.ok()) << c.uri << ": " << answer.error();
    EXPECT_EQ(answer->body, c.body) << c.uri;
    EXPECT_EQ(answer->content_type, c.type) << c.uri;
    ASSERT_EQ(answer->headers.size(), 1u) << c.uri;
    EXPECT_EQ(answer->headers[0].first, "Content-Security-Policy");
    EXPECT_EQ(answer->headers[0].second, policy);
  }
  EXPECT_FALSE(answer_request(table, "https://localhost/", policy).ok());
  const EmbeddedFile broken[] = {
      {"/index.html", reinterpret_cast<const unsigned char*>(page.data()), page.size() / 2}};
  EXPECT_FALSE(answer_request(broken, "orvel://localhost/", policy).ok());
}

}  // namespace
}  // namespace orvel
