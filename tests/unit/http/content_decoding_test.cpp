/*
 * Checks decode_content, which takes a Content-Encoding value, an encoded body and a byte limit,
 * and returns either the decoded text or an error carrying a cause and an overflow flag. Local
 * encoders built on zlib, brotli and zstd produce real compressed bodies. The codings table pairs
 * each header token with its encoder, so every test loops over all four codings. Together the
 * tests cover round trips, case-insensitive names, stacked codings, the size limit and refusal of
 * corrupt or unknown input.
 */
#include "http/content_decoding.hpp"

#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <zlib.h>
#include <zstd.h>

namespace stowbox::http {
namespace {

// window_bits chooses the framing: MAX_WBITS gives a zlib wrapper, and adding 16 gives a gzip
// header. The buffer is sized from deflateBound plus slack so that one Z_FINISH call can write the
// whole stream. It is then cut back to total_out.
std::string deflate_with(std::string_view text, int window_bits) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string gzip(std::string_view text) { return deflate_with(text, 16 + MAX_WBITS); }
std::string zlib(std::string_view text) { return deflate_with(text, MAX_WBITS); }

std::string brotli(std::string_view text) {
  // size is both input and output: it is passed in as the buffer capacity and comes back as the
  // number of bytes written, which the resize below uses.
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

std::string zstd(std::string_view text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  // ZSTD_compress returns the compressed length, so the bound-sized buffer shrinks to exactly the
  // frame, at compression level 3.
  out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
  return out;
}

// 2 * 1024 * 1024 = 2097152 bytes of decoded output.
constexpr std::size_t limit = 2 * 1024 * 1024;
const std::string document = R"({"path":"/dev/sda1","name":"USB"})";

struct Coding {
  std::string_view name;
  std::string (*encode)(std::string_view);
};
const Coding codings[] = {{"gzip", gzip}, {"deflate", zlib}, {"br", brotli}, {"zstd", zstd}};

TEST(ContentDecodingTest, EachCodingRoundTripsWhateverItsLetterCase) {
  for (const Coding& coding : codings) {
    // Turns each token upper case, for example "br" into "BR". Both spellings must decode, so the
    // coding names are matched without regard to case.
    std::string upper(coding.name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& name : {std::string(coding.name), upper}) {
      auto decoded = decode_content(name, coding.encode(document), limit);
      ASSERT_TRUE(decoded) << name << ": " << decoded.error().cause;
      EXPECT_EQ(*decoded, document) << name;
    }
  }
}

TEST(ContentDecodingTest, StackedCodingsAreUndoneInReverse) {
  // "gzip, br" lists codings in the order they were applied. The body is therefore
  // brotli(gzip(document)), and the decoder must undo br first and gzip second.
  auto decoded = decode_content("gzip, br", brotli(gzip(document)), limit);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, document);
  // identity is accepted and passes the body through unchanged.
  EXPECT_EQ(decode_content("identity", document, limit).value(), document);
}

// A small body must not be able to inflate into memory past the limit.
TEST(ContentDecodingTest, InflationPastTheLimitIsRefusedAsOverflow) {
  // A run of spaces compresses to a tiny body, so the refusal must come from the decoded size. One
  // byte over the limit sets overflow, while exactly limit bytes still decodes, which makes the
  // limit inclusive.
  const std::string big(limit + 1, ' ');
  for (const Coding& coding : codings) {
    auto decoded = decode_content(coding.name, coding.encode(big), limit);
    ASSERT_FALSE(decoded) << coding.name;
    EXPECT_TRUE(decoded.error().overflow) << coding.name;
  }
  const std::string exact(limit, ' ');
  for (const Coding& coding : codings) EXPECT_TRUE(decode_content(coding.name, coding.encode(exact), limit)) << coding.name;
}

TEST(ContentDecodingTest, CorruptTruncatedAndUnknownInputIsRefused) {
  for (const Coding& coding : codings) {
    const std::string encoded = coding.encode(document);
    // Four bad bodies per coding: text that was never compressed, the first half of a valid
    // stream, an empty body, and a valid stream followed by extra bytes. Each must fail with a
    // non-empty cause and without the overflow flag.
    for (const std::string& bad : {std::string("not compressed at all"), encoded.substr(0, encoded.size() / 2),
                                   std::string(), encoded + "trailing"}) {
      auto decoded = decode_content(coding.name, bad, limit);
      ASSERT_FALSE(decoded) << coding.name << " accepted " << bad.size() << " bytes";
      EXPECT_FALSE(decoded.error().overflow);
      EXPECT_FALSE(decoded.error().cause.empty());
    }
  }
  // An unknown token is refused with an exact cause that names the token.
  auto unknown = decode_content("compress", document, limit);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().cause, "unsupported content encoding: compress");
}

}  // namespace
}  // namespace stowbox::http
