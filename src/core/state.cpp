// Definitions of the shared state and its two resets.
#include "state.h"

#include "audio_lock.h"

#include <algorithm>
#include <cstring>

QString OutputFolder;
QString OldFolder;
QChar ListSeparator;
QString ExportFileName, TestTimeStamp;
uint16_t Mp3BitRate;
QChar Mp3Mode;
QString Mp3FileName, Mp3CommandLine;

namespace {
template <typename T, std::size_t N>
void Zero(T (&a)[N]) {
    std::memset(a, 0, sizeof a);
}
}  // namespace

void ResetSharedState() {
    std::lock_guard lock(AudioLock);
    tonalyx::ClearEngine(CurrentEngine());

    OutputFolder.clear();
    OldFolder.clear();
    ListSeparator = QChar();
    ExportFileName.clear();
    TestTimeStamp.clear();
    Mp3BitRate = 0;
    Mp3Mode = QChar();
    Mp3FileName.clear();
    Mp3CommandLine.clear();
}

void SetStartValues() {
    std::lock_guard lock(AudioLock);
    tonalyx::SetStartValues(CurrentEngine());
}
