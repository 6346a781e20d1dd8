#include "models/drives.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <gtest/gtest.h>

namespace stowbox::models::drives {
namespace {

// Clients read these keys; their order and the nulls are part of the answer.
TEST(DrivesResponseJsonTest, WritesKeysInDeclaredOrderWithNullsCompactly) {
  const DrivesResponse response{
      .drives = {Drive{"5E1A-3C07", "sda1", "MUSIC", "/dev/sda1", "/media/pi/MUSIC", "29.8G", "12.4G", "brw-rw----"},
                 Drive{"9d2c", "sda2", "Fotos \"23\" \u00fc", "/dev/sda2", {}, {}, {}, "brw-rw----"}},
      .mount_root = "/home/pi/mount"};

  EXPECT_EQ(boost::json::serialize(boost::json::value_from(response)),
            R"({"drives":[)"
            R"({"uuid":"5E1A-3C07","name":"sda1","label":"MUSIC","path":"/dev/sda1","mount":"/media/pi/MUSIC",)"
            R"("size":"29.8G","used":"12.4G","mode":"brw-rw----"},)"
            R"({"uuid":"9d2c","name":"sda2","label":"Fotos \"23\" )"
            "\u00fc"
            R"(","path":"/dev/sda2","mount":null,"size":null,"used":null,"mode":"brw-rw----"}],)"
            R"("mount_root":"/home/pi/mount"})");
  EXPECT_EQ(boost::json::serialize(boost::json::value_from(DrivesResponse{})), R"({"drives":[],"mount_root":""})");
}

}  // namespace
}  // namespace stowbox::models::drives
