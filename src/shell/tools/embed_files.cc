// orvel-embed: compresses every file of the built page with Brotli and writes the program's
// embedded file table.
//
//   orvel-embed DIST_DIR ICON_RGBA OUT_CC OUT_BLOB
//
// OUT_BLOB holds the compressed files one after another; OUT_CC includes it (and the icon's
// pixels) with the assembler's .incbin, and defines the sorted table and the script hash list.
// Embedding through .incbin keeps the generated source small whatever the page weighs.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

namespace fs = std::filesystem;

namespace {

// SHA-256 (FIPS 180-4).
std::array<uint8_t, 32> sha256(const std::string& data) {
  static const uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string msg = data;
  uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
  msg += static_cast<char>(0x80);
  while (msg.size() % 64 != 56) msg += '\0';
  for (int i = 7; i >= 0; --i) msg += static_cast<char>((bits >> (i * 8)) & 0xff);
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t off = 0; off < msg.size(); off += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(msg.data() + off + i * 4);
      w[i] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    for (int i = 16; i < 64; ++i) {
      uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      uint32_t ch = (e & f) ^ (~e & g);
      uint32_t t1 = hh + s1 + ch + k[i] + w[i];
      uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      uint32_t t2 = s0 + maj;
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  std::array<uint8_t, 32> out;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) out[i * 4 + j] = static_cast<uint8_t>(h[i] >> (24 - j * 8));
  }
  return out;
}

std::string base64(const uint8_t* p, std::size_t n) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < n; i += 3) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (i + 1 < n) v |= uint32_t{p[i + 1]} << 8;
    if (i + 2 < n) v |= p[i + 2];
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < n ? abc[(v >> 6) & 63] : '=';
    out += i + 2 < n ? abc[v & 63] : '=';
  }
  return out;
}

// A C++ string literal for any bytes.
std::string cxx_literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7f || c == '?') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool read_file(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: orvel-embed DIST_DIR ICON_RGBA OUT_CC OUT_BLOB\n";
    return 2;
  }
  fs::path dist = argv[1];
  fs::path icon = fs::absolute(argv[2]);
  fs::path out_cc = argv[3];
  fs::path out_blob = fs::absolute(argv[4]);
  for (const fs::path& p : {icon, out_blob}) {
    if (p.string().find_first_of("\"\\\n") != std::string::npos) {
      std::cerr << "orvel-embed: the path " << p << " cannot be embedded (quote or backslash)\n";
      return 1;
    }
  }
  if (!fs::is_directory(dist) || !fs::exists(dist / "index.html")) {
    std::cerr << "orvel-embed: " << dist << " holds no built page (index.html is missing)\n";
    return 1;
  }

  struct Entry {
    std::string key;
    std::size_t offset, size;
  };
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    files.emplace_back("/" + fs::relative(e.path(), dist).generic_string(), e.path());
  }
  std::sort(files.begin(), files.end());

  std::string blob;
  std::vector<Entry> entries;
  std::vector<std::string> hashes;
  for (const auto& [key, path] : files) {
    std::string data;
    if (!read_file(path, data)) {
      std::cerr << "orvel-embed: cannot read " << path << "\n";
      return 1;
    }
    std::size_t bound = BrotliEncoderMaxCompressedSize(data.size());
    std::string packed(bound ? bound : 16, '\0');
    std::size_t packed_size = packed.size();
    if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                               reinterpret_cast<const uint8_t*>(data.data()), &packed_size,
                               reinterpret_cast<uint8_t*>(packed.data()))) {
      std::cerr << "orvel-embed: cannot compress " << path << "\n";
      return 1;
    }
    entries.push_back({key, blob.size(), packed_size});
    blob.append(packed.data(), packed_size);
    if (key.size() > 3 && key.compare(key.size() - 3, 3, ".js") == 0) {
      auto digest = sha256(data);
      hashes.push_back("'sha256-" + base64(digest.data(), digest.size()) + "'");
    }
  }

  {
    std::ofstream b(out_blob, std::ios::binary);
    b.write(blob.data(), static_cast<std::streamsize>(blob.size()));
    if (!b) {
      std::cerr << "orvel-embed: cannot write " << out_blob << "\n";
      return 1;
    }
  }

  std::ostringstream cc;
  cc << "// Generated by orvel-embed from the built page; do not edit.\n"
     << "#include \"shell/embedded_files.h\"\n\n"
     << "asm(\".section .rodata\\n\"\n"
     << "    \".balign 16\\n\"\n"
     << "    \".global orvel_embedded_blob\\n\"\n"
     << "    \".type orvel_embedded_blob, @object\\n\"\n"
     << "    \"orvel_embedded_blob:\\n\"\n"
     << "    \".incbin \\\"" << out_blob.string() << "\\\"\\n\"\n"
     << "    \".byte 0\\n\"\n"
     << "    \".balign 16\\n\"\n"
     << "    \".global orvel_default_icon_rgba\\n\"\n"
     << "    \".type orvel_default_icon_rgba, @object\\n\"\n"
     << "    \"orvel_default_icon_rgba:\\n\"\n"
     << "    \".incbin \\\"" << icon.string() << "\\\"\\n\"\n"
     << "    \".global orvel_default_icon_rgba_end\\n\"\n"
     << "    \"orvel_default_icon_rgba_end:\\n\"\n"
     << "    \".byte 0\\n\"\n"
     << "    \".previous\\n\");\n\n"
     << "extern \"C\" const unsigned char orvel_embedded_blob[];\n\n"
     << "namespace orvel {\nnamespace {\n\n"
     << "const EmbeddedFile kFiles[] = {\n";
  for (const Entry& e : entries) {
    cc << "    {" << cxx_literal(e.key) << ", orvel_embedded_blob + " << e.offset << ", " << e.size
       << "},\n";
  }
  cc << "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
  for (const std::string& h : hashes) cc << "    " << cxx_literal(h) << ",\n";
  if (hashes.empty()) cc << "    \"\",\n";
  cc << "};\n\n}  // namespace\n\n"
     << "EmbeddedTable program_embedded_files() { return kFiles; }\n"
     << "std::span<const std::string_view> program_script_hashes() {\n"
     << "  return std::span<const std::string_view>(kScriptHashes, " << hashes.size() << ");\n}\n\n"
     << "}  // namespace orvel\n";

  // Rewrite the source only when it changes, so an unchanged page costs no recompile.
  std::string text = cc.str(), old;
  if (!read_file(out_cc, old) || old != text) {
    std::ofstream o(out_cc, std::ios::binary);
    o << text;
    if (!o) {
      std::cerr << "orvel-embed: cannot write " << out_cc << "\n";
      return 1;
    }
  }
  std::cout << "orvel-embed: " << entries.size() << " files, " << hashes.size()
            << " script hashes, " << blob.size() << " bytes compressed\n";
  return 0;
}
