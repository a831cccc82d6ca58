#include "app/linux/arguments.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace linux_program {
namespace {

// A whole number in decimal, or in hex after 0x, using all of the text.
std::optional<std::uint64_t> WholeNumber(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

Arguments Failed(std::string why) {
  Arguments failed;
  failed.action = Arguments::Action::Error;
  failed.error = std::move(why);
  return failed;
}

}  // namespace

// Options are recognised by their whole word, so that the start-up's own arguments ("/c", "/s",
// "-s" and the rest) reach it untouched.
Arguments ParseArguments(int argc, char** argv) {
  Arguments parsed;
  std::vector<std::string_view> rest;
  for (int i = 1; i < argc && argv[i]; ++i) {
    std::string_view word = argv[i];
    auto next = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc || !argv[i + 1]) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (word == "--help" || word == "-h") {
      parsed.action = Arguments::Action::Help;
      return parsed;
    }
    if (word == "--version") {
      parsed.action = Arguments::Action::Version;
      return parsed;
    }
    if (word == "--root" || word == "-root") {
      parsed.root = true;
    } else if (word == "--window-id" || word == "-window-id") {
      std::optional<std::string_view> text = next();
      std::optional<std::uint64_t> id = text ? WholeNumber(*text) : std::nullopt;
      if (!id || *id == 0 || *id > 0xFFFFFFFFu)
        return Failed("--window-id takes the number of a window (decimal or 0x hex)");
      parsed.windowId = std::uint32_t(*id);
    } else if (word == "--columns" || word == "-columns") {
      std::optional<std::string_view> text = next();
      std::optional<std::uint64_t> count = text ? WholeNumber(*text) : std::nullopt;
      if (!count || *count < kFewestColumns || *count > kMostColumns)
        return Failed("--columns takes a whole number from 3 to 40");
      parsed.columns = int(*count);
    } else if (word.starts_with("--")) {
      return Failed("unknown option " + std::string(word) + " (see --help)");
    } else {
      rest.push_back(word);
    }
  }
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (i > 0) parsed.startText += ' ';
    parsed.startText += rest[i];
  }
  if ((parsed.root || parsed.windowId) && !parsed.startText.empty())
    return Failed("--root and --window-id run the saver and take no other mode");
  if (parsed.root && parsed.windowId) return Failed("--root and --window-id exclude each other");
  return parsed;
}

std::string Usage() {
  return "Usage: tessary [/s | /c] [--columns N]\n"
         "       tessary --root | --window-id ID [--columns N]\n"
         "\n"
         "Cuts a picture of the screen into drifting blocks until a key or the mouse ends it.\n"
         "\n"
         "  /s              run the saver (also with no argument)\n"
         "  /c              show the settings dialog\n"
         "  --root          run inside the window XSCREENSAVER_WINDOW names, or the root window\n"
         "  --window-id ID  run inside window ID (decimal or 0x hex), as a preview\n"
         "  --columns N     use N block columns (3 to 40) for this run\n"
         "  --help          show this text\n"
         "  --version       show the version\n"
         "\n"
         "Settings: $XDG_CONFIG_HOME/tessary/registry.reg (~/.config/tessary/ when unset).\n";
}

}  // namespace linux_program
