// Unit tests run on the null backends: they are selected once before the first test, as the game
// selects the real ones at start-up. Tests that need a fresh window state select them again.
#include <gtest/gtest.h>

#include "platform/Backends.h"

namespace {

class NullBackends : public ::testing::Environment {
 public:
  void SetUp() override { UseNullBackends(); }
};

const auto* const kNullBackends = ::testing::AddGlobalTestEnvironment(new NullBackends);

}  // namespace
