// The driver's DEVMODE written out field by field, under the names of its
// header, for a person checking a printer's defaults.
#pragma once

#include <string>

#include "interfaces/private_devmode.h"

namespace zdmachine {

// Appends the public fields and then the private ones as "name=value"
// items, several to a line, each line starting with `indent`. Counts are in
// decimal, flag words in hexadecimal, names as quoted texts. The PIN of a
// proof or secure job is never written.
void DescribeDevModeFields(const DriverDevMode& dm, const std::string& indent, std::string& out);

}  // namespace zdmachine
