/*
 * Checks how the POSIX host turns argv into the command line text and into the path of the running
 * program. The first is a plain table. The second needs real files, so it builds a temporary
 * folder and changes PATH and the current folder of the whole process, putting both back at the
 * end.
 */
#include "platform/portable/backends/host/posix/posix_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/portable/backends/host/posix/child_processes.h"

namespace {

using namespace platform;

// Nothing is quoted and an empty argument still gets its separator, so the blank inside an
// argument looks like any other and the empty one leaves two in a row.
TEST(JoinArguments, JoinsWhatFollowsTheProgramBySingleBlanks) {
  struct Case {
    std::vector<const char*> argv;
    const char* expected;
  } cases[] = {
      {{"tessary"}, ""},
      {{"tessary", "/s"}, "/s"},
      {{"tessary", "/p", "1234"}, "/p 1234"},
      {{"tessary", "a b", "", "c"}, "a b  c"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const char* arg : c.argv) argv.push_back(const_cast<char*>(arg));
    // A real argv ends in a null pointer that the count leaves out.
    argv.push_back(nullptr);
    EXPECT_EQ(portable::JoinArguments(int(c.argv.size()), argv.data()), c.expected)
        << c.argv.size();
  }
  EXPECT_EQ(portable::JoinArguments(0, nullptr), "");
}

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
  // The empty entry between the colons means the current folder. There the lookup of "bin" meets a
  // directory, which must not count as a program.
  setenv("PATH", ("/nowhere::" + (folder / "bin").string()).c_str(), 1);
  // Made canonical because the temporary folder may itself be reached through a link.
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
