// Random create, set, query and delete sequences through the registry functions, run once on the
// memory store and once on the file store: every call gives the same result on both, and the
// file, read afresh, holds the very tree the memory store holds.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/portable/backends/store/file/file_store.h"
#include "platform/portable/backends/store/file/reg_file.h"
#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/registry.h"
#include "tests/fuzz/tree_text.h"

namespace {

using namespace platform;

// Plays one list of registry calls twice, first on the memory store and then on the file store,
// and aborts when the two runs differ. Calls turns the fuzzer's bytes into the list before either
// store is touched, and Run makes one call and returns a log line for it. The memory tree is
// written out as text before the switch to the file store. After the second run the file is parsed
// on its own and its tree compared with that text, so wrong results and wrong saves both show.
enum Kind { kCreate, kSet, kQuery, kDeleteValue, kDeleteKey, kReopen, kKinds };

struct Call {
  Kind kind;
  std::string path;
  std::string name;
  DWORD type;
  std::string data;
};

// Names from a small set, so that calls meet the same keys, or any bytes at all.
std::string Name(FuzzedDataProvider& input) {
  // Some entries differ only in case, so that calls can meet one key under two spellings.
  static const char* const kNames[] = {"SOFTWARE", "software", "Merrowin", "Tessary", "a",
                                       "A",        "\xC4",     "\xE4",     "",        "x y"};
  // The range must match the ten entries of the table.
  if (input.ConsumeBool()) return kNames[input.ConsumeIntegralInRange<int>(0, 9)];
  // These bytes may hold a backslash, which makes a path deeper than the depth drawn for it, or a
  // zero, where c_str() cuts the name off.
  return input.ConsumeRandomLengthString(12);
}

std::vector<Call> Calls(FuzzedDataProvider& input) {
  static const DWORD kTypes[] = {REG_NONE, REG_SZ, 2, REG_BINARY, REG_DWORD, 7, 11};
  std::vector<Call> calls;
  // When the bytes run out in the middle of a call, the provider fills the rest with zeros and
  // empty strings, so the last call is still whole.
  while (input.remaining_bytes() > 0 && calls.size() < 24) {
    // kKinds is only the count, so it stays out of the range.
    Call call{static_cast<Kind>(input.ConsumeIntegralInRange<int>(0, kKinds - 1)), {}, {}, 0, {}};
    int depth = input.ConsumeIntegralInRange<int>(1, 3);
    // Three names such as SOFTWARE, Tessary and a give SOFTWARE\Tessary\a.
    for (int i = 0; i < depth; ++i) call.path += (i ? "\\" : "") + Name(input);
    // Name, type and data are drawn for every kind, even those that ignore them.
    call.name = Name(input);
    call.type = input.ConsumeBool() ? kTypes[input.ConsumeIntegralInRange<int>(0, 6)]
                                    : input.ConsumeIntegral<DWORD>();
    call.data = input.ConsumeRandomLengthString(64);
    calls.push_back(std::move(call));
  }
  return calls;
}

// What a call gave: its code and whatever it reported.
std::string Run(const Call& call, bool file, const std::string& folder) {
  // Stays null when nothing was opened, and then the close at the end is skipped.
  HKEY key{};
  DWORD disposition = 0;
  LONG code = 0;
  std::string out;
  // Opens the call's path into the shared key. When this fails its code is the result of the whole
  // call, and both stores must fail alike.
  auto open = [&] {
    return RegOpenKeyExA(HKEY_CURRENT_USER, call.path.c_str(), 0, KEY_ALL_ACCESS, &key);
  };
  switch (call.kind) {
    case kCreate:
      code = RegCreateKeyExA(HKEY_CURRENT_USER, call.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, &disposition);
      out = " disposition " + std::to_string(disposition);
      break;
    case kSet:
      if ((code = open()) == 0) {
        code = RegSetValueExA(key, call.name.c_str(), 0, call.type,
                              reinterpret_cast<const unsigned char*>(call.data.data()),
                              static_cast<DWORD>(call.data.size()));
      }
      break;
    case kQuery:
      if ((code = open()) == 0) {
        unsigned char data[256];
        // Goes in as the room in the buffer and comes back as the length of the data.
        DWORD size = sizeof data;
        DWORD type = 0;
        code = RegQueryValueExA(key, call.name.c_str(), nullptr, &type, data, &size);
        out = " type " + std::to_string(type) + " size " + std::to_string(size);
        // After a failure the buffer may never have been written, and its leftovers would differ
        // between the two runs.
        if (code == 0) out += " data " + std::string(reinterpret_cast<char*>(data), size);
      }
      break;
    case kDeleteValue:
      if ((code = open()) == 0) code = RegDeleteValueA(key, call.name.c_str());
      break;
    case kDeleteKey:
      code = RegDeleteKeyA(HKEY_CURRENT_USER, call.path.c_str());
      break;
    // The memory run does nothing here but still logs a line with code 0, so the two logs stay in
    // step.
    case kReopen:
      // A store made afresh reads what the file holds.
      if (file) platform::portable::UseFileRegistry(folder);
      break;
    case kKinds:
      break;
  }
  // No key stays open from one call to the next, so a reopen never replaces a store with a handle
  // still in use.
  if (HandleValue(key) != 0) RegCloseKey(key);
  return std::to_string(code) + out + "\n";
}

// Makes the folder once per process, in memory where /dev/shm allows it and otherwise under /tmp.
// mkdtemp writes the name into its argument, hence the two writable arrays.
const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/dev/shm/tessary-fuzz-XXXXXX";
    char fallback[] = "/tmp/tessary-fuzz-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) made = ::mkdtemp(fallback);
    if (made == nullptr) std::abort();
    // Static so that the exit handler, which can capture nothing, can name it. The handler is
    // registered after the string is built and so runs before the string is destroyed.
    static std::string name = made;
    // Removed when the fuzzer ends normally.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(name, ignored);
    });
    return name;
  }();
  return folder;
}

}  // namespace

// The file the store starts from: none, or an empty one in each format a save must keep.
std::string StartingFile(int choice) {
  const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n";
  switch (choice) {
    case 1:
      return "Windows Registry Editor Version 5.00\n\n";
    case 2:
      return "\xEF\xBB\xBF" + header;
    case 3: {
      std::string utf16 = "\xFF\xFE";
      // A zero byte after each ASCII character makes it UTF-16, low byte first, as the mark in
      // front says.
      for (char c : header) utf16 += std::string{c, '\0'};
      return utf16;
    }
    case 4:
      return "REGEDIT4\r\n\r\n";
    case 5:
      return "REGEDIT4\n\n; caf\xE9 in ANSI\n";
    default:
      return "";
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::string start = StartingFile(input.ConsumeIntegralInRange<int>(0, 5));
  auto calls = Calls(input);
  const std::string& folder = Folder();
  std::string file = folder + "/registry.reg";
  ::unlink(file.c_str());
  if (!start.empty()) std::ofstream(file, std::ios::binary) << start;

  auto& memory = platform::portable::UseMemoryRegistry();
  std::string inMemory;
  for (const auto& call : calls) inMemory += Run(call, false, folder);
  std::string memoryTree = fuzzing::TreeText(memory.Root("HKEY_CURRENT_USER"));

  platform::portable::UseFileRegistry(folder);
  std::string inFile;
  for (const auto& call : calls) inFile += Run(call, true, folder);
  if (inFile != inMemory) {
    std::fprintf(stderr, "memory store:\n%s\nfile store:\n%s\n", inMemory.c_str(), inFile.c_str());
    std::abort();
  }

  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  platform::portable::RegistryKey empty;
  auto parsed = platform::portable::ParseRegFile(text.str());
  // A missing file is no failure: with nothing to start from and nothing stored there may be none,
  // and the empty key stands in for it.
  if (in.is_open() && !parsed) {
    std::fprintf(stderr, "the saved file does not parse:\n%s\n", text.str().c_str());
    std::abort();
  }
  const platform::portable::RegistryKey* saved = &empty;
  if (parsed) {
    auto root = parsed->roots.find("HKEY_CURRENT_USER");
    if (root != parsed->roots.end()) saved = &root->second;
  }
  if (fuzzing::TreeText(*saved) != memoryTree) {
    std::fprintf(stderr, "in memory:\n%s\nin the file:\n%s\n", memoryTree.c_str(),
                 fuzzing::TreeText(*saved).c_str());
    std::abort();
  }
  // Takes the file store out of use before the next input unlinks its file.
  platform::portable::UseMemoryRegistry();
  return 0;
}
