// The one process-wide re-entrant lock. The pump holds it for a whole tick;
// the UI thread takes it around every access to state the pump reads or
// writes. Never show a message box or dialog while holding it.
#pragma once

#include <mutex>

extern std::recursive_mutex AudioLock;
