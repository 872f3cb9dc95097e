// The recorder tests' block pattern.
#include "recorder_fixture.h"

// Numbers samples continuously across blocks, wrapping at 65536: block 3, sample 6308 is 32768,
// which is stored as -32768.
int16_t PatternSample(int block, int j) {
    return static_cast<int16_t>(static_cast<uint16_t>((block * 8820 + j) & 0xFFFF));
}

std::vector<int16_t> PatternBlocks(int first, int count) {
    std::vector<int16_t> out;
    for (int k = first; k < first + count; ++k)
        for (int j = 0; j < 8820; ++j) out.push_back(PatternSample(k, j));
    return out;
}
