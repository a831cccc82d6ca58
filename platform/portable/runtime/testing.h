// What tests may reach into the portable layer for, gathered in one place: the process reset,
// failures of named calls, queued random draws and the file store's save hook.
#pragma once

#include "platform/portable/fault_injection.h"
#include "platform/portable/process.h"
#include "platform/portable/random_draws.h"
#include "platform/portable/stores/file_store.h"
