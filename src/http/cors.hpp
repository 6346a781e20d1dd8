#pragma once

#include "http/request.hpp"
#include "http/response.hpp"

namespace stowbox::http {

// The answer to an OPTIONS request, which the cross-origin layer never lets
// into the application: the preflight headers, or a 400 refusal.
[[nodiscard]] Response answer_preflight(const Request& request);

// Adds the permissive cross-origin headers to an answer for a request that
// carries an Origin header; leaves every other answer alone.
void add_cross_origin_headers(const Request& request, Response& response);

}  // namespace stowbox::http
