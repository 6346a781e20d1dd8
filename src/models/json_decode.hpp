#pragma once

#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/result.hpp>

namespace stowbox::models {

// Why a JSON value does not convert into one of our request records.
enum class DecodeError { NotObject = 1, MissingField, NotString, WrongShape };

[[nodiscard]] boost::system::error_code make_error_code(DecodeError error) noexcept;

// A member that must be present and a JSON string.
[[nodiscard]] boost::system::result<std::string> required_string(const boost::json::object& object,
                                                                 std::string_view key);

}  // namespace stowbox::models
