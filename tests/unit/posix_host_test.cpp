#include "platform/portable/backends/host/posix/posix_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace platform;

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
    argv.push_back(nullptr);
    EXPECT_EQ(portable::JoinArguments(int(c.argv.size()), argv.data()), c.expected)
        << c.argv.size();
  }
  EXPECT_EQ(portable::JoinArguments(0, nullptr), "");
}

}  // namespace
