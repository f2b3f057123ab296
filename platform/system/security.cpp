// SIDs, ACLs and security descriptors, and window-object security.
#include "platform/system/security.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/memory.h"
#include "platform/base/utf.h"
#include "platform/system/files.h"
#include "platform/system/machine.h"

namespace {

// Sets the thread's last error and yields FALSE, so a BOOL function can refuse in one return
// statement. The functions that return a DWORD error code, such as GetSecurityInfo and
// SetEntriesInAclW, hand the code back directly and don't go through here.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Eight fixed bytes (revision, count, six of authority) and four per sub-authority: a SID with two
// takes 8 + 4 * 2 = 16. sizeof(SID) can't serve here, since its 12 bytes already include one
// sub-authority.
DWORD SidLength(const SID* sid) { return 8 + 4 * static_cast<DWORD>(sid->SubAuthorityCount); }

// Looks at the revision and the count, which bounds SidLength to 8 + 4 * 15 = 68 bytes. It can't
// tell how much memory lies behind the pointer, so the caller answers for that.
bool SidOk(PSID p) {
  auto* sid = static_cast<const SID*>(p);
  return sid && sid->Revision == 1 && sid->SubAuthorityCount <= 15;
}

// Walks the entries by their own sizes and checks that the headers and bodies stay inside AclSize.
// AclBytesInUse and the index walks below do no bounds checks of their own, so a list must pass
// here first. The contents of an entry, such as its SID, are not looked at; an empty list passes.
bool AclOk(const ACL* acl) {
  if (!acl || acl->AclRevision < 2 || acl->AclRevision > 4 || acl->AclSize < sizeof(ACL)) return false;
  DWORD offset = sizeof(ACL);
  for (WORD i = 0; i < acl->AceCount; ++i) {
    if (offset + sizeof(ACE_HEADER) > acl->AclSize) return false;
    auto* ace = reinterpret_cast<const ACE_HEADER*>(reinterpret_cast<const BYTE*>(acl) + offset);
    // An entry smaller than its header is refused, which also keeps the walk moving: a size of
    // zero would leave the offset where it is.
    if (ace->AceSize < sizeof(ACE_HEADER) || offset + ace->AceSize > acl->AclSize) return false;
    offset += ace->AceSize;
  }
  return true;
}

// The offset just past the last entry, which is where the next one is appended. It differs from
// AclSize, the room the list has: an empty list in a 64-byte buffer uses 8. Needs a list that
// passed AclOk.
DWORD AclBytesInUse(const ACL* acl) {
  DWORD offset = sizeof(ACL);
  for (WORD i = 0; i < acl->AceCount; ++i)
    offset += reinterpret_cast<const ACE_HEADER*>(reinterpret_cast<const BYTE*>(acl) + offset)->AceSize;
  return offset;
}

// Appends one entry holding a copy of the SID; the allow and deny functions and SetEntriesInAclW
// share it. The entry goes in at the end whatever its type, so the order of denying and allowing
// entries is up to the caller.
BOOL AddSidAce(PACL acl, BYTE type, DWORD mask, PSID sid) {
  if (!AclOk(acl)) return Fail(ERROR_INVALID_ACL);
  if (!SidOk(sid)) return Fail(ERROR_INVALID_SID);
  DWORD used = AclBytesInUse(acl), sidLength = SidLength(static_cast<SID*>(sid));
  // Header (4) and mask (4), then the SID in place of SidStart. A SID with one sub-authority gives
  // 8 + 12 = 20, so an empty 64-byte list grows from 8 used bytes to 28.
  DWORD size = 8 + sidLength;
  if (used + size > acl->AclSize) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  BYTE* at = reinterpret_cast<BYTE*>(acl) + used;
  auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(at);
  ace->Header.AceType = type;
  ace->Header.AceFlags = 0;
  ace->Header.AceSize = static_cast<WORD>(size);
  ace->Mask = mask;
  memcpy(at + 8, sid, sidLength);
  // Counted last, once the entry is complete, since the walks trust AceCount to say how many
  // entries can be read.
  ++acl->AceCount;
  return TRUE;
}

// Gives the descriptor when its parts are held as pointers, otherwise null. A self-relative one
// keeps 32-bit offsets in those places, so writing pointers into it would corrupt it. Revision and
// Control sit at the same offsets in both layouts, which is why they can be tested before the
// layout is known.
SECURITY_DESCRIPTOR* Absolute(PSECURITY_DESCRIPTOR p) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(p);
  return sd && sd->Revision == SECURITY_DESCRIPTOR_REVISION && !(sd->Control & SE_SELF_RELATIVE) ? sd : nullptr;
}

// The window objects' DACLs of this process (station 0, desktop 1).
std::mutex g_windowMutex;
// Raw ACL bytes by WindowIndex, guarded by g_windowMutex together with the flags below. While a
// flag is false the string is ignored and DefaultWindowDacl is used.
std::string g_windowDacl[2];
bool g_windowDaclSet[2] = {false, false};
// Handle values that point to no object; WindowIndex compares them by value. They must stay
// different from each other, or the station and the desktop would share one list.
HWINSTA const kStation = reinterpret_cast<HWINSTA>(static_cast<uintptr_t>(0x5710));
HDESK const kDesktop = reinterpret_cast<HDESK>(static_cast<uintptr_t>(0x5714));

// Turns a handle into the index of the two arrays above. Callers must test for -1 before they use
// it.
int WindowIndex(HANDLE h) {
  if (h == reinterpret_cast<HANDLE>(kStation)) return 0;
  if (h == reinterpret_cast<HANDLE>(kDesktop)) return 1;
  return -1;
}

// The default list of a window object: full access for Everyone.
std::string DefaultWindowDacl() {
  // Room enough: 8 for the list header and 20 for an entry with a one-part SID make 28 bytes.
  alignas(8) BYTE buffer[64];
  auto* acl = reinterpret_cast<PACL>(buffer);
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  InitializeAcl(acl, sizeof buffer, ACL_REVISION);
  AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, everyone);
  // The entry holds its own copy of the SID, so the allocated one can go at once.
  FreeSid(everyone);
  return std::string(reinterpret_cast<char*>(buffer), AclBytesInUse(acl));
}

}  // namespace

// Builds the SID in zeroed heap memory that the caller releases with FreeSid. From one to eight
// sub-authorities are taken; the values past count are ignored. *pSid is written only on success.
PLATFORM_API BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY auth, BYTE count, DWORD s0, DWORD s1,
                                                  DWORD s2, DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7,
                                                  PSID* pSid) {
  if (!auth || !pSid || count == 0 || count > 8) return Fail(ERROR_INVALID_PARAMETER);
  // Sized by count and not by sizeof(SID): three sub-authorities need 8 + 12 = 20 bytes.
  auto* sid = static_cast<SID*>(calloc(1, 8 + 4 * count));
  if (!sid) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  sid->Revision = 1;
  sid->SubAuthorityCount = count;
  sid->IdentifierAuthority = *auth;
  const DWORD values[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
  memcpy(sid->SubAuthority, values, 4 * count);
  *pSid = sid;
  return TRUE;
}

// The counterpart of AllocateAndInitializeSid, whose memory comes from calloc. SIDs that lie
// inside an ACL or a descriptor are part of a larger block and must not be passed here.
PLATFORM_API PVOID WINAPI FreeSid(PSID pSid) {
  free(pSid);
  return nullptr;
}

PLATFORM_API BOOL WINAPI IsValidSid(PSID pSid) { return SidOk(pSid); }

// Zero stands for an invalid SID; the last error is left as it was.
PLATFORM_API DWORD WINAPI GetLengthSid(PSID pSid) { return SidOk(pSid) ? SidLength(static_cast<SID*>(pSid)) : 0; }

// Two SIDs are equal when their lengths and bytes match, so the same authority with one more
// sub-authority is a different SID.
PLATFORM_API BOOL WINAPI EqualSid(PSID a, PSID b) {
  if (!SidOk(a) || !SidOk(b)) return Fail(ERROR_INVALID_SID);
  // FALSE has two meanings here. Clearing the last error lets a caller tell "different"
  // (ERROR_SUCCESS) from "invalid" (ERROR_INVALID_SID).
  SetLastError(ERROR_SUCCESS);
  DWORD la = GetLengthSid(a);
  return la == GetLengthSid(b) && memcmp(a, b, la) == 0;
}

// The length is the room at dest, which may be larger than the SID; the bytes past the SID stay
// untouched.
PLATFORM_API BOOL WINAPI CopySid(DWORD length, PSID dest, PSID source) {
  if (!SidOk(source)) return Fail(ERROR_INVALID_SID);
  if (!dest || length < GetLengthSid(source)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  memcpy(dest, source, GetLengthSid(source));
  return TRUE;
}

// Writes an empty list header over the buffer; entries that were there are forgotten, as the count
// becomes zero. The bytes behind the header are not cleared.
PLATFORM_API BOOL WINAPI InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision) {
  if (!pAcl || nAclLength < sizeof(ACL) || nAclLength > 0xFFFF || dwAclRevision < 2 || dwAclRevision > 4)
    return Fail(ERROR_INVALID_PARAMETER);
  memset(pAcl, 0, sizeof(ACL));
  pAcl->AclRevision = static_cast<BYTE>(dwAclRevision);
  // Rounded down to a multiple of four, so the list never claims more than the buffer has: 30
  // becomes 28. The limit of 0xFFFF above keeps the size within the 16-bit field.
  pAcl->AclSize = static_cast<WORD>(nAclLength & ~3u);
  return TRUE;
}

// The revision argument is ignored; the list keeps the one InitializeAcl gave it.
PLATFORM_API BOOL WINAPI AddAccessAllowedAce(PACL pAcl, DWORD, DWORD AccessMask, PSID pSid) {
  return AddSidAce(pAcl, ACCESS_ALLOWED_ACE_TYPE, AccessMask, pSid);
}

PLATFORM_API BOOL WINAPI AddAccessDeniedAce(PACL pAcl, DWORD, DWORD AccessMask, PSID pSid) {
  return AddSidAce(pAcl, ACCESS_DENIED_ACE_TYPE, AccessMask, pSid);
}

// Inserts a run of ready-made entries as one block. The run is checked in full and the room tested
// before the first byte moves, so a refusal leaves the list unchanged. An empty run succeeds and
// changes nothing.
PLATFORM_API BOOL WINAPI AddAce(PACL pAcl, DWORD, DWORD dwStartingAceIndex, LPVOID pAceList, DWORD nAceListLength) {
  if (!AclOk(pAcl) || !pAceList) return Fail(ERROR_INVALID_PARAMETER);
  // The entries of the list, checked.
  WORD count = 0;
  // Entries must fill the given length exactly. With 40 bytes, two entries of 20 give a count of
  // 2; a second one claiming 24 would end at 44 and the run is refused.
  for (DWORD offset = 0; offset < nAceListLength; ++count) {
    auto* ace = reinterpret_cast<const ACE_HEADER*>(static_cast<BYTE*>(pAceList) + offset);
    if (offset + sizeof(ACE_HEADER) > nAceListLength || ace->AceSize < sizeof(ACE_HEADER) ||
        offset + ace->AceSize > nAceListLength)
      return Fail(ERROR_INVALID_PARAMETER);
    offset += ace->AceSize;
  }
  DWORD used = AclBytesInUse(pAcl);
  if (used + nAceListLength > pAcl->AclSize) return Fail(ERROR_ALLOTTED_SPACE_EXCEEDED);
  // Insert at the starting index (MAXDWORD or past the end: append).
  DWORD at = sizeof(ACL);
  // Stops at the starting index or at the last entry, whichever comes first, so an index beyond
  // the end simply appends. Index 0 leaves the position right behind the list header.
  for (DWORD i = 0; i < pAcl->AceCount && i < dwStartingAceIndex; ++i)
    at += reinterpret_cast<const ACE_HEADER*>(reinterpret_cast<BYTE*>(pAcl) + at)->AceSize;
  BYTE* base = reinterpret_cast<BYTE*>(pAcl);
  // Opens the gap first, since the copy below would otherwise overwrite the entries behind the
  // insertion point. Source and target can overlap, hence memmove. With 48 bytes used and 20
  // inserted at offset 28, the last 20 bytes move to 48.
  memmove(base + at + nAceListLength, base + at, used - at);
  memcpy(base + at, pAceList, nAceListLength);
  pAcl->AceCount = static_cast<WORD>(pAcl->AceCount + count);
  return TRUE;
}

// Hands out a pointer into the list, not a copy, so changes through it change the list. It stays
// good only while the list's memory does, and an AddAce at or before the index puts other bytes
// there.
PLATFORM_API BOOL WINAPI GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce) {
  if (!AclOk(pAcl) || !pAce || dwAceIndex >= pAcl->AceCount) return Fail(ERROR_INVALID_PARAMETER);
  DWORD at = sizeof(ACL);
  for (DWORD i = 0; i < dwAceIndex; ++i)
    at += reinterpret_cast<const ACE_HEADER*>(reinterpret_cast<BYTE*>(pAcl) + at)->AceSize;
  *pAce = reinterpret_cast<BYTE*>(pAcl) + at;
  return TRUE;
}

// Answers AclSizeInformation alone; other classes are refused.
PLATFORM_API BOOL WINAPI GetAclInformation(PACL pAcl, LPVOID info, DWORD length, ACL_INFORMATION_CLASS cls) {
  if (!AclOk(pAcl) || !info) return Fail(ERROR_INVALID_PARAMETER);
  if (cls != AclSizeInformation || length < sizeof(ACL_SIZE_INFORMATION)) return Fail(ERROR_INVALID_PARAMETER);
  auto* size = static_cast<ACL_SIZE_INFORMATION*>(info);
  size->AceCount = pAcl->AceCount;
  size->AclBytesInUse = AclBytesInUse(pAcl);
  // Can't go below zero, as AclOk has shown that the entries end within AclSize. A 64-byte list
  // with 28 in use has 36 free.
  size->AclBytesFree = pAcl->AclSize - size->AclBytesInUse;
  return TRUE;
}

PLATFORM_API BOOL WINAPI IsValidAcl(PACL pAcl) { return AclOk(pAcl); }

// Leaves an absolute descriptor with no owner, group or lists and a clear Control. The Set
// functions below need this first, because Absolute checks the revision and the self-relative bit.
PLATFORM_API BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR p, DWORD dwRevision) {
  if (!p || dwRevision != SECURITY_DESCRIPTOR_REVISION) return Fail(ERROR_INVALID_PARAMETER);
  memset(p, 0, sizeof(SECURITY_DESCRIPTOR));
  static_cast<SECURITY_DESCRIPTOR*>(p)->Revision = SECURITY_DESCRIPTOR_REVISION;
  return TRUE;
}

// Keeps the pointer and doesn't copy the list, so the list must live as long as the descriptor.
// Present with a null list (a null DACL) is a different state from no DACL present, and the flag
// is what tells them apart.
PLATFORM_API BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR p, BOOL present, PACL dacl, BOOL defaulted) {
  SECURITY_DESCRIPTOR* sd = Absolute(p);
  if (!sd) return Fail(ERROR_INVALID_SECURITY_DESCR);
  // Both bits are cleared first, so that a second call can't leave a flag from the one before.
  sd->Control = static_cast<WORD>(sd->Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
  if (present) sd->Control |= SE_DACL_PRESENT | (defaulted ? SE_DACL_DEFAULTED : 0);
  sd->Dacl = present ? dacl : nullptr;
  return TRUE;
}

// Reads both layouts. The result points at the caller's own list or into the self-relative block,
// so nothing is to be freed. *dacl is null both for a null DACL and for none; *present makes the
// difference.
PLATFORM_API BOOL WINAPI GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR p, LPBOOL present, PACL* dacl, LPBOOL defaulted) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(p);
  if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION || !present || !dacl || !defaulted)
    return Fail(ERROR_INVALID_PARAMETER);
  *present = (sd->Control & SE_DACL_PRESENT) != 0;
  *defaulted = (sd->Control & SE_DACL_DEFAULTED) != 0;
  if (sd->Control & SE_SELF_RELATIVE) {
    // Here the field is an offset from the start of the descriptor, and zero means there is no
    // list.
    auto* rel = static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(p);
    *dacl = *present && rel->Dacl ? reinterpret_cast<PACL>(static_cast<BYTE*>(p) + rel->Dacl) : nullptr;
  } else {
    *dacl = *present ? sd->Dacl : nullptr;
  }
  return TRUE;
}

// Stores the pointer without checking the SID; MakeSelfRelativeSD is where a bad one is refused. A
// null group clears it.
PLATFORM_API BOOL WINAPI SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR p, PSID group, BOOL defaulted) {
  SECURITY_DESCRIPTOR* sd = Absolute(p);
  if (!sd) return Fail(ERROR_INVALID_SECURITY_DESCR);
  sd->Group = group;
  sd->Control = static_cast<WORD>((sd->Control & ~SE_GROUP_DEFAULTED) | (defaulted ? SE_GROUP_DEFAULTED : 0));
  return TRUE;
}

// Works like the group's setter: the pointer is borrowed, and the SID must outlive the descriptor.
PLATFORM_API BOOL WINAPI SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR p, PSID owner, BOOL defaulted) {
  SECURITY_DESCRIPTOR* sd = Absolute(p);
  if (!sd) return Fail(ERROR_INVALID_SECURITY_DESCR);
  sd->Owner = owner;
  sd->Control = static_cast<WORD>((sd->Control & ~SE_OWNER_DEFAULTED) | (defaulted ? SE_OWNER_DEFAULTED : 0));
  return TRUE;
}

// Checks the revision alone. Code that goes on to use the lists still has to check them, as
// SetFileSecurityW does with AclOk.
PLATFORM_API BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR p) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(p);
  return sd && sd->Revision == SECURITY_DESCRIPTOR_REVISION;
}

// For a self-relative descriptor this is the end of the part that reaches furthest; for an
// absolute one it is the sum of the header and its parts.
PLATFORM_API DWORD WINAPI GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR p) {
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(p);
  if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION) return 0;
  if (sd->Control & SE_SELF_RELATIVE) {
    auto* rel = static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(p);
    // Taking the maximum makes the order of the parts irrelevant. With a 28-byte DACL at 20 and a
    // 12-byte owner at 48, the ends are 48 and 60, so the length is 60.
    DWORD end = sizeof *rel;
    BYTE* base = static_cast<BYTE*>(p);
    if (rel->Owner) end = std::max(end, rel->Owner + GetLengthSid(base + rel->Owner));
    if (rel->Group) end = std::max(end, rel->Group + GetLengthSid(base + rel->Group));
    if (rel->Dacl) end = std::max<DWORD>(end, rel->Dacl + reinterpret_cast<ACL*>(base + rel->Dacl)->AclSize);
    if (rel->Sacl) end = std::max<DWORD>(end, rel->Sacl + reinterpret_cast<ACL*>(base + rel->Sacl)->AclSize);
    return end;
  }
  // This counts the pointer-sized header (40 bytes in a 64-bit build). MakeSelfRelativeSD writes
  // the 20-byte relative header, so it works out its own size.
  DWORD length = sizeof(SECURITY_DESCRIPTOR);
  if (sd->Owner) length += GetLengthSid(sd->Owner);
  if (sd->Group) length += GetLengthSid(sd->Group);
  if (sd->Dacl) length += sd->Dacl->AclSize;
  if (sd->Sacl) length += sd->Sacl->AclSize;
  return length;
}

// Packs an absolute descriptor and its parts into one block that can be copied or stored as plain
// bytes. Parts are checked before their sizes are used. Called with a null or small buffer it
// reports the size needed, and a second call does the work.
PLATFORM_API BOOL WINAPI MakeSelfRelativeSD(PSECURITY_DESCRIPTOR pAbsolute, PSECURITY_DESCRIPTOR pSelfRelative,
                                            LPDWORD lpdwBufferLength) {
  SECURITY_DESCRIPTOR* sd = Absolute(pAbsolute);
  if (!sd || !lpdwBufferLength) return Fail(ERROR_INVALID_SECURITY_DESCR);
  if ((sd->Owner && !SidOk(sd->Owner)) || (sd->Group && !SidOk(sd->Group))) return Fail(ERROR_INVALID_SID);
  if ((sd->Dacl && !AclOk(sd->Dacl)) || (sd->Sacl && !AclOk(sd->Sacl))) return Fail(ERROR_INVALID_ACL);
  // Lists count with their full AclSize, free room included, because that is how many bytes are
  // copied below.
  DWORD needed = sizeof(SECURITY_DESCRIPTOR_RELATIVE) + (sd->Owner ? GetLengthSid(sd->Owner) : 0) +
                 (sd->Group ? GetLengthSid(sd->Group) : 0) + (sd->Sacl ? sd->Sacl->AclSize : 0) +
                 (sd->Dacl ? sd->Dacl->AclSize : 0);
  if (!pSelfRelative || *lpdwBufferLength < needed) {
    *lpdwBufferLength = needed;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  BYTE* out = static_cast<BYTE*>(pSelfRelative);
  memset(out, 0, needed);
  auto* rel = reinterpret_cast<SECURITY_DESCRIPTOR_RELATIVE*>(out);
  rel->Revision = SECURITY_DESCRIPTOR_REVISION;
  // The other flags carry over. A null DACL therefore survives: its present bit stays set while
  // its offset remains zero.
  rel->Control = static_cast<WORD>(sd->Control | SE_SELF_RELATIVE);
  DWORD at = sizeof *rel;
  // Copies one part at the current end, records its offset and moves the end on. A part that is
  // null keeps the offset zero from the memset. For a 28-byte DACL and a 12-byte owner with no
  // SACL, the offsets are 20 and 48 and the end is 60.
  auto put = [&](const void* part, DWORD size, DWORD& field) {
    if (!part) return;
    memcpy(out + at, part, size);
    field = at;
    at += size;
  };
  put(sd->Sacl, sd->Sacl ? sd->Sacl->AclSize : 0, rel->Sacl);
  put(sd->Dacl, sd->Dacl ? sd->Dacl->AclSize : 0, rel->Dacl);
  put(sd->Owner, sd->Owner ? GetLengthSid(sd->Owner) : 0, rel->Owner);
  put(sd->Group, sd->Group ? GetLengthSid(sd->Group) : 0, rel->Group);
  *lpdwBufferLength = needed;
  return TRUE;
}

PLATFORM_API HWINSTA WINAPI GetProcessWindowStation(void) { return kStation; }

PLATFORM_API HDESK WINAPI GetThreadDesktop(DWORD) { return kDesktop; }

// Builds a fresh self-relative descriptor around a copy of the object's list, so later changes by
// SetSecurityInfo don't reach it. The request must be for the DACL and nothing else, and a place
// for the descriptor is required, since that is the pointer the caller frees.
PLATFORM_API DWORD WINAPI GetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID* owner,
                                          PSID* group, PACL* dacl, PACL* sacl, PSECURITY_DESCRIPTOR* descriptor) {
  int index = WindowIndex(handle);
  if (type != SE_WINDOW_OBJECT || index < 0) return ERROR_INVALID_HANDLE;
  if (info != DACL_SECURITY_INFORMATION || !descriptor) return ERROR_INVALID_PARAMETER;
  std::string list;
  {
    // Held just for the copy, so the allocation and the packing run outside the lock.
    std::lock_guard<std::mutex> lock(g_windowMutex);
    list = g_windowDaclSet[index] ? g_windowDacl[index] : DefaultWindowDacl();
  }
  DWORD size = sizeof(SECURITY_DESCRIPTOR_RELATIVE) + static_cast<DWORD>(list.size());
  auto* out = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, size));
  if (!out) return ERROR_NOT_ENOUGH_MEMORY;
  auto* rel = reinterpret_cast<SECURITY_DESCRIPTOR_RELATIVE*>(out);
  rel->Revision = SECURITY_DESCRIPTOR_REVISION;
  rel->Control = SE_SELF_RELATIVE | SE_DACL_PRESENT;
  rel->Dacl = sizeof *rel;
  memcpy(out + rel->Dacl, list.data(), list.size());
  *descriptor = out;
  // Points inside the block, so it becomes invalid when the descriptor is freed and must not be
  // freed itself.
  if (dacl) *dacl = reinterpret_cast<PACL>(out + rel->Dacl);
  if (owner) *owner = nullptr;
  if (group) *group = nullptr;
  if (sacl) *sacl = nullptr;
  return ERROR_SUCCESS;
}

// Replaces the stored list with a copy, so the caller may release its own afterwards. A null list
// drops the stored one and brings the object back to the default. The owner, group and SACL
// arguments are ignored.
PLATFORM_API DWORD WINAPI SetSecurityInfo(HANDLE handle, SE_OBJECT_TYPE type, SECURITY_INFORMATION info, PSID, PSID,
                                          PACL dacl, PACL) {
  int index = WindowIndex(handle);
  if (type != SE_WINDOW_OBJECT || index < 0) return ERROR_INVALID_HANDLE;
  if (info != DACL_SECURITY_INFORMATION || (dacl && !AclOk(dacl))) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_windowMutex);
  // Copies the bytes in use and leaves the free room behind; the size in the copied header must
  // then be lowered to match, or it would claim bytes the string doesn't have.
  g_windowDacl[index] = dacl ? std::string(reinterpret_cast<char*>(dacl), AclBytesInUse(dacl)) : std::string();
  if (dacl) {
    // Kept at its used size.
    reinterpret_cast<ACL*>(g_windowDacl[index].data())->AclSize = static_cast<WORD>(g_windowDacl[index].size());
  }
  g_windowDaclSet[index] = dacl != nullptr;
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------- absolute descriptors

PLATFORM_API BOOL WINAPI MakeAbsoluteSD(PSECURITY_DESCRIPTOR pSelfRelative, PSECURITY_DESCRIPTOR pAbsolute,
                                        LPDWORD absoluteSize, PACL pDacl, LPDWORD daclSize, PACL pSacl,
                                        LPDWORD saclSize, PSID pOwner, LPDWORD ownerSize, PSID pGroup,
                                        LPDWORD groupSize) {
  auto* rel = static_cast<SECURITY_DESCRIPTOR_RELATIVE*>(pSelfRelative);
  if (!rel || rel->Revision != SECURITY_DESCRIPTOR_REVISION || !(rel->Control & SE_SELF_RELATIVE))
    return Fail(ERROR_INVALID_SECURITY_DESCR);
  // The five size pointers are required even for parts the descriptor lacks, because they are
  // written on success too.
  if (!absoluteSize || !daclSize || !saclSize || !ownerSize || !groupSize) return Fail(ERROR_INVALID_PARAMETER);
  BYTE* base = static_cast<BYTE*>(pSelfRelative);
  auto* dacl = rel->Dacl ? reinterpret_cast<ACL*>(base + rel->Dacl) : nullptr;
  auto* sacl = rel->Sacl ? reinterpret_cast<ACL*>(base + rel->Sacl) : nullptr;
  PSID owner = rel->Owner ? base + rel->Owner : nullptr;
  PSID group = rel->Group ? base + rel->Group : nullptr;
  // The lists and SIDs are checked before their lengths are taken, as the sizes below come from
  // their own headers.
  if ((dacl && !AclOk(dacl)) || (sacl && !AclOk(sacl))) return Fail(ERROR_INVALID_ACL);
  if ((owner && !SidOk(owner)) || (group && !SidOk(group))) return Fail(ERROR_INVALID_SID);
  // The same order (descriptor, DACL, SACL, owner, group) runs through need, sizes and buffers; a
  // change to one must be made in the others.
  const DWORD need[5] = {sizeof(SECURITY_DESCRIPTOR), dacl ? dacl->AclSize : 0u, sacl ? sacl->AclSize : 0u,
                         owner ? GetLengthSid(owner) : 0u, group ? GetLengthSid(group) : 0u};
  LPDWORD sizes[5] = {absoluteSize, daclSize, saclSize, ownerSize, groupSize};
  void* buffers[5] = {pAbsolute, pDacl, pSacl, pOwner, pGroup};
  // Goes through the five parts before deciding, so one call is enough to learn the sizes. A part
  // that needs zero bytes may have a null buffer. On a refusal no buffer has been written.
  bool small = false;
  for (int i = 0; i < 5; ++i)
    if (*sizes[i] < need[i] || (need[i] && !buffers[i])) small = true;
  if (small) {
    for (int i = 0; i < 5; ++i) *sizes[i] = need[i];
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  auto* sd = static_cast<SECURITY_DESCRIPTOR*>(pAbsolute);
  memset(sd, 0, sizeof *sd);
  sd->Revision = SECURITY_DESCRIPTOR_REVISION;
  // The bit must go, since the fields now hold pointers and Absolute would refuse the descriptor
  // otherwise.
  sd->Control = static_cast<WORD>(rel->Control & ~SE_SELF_RELATIVE);
  // memcpy returns its target, so the descriptor points at the caller's buffers. Those must stay
  // alive as long as the descriptor is used.
  if (dacl) sd->Dacl = static_cast<PACL>(memcpy(pDacl, dacl, need[1]));
  if (sacl) sd->Sacl = static_cast<PACL>(memcpy(pSacl, sacl, need[2]));
  if (owner) sd->Owner = memcpy(pOwner, owner, need[3]);
  if (group) sd->Group = memcpy(pGroup, group, need[4]);
  for (int i = 0; i < 5; ++i) *sizes[i] = need[i];
  return TRUE;
}

// ---------------------------------------------------------------- explicit entries

namespace {

// One allowing or denying entry taken out of its list, with the SID as raw bytes so that trustees
// compare with ==.
struct AceCopy {
  BYTE type;
  BYTE flags;
  DWORD mask;
  std::string sid;
};

// Needs a SID that passed SidOk.
std::string SidBytes(PSID sid) { return std::string(static_cast<const char*>(sid), GetLengthSid(sid)); }

// Takes a list that passed AclOk, or null for no entries. Entries of other types, and those whose
// SID is invalid or doesn't fit, are left out, so they don't reach a list built from the result.
std::vector<AceCopy> ReadAces(const ACL* acl) {
  std::vector<AceCopy> aces;
  if (!acl) return aces;
  DWORD offset = sizeof(ACL);
  for (WORD i = 0; i < acl->AceCount; ++i) {
    auto* at = reinterpret_cast<const BYTE*>(acl) + offset;
    auto* header = reinterpret_cast<const ACE_HEADER*>(at);
    // Moved on before the tests, so that a skipped entry doesn't hold up the walk.
    offset += header->AceSize;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE) continue;
    // Sixteen bytes are header, mask and the fixed part of a SID. The size is tested first so that
    // SidOk reads within the entry; the line after next then checks the sub-authorities.
    if (header->AceSize < 8 + 8 || !SidOk(const_cast<BYTE*>(at + 8))) continue;
    const SID* sid = reinterpret_cast<const SID*>(at + 8);
    if (8 + SidLength(sid) > header->AceSize) continue;
    aces.push_back({header->AceType, header->AceFlags, reinterpret_cast<const ACCESS_ALLOWED_ACE*>(at)->Mask,
                    std::string(reinterpret_cast<const char*>(sid), SidLength(sid))});
  }
  return aces;
}

}  // namespace

// Works on copies of the old entries, applies the changes in the order given, and then writes a
// new list of exactly the size needed. The old list is not touched. With a count of zero the
// result holds the old list's allowing and denying entries. On an error *newAcl is null once past
// the first check.
PLATFORM_API DWORD WINAPI SetEntriesInAclW(ULONG count, PEXPLICIT_ACCESS_W entries, PACL oldAcl, PACL* newAcl) {
  if (!newAcl || (count && !entries)) return ERROR_INVALID_PARAMETER;
  *newAcl = nullptr;
  if (oldAcl && !AclOk(oldAcl)) return ERROR_INVALID_ACL;
  std::vector<AceCopy> aces = ReadAces(oldAcl);
  for (ULONG i = 0; i < count; ++i) {
    const EXPLICIT_ACCESS_W& e = entries[i];
    // For TRUSTEE_IS_SID the name pointer carries a SID and not text, so the form must be checked
    // before it is read as one.
    if (e.Trustee.pMultipleTrustee || e.Trustee.TrusteeForm != TRUSTEE_IS_SID || !SidOk(e.Trustee.ptstrName))
      return ERROR_INVALID_PARAMETER;
    std::string sid = SidBytes(e.Trustee.ptstrName);
    BYTE flags = static_cast<BYTE>(e.grfInheritance & 0x1F);
    auto drop = [&](bool allowedOnly) {
      std::erase_if(aces, [&](const AceCopy& a) {
        return a.sid == sid && (!allowedOnly || a.type == ACCESS_ALLOWED_ACE_TYPE);
      });
    };
    switch (e.grfAccessMode) {
      // Merges only where the inheritance flags match too, as one entry has one set of flags.
      // Granting 0x2 to a trustee whose entry has 0x1 gives 0x3; with other flags a second entry
      // is added. Denying entries of the trustee stay.
      case GRANT_ACCESS: {
        bool merged = false;
        for (AceCopy& a : aces)
          if (a.sid == sid && a.type == ACCESS_ALLOWED_ACE_TYPE && a.flags == flags) {
            a.mask |= e.grfAccessPermissions;
            merged = true;
          }
        if (!merged) aces.push_back({ACCESS_ALLOWED_ACE_TYPE, flags, e.grfAccessPermissions, sid});
        break;
      }
      // Removes denying entries as well as allowing ones, so the new entry is the trustee's sole
      // one at this point.
      case SET_ACCESS:
        drop(false);
        aces.push_back({ACCESS_ALLOWED_ACE_TYPE, flags, e.grfAccessPermissions, sid});
        break;
      case DENY_ACCESS:
        aces.push_back({ACCESS_DENIED_ACE_TYPE, flags, e.grfAccessPermissions, sid});
        break;
      case REVOKE_ACCESS:
        drop(false);
        break;
      // Modes outside the four above end the call; nothing has been allocated yet, so there is
      // nothing to release.
      default:
        return ERROR_INVALID_PARAMETER;
    }
  }
  // Denying entries first, each group in its order.
  std::stable_partition(aces.begin(), aces.end(), [](const AceCopy& a) { return a.type == ACCESS_DENIED_ACE_TYPE; });
  // SID lengths are multiples of four, so the total is too, and the rounding in InitializeAcl
  // takes nothing away. Two entries with 12- and 16-byte SIDs give 8 + 20 + 24 = 52.
  DWORD size = sizeof(ACL);
  for (const AceCopy& a : aces) size += 8 + static_cast<DWORD>(a.sid.size());
  if (size > 0xFFFF) return ERROR_INVALID_PARAMETER;
  auto* acl = static_cast<PACL>(LocalAlloc(LMEM_ZEROINIT, size));
  if (!acl) return ERROR_NOT_ENOUGH_MEMORY;
  InitializeAcl(acl, size, ACL_REVISION);
  for (const AceCopy& a : aces) {
    AddSidAce(acl, a.type, a.mask, const_cast<char*>(a.sid.data()));
    // AddSidAce writes flags of zero, so they are set afterwards. The entry just added ends at the
    // bytes in use; going back by its size, 8 plus the SID, finds its header.
    auto* last = reinterpret_cast<BYTE*>(acl) + AclBytesInUse(acl) - 8 - a.sid.size();
    reinterpret_cast<ACE_HEADER*>(last)->AceFlags = a.flags;
  }
  *newAcl = acl;
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------- file security

namespace {

// Marks a null DACL in the store and in memory. It can't be mistaken for a list: hex text has no
// dash, and a real list has at least the 8 bytes of its header.
constexpr const char* kNullDacl = "-";

// The default list of a file: full access for the local system and the
// administrators, read and execute for the users.
std::string DefaultFileDacl() {
  // The three entries take 20, 24 and 24 bytes, which with the header makes 76.
  alignas(8) BYTE buffer[128];
  auto* acl = reinterpret_cast<PACL>(buffer);
  InitializeAcl(acl, sizeof buffer, ACL_REVISION);
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &sid);
  AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid);
  FreeSid(sid);
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sid);
  AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid);
  FreeSid(sid);
  AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0, &sid);
  AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, sid);
  FreeSid(sid);
  std::string bytes(reinterpret_cast<char*>(buffer), AclBytesInUse(acl));
  // Cut down from 128 to the 76 bytes kept, so that the header agrees with the string, as
  // ReadStore demands of stored lists.
  reinterpret_cast<ACL*>(bytes.data())->AclSize = static_cast<WORD>(bytes.size());
  return bytes;
}

// Writes the high half of the byte first, in lower case: 0x1c becomes "1c". Unhex reads this form
// back and takes no upper-case digits.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The reverse of Hex: "1c" gives 1 * 16 + 12 = 28. Text of odd length or with another character
// fails; out may then hold the bytes read so far, so it is of use only after true.
bool Unhex(const std::string& text, std::string& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// The store: one line per file, "<hex of the DACL or -> <canonical path, upper case>".
using FileDacls = std::map<std::string, std::string>;

// An empty area stays empty instead of becoming "/files" at the root.
std::string StorePath() {
  std::string area = platform::MachineArea("security");
  return area.empty() ? area : area + "/files";
}

// Adds the store's lines to the map, with lists turned back into bytes. A store that can't be read
// adds nothing, and files then show the default list. If a path comes twice, the later line wins.
// The caller holds the machine lock.
void ReadStore(FileDacls& dacls) {
  std::string text;
  if (!platform::ReadWholeFile(StorePath(), text)) return;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // The first space is the border: neither hex nor the dash contains one, while a path may have
    // more.
    size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    std::string list = line.substr(0, space), bytes;
    if (list != kNullDacl && (!Unhex(list, bytes) || bytes.size() < sizeof(ACL) ||
                              !AclOk(reinterpret_cast<const ACL*>(bytes.data())) ||
                              reinterpret_cast<const ACL*>(bytes.data())->AclSize != bytes.size()))
      continue;  // a damaged line: the file has the default list
    dacls[line.substr(space + 1)] = list == kNullDacl ? list : bytes;
  }
}

// Writes the whole map anew, so lines that ReadStore skipped are gone afterwards. The caller must
// hold the lock from the read to this write.
bool WriteStore(const FileDacls& dacls) {
  std::string text;
  for (const auto& [path, list] : dacls) text += (list == kNullDacl ? list : Hex(list)) + " " + path + "\n";
  return platform::WriteFileAtomic(StorePath(), text.data(), text.size());
}

// The store's key of an existing file; the error code otherwise.
DWORD FileKey(LPCWSTR name, std::string& key) {
  std::u16string canonical;
  // Different spellings of a path are meant to meet in one key, so the canonical form is taken
  // before the lookup.
  if (!name || !*name || !platform::CanonicalPath(name, canonical)) return ERROR_INVALID_NAME;
  std::string linux;
  DWORD error = 0;
  if (!platform::MapPath(canonical, linux, error)) return error;
  std::error_code ec;
  // With an error code passed in, a failing lookup doesn't throw; it counts as a file that isn't
  // there.
  if (!std::filesystem::exists(linux, ec)) return ERROR_FILE_NOT_FOUND;
  // Folds a to z only, so "Data" and "DATA" share a key, while letters outside ASCII keep their
  // case.
  for (char16_t& c : canonical)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  key = platform::ToUtf8(canonical);
  return ERROR_SUCCESS;
}

}  // namespace

PLATFORM_API BOOL WINAPI GetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION info,
                                          PSECURITY_DESCRIPTOR descriptor, DWORD nLength, LPDWORD needed) {
  // Other bits may be asked for along with the DACL, but the answer holds the DACL alone.
  if (!needed || !(info & DACL_SECURITY_INFORMATION)) return Fail(ERROR_INVALID_PARAMETER);
  std::string key;
  if (DWORD e = FileKey(lpFileName, key)) return Fail(e);
  std::string list;
  {
    // The lock covers the read of the store and ends with the block; the descriptor is built from
    // the copy in list.
    platform::MachineLock lock("security");
    FileDacls dacls;
    ReadStore(dacls);
    auto it = dacls.find(key);
    list = it == dacls.end() ? DefaultFileDacl() : it->second;
  }
  bool null = list == kNullDacl;
  // For the default list this is 20 + 76 = 96 bytes; a null DACL needs the 20-byte header alone.
  DWORD size = sizeof(SECURITY_DESCRIPTOR_RELATIVE) + (null ? 0 : static_cast<DWORD>(list.size()));
  *needed = size;
  if (!descriptor || nLength < size) return Fail(ERROR_INSUFFICIENT_BUFFER);
  auto* out = static_cast<BYTE*>(descriptor);
  memset(out, 0, size);
  auto* rel = reinterpret_cast<SECURITY_DESCRIPTOR_RELATIVE*>(out);
  rel->Revision = SECURITY_DESCRIPTOR_REVISION;
  rel->Control = SE_SELF_RELATIVE | SE_DACL_PRESENT;
  // For a null DACL the offset stays zero while the present bit is set, which
  // GetSecurityDescriptorDacl reports as present with a null list.
  if (!null) {
    rel->Dacl = sizeof *rel;
    memcpy(out + rel->Dacl, list.data(), list.size());
  }
  return TRUE;
}

PLATFORM_API BOOL WINAPI SetFileSecurityW(LPCWSTR lpFileName, SECURITY_INFORMATION info,
                                          PSECURITY_DESCRIPTOR descriptor) {
  if (!(info & DACL_SECURITY_INFORMATION) || !IsValidSecurityDescriptor(descriptor))
    return Fail(ERROR_INVALID_PARAMETER);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  // Resolves both layouts to a plain list pointer, so the rest needn't know which one was given.
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) return FALSE;
  if (present && dacl && !AclOk(dacl)) return Fail(ERROR_INVALID_ACL);
  std::string key;
  if (DWORD e = FileKey(lpFileName, key)) return Fail(e);
  std::string list = kNullDacl;
  if (present && dacl) {
    // Stores the used bytes and sets the size to match, since ReadStore skips a line whose header
    // and length disagree.
    list.assign(reinterpret_cast<const char*>(dacl), AclBytesInUse(dacl));
    reinterpret_cast<ACL*>(list.data())->AclSize = static_cast<WORD>(list.size());
  }
  // Held across reading, changing and writing. If it were released in between, an update by
  // another process could be overwritten with the older map.
  platform::MachineLock lock("security");
  FileDacls dacls;
  ReadStore(dacls);
  dacls[key] = list;
  return WriteStore(dacls) ? TRUE : Fail(ERROR_WRITE_FAULT);
}
