#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/conversion.hpp>
#include <boost/json/value.hpp>
#include <boost/system/result.hpp>

namespace stowbox::models::files {

// The body of the listing route: a directory inside a mounted drive.
struct ListRequest {
  std::string path;
  std::string drive_path;
};

boost::system::result<ListRequest> tag_invoke(boost::json::try_value_to_tag<ListRequest>,
                                              const boost::json::value& value);

// An entry that is a directory.
struct DriveFolder {
  std::string name;
  std::uint32_t permissions = 0;
};
BOOST_DESCRIBE_STRUCT(DriveFolder, (), (name, permissions))

// Any other entry.
struct DriveFile {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;
};
BOOST_DESCRIBE_STRUCT(DriveFile, (), (name, size, permissions))

// One directory's entries, in the order the file system gave them.
struct DriveList {
  std::vector<DriveFolder> folders;
  std::vector<DriveFile> files;
};
BOOST_DESCRIBE_STRUCT(DriveList, (), (folders, files))

// `list` as compact JSON with the keys in declaration order, written straight
// into one string so that a listing of many entries never becomes a JSON tree.
// Gives the same text as serialising `boost::json::value_from(list)`.
[[nodiscard]] std::string to_json_text(const DriveList& list);

}  // namespace stowbox::models::files
