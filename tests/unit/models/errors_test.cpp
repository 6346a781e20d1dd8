/*
 * Checks the HTTP status and body text assigned to each error enum value through the status and
 * text overloads. Each Case holds the computed pair next to the expected pair.
 * AuthError::GenericError answers exactly like GenericError::ServerError, with 500 and the same
 * text. Only the text of the HotspotError values is checked. to_auth_error must wrap a
 * GenericError into an AuthError that keeps both its status and its text.
 */
#include "models/errors.hpp"

#include <gtest/gtest.h>

namespace stowbox::models::errors {
namespace {

struct Case {
  unsigned status;
  std::string_view text;
  unsigned expected_status;
  std::string_view expected_text;
};

TEST(ErrorsTest, EveryHttpVariantHasItsStatusAndText) {
  const Case cases[] = {
      {status(GenericError::ServerError), text(GenericError::ServerError), 500, "internal server error"},
      {status(AuthError::InvalidCredentials), text(AuthError::InvalidCredentials), 401, "invalid credentials"},
      {status(AuthError::MissingToken), text(AuthError::MissingToken), 400, "missing token"},
      {status(AuthError::InvalidToken), text(AuthError::InvalidToken), 401, "invalid token"},
      {status(AuthError::GenericError), text(AuthError::GenericError), 500, "internal server error"},
      {status(DrivesError::ParseError), text(DrivesError::ParseError), 500, "parse error"},
      {status(DrivesError::UnmountError), text(DrivesError::UnmountError), 500, "unmount error"},
      {status(DrivesError::MountError), text(DrivesError::MountError), 500, "mount error"},
      {status(DrivesError::TargetBusy), text(DrivesError::TargetBusy), 500, "Target device is busy cannot unmount"},
      {status(DrivesError::IOError), text(DrivesError::IOError), 500, "io error"},
      {status(FilesError::OutsideMountRoot), text(FilesError::OutsideMountRoot), 400, "path outside mount root"},
      {status(FilesError::NotDirectory), text(FilesError::NotDirectory), 400, "path was not a directory"},
      {status(FilesError::IOError), text(FilesError::IOError), 500, "io error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, c.expected_status) << c.expected_text;
    EXPECT_EQ(c.text, c.expected_text);
  }
}

TEST(ErrorsTest, HotspotTexts) {
  EXPECT_EQ(text(HotspotError::ActivateError), "failed to activate hotspot");
  EXPECT_EQ(text(HotspotError::ExecuteError), "failed to execute hotspot command");
  EXPECT_EQ(text(HotspotError::OutputParseError), "failed to parse output from hotspot command");
}

TEST(ErrorsTest, WrappedGenericErrorAnswersLikeTheBareOne) {
  const AuthError wrapped = to_auth_error(GenericError::ServerError);
  EXPECT_EQ(status(wrapped), status(GenericError::ServerError));
  EXPECT_EQ(text(wrapped), text(GenericError::ServerError));
}

}  // namespace
}  // namespace stowbox::models::errors
