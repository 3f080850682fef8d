// Test entry for tests that need forms: one widget library and one application
// object for the whole run, as the program has.

#include <gtest/gtest.h>

#include <cstdlib>

#include "vcl/Application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
#if !defined(_WIN32)
  // Qt's widget tests never need a display, also when the tests are listed at
  // build time.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
  vcl::TWidgetLibrary widgets(argc, argv);
  vcl::TApplication application("/opt/client/Tarvex");
  return RUN_ALL_TESTS();
}
