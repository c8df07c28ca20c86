/*
 * Parses and prints semantic versions. parse_semver peels the text from the right: first the build
 * after the first '+', then the pre-release after the first '-' of what remains, then exactly
 * three dot-separated numbers. Each piece is checked by the helpers below, and any failure gives
 * the same error naming the whole text. semver_text joins the fields again, adding "-" and "+"
 * only for non-empty parts.
 */
#include "shell/semver.h"

#include <cctype>
#include <limits>

namespace orvel {
namespace {

bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-'; }

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

bool parse_number(std::string_view s, std::uint64_t& out) {
  // Rejects empty text and leading zeros: "0" passes, "01" fails.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // v * 10 + d fits in 64 bits exactly when v <= (max - d) / 10, so a number too large fails
    // instead of wrapping.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
    v = v * 10 + d;
  }
  out = v;
  return true;
}

// Dot-separated identifiers; numeric pre-release identifiers may not have leading zeros.
bool valid_identifiers(std::string_view s, bool numeric_rule) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    // A count of npos takes the rest of the text, which gives the last identifier.
    std::string_view part = s.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_ident_char(c)) return false;
    }
    // The leading-zero rule touches only all-digit identifiers: "rc.01" fails, while "0a" passes.
    if (numeric_rule && all_digits(part) && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  auto fail = [&] { return error("invalid semantic version: \"" + std::string(text) + "\""); };
  std::string_view rest = text;
  SemVer v;
  // Because '+' is cut off first, a '-' inside the build ("1.0.0+a-b") stays in the build.
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (!valid_identifiers(build, false)) return fail();
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    std::string_view pre = rest.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return fail();
    v.pre = std::string(pre);
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return fail();
    if (!parse_number(rest.substr(0, dot), *parts[i])) return fail();
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  return v;
}

std::string semver_text(const SemVer& v) {
  std::string s =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) s += "-" + v.pre;
  if (!v.build.empty()) s += "+" + v.build;
  return s;
}

}  // namespace orvel
