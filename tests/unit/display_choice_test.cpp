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

// Log of the tries made, written by the opening functions below and shared by the tests in this
// program file. A test has to clear it before the call whose tries it wants to read.
std::string opened;

// Opening succeeds with a small headless display; the name goes into the log so that a test can
// tell which row of the table was used.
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
// A failed try gives null and a reason. It is logged as "none", so a test also sees that the row
// was tried before the choice moved on.
std::unique_ptr<portable::Display> NoServer(const portable::DisplayRequest&, std::string& whyNot) {
  opened += "none";
  whyNot = "no server";
  return nullptr;
}
// Opens only when the request arrives with both of its fields intact, which shows that the choice
// passes the caller's request on to the backend.
std::unique_ptr<portable::Display> HostedOnly(const portable::DisplayRequest& request,
                                              std::string& whyNot) {
  if (!request.hosted || request.hostWindow != 0x2a) return NoServer(request, whyNot);
  return Opens("hosted", whyNot);
}

// One row of the table test. The opened text is the log run together: "nonesecond" means the first
// backend failed and the second then opened.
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
    // Starts with old text so that a successful choice is seen to empty the reason, also when an
    // earlier row failed on the way, as in "nonesecond".
    std::string whyNot = "stale";
    auto display = portable::ChooseDisplay(c.table, c.forced, {}, whyNot);
    EXPECT_EQ(display != nullptr, c.chosen) << c.opened;
    EXPECT_EQ(opened, c.opened);
    // The reason's form depends on how the choice was made. A forced display that fails gives its
    // bare reason, "no server"; a search through several rows puts each row's name before its
    // reason and joins them with semicolons; an unknown name lists the names there are.
    EXPECT_EQ(whyNot, c.whyNot) << c.opened;
  }
}

TEST(DisplayChoice, ALoneDisplayGivesItsReasonAsItIsAndSeesTheRequest) {
  const std::array<portable::DisplayBackend, 1> table{{{"x", HostedOnly}}};
  std::string whyNot;
  // The default request is not hosted, so the backend refuses it. With a single row in the table
  // the reason carries no "x: " before it, although no display was forced.
  EXPECT_EQ(portable::ChooseDisplay(table, std::nullopt, {}, whyNot), nullptr);
  EXPECT_EQ(whyNot, "no server");
  portable::DisplayRequest hosted{.hosted = true, .hostWindow = 0x2a};
  // The refused call above has already logged "none", which would otherwise stand before "hosted".
  opened.clear();
  EXPECT_NE(portable::ChooseDisplay(table, std::nullopt, hosted, whyNot), nullptr);
  EXPECT_EQ(opened, "hosted");
}

namespace {

// A source with nothing to list is enough here, since the tests only ask whether a source came
// back and under which name.
class NoMonitors final : public portable::MonitorSource {
 public:
  bool ClaimSaver() override { return true; }
  std::vector<portable::Monitor> Monitors() override { return {}; }
  int ChangeDescriptor() override { return -1; }
  bool TakeChanges() override { return false; }
};

std::unique_ptr<portable::MonitorSource> ListsMonitors(std::string&) {
  return std::make_unique<NoMonitors>();
}
std::unique_ptr<portable::MonitorSource> CannotList(std::string& whyNot) {
  whyNot = "no server";
  return nullptr;
}

}  // namespace

TEST(DisplayChoice, MonitorsComeFromTheNamedDisplayElseTheFirstThatListsThem) {
  // The three rows cover the three outcomes: plain has no function for listing monitors, gone has
  // one that fails, and listed has one that works. All of them could open a display, so that
  // ability must not decide this choice.
  const std::array<portable::DisplayBackend, 3> table{{{"plain", OpenFirst},
                                                       {"gone", OpenFirst, CannotList},
                                                       {"listed", OpenFirst, ListsMonitors}}};
  std::string_view chosen;
  std::string whyNot;
  EXPECT_NE(portable::ChooseMonitorSource(table, std::nullopt, chosen, whyNot), nullptr);
  EXPECT_EQ(chosen, "listed");
  // Forcing a display rules out falling back to listed, even though that row would work.
  EXPECT_EQ(portable::ChooseMonitorSource(table, "plain", chosen, whyNot), nullptr);
  EXPECT_EQ(whyNot, "cannot list its monitors");
  EXPECT_EQ(portable::ChooseMonitorSource(table, "gone", chosen, whyNot), nullptr);
  EXPECT_EQ(whyNot, "no server");
  // Passes only the first two rows, leaving out the one that works, so the search runs to the end
  // and collects both reasons.
  EXPECT_EQ(portable::ChooseMonitorSource({table.data(), 2}, std::nullopt, chosen, whyNot),
            nullptr);
  EXPECT_EQ(whyNot, "plain: cannot list its monitors; gone: no server");
}

namespace {

std::optional<std::string> Refuses() {
  return "the compositor lacks what the saver needs";
}
std::optional<std::string> NoRefusal() {
  return std::nullopt;
}
std::optional<std::string> NamesOne() {
  return "wayland-1";
}
std::optional<std::string> NamesNone() {
  return std::nullopt;
}
std::optional<std::string> NamesX() {
  return ":0";
}

}  // namespace

// A server that is there but cannot have the saver ends the choice with its sentence alone; the
// displays after it are not tried, for the display and for the monitors alike.
TEST(DisplayChoice, ARefusalEndsTheChoice) {
  // The two tables differ only in the last function of row a, which refuses in one and has nothing
  // to say in the other. Row b works in both, so a wrong fallback would show up as a chosen
  // display.
  const std::array<portable::DisplayBackend, 2> refusing{
      {{"a", NoServer, CannotList, NamesOne, Refuses}, {"b", OpenSecond, ListsMonitors}}};
  const std::array<portable::DisplayBackend, 2> absent{
      {{"a", NoServer, CannotList, NamesOne, NoRefusal}, {"b", OpenSecond, ListsMonitors}}};
  struct Case {
    const std::array<portable::DisplayBackend, 2>* table;
    std::optional<std::string_view> forced;
    bool chosen, refused;
    const char* opened;
  } cases[] = {{&refusing, std::nullopt, false, true, "none"},
               {&refusing, "a", false, true, "none"},
               {&refusing, "b", true, false, "second"},
               {&absent, std::nullopt, true, false, "nonesecond"}};
  for (const Case& c : cases) {
    opened.clear();
    std::string whyNot;
    // Preset to the opposite of what is expected, so the call must write the flag in both cases;
    // leaving it alone fails the test.
    bool refused = !c.refused;
    EXPECT_EQ(portable::ChooseDisplay(*c.table, c.forced, {}, whyNot, &refused) != nullptr,
              c.chosen)
        << c.opened;
    EXPECT_EQ(refused, c.refused) << c.opened;
    // Even the refusing display is tried once, hence "none"; the missing "second" shows that b was
    // left alone. When b is forced, the refusal of a plays no part.
    EXPECT_EQ(opened, c.opened);
    if (c.refused) {
      EXPECT_EQ(whyNot, "the compositor lacks what the saver needs");
    }
    std::string_view chosen;
    // Set to the wrong value again, because the call above has just stored the right one.
    refused = !c.refused;
    EXPECT_EQ(
        portable::ChooseMonitorSource(*c.table, c.forced, chosen, whyNot, &refused) != nullptr,
        c.chosen)
        << c.opened;
    EXPECT_EQ(refused, c.refused) << c.opened;
  }
}

// What the display wait names: the forced display's server, else the first that names one.
TEST(DisplayChoice, TheServerWaitedForIsTheTablesFirstNamed) {
  const std::array<portable::DisplayBackend, 3> table{{{"w", NoServer, nullptr, NamesNone},
                                                       {"v", NoServer, nullptr, NamesOne},
                                                       {"x", NoServer, nullptr, NamesX}}};
  // The row w names no server, so the search goes on to v; x is not reached although it names one
  // too.
  EXPECT_EQ(portable::ServerName(table, std::nullopt), "wayland-1");
  EXPECT_EQ(portable::ServerName(table, "x"), ":0");
  // A forced display without a server gives an empty name instead of passing on to v.
  EXPECT_EQ(portable::ServerName(table, "w"), "");
  EXPECT_EQ(portable::ServerName({table.data(), 1}, std::nullopt), "");
}

namespace {

// Carries a name so that a test can tell which row's function made it.
class StillIdle final : public portable::IdleSource {
 public:
  explicit StillIdle(std::string name) : name(std::move(name)) {}
  void Arm(std::uint32_t, bool) override {}
  Check Poll() override { return {}; }
  int Descriptor() const override { return -1; }
  std::string name;
};

std::unique_ptr<portable::IdleSource> IdleOfV(std::string&) {
  return std::make_unique<StillIdle>("v");
}
std::unique_ptr<portable::IdleSource> IdleOfX(std::string&) {
  return std::make_unique<StillIdle>("x");
}

}  // namespace

// The idle time comes from the session's own server: the forced display's, else the first the
// environment names, never a later one when that one cannot tell it.
TEST(DisplayChoice, TheIdleTimeIsTheNamedServersOwn) {
  const std::array<portable::DisplayBackend, 3> table{
      {{"w", NoServer, nullptr, NamesNone, nullptr, IdleOfV},
       {"v", NoServer, nullptr, NamesOne, nullptr, nullptr},
       {"x", NoServer, nullptr, NamesX, nullptr, IdleOfX}}};
  std::string whyNot;
  // Row v is the first to name a server but has no function for the idle time, so the choice fails
  // there, although x has one.
  EXPECT_EQ(portable::ChooseIdleSource(table, std::nullopt, whyNot), nullptr);
  EXPECT_EQ(whyNot, "v cannot tell the idle time");
  auto forced = portable::ChooseIdleSource(table, "x", whyNot);
  ASSERT_NE(forced, nullptr);
  // The cast holds because the idle functions in this table make nothing but StillIdle objects.
  EXPECT_EQ(static_cast<StillIdle&>(*forced).name, "x");
  // Passes the last row alone, so x is now the first to name a server and is found without being
  // forced.
  auto first = portable::ChooseIdleSource({table.data() + 2, 1}, std::nullopt, whyNot);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<StillIdle&>(*first).name, "x");
  // With w alone no server is named at all, which gives a different reason from a server that
  // cannot tell the idle time.
  EXPECT_EQ(portable::ChooseIdleSource({table.data(), 1}, std::nullopt, whyNot), nullptr);
  EXPECT_NE(whyNot.find("neither WAYLAND_DISPLAY nor DISPLAY"), std::string::npos) << whyNot;
}
