#pragma once

#include <QtTest>

#include "kalvoro/toolkit/application.h"

// The main() of a Qt test whose widgets need the toolkit's application object.
#define KALVORO_TEST_MAIN(TestObject)                   \
  int main(int argc, char** argv) {                     \
    kalvoro::toolkit::Application application(argc, argv); \
    TestObject test;                                    \
    return QTest::qExec(&test, argc, argv);             \
  }
