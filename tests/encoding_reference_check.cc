// The decoders and encoders against the vectors that the reference implementation wrote
// (tests/encoding_reference.js): every one- and two-byte input of each decoder, the three-byte
// forms around the leads, random strings, and every code point of the encoders.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "invoke/encoding.h"

namespace {

using orvel::TextEncoding;

// One reference case, with both sides decoded from hex.
struct Vector {
  std::string input;
  std::string expected;
};

// Handles lowercase hex digits only, as to_hex writes them.
int hex_digit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

std::string from_hex(const std::string& hex) {
  std::string out;
  // "-" stands for no bytes, the form to_hex writes for an empty string.
  if (hex == "-") return out;
  // A trailing odd digit is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(hex_digit(hex[i]) << 4 | hex_digit(hex[i + 1])));
  }
  return out;
}

std::string to_hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

// Reads whitespace-separated hex pairs until the first read fails; a missing file yields no
// vectors.
std::vector<Vector> read_vectors(const std::string& path) {
  std::vector<Vector> vectors;
  std::ifstream in(path);
  std::string input, expected;
  while (in >> input >> expected) vectors.push_back({from_hex(input), from_hex(expected)});
  return vectors;
}

// One vector file: its name, the encoding, and whether it tests decoding or encoding.
struct Group {
  const char* key;
  TextEncoding enc;
  bool decode;
};

// Prints the key in test output in place of the raw struct bytes.
void PrintTo(const Group& g, std::ostream* os) { *os << g.key; }

class ReferenceVectors : public testing::TestWithParam<Group> {};

TEST_P(ReferenceVectors, MatchTheReference) {
  const Group& g = GetParam();
  const std::string path = std::string(ORVEL_ENCODING_VECTORS) + "/" + g.key + ".txt";
  const std::vector<Vector> vectors = read_vectors(path);
  // Without this, a missing or empty vector file would pass vacuously.
  ASSERT_FALSE(vectors.empty()) << "no vectors in " << path;
  std::size_t failures = 0;
  std::string out;
  for (const Vector& v : vectors) {
    // A text already in out shows that both calls append to it and do not replace it.
    out = "prefix";  // output is appended, never replaced
    if (g.decode) {
      orvel::decode_append(v.input, g.enc, out);
    } else {
      orvel::encode_append(v.input, g.enc, out);
    }
    bool ok = out == "prefix" + v.expected;
    if (g.enc == TextEncoding::kUtf8 && g.decode) {
      // For UTF-8, the input must count as valid exactly when decoding leaves it unchanged.
      ok = ok && orvel::is_valid_utf8(v.input) == (v.input == v.expected);
    }
    // Only the first 20 failures are reported; the count covers all of them.
    if (!ok && ++failures <= 20) {
      // substr(6) strips the six bytes of "prefix".
      ADD_FAILURE() << g.key << " of " << to_hex(v.input) << ": got " << to_hex(out.substr(6))
                    << ", want " << to_hex(v.expected);
    }
  }
  EXPECT_EQ(failures, 0u) << "of " << vectors.size() << " vectors";
}

INSTANTIATE_TEST_SUITE_P(Encodings, ReferenceVectors,
                         testing::Values(Group{"decode_utf8", TextEncoding::kUtf8, true},
                                         Group{"decode_utf16le", TextEncoding::kUtf16Le, true},
                                         Group{"decode_utf16be", TextEncoding::kUtf16Be, true},
                                         Group{"decode_shift_jis", TextEncoding::kShiftJis, true},
                                         Group{"decode_euc_jp", TextEncoding::kEucJp, true},
                                         Group{"encode_shift_jis", TextEncoding::kShiftJis, false},
                                         Group{"encode_euc_jp", TextEncoding::kEucJp, false}),
                         [](const testing::TestParamInfo<Group>& info) {
                           // Each instantiation is named by its key, such as decode_utf8.
                           return std::string(info.param.key);
                         });

}  // namespace
