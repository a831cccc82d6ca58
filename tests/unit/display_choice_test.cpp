// Which display the native program runs on: the one the environment names, else the first of
// its table that opens.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "platform/portable/backends/display/headless/headless_display.h"
#include "platform/portable/seams/backends.h"

namespace portable = platform::portable;

namespace {

std::string opened;

std::unique_ptr<portable::Display> Opens(const char* name, std::string&) {
  opened += name;
  return std::make_unique<headless::HeadlessDisplay>(8, 8, 96.0);
}

std::unique_ptr<portable::Display> OpenFirst(const portable::DisplayRequest&, std::string& whyNot) {
  return Opens("first", whyNot);
}
std::unique_ptr<portable::Display> OpenSecond(const portable::DisplayRequest&,
                                              std::string& whyNot) {
  return Opens("second", whyNot);
}
std::unique_ptr<portable::Display> NoServer(const portable::DisplayRequest&, std::string& whyNot) {
  opened += "none";
  whyNot = "no server";
  return nullptr;
}
std::unique_ptr<portable::Display> HostedOnly(const portable::DisplayRequest& request,
                                              std::string& whyNot) {
  if (!request.hosted || request.hostWindow != 0x2a) return NoServer(request, whyNot);
  return Opens("hosted", whyNot);
}

struct Choice {
  std::array<portable::DisplayBackend, 2> table;
  std::optional<std::string_view> forced;
  const char* opened;  // which tries were made, in order
  bool chosen;
  const char* whyNot;
};

}  // namespace

TEST(DisplayChoice, NamedDisplayElseTheFirstThatOpens) {
  const Choice cases[] = {
      {{{{"a", OpenFirst}, {"b", OpenSecond}}}, std::nullopt, "first", true, ""},
      {{{{"a", NoServer}, {"b", OpenSecond}}}, std::nullopt, "nonesecond", true, ""},
      {{{{"a", OpenFirst}, {"b", OpenSecond}}}, "b", "second", true, ""},
      {{{{"a", OpenFirst}, {"b", NoServer}}}, "b", "none", false, "no server"},
      {{{{"a", NoServer}, {"b", NoServer}}},
       std::nullopt,
       "nonenone",
       false,
       "a: no server; b: no server"},
      {{{{"a", OpenFirst}, {"b", OpenSecond}}},
       "c",
       "",
       false,
       "there is no display named \"c\" (a, b)"},
  };
  for (const Choice& c : cases) {
    opened.clear();
    std::string whyNot = "stale";
    auto display = portable::ChooseDisplay(c.table, c.forced, {}, whyNot);
    EXPECT_EQ(display != nullptr, c.chosen) << c.opened;
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(whyNot, c.whyNot) << c.opened;
  }
}

TEST(DisplayChoice, ALoneDisplayGivesItsReasonAsItIsAndSeesTheRequest) {
  const std::array<portable::DisplayBackend, 1> table{{{"x", HostedOnly}}};
  std::string whyNot;
  EXPECT_EQ(portable::ChooseDisplay(table, std::nullopt, {}, whyNot), nullptr);
  EXPECT_EQ(whyNot, "no server");
  portable::DisplayRequest hosted{.hosted = true, .hostWindow = 0x2a};
  opened.clear();
  EXPECT_NE(portable::ChooseDisplay(table, std::nullopt, hosted, whyNot), nullptr);
  EXPECT_EQ(opened, "hosted");
}
