// The policy every answer of the program's scheme carries: what it lets a page load and run,
// and that it rides on every answer, the pages of both windows included.
#include <map>
#include <span>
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

// Every directive is compared whole: a policy that loses one (the fonts', the pictures') or
// gains a source fails here, not only in the page's log at run time. Without hashes, scripts
// still come from the program's own files only.
TEST(ShellPagePolicy, AllowsOnlyTheProgramsOwnFiles) {
  const struct {
    std::span<const std::string_view> hashes;
    std::vector<std::string> scripts;
  } cases[] = {
      {kHashes, {"'self'", "'sha256-AAAA'", "'sha256-BBBB'"}},
      {{}, {"'self'"}},
  };
  for (const auto& c : cases) {
    const Directives expected = {
        // Connections, frames, plugins and media fall back to this.
        {"default-src", {"'none'"}},
        {"script-src", c.scripts},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"img-src", {"'self'", "data:"}},
        {"font-src", {"'self'"}},
        {"worker-src", {"'self'"}},
        // These three have no fallback and must be given.
        {"base-uri", {"'none'"}},
        {"form-action", {"'none'"}},
        {"frame-ancestors", {"'none'"}},
    };
    EXPECT_EQ(parse_policy(content_security_policy(c.hashes)), expected)
        << c.hashes.size() << " hashes";
  }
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
