// The posix processes' side of the supervisor: the program file its savers are started from.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/portable/backends/host/posix/child_processes.h"

namespace {

namespace portable = platform::portable;

// The program's file as it was started: argv[0] with a slash from the current folder, one
// without through PATH, as the shell found it; nothing for what names no executable file.
TEST(ProgramFile, IsArgv0MadeAbsoluteOrFoundOnPath) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("program-file-" + std::to_string(getpid()));
  fs::create_directories(folder / "bin");
  fs::path program = folder / "bin" / "tessary";
  std::ofstream(program) << "#!/bin/sh\n";
  fs::permissions(program, fs::perms::owner_all);
  std::ofstream(folder / "bin" / "plain") << "not a program\n";
  fs::path before = fs::current_path();
  fs::current_path(folder);
  const char* path = getenv("PATH");
  std::string savedPath = path ? path : "";
  setenv("PATH", ("/nowhere::" + (folder / "bin").string()).c_str(), 1);
  const std::string expected = fs::canonical(program).string();
  EXPECT_EQ(portable::ProgramFile("bin/tessary"), expected);
  EXPECT_EQ(portable::ProgramFile("./bin/../bin/tessary"), expected);
  EXPECT_EQ(portable::ProgramFile(program.string()), expected);
  EXPECT_EQ(portable::ProgramFile("tessary"), expected);
  for (const char* none : {"", "plain", "bin/plain", "missing", "bin", "/nowhere/tessary"})
    EXPECT_FALSE(portable::ProgramFile(none)) << none;
  setenv("PATH", savedPath.c_str(), 1);
  fs::current_path(before);
  fs::remove_all(folder);
}

}  // namespace
