#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/describe/class.hpp>
#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/system/result.hpp>

namespace stowbox::models::auth {

// The body of a login: an object with "username" and "password", or an
// array of those two strings in that order.
struct AuthRequest {
  std::string username;
  std::string password;
};

boost::system::result<AuthRequest> tag_invoke(boost::json::try_value_to_tag<AuthRequest>,
                                              const boost::json::value& value);

// The answer to a successful login.
struct TokenDataResponse {
  std::string token;
  std::uint64_t expiry_time = 0;
};
BOOST_DESCRIBE_STRUCT(TokenDataResponse, (), (token, expiry_time))

// The answer to a token check.
struct CheckResponse {
  bool valid = false;
  std::optional<std::uint64_t> expiry_time;
};
BOOST_DESCRIBE_STRUCT(CheckResponse, (), (valid, expiry_time))

}  // namespace stowbox::models::auth
