// The export-file parser on any bytes: it never crashes or hangs, and a file it accepts, saved
// again, parses back to the same tree and saves again to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/portable/backends/store/file/reg_file.h"
#include "tests/fuzz/tree_text.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "reg_file_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::portable::FormatRegFile;
  using platform::portable::ParseRegFile;
  auto parsed = ParseRegFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  std::string saved = FormatRegFile(*parsed);
  auto again = ParseRegFile(saved);
  if (!again) Fail("a saved file does not parse");
  if (fuzzing::FileText(*again) != fuzzing::FileText(*parsed))
    Fail("a saved file reads back changed");
  if (FormatRegFile(*again) != saved) Fail("saving a saved file changes it");
  return 0;
}
