// The main of the GoogleTest programs: each test's temporary folders are
// removed when it ends, passed or failed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/FabriqueBmp.h"
#include "support/Temporaires.h"

namespace {
class RetraitDesTemporaires : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { FMarque = MarqueDossiersTemporaires(); }
  void OnTestEnd(const testing::TestInfo&) override { RetirerDossiersTemporaires(FMarque); }
  std::size_t FMarque = 0;
};
}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The writer keeps backups in the user's state folder: the tests' go to a
  // folder of their own, removed at exit.
  ::setenv("XDG_STATE_HOME", DossierTemporaire().c_str(), 1);
  testing::UnitTest::GetInstance()->listeners().Append(new RetraitDesTemporaires);
  return RUN_ALL_TESTS();
}
