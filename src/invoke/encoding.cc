#include "invoke/encoding.h"

namespace orvel {

// Provisional: UTF-8 only, until the standard's decoders and encoders are built.
void decode_append(std::string_view bytes, TextEncoding, std::string& out) { out.append(bytes); }

void decode_sniffing_bom(std::string_view bytes, TextEncoding fallback, std::string& out) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  decode_append(bytes, fallback, out);
}

void encode_append(std::string_view text, TextEncoding, std::string& out) { out.append(text); }

}  // namespace orvel
