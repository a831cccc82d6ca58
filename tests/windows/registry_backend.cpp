#include "tests/fixtures/registry_backend.h"

namespace registry_backend {

// The system's registry: each test works below its own scratch key.
std::vector<std::string> Names() {
  return {"system"};
}
void Use(const std::string&) {}
void Release(const std::string&) {}

}  // namespace registry_backend
