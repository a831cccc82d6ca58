/*
 * Runs a table of command lines through ArgumentsAfterProgramPath and checks what is left after
 * the program path, quoted or not, and the blanks behind it.
 */
#include <gtest/gtest.h>

#include "platform/win32/command_line.h"

namespace {

// A quote shields blanks only as the first character: the path C:\a"b c" ends at its blank.
TEST(CommandLine, ArgumentsFollowTheProgramPathAndItsBlanks) {
  struct Case {
    const char* commandLine;
    const char* arguments;
  } cases[] = {
      {"tessary.scr", ""},
      {"tessary.scr /s", "/s"},
      {"C:\\WINDOWS\\TESSARY.SCR /p 1234", "/p 1234"},
      {"\"C:\\Program Files\\tessary.scr\" /c:1234", "/c:1234"},
      {"\"C:\\Program Files\\tessary.scr\"", ""},
      {"\"C:\\Program Files\\tessary.scr\"/S", "/S"},
      {"tessary.scr \t  /s 5", "/s 5"},
      {"tessary.scr /s  ", "/s  "},
      {"\"C:\\a b\\\"tessary.scr -s", "tessary.scr -s"},
      {"C:\\a\"b c\"\\tessary.scr /a", "c\"\\tessary.scr /a"},
      {"\"C:\\no closing quote\\tessary.scr /s", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::win32::ArgumentsAfterProgramPath(c.commandLine), c.arguments)
        << c.commandLine;
  }
}

}  // namespace
