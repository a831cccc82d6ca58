/*
 * Keeps a count of failures still due per call name, which ShouldFail uses up one by one.
 */
#include "platform/portable/runtime/fault_injection.h"

#include <map>
#include <string>

namespace platform::portable {
namespace {

std::map<std::string, int, std::less<>>& Failures() {
  static std::map<std::string, int, std::less<>> failures;
  return failures;
}

}  // namespace

void FailCall(std::string_view callName, int times) {
  Failures()[std::string(callName)] = times;
}

void ClearFailures() {
  Failures().clear();
}

bool ShouldFail(std::string_view callName) {
  auto found = Failures().find(callName);
  if (found == Failures().end() || found->second == 0) return false;
  // A negative count is not lowered, so it lasts until ClearFailures or another FailCall.
  if (found->second > 0) --found->second;
  return true;
}

}  // namespace platform::portable
