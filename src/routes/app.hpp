#pragma once

#include "http/request.hpp"
#include "http/response.hpp"

namespace stowbox::routes::app {

// GET on every path outside the API: the embedded client file named by the
// path, or the client's page. The file name is the request's parameter.
[[nodiscard]] http::Response public_file(const http::Request& request);

}  // namespace stowbox::routes::app
