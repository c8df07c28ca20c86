// draw-icon: draws the default window icon, a sheet of paper with a folded corner, a green
// band with the letters CSV and a small table below it, on a transparent background.
//
//   draw-icon OUT.rgba [OUT.png]
//
// OUT.rgba: 256 x 256 pixels, RGBA, rows from the top (262,144 bytes), compiled into the
// program. OUT.png: the same picture as a PNG (icons/icon.png is made this way).
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 256;

struct Rgba {
  uint8_t r, g, b, a;
};

struct Canvas {
  std::vector<Rgba> px = std::vector<Rgba>(kSide * kSide, Rgba{0, 0, 0, 0});
  void fill(int x0, int y0, int x1, int y1, Rgba c) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (x >= 0 && y >= 0 && x < kSide && y < kSide) px[y * kSide + x] = c;
      }
    }
  }
};

// 5 x 7 glyphs, one row a byte, bit 4 the leftmost column.
constexpr std::array<uint8_t, 7> kGlyphC = {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E};
constexpr std::array<uint8_t, 7> kGlyphS = {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E};
constexpr std::array<uint8_t, 7> kGlyphV = {0x11, 0x11, 0x11, 0x11, 0x0A, 0x0A, 0x04};

void glyph(Canvas& c, const std::array<uint8_t, 7>& g, int x0, int y0, int scale, Rgba color) {
  for (int row = 0; row < 7; ++row) {
    for (int col = 0; col < 5; ++col) {
      if (g[row] & (0x10 >> col)) {
        c.fill(x0 + col * scale, y0 + row * scale, x0 + (col + 1) * scale, y0 + (row + 1) * scale,
               color);
      }
    }
  }
}

Canvas draw() {
  const Rgba paper{255, 255, 255, 255}, edge{96, 104, 112, 255}, fold{214, 219, 224, 255};
  const Rgba green{33, 140, 72, 255}, white{255, 255, 255, 255}, grid{150, 160, 170, 255};
  const Rgba head{205, 232, 214, 255};
  Canvas c;
  const int left = 40, right = 216, top = 12, bottom = 244, corner = 52;
  // The paper with its border; the folded corner is cut off along the diagonal.
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      int dx = x - (right - corner), dy = y - top;
      if (dx > dy) continue;  // beyond the fold
      bool border = x < left + 4 || x >= right - 4 || y < top + 4 || y >= bottom - 4 ||
                    (dx >= 0 && dx > dy - 5);
      c.px[y * kSide + x] = border ? edge : paper;
    }
  }
  // The folded-over flap.
  for (int y = top; y < top + corner; ++y) {
    for (int x = right - corner; x < right; ++x) {
      int dx = x - (right - corner), dy = y - top;
      if (dx <= dy) {
        bool border = x >= right - 4 || y >= top + corner - 4 || dx > dy - 4 || dx < 4;
        c.px[y * kSide + x] = border ? edge : fold;
      }
    }
  }
  // The green band with CSV, reaching past the paper's left edge.
  c.fill(20, 84, 200, 146, green);
  const int scale = 7, gw = 5 * scale, gap = 10;
  int x = 20 + (180 - (3 * gw + 2 * gap)) / 2, y = 84 + (62 - 7 * scale) / 2;
  glyph(c, kGlyphC, x, y, scale, white);
  glyph(c, kGlyphS, x + gw + gap, y, scale, white);
  glyph(c, kGlyphV, x + 2 * (gw + gap), y, scale, white);
  // The small table: a header row and three rows of three columns.
  const int tl = 68, tr = 188, tt = 164, tb = 228;
  c.fill(tl, tt, tr, tt + 16, head);
  for (int i = 0; i <= 4; ++i) c.fill(tl, tt + i * 16 - 1, tr, tt + i * 16 + 2, grid);
  for (int i = 0; i <= 3; ++i) c.fill(tl + i * 40 - 1, tt, tl + i * 40 + 2, tb + 1, grid);
  return c;
}

uint32_t crc32(const uint8_t* p, std::size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (i * 8)) & 0xff);
}

void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

// A PNG with the image data in stored (uncompressed) deflate blocks: no library needed.
std::string encode_png(const Canvas& c) {
  std::string raw;
  for (int y = 0; y < kSide; ++y) {
    raw += '\0';  // filter: none
    raw.append(reinterpret_cast<const char*>(&c.px[y * kSide]), kSide * 4);
  }
  std::string z = "\x78\x01";
  for (std::size_t off = 0; off < raw.size(); off += 65535) {
    std::size_t n = std::min<std::size_t>(65535, raw.size() - off);
    z += static_cast<char>(off + n == raw.size() ? 1 : 0);
    z += static_cast<char>(n & 0xff);
    z += static_cast<char>(n >> 8);
    z += static_cast<char>(~n & 0xff);
    z += static_cast<char>((~n >> 8) & 0xff);
    z.append(raw, off, n);
  }
  uint32_t a = 1, b = 0;
  for (unsigned char ch : raw) {
    a = (a + ch) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, kSide);
  put32(ihdr, kSide);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

bool write(const char* path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: draw-icon OUT.rgba [OUT.png]\n");
    return 2;
  }
  Canvas c = draw();
  std::string rgba(reinterpret_cast<const char*>(c.px.data()), c.px.size() * 4);
  if (!write(argv[1], rgba) || (argc == 3 && !write(argv[2], encode_png(c)))) {
    std::fprintf(stderr, "draw-icon: cannot write its output\n");
    return 1;
  }
  return 0;
}
