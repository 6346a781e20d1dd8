/*
 * Maps each error kind of the service to the text and HTTP status it is answered with. Texts are
 * string views of literals, so callers may keep them. AuthError::GenericError borrows both its
 * text and its status from the generic server error, which gives 500 with "internal server error".
 */
#include "models/errors.hpp"

// Every switch below lists each variant and has no default, so that a new
// variant without a text or a status does not compile (-Werror=switch).

namespace stowbox::models::errors {

std::string_view text(GenericError error) noexcept {
  switch (error) {
    case GenericError::ServerError: return "internal server error";
  }
  // Reached only with a value outside the listed variants, such as one cast from an integer; it
  // falls back to the server error text.
  return "internal server error";
}

std::string_view text(AuthError error) noexcept {
  switch (error) {
    case AuthError::InvalidCredentials: return "invalid credentials";
    case AuthError::MissingToken: return "missing token";
    case AuthError::InvalidToken: return "invalid token";
    case AuthError::GenericError: return text(GenericError::ServerError);
  }
  return text(GenericError::ServerError);
}

std::string_view text(DrivesError error) noexcept {
  switch (error) {
    case DrivesError::ParseError: return "parse error";
    case DrivesError::UnmountError: return "unmount error";
    case DrivesError::MountError: return "mount error";
    case DrivesError::TargetBusy: return "Target device is busy cannot unmount";
    case DrivesError::IOError: return "io error";
  }
  return text(GenericError::ServerError);
}

std::string_view text(FilesError error) noexcept {
  switch (error) {
    case FilesError::OutsideMountRoot: return "path outside mount root";
    case FilesError::NotDirectory: return "path was not a directory";
    case FilesError::IOError: return "io error";
  }
  return text(GenericError::ServerError);
}

std::string_view text(HotspotError error) noexcept {
  switch (error) {
    case HotspotError::ActivateError: return "failed to activate hotspot";
    case HotspotError::ExecuteError: return "failed to execute hotspot command";
    case HotspotError::OutputParseError: return "failed to parse output from hotspot command";
  }
  // For an unlisted value, the hotspot fallback keeps the hotspot wording rather than the server
  // error text.
  return "failed to activate hotspot";
}

unsigned status(GenericError error) noexcept {
  switch (error) {
    case GenericError::ServerError: return 500;
  }
  return 500;
}

unsigned status(AuthError error) noexcept {
  switch (error) {
    case AuthError::InvalidCredentials: return 401;
    // A missing token answers 400, while an unknown or expired token answers 401.
    case AuthError::MissingToken: return 400;
    case AuthError::InvalidToken: return 401;
    case AuthError::GenericError: return status(GenericError::ServerError);
  }
  return 500;
}

unsigned status(DrivesError error) noexcept {
  switch (error) {
    // Every drives error answers 500; the cases differ only in their text.
    case DrivesError::ParseError:
    case DrivesError::UnmountError:
    case DrivesError::MountError:
    case DrivesError::TargetBusy:
    case DrivesError::IOError: return 500;
  }
  return 500;
}

unsigned status(FilesError error) noexcept {
  switch (error) {
    // A bad path from the client answers 400; only IOError answers 500.
    case FilesError::OutsideMountRoot:
    case FilesError::NotDirectory: return 400;
    case FilesError::IOError: return 500;
  }
  return 500;
}

}  // namespace stowbox::models::errors
