#include <map>
#include <utility>

#include "platform/portable/runtime/fault_injection.h"
#include "platform/portable/window/windowing.h"
#include "platform/runtime.h"
#include "platform/window.h"

namespace platform {
namespace {

using portable::WindowClass;

// A class is known by its name together with the module that registered it.
using ClassKey = std::pair<std::string, std::uint32_t>;

struct ClassTable {
  std::map<ClassKey, WindowClass> classes;
  ATOM nextAtom = kFirstAtom;
  static constexpr ATOM kFirstAtom = 0xC000;  // where the system's string atoms begin
};

ClassTable& Table() {
  static ClassTable table;
  return table;
}

// Class names compare without regard to the case of ASCII letters.
ClassKey KeyOf(const char* name, HINSTANCE instance) {
  return {LowerCase(name), HandleValue(instance)};
}

bool IsValidRecord(const WNDCLASSEXA* record) {
  if (!record || !record->lpfnWndProc) return false;
  // 48 is the record's size on the 32-bit target, where the core's value comes from.
  if (record->cbSize != sizeof(WNDCLASSEXA) && record->cbSize != 48) return false;
  return record->lpszClassName && *record->lpszClassName;
}

}  // namespace

namespace portable {

const WindowClass* FindClass(const char* name, HINSTANCE instance) {
  if (!name) return nullptr;
  auto found = Table().classes.find(KeyOf(name, instance));
  return found == Table().classes.end() ? nullptr : &found->second;
}

const WindowClass* FindClassByAtom(ATOM atom) {
  for (const auto& [key, windowClass] : Table().classes)
    if (windowClass.atom == atom) return &windowClass;
  return nullptr;
}

void ResetClasses() {
  Table() = ClassTable{};
}

}  // namespace portable

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (portable::ShouldFail("RegisterClassExA")) return 0;
  if (!IsValidRecord(windowClass)) return 0;
  ClassTable& table = Table();
  ClassKey key = KeyOf(windowClass->lpszClassName, windowClass->hInstance);
  if (table.classes.contains(key)) return 0;
  if (table.nextAtom == 0) return 0;  // the atom space is used up
  ATOM atom = table.nextAtom++;
  table.classes.emplace(key, WindowClass{windowClass->lpszClassName, windowClass->hInstance,
                                         windowClass->style, windowClass->lpfnWndProc,
                                         windowClass->hCursor, windowClass->hbrBackground, atom});
  return atom;
}

BOOL UnregisterClassA(const char* className, HINSTANCE instance) {
  const WindowClass* windowClass = portable::FindClass(className, instance);
  // As on Windows, a class cannot go while windows of it still exist.
  if (!windowClass || portable::AnyWindowOfClass(windowClass->atom)) return 0;
  Table().classes.erase(KeyOf(className, instance));
  return 1;
}

}  // namespace platform
