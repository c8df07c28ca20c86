// Serving the page's files to the web views from the program's own origin.
//
// The program's pages live at orvel://localhost/...; a page from anywhere else is no page of
// ours and gets neither the application's commands nor the shell's.
//
// Thread-safety: pure functions over immutable tables.
#ifndef ORVEL_SHELL_SERVE_H_
#define ORVEL_SHELL_SERVE_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "shell/embedded_files.h"

namespace orvel {

inline constexpr std::string_view kScheme = "orvel";
inline constexpr std::string_view kOrigin = "orvel://localhost";

// Whether `uri` is a page of the program's own origin (scheme and host exactly ours).
bool is_embedded_origin(std::string_view uri);

// Whether a message comes from one of our pages: the document that posted it has exactly our
// origin (`sender_origin` as the document reports it, "null" for an opaque one such as a
// sandboxed frame's), and the window shows a page of ours (`shown_uri`: the two differ while a
// navigation is under way).
bool sent_by_own_page(std::string_view sender_origin, std::string_view shown_uri);

// The path part of a URI of any scheme ("orvel://localhost/a/b?x" gives "/a/b?x"); the query and
// fragment stay on. A URI without authority gives what follows the scheme's ":".
std::string_view uri_path(std::string_view uri);

// Decodes "%XX" escapes (malformed ones stay as they are); bytes that do not form UTF-8 become
// U+FFFD, each maximal ill-formed subsequence one replacement.
std::string percent_decode_lossy(std::string_view text);

// The key that answers a request for `path` (a URI path, query and fragment included):
// cut at the first "?" or "#", one trailing "/" removed, percent-decoded, then "/" + path,
// path + ".html", path + "/index.html", and at last "/index.html"; the first key present wins.
// nullptr only when the table lacks "/index.html" too.
const EmbeddedFile* resolve_embedded(EmbeddedTable table, std::string_view path);

// The content type by the key's extension, e.g. "text/javascript" for ".js".
std::string_view content_type_for(std::string_view key);

// What the program's scheme answers to one request of a web view.
struct EmbeddedAnswer {
  std::string body;  // the file's bytes, decompressed
  std::string_view content_type;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The answer to the web view's request for `uri`: the file that resolve_embedded picks for its
// path, with the content-security `policy` (page_policy.h) as a header of every answer. Fails for
// a URI of any other origin and for a file that does not decompress.
Result<EmbeddedAnswer> answer_request(EmbeddedTable table, std::string_view uri,
                                      std::string_view policy);

// The URI a window loads for a configured or requested page URL: a path ("/editor/sql",
// "index.html") on our origin; our own absolute URIs stay. The entry file is loaded as the root,
// so the router sees "/". Fails for any other origin.
Result<std::string> page_uri(std::string_view url);

}  // namespace orvel

#endif  // ORVEL_SHELL_SERVE_H_
