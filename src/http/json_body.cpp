/*
 * Turns a request's body into a JSON value and answers each failure with a ready response: wrong
 * media type gives 400, too large gives 413, and unreadable, undecodable or malformed bodies give
 * 400. read_json_body checks Content-Type, refuses a declared length over the limit before
 * reading, reads the raw body under the limit, undoes any Content-Encoding under the same limit,
 * and then parses. Parsing takes two passes over the text: a streaming handler that only looks for
 * repeated top-level keys, then the tree parser that builds the value.
 */
#include "http/json_body.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include <boost/beast/http/field.hpp>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/parser.hpp>

#include "http/content_decoding.hpp"

namespace stowbox::http {
namespace {

namespace json = boost::json;

// The reader's refusal texts, all in one place.
Response content_type_refusal() { return plain_text(400, "Content type error"); }

// Used when the declared length alone exceeds the limit, so the body is never read.
Response declared_length_refusal(std::uint64_t declared) {
  return plain_text(413, "JSON payload (" + std::to_string(declared) + " bytes) is larger than allowed (limit: " +
                             std::to_string(json_body_limit) + " bytes).");
}

Response overflow_refusal() {
  return plain_text(413, "JSON payload has exceeded limit (" + std::to_string(json_body_limit) + " bytes).");
}

// The flag chooses 413 or 400; the cause text is appended as given.
Response payload_refusal(bool overflow, std::string_view cause) {
  return plain_text(overflow ? 413 : 400, "Error that occur during reading payload: " + std::string(cause));
}

// A streaming pass that builds nothing and fails on a key that appears twice
// in the top-level object, which the tree parser would quietly collapse.
class DuplicateKeyCheck {
 public:
  // basic_parser reads these limits from the handler type; with the largest size_t, the check pass
  // adds no size caps of its own.
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  // depth_ counts open objects and arrays together, so depth 1 means directly inside the outermost
  // container; keys of objects nested in a top-level array sit at depth 2 and are not recorded.
  bool on_object_begin(json::error_code&) { return ++depth_, true; }
  bool on_object_end(std::size_t, json::error_code&) { return --depth_, true; }
  bool on_array_begin(json::error_code&) { return ++depth_, true; }
  bool on_array_end(std::size_t, json::error_code&) { return --depth_, true; }
  bool on_key_part(json::string_view part, std::size_t, json::error_code&) {
    // A key that is split across input buffers arrives as parts before on_key; the parts are
    // gathered so the whole key is compared.
    if (depth_ == 1) key_.append(part.data(), part.size());
    return true;
  }
  bool on_key(json::string_view part, std::size_t, json::error_code& ec) {
    if (depth_ != 1) return true;
    key_.append(part.data(), part.size());
    // Keys are compared exactly as the parser delivers them, so "a" and "A" are different fields.
    if (std::ranges::find(keys_, key_) != keys_.end()) {
      duplicate_ = key_;
      // Setting ec and returning false stops basic_parser with that error; the stored duplicate_
      // lets parse_document report the field name instead of the generic syntax message.
      ec = json::error::syntax;
      return false;
    }
    // key_ is moved out and then cleared, so the next key starts empty.
    keys_.push_back(std::move(key_));
    key_.clear();
    return true;
  }
  bool on_string_part(json::string_view, std::size_t, json::error_code&) { return true; }
  bool on_string(json::string_view, std::size_t, json::error_code&) { return true; }
  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(std::int64_t, json::string_view, json::error_code&) { return true; }
  bool on_uint64(std::uint64_t, json::string_view, json::error_code&) { return true; }
  bool on_double(double, json::string_view, json::error_code&) { return true; }
  bool on_bool(bool, json::error_code&) { return true; }
  bool on_null(json::error_code&) { return true; }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

  [[nodiscard]] const std::string& duplicate() const noexcept { return duplicate_; }

 private:
  int depth_ = 0;
  std::string key_;
  std::vector<std::string> keys_;
  std::string duplicate_;
};

json::parse_options parse_options() {
  json::parse_options options;
  // Both passes share this nesting cap of 32, so a deeper document already fails in the first
  // pass.
  options.max_depth = 32;
  return options;
}

// Parses the whole text as one JSON document, or describes why not.
std::expected<json::value, std::string> parse_document(std::string_view text) {
  json::basic_parser<DuplicateKeyCheck> check(parse_options());
  json::error_code ec;
  // more=false marks this as the whole document, so truncated text and trailing content fail here;
  // consumed supplies the byte offset for the message.
  const std::size_t consumed = check.write_some(false, text.data(), text.size(), ec);
  if (ec) {
    if (!check.handler().duplicate().empty()) return std::unexpected("duplicate field `" + check.handler().duplicate() + "`");
    return std::unexpected(ec.message() + " at byte " + std::to_string(consumed));
  }
  // Runs only on text that the first pass accepted, using the default storage.
  json::parser parser(json::storage_ptr(), parse_options());
  parser.write(text.data(), text.size(), ec);
  if (ec) return std::unexpected(ec.message());
  return parser.release();
}

}  // namespace

bool is_json_content_type(std::string_view content_type) noexcept {
  // Parameters after ';' are ignored; e.g. "application/problem+json; charset=utf-8" keeps
  // "application/problem+json", whose subtype ends in +json.
  const std::size_t semicolon = content_type.find(';');
  std::string_view essence = content_type.substr(0, semicolon);
  while (!essence.empty() && (essence.back() == ' ' || essence.back() == '\t')) essence.remove_suffix(1);
  while (!essence.empty() && (essence.front() == ' ' || essence.front() == '\t')) essence.remove_prefix(1);
  const std::size_t slash = essence.find('/');
  // No slash, or an empty type as in "/json", is not a media type.
  if (slash == std::string_view::npos || slash == 0) return false;
  const std::string_view subtype = essence.substr(slash + 1);
  const auto iequals = [](std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
  };
  // size() > 5 requires a name before "+json", so a bare "+json" subtype is refused.
  return iequals(subtype, "json") || (subtype.size() > 5 && iequals(subtype.substr(subtype.size() - 5), "+json"));
}

Response deserialize_refusal(std::string_view description) {
  return plain_text(400, "Json deserialize error: " + std::string(description));
}

boost::asio::awaitable<std::expected<json::value, Response>> read_json_body(Request& request) {
  const auto content_type = request.header("Content-Type");
  if (!content_type || !is_json_content_type(*content_type)) co_return std::unexpected(content_type_refusal());

  BodySource& body = request.body();
  // A request without a declared length skips this check and goes straight to the bounded read.
  if (const auto declared = body.declared_length(); declared && *declared > json_body_limit)
    co_return std::unexpected(declared_length_refusal(*declared));

  // The raw read is bounded by the same limit as the decoded text, so compressed input is capped
  // at 2 MiB too.
  auto raw = co_await body.read(json_body_limit);
  if (!raw) {
    if (raw.error().overflow) co_return std::unexpected(overflow_refusal());
    co_return std::unexpected(payload_refusal(false, raw.error().cause));
  }

  std::string text = std::move(*raw);
  // Decoding applies the limit again, so a small compressed body cannot expand past 2 MiB.
  if (const auto encoding = request.header("Content-Encoding")) {
    auto decoded = decode_content(*encoding, std::move(text), json_body_limit);
    if (!decoded) {
      if (decoded.error().overflow) co_return std::unexpected(overflow_refusal());
      co_return std::unexpected(payload_refusal(false, decoded.error().cause));
    }
    text = std::move(*decoded);
  }

  auto document = parse_document(text);
  // Parse failures share the "Json deserialize error" text with type conversion failures.
  if (!document) co_return std::unexpected(deserialize_refusal(document.error()));
  co_return std::move(*document);
}

}  // namespace stowbox::http
