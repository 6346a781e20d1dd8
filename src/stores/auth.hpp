#pragma once

#include <optional>
#include <string>

namespace stowbox::stores::auth {

// The one token store of the process: the configured credentials and every
// token issued since start, shared by all workers.
// (Placeholder until the token store lands.)
class AuthStore {
 public:
  AuthStore(std::string username, std::optional<std::string> password)
      : username_(std::move(username)), password_(std::move(password)) {}

 private:
  std::string username_;
  std::optional<std::string> password_;
};

}  // namespace stowbox::stores::auth
