// The decoders and encoders against the vectors that the reference implementation wrote
// (tests/encoding_reference.js): every one- and two-byte input of each decoder, the three-byte
// forms around the leads, random strings, and every code point of the encoders.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "invoke/encoding.h"

namespace {

using orvel::TextEncoding;

struct Vector {
  std::string input;
  std::string expected;
};

std::string from_hex(const std::string& hex) {
  std::string out;
  if (hex == "-") return out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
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

// "decode utf8" and the like, to their vectors; read once for all the tests.
const std::map<std::string, std::vector<Vector>>& vectors() {
  static const auto* all = [] {
    auto* groups = new std::map<std::string, std::vector<Vector>>;
    std::ifstream in(ORVEL_ENCODING_VECTORS);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string op, enc, input, expected;
      fields >> op >> enc >> input >> expected;
      (*groups)[op + " " + enc].push_back({from_hex(input), from_hex(expected)});
    }
    return groups;
  }();
  return *all;
}

struct Group {
  const char* key;
  TextEncoding enc;
  bool decode;
};

void PrintTo(const Group& g, std::ostream* os) { *os << g.key; }

class ReferenceVectors : public testing::TestWithParam<Group> {};

TEST_P(ReferenceVectors, MatchTheReference) {
  const Group& g = GetParam();
  auto it = vectors().find(g.key);
  ASSERT_NE(it, vectors().end()) << "no vectors for " << g.key << " in " << ORVEL_ENCODING_VECTORS;
  std::size_t failures = 0;
  std::string out;
  for (const Vector& v : it->second) {
    out = "prefix";  // output is appended, never replaced
    if (g.decode) {
      orvel::decode_append(v.input, g.enc, out);
    } else {
      orvel::encode_append(v.input, g.enc, out);
    }
    bool ok = out == "prefix" + v.expected;
    if (g.enc == TextEncoding::kUtf8 && g.decode) {
      ok = ok && orvel::is_valid_utf8(v.input) == (v.input == v.expected);
    }
    if (!ok && ++failures <= 20) {
      ADD_FAILURE() << g.key << " of " << to_hex(v.input) << ": got " << to_hex(out.substr(6))
                    << ", want " << to_hex(v.expected);
    }
  }
  EXPECT_EQ(failures, 0u) << "of " << it->second.size() << " vectors";
}

INSTANTIATE_TEST_SUITE_P(Encodings, ReferenceVectors,
                         testing::Values(Group{"decode utf8", TextEncoding::kUtf8, true},
                                         Group{"decode utf16le", TextEncoding::kUtf16Le, true},
                                         Group{"decode utf16be", TextEncoding::kUtf16Be, true},
                                         Group{"decode shift_jis", TextEncoding::kShiftJis, true},
                                         Group{"decode euc_jp", TextEncoding::kEucJp, true},
                                         Group{"encode shift_jis", TextEncoding::kShiftJis, false},
                                         Group{"encode euc_jp", TextEncoding::kEucJp, false}),
                         [](const testing::TestParamInfo<Group>& info) {
                           std::string name = info.param.key;
                           for (char& c : name) {
                             if (c == ' ') c = '_';
                           }
                           return name;
                         });

}  // namespace
