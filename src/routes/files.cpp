#include "routes/files.hpp"

// Placeholder until the listing lands.
namespace stowbox::routes::files {

http::Response list(const http::Request&, const models::files::ListRequest&) { return http::empty(501); }

}  // namespace stowbox::routes::files
