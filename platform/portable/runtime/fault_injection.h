// Lets a test make a named platform call fail, to reach the failure paths of its callers.
#pragma once

#include <string_view>

namespace platform::portable {

// The named call (for example "RegisterClassExA") fails its next `times` calls; -1: every call.
void FailCall(std::string_view callName, int times = -1);
void ClearFailures();
// Called by the implementation of each call that can be made to fail.
bool ShouldFail(std::string_view callName);

}  // namespace platform::portable
