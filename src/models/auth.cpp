/*
 * Decodes a login body from JSON in either of its two accepted shapes.
 */
#include "models/auth.hpp"

#include "models/json_decode.hpp"

namespace stowbox::models::auth {

boost::system::result<AuthRequest> tag_invoke(boost::json::try_value_to_tag<AuthRequest>,
                                              const boost::json::value& value) {
  if (const boost::json::array* array = value.if_array()) {
    if (array->size() != 2) return make_error_code(DecodeError::WrongShape);
    // ["u","p"] decodes; ["u"] gives WrongShape and ["u",1] gives NotString.
    if (!(*array)[0].is_string() || !(*array)[1].is_string()) return make_error_code(DecodeError::NotString);
    return AuthRequest{std::string((*array)[0].get_string()), std::string((*array)[1].get_string())};
  }
  const boost::json::object* object = value.if_object();
  // Any other value, such as a number or a lone string, gives NotObject.
  if (object == nullptr) return make_error_code(DecodeError::NotObject);
  auto username = required_string(*object, "username");
  if (!username) return username.error();
  auto password = required_string(*object, "password");
  // Username is checked first, so a body missing both fields reports the username's error.
  if (!password) return password.error();
  return AuthRequest{std::move(*username), std::move(*password)};
}

}  // namespace stowbox::models::auth
