#pragma once

#include <string_view>

namespace stowbox::models::errors {

// A server-side failure with no further detail.
enum class GenericError { ServerError };

// Failures of the login, check and logout routes and of the token guard.
// `GenericError` wraps the enumeration of the same name; since that
// enumeration has a single variant, the variant alone says what it holds.
enum class AuthError { InvalidCredentials, MissingToken, InvalidToken, GenericError };

// Failures of drive discovery, mounting and unmounting.
enum class DrivesError { ParseError, UnmountError, MountError, TargetBusy, IOError };

// Failures of the directory listing.
enum class FilesError { OutsideMountRoot, NotDirectory, IOError };

// Failures of the access point start-up; never sent over HTTP.
enum class HotspotError { ActivateError, ExecuteError, OutputParseError };

[[nodiscard]] constexpr AuthError to_auth_error(GenericError) noexcept { return AuthError::GenericError; }

[[nodiscard]] std::string_view text(GenericError error) noexcept;
[[nodiscard]] std::string_view text(AuthError error) noexcept;
[[nodiscard]] std::string_view text(DrivesError error) noexcept;
[[nodiscard]] std::string_view text(FilesError error) noexcept;
[[nodiscard]] std::string_view text(HotspotError error) noexcept;

// HTTP status codes of the four enumerations that handlers return.
[[nodiscard]] unsigned status(GenericError error) noexcept;
[[nodiscard]] unsigned status(AuthError error) noexcept;
[[nodiscard]] unsigned status(DrivesError error) noexcept;
[[nodiscard]] unsigned status(FilesError error) noexcept;

}  // namespace stowbox::models::errors
