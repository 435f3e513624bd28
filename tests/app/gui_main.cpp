// Test entry for the window tests: the widgets need the application object first.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // Also when listing the tests, where no display may be at hand.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication Application(argc, argv);
  return RUN_ALL_TESTS();
}
