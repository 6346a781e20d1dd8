/*
 * Lists one directory through utils::files and sends it as pre-written JSON text, or the
 * FilesError response on failure.
 */
#include "routes/files.hpp"

#include "utils/files.hpp"

namespace stowbox::routes::files {

http::Response list(const http::Request&, const models::files::ListRequest& body) {
  const auto listing = utils::files::get_files_at(body.drive_path, body.path);
  if (!listing) return http::error(listing.error());
  return http::json_text(models::files::to_json_text(*listing));
}

}  // namespace stowbox::routes::files
