// Scripted dialogs for tests: a question or file dialog that the test did not
// script fails the test that met it, naming the dialog.
#pragma once

#include "core/dialogs.h"

#include <gtest/gtest.h>

inline void FailOnUnscriptedDialog(const QString& dialog) {
    ADD_FAILURE() << "an unscripted dialog was shown: " << dialog.toStdString();
}

class TestDialogs : public tonalyx::ScriptedDialogs {
  public:
    TestDialogs() : tonalyx::ScriptedDialogs(&FailOnUnscriptedDialog) {}
};
