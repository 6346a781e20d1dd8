/*
 * Matches requests to routes and runs them, keeping paths inside a scope prefix apart from those
 * outside it. Outside the scope only open routes are tried. Inside it, open routes come first,
 * then the guard, whose refusal ends the request, then guarded routes. Routes are tried in list
 * order and the first match wins; tail patterns capture the rest of the path as a percent-decoded
 * parameter.
 */
#include "http/router.hpp"

namespace stowbox::http {
namespace {

// A path whose last segment is "{name:.*}" matches every path that starts
// with what stands before it. Returns that prefix.
std::optional<std::string_view> tail_pattern_prefix(std::string_view path) {
  const std::size_t open = path.rfind('{');
  // For "/files/{rest:.*}" the prefix is "/files/"; a path without this suffix is matched exactly.
  if (open == std::string_view::npos || !path.ends_with(":.*}")) return std::nullopt;
  return path.substr(0, open);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' that is not followed by two hex digits is copied literally, e.g. "a%zzb" stays
    // "a%zzb".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // E.g. "%2F" gives 2*16+15 = 47, a '/'.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

Router::Router(std::string scope_prefix, std::vector<Route> routes, Guard guard)
    : scope_prefix_(std::move(scope_prefix)), routes_(std::move(routes)), guard_(std::move(guard)) {}

bool Router::in_scope(std::string_view path) const noexcept {
  // Matching stops at a segment boundary: with the prefix "/api", both "/api" and "/api/x" are in
  // scope but "/apix" is not.
  return path.starts_with(scope_prefix_) &&
         (path.size() == scope_prefix_.size() || path[scope_prefix_.size()] == '/');
}

const Route* Router::find(Request& request, bool scoped, Access access) const {
  const std::string_view path = request.path();
  for (const Route& route : routes_) {
    // route.path is tested against the scope as well, so routes declared inside and outside it are
    // never mixed.
    if (route.access != access || route.method != request.method() || in_scope(route.path) != scoped) continue;
    if (const auto prefix = tail_pattern_prefix(route.path)) {
      if (!path.starts_with(*prefix)) continue;
      // Only the matched route sets the parameter; e.g. "/files/a%20b" under "/files/" yields "a
      // b".
      request.set_parameter(percent_decode(path.substr(prefix->size())));
      return &route;
    }
    if (route.path == path) return &route;
  }
  return nullptr;
}

boost::asio::awaitable<Response> Router::dispatch(Request& request) const {
  if (!in_scope(request.path())) {
    if (const Route* route = find(request, false, Access::Open)) co_return co_await route->handler(request);
    co_return empty(404);
  }
  if (const Route* route = find(request, true, Access::Open)) co_return co_await route->handler(request);

  // Everything else under the scope, matched or not, passes the guard first.
  if (guard_) {
    if (auto refusal = guard_(request)) {
      // Marked so the cross-origin layer adds none of its headers to this refusal.
      refusal->skips_cross_origin = true;
      co_return std::move(*refusal);
    }
  }
  if (const Route* route = find(request, true, Access::Guarded)) co_return co_await route->handler(request);
  // An unknown path under the scope reaches this 404 only after passing the guard.
  co_return empty(404);
}

}  // namespace stowbox::http
