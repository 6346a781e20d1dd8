#include "models/files.hpp"

#include "models/json_decode.hpp"

namespace stowbox::models::files {

boost::system::result<ListRequest> tag_invoke(boost::json::try_value_to_tag<ListRequest>,
                                              const boost::json::value& value) {
  const boost::json::object* object = value.if_object();
  if (object == nullptr) return make_error_code(DecodeError::NotObject);
  auto path = required_string(*object, "path");
  if (!path) return path.error();
  auto drive_path = required_string(*object, "drive_path");
  if (!drive_path) return drive_path.error();
  return ListRequest{std::move(*path), std::move(*drive_path)};
}

}  // namespace stowbox::models::files
