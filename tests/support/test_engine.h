// The engine the tests of one executable share, as the program's window has
// one: the test main (support/qt_gtest_main.cpp) makes it before the first
// test and keeps it until the last has ended, so a device a test left open
// never writes into freed buffers. Fixtures reset it (ClearEngine) or make
// an engine of their own.
#pragma once

#include "core/engine.h"

tonalyx::Engine& TestEngine();
