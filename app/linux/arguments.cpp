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

// Hosts spell options with one dash or two; both are taken.
bool Is(std::string_view word, std::string_view option) {
  if (word.starts_with("--")) word.remove_prefix(1);
  return word.size() == option.size() + 1 && word[0] == '-' && word.substr(1) == option;
}

// "-s" is a mode word that ends the program quietly, as the start-up's own rule has it; any other
// word with a dash is an option, and one we do not know is a typo the user should hear of.
bool QuietModeWord(std::string_view word) {
  return word == "-s" || word == "-S";
}

}  // namespace

// Options are recognised by their whole word, so that the start-up's own arguments ("/c", "/s",
// "-s" and the rest) reach it untouched. Of --root and --window the later counts, as with other
// hacks; --window-id counts over both wherever it stands, since a host adds it to the command the
// user gave.
Arguments ParseArguments(int argc, char** argv) {
  Arguments parsed;
  std::vector<std::string_view> rest;
  std::string_view placeWord;  // the option that chose the place, as the user spelt it
  bool trial = false, root = false;
  std::string_view idleWord;  // --idle as the user spelt it
  for (int i = 1; i < argc && argv[i]; ++i) {
    std::string_view word = argv[i];
    auto next = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc || !argv[i + 1]) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (Is(word, "help") || word == "-h") {
      parsed.action = Arguments::Action::Help;
      return parsed;
    }
    if (Is(word, "version")) {
      parsed.action = Arguments::Action::Version;
      return parsed;
    }
    if (Is(word, "root") || Is(word, "window")) {
      root = Is(word, "root");
      trial = !root;
      if (!parsed.windowId) placeWord = word;
    } else if (Is(word, "window-id")) {
      std::optional<std::string_view> text = next();
      if (!text) return Failed(std::string(word) + " needs the number of a window");
      std::optional<std::uint64_t> id = WholeNumber(*text);
      if (!id || *id == 0 || *id > 0xFFFFFFFFu)
        return Failed(std::string(word) +
                      " takes the number of a window (decimal or 0x hex), not " +
                      std::string(*text));
      parsed.windowId = std::uint32_t(*id);
      placeWord = word;
    } else if (Is(word, "fps")) {
      parsed.showFramesPerSecond = true;
    } else if (Is(word, "columns")) {
      std::optional<std::string_view> text = next();
      if (!text) return Failed(std::string(word) + " needs a whole number from 3 to 40");
      std::optional<std::uint64_t> count = WholeNumber(*text);
      if (!count || *count < kFewestColumns || *count > kMostColumns)
        return Failed(std::string(word) + " takes a whole number from 3 to 40, not " +
                      std::string(*text));
      parsed.columns = int(*count);
    } else if (Is(word, "idle")) {
      std::optional<std::string_view> text = next();
      if (!text)
        return Failed(std::string(word) + " needs a whole number of seconds from 1 to 86400");
      std::optional<std::uint64_t> seconds = WholeNumber(*text);
      if (!seconds || *seconds < 1 || *seconds > kLongestIdleSeconds)
        return Failed(std::string(word) + " takes a whole number of seconds from 1 to 86400, not " +
                      std::string(*text));
      parsed.idleSeconds = std::uint32_t(*seconds);
      idleWord = word;
    } else if (word.starts_with("-") && !QuietModeWord(word)) {
      return Failed("unknown option " + std::string(word) + " (see --help)");
    } else {
      rest.push_back(word);
    }
  }
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (i > 0) parsed.startText += ' ';
    parsed.startText += rest[i];
  }
  if (parsed.windowId || root)
    parsed.place = Arguments::Place::Host;
  else if (trial)
    parsed.place = Arguments::Place::TrialWindow;
  if (parsed.place != Arguments::Place::Screen && !rest.empty())
    return Failed(std::string(rest.front()) + " does not go with " + std::string(placeWord) +
                  ", which runs the saver");
  if (parsed.idleSeconds && parsed.place != Arguments::Place::Screen)
    return Failed(std::string(idleWord) + " runs the saver on the screen; it does not go with " +
                  std::string(placeWord));
  return parsed;
}

std::string Usage() {
  return "Usage: tessary [/s | /c] [--columns N] [--fps]\n"
         "       tessary --root | --window-id ID | --window [--columns N] [--fps]\n"
         "       tessary --idle SECONDS [/s] [--columns N]\n"
         "\n"
         "Cuts a picture of the screen into drifting blocks until a key or the mouse ends it.\n"
         "\n"
         "  /s              run the saver (also with no argument)\n"
         "  /c              show the settings dialog\n"
         "  --root          run inside the window XSCREENSAVER_WINDOW names, or the root window\n"
         "  --window-id ID  run inside window ID (decimal or 0x hex), as a preview; counts over\n"
         "                  --root and --window\n"
         "  --window        run in a window of its own, to try it out; a key or closing the\n"
         "                  window ends it\n"
         "  --columns N     use N block columns (3 to 40) for this run\n"
         "  --idle SECONDS  run the saver each time the session has been idle SECONDS (1 to\n"
         "                  86400), waiting again after it ends; SIGTERM ends the wait\n"
         "  --fps           show the frames drawn per second in the lower left corner\n"
         "  --help          show this text\n"
         "  --version       show the version\n"
         "\n"
         "Settings: $XDG_CONFIG_HOME/tessary/registry.reg (~/.config/tessary/ when unset).\n";
}

}  // namespace linux_program
