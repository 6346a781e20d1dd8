#pragma once

#include "http/request.hpp"
#include "http/response.hpp"
#include "models/drives.hpp"

namespace stowbox::routes::drives {

// GET /api/drives: the shareable partitions and the mount root.
[[nodiscard]] http::Response list(const http::Request& request);
// POST /api/drives: shares a partition under the mount root.
[[nodiscard]] http::Response mount(const http::Request& request, const models::drives::MountRequest& body);
// DELETE /api/drives: stops sharing a partition.
[[nodiscard]] http::Response unmount(const http::Request& request, const models::drives::MountRequest& body);

}  // namespace stowbox::routes::drives
