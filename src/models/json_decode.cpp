/*
 * Gives DecodeError its own error category and reads required string members out of a JSON object
 * for the request decoders.
 */
#include "models/json_decode.hpp"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
namespace stowbox::models {
namespace {

class DecodeCategory final : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "stowbox.decode"; }
  std::string message(int value) const override {
    switch (static_cast<DecodeError>(value)) {
      case DecodeError::NotObject: return "invalid type: expected a JSON object";
      case DecodeError::MissingField: return "missing field";
      case DecodeError::NotString: return "invalid type: expected a string";
      case DecodeError::WrongShape: return "invalid length: expected two strings";
    }
    // Reached for any int outside the enumeration.
    return "invalid value";
  }
};

}  // namespace
#pragma GCC diagnostic pop

boost::system::error_code make_error_code(DecodeError error) noexcept {
  // One category object for the process: error codes compare categories by address, so a second
  // instance would make equal codes differ.
  static const DecodeCategory category;
  return {static_cast<int>(error), category};
}

boost::system::result<std::string> required_string(const boost::json::object& object, std::string_view key) {
  const boost::json::value* member = object.if_contains(key);
  if (member == nullptr) return make_error_code(DecodeError::MissingField);
  if (!member->is_string()) return make_error_code(DecodeError::NotString);
  // Copies the text out of the JSON value.
  return std::string(member->get_string());
}

}  // namespace stowbox::models
