#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/system/result.hpp>

namespace stowbox::models::drives {

// One partition as reported to clients.
struct Drive {
  std::string uuid;
  std::string name;
  std::string label;
  std::string path;
  std::optional<std::string> mount;
  std::optional<std::string> size;
  std::optional<std::string> used;
  std::string mode;

  friend bool operator==(const Drive&, const Drive&) = default;
};
BOOST_DESCRIBE_STRUCT(Drive, (), (uuid, name, label, path, mount, size, used, mode))

// The result of one discovery: the shareable partitions and the mount root.
struct DrivesResponse {
  std::vector<Drive> drives;
  std::string mount_root;
};
BOOST_DESCRIBE_STRUCT(DrivesResponse, (), (drives, mount_root))

// The body of the mount and unmount routes.
struct MountRequest {
  std::string path;
  std::string name;
};

boost::system::result<MountRequest> tag_invoke(boost::json::try_value_to_tag<MountRequest>,
                                               const boost::json::value& value);

}  // namespace stowbox::models::drives
