// The program entry of ZDHKLDCS: the command line after the program name
// goes to WinMain as the platform's start-up code hands it over.
#include <string>

#include "dcsloader/dcsloader.h"
#include "platform/system/module.h"
#include "platform/system/process.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  // The process ends as the platform ends it after WinMain: with every
  // thread (the watcher, the RPC call threads) at once.
  ExitProcess(static_cast<UINT>(dcs::WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), 0)));
}
