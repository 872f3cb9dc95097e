// Reading and filling the device capability tables (entry d + 1 = device d).
// UI thread, under the engine's lock.
#pragma once

#include "core/engine.h"

#include <vector>

namespace tonalyx::audio {

// Entry device + 1 of `table`; empty for -1 or a number beyond the table.
inline DeviceCaps CapsEntry(const std::vector<DeviceCaps>& table, int device) {
    if (device < 0 || static_cast<size_t>(device) + 1 >= table.size()) return {};
    return table[static_cast<size_t>(device) + 1];
}

// Stores `caps` as device `device`, growing the table as needed; the name
// ends at its first zero character.
inline void StoreCaps(std::vector<DeviceCaps>& table, int device, DeviceCaps caps) {
    const qsizetype zero = caps.name.indexOf(QChar(0));
    if (zero >= 0) caps.name.truncate(zero);
    if (table.size() < static_cast<size_t>(device) + 2)
        table.resize(static_cast<size_t>(device) + 2);
    table[static_cast<size_t>(device) + 1] = std::move(caps);
}

}  // namespace tonalyx::audio
