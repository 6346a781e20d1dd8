/*
 * Answers OPTIONS requests with the preflight reply before routing; every other request goes
 * through the router and then gets cross-origin headers.
 */
#include "http/application.hpp"

#include "http/cors.hpp"

namespace stowbox::http {

boost::asio::awaitable<Response> Application::handle(Request& request) const {
  if (request.method() == boost::beast::http::verb::options) co_return answer_preflight(request);
  Response response = co_await router_.dispatch(request);
  add_cross_origin_headers(request, response);
  co_return response;
}

}  // namespace stowbox::http
