// The engine's names in the global namespace, for the rooms whose code is
// not yet in a namespace of its own, and the block format's constants.
//
// Arrays indexed by source, panel or input (1..2) have an unused entry 0, so
// the index in the code is the number the user sees. Buffer slots and device
// numbers count from 0.
#pragma once

#include "core/block_format.h"
#include "core/engine.h"

using tonalyx::AnalysisWindow;
using tonalyx::DeviceCaps;
using tonalyx::Engine;
using tonalyx::TracePair;
