#include "utils/cpu.hpp"

#include <gtest/gtest.h>

namespace stowbox::utils {
namespace {

// Two packages of four cores with hyper-threading: eight logical CPUs per
// package are listed, but only "cpu cores" per distinct "physical id" count.
TEST(CpuTest, CountsCoresOncePerPhysicalPackage) {
  std::string text;
  for (int cpu = 0; cpu < 16; ++cpu) {
    text += "processor\t: " + std::to_string(cpu) + "\nphysical id\t: " + std::to_string(cpu / 8) +
            "\nsiblings\t: 8\ncpu cores\t: 4\n\n";
  }
  EXPECT_EQ(count_physical_cores(text), 8u);
}

// A Raspberry Pi lists processors without any physical package.
TEST(CpuTest, ArmDescriptionHasNoPhysicalCores) {
  const std::string text =
      "processor\t: 0\nmodel name\t: ARMv7 Processor rev 4 (v7l)\nBogoMIPS\t: 108.00\n\n"
      "processor\t: 1\nmodel name\t: ARMv7 Processor rev 4 (v7l)\n\nHardware\t: BCM2835\n";
  EXPECT_EQ(count_physical_cores(text), 0u);
  EXPECT_EQ(count_physical_cores(""), 0u);
}

TEST(CpuTest, AlwaysAtLeastOneWorker) { EXPECT_GE(worker_thread_count(), 1u); }

}  // namespace
}  // namespace stowbox::utils
