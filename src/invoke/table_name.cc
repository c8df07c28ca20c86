/*
 * Builds random sheet table names from a generator kept per thread.
 */
#include "invoke/table_name.h"

#include <array>
#include <random>

namespace orvel {

std::string new_table_name() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator = [] {
    std::random_device os;  // getrandom(2)
    std::array<std::uint32_t, 8> seed;
    for (auto& s : seed) s = os();
    std::seed_seq seq(seed.begin(), seed.end());
    return std::mt19937_64(seq);
  }();
  // The range 0..61 covers all 62 letters and digits, so the 8 draws after "T" give 62^8 possible
  // names.
  std::uniform_int_distribution<int> pick(0, 61);
  std::string name = "T";
  for (int i = 0; i < 8; ++i) name.push_back(kAlphabet[pick(generator)]);
  return name;
}

}  // namespace orvel
