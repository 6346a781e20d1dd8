#pragma once

#include "http/request.hpp"
#include "http/response.hpp"
#include "models/files.hpp"

namespace stowbox::routes::files {

// POST /api/files: the folders and files of one directory inside the mount root.
[[nodiscard]] http::Response list(const http::Request& request, const models::files::ListRequest& body);

}  // namespace stowbox::routes::files
