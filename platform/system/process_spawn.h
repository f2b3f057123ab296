// Program start of the machine's processes, for the platform layer and the
// tests (driver code starts programs with CreateProcess and the service
// manager). A 32-bit program (the loader service) on a host whose kernel
// runs no 32-bit programs is run through the host's user-mode emulator
// qemu-i386 when that is installed, much as a 64-bit system runs its 32-bit
// programs through a layer of its own.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include "platform/system/machine.h"

namespace platform {

// posix_spawn's result: 0, or the error number.
ZD_EXPORT int SpawnProgram(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           char* const argv[], char* const envp[]);
// Replaces the process; returns only on failure, with errno set.
ZD_EXPORT int ExecProgram(const char* path, char* const argv[], char* const envp[]);

}  // namespace platform
