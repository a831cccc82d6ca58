/*
 * Checks how the Linux program reads its command line. Each test turns a list of words into an
 * argument vector, parses it and compares the resulting fields: what to do, where to draw, which
 * window, how many columns and how long to wait for idleness. Mode words such as /s are carried
 * through as text for the start-up code, while options are taken out and decoded. The last test
 * covers the reverse step, removing the idle option from a command line that is to be passed on.
 */
#include "app/linux/arguments.h"

#include "app/linux/idle_runner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using linux_program::Arguments;

// The words die when this returns, so what Arguments holds must be its own copy and not point into
// argv.
Arguments Parse(std::vector<std::string> words) {
  // The program's name goes in before the pointers are taken, because growing the vector
  // afterwards could move the strings.
  words.insert(words.begin(), "tessary");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // As for main, the closing null is there but is not counted in argc.
  argv.push_back(nullptr);
  return linux_program::ParseArguments(int(words.size()), argv.data());
}

TEST(LinuxArguments, TheStartUpsOwnArgumentsPassThroughUntouched) {
  // Mode words are joined with single spaces, so /c and 1234 become "/c 1234". In the last case
  // --columns and its 12 are taken out and only /s is left.
  struct Case {
    std::vector<std::string> words;
    std::string startText;
  } cases[] = {{{}, ""},
               {{"/s"}, "/s"},
               {{"/c", "1234"}, "/c 1234"},
               {{"/p", "1234"}, "/p 1234"},
               {{"-s"}, "-s"},
               {{"-S"}, "-S"},
               {{"/C:5"}, "/C:5"},
               {{"/s", "--columns", "12"}, "/s"}};
  for (const Case& c : cases) {
    Arguments parsed = Parse(c.words);
    EXPECT_EQ(parsed.action, Arguments::Action::Run) << c.startText;
    EXPECT_EQ(parsed.startText, c.startText);
    EXPECT_EQ(parsed.place, Arguments::Place::Screen);
    EXPECT_FALSE(parsed.windowId);
  }
}

// What XScreenSaver 6.06 passes: the daemon runs the command of the user's programs: line with
// XSCREENSAVER_WINDOW set; its settings add --window-id for the preview pane after the options
// its controls write (the slider's --columns, the frame-rate box's --fps).
TEST(LinuxArguments, TheArgumentListsXScreenSaverPasses) {
  using Place = Arguments::Place;
  // Window numbers may be decimal or 0x-hexadecimal, options may have one dash or two, and an
  // unset optional means the option was not given. A window number gives Place::Host even next to
  // --window, whereas without one the later of --root and --window decides.
  struct Case {
    std::vector<std::string> words;
    Place place;
    std::optional<std::uint32_t> windowId;
    std::optional<int> columns;
    bool fps;
  } cases[] = {
      {{"--root"}, Place::Host, {}, {}, false},
      {{"--root", "--columns", "20"}, Place::Host, {}, 20, false},
      {{"--root", "--fps"}, Place::Host, {}, {}, true},
      {{"--root", "--window-id", "0x8009D3"}, Place::Host, 0x8009D3, {}, false},
      {{"--root", "--columns", "23", "--window-id", "0x802023"}, Place::Host, 0x802023, 23, false},
      {{"--root", "--columns", "3", "--fps", "--window-id", "0x400E22"},
       Place::Host,
       0x400E22,
       3,
       true},
      // Older hosts and hand-written lines: one dash, the window first, decimal numbers.
      {{"-root", "-window-id", "4194307"}, Place::Host, 4194307, {}, false},
      {{"--window-id", "0x1a00003", "--root"}, Place::Host, 0x1a00003, {}, false},
      {{"--window-id", "0x1a00003", "--window"}, Place::Host, 0x1a00003, {}, false},
      // A trial run: the later of --root and --window counts.
      {{"--window"}, Place::TrialWindow, {}, {}, false},
      {{"-window", "-fps", "-columns", "40"}, Place::TrialWindow, {}, 40, true},
      {{"--root", "--window"}, Place::TrialWindow, {}, {}, false},
      {{"--window", "--root"}, Place::Host, {}, {}, false},
  };
  for (const Case& c : cases) {
    Arguments parsed = Parse(c.words);
    std::string line;
    for (const std::string& word : c.words) line += word + " ";
    // On a refusal the parser's own message is printed, and the rest of this test stops.
    ASSERT_EQ(parsed.action, Arguments::Action::Run) << line << parsed.error;
    EXPECT_EQ(parsed.place, c.place) << line;
    EXPECT_EQ(parsed.windowId, c.windowId) << line;
    EXPECT_EQ(parsed.columns, c.columns) << line;
    EXPECT_EQ(parsed.showFramesPerSecond, c.fps) << line;
    // These options must not leak into the start-up text.
    EXPECT_EQ(parsed.startText, "") << line;
  }
}

TEST(LinuxArguments, HelpAndVersion) {
  EXPECT_EQ(Parse({"--help"}).action, Arguments::Action::Help);
  // Asking for the version wins over a mode word that stands before it.
  EXPECT_EQ(Parse({"/c", "--version"}).action, Arguments::Action::Version);
  // The blank after --window matters: without it, the --window-id entry would satisfy the search.
  for (const char* option : {"--columns", "--window-id", "--window ", "--fps", "--root", "--idle"})
    EXPECT_NE(linux_program::Usage().find(option), std::string::npos) << option;
}

// Each refusal is one line that names what it refuses, as the user spelt it.
TEST(LinuxArguments, ARefusalNamesWhatItRefuses) {
  // The limits are tried from just outside: 2 and 41 are refused where 3 and 40 pass above,
  // 0x100000000 is one more than 32 bits hold, and 86401 is a second over a day. Trailing letters,
  // as in 9x or 5m, spoil a number. An option without its value is named itself, with the dashes
  // the user typed.
  struct Case {
    std::vector<std::string> words;
    std::string named;
  } cases[] = {{{"--columns", "2"}, "2"},
               {{"--columns", "41"}, "41"},
               {{"--columns", "ten"}, "ten"},
               {{"-columns"}, "-columns"},
               {{"--columns", "-5"}, "-5"},
               {{"--columns", "9x"}, "9x"},
               {{"--window-id"}, "--window-id"},
               {{"--window-id", "0"}, "0"},
               {{"--window-id", "x"}, "x"},
               {{"--window-id", "0x100000000"}, "0x100000000"},
               {{"--fullscreen"}, "--fullscreen"},
               {{"--root", "/c"}, "/c"},
               {{"-root", "-fps", "/s"}, "/s"},
               {{"--window", "/p", "12"}, "/p"},
               {{"--idle"}, "--idle"},
               {{"--idle", "0"}, "0"},
               {{"--idle", "86401"}, "86401"},
               {{"--idle", "5m"}, "5m"},
               {{"--idle", "-3"}, "-3"},
               {{"--idle", "3", "--root"}, "--root"},
               {{"--window", "-idle", "3"}, "--window"},
               // One-dash typos are options too; only the mode word -s ends quietly.
               {{"-colums", "5"}, "-colums"},
               {{"-windw"}, "-windw"},
               {{"/s", "-c"}, "-c"},
               {{"-"}, "-"}};
  for (const Case& c : cases) {
    Arguments parsed = Parse(c.words);
    EXPECT_EQ(parsed.action, Arguments::Action::Error) << c.named;
    EXPECT_NE(parsed.error.find(c.named), std::string::npos) << parsed.error;
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos);
  }
  // When a mode word clashes with an option, the message names the option too, so the user sees
  // both sides of the conflict.
  EXPECT_NE(Parse({"-root", "/c"}).error.find("-root"), std::string::npos);
}

// The saver's own arguments go on to the saver it runs; the idle time is in seconds, up to a
// day, in either spelling.
TEST(LinuxArguments, IdleTakesSecondsAndKeepsTheSaversArguments) {
  // Hexadecimal works here as well: 0x3c is 3 x 16 + 12 = 60 seconds. The idle option may stand
  // before or after the saver's own arguments.
  struct Case {
    std::vector<std::string> words;
    std::uint32_t seconds;
    std::string startText;
    std::optional<int> columns;
  } cases[] = {{{"--idle", "300"}, 300, "", {}},
               {{"-idle", "1", "/s"}, 1, "/s", {}},
               {{"/s", "--columns", "12", "--idle", "86400"}, 86400, "/s", 12},
               {{"--idle", "0x3c"}, 60, "", {}}};
  for (const Case& c : cases) {
    Arguments parsed = Parse(c.words);
    ASSERT_EQ(parsed.action, Arguments::Action::Run) << parsed.error;
    EXPECT_EQ(parsed.idleSeconds, c.seconds);
    EXPECT_EQ(parsed.startText, c.startText);
    EXPECT_EQ(parsed.columns, c.columns);
    EXPECT_EQ(parsed.place, Arguments::Place::Screen);
  }
  // Without the option the field is unset, which is distinct from a time of zero.
  EXPECT_FALSE(Parse({"/s"}).idleSeconds);
}

TEST(LinuxArguments, TheSaverTheIdleRunnerStartsHasNoIdleOption) {
  using Words = std::vector<std::string>;
  // The option goes together with its value, wherever it stands and with one dash or two, and the
  // other words keep their order. Left in, it would ask the started saver to wait for idleness all
  // over again.
  EXPECT_EQ(linux_program::WithoutIdle({"tessary", "--idle", "2", "/s", "--columns", "8"}),
            (Words{"tessary", "/s", "--columns", "8"}));
  EXPECT_EQ(linux_program::WithoutIdle({"tessary", "--columns", "8", "-idle", "2"}),
            (Words{"tessary", "--columns", "8"}));
  // The program's own name is never taken for the option.
  EXPECT_EQ(linux_program::WithoutIdle({"--idle", "/s"}), (Words{"--idle", "/s"}));
}

}  // namespace
