// The Content-Security-Policy that the program's scheme sends with every answer.
//
// Whatever reaches a page (a CSV cell, a header, a file name) must not be able to run script,
// load anything from another origin or send anything anywhere, even if some library writes it
// into the document as markup. The policy allows the program's own files only; see
// content_security_policy for each source it grants beyond that and why.
//
// Thread-safety: pure functions.
#ifndef ORVEL_SHELL_PAGE_POLICY_H_
#define ORVEL_SHELL_PAGE_POLICY_H_

#include <span>
#include <string>
#include <string_view>

namespace orvel {

inline constexpr std::string_view kPolicyHeader = "Content-Security-Policy";

// The policy text: every fetch kind from the program's own origin only, the script hash list
// ("'sha256-...'" for each of the page's script files) added to the script sources.
std::string content_security_policy(std::span<const std::string_view> script_hashes);

}  // namespace orvel

#endif  // ORVEL_SHELL_PAGE_POLICY_H_
