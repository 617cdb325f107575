// The unit tests' entry point. Tests choose the null backends they drive in their fixtures.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
