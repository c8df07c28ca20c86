#include "shell/page_policy.h"

namespace orvel {

std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  std::string scripts = "script-src 'self'";
  for (std::string_view h : script_hashes) {
    scripts += ' ';
    scripts += h;
  }
  // Whatever is not named below is refused: connections of every kind (the page talks to the
  // program over the web view's message handler, which is none), frames, objects, media, forms.
  std::string policy = "default-src 'none'; ";
  policy += scripts;
  policy +=
      "; "
      // Monaco writes its themes and the editor's decorations into <style> elements it creates
      // at run time; without 'unsafe-inline' those stay empty and the console's editor is bare.
      // A style can fetch nothing past the img-src and font-src below.
      "style-src 'self' 'unsafe-inline'; "
      // Bootstrap's style sheet draws its switches, checkboxes, select arrows and close buttons
      // as data: pictures; such a picture is part of the style sheet and reaches no server.
      "img-src 'self' data:; "
      "font-src 'self'; "
      // Monaco's editor worker, a file of the page.
      "worker-src 'self'; "
      "base-uri 'none'; "
      "form-action 'none'; "
      "frame-ancestors 'none'";
  return policy;
}

}  // namespace orvel
