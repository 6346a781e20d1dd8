/*
 * Assembles one worker's HTTP application: a route table whose login, token check and logout
 * routes stay open, whose drive and file routes sit behind the token guard, and whose catch-all
 * serves the web client. Every handler and the guard reach the token store through copies of the
 * one shared pointer, so all of them work on the same store.
 */
#include "main/application_factory.hpp"

#include "http/handlers.hpp"
#include "middleware/auth.hpp"
#include "models/auth.hpp"
#include "models/drives.hpp"
#include "models/files.hpp"
#include "routes/app.hpp"
#include "routes/auth.hpp"
#include "routes/drives.hpp"
#include "routes/files.hpp"

namespace stowbox {

// Called once per worker by the server's factory; each lambda captures `store` by value, which
// keeps the store alive as long as any application still holds one of them.
http::Application make_application(std::shared_ptr<stores::auth::AuthStore> store) {
  using http::Access;
  using boost::beast::http::verb;
  namespace auth = routes::auth;
  namespace drives = routes::drives;
  namespace files = routes::files;
  using models::auth::AuthRequest;
  using models::drives::MountRequest;
  using models::files::ListRequest;

  // Under /api, the open routes are tried first; every other request there
  // passes the token guard, then meets the guarded routes or a 404.
  std::vector<http::Route> table = {
      {verb::post, "/api/auth", Access::Open,
       http::with_json<AuthRequest>(
           [store](const http::Request& r, const AuthRequest& body) { return auth::auth(r, body, *store); })},
      {verb::get, "/api/auth", Access::Open,
       http::plain([store](const http::Request& r) { return auth::check_auth(r, *store); })},
      {verb::delete_, "/api/auth", Access::Open,
       http::plain([store](const http::Request& r) { return auth::delete_token(r, *store); })},

      {verb::get, "/api/drives", Access::Guarded, http::plain(drives::list)},
      {verb::delete_, "/api/drives", Access::Guarded, http::with_json<MountRequest>(drives::unmount)},
      {verb::post, "/api/drives", Access::Guarded, http::with_json<MountRequest>(drives::mount)},
      {verb::post, "/api/files", Access::Guarded, http::with_json<ListRequest>(files::list)},

      {verb::get, "/{filename:.*}", Access::Open, http::plain(routes::app::public_file)},
  };

  // The guard keeps its own copy of the store pointer and is copied into the router's guard
  // function, so it outlives this call.
  middleware::auth::AuthMiddleware guard(store);
  // With "/api" as the scope prefix, the catch-all route lies outside the scope, so an unmatched
  // path under /api never falls through to the web client.
  return http::Application(http::Router(
      "/api", std::move(table), [guard](const http::Request& request) { return guard.check(request); }));
}

}  // namespace stowbox
