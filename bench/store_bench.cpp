// The file store on large files: the first read of a file of about 5 MB (many small values, or
// one long wrapped binary value), a save to it, and reads of an unchanged file of 200,000 keys.
//   build/linux/bench/store_bench --benchmark_filter=Load
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/constants.h"
#include "platform/portable/backends/store/file/file_store.h"
#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/registry.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

// The folder is made on the first call and the same path is returned after that.
// create_directories accepts a folder that already exists, so a second run works as the first did.
const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path made = fs::temp_directory_path() / "tessary-store-bench";
    fs::create_directories(made);
    return made;
  }();
  return folder;
}

// Binary mode keeps each CR LF as the text has it, and trunc drops the file of the benchmark
// before. The stream is a temporary, so it is flushed and closed before the function returns and a
// store may then open the file.
void WriteStore(const std::string& text) {
  std::ofstream(Folder() / "registry.reg", std::ios::binary | std::ios::trunc) << text;
}

constexpr const char* kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// About 5 MB: 3,400 keys of 50 values each, strings and dwords.
std::string ManyValues() {
  std::string text = kHeader;
  char line[128];
  for (int k = 0; k < 3400; ++k) {
    std::snprintf(line, sizeof line, "[HKEY_CURRENT_USER\\SOFTWARE\\Bench\\Key%05d]\r\n", k);
    text += line;
    for (int v = 0; v < 50; ++v) {
      // Odd values are dwords and even ones strings; both formats take the same two arguments. The
      // number k * 50 + v differs for every value of the file: key 2, value 3 holds 103, written
      // 00000067.
      std::snprintf(line, sizeof line,
                    v % 2 ? "\"Value%02d\"=dword:%08x\r\n" : "\"Value%02d\"=\"some text %08x\"\r\n",
                    v, k * 50 + v);
      text += line;
    }
    text += "\r\n";
  }
  return text;
}

// About 5 MB: one REG_BINARY of 1.6 MiB, wrapped as regedit wraps it.
std::string OneLongValue() {
  std::string text = std::string(kHeader) + "[HKEY_CURRENT_USER\\SOFTWARE\\Bench\\Key00000]\r\n";
  std::string line = "\"Value00\"=hex:";
  char item[4];
  // 16777216 / 10 gives 1677721 bytes, and each takes three characters of text, which makes about
  // 5 MB.
  for (int i = 0; i < (16 << 20) / 10; ++i) {
    // Leaves room for one more "xx," and the backslash within 80 columns. The first line starts
    // with 14 characters and takes 21 bytes; a continuation starts with 2 and takes 25.
    if (line.size() + 3 > 79) {
      text += line + "\\\r\n";
      line = "  ";
    }
    std::snprintf(item, sizeof item, "%02x,", i & 0xFF);
    line += item;
  }
  // The last byte has no comma after it. The line cannot be empty here, as every wrap is followed
  // by an item.
  line.pop_back();
  return text + line + "\r\n\r\n";
}

// 200,000 keys, each with one value.
std::string ManyKeys() {
  std::string text = kHeader;
  char line[128];
  for (int k = 0; k < 200000; ++k) {
    // %05d is a least width, so keys from 100000 on have six digits; the longest text still fits
    // the 128 characters.
    std::snprintf(line, sizeof line,
                  "[HKEY_CURRENT_USER\\SOFTWARE\\Bench\\Key%05d]\r\n\"Value00\"=dword:%08x\r\n\r\n",
                  k, k);
    text += line;
  }
  return text;
}

// One read through a fresh store: the whole file is read and parsed.
void ReadValue() {
  HKEY key{};
  // Each generated file holds Key00000 with Value00, so one check serves them all. Aborting keeps
  // a failed load from being timed as a fast one.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Bench\\Key00000", 0, KEY_READ, &key) != 0) {
    std::fprintf(stderr, "store_bench: the file did not load\n");
    std::abort();
  }
  DWORD size = 0;
  RegQueryValueExA(key, "Value00", nullptr, nullptr, nullptr, &size);
  RegCloseKey(key);
}

void Load(benchmark::State& state, std::string (*make)()) {
  std::string text = make();
  WriteStore(text);
  // Making and writing the text stay outside the timing; choosing the file registry anew in each
  // turn is part of it.
  for (auto _ : state) {
    platform::portable::UseFileRegistry(Folder().string());
    ReadValue();
  }
  state.counters["MB"] = text.size() / 1e6;
  platform::portable::UseMemoryRegistry();
}

void Save(benchmark::State& state, std::string (*make)()) {
  WriteStore(make());
  platform::portable::UseFileRegistry(Folder().string());
  HKEY key{};
  RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Bench\\Saved", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr);
  DWORD value = 0;
  for (auto _ : state) {
    // The value changes before each write, so no write repeats the data of the one before.
    ++value;
    RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<unsigned char*>(&value), 4);
  }
  RegCloseKey(key);
  platform::portable::UseMemoryRegistry();
}

void ReadUnchanged(benchmark::State& state) {
  WriteStore(ManyKeys());
  platform::portable::UseFileRegistry(Folder().string());
  // This read comes before the loop, so the first pass over the file is not timed. Unlike Load,
  // the loop then keeps the same store.
  ReadValue();
  for (auto _ : state) ReadValue();
  state.SetItemsProcessed(state.iterations());
  platform::portable::UseMemoryRegistry();
}

BENCHMARK_CAPTURE(Load, ManyValues5MB, ManyValues)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Load, OneLongValue5MB, OneLongValue)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(Save, ManyValues5MB, ManyValues)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReadUnchanged)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
