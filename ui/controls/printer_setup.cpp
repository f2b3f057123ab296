// The rights of the shared settings files, the density-sensor loader
// service and its driver list, and the print processors of a printer.
#include "ui/controls/printer_setup.h"

#include "platform/base/memory.h"
#include "platform/base/text.h"
#include "platform/service/manager.h"
#include "platform/system/files.h"
#include "platform/system/security.h"
#include "settings/dat_file.h"
#include "settings/process_state.h"
#include "settings/spooler_info.h"

namespace {

// Characters of the service's names and of its list key (terminator
// included).
constexpr DWORD kServiceNameChars = 65;
constexpr DWORD kListKeyChars = 513;
// A driver name in the list may have 64 characters and the terminator; IsListedDriverShared passes
// over longer value names.
constexpr DWORD kListValueChars = 65;
constexpr DWORD kProcessorNameChars = 65;
constexpr DWORD kPathChars = MAX_PATH;

// A service name the manager keeps as one registry key: not empty and
// without a path separator.
bool UsableServiceName(LPCWSTR name) {
  if (!name || !name[0]) return false;
  for (LPCWSTR p = name; *p; ++p)
    if (*p == u'\\' || *p == u'/') return false;
  return true;
}

// The service's names and list key read with the driver as model. False
// when one is missing or unusable.
struct DensityServiceNames {
  WCHAR service[kServiceNameChars];
  WCHAR display[kServiceNameChars];
  WCHAR listKey[kListKeyChars];
};

bool ReadDensityServiceNames(LPCWSTR driverName, DensityServiceNames& names) {
  // The || chain stops at the first name that cannot be read, so names may be half filled after a
  // false result and must not be used then.
  if (!ReadGeneralSettingOrDefault(GENERAL_DCS_SERVICE, driverName, names.service, kServiceNameChars) ||
      !ReadGeneralSettingOrDefault(GENERAL_DCS_DISPLAY, driverName, names.display, kServiceNameChars) ||
      !ReadGeneralSettingOrDefault(GENERAL_REGKEY_DCS, driverName, names.listKey, kListKeyChars))
    return false;
  return UsableServiceName(names.service);
}

// The service's program: the plug-in's folder and [General] "DCSExeFile", in
// double quotes so that a folder with blanks names the program and not a
// program with arguments.
bool DensityServiceCommand(LPCWSTR driverName, LPWSTR out, DWORD outChars) {
  WCHAR folder[kPathChars], file[kPathChars], path[kPathChars];
  if (!GetDriverFolder(folder, kPathChars, nullptr)) return false;
  if (!ReadGeneralSettingOrDefault(GENERAL_DCS_EXE_FILE, driverName, file, kPathChars) || !IsPlainFileName(file))
    return false;
  if (!JoinFolderAndFile(folder, file, path, kPathChars)) return false;
  // The 3 covers two quotes and the terminator. A path of 259 characters needs 262, which is what
  // InstallDensityService provides with kPathChars + 2.
  if (static_cast<DWORD>(lstrlenW(path)) + 3 > outChars) return false;
  wsprintfW(out, u"\"%s\"", path);
  return true;
}

// TRUE when path lies in the folder (given with its trailing backslash),
// compared without regard to case after both are made full paths.
bool InFolder(LPCWSTR path, LPCWSTR folder) {
  WCHAR fullPath[kPathChars], fullFolder[kPathChars];
  DWORD n = GetFullPathNameW(path, kPathChars, fullPath, nullptr);
  DWORD m = GetFullPathNameW(folder, kPathChars, fullFolder, nullptr);
  // GetFullPathNameW gives 0 on failure and the size it needs when the buffer is too small, so a
  // result of kPathChars or more means that the buffer holds no usable path.
  if (n == 0 || n >= kPathChars || m == 0 || m >= kPathChars) return false;
  // The folder itself does not count as lying inside. The test also keeps index m within the
  // path's text for the cut below.
  if (n <= m) return false;
  WCHAR saved = fullPath[m];
  fullPath[m] = 0;
  bool inside = lstrcmpiW(fullPath, fullFolder) == 0;
  fullPath[m] = saved;
  return inside;
}

bool IsPlatformVersion4() {
  DWORD major = 0, minor = 0, build = 0;
  GetPlatformVersion(&major, &minor, &build);
  return major == 4;
}

// The installed print processors of this machine's environment, or NULL (a
// fixed block the caller frees); *count their number.
PRINTPROCESSOR_INFO_1W* ListPrintProcessors(DWORD* count) {
  *count = 0;
  DWORD needed = 0, returned = 0;
  // This call asks for the size alone. Success with no buffer means there is nothing to list, so
  // the one outcome worth going on with is ERROR_INSUFFICIENT_BUFFER.
  if (EnumPrintProcessorsW(nullptr, nullptr, 1, nullptr, 0, &needed, &returned) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return nullptr;
  auto* list = static_cast<PRINTPROCESSOR_INFO_1W*>(GlobalAlloc(GPTR, needed));
  if (!list) return nullptr;
  // The names the records point to lie in the same block behind the records, so one GlobalFree
  // releases everything and no name may be used after it. If the list has grown since the size was
  // asked, the call fails and the result is NULL with a count of 0.
  if (!EnumPrintProcessorsW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(list), needed, &needed, &returned) ||
      static_cast<SIZE_T>(returned) * sizeof(PRINTPROCESSOR_INFO_1W) > needed) {
    GlobalFree(list);
    return nullptr;
  }
  *count = returned;
  return list;
}

// The comparison heeds case, unlike the one for driver names in IsListedDriverShared. A NULL list
// is fine as long as count is 0.
bool ListHolds(const PRINTPROCESSOR_INFO_1W* list, DWORD count, LPCWSTR name) {
  for (DWORD i = 0; i < count; ++i)
    if (list[i].pName && lstrcmpW(list[i].pName, name) == 0) return true;
  return false;
}

// Gives the printer the print processor (PRINTER_INFO_2 read fresh).
void SetPrinterProcessor(HANDLE printer, LPCWSTR name) {
  // SetPrinterW at level 2 writes the whole record, so the current one is read, one field is
  // changed and the record is written back. A record kept from earlier would undo settings changed
  // since.
  PRINTER_INFO_2W* info = GetPrinterInfo2(printer);
  if (!info) return;
  WCHAR copy[kProcessorNameChars];
  lstrcpynW(copy, name, kProcessorNameChars);
  // The record now points to a local buffer, which has to live until SetPrinterW returns.
  // GlobalFree releases just the block of the record.
  info->pPrintProcessor = copy;
  // A NULL descriptor tells SetPrinterW to leave the printer's security as it is.
  info->pSecurityDescriptor = nullptr;
  SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0);
  GlobalFree(info);
}

// The last-write time of a file; false when it cannot be read.
bool LastWriteTime(LPCWSTR path, FILETIME* time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
  *time = data.ftLastWriteTime;
  return true;
}

bool Later(const FILETIME& a, const FILETIME& b) {
  // The two halves are joined into one 64-bit number, since a high half outweighs any low half:
  // high 1, low 0 is 4294967296 and beats high 0, low 0xFFFFFFFF, which is 4294967295. Equal times
  // are not later.
  ULONGLONG x = (static_cast<ULONGLONG>(a.dwHighDateTime) << 32) | a.dwLowDateTime;
  ULONGLONG y = (static_cast<ULONGLONG>(b.dwHighDateTime) << 32) | b.dwLowDateTime;
  return x > y;
}

}  // namespace

BOOL GrantEveryoneReadWrite(LPCWSTR path) {
  if (!path || !path[0]) return FALSE;
  WCHAR folder[kPathChars];
  if (GetDriverFolder(folder, kPathChars, nullptr) && InFolder(path, folder)) return FALSE;

  // The DACL is read in self-relative form, turned into an absolute descriptor, merged with one
  // entry for the users and written back. The pointers start as NULL because each failure from
  // here on jumps to done, which frees what was obtained so far.
  DWORD needed = 0;
  if (GetFileSecurityW(path, DACL_SECURITY_INFORMATION, nullptr, 0, &needed) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return FALSE;
  BOOL ok = FALSE;
  auto* relative = static_cast<PSECURITY_DESCRIPTOR>(GlobalAlloc(GPTR, needed));
  PSECURITY_DESCRIPTOR absolute = nullptr;
  PACL dacl = nullptr, sacl = nullptr, merged = nullptr;
  PSID owner = nullptr, group = nullptr, users = nullptr;
  DWORD absoluteSize = 0, daclSize = 0, saclSize = 0, ownerSize = 0, groupSize = 0;
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  BOOL present = FALSE, defaulted = FALSE;
  PACL current = nullptr;
  EXPLICIT_ACCESS_W entry{};
  if (!relative || !GetFileSecurityW(path, DACL_SECURITY_INFORMATION, relative, needed, &needed)) goto done;
  // This first call is expected to fail; it fills in the sizes of the five parts. An absoluteSize
  // still 0 means that no sizes came back.
  MakeAbsoluteSD(relative, nullptr, &absoluteSize, nullptr, &daclSize, nullptr, &saclSize, nullptr, &ownerSize,
                 nullptr, &groupSize);
  if (absoluteSize == 0) goto done;
  absolute = GlobalAlloc(GPTR, absoluteSize);
  // A part of size 0 is missing from the descriptor and its pointer stays NULL, so the check below
  // treats NULL as a failed allocation just where a size was given.
  if (daclSize) dacl = static_cast<PACL>(GlobalAlloc(GPTR, daclSize));
  if (saclSize) sacl = static_cast<PACL>(GlobalAlloc(GPTR, saclSize));
  if (ownerSize) owner = GlobalAlloc(GPTR, ownerSize);
  if (groupSize) group = GlobalAlloc(GPTR, groupSize);
  if (!absolute || (daclSize && !dacl) || (saclSize && !sacl) || (ownerSize && !owner) || (groupSize && !group))
    goto done;
  // The absolute descriptor does not contain its parts but points to these blocks, and current
  // points into them as well. They must stay allocated until SetFileSecurityW is done.
  if (!MakeAbsoluteSD(relative, absolute, &absoluteSize, dacl, &daclSize, sacl, &saclSize, owner, &ownerSize, group,
                      &groupSize) ||
      !GetSecurityDescriptorDacl(absolute, &present, &current, &defaulted))
    goto done;
  // The users of the machine, never everyone: the file is shared by the
  // people who log on here, not by anyone who can reach it.
  if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0,
                                &users))
    goto done;
  entry.grfAccessPermissions = GENERIC_READ | GENERIC_WRITE;
  // SET_ACCESS discards what the list held for this group before adding the new entry, so calling
  // the function again does not pile up entries.
  entry.grfAccessMode = SET_ACCESS;
  entry.grfInheritance = NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_ALIAS;
  // With TRUSTEE_IS_SID this field carries the SID pointer and not a text, hence the cast.
  entry.Trustee.ptstrName = static_cast<LPWSTR>(users);
  // The old entries of other accounts are carried over into merged. Without a DACL there is
  // nothing to carry over, and merged holds the users' entry alone.
  if (SetEntriesInAclW(1, &entry, present ? current : nullptr, &merged) != ERROR_SUCCESS) goto done;
  if (!SetSecurityDescriptorDacl(absolute, TRUE, merged, FALSE)) goto done;
  // The flag limits the write to the DACL, so the file's owner and group are not touched. This is
  // the one place where ok can become TRUE.
  ok = SetFileSecurityW(path, DACL_SECURITY_INFORMATION, absolute);
done:
  // Each block goes back to the allocator it came from: merged was made by SetEntriesInAclW and
  // needs LocalFree, the SID needs FreeSid, and the rest came from GlobalAlloc.
  if (merged) LocalFree(merged);
  if (users) FreeSid(users);
  for (void* block : {static_cast<void*>(relative), absolute, static_cast<void*>(dacl), static_cast<void*>(sacl),
                      owner, group})
    if (block) GlobalFree(block);
  return ok;
}

BOOL InstallDensityService(const PRINTER_INFO_2W* info, DWORD) {
  if (!info || !info->pDriverName || !info->pDriverName[0]) return FALSE;
  DensityServiceNames names;
  if (!ReadDensityServiceNames(info->pDriverName, names)) return FALSE;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return FALSE;
  // An existing service is reused. It is created just when the error says that it does not exist;
  // another error, such as denied access, ends the function with the driver list unchanged.
  SC_HANDLE service = OpenServiceW(manager, names.service, SERVICE_ALL_ACCESS);
  if (!service) {
    WCHAR command[kPathChars + 2];
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST &&
        DensityServiceCommand(info->pDriverName, command, kPathChars + 2))
      service = CreateServiceW(manager, names.service, names.display, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                               SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command, nullptr, nullptr, nullptr,
                               nullptr, nullptr);
    if (!service) {
      CloseServiceHandle(manager);
      return FALSE;
    }
  }
  HKEY list = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, names.listKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &list, nullptr) == ERROR_SUCCESS) {
    DWORD one = 1;
    // The value's name is what counts, since the readers of the list enumerate names and ignore
    // the data. Installing the same driver twice overwrites one value, so the list holds no
    // duplicates.
    RegSetValueExW(list, info->pDriverName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(list);
  }
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service, &status) || status.dwCurrentState != SERVICE_RUNNING) {
    // The NULL arguments leave the program path, account and dependencies of an existing service
    // alone; the service type, start type, error control and display name are set again before the
    // start.
    ChangeServiceConfigW(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, names.display);
    StartServiceW(service, 0, nullptr);
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return TRUE;
}

BOOL RemoveDensityService(const DRIVER_INFO_2W* info) {
  if (!info || !info->pName || !info->pName[0]) return FALSE;
  DensityServiceNames names;
  if (!ReadDensityServiceNames(info->pName, names)) return FALSE;
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return FALSE;
  SC_HANDLE service = OpenServiceW(manager, names.service, SERVICE_ALL_ACCESS);
  if (!service) {
    CloseServiceHandle(manager);
    return FALSE;
  }
  // Stays TRUE when the list key cannot be opened: nothing is deleted then, and that is not
  // reported as a failure.
  BOOL result = TRUE;
  HKEY list = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, names.listKey, 0, KEY_ALL_ACCESS, &list) == ERROR_SUCCESS) {
    // The driver's own name goes first, so that the two checks below look at the remaining drivers
    // alone.
    RegDeleteValueW(list, info->pName);
    BOOL shared = IsListedDriverShared(list);
    WCHAR name[kListValueChars];
    DWORD chars = kListValueChars;
    // Asking for value 0 is enough to see whether the list is empty. A name too long for the
    // buffer gives ERROR_MORE_DATA, which counts as an entry and keeps the service.
    bool empty = RegEnumValueW(list, 0, name, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
    RegCloseKey(list);
    if (!shared && empty) {
      RegDeleteKeyW(HKEY_LOCAL_MACHINE, names.listKey);
      // DeleteService marks the service for deletion. The manager drops it once it has stopped and
      // its open handles are closed, so the CloseServiceHandle calls below are part of the
      // removal.
      result = DeleteService(service);
    }
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return result;
}

// The printers are read once into one block, and then each value name of the list is compared with
// their drivers. No printers, or a failed enumeration, gives FALSE.
BOOL IsListedDriverShared(HKEY listKey) {
  DWORD needed = 0, returned = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  if (EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &returned) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return FALSE;
  auto* printers = static_cast<PRINTER_INFO_2W*>(GlobalAlloc(GPTR, needed));
  if (!printers) return FALSE;
  BOOL shared = FALSE;
  if (EnumPrintersW(flags, nullptr, 2, reinterpret_cast<LPBYTE>(printers), needed, &needed, &returned) &&
      static_cast<SIZE_T>(returned) * sizeof(PRINTER_INFO_2W) <= needed) {
    for (DWORD index = 0; !shared; ++index) {
      WCHAR name[kListValueChars];
      // RegEnumValueW replaces the buffer size with the length of the name found, so it has to be
      // set again for each value.
      DWORD chars = kListValueChars;
      LSTATUS rc = RegEnumValueW(listKey, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_MORE_DATA) continue;  // a name longer than a driver's: no driver of ours
      if (rc != ERROR_SUCCESS) break;
      // Driver name and share flag must match on the same printer; an unshared printer with a
      // listed driver does not count.
      for (DWORD i = 0; i < returned && !shared; ++i)
        shared = printers[i].pDriverName && lstrcmpiW(printers[i].pDriverName, name) == 0 &&
                 (printers[i].Attributes & PRINTER_ATTRIBUTE_SHARED);
    }
  }
  GlobalFree(printers);
  return shared;
}

void InstallPrintProcessorNt4(HANDLE printer) {
  // The platform version is not checked here, so the caller must do it. The printer handle stays
  // the caller's and is not closed.
  PRINTER_INFO_2W* info = GetPrinterInfo2(printer);
  if (!info) return;
  const bool local = !info->pServerName || !info->pServerName[0];
  WCHAR name[kProcessorNameChars];
  // The limit is 4 less than the buffers below so that the extension fits: 60 characters, 4 for
  // .dll or .tmp and the terminator make 65.
  if (!local || !ReadGeneralSettingOrDefault(GENERAL_PRINT_PROCESSOR_V2, info->pDriverName, name,
                                             kProcessorNameChars - 4) ||
      !IsPlainFileName(name)) {
    GlobalFree(info);
    return;
  }
  // The record was needed up to here, because the driver name passed above points into it.
  GlobalFree(info);
  WCHAR file[kProcessorNameChars], temporary[kProcessorNameChars];
  wsprintfW(file, u"%s.dll", name);
  wsprintfW(temporary, u"%s.tmp", name);
  DWORD count = 0;
  PRINTPROCESSOR_INFO_1W* list = ListPrintProcessors(&count);
  // A list that could not be read counts as not installed and leads to the copy and
  // AddPrintProcessorW below.
  const bool installed = list && ListHolds(list, count, name);
  if (list) GlobalFree(list);

  WCHAR processorFolder[kPathChars], folder[kPathChars], target[kPathChars], source[kPathChars],
      staged[kPathChars];
  DWORD needed = 0;
  // The call takes its buffer size in bytes, hence sizeof and not kPathChars. The 2 in the length
  // test is room for the backslash and the terminator.
  if (!GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(processorFolder),
                                   sizeof processorFolder, &needed) ||
      lstrlenW(processorFolder) + 2 > static_cast<int>(kPathChars) || !GetDriverFolder(folder, kPathChars, nullptr))
    return;
  lstrcatW(processorFolder, u"\\");
  if (!JoinFolderAndFile(processorFolder, file, target, kPathChars) ||
      !JoinFolderAndFile(folder, file, source, kPathChars) ||
      !JoinFolderAndFile(processorFolder, temporary, staged, kPathChars))
    return;
  if (installed) {
    FILETIME sourceTime, targetTime;
    // An installed processor may be loaded by the spooler, so a newer file is staged beside it and
    // swapped in at the next restart. Staging in the same folder keeps the delayed move on one
    // volume. CopyFileW keeps the last-write time, so after the swap both times match and nothing
    // is staged again.
    if (LastWriteTime(source, &sourceTime) && LastWriteTime(target, &targetTime) && Later(sourceTime, targetTime) &&
        CopyFileW(source, staged, FALSE))
      MoveFileExW(staged, target, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING);
  } else {
    // The file has to be in the processor folder first, because AddPrintProcessorW looks for it
    // there.
    CopyFileW(source, target, FALSE);
    AddPrintProcessorW(nullptr, nullptr, file, name);
  }
  SetPrinterProcessor(printer, name);
}

void SelectPrintProcessor(const PRINTER_INFO_2W* info) {
  if (!info || IsPlatformVersion4() || (info->pServerName && info->pServerName[0]) || !info->pPrinterName) return;
  WCHAR name[kProcessorNameChars];
  if (!ReadGeneralSettingOrDefault(GENERAL_PRINT_PROCESSOR_V3, info->pDriverName, name, kProcessorNameChars)) return;
  // Leaves the printer alone when the processor is already set, which saves a needless write of
  // its record.
  if (info->pPrintProcessor && lstrcmpW(info->pPrintProcessor, name) == 0) return;
  DWORD count = 0;
  PRINTPROCESSOR_INFO_1W* list = ListPrintProcessors(&count);
  if (!list) return;
  // Nothing is copied or registered here, in contrast to InstallPrintProcessorNt4: a processor the
  // spooler does not list is not selected.
  const bool installed = ListHolds(list, count, name);
  GlobalFree(list);
  if (!installed) return;
  HANDLE printer = nullptr;
  // Writing the level 2 record needs administrative access to the printer, which a handle opened
  // with default rights may lack.
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(info->pPrinterName, &printer, &all)) return;
  SetPrinterProcessor(printer, name);
  ClosePrinter(printer);
}
