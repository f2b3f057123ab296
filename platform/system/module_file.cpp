// What a module file holds: a resource container, a shared library that
// this process can map, or anything else. The checks run before a library
// is handed to dlopen: the Linux loader maps the file's segments and reads
// its dynamic table as they are, and a damaged file would crash it (a
// segment past the end of the file faults when it is touched). A file
// unchanged since it was last looked at is not read again.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/system/machine_internal.h"
#include "platform/system/module.h"
#include "platform/system/resource_container.h"

namespace platform {
namespace {

// The ELF records of this build's own class: a process maps only libraries
// of its own width.
#if UINTPTR_MAX > 0xFFFFFFFFu
using ElfHeader = Elf64_Ehdr;
using ElfSegment = Elf64_Phdr;
using ElfDynamic = Elf64_Dyn;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ElfSegment = Elf32_Phdr;
using ElfDynamic = Elf32_Dyn;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif

constexpr size_t kMaxProgramHeaders = 512;
constexpr uint64_t kMaxDynamicSize = 1 << 20;

#if defined(__x86_64__)
constexpr unsigned kMachine = EM_X86_64;
#elif defined(__i386__)
constexpr unsigned kMachine = EM_386;
#elif defined(__aarch64__)
constexpr unsigned kMachine = EM_AARCH64;
#else
constexpr unsigned kMachine = EM_NONE;  // no check
#endif

// [offset, offset + length) lies inside [0, size), without overflow.
bool Inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// `read(offset, out, n)` reads n bytes of the file at offset; false past its
// end or on a read error.
template <typename Read>
ModuleFileType Classify(Read&& read, uint64_t size) {
  char magic[sizeof kResourceMagic];
  if (size >= sizeof magic && read(0, magic, sizeof magic) && memcmp(magic, kResourceMagic, sizeof magic) == 0)
    return ModuleFileType::Container;

  ElfHeader eh;
  if (size < sizeof eh || !read(0, &eh, sizeof eh)) return ModuleFileType::Other;
  if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != kElfClass ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_version != EV_CURRENT ||
      eh.e_type != ET_DYN || (kMachine != EM_NONE && eh.e_machine != kMachine) || eh.e_ehsize != sizeof eh ||
      eh.e_phentsize != sizeof(ElfSegment) || eh.e_phnum == 0 || eh.e_phnum > kMaxProgramHeaders ||
      !Inside(eh.e_phoff, uint64_t{eh.e_phnum} * sizeof(ElfSegment), size))
    return ModuleFileType::Other;

  std::vector<ElfSegment> ph(eh.e_phnum);
  if (!read(eh.e_phoff, ph.data(), ph.size() * sizeof(ElfSegment))) return ModuleFileType::Other;
  const ElfSegment* dynamic = nullptr;
  size_t loads = 0;
  uint64_t lastEnd = 0;
  for (const ElfSegment& p : ph) {
    if (p.p_type == PT_DYNAMIC) {
      if (dynamic) return ModuleFileType::Other;
      dynamic = &p;
    }
    if (p.p_type != PT_LOAD) continue;
    // Segments come in ascending order, lie within the file and fit the
    // address space; the page offsets of file and memory agree.
    if (!Inside(p.p_offset, p.p_filesz, size) || p.p_filesz > p.p_memsz || p.p_memsz > (uint64_t{1} << 40) ||
        p.p_vaddr > (uint64_t{1} << 40) || p.p_vaddr < lastEnd || (p.p_align & (p.p_align - 1)) != 0 ||
        (p.p_align > 1 && (p.p_vaddr - p.p_offset) % p.p_align != 0))
      return ModuleFileType::Other;
    lastEnd = p.p_vaddr + p.p_memsz;
    ++loads;
  }
  if (loads == 0 || !dynamic) return ModuleFileType::Other;
  if (!Inside(dynamic->p_offset, dynamic->p_filesz, size) || dynamic->p_filesz > kMaxDynamicSize ||
      dynamic->p_filesz % sizeof(ElfDynamic) != 0 || dynamic->p_filesz == 0)
    return ModuleFileType::Other;

  // Where an address of the image lies in the file, when a loaded segment
  // holds it there.
  auto mappedFromFile = [&](uint64_t address, uint64_t length) {
    for (const ElfSegment& p : ph)
      if (p.p_type == PT_LOAD && address >= p.p_vaddr && Inside(address - p.p_vaddr, length, p.p_filesz)) return true;
    return false;
  };
  auto mapped = [&](uint64_t address) {
    for (const ElfSegment& p : ph)
      if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_memsz) return true;
    return false;
  };
  if (!mappedFromFile(dynamic->p_vaddr, dynamic->p_filesz)) return ModuleFileType::Other;

  std::vector<ElfDynamic> dyn(dynamic->p_filesz / sizeof(ElfDynamic));
  if (!read(dynamic->p_offset, dyn.data(), dynamic->p_filesz)) return ModuleFileType::Other;
  uint64_t strtab = 0, strsz = 0;
  bool ended = false, hasStrtab = false;
  std::vector<uint64_t> names;  // string-table offsets the loader reads
  for (const ElfDynamic& d : dyn) {
    if (d.d_tag == DT_NULL) {
      ended = true;
      break;
    }
    switch (d.d_tag) {
      case DT_STRTAB:
        strtab = d.d_un.d_ptr;
        hasStrtab = true;
        break;
      case DT_STRSZ:
        strsz = d.d_un.d_val;
        break;
      case DT_NEEDED:
      case DT_SONAME:
      case DT_RPATH:
      case DT_RUNPATH:
        names.push_back(d.d_un.d_val);
        break;
      // Tables the loader reads at their addresses.
      case DT_PLTGOT:
      case DT_HASH:
      case DT_SYMTAB:
      case DT_RELA:
      case DT_INIT:
      case DT_FINI:
      case DT_REL:
      case DT_JMPREL:
      case DT_INIT_ARRAY:
      case DT_FINI_ARRAY:
      case DT_PREINIT_ARRAY:
      case DT_GNU_HASH:
      case DT_VERSYM:
      case DT_VERDEF:
      case DT_VERNEED:
        if (!mapped(d.d_un.d_ptr)) return ModuleFileType::Other;
        break;
      default:
        break;
    }
  }
  if (!ended || !hasStrtab || strsz == 0 || !mappedFromFile(strtab, strsz)) return ModuleFileType::Other;
  for (uint64_t name : names)
    if (name >= strsz) return ModuleFileType::Other;
  // The string table ends with a terminator, so that no name runs past it.
  uint64_t strOffset = 0;
  for (const ElfSegment& p : ph)
    if (p.p_type == PT_LOAD && strtab >= p.p_vaddr && Inside(strtab - p.p_vaddr, strsz, p.p_filesz))
      strOffset = p.p_offset + (strtab - p.p_vaddr);
  char last = 1;
  if (!read(strOffset + strsz - 1, &last, 1) || last != 0) return ModuleFileType::Other;
  return ModuleFileType::Library;
}

}  // namespace

ModuleFileType ClassifyModuleImage(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  auto read = [&](uint64_t offset, void* out, size_t n) {
    if (!Inside(offset, n, size)) return false;
    memcpy(out, bytes + offset, n);
    return true;
  };
  return bytes || size == 0 ? Classify(read, size) : ModuleFileType::Other;
}

namespace {

// What the files looked at before hold, by path: a driver loads and frees
// the same modules for every job. A file whose identity (device, inode,
// size, change and modification times) is the one it had when it was
// looked at, and whose times had settled then (FileTimesSettled), holds the
// same bytes.
class KnownFiles {
 public:
  bool Find(const std::string& path, const struct stat& st, ModuleFileType& type) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = known_.find(path);
    if (it == known_.end() || !Same(it->second.st, st)) return false;
    type = it->second.type;
    return true;
  }
  void Keep(const std::string& path, const struct stat& st, ModuleFileType type, bool settled) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settled) {
      known_.erase(path);
      return;
    }
    if (known_.size() >= kMaxEntries && known_.find(path) == known_.end()) known_.clear();
    known_[path] = Known{st, type};
  }

 private:
  static constexpr size_t kMaxEntries = 64;
  struct Known {
    struct stat st;
    ModuleFileType type;
  };
  static bool Same(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
  }
  std::mutex mutex_;
  std::unordered_map<std::string, Known> known_;
};

KnownFiles& Known() {
  static auto* known = new KnownFiles();
  return *known;
}

}  // namespace

ModuleFileType ClassifyModuleFile(const std::string& linuxPath) {
  timespec before{};
  clock_gettime(CLOCK_REALTIME, &before);
  int fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return ModuleFileType::Missing;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ModuleFileType::Missing;
  }
  ModuleFileType known;
  if (Known().Find(linuxPath, st, known)) {
    close(fd);
    return known;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  auto read = [&](uint64_t offset, void* out, size_t n) {
    if (!Inside(offset, n, size)) return false;
    auto* p = static_cast<char*>(out);
    while (n > 0) {
      ssize_t got = pread(fd, p, n, static_cast<off_t>(offset));
      if (got <= 0) return false;
      p += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  };
  ModuleFileType type = Classify(read, size);
  close(fd);
  Known().Keep(linuxPath, st, type, FileTimesSettled(st, before));
  return type;
}

}  // namespace platform
