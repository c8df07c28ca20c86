// Semantic versions (MAJOR.MINOR.PATCH, optional "-pre-release" and "+build").
//
// Pure functions; thread-safe.
#ifndef ORVEL_SHELL_SEMVER_H_
#define ORVEL_SHELL_SEMVER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvel {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // without the leading "-"; empty when there is none
  std::string build;  // without the leading "+"; empty when there is none
};

// Fails, naming the text, when `text` is not a semantic version (leading zeros in a number,
// empty or ill-formed identifiers, missing parts).
Result<SemVer> parse_semver(std::string_view text);

// The canonical text: "0.6.1", "1.0.0-rc.1+sha.5".
std::string semver_text(const SemVer& v);

}  // namespace orvel

#endif  // ORVEL_SHELL_SEMVER_H_
