// Linked into the window tests: Qt makes its runtime folder under $TMPDIR
// when XDG_RUNTIME_DIR is not set and leaves it there; it gets a temporary
// folder of the test instead, removed at exit.
#include <cstdlib>
#include <string>

#include "support/FabriqueBmp.h"

namespace {
[[maybe_unused]] const bool dossierDExecution = [] {
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) ::setenv("XDG_RUNTIME_DIR", DossierTemporaire().c_str(), 1);
  return true;
}();
}  // namespace
