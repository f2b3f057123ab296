// The shared status block and its mutex.
#include "langmon/shared_block.h"

#include <cstdio>
#include <cstring>

#include "langmon/monitor_config.h"
#include "langmon/status_thread.h"
#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/system/security.h"
#include "platform/system/sync_objects.h"

namespace {

// Gives the port a named memory block shared with other processes and a named mutex to guard it.
// The mutex must be in the port's sharedMutex before OpenSharedStatusBlock, which creates or joins
// the block under it and refuses one whose size word differs. After that each writer takes the
// lock, changes its words and lets go; when the block is not open or the lock is not got within
// SSB_MUTEX_WAIT_MS, the write is dropped without notice. CloseSharedStatusBlock gives up the
// block but leaves the mutex open.
constexpr DWORD kBlockNameSize = 128;
constexpr DWORD kMutexNameSize = 260;
constexpr DWORD kLocalSystemRid = 18;  // S-1-5-18
constexpr DWORD kInteractiveRid = 4;   // S-1-5-4

BOOL ComposeName(const char* global, const char* prefix, const PortContext* port, char* buffer, DWORD size) {
  int n = snprintf(buffer, size, "%s%s_%s", global, prefix, port->portName);
  // snprintf returns the length it needed, so n >= size means a cut name, which is refused.
  if (n < 0 || static_cast<DWORD>(n) >= size) {
    if (size) buffer[0] = '\0';
    return FALSE;
  }
  PortNameForObjects(buffer);
  // The port part is what follows the prefix and '_'. It may be neither empty, as for a port named
  // ":", nor longer than SSB_MAX_PORT_PART.
  size_t fixed = strlen(global) + strlen(prefix) + 1;
  if (strlen(buffer) - fixed > SSB_MAX_PORT_PART || strlen(buffer) == fixed) {
    buffer[0] = '\0';
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// Cuts in place at the first comma, then drops one closing colon. The order matters: "LPT1:,LPT2:"
// becomes "LPT1:" and then "LPT1"; the other way round the first colon would stay.
void PortNameForObjects(char* text) {
  char* comma = strchr(text, ',');
  if (comma) *comma = '\0';
  size_t n = strlen(text);
  if (n && text[n - 1] == ':') text[n - 1] = '\0';
}

BOOL ComposeBlockName(const PortContext* port, char* buffer, DWORD size) {
  return ComposeName(IsNtVersionAtLeast(port, 5, 1) ? SSB_GLOBAL_PREFIX : "", SSB_BLOCK_PREFIX, port, buffer, size);
}

BOOL ComposeMutexName(const PortContext* port, char* buffer, DWORD size) {
  return ComposeName("", SSB_MUTEX_PREFIX, port, buffer, size);
}

// Grants LocalSystem full access, interactive users `interactiveAccess` and no one else anything.
// The caller frees the result with LocalFree; it is nullptr on failure.
PSECURITY_DESCRIPTOR CreateSharedObjectSecurity(DWORD interactiveAccess) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr, interactive = nullptr;
  PSECURITY_DESCRIPTOR result = nullptr;
  if (AllocateAndInitializeSid(&nt, 1, kLocalSystemRid, 0, 0, 0, 0, 0, 0, 0, &system) &&
      AllocateAndInitializeSid(&nt, 1, kInteractiveRid, 0, 0, 0, 0, 0, 0, 0, &interactive)) {
    // ACCESS_ALLOWED_ACE already counts the first DWORD of its SID, so that is taken off. Each SID
    // here has 12 bytes: 8 + 2 * (12 - 4) + 12 + 12 = 48.
    DWORD aclSize = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) + GetLengthSid(system) +
                    GetLengthSid(interactive);
    auto* acl = static_cast<PACL>(LocalAlloc(LPTR, aclSize));
    SECURITY_DESCRIPTOR absolute{};
    if (acl && InitializeAcl(acl, aclSize, ACL_REVISION) &&
        AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, system) &&
        AddAccessAllowedAce(acl, ACL_REVISION, interactiveAccess, interactive) &&
        InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE)) {
      DWORD size = 0;
      // This first call is expected to fail and only gives the size. The self-relative copy holds
      // the ACL and SIDs in its own block, so the originals can be freed below.
      MakeSelfRelativeSD(&absolute, nullptr, &size);
      result = size ? LocalAlloc(LPTR, size) : nullptr;
      if (result && !MakeSelfRelativeSD(&absolute, result, &size)) {
        LocalFree(result);
        result = nullptr;
      }
    }
    if (acl) LocalFree(acl);
  }
  if (system) FreeSid(system);
  if (interactive) FreeSid(interactive);
  return result;
}

HANDLE OpenSharedStatusMutex(PortContext* port) {
  char name[kMutexNameSize];
  if (!ComposeMutexName(port, name, sizeof name)) return nullptr;
  PSECURITY_DESCRIPTOR descriptor = CreateSharedObjectSecurity(SSB_INTERACTIVE_MUTEX_ACCESS);
  HANDLE mutex = nullptr;
  if (descriptor) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    mutex = CreateMutexA(&attributes, FALSE, name);
    // A mutex that exists already is used as it is: its security is left
    // to whoever made it.
    if (!mutex) mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
    LocalFree(descriptor);
  }
  // Without a descriptor the platform's default (the creating account's)
  // applies, which gives no one else any access.
  if (!mutex) mutex = CreateMutexA(nullptr, FALSE, name);
  return mutex;
}

BOOL OpenSharedStatusBlock(PortContext* port) {
  port->sharedBlock = nullptr;
  port->sharedMapping = nullptr;
  if (!port->sharedMutex) return FALSE;
  // Creation and first fill happen under the mutex, so another process that takes it does not meet
  // a block whose size word is not yet set.
  DWORD wait = WaitForSingleObject(port->sharedMutex, SSB_MUTEX_WAIT_MS);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return FALSE;
  BOOL ok = FALSE;
  DWORD error = ERROR_SUCCESS;
  char name[kBlockNameSize];
  PSECURITY_DESCRIPTOR descriptor = CreateSharedObjectSecurity(SSB_INTERACTIVE_BLOCK_ACCESS);
  if (!descriptor) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  } else if (!ComposeBlockName(port, name, sizeof name)) {
    error = ERROR_INVALID_NAME;
  } else {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    bool existed = false;
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, SSB_SIZE, name);
    if (mapping) {
      // Has to be read before another call can change the last error.
      existed = GetLastError() == ERROR_ALREADY_EXISTS;
    } else {
      mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
      existed = true;
    }
    // Exactly the block's size is mapped: an object that another program
    // made smaller under the same name cannot be mapped so, and is refused
    // like a block of another size (every word the monitor writes lies
    // within the 4596 bytes).
    BYTE* view = mapping ? static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, SSB_SIZE)) : nullptr;
    if (!mapping) {
      error = ERROR_NOT_ENOUGH_MEMORY;
    } else if (!view) {
      error = existed ? ERROR_INVALID_BLOCK_LENGTH : GetLastError();
      CloseHandle(mapping);
    } else {
      DWORD size = 0;
      memcpy(&size, view + SSB_SIZE_WORD, 4);
      // Only the creator fills the block; one that was there keeps its contents, except for the
      // SSB_DATA_WRITTEN word, which each successful open clears.
      if (!existed) {
        memset(view, 0, SSB_SIZE);
        size = SSB_SIZE;
        memcpy(view + SSB_SIZE_WORD, &size, 4);
      }
      if (size != SSB_SIZE) {
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        error = ERROR_INVALID_BLOCK_LENGTH;
      } else {
        const DWORD zero = 0;
        memcpy(view + SSB_DATA_WRITTEN, &zero, 4);
        port->sharedBlock = view;
        port->sharedMapping = mapping;
        ok = TRUE;
      }
    }
  }
  // The descriptor is freed here, once, on every road.
  if (descriptor) LocalFree(descriptor);
  ReleaseMutex(port->sharedMutex);
  // Set last, because LocalFree and ReleaseMutex may change the last error.
  if (!ok) SetLastError(error);
  return ok;
}

void CloseSharedStatusBlock(PortContext* port) {
  if (!port->sharedMapping) return;
  // Taken while sharedBlock is still set, as LockSharedBlock fails without it. The block is given
  // up even when the lock is not got.
  bool locked = LockSharedBlock(port);
  if (port->sharedBlock) UnmapViewOfFile(port->sharedBlock);
  CloseHandle(port->sharedMapping);
  port->sharedBlock = nullptr;
  port->sharedMapping = nullptr;
  if (locked) ReleaseMutex(port->sharedMutex);
}

// On TRUE, also after an abandoned wait, the calling thread owns the mutex and must release it
// itself, as no other thread can.
BOOL LockSharedBlock(PortContext* port) {
  if (!port->sharedBlock || !port->sharedMutex) return FALSE;
  DWORD wait = WaitForSingleObject(port->sharedMutex, SSB_MUTEX_WAIT_MS);
  return wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
}

void UnlockSharedBlock(PortContext* port) { ReleaseMutex(port->sharedMutex); }

// `offset` counts bytes, not words. The block must be open, and the lock held for as long as the
// pointer is used.
DWORD* SharedWord(PortContext* port, DWORD offset) { return reinterpret_cast<DWORD*>(port->sharedBlock + offset); }

void SetSharedBit(PortContext* port, DWORD offset, bool on) {
  if (!LockSharedBlock(port)) return;
  DWORD* word = SharedWord(port, offset);
  *word = on ? (*word | 1u) : (*word & ~1u);
  UnlockSharedBlock(port);
}

void WriteSharedWord(PortContext* port, DWORD offset, DWORD value) {
  if (!LockSharedBlock(port)) return;
  *SharedWord(port, offset) = value;
  UnlockSharedBlock(port);
}

void WriteSharedCurrentCodes(PortContext* port, DWORD primary, DWORD secondary, DWORD online) {
  if (!LockSharedBlock(port)) return;
  *SharedWord(port, SSB_PRIMARY) = primary;
  *SharedWord(port, SSB_SECONDARY) = secondary;
  *SharedWord(port, SSB_ONLINE) = online;
  UnlockSharedBlock(port);
}

void WriteSharedCodeList(PortContext* port, DWORD primary, DWORD secondary, const DWORD* rest, DWORD restCount) {
  if (!LockSharedBlock(port)) return;
  DWORD* list = SharedWord(port, SSB_CODE_LIST);
  memset(list, 0, SSB_LIST_WORDS * 4);
  // A zero ends the first pair and two zeros end the list. Codes 10 and 20 with rest {30} give 10,
  // 20, 0, 30, 0, 0 and count 6. Code 10 with no secondary and no rest gives 10, 0, 0, 0 and count
  // 4, as the zero secondary already ends the pair.
  DWORD n = 0;
  list[n++] = primary;
  list[n++] = secondary;
  if (secondary) list[n++] = 0;
  // The further codes stop before the last two words, which close the list.
  for (DWORD i = 0; i < restCount && n < SSB_LIST_WORDS - 2; ++i) list[n++] = rest[i];
  list[n++] = 0;
  list[n++] = 0;
  *SharedWord(port, SSB_CODE_COUNT) = n;
  UnlockSharedBlock(port);
}

void WriteSharedDeviceId(PortContext* port, const char* id, DWORD size) {
  if (!LockSharedBlock(port)) return;
  BYTE* field = port->sharedBlock + SSB_DEVICE_ID;
  memset(field, 0, LM_DEVICE_ID_SIZE);
  // A longer id is cut, and one that fills the field leaves no closing NUL, so a reader must go by
  // the field's size.
  memcpy(field, id, size < LM_DEVICE_ID_SIZE ? size : LM_DEVICE_ID_SIZE);
  UnlockSharedBlock(port);
}

void ClearBlockJobWords(PortContext* port) {
  if (!LockSharedBlock(port)) return;
  *SharedWord(port, SSB_JOB_WORD_A) = 0;
  *SharedWord(port, SSB_JOB_WORD_B) = 0;
  *SharedWord(port, SSB_JOB_WORD_C) = 0;
  UnlockSharedBlock(port);
}
