#include "utils/utf8.hpp"

namespace stowbox::utils {
namespace {

// Length of the well-formed prefix of the sequence starting at `at`: the
// sequence's full length when it is well-formed, otherwise the number of
// bytes (at least one) that make up its maximal ill-formed subpart.
struct Scan {
  std::size_t length;
  bool valid;
};

Scan scan_sequence(std::string_view s, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {1, true};

  std::size_t needed = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {1, false};
  }

  std::size_t length = 1;
  for (std::size_t k = 0; k < needed; ++k) {
    const std::size_t i = at + length;
    if (i >= s.size()) return {length, false};
    const unsigned char b = byte(i);
    const unsigned char lo = k == 0 ? low : 0x80;
    const unsigned char hi = k == 0 ? high : 0xBF;
    if (b < lo || b > hi) return {length, false};
    ++length;
  }
  return {length, true};
}

}  // namespace

std::optional<std::size_t> find_invalid_utf8(std::string_view bytes) noexcept {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // ASCII runs are the common case; skip them without the full scan.
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const Scan scan = scan_sequence(bytes, at);
    if (!scan.valid) return at;
    at += scan.length;
  }
  return std::nullopt;
}

void append_utf8_lossy(std::string& out, std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::size_t at = 0;
  std::size_t run_start = 0;  // start of the valid run not yet copied
  while (at < bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    const Scan scan = scan_sequence(bytes, at);
    if (scan.valid) {
      at += scan.length;
      continue;
    }
    out.append(bytes.substr(run_start, at - run_start));
    out.append(replacement);
    at += scan.length;
    run_start = at;
  }
  out.append(bytes.substr(run_start));
}

}  // namespace stowbox::utils
