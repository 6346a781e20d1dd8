/*
 * Builds the cross-origin side of responses. answer_preflight checks the method that an OPTIONS
 * request asks for and replies with permissive allow headers. add_cross_origin_headers stamps an
 * ordinary response with the caller's Origin echoed back. Both allow credentials and extend Vary
 * through append_vary, so caches keep answers for different origins apart.
 */
#include "http/cors.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include <boost/beast/http/field.hpp>

namespace stowbox::http {
namespace {

namespace bhttp = boost::beast::http;

// The method names a preflight may request; they are compared by exact match, so "get" is refused.
constexpr std::array<std::string_view, 9> standard_methods = {"GET",     "POST",  "PUT",   "DELETE", "HEAD",
                                                              "OPTIONS", "CONNECT", "PATCH", "TRACE"};
constexpr std::string_view allowed_methods = "GET, POST, PUT, DELETE, HEAD, OPTIONS, CONNECT, PATCH, TRACE";
constexpr std::string_view vary_value = "Origin, Access-Control-Request-Method, Access-Control-Request-Headers";
// Seconds a browser may cache the preflight answer.
constexpr std::string_view max_age = "3600";

// The refusal texts of the preflight, all in one place.
constexpr std::string_view missing_method_text =
    "Request header `Access-Control-Request-Method` is required but is missing";
constexpr std::string_view invalid_method_text = "Request header `Access-Control-Request-Method` has an invalid value";
constexpr std::string_view method_not_allowed_text = "Requested method is not allowed";

// RFC 9110 token characters: what a method name may be made of.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  return std::ranges::all_of(text, [](unsigned char c) {
    // Only letters, digits and the listed punctuation are allowed, so a single space or comma
    // makes the whole value invalid.
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

void append_vary(Message& message) {
  const auto existing = message.find(bhttp::field::vary);
  // A missing or empty Vary is replaced; an existing one gets the three names appended after a
  // comma, e.g. "Accept-Encoding" becomes "Accept-Encoding, Origin, ...".
  if (existing == message.end() || existing->value().empty()) {
    message.set(bhttp::field::vary, vary_value);
    return;
  }
  std::string combined(existing->value());
  combined += ", ";
  combined += vary_value;
  message.set(bhttp::field::vary, combined);
}

// The names of the request's headers, lower-cased and each named once.
std::string exposed_header_names(const RequestHead& head) {
  std::vector<std::string> names;
  for (const auto& field : head) {
    std::string name(field.name_string());
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Linear search keeps the names in first-seen order, so a header that appears several times in
    // the request is listed once.
    if (std::ranges::find(names, name) == names.end()) names.push_back(std::move(name));
  }
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

}  // namespace

Response answer_preflight(const Request& request) {
  const auto method = request.header("Access-Control-Request-Method");
  // The checks run in order: method absent, not a token, not a standard method. Each gives its own
  // 400 text without a Content-Type.
  if (!method) return bare_text(400, std::string(missing_method_text));
  if (!is_token(*method)) return bare_text(400, std::string(invalid_method_text));
  if (std::ranges::find(standard_methods, *method) == standard_methods.end())
    return bare_text(400, std::string(method_not_allowed_text));

  Response response = empty(200);
  Message& message = response.message;
  // The Origin value is reflected as it is rather than as a wildcard; without an Origin the
  // allow-origin header is left out.
  if (const auto origin = request.header("Origin")) message.set(bhttp::field::access_control_allow_origin, *origin);
  message.set(bhttp::field::access_control_allow_methods, allowed_methods);
  if (const auto headers = request.header("Access-Control-Request-Headers"))
    message.set(bhttp::field::access_control_allow_headers, *headers);
  message.set(bhttp::field::access_control_allow_credentials, "true");
  message.set(bhttp::field::access_control_max_age, max_age);
  append_vary(message);
  return response;
}

void add_cross_origin_headers(const Request& request, Response& response) {
  const auto origin = request.header("Origin");
  // Responses flagged skips_cross_origin get no cross-origin headers at all, not even Vary.
  if (!origin || response.skips_cross_origin) return;
  Message& message = response.message;
  message.set(bhttp::field::access_control_allow_origin, *origin);
  // Exposes the request's own header names, lower-cased, and omits the header when the request has
  // none.
  if (std::string names = exposed_header_names(request.head()); !names.empty())
    message.set(bhttp::field::access_control_expose_headers, names);
  message.set(bhttp::field::access_control_allow_credentials, "true");
  append_vary(message);
}

}  // namespace stowbox::http
