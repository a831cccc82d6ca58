// What tests may reach into the portable layer for, gathered in one place: the process reset,
// failures of named calls, queued random draws and the file store's save hook.
#pragma once

#include "platform/portable/backends/store/file/file_store.h"
#include "platform/portable/runtime/fault_injection.h"
#include "platform/portable/runtime/process.h"
#include "platform/portable/runtime/random_draws.h"
