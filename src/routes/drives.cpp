/*
 * Thin handlers over utils::drives: each passes the body's path and name on or asks for the drive
 * list, turns a failure into its DrivesError response through http::error, and answers a
 * successful mount or unmount with JSON null.
 */
#include "routes/drives.hpp"

#include <boost/json/value_from.hpp>

#include "utils/drives.hpp"

namespace stowbox::routes::drives {

http::Response list(const http::Request&) {
  const auto drives = utils::drives::get_drive_list();
  if (!drives) return http::error(drives.error());
  return http::json(boost::json::value_from(*drives));
}

http::Response mount(const http::Request&, const models::drives::MountRequest& body) {
  if (auto mounted = utils::drives::mount_drive(body.path, body.name); !mounted) return http::error(mounted.error());
  return http::json_null();
}

http::Response unmount(const http::Request&, const models::drives::MountRequest& body) {
  if (auto unmounted = utils::drives::unmount_drive(body.path, body.name); !unmounted) {
    return http::error(unmounted.error());
  }
  return http::json_null();
}

}  // namespace stowbox::routes::drives
