#include "app/linux/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using linux_program::Arguments;

Arguments Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "tessary");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return linux_program::ParseArguments(int(words.size()), argv.data());
}

TEST(LinuxArguments, TheStartUpsOwnArgumentsPassThroughUntouched) {
  struct Case {
    std::vector<std::string> words;
    std::string startText;
  } cases[] = {{{}, ""},
               {{"/s"}, "/s"},
               {{"/c", "1234"}, "/c 1234"},
               {{"/p", "1234"}, "/p 1234"},
               {{"-s"}, "-s"},
               {{"/C:5"}, "/C:5"},
               {{"/s", "--columns", "12"}, "/s"}};
  for (const Case& c : cases) {
    Arguments parsed = Parse(c.words);
    EXPECT_EQ(parsed.action, Arguments::Action::Run) << c.startText;
    EXPECT_EQ(parsed.startText, c.startText);
    EXPECT_FALSE(parsed.root);
    EXPECT_FALSE(parsed.windowId);
  }
}

TEST(LinuxArguments, HostsOptions) {
  Arguments root = Parse({"-root", "--columns", "20"});
  EXPECT_EQ(root.action, Arguments::Action::Run);
  EXPECT_TRUE(root.root);
  EXPECT_EQ(root.columns, 20);
  EXPECT_TRUE(Parse({"--root"}).root);
  EXPECT_EQ(Parse({"--window-id", "0x1a00003"}).windowId, 0x1a00003u);
  EXPECT_EQ(Parse({"-window-id", "4194307"}).windowId, 4194307u);
  EXPECT_EQ(Parse({"--help"}).action, Arguments::Action::Help);
  EXPECT_EQ(Parse({"/c", "--version"}).action, Arguments::Action::Version);
  EXPECT_NE(linux_program::Usage().find("--columns"), std::string::npos);
}

TEST(LinuxArguments, BadOptionsAreOneLineErrors) {
  const std::vector<std::vector<std::string>> bad = {{"--columns", "2"},
                                                     {"--columns", "41"},
                                                     {"--columns", "ten"},
                                                     {"--columns"},
                                                     {"--columns", "-5"},
                                                     {"--columns", "9x"},
                                                     {"--window-id"},
                                                     {"--window-id", "0"},
                                                     {"--window-id", "x"},
                                                     {"--window-id", "0x100000000"},
                                                     {"--fullscreen"},
                                                     {"--root", "/c"},
                                                     {"--root", "--window-id", "7"}};
  for (const auto& words : bad) {
    Arguments parsed = Parse(words);
    EXPECT_EQ(parsed.action, Arguments::Action::Error) << words[0];
    EXPECT_FALSE(parsed.error.empty());
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
}

}  // namespace
