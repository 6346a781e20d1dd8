#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/json/value.hpp>
#include <boost/optional.hpp>

#include "models/errors.hpp"

namespace stowbox::http {

// A response body that either owns its bytes (JSON, error texts) or borrows
// bytes that outlive every response (the embedded client files), so that a
// file is written from where it lies without a copy.
struct BytesBody {
  class value_type {
   public:
    value_type() = default;
    explicit value_type(std::string owned) : owned_(std::move(owned)) {}

    [[nodiscard]] static value_type borrow(std::string_view bytes) {
      value_type body;
      body.borrowed_ = bytes;
      body.is_borrowed_ = true;
      return body;
    }

    [[nodiscard]] std::string_view view() const noexcept {
      return is_borrowed_ ? borrowed_ : std::string_view(owned_);
    }

   private:
    std::string owned_;
    std::string_view borrowed_;
    bool is_borrowed_ = false;
  };

  static std::uint64_t size(const value_type& body) noexcept { return body.view().size(); }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool IsRequest, class Fields>
    writer(const boost::beast::http::header<IsRequest, Fields>&, const value_type& body) : bytes_(body.view()) {}

    void init(boost::beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      return {{const_buffers_type(bytes_.data(), bytes_.size()), false}};
    }

   private:
    std::string_view bytes_;
  };
};

using Message = boost::beast::http::response<BytesBody>;

// What a layer or handler answers with.
struct Response {
  Message message;
  // Set on the token guard's refusals: they leave the cross-origin layer
  // without its headers.
  bool skips_cross_origin = false;
};

// 200 with a compact JSON body.
[[nodiscard]] Response json(const boost::json::value& body);
// 200 with an already serialised JSON body.
[[nodiscard]] Response json_text(std::string body);
// 200 with the body null, the answer of operations without a result.
[[nodiscard]] Response json_null();
// `status` with no body and no Content-Type (unmatched routes).
[[nodiscard]] Response empty(unsigned status);
// `status` with a "text/plain; charset=utf-8" body.
[[nodiscard]] Response plain_text(unsigned status, std::string text);
// `status` with a text body and no Content-Type at all.
[[nodiscard]] Response bare_text(unsigned status, std::string text);
// 200 with bytes that outlive the response, written without a copy.
[[nodiscard]] Response borrowed(std::string_view bytes, std::string_view content_type);

// The answer for an error value: its status and its text as plain text.
template <class Error>
[[nodiscard]] Response error(Error value) {
  return plain_text(models::errors::status(value), std::string(models::errors::text(value)));
}

}  // namespace stowbox::http
