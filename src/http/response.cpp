/*
 * Builds responses from a status, a body and an optional Content-Type through one helper, which
 * also lets prepare_payload set the framing headers from the body size. Bodies are owned strings
 * except in borrowed, which keeps a view into bytes that must outlive the response.
 */
#include "http/response.hpp"

#include <boost/json/serialize.hpp>

namespace stowbox::http {
namespace bhttp = boost::beast::http;

namespace {

Response with_body(unsigned status, BytesBody::value_type body, std::string_view content_type) {
  Response response;
  response.message.result(status);
  // An empty content_type leaves the header out, which empty and bare_text rely on.
  if (!content_type.empty()) response.message.set(bhttp::field::content_type, content_type);
  response.message.body() = std::move(body);
  // This must come after the body assignment, because the length is taken from BytesBody::size of
  // the body just set.
  response.message.prepare_payload();
  return response;
}

}  // namespace

Response json(const boost::json::value& body) { return json_text(boost::json::serialize(body)); }

Response json_text(std::string body) {
  return with_body(200, BytesBody::value_type(std::move(body)), "application/json");
}

Response json_null() { return json_text("null"); }

Response empty(unsigned status) { return with_body(status, {}, {}); }

Response plain_text(unsigned status, std::string text) {
  return with_body(status, BytesBody::value_type(std::move(text)), "text/plain; charset=utf-8");
}

Response bare_text(unsigned status, std::string text) {
  return with_body(status, BytesBody::value_type(std::move(text)), {});
}

Response borrowed(std::string_view bytes, std::string_view content_type) {
  return with_body(200, BytesBody::value_type::borrow(bytes), content_type);
}

}  // namespace stowbox::http
