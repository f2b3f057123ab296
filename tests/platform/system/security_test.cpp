// Security descriptors as the status block and its mutex are given them,
// and the window-station grant a program launch makes and takes back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/memory.h"
#include "platform/system/files.h"
#include "platform/system/process.h"
#include "platform/system/security.h"
#include "platform/system/sync_objects.h"
#include "tests/support/fresh_machine.h"

namespace {

using Security = zdtest::FreshMachine;

// The caller owns the returned SID and must pass it to FreeSid. The check inside is EXPECT rather
// than ASSERT because a fatal gtest assertion can only be used in a function returning void.
PSID Everyone() {
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID sid = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &sid));
  return sid;
}

TEST_F(Security, EveryoneDescriptorInItsSelfRelativeForm) {
  PSID everyone = Everyone();
  // A SID takes 8 bytes (revision, sub-authority count, six-byte authority) plus 4 for each
  // sub-authority, so one sub-authority gives 12.
  ASSERT_EQ(GetLengthSid(everyone), 12u);
  const BYTE expectedSid[12] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};  // S-1-1-0
  EXPECT_EQ(memcmp(everyone, expectedSid, 12), 0);

  // Deny WRITE_DAC | WRITE_OWNER, then allow everything, as the mutex gets.
  DWORD aclSize = sizeof(ACL) + 2 * (8 + GetLengthSid(everyone));
  // The size leaves no slack: an 8-byte ACL header plus two entries of 8 + 12 bytes (header, mask,
  // SID) makes 48. The third add and the zero free bytes checked below depend on this exact fit.
  std::vector<BYTE> aclBytes(aclSize);
  auto* acl = reinterpret_cast<PACL>(aclBytes.data());
  ASSERT_TRUE(InitializeAcl(acl, aclSize, ACL_REVISION));
  ASSERT_TRUE(AddAccessDeniedAce(acl, ACL_REVISION, WRITE_DAC | WRITE_OWNER, everyone));
  ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, everyone));
  EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, everyone));  // full
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALLOTTED_SPACE_EXCEEDED));
  ACL_SIZE_INFORMATION info{};
  ASSERT_TRUE(GetAclInformation(acl, &info, sizeof info, AclSizeInformation));
  EXPECT_EQ(info.AceCount, 2u);
  EXPECT_EQ(info.AclBytesFree, 0u);
  LPVOID ace = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, &ace));
  EXPECT_EQ(static_cast<ACCESS_DENIED_ACE*>(ace)->Header.AceType, ACCESS_DENIED_ACE_TYPE);
  // WRITE_DAC is 0x40000 and WRITE_OWNER is 0x80000, which combine to 0xC0000.
  EXPECT_EQ(static_cast<ACCESS_DENIED_ACE*>(ace)->Mask, 0xC0000u);

  SECURITY_DESCRIPTOR sd;
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  // Only the group is set, not the owner, so exactly one SID is counted in the self-relative
  // length below.
  ASSERT_TRUE(SetSecurityDescriptorGroup(&sd, everyone, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE));
  DWORD length = 0;
  // A null buffer makes the call fail but still reports the size needed: a 20-byte header, the
  // 48-byte ACL and the 12-byte group SID, 80 in all.
  EXPECT_FALSE(MakeSelfRelativeSD(&sd, nullptr, &length));
  EXPECT_EQ(length, 20u + aclSize + 12u);
  std::vector<BYTE> rel(length);
  ASSERT_TRUE(MakeSelfRelativeSD(&sd, rel.data(), &length));
  EXPECT_EQ(GetSecurityDescriptorLength(rel.data()), length);
  // Both flags start at the opposite of the expected result, so the checks pass only if the call
  // really writes them.
  BOOL present = FALSE, defaulted = TRUE;
  PACL back = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(rel.data(), &present, &back, &defaulted));
  EXPECT_TRUE(present);
  EXPECT_FALSE(defaulted);
  // The DACL pointer leads into rel, so rel must outlive it. Comparing all 48 bytes shows that the
  // entries and their order survive the conversion.
  EXPECT_EQ(memcmp(back, acl, aclSize), 0);

  // The descriptor is taken by the named objects (and not enforced).
  SECURITY_ATTRIBUTES sa{sizeof sa, rel.data(), FALSE};
  HANDLE mutex = CreateMutexW(&sa, FALSE, u"ZDLMSHIFLCMUTEX_LPT1");
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(CloseHandle(mutex));
  FreeSid(everyone);

  // Four bytes cannot hold even the 8-byte ACL header.
  EXPECT_FALSE(InitializeAcl(acl, 4, ACL_REVISION));
  EXPECT_FALSE(SetSecurityDescriptorDacl(rel.data(), TRUE, acl, FALSE));  // self-relative: not changed
}

TEST_F(Security, WindowStationGrantIsKeptAndPutBack) {
  // The session's user is set up first because the token is then requested for the same session
  // number, 1.
  ASSERT_TRUE(platform::SetConsoleSession(1, u"Ann"));
  HANDLE token = nullptr;
  ASSERT_TRUE(WTSQueryUserToken(1, &token));
  DWORD needed = 0;
  // The first call is expected to fail and only fills in the size for the buffer.
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &needed));
  std::vector<BYTE> userBytes(needed);
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, userBytes.data(), needed, &needed));
  // The SID pointer leads into userBytes, which therefore has to stay alive and unresized until
  // the grant is built.
  PSID user = reinterpret_cast<TOKEN_USER*>(userBytes.data())->User.Sid;
  EXPECT_TRUE(IsValidSid(user));

  HANDLE station = reinterpret_cast<HANDLE>(GetProcessWindowStation());
  PACL kept = nullptr;
  PSECURITY_DESCRIPTOR keptSd = nullptr;
  // The DACL comes back as a pointer into keptSd, so keptSd can be freed only after the old list
  // has been written back.
  ASSERT_EQ(GetSecurityInfo(station, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &kept, nullptr,
                            &keptSd),
            static_cast<DWORD>(ERROR_SUCCESS));
  ACL_SIZE_INFORMATION info{};
  ASSERT_TRUE(GetAclInformation(kept, &info, sizeof info, AclSizeInformation));

  // The kept entries plus full access for the user.
  DWORD size = info.AclBytesInUse + 8 + GetLengthSid(user);
  // AclBytesInUse already includes the ACL header, so only one more entry is added: 8 bytes of
  // header and mask plus the user's SID.
  std::vector<BYTE> grantBytes(size);
  auto* grant = reinterpret_cast<PACL>(grantBytes.data());
  ASSERT_TRUE(InitializeAcl(grant, size, ACL_REVISION));
  LPVOID first = nullptr;
  ASSERT_TRUE(GetAce(kept, 0, &first));
  // Entries lie back to back after the header, so one call copies them all, starting at the first
  // and leaving out the header's size. The index 0xFFFFFFFF appends at the end.
  ASSERT_TRUE(AddAce(grant, ACL_REVISION, 0xFFFFFFFF, first, info.AclBytesInUse - sizeof(ACL)));
  ASSERT_TRUE(AddAccessAllowedAce(grant, ACL_REVISION, GENERIC_ALL, user));
  // Setting the DACL replaces the whole list, which is why the existing entries were copied into
  // the grant first.
  ASSERT_EQ(SetSecurityInfo(station, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, grant, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  PACL now = nullptr;
  PSECURITY_DESCRIPTOR nowSd = nullptr;
  ASSERT_EQ(GetSecurityInfo(station, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &now, nullptr,
                            &nowSd),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(now->AceCount, info.AceCount + 1);
  // Put back.
  ASSERT_EQ(SetSecurityInfo(station, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, kept, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  // The next query overwrites nowSd, so the earlier descriptor is released here, and the pointer
  // in now ends with it.
  LocalFree(nowSd);
  ASSERT_EQ(GetSecurityInfo(station, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &now, nullptr,
                            &nowSd),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(now->AceCount, info.AceCount);
  LocalFree(nowSd);
  LocalFree(keptSd);
  // A token is a valid handle but not a window object, so the object type given must match the
  // handle.
  EXPECT_EQ(GetSecurityInfo(token, SE_WINDOW_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &now, nullptr,
                            &nowSd),
            static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(token));
}


// ---- File security: the DACL kept per file, the explicit-entry merge and
// the absolute form the DACL is edited in.

PSID Builtin(DWORD rid) {
  // Two sub-authorities, the builtin domain and then rid, identify a local alias. The caller frees
  // the SID with FreeSid.
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID sid = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, &sid));
  return sid;
}

// The allowing entries of a DACL: (SID equal to `sid`, mask) pairs.
std::vector<DWORD> MasksOf(PACL acl, PSID sid) {
  // Results keep the order of the list, and a null DACL gives an empty vector.
  std::vector<DWORD> masks;
  for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    EXPECT_TRUE(GetAce(acl, i, &ace));
    // Allowed and denied entries share one layout, so this cast reads both kinds.
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    // The entry type is shifted into bit 31: an allowed entry (type 0) keeps its mask, while a
    // denied one (type 1) with WRITE_DAC yields 0x80040000.
    if (EqualSid(&allowed->SidStart, sid)) masks.push_back(allowed->Mask | (allowed->Header.AceType << 31));
  }
  return masks;
}

// Asks twice, first for the size and then for the data, so the file must already exist.
std::vector<BYTE> FileDescriptor(const char16_t* path) {
  DWORD needed = 0;
  EXPECT_FALSE(GetFileSecurityW(path, DACL_SECURITY_INFORMATION, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> sd(needed);
  EXPECT_TRUE(GetFileSecurityW(path, DACL_SECURITY_INFORMATION, sd.data(), needed, &needed));
  return sd;
}

// The result points into sd, so the vector must outlive it. The non-const reference also keeps a
// temporary from being passed.
PACL DaclOf(std::vector<BYTE>& sd) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  EXPECT_TRUE(GetSecurityDescriptorDacl(sd.data(), &present, &dacl, &defaulted));
  EXPECT_TRUE(present);
  return dacl;
}

TEST_F(Security, FileDaclIsKeptPerFileAndMergedByExplicitEntries) {
  const char16_t* path = u"C:\\ProgramData\\shared.ini";
  const char16_t* other = u"C:\\ProgramData\\other.ini";
  for (const char16_t* p : {path, other}) {
    HANDLE f = CreateFileW(p, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
  }
  DWORD needed = 0;
  EXPECT_FALSE(GetFileSecurityW(u"C:\\ProgramData\\missing.ini", DACL_SECURITY_INFORMATION, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // The default list: users may read and execute.
  PSID users = Builtin(DOMAIN_ALIAS_RID_USERS), admins = Builtin(DOMAIN_ALIAS_RID_ADMINS);
  std::vector<BYTE> sd = FileDescriptor(path);
  EXPECT_EQ(MasksOf(DaclOf(sd), users), std::vector<DWORD>{FILE_GENERIC_READ | FILE_GENERIC_EXECUTE});

  // Made absolute, the users' entry set to read and write, written back.
  DWORD absSize = 0, daclSize = 0, saclSize = 0, ownerSize = 0, groupSize = 0;
  // The sizing call fills in every part's length at once. The SACL, owner and group buffers can
  // stay null in the second call because the descriptor was read with DACL information only.
  EXPECT_FALSE(MakeAbsoluteSD(sd.data(), nullptr, &absSize, nullptr, &daclSize, nullptr, &saclSize, nullptr,
                              &ownerSize, nullptr, &groupSize));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_EQ(absSize, static_cast<DWORD>(sizeof(SECURITY_DESCRIPTOR)));
  ASSERT_GT(daclSize, 0u);
  SECURITY_DESCRIPTOR absolute;
  // The absolute descriptor holds a pointer to this buffer instead of a copy, so the buffer must
  // live until the merge has read it.
  std::vector<BYTE> daclBytes(daclSize);
  ASSERT_TRUE(MakeAbsoluteSD(sd.data(), &absolute, &absSize, reinterpret_cast<PACL>(daclBytes.data()), &daclSize,
                             nullptr, &saclSize, nullptr, &ownerSize, nullptr, &groupSize));
  EXPLICIT_ACCESS_W entries[2] = {};
  // With TRUSTEE_IS_SID the name field carries a SID pointer, hence the cast to LPWSTR. The users
  // SID must therefore outlive the entries' use.
  entries[0] = {GENERIC_READ | GENERIC_WRITE, SET_ACCESS, NO_INHERITANCE,
                {nullptr, NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_SID, TRUSTEE_IS_ALIAS, static_cast<LPWSTR>(users)}};
  entries[1] = {WRITE_DAC, DENY_ACCESS, NO_INHERITANCE,
                {nullptr, NO_MULTIPLE_TRUSTEE, TRUSTEE_IS_SID, TRUSTEE_IS_ALIAS, static_cast<LPWSTR>(users)}};
  PACL merged = nullptr;
  // The merge allocates a new list and leaves the old one as it was. The caller releases the new
  // one with LocalFree.
  ASSERT_EQ(SetEntriesInAclW(2, entries, absolute.Dacl, &merged), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(IsValidAcl(merged));
  // SET_ACCESS replaced the users' entry; the denying entry comes first;
  // the other entries stay.
  EXPECT_EQ(MasksOf(merged, users), (std::vector<DWORD>{0x80000000u | WRITE_DAC, GENERIC_READ | GENERIC_WRITE}));
  EXPECT_EQ(MasksOf(merged, admins), std::vector<DWORD>{FILE_ALL_ACCESS});
  // The descriptor stores only the pointer, so merged may be freed only after the file call below
  // has used it.
  ASSERT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, merged, FALSE));
  // The path is spelled in different case on purpose: the later read through the original spelling
  // must find the same entry.
  ASSERT_TRUE(SetFileSecurityW(u"c:\\programdata\\SHARED.INI", DACL_SECURITY_INFORMATION, &absolute));
  LocalFree(merged);

  std::vector<BYTE> again = FileDescriptor(path);
  EXPECT_EQ(MasksOf(DaclOf(again), users), (std::vector<DWORD>{0x80000000u | WRITE_DAC, GENERIC_READ | GENERIC_WRITE}));
  // The second file was never written to, so it must still show the default mask.
  std::vector<BYTE> untouched = FileDescriptor(other);
  EXPECT_EQ(MasksOf(DaclOf(untouched), users), std::vector<DWORD>{FILE_GENERIC_READ | FILE_GENERIC_EXECUTE});

  // Trustees by name are not taken.
  entries[0].Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  // A count of 1 passes only the entry just changed, so the by-name trustee alone causes the
  // refusal.
  EXPECT_EQ(SetEntriesInAclW(1, entries, nullptr, &merged), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  FreeSid(users);
  FreeSid(admins);
}

}  // namespace
