// --columns N for one run: the store the saver reads shows N as the stored column count (and no
// stored row count, so the rows follow the columns), whatever the settings file holds; the file
// itself is never touched.
#pragma once

#include <memory>

#include "platform/portable/seams/store.h"

namespace linux_program {

std::unique_ptr<platform::portable::RegistryStore> WithColumns(
    std::unique_ptr<platform::portable::RegistryStore> store, int columns);

}  // namespace linux_program
