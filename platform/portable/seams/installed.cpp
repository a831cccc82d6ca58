/*
 * Names the backend that was never chosen on stderr, then aborts the process.
 */
#include "platform/portable/seams/installed.h"

#include <cstdio>
#include <cstdlib>

namespace platform::portable {

void MissingBackend(const char* what) {
  std::fprintf(stderr, "tessary: no %s was chosen at start-up\n", what);
  std::abort();
}

}  // namespace platform::portable
