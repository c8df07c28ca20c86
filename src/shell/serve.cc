/*
 * Maps web-view requests and page URLs onto the program's origin and its embedded file table.
 * answer_request checks the origin with is_embedded_origin, takes the path with uri_path, and lets
 * resolve_embedded pick a file, which decodes the path and falls back to the index page. The file
 * is then decompressed and labelled with content_type_for and the policy header. page_uri turns
 * configured paths into URIs of the same origin, and sent_by_own_page gates messages on that
 * origin.
 */
#include "shell/serve.h"

#include <array>

#include "base/utf8_text.h"
#include "shell/page_policy.h"

namespace orvel {
namespace {

constexpr std::string_view kIndexKey = "/index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

bool is_embedded_origin(std::string_view uri) {
  if (uri.substr(0, kOrigin.size()) != kOrigin) return false;
  if (uri.size() == kOrigin.size()) return true;
  char next = uri[kOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

bool sent_by_own_page(std::string_view sender_origin, std::string_view shown_uri) {
  return sender_origin == kOrigin && is_embedded_origin(shown_uri);
}

std::string_view uri_path(std::string_view uri) {
  std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos) return uri;
  std::string_view rest = uri.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return rest;
  rest.remove_prefix(2);
  std::size_t end = rest.find_first_of("/?#");
  if (end == std::string_view::npos) return {};
  return rest.substr(end);
}

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both hex digits inside the text. A '%' without two hex digits is copied as
    // it is, and decoding goes on at the next character.
    if (text[i] == '%' && i + 2 < text.size()) {
      int h = hex_value(text[i + 1]), l = hex_value(text[i + 2]);
      if (h >= 0 && l >= 0) {
        bytes += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  // Decoded escapes can form bytes that are not UTF-8, so the result is repaired only after all
  // escapes are decoded.
  return lossy_utf8(bytes);
}

const EmbeddedFile* resolve_embedded(EmbeddedTable table, std::string_view path) {
  std::size_t cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Decoding happens after the cut, so an escaped "%3F" ends up in the key as '?' and does not cut
  // the path.
  std::string decoded = percent_decode_lossy(path);
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    decoded.erase(0, 1);
  }
  // For "/docs/?x" the path becomes "docs", so the candidates are "/docs", "/docs.html" and
  // "/docs/index.html", followed by "/index.html".
  const std::string candidates[] = {"/" + decoded, "/" + decoded + ".html",
                                    "/" + decoded + "/index.html"};
  for (const std::string& key : candidates) {
    if (const EmbeddedFile* f = find_embedded(table, key)) return f;
  }
  return find_embedded(table, kIndexKey);
}

std::string_view content_type_for(std::string_view key) {
  struct Kind {
    std::string_view ext, type;
  };
  static constexpr std::array<Kind, 17> kKinds{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".ttf", "application/font-sfnt"},
      {".otf", "application/font-sfnt"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".ico", "image/x-icon"},
      {".jpg", "image/jpeg"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  std::size_t slash = key.rfind('/');
  std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  // The first extension that ends the last segment wins. "a.mjs" also ends with ".js" and gets the
  // same type, while "app.js.map" matches only ".map".
  for (const Kind& k : kKinds) {
    if (ends_with(name, k.ext)) return k.type;
  }
  return "application/octet-stream";
}

Result<EmbeddedAnswer> answer_request(EmbeddedTable table, std::string_view uri,
                                      std::string_view policy) {
  // The origin is checked before any lookup, so no other origin reaches the table.
  if (!is_embedded_origin(uri)) return error("no such page");
  const EmbeddedFile* file = resolve_embedded(table, uri_path(uri));
  if (file == nullptr) return error("no such page");
  auto bytes = decompress_embedded(*file);
  if (!bytes) return std::move(bytes).take_error();
  EmbeddedAnswer answer{std::move(bytes).value(), content_type_for(file->key), {}};
  answer.headers.emplace_back(kPolicyHeader, policy);
  return answer;
}

Result<std::string> page_uri(std::string_view url) {
  if (is_embedded_origin(url)) return std::string(url);
  // Rejects URLs with a scheme, scheme-relative URLs and any ':' before the first '/', '?' or '#'.
  // "about:blank" and "data:x" fail, while "a/b:c" passes.
  if (url.find("://") != std::string_view::npos || url.substr(0, 2) == "//" ||
      url.find(':') < url.find_first_of("/?#")) {
    return error("only the program's own pages can be opened: " + std::string(url));
  }
  std::string path(url);
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  if (path == kIndexKey) path = "/";
  return std::string(kOrigin) + path;
}

}  // namespace orvel
