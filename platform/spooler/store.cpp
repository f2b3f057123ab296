// The spooler's stored state: the state file's format, the cached copy that
// every call reads, the session around a call, the handle table and the
// packer of size-first results.
#include "platform/spooler/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/base/crc32.h"
#include "platform/base/utf.h"

namespace platform {
namespace spool {

// ---------------------------------------------------------------- lookups

Printer* State::FindPrinter(uint64_t id) {
  for (auto& p : printers)
    if (p.id == id) return &p;
  return nullptr;
}

Printer* State::FindPrinter(std::u16string_view name) {
  for (auto& p : printers)
    if (NamesEqualNoCase(p.name, name)) return &p;
  return nullptr;
}

Driver* State::FindDriver(std::u16string_view environment, std::u16string_view name) {
  for (auto& d : drivers)
    if (NamesEqualNoCase(d.environment, environment) && NamesEqualNoCase(d.name, name)) return &d;
  return nullptr;
}

Job* State::FindJob(DWORD id) {
  for (auto& j : jobs)
    if (j.id == id) return &j;
  return nullptr;
}

DWORD State::JobCount(uint64_t printerId) const {
  DWORD n = 0;
  for (const auto& j : jobs)
    if (j.printerId == printerId) ++n;
  return n;
}

DWORD State::JobPosition(const Job& job) const {
  DWORD n = 0;
  for (const auto& j : jobs) {
    if (j.printerId != job.printerId) continue;
    ++n;
    if (&j == &job || j.id == job.id) return n;
  }
  return 0;
}

// ---------------------------------------------------------------- format

namespace {

constexpr char kMagic[4] = {'Z', 'D', 'S', 'P'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxText = 32768;       // characters
constexpr uint32_t kMaxBlock = 16u << 20;  // bytes of one value or DEVMODE

class Writer {
 public:
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) {
    char bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out_.append(bytes, 4);
  }
  void U64(uint64_t v) {
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out_.append(bytes, 8);
  }
  void Str(const std::u16string& s) {
    U32(static_cast<uint32_t>(s.size()));
    // The state is written whole at every change: the characters go in at
    // once, not a byte at a time.
    if constexpr (std::endian::native == std::endian::little) {
      out_.append(reinterpret_cast<const char*>(s.data()), 2 * s.size());
    } else {
      const size_t at = out_.size();
      out_.resize(at + 2 * s.size());
      char* p = out_.data() + at;
      for (char16_t c : s) {
        *p++ = static_cast<char>(c & 0xFF);
        *p++ = static_cast<char>(c >> 8);
      }
    }
  }
  void Bytes(const std::string& b) {
    U32(static_cast<uint32_t>(b.size()));
    out_ += b;
  }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  Reader(const char* data, size_t size) : p_(data), left_(size) {}
  bool U8(uint8_t& v) {
    if (left_ < 1) return false;
    v = static_cast<uint8_t>(*p_);
    ++p_;
    --left_;
    return true;
  }
  bool Bool(bool& v) {
    uint8_t b;
    if (!U8(b) || b > 1) return false;
    v = b != 0;
    return true;
  }
  bool U32(uint32_t& v) {
    if (left_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(p_[i])) << (8 * i);
    p_ += 4;
    left_ -= 4;
    return true;
  }
  bool U64(uint64_t& v) {
    if (left_ < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(p_[i])) << (8 * i);
    p_ += 8;
    left_ -= 8;
    return true;
  }
  bool Str(std::u16string& s) {
    uint32_t n;
    if (!U32(n) || n > kMaxText || left_ / 2 < n) return false;
    s.resize(n);
    for (uint32_t i = 0; i < n; ++i)
      s[i] = static_cast<char16_t>(static_cast<uint8_t>(p_[2 * i]) | (static_cast<uint8_t>(p_[2 * i + 1]) << 8));
    p_ += 2 * static_cast<size_t>(n);
    left_ -= 2 * static_cast<size_t>(n);
    return true;
  }
  bool Bytes(std::string& b) {
    uint32_t n;
    if (!U32(n) || n > kMaxBlock || left_ < n) return false;
    b.assign(p_, n);
    p_ += n;
    left_ -= n;
    return true;
  }
  // A count of elements that take at least minBytes each.
  bool Count(uint32_t& n, size_t minBytes) { return U32(n) && static_cast<size_t>(n) <= left_ / minBytes; }
  size_t left() const { return left_; }

 private:
  const char* p_;
  size_t left_;
};

// A stored DEVMODE must describe its own length.
bool DevModeBytesValid(const std::string& dm) {
  if (dm.size() < offsetof(DEVMODEW, dmFields)) return false;
  WORD size, extra;
  memcpy(&size, dm.data() + offsetof(DEVMODEW, dmSize), 2);
  memcpy(&extra, dm.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
  return size >= offsetof(DEVMODEW, dmFields) && static_cast<size_t>(size) + extra == dm.size();
}

bool ReadDevMode(Reader& r, bool& has, std::string& dm) {
  if (!r.Bool(has) || !r.Bytes(dm)) return false;
  if (!has) return dm.empty();
  return DevModeBytesValid(dm);
}

bool ParseBody(Reader& r, State& st) {
  uint32_t n;
  if (!r.U64(st.nextPrinterId) || !r.U32(st.nextJobId) || !r.U64(st.defaultPrinterId)) return false;
  if (!r.Count(n, 8)) return false;
  st.printers.resize(n);
  for (auto& p : st.printers) {
    uint32_t keys;
    if (!r.U64(p.id) || !r.Str(p.name) || !r.Str(p.shareName) || !r.Str(p.portName) || !r.Str(p.driverName) ||
        !r.Str(p.comment) || !r.Str(p.location) || !r.Str(p.sepFile) || !r.Str(p.printProcessor) ||
        !r.Str(p.datatype) || !r.Str(p.parameters) || !r.U32(p.attributes) || !r.U32(p.priority) ||
        !r.U32(p.defaultPriority) || !r.U32(p.startTime) || !r.U32(p.untilTime) || !r.U32(p.status) ||
        !r.Bool(p.paused) || !r.U32(p.deviceNotSelectedTimeout) || !r.U32(p.transmissionRetryTimeout) ||
        !ReadDevMode(r, p.hasDevMode, p.devMode) || !r.Count(keys, 8))
      return false;
    p.data.resize(keys);
    for (auto& k : p.data) {
      uint32_t values;
      if (!r.Str(k.name) || !r.Count(values, 12)) return false;
      k.values.resize(values);
      for (auto& v : k.values)
        if (!r.Str(v.name) || !r.U32(v.type) || !r.Bytes(v.bytes)) return false;
    }
  }
  if (!r.Count(n, 8)) return false;
  st.drivers.resize(n);
  for (auto& d : st.drivers) {
    uint32_t deps;
    if (!r.Str(d.environment) || !r.Str(d.name) || !r.U32(d.version) || !r.Str(d.driverPath) ||
        !r.Str(d.dataFile) || !r.Str(d.configFile) || !r.Str(d.helpFile) || !r.Count(deps, 4))
      return false;
    d.dependentFiles.resize(deps);
    for (auto& f : d.dependentFiles)
      if (!r.Str(f)) return false;
    if (!r.Str(d.monitorName) || !r.Str(d.defaultDataType)) return false;
  }
  if (!r.Count(n, 12)) return false;
  st.processors.resize(n);
  for (auto& pp : st.processors)
    if (!r.Str(pp.environment) || !r.Str(pp.name) || !r.Str(pp.file)) return false;
  if (!r.Count(n, 12)) return false;
  st.jobs.resize(n);
  for (auto& j : st.jobs) {
    if (!r.U32(j.id) || !r.U64(j.printerId) || !r.Str(j.document) || !r.Str(j.owner) || !r.Str(j.machine) ||
        !r.Str(j.datatype) || !r.Str(j.statusText) || !r.Str(j.outputFile) || !r.U32(j.status) ||
        !r.U32(j.priority) || !r.U32(j.pages) || !r.U32(j.pagesPrinted) || !r.U64(j.submittedMs) ||
        !ReadDevMode(r, j.hasDevMode, j.devMode))
      return false;
  }
  return r.left() == 0;
}

// The body is written in pieces: the head numbers with the count of
// printers, each printer, the drivers with the print processors, the jobs.
// A commit writes again only the pieces its call changed.
void WriteHead(Writer& w, const State& st) {
  w.U64(st.nextPrinterId);
  w.U32(st.nextJobId);
  w.U64(st.defaultPrinterId);
  w.U32(static_cast<uint32_t>(st.printers.size()));
}

void WritePrinter(Writer& w, const Printer& p) {
  w.U64(p.id);
  for (const auto* s : {&p.name, &p.shareName, &p.portName, &p.driverName, &p.comment, &p.location, &p.sepFile,
                        &p.printProcessor, &p.datatype, &p.parameters})
    w.Str(*s);
  for (DWORD v : {p.attributes, p.priority, p.defaultPriority, p.startTime, p.untilTime, p.status}) w.U32(v);
  w.U8(p.paused ? 1 : 0);
  w.U32(p.deviceNotSelectedTimeout);
  w.U32(p.transmissionRetryTimeout);
  w.U8(p.hasDevMode ? 1 : 0);
  w.Bytes(p.devMode);
  w.U32(static_cast<uint32_t>(p.data.size()));
  for (const auto& k : p.data) {
    w.Str(k.name);
    w.U32(static_cast<uint32_t>(k.values.size()));
    for (const auto& v : k.values) {
      w.Str(v.name);
      w.U32(v.type);
      w.Bytes(v.bytes);
    }
  }
}

void WriteDrivers(Writer& w, const State& st) {
  w.U32(static_cast<uint32_t>(st.drivers.size()));
  for (const auto& d : st.drivers) {
    w.Str(d.environment);
    w.Str(d.name);
    w.U32(d.version);
    for (const auto* s : {&d.driverPath, &d.dataFile, &d.configFile, &d.helpFile}) w.Str(*s);
    w.U32(static_cast<uint32_t>(d.dependentFiles.size()));
    for (const auto& f : d.dependentFiles) w.Str(f);
    w.Str(d.monitorName);
    w.Str(d.defaultDataType);
  }
  w.U32(static_cast<uint32_t>(st.processors.size()));
  for (const auto& pp : st.processors) {
    w.Str(pp.environment);
    w.Str(pp.name);
    w.Str(pp.file);
  }
}

void WriteJobs(Writer& w, const State& st) {
  w.U32(static_cast<uint32_t>(st.jobs.size()));
  for (const auto& j : st.jobs) {
    w.U32(j.id);
    w.U64(j.printerId);
    for (const auto* s : {&j.document, &j.owner, &j.machine, &j.datatype, &j.statusText, &j.outputFile}) w.Str(*s);
    for (DWORD v : {j.status, j.priority, j.pages, j.pagesPrinted}) w.U32(v);
    w.U64(j.submittedMs);
    w.U8(j.hasDevMode ? 1 : 0);
    w.Bytes(j.devMode);
  }
}

// Writes piece `index` of the body: 0 the head, 1..printers the printers,
// then the drivers, then the jobs.
void WritePiece(Writer& w, const State& st, size_t index) {
  if (index == 0)
    WriteHead(w, st);
  else if (index <= st.printers.size())
    WritePrinter(w, st.printers[index - 1]);
  else if (index == st.printers.size() + 1)
    WriteDrivers(w, st);
  else
    WriteJobs(w, st);
}

size_t PieceCount(const State& st) { return st.printers.size() + 3; }

constexpr size_t kHead = 12;  // magic, version, body length

// A piece of the state file's body as this process last wrote it.
struct Piece {
  size_t size = 0;
  uint32_t crc = 0;    // of its bytes
  uint32_t shift = 0;  // Crc32Shift(size)
};

// Body pieces of the state and their check sums, the body's sum joined from
// them.
uint32_t BodyCrc(const std::vector<Piece>& pieces) {
  uint32_t crc = pieces.empty() ? Crc32(nullptr, 0) : pieces[0].crc;
  for (size_t i = 1; i < pieces.size(); ++i) crc = Crc32Join(crc, pieces[i].shift, pieces[i].crc);
  return crc;
}

void SealFile(std::string& file, const std::vector<Piece>& pieces) {
  const size_t length = file.size() - kHead;
  for (int i = 0; i < 4; ++i) file[8 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  const uint32_t crc = BodyCrc(pieces);
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  file.append(bytes, 4);
}

Piece PieceOf(const std::string& file, size_t at) {
  Piece piece;
  piece.size = file.size() - at;
  piece.crc = Crc32(file.data() + at, piece.size);
  piece.shift = Crc32Shift(piece.size);
  return piece;
}

// The whole file of `state` into `file` (its buffer reused), with the
// pieces of its body in `pieces`: a head whose length is filled in at the
// end, the pieces, and the body's check sum joined from theirs.
void WriteStateFile(const State& state, std::string& file, std::vector<Piece>& pieces) {
  Writer w;
  w.out().swap(file);
  w.out().clear();
  w.out().append(kMagic, 4);
  w.U32(kVersion);
  w.U32(0);
  pieces.clear();
  for (size_t i = 0; i < PieceCount(state); ++i) {
    const size_t at = w.out().size();
    WritePiece(w, state, i);
    pieces.push_back(PieceOf(w.out(), at));
  }
  w.out().swap(file);
  SealFile(file, pieces);
}

}  // namespace

std::string Serialize(const State& state) {
  std::string file;
  std::vector<Piece> pieces;
  WriteStateFile(state, file, pieces);
  return file;
}

bool Parse(const std::string& file, State& state, bool verifyCheckSum) {
  if (file.size() < 16 || memcmp(file.data(), kMagic, 4) != 0) return false;
  Reader head(file.data() + 4, 8);
  uint32_t version, length;
  if (!head.U32(version) || !head.U32(length) || version != kVersion) return false;
  if (file.size() - 16 != length) return false;
  const char* body = file.data() + 12;
  if (verifyCheckSum) {
    Reader tail(body + length, 4);
    uint32_t crc;
    if (!tail.U32(crc) || crc != Crc32(body, length)) return false;
  }
  Reader r(body, length);
  State parsed;
  if (!ParseBody(r, parsed)) return false;
  state = std::move(parsed);
  return true;
}

// ---------------------------------------------------------------- cache

namespace {

struct Cache {
  std::string path;  // the state file the copy was read from
  bool valid = false;
  bool damaged = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool exists = false;
  State state;
  // The file this process wrote last, in the pieces of WritePiece; empty
  // pieces when the copy was read from a file (or dropped) since.
  std::string file;
  std::vector<Piece> pieces;
  // What changed since the last commit: everything, or the jobs (and the
  // head numbers), and the printers by id.
  bool allChanged = false;
  bool jobsChanged = false;
  std::vector<uint64_t> printersChanged;
};

void ForgetChanges(Cache& c) {
  c.allChanged = false;
  c.jobsChanged = false;
  c.printersChanged.clear();
}

// Drops the copy: the next session reads the file again.
void Drop(Cache& c) {
  c.valid = false;
  c.pieces.clear();
  ForgetChanges(c);
}

// The whole file of the state, in pieces.
void BuildFile(Cache& c) { WriteStateFile(c.state, c.file, c.pieces); }

// Writes again only the pieces marked changed (the head always: it is a
// few numbers); false when the file must be built whole (no file of this
// process's, a change of everything or of the state's shape, nothing
// marked).
bool UpdateFile(Cache& c) {
  const State& st = c.state;
  if (c.pieces.empty() || c.allChanged || (!c.jobsChanged && c.printersChanged.empty()) ||
      c.pieces.size() != PieceCount(st) || c.file.size() < kHead + 4)
    return false;
  // Every marked printer is still there (removing one changes the shape).
  for (uint64_t id : c.printersChanged) {
    bool there = false;
    for (const Printer& p : st.printers) there = there || p.id == id;
    if (!there) return false;
  }
  c.file.resize(c.file.size() - 4);  // the check sum
  size_t at = kHead;
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    bool again = i == 0 || (i == c.pieces.size() - 1 && c.jobsChanged);
    if (i >= 1 && i <= st.printers.size())
      for (uint64_t id : c.printersChanged) again = again || st.printers[i - 1].id == id;
    if (again) {
      Writer w;
      w.out().reserve(c.pieces[i].size + 256);
      WritePiece(w, st, i);
      Piece piece;
      piece.size = w.out().size();
      piece.crc = Crc32(w.out().data(), piece.size);
      piece.shift = piece.size == c.pieces[i].size ? c.pieces[i].shift : Crc32Shift(piece.size);
      c.file.replace(at, c.pieces[i].size, w.out());
      c.pieces[i] = piece;
    }
    at += c.pieces[i].size;
  }
  SealFile(c.file, c.pieces);
  return true;
}

std::recursive_mutex& SpoolMutex() {
  static auto* m = new std::recursive_mutex();
  return *m;
}

Cache& TheCache() {
  static auto* c = new Cache();
  return *c;
}

struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
};

FileId IdOf(const struct stat& st) {
  FileId id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

FileId Identify(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FileId();
  return IdOf(st);
}

bool SameFile(const Cache& c, const FileId& id) {
  return c.exists == id.exists && c.dev == id.dev && c.ino == id.ino && c.size == id.size && c.mtimeNs == id.mtimeNs;
}

void Remember(Cache& c, const FileId& id) {
  c.exists = id.exists;
  c.dev = id.dev;
  c.ino = id.ino;
  c.size = id.size;
  c.mtimeNs = id.mtimeNs;
}

}  // namespace

namespace {

// Temporary state files left by a writer killed before its rename. Every
// writer holds the spooler's lock, so none is in use while we hold it; each
// process looks once per machine.
void RemoveStaleStateFiles(const std::string& area) {
  static auto* looked = new std::set<std::string>();
  if (!looked->insert(area).second) return;
  DIR* dir = opendir(area.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* ent = readdir(dir))
    if (strncmp(ent->d_name, "state.tmp.", 10) == 0) stale.push_back(ent->d_name);
  closedir(dir);
  for (const auto& name : stale) unlink((area + "/" + name).c_str());
}

// The spooler folder of a machine folder and its state file's name, made
// once per machine folder a process uses (a few) and kept for its life: a
// session names them without building them. Called under SpoolMutex.
struct AreaNames {
  std::string area, state;
};
const AreaNames& NamesOf(const std::string& root) {
  static const auto* none = new AreaNames();  // kept, as the map is, for sessions at exit
  if (root.empty()) return *none;
  static auto* names = new std::map<std::string, AreaNames, std::less<>>();
  auto it = names->find(root);
  if (it == names->end()) {
    AreaNames made;
    made.area = root + "/spooler";
    made.state = made.area + "/state";
    it = names->emplace(root, std::move(made)).first;
  }
  return it->second;
}

}  // namespace

std::unique_lock<std::recursive_mutex> SpoolGuard() { return std::unique_lock<std::recursive_mutex>(SpoolMutex()); }

const State* UnchangedState(const std::string& area) {
  Cache& c = TheCache();
  if (!c.valid || c.damaged || area.empty() || c.path.size() != area.size() + 6 ||
      c.path.compare(0, area.size(), area) != 0)
    return nullptr;
  const std::string& root = MachineRoot();
  if (area.size() != root.size() + 8 || area.compare(0, root.size(), root) != 0 ||
      area.compare(root.size(), std::string::npos, "/spooler") != 0)
    return nullptr;
  if (!SameFile(c, Identify(c.path))) return nullptr;
  return &c.state;
}

void CloseDocumentFile(Handle& h) {
  if (h.dataFd >= 0) close(h.dataFd);
  h.dataFd = -1;
}

Session::Session() : lock_(std::in_place, "spooler"), guard_(SpoolMutex()) { Open(); }

Session::Session(ReadOnly) : guard_(SpoolMutex()) {
  const AreaNames& names = NamesOf(MachineRoot());
  area_ = &names.area;
  statePath_ = &names.state;
  if (UnchangedState(*area_)) return;
  // The machine lock is taken before the spooler's own, as every session
  // takes them.
  guard_.unlock();
  lock_.emplace("spooler");
  guard_.lock();
  Open();
}

void Session::Open() {
  const AreaNames& names = NamesOf(MachineRoot());
  area_ = &names.area;
  statePath_ = &names.state;
  if (area_->empty() || !lock_->held()) {
    error_ = ERROR_PATH_NOT_FOUND;
    return;
  }
  RemoveStaleStateFiles(*area_);
  Cache& c = TheCache();
  const std::string& path = names.state;
  FileId id = Identify(path);
  // Every call looks at the state file; only a machine without one has its
  // folder made (a file that is there is in the folder).
  if (!id.exists) MachineArea("spooler");
  if (c.valid && c.path == path && SameFile(c, id)) {
    if (c.damaged) error_ = ERROR_INVALID_DATA;
    return;
  }
  Drop(c);
  c.path = path;
  c.damaged = false;
  c.state = State();
  if (id.exists) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
      error_ = ERROR_INVALID_DATA;
      return;  // not cached: read again next time
    }
    if (!Parse(bytes, c.state, true)) {
      c.state = State();
      c.damaged = true;
      error_ = ERROR_INVALID_DATA;
    }
  }
  Remember(c, id);
  c.valid = true;
}

Session::~Session() {
  if (touched_) Drop(TheCache());
}

const State& Session::view() const { return TheCache().state; }

State& Session::edit() {
  touched_ = true;
  Cache& c = TheCache();
  c.allChanged = true;
  return c.state;
}

State& Session::editJobs() {
  touched_ = true;
  Cache& c = TheCache();
  c.jobsChanged = true;
  return c.state;
}

Printer& Session::editPrinter(Printer& printer) {
  touched_ = true;
  TheCache().printersChanged.push_back(printer.id);
  return printer;
}

bool Session::Commit() {
  if (!ok() || !lock_) return false;
  Cache& c = TheCache();
  if (!UpdateFile(c)) BuildFile(c);
  ForgetChanges(c);
  const std::string& path = *statePath_;
  struct stat written;
  if (!WriteFileAtomic(path, c.file.data(), c.file.size(), &written)) {
    writeError_ = errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    Drop(c);
    touched_ = false;
    return false;
  }
  Remember(c, IdOf(written));
  c.path = path;
  c.valid = true;
  c.damaged = false;
  touched_ = false;
  return true;
}

std::string Session::JobPath(DWORD jobId) const { return *area_ + "/jobs/" + std::to_string(jobId) + ".spl"; }
std::string Session::RenderPath(DWORD jobId) const {
  return *area_ + "/jobs/" + std::to_string(jobId) + ".out";
}

void Session::RemoveJobFile(DWORD jobId) {
  if (!area_->empty()) unlink(JobPath(jobId).c_str());
  if (!area_->empty()) unlink(RenderPath(jobId).c_str());
}

// ---------------------------------------------------------------- handles

namespace {

// Spooler handles carry "ZS" in their top 16 bits in the 64-bit build and
// "Z" in the top 8 bits in the 32-bit build; the low four bits stay clear.
constexpr bool kWideHandles = sizeof(uintptr_t) == 8;
constexpr uintptr_t kHandleTag = static_cast<uintptr_t>(kWideHandles ? 0x5A53000000000000ull : 0x5A000000ull);
constexpr uintptr_t kHandleTagMask = static_cast<uintptr_t>(kWideHandles ? 0xFFFF00000000000Full : 0xFF00000Full);
constexpr uintptr_t kHandleCounterMask = static_cast<uintptr_t>(kWideHandles ? 0xFFFFFFFFFFull : 0xFFFFFull);

std::map<uintptr_t, Handle>& Handles() {
  static auto* table = new std::map<uintptr_t, Handle>();
  return *table;
}
uintptr_t g_nextHandle = 1;

}  // namespace

HANDLE NewHandle(const Handle& handle) {
  uintptr_t value = kHandleTag | ((g_nextHandle++ & kHandleCounterMask) << 4);
  Handles()[value] = handle;
  return reinterpret_cast<HANDLE>(value);
}

Handle* FindHandle(HANDLE h) {
  uintptr_t value = reinterpret_cast<uintptr_t>(h);
  if ((value & kHandleTagMask) != kHandleTag) return nullptr;
  auto it = Handles().find(value);
  return it == Handles().end() ? nullptr : &it->second;
}

void EraseHandle(HANDLE h) { Handles().erase(reinterpret_cast<uintptr_t>(h)); }

Printer* HandlePrinter(Session& session, HANDLE h, Handle** handleOut) {
  Handle* handle = FindHandle(h);
  if (!handle || handle->server || handle->area != session.area()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!session.ok()) {
    SetLastError(session.error());
    return nullptr;
  }
  // A lookup only: callers that change the printer call edit() or
  // editPrinter() first.
  Printer* p = const_cast<State&>(session.view()).FindPrinter(handle->printerId);
  if (!p) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  if (handleOut) *handleOut = handle;
  return p;
}

void RemoveJob(Session& session, DWORD jobId) {
  auto& jobs = session.editJobs().jobs;
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].id == jobId) {
      jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  session.RemoveJobFile(jobId);
}

namespace {
std::string LockPath(const Session& session, DWORD jobId) {
  return session.area() + "/jobs/" + std::to_string(jobId) + ".lock";
}
}  // namespace

int LockJob(Session& session, DWORD jobId) {
  if (session.area().empty()) return -1;
  int fd = open(LockPath(session, jobId).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void UnlockJob(Session& session, Handle& h) {
  if (h.lockFd < 0) return;
  if (h.jobId && !session.area().empty()) unlink(LockPath(session, h.jobId).c_str());
  close(h.lockFd);
  h.lockFd = -1;
}

namespace {
std::string SendLockPath(const Session& session, DWORD jobId) {
  return session.area() + "/jobs/" + std::to_string(jobId) + ".send";
}

// The jobs with the status bit whose lock file nobody holds, their lock
// files removed: a lock another handle holds (in this process too) refuses
// us.
std::vector<DWORD> TakeUnheldJobs(Session& session, DWORD status,
                                  std::string (*lockPath)(const Session&, DWORD)) {
  std::vector<DWORD> gone;
  if (!session.ok() || session.area().empty()) return gone;
  for (const Job& j : session.view().jobs) {
    if (!(j.status & status)) continue;
    int fd = open(lockPath(session, j.id).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    if (fd >= 0) close(fd);
    gone.push_back(j.id);
  }
  for (DWORD id : gone) unlink(lockPath(session, id).c_str());
  return gone;
}
}  // namespace

bool DropOrphanedJobs(Session& session) {
  std::vector<DWORD> gone = TakeUnheldJobs(session, JOB_STATUS_SPOOLING, LockPath);
  for (DWORD id : gone) RemoveJob(session, id);
  return !gone.empty();
}

int TakeSendLock(Session& session, DWORD jobId) {
  if (session.area().empty()) return -1;
  mkdir((session.area() + "/jobs").c_str(), 0777);
  int fd = open(SendLockPath(session, jobId).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  // The record's room is taken now, so that marking it later needs none.
  const SendProgress fresh{kSendProgressMagic, 0};
  // Progress that cannot be kept leaves the record empty: a lost sender
  // then counts as one whose job the printer may not have whole.
  if (pwrite(fd, &fresh, sizeof fresh, 0) != static_cast<ssize_t>(sizeof fresh)) {
    int emptied = ftruncate(fd, 0);
    (void)emptied;
  }
  return fd;
}

void MarkSendAllTaken(int fd, bool taken) {
  if (fd < 0) return;
  // A mark that cannot be written leaves the job counted as not taken
  // whole, the safe side.
  const uint32_t value = taken ? 1 : 0;
  ssize_t written = pwrite(fd, &value, sizeof value, offsetof(SendProgress, allTaken));
  (void)written;
}

void DropSendLock(Session& session, DWORD jobId, int fd, bool keepRecord) {
  if (fd < 0) return;
  if (!keepRecord && !session.area().empty()) unlink(SendLockPath(session, jobId).c_str());
  close(fd);
}

bool ReleaseAbandonedSends(Session& session) {
  if (!session.ok() || session.area().empty()) return false;
  struct Gone {
    DWORD id;
    bool allTaken;
  };
  std::vector<Gone> gone;
  for (const Job& j : session.view().jobs) {
    if (j.status & JOB_STATUS_SPOOLING) continue;
    const bool printing = j.status & JOB_STATUS_PRINTING;
    int fd = open(SendLockPath(session, j.id).c_str(), O_RDWR | O_CLOEXEC);
    // A job not marked printing has a send file only from a sender that is
    // just starting, or from one that could not write the job's end: only a
    // record that says so counts.
    if (fd < 0 && !printing) continue;
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      continue;
    }
    SendProgress record{};
    bool allTaken = fd >= 0 && pread(fd, &record, sizeof record, 0) == static_cast<ssize_t>(sizeof record) &&
                    record.magic == kSendProgressMagic && record.allTaken == 1;
    if (fd >= 0) close(fd);
    if (!printing && !allTaken) continue;
    gone.push_back({j.id, allTaken});
  }
  for (const Gone& g : gone) {
    unlink(SendLockPath(session, g.id).c_str());
    Job* job = session.editJobs().FindJob(g.id);
    if (g.allTaken) {
      job->status = (job->status | JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE) &
                    ~static_cast<DWORD>(JOB_STATUS_PRINTING | JOB_STATUS_ERROR);
      job->statusText.clear();
    } else {
      job->status = (job->status | JOB_STATUS_ERROR) & ~static_cast<DWORD>(JOB_STATUS_PRINTING | JOB_STATUS_PRINTED);
      job->statusText = u"Error - the job's sender stopped before the printer got all of it; restart the job to "
                        u"send it again whole";
      job->pagesPrinted = 0;
    }
    if (Printer* printer = const_cast<State&>(session.view()).FindPrinter(job->printerId); printer && printer->status)
      session.editPrinter(*printer).status = 0;
    RemoveIfDeleted(session, g.id);
  }
  return !gone.empty();
}

void RemoveIfDeleted(Session& session, DWORD jobId) {
  Job* job = session.editJobs().FindJob(jobId);
  if (job && (job->status & JOB_STATUS_DELETING) && !(job->status & (JOB_STATUS_SPOOLING | JOB_STATUS_PRINTING)))
    RemoveJob(session, jobId);
}

// ---------------------------------------------------------------- packer

namespace {
size_t RoundUp8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }
}  // namespace

size_t Packer::AddRecord(const void* fixed) {
  records_.append(static_cast<const char*>(fixed), recordSize_);
  return count_++;
}

void Packer::AddVar(size_t fieldOffset, const void* data, size_t size, bool aligned8) {
  vars_.push_back({count_ - 1, fieldOffset, bytes_.size(), size, aligned8});
  bytes_.append(static_cast<const char*>(data), size);
}

void Packer::Text(size_t fieldOffset, const char16_t* text) {
  if (!text || count_ == 0) return;
  AddVar(fieldOffset, text, 2 * (Utf16Length(text) + 1), false);
}

void Packer::Text(size_t fieldOffset, const std::u16string& text) {
  if (count_ == 0) return;
  const size_t zero = text.find(u'\0');
  AddVar(fieldOffset, text.c_str(), 2 * ((zero == std::u16string::npos ? text.size() : zero) + 1), false);
}

void Packer::MultiText(size_t fieldOffset, const std::vector<std::u16string>& texts) {
  if (texts.empty() || count_ == 0) return;
  // The texts go straight into the variable parts, each with its zero, and
  // the list's own zero after them.
  size_t size = 2;
  for (const auto& t : texts) size += 2 * (t.size() + 1);
  vars_.push_back({count_ - 1, fieldOffset, bytes_.size(), size, false});
  constexpr char16_t kZero = 0;
  for (const auto& t : texts) {
    bytes_.append(reinterpret_cast<const char*>(t.data()), 2 * t.size());
    bytes_.append(reinterpret_cast<const char*>(&kZero), 2);
  }
  bytes_.append(reinterpret_cast<const char*>(&kZero), 2);
}

void Packer::Block(size_t fieldOffset, const std::string& bytes, bool present) {
  if (!present || count_ == 0) return;
  AddVar(fieldOffset, bytes.data(), bytes.size(), true);
}

size_t Packer::Needed() const {
  size_t blocks = 0, texts = 0;
  for (const auto& v : vars_) {
    if (v.aligned8)
      blocks += RoundUp8(v.size);
    else
      texts += v.size;
  }
  // The texts lie right after the records and the blocks above them on
  // 8-byte boundaries: where a record's size is not a multiple of 8 (in the
  // 32-bit build) the records and texts together are rounded up.
  return RoundUp8(count_ * recordSize_ + texts) + blocks;
}

void Packer::Write(BYTE* buffer, size_t cb) const {
  // The records first; then the blocks from the end of the buffer down,
  // each on an 8-byte boundary, and the texts below them, each pointer
  // field set where its part lies in the buffer.
  if (!records_.empty()) memcpy(buffer, records_.data(), records_.size());
  size_t pos = cb & ~static_cast<size_t>(7);
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& v : vars_) {
      if (v.aligned8 != (pass == 0)) continue;
      pos -= v.aligned8 ? RoundUp8(v.size) : v.size;
      if (v.size) memcpy(buffer + pos, bytes_.data() + v.at, v.size);
      BYTE* where = buffer + pos;
      memcpy(buffer + v.record * recordSize_ + v.offset, &where, sizeof where);
    }
  }
}

BOOL FinishPacked(const Packer& packer, LPBYTE buffer, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  size_t needed = packer.Needed();
  if (pcReturned) *pcReturned = 0;
  if (needed > 0xFFFFFFFFu) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  *pcbNeeded = static_cast<DWORD>(needed);
  if (needed > 0 && (!buffer || cbBuf < needed)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (needed > 0) packer.Write(buffer, cbBuf);
  if (pcReturned) *pcReturned = static_cast<DWORD>(packer.Count());
  return TRUE;
}

// ---------------------------------------------------------------- helpers

std::u16string Text(const WCHAR* text) { return text ? std::u16string(text, Utf16Length(text)) : std::u16string(); }

bool IsLocalServerName(const WCHAR* name) {
  if (!name || !*name) return true;
  return NamesEqualNoCase(std::u16string_view(name, Utf16Length(name)), kSpoolerMachineName);
}

std::u16string_view EnvironmentName(const WCHAR* environment) {
  if (!environment || !*environment) return kEnvironmentX64;
  const std::u16string_view e(environment, Utf16Length(environment));
  if (NamesEqualNoCase(e, kEnvironmentX64)) return kEnvironmentX64;
  if (NamesEqualNoCase(e, kEnvironmentX86)) return kEnvironmentX86;
  return std::u16string_view();
}

std::u16string Environment(const WCHAR* environment) { return std::u16string(EnvironmentName(environment)); }

bool CopyDevMode(const DEVMODEW* devMode, std::string& out) {
  if (!devMode) return false;
  WORD size = devMode->dmSize, extra = devMode->dmDriverExtra;
  if (size < offsetof(DEVMODEW, dmFields) || size > 1024) return false;
  out.assign(reinterpret_cast<const char*>(devMode), static_cast<size_t>(size) + extra);
  return true;
}

uint64_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

SYSTEMTIME SystemTimeFromMs(uint64_t ms) {
  SYSTEMTIME st{};
  time_t secs = static_cast<time_t>(ms / 1000);
  struct tm tmv;
  if (!gmtime_r(&secs, &tmv)) return st;
  st.wYear = static_cast<WORD>(tmv.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tmv.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tmv.tm_wday);
  st.wDay = static_cast<WORD>(tmv.tm_mday);
  st.wHour = static_cast<WORD>(tmv.tm_hour);
  st.wMinute = static_cast<WORD>(tmv.tm_min);
  st.wSecond = static_cast<WORD>(tmv.tm_sec);
  st.wMilliseconds = static_cast<WORD>(ms % 1000);
  return st;
}

}  // namespace spool

int CheckSpoolerStateBytes(const void* data, size_t size, bool verifyCheckSum) {
  std::string bytes(static_cast<const char*>(data), size);
  spool::State state;
  if (!spool::Parse(bytes, state, verifyCheckSum)) return 0;
  std::string again = spool::Serialize(state);
  spool::State second;
  if (!spool::Parse(again, second, true) || !(second == state)) return -1;
  // The body comes back byte for byte; only the check sum may differ.
  if (again.size() != bytes.size() || memcmp(again.data(), bytes.data(), bytes.size() - 4) != 0) return -1;
  return 1;
}

}  // namespace platform
