#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace stowbox::utils {

// The ChaCha block function: the 16-word input state (constants, key,
// counter, nonce) run through `rounds` rounds and added to itself, serialised
// little-endian as 64 bytes of key stream.
[[nodiscard]] std::array<std::uint8_t, 64> chacha_block(const std::array<std::uint32_t, 16>& input,
                                                         int rounds) noexcept;

// A cryptographically secure generator: the ChaCha stream cipher with 12
// rounds, keyed by a 32-byte seed, with a 64-bit block counter and a zero
// nonce. Not thread-safe; each thread keeps its own.
class ChaCha12Generator {
 public:
  explicit ChaCha12Generator(const std::array<std::uint8_t, 32>& seed) noexcept;

  // The next 32 bits of the key stream, as a little-endian word.
  [[nodiscard]] std::uint32_t next() noexcept;

 private:
  void refill() noexcept;

  std::array<std::uint32_t, 16> state_{};
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = block_.size();
};

// An index drawn uniformly from 0 up to, not including, `bound` (which must
// not be 0). Draws that would favour the low indices are rejected and drawn
// again, so there is no modulo bias.
template <class Draw>
[[nodiscard]] std::uint32_t uniform_index(Draw&& draw, std::uint32_t bound) {
  // 2^32 mod bound: the values below it are the surplus that a plain modulo
  // would fold onto the lowest indices.
  const std::uint32_t surplus = (0U - bound) % bound;
  for (;;) {
    const std::uint32_t value = draw();
    if (value >= surplus) return value % bound;
  }
}

// `length` characters, each drawn uniformly and independently from
// `characters` (which must not be empty) with this thread's generator, seeded
// from the operating system's random source on first use.
[[nodiscard]] std::string create_random_string(std::string_view characters, std::size_t length);

}  // namespace stowbox::utils
