/*
 * Serves the web client's embedded files: a request path is looked up in the build's file table, a
 * hit is sent with a type picked from its extension, and any miss falls back to the client's index
 * page. Bodies borrow the table's bytes instead of copying them.
 */
#include "routes/app.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace stowbox::routes::app {
namespace {

constexpr std::string_view page_path = "index.html";

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> content_types = {{
    {"html", "text/html"},
    {"css", "text/css"},
    {"js", "application/javascript"},
    {"json", "application/json"},
    {"txt", "text/plain"},
    {"png", "image/png"},
    {"ico", "image/x-icon"},
    {"svg", "image/svg+xml"},
    {"woff", "application/font-woff"},
    {"woff2", "font/woff2"},
}};

// Compares as if every backslash in `requested` were "/", without building
// the replaced text for each request.
bool same_path(std::string_view stored, std::string_view requested) noexcept {
  // ranges::equal is false when the lengths differ, so a prefix of a stored path never matches.
  return std::ranges::equal(stored, requested, [](char s, char r) { return s == (r == '\\' ? '/' : r); });
}

}  // namespace

std::optional<std::string_view> find_file(std::span<const PublicFile> table, std::string_view path) noexcept {
  for (const PublicFile& file : table) {
    if (same_path(file.path, path)) return std::string_view(file.begin, file.end);
  }
  return std::nullopt;
}

std::optional<std::string_view> PublicDir::get(std::string_view path) noexcept { return find_file(public_files(), path); }

std::string_view content_type(std::string_view filename) noexcept {
  // When there is no "/", rfind gives npos and npos + 1 wraps to 0, so the whole name is kept.
  const std::string_view name = filename.substr(filename.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    // Only the last extension counts and case matters: "assets/app.js" gives
    // application/javascript, "app.tar.gz" looks up "gz", and "logo.PNG" finds nothing and gets
    // application/octet-stream.
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& [known, type] : content_types) {
      if (known == extension) return type;
    }
  }
  return "application/octet-stream";
}

http::Response answer(std::span<const PublicFile> table, std::string_view filename) {
  if (const auto bytes = find_file(table, filename)) return http::borrowed(*bytes, content_type(filename));
  // Any other path gets the client's page, so that every address of the
  // board opens the application.
  if (const auto page = find_file(table, page_path)) return http::borrowed(*page, "text/html; charset=utf-8");
  // Reached only when the table holds no index.html.
  return http::bare_text(404, "404 Not Found");
}

http::Response public_file(const http::Request& request) { return answer(public_files(), request.parameter()); }

}  // namespace stowbox::routes::app
