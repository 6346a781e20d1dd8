/*
 * Reverses HTTP content codings on a fully buffered body using zlib, Brotli and Zstandard, each
 * decoder streaming through a 16 KiB stack buffer into a growing string. decode_content splits the
 * Content-Encoding list and runs the matching decoder for each coding from last to first, so each
 * decoder's output becomes the next one's input. Every decoder checks the running output size
 * against the caller's limit after each step, so an overflow is reported as soon as it appears.
 * Each failure carries a flag that separates overflow from corrupt input.
 */
#include "http/content_decoding.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

namespace stowbox::http {
namespace {

using Result = std::expected<std::string, ContentDecodingFailure>;

// Each decoder step fills at most this many bytes on the stack; the limit is checked before they
// are kept, so the kept output never passes the limit.
constexpr std::size_t chunk_size = 16 * 1024;

// Failures from bad or truncated input carry overflow=false, which tells them apart from the size
// refusal below.
std::unexpected<ContentDecodingFailure> corrupt(std::string cause) {
  return std::unexpected(ContentDecodingFailure{false, std::move(cause)});
}

std::unexpected<ContentDecodingFailure> overflow() {
  return std::unexpected(ContentDecodingFailure{true, "decoded body is larger than the limit"});
}

// Appends what a decoder step produced, refusing to grow past `limit`.
bool append_within(std::string& out, const unsigned char* data, std::size_t length, std::size_t limit) {
  // The check runs before the append, so out.size() stays at or below limit; e.g. 2,090,000 bytes
  // held plus a full 16,384-byte step against a 2,097,152 limit gives 2,106,384 and is refused.
  if (out.size() + length > limit) return false;
  out.append(reinterpret_cast<const char*>(data), length);
  return true;
}

Result inflate_zlib(std::string_view in, std::size_t limit, bool gzip) {
  z_stream stream{};
  // 16 + 15: gzip wrapper; 15: zlib wrapper (what "deflate" means in HTTP).
  if (inflateInit2(&stream, gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) return corrupt("cannot start inflater");
  // Once inflateInit2 has succeeded, inflateEnd runs on every return path, so the early error
  // returns below leave no zlib state behind.
  const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);

  std::string out;
  std::array<unsigned char, chunk_size> buffer;
  // The cast only satisfies the non-const pointer type in zlib's struct; inflate reads the input
  // through it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  // The input is at most the body limit, far below what uInt can count.
  stream.avail_in = static_cast<uInt>(in.size());
  for (;;) {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    // The whole input is supplied up front, so each call decodes until the 16 KiB buffer is full
    // or the input runs out.
    const int status = inflate(&stream, Z_NO_FLUSH);
    // Z_BUF_ERROR is let through here because it only means no progress was possible; the check at
    // the bottom of the loop treats it as truncation.
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
      return corrupt(stream.msg != nullptr ? stream.msg : "invalid compressed data");
    // The bytes produced are the buffer size minus whatever inflate left unfilled.
    if (!append_within(out, buffer.data(), buffer.size() - stream.avail_out, limit)) return overflow();
    if (status == Z_STREAM_END) {
      // A gzip body may hold several members one after the other.
      if (gzip && stream.avail_in > 0) {
        // inflateReset keeps the gzip window setting, so the next member is read with its own
        // header and trailer.
        if (inflateReset(&stream) != Z_OK) return corrupt("cannot restart inflater");
        continue;
      }
      if (stream.avail_in > 0) return corrupt("data after the end of the compressed stream");
      return out;
    }
    // If the input is used up, the buffer still has room and no end marker was seen, the
    // compressed data stopped early.
    if (status == Z_BUF_ERROR || (stream.avail_in == 0 && stream.avail_out != 0))
      return corrupt("compressed data ends early");
  }
}

Result decode_brotli(std::string_view in, std::size_t limit) {
  const std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return corrupt("cannot start brotli decoder");
  std::string out;
  std::array<unsigned char, chunk_size> buffer;
  std::size_t available_in = in.size();
  const auto* next_in = reinterpret_cast<const uint8_t*>(in.data());
  for (;;) {
    std::size_t available_out = buffer.size();
    uint8_t* next_out = buffer.data();
    const BrotliDecoderResult status =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    if (!append_within(out, buffer.data(), buffer.size() - available_out, limit)) return overflow();
    switch (status) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in > 0) return corrupt("data after the end of the compressed stream");
        return out;
      // The output buffer filled up; the loop runs again to drain more output from the same input.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: continue;
      // The whole body was supplied at once, so asking for more input means the stream is
      // unfinished.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT: return corrupt("compressed data ends early");
      case BROTLI_DECODER_RESULT_ERROR:
        return corrupt(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    }
    return corrupt("invalid brotli data");
  }
}

Result decode_zstd(std::string_view in, std::size_t limit) {
  const std::unique_ptr<ZSTD_DStream, std::size_t (*)(ZSTD_DStream*)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
  if (!stream) return corrupt("cannot start zstd decoder");
  // Refuse frames whose window would need a large buffer; 8 MiB is the
  // format's recommended ceiling for decoders.
  ZSTD_DCtx_setParameter(stream.get(), ZSTD_d_windowLogMax, 23);
  std::string out;
  std::array<unsigned char, chunk_size> buffer;
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  // last holds ZSTD_decompressStream's hint: 0 once a frame is fully decoded and flushed, non-zero
  // while more is expected, which keeps the loop flushing output after all input is read.
  std::size_t last = 0;
  while (input.pos < input.size || last != 0) {
    ZSTD_outBuffer output{buffer.data(), buffer.size(), 0};
    const std::size_t before = input.pos;
    last = ZSTD_decompressStream(stream.get(), &output, &input);
    if (ZSTD_isError(last)) return corrupt(ZSTD_getErrorName(last));
    if (!append_within(out, buffer.data(), output.pos, limit)) return overflow();
    // No progress with input left over and the frame unfinished: truncated.
    if (input.pos == input.size && output.pos < output.size && last != 0) return corrupt("compressed data ends early");
    // A call that neither consumed input nor wrote output cannot make progress; stopping here
    // keeps the loop from spinning.
    if (input.pos == before && output.pos == 0 && last != 0) return corrupt("compressed data ends early");
  }
  // With no input the loop never runs and out is empty; an empty body is not a zstd frame, so it
  // is refused.
  if (in.empty()) return corrupt("empty zstd body");
  return out;
}

// Codings are compared trimmed and lower-cased, e.g. " GZip " becomes "gzip".
std::string lower_trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

Result decode_content(std::string_view content_encoding, std::string body, std::size_t limit) {
  std::vector<std::string> codings;
  // Splits on commas; empty members, as in "gzip,,br", are dropped.
  while (!content_encoding.empty()) {
    const std::size_t comma = content_encoding.find(',');
    std::string coding = lower_trimmed(content_encoding.substr(0, comma));
    if (!coding.empty()) codings.push_back(std::move(coding));
    content_encoding = comma == std::string_view::npos ? std::string_view{} : content_encoding.substr(comma + 1);
  }
  // Codings are listed in the order they were applied: undo the last first.
  for (auto coding = codings.rbegin(); coding != codings.rend(); ++coding) {
    Result decoded;
    // identity leaves the body untouched.
    if (*coding == "identity") continue;
    if (*coding == "gzip" || *coding == "x-gzip") decoded = inflate_zlib(body, limit, true);
    else if (*coding == "deflate") decoded = inflate_zlib(body, limit, false);
    else if (*coding == "br") decoded = decode_brotli(body, limit);
    else if (*coding == "zstd") decoded = decode_zstd(body, limit);
    else return corrupt("unsupported content encoding: " + *coding);
    // Decoding ends at the first failing layer, and that layer's failure is returned as it is.
    if (!decoded) return decoded;
    body = std::move(*decoded);
  }
  // Reached with no decoder having checked the size when every coding is identity or the header
  // names none, e.g. "identity" over a body larger than the limit.
  if (body.size() > limit) return overflow();
  return body;
}

}  // namespace stowbox::http
