// The checks a fuzz target makes of what the code answered: a failed one
// names its place (and what the target says it compared) and aborts, so
// libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void FuzzCheckAt(bool ok, const char* file, int line, const char* what = nullptr) {
  if (ok) return;
  if (what != nullptr && *what != '\0') {
    fprintf(stderr, "%s:%d: check failed (%s)\n", file, line, what);
  } else {
    fprintf(stderr, "%s:%d: check failed\n", file, line);
  }
  abort();
}
