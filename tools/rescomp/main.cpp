// rescomp: compiles a resource text into a resource container, and lists
// the directory of a container.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/utf.h"
#include "platform/system/resource_container.h"
#include "tools/rescomp/source_parser.h"

namespace {

const char kUsage[] =
    "usage: rescomp [--depfile FILE] -o OUTPUT SOURCE\n"
    "       rescomp --list CONTAINER\n"
    "\n"
    "Compiles the resource text SOURCE (string tables, binary resources,\n"
    "dialog templates, version information) into the resource container\n"
    "OUTPUT. --depfile writes the files the source read, in make's format.\n"
    "--list prints the directory of a container: type, name, language, size.\n";

// Returns the exit code as well as printing, so main can return the call directly: 2 with the
// message and the usage on stderr after a bad command line, 0 with the usage on stdout when
// message is null (--help).
int Usage(const char* message) {
  if (message) std::fprintf(stderr, "rescomp: %s\n", message);
  std::fputs(kUsage, message ? stderr : stdout);
  return message ? 2 : 0;
}

std::string Escaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  // The bytes go to a sibling file first and take the real name by rename, so a failed open or
  // write leaves an existing output as it was. The inner scope matters: its end flushes and closes
  // the stream before the rename.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// Names print in quotes and ids bare, so id 5 and a resource named "5" stay apart in the listing.
std::string KeyText(const platform::ResourceKey& key) {
  return key.IsId() ? std::to_string(key.id) : "\"" + platform::ToUtf8(key.name) + "\"";
}

int List(const std::string& path) {
  DWORD error = 0;
  auto container = platform::ResourceContainer::Load(path, error);
  if (!container) {
    std::fprintf(stderr, "rescomp: %s: %s\n", path.c_str(),
                 error == 2 ? "cannot read the file" : "not a resource container, or damaged");
    return 1;
  }
  for (const platform::ResourceEntry& e : container->entries())
    std::printf("%s %s lang 0x%04X size %u\n", KeyText(e.type).c_str(), KeyText(e.name).c_str(), e.language,
                e.size);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, source, depfile, list;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Moves the loop's own i, so the option's argument is not looked at again as an option or a
    // source. It is taken as it stands, even with a leading dash, and only a missing one gives
    // false.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (arg == "-o") {
      if (!value(output)) return Usage("-o needs a file");
    } else if (arg == "--depfile") {
      if (!value(depfile)) return Usage("--depfile needs a file");
    } else if (arg == "--list") {
      if (!value(list)) return Usage("--list needs a file");
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage(("unknown option " + arg).c_str());
    } else if (source.empty()) {
      source = arg;
    } else {
      return Usage("more than one source given");
    }
  }
  // A listing needs neither source nor output, so this comes before the check for them; if they
  // are given as well, they are ignored.
  if (!list.empty()) return List(list);
  if (output.empty() || source.empty()) return Usage("a source and -o OUTPUT are needed");

  rescomp::CompileOutput result;
  std::string error;
  if (!rescomp::CompileFile(source, result, error)) {
    // The message already begins with the source's name, so no program prefix is added.
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (!WriteFile(output, result.container)) {
    std::fprintf(stderr, "rescomp: cannot write %s\n", output.c_str());
    return 1;
  }
  if (!depfile.empty()) {
    // Builds one rule with the container as target and each file read by a FILE statement as a
    // prerequisite on its own continued line. It is written last, so a failed compile leaves no
    // new rule behind.
    std::string deps = Escaped(output) + ":";
    for (const std::string& input : result.inputs) deps += " \\\n  " + Escaped(input);
    deps += "\n";
    if (!WriteFile(depfile, deps)) {
      std::fprintf(stderr, "rescomp: cannot write %s\n", depfile.c_str());
      return 1;
    }
  }
  return 0;
}
