// Transitional: the lock of the current engine, for code that does not yet
// reach its engine's lock (Engine::lock) directly.
#pragma once

#include "core/engine.h"

#define AudioLock (tonalyx::CurrentEngine().lock)
