// Chooses where the portable registry keeps its keys.
//
// The program chooses at start-up: the Linux program the user's file store, tests a memory store
// of their own. Choosing a store closes every open handle.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/seams/store.h"

namespace platform::portable {

// A fresh, empty memory store; gives it so that a test can fill it or make it read-only.
MemoryStore& UseMemoryRegistry();
// HKEY_CURRENT_USER in the export file of `directory` (created on the first save).
void UseFileRegistry(const std::string& directory);
// The file store in $XDG_CONFIG_HOME/tessary (~/.config/tessary when that is not set).
void UseUserFileRegistry();
class FileStore;
// One line for the user when the file store's file is not used ("the settings file F cannot be
// used: line 3 cannot be read"); none when it is used or there is none.
std::optional<std::string> UnusedSettingsFileReport(FileStore& store);
void UseRegistryStore(std::unique_ptr<RegistryStore> store);

RegistryStore& CurrentRegistryStore();

}  // namespace platform::portable
