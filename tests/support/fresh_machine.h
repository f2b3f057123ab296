// A fresh simulated machine for every test: a new temporary folder chosen as
// the machine root in SetUp and removed in TearDown.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace zdtest {

// Makes a new empty machine folder and chooses it for this process.
std::string MakeMachine();
// Removes a machine folder made by MakeMachine and forgets it.
void RemoveMachine(const std::string& root);

class FreshMachine : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string root_;
  // The Linux path of a platform path inside this machine.
  std::string Linux(const char16_t* platformPath) const;
};

}  // namespace zdtest
