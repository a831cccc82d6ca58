// What tests may reach into the portable layer for, gathered in one place: the process reset,
// failures of named calls and queued random draws. A backend's own hooks are in its header.
#pragma once

#include "platform/portable/runtime/fault_injection.h"
#include "platform/portable/runtime/process.h"
#include "platform/portable/runtime/random_draws.h"
