// A file's bytes read and written whole.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace zdtest {

// Copies the bytes unchanged in binary mode; a path that can't be opened gives an empty string,
// just like an empty file.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zdtest
