// The SharedStatusBlock of a port, which the monitor shares with the
// outside status monitor program, and the SharedStatusMutex that guards
// it: names, security, creation and checks, and the monitor's accesses to
// its words (every one under the mutex, taken after the monitor lock).
#pragma once

#include "langmon/monitor_records.h"
#include "platform/system/sync_objects.h"

#define SSB_SIZE 4596u
// Offsets of the block's fields (little-endian u32 words unless noted).
#define SSB_SIZE_WORD 0u
#define SSB_WARNING_MODE 4u  // char[16], written by the program
#define SSB_PORT_OPEN 20u
#define SSB_JOB 24u
#define SSB_TAKE_CODES 28u
#define SSB_PRINTER_HELD 160u
#define SSB_PRIMARY 164u
#define SSB_SECONDARY 168u
#define SSB_ONLINE 172u
#define SSB_CODE_LIST 176u  // u32[255]
#define SSB_CODE_COUNT 1196u
#define SSB_DOC_NAME 2224u   // char[256]
#define SSB_DEVICE_ID 2480u  // char[1024]
#define SSB_JOB_WORD_A 3532u
#define SSB_JOB_WORD_B 3548u
#define SSB_JOB_WORD_C 3552u
#define SSB_SHOW_WARNING 3556u
#define SSB_WARNING_SHOWN 3560u
#define SSB_ANSWER 3564u
#define SSB_WARNING_CODES 3568u  // u32[255]
#define SSB_WARNING_COUNT 4588u
#define SSB_DATA_WRITTEN 4592u
#define SSB_LIST_WORDS 255u

#define SSB_BLOCK_PREFIX "MorVane_R7120_MON_SHEARD_INF"
#define SSB_MUTEX_PREFIX "ZDLMSHIFLCMUTEX"
#define SSB_GLOBAL_PREFIX "Global\\"
// The longest port part of an object name; a longer port gets neither
// object (the same rule for both, so the program never sees one alone).
#define SSB_MAX_PORT_PART 91u
// The longest wait for the shared mutex; a program that keeps it longer
// does not hold up the monitor (the access is skipped).
#define SSB_MUTEX_WAIT_MS 5000u

// The object names of a port ("Global\" before the block's name from
// Windows XP on); FALSE when the port part is too long.
BOOL ComposeBlockName(const PortContext* port, char* buffer, DWORD size);
BOOL ComposeMutexName(const PortContext* port, char* buffer, DWORD size);
// Cuts a composed name at its first ',' and drops one trailing ':'.
void PortNameForObjects(char* text);

// The security of the shared objects: the local system account (the
// spooler's service account) with full access and interactive users with
// `interactiveAccess` only; no owner, no entry for Everyone. Self-relative,
// LocalAlloc'ed (the caller frees it); NULL on failure.
PSECURITY_DESCRIPTOR CreateSharedObjectSecurity(DWORD interactiveAccess);
#define SSB_INTERACTIVE_BLOCK_ACCESS (GENERIC_READ | GENERIC_WRITE)
#define SSB_INTERACTIVE_MUTEX_ACCESS (SYNCHRONIZE | MUTEX_MODIFY_STATE)

HANDLE OpenSharedStatusMutex(PortContext* port);
BOOL OpenSharedStatusBlock(PortContext* port);
void CloseSharedStatusBlock(PortContext* port);

// The mutex, waited for at most SSB_MUTEX_WAIT_MS; FALSE (nothing to
// release) without a block or when the wait ran out.
BOOL LockSharedBlock(PortContext* port);
void UnlockSharedBlock(PortContext* port);
// A word of the block (the mutex held by the caller).
DWORD* SharedWord(PortContext* port, DWORD offset);

// The monitor's accesses, each under the mutex; nothing without a block.
void SetSharedBit(PortContext* port, DWORD offset, bool on);
void WriteSharedWord(PortContext* port, DWORD offset, DWORD value);
void WriteSharedCurrentCodes(PortContext* port, DWORD primary, DWORD secondary, DWORD online);
void WriteSharedCodeList(PortContext* port, DWORD primary, DWORD secondary, const DWORD* rest, DWORD restCount);
void WriteSharedDeviceId(PortContext* port, const char* id, DWORD size);
void ClearBlockJobWords(PortContext* port);
