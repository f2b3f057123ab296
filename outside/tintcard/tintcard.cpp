// The stand-in colour tint card tool. The colour page starts it by its path
// alone (no command line); the maker's tool prints a sheet of colour
// samples. This one notes each start in "tintcard.log" beside itself: one
// line "started" with the count and the words of its arguments, so that a
// test sees that it ran, from where, and that its path reached it as one
// word.
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  std::string self = argc > 0 && argv[0] ? argv[0] : "";
  size_t slash = self.rfind('/');
  std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
  FILE* log = std::fopen((folder + "/tintcard.log").c_str(), "a");
  if (!log) return 1;
  std::fprintf(log, "started with %d argument(s)", argc - 1);
  for (int i = 1; i < argc; ++i) std::fprintf(log, " [%s]", argv[i]);
  std::fprintf(log, "\n");
  std::fclose(log);
  return 0;
}
