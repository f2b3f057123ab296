// Test helpers for the model data readers: a fresh machine with the model's
// data file pair written into it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/fresh_machine.h"

namespace zdtest {

// The model data file pair the tests hand to the readers.
inline constexpr const char16_t* kModelDefaultFile = u"C:\\Data\\MODELD.INI";
inline constexpr const char16_t* kModelCustomFile = u"C:\\Data\\MODELC.INI";

class ModelFilesTest : public FreshMachine {
 protected:
  // Writes `text` to a platform path of the machine, making its folders.
  void WriteText(const char16_t* platformPath, const std::string& text) const {
    std::string linux = Linux(platformPath);
    std::filesystem::create_directories(std::filesystem::path(linux).parent_path());
    std::ofstream(linux, std::ios::binary) << text;
  }
  // Writes both files of the pair: each gets [VERSION] and the given body.
  void WritePair(const std::string& defaultBody, const std::string& customBody) const {
    WriteText(kModelDefaultFile, "[VERSION]\nVer=1\n" + defaultBody);
    WriteText(kModelCustomFile, "[VERSION]\nVer=1\n" + customBody);
  }
};

}  // namespace zdtest
