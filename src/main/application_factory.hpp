#pragma once

#include <memory>

#include "http/application.hpp"
#include "stores/auth.hpp"

namespace stowbox {

// Builds one worker's application around the shared token store: the
// cross-origin layer, the API's route table with its guarded part, and the
// web client's catch-all route.
[[nodiscard]] http::Application make_application(std::shared_ptr<stores::auth::AuthStore> store);

}  // namespace stowbox
