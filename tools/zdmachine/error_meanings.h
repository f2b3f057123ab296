// What the error numbers of spooler and service calls mean to the person at
// the machine, and what to do about them.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace zdmachine {

// "error N: what it means" for an error the tool's calls may give; "error
// N" alone for one without a text here.
std::string ErrorWithMeaning(DWORD error);

}  // namespace zdmachine
