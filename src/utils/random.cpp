#include "utils/random.hpp"

#include <sys/random.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace stowbox::utils {
namespace {

void quarter_round(std::array<std::uint32_t, 16>& x, int a, int b, int c, int d) noexcept {
  x[a] += x[b], x[d] ^= x[a], x[d] = std::rotl(x[d], 16);
  x[c] += x[d], x[b] ^= x[c], x[b] = std::rotl(x[b], 12);
  x[a] += x[b], x[d] ^= x[a], x[d] = std::rotl(x[d], 8);
  x[c] += x[d], x[b] ^= x[c], x[b] = std::rotl(x[b], 7);
}

std::uint32_t load_little_endian(const std::uint8_t* bytes) noexcept {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// 32 bytes from getrandom(2). It blocks only until the kernel's pool is
// first initialised, early in boot.
std::array<std::uint8_t, 32> operating_system_seed() {
  std::array<std::uint8_t, 32> seed{};
  std::size_t filled = 0;
  while (filled < seed.size()) {
    const ssize_t got = ::getrandom(seed.data() + filled, seed.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      // Only a kernel without getrandom (before 3.17) gets here. Tokens from
      // a predictable generator would let anyone in, so stop instead.
      std::fprintf(stderr, "Error: no random source for tokens: %s\n", std::strerror(errno));
      std::abort();
    }
  }
  return seed;
}

}  // namespace

std::array<std::uint8_t, 64> chacha_block(const std::array<std::uint32_t, 16>& input, int rounds) noexcept {
  std::array<std::uint32_t, 16> x = input;
  // Each pass is a column round and a diagonal round.
  for (int round = 0; round < rounds; round += 2) {
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  std::array<std::uint8_t, 64> out{};
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint32_t word = x[i] + input[i];
    for (std::size_t byte = 0; byte < 4; ++byte) out[4 * i + byte] = static_cast<std::uint8_t>(word >> (8 * byte));
  }
  return out;
}

ChaCha12Generator::ChaCha12Generator(const std::array<std::uint8_t, 32>& seed) noexcept {
  // "expand 32-byte k"
  state_[0] = 0x61707865;
  state_[1] = 0x3320646e;
  state_[2] = 0x79622d32;
  state_[3] = 0x6b206574;
  for (std::size_t i = 0; i < 8; ++i) state_[4 + i] = load_little_endian(seed.data() + 4 * i);
  // Words 12 and 13 are the block counter, 14 and 15 the nonce: all zero.
}

void ChaCha12Generator::refill() noexcept {
  block_ = chacha_block(state_, 12);
  used_ = 0;
  // A 64-bit counter: 2^70 bytes before it would wrap.
  if (++state_[12] == 0) ++state_[13];
}

std::uint32_t ChaCha12Generator::next() noexcept {
  if (used_ + 4 > block_.size()) refill();
  const std::uint32_t word = load_little_endian(block_.data() + used_);
  used_ += 4;
  return word;
}

std::string create_random_string(std::string_view characters, std::size_t length) {
  if (length == 0) return {};
  // One generator per thread, so drawing needs no lock.
  thread_local ChaCha12Generator generator(operating_system_seed());

  std::string text;
  text.reserve(length);
  const auto bound = static_cast<std::uint32_t>(characters.size());
  for (std::size_t i = 0; i < length; ++i) {
    text.push_back(characters[uniform_index([] { return generator.next(); }, bound)]);
  }
  return text;
}

}  // namespace stowbox::utils
