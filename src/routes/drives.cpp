#include "routes/drives.hpp"

// Placeholders until the drive routes land.
namespace stowbox::routes::drives {

http::Response list(const http::Request&) { return http::empty(501); }
http::Response mount(const http::Request&, const models::drives::MountRequest&) { return http::empty(501); }
http::Response unmount(const http::Request&, const models::drives::MountRequest&) { return http::empty(501); }

}  // namespace stowbox::routes::drives
