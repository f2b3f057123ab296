// What the error numbers of spooler and service calls mean to the person at
// the machine, and what to do about them.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace zdmachine {

// "error N: what it means" for an error the tool's calls may give; "error
// N" alone for one without a text here.
std::string ErrorWithMeaning(DWORD error);

// The spooler's state file of the machine is damaged: the file's path, what
// follows for the command (after "so", may be empty) and what to do. The
// text every tool gives for it.
std::string DamagedSpoolerState(const std::string& consequence);

}  // namespace zdmachine
