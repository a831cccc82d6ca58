// Stands in for a program that another one starts: appends its own command line to the file
// that TESSARY_RECORD_TO names, one line a start, and ends. For tests of what an installer runs.
#include <windows.h>

#include <cstdio>

int main() {
  char path[MAX_PATH] = {};
  if (GetEnvironmentVariableA("TESSARY_RECORD_TO", path, sizeof path) == 0) return 2;
  FILE* record = std::fopen(path, "a");
  if (record == nullptr) return 1;
  std::fprintf(record, "%s\n", GetCommandLineA());
  std::fclose(record);
  return 0;
}
