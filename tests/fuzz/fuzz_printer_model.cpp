// The test printer's scenario parser and PJL engine on arbitrary bytes: the
// first byte picks which, the rest is the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/zdprinter/printer_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  zdprinter::Scenario scenario;
  std::string error;
  if (data[0] & 1) {
    zdprinter::ParseScenario(text, scenario, error);
    return 0;
  }
  zdprinter::PjlEngine engine(scenario);
  zdprinter::PrinterState state = zdprinter::StateAt(scenario, 0);
  engine.Feed(text.data(), text.size(), state);
  engine.StateChanged(state);
  engine.TakeOutput();
  return 0;
}
