/*
 * Decodes the body of the mount and unmount routes: an object with the string fields "path" and
 * "name".
 */
#include "models/drives.hpp"

#include "models/json_decode.hpp"

namespace stowbox::models::drives {

boost::system::result<MountRequest> tag_invoke(boost::json::try_value_to_tag<MountRequest>,
                                               const boost::json::value& value) {
  const boost::json::object* object = value.if_object();
  if (object == nullptr) return make_error_code(DecodeError::NotObject);
  auto path = required_string(*object, "path");
  if (!path) return path.error();
  auto name = required_string(*object, "name");
  // Checked after path, so a body missing both fields reports the path's error.
  if (!name) return name.error();
  return MountRequest{std::move(*path), std::move(*name)};
}

}  // namespace stowbox::models::drives
