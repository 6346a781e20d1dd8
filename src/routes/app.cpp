#include "routes/app.hpp"

// Placeholder until the embedded client lands.
namespace stowbox::routes::app {

http::Response public_file(const http::Request&) { return http::bare_text(404, "404 Not Found"); }

}  // namespace stowbox::routes::app
