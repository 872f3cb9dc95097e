#include "audio_lock.h"

std::recursive_mutex AudioLock;
