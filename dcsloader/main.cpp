// The program entry of ZDHKLDCS: the command line after the program name
// goes to WinMain as the platform's start-up code hands it over.
#include <string>

#include "dcsloader/dcsloader.h"
#include "platform/module.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return dcs::WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), 0);
}
