// Program entry. Until the main window exists: runs the engine for a few
// seconds and prints the generator's levels.
#include "core/audio_lock.h"
#include "core/number_format.h"
#include "core/periodic_timer.h"
#include "core/state.h"

#include <QCoreApplication>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InitFormatSettings();
    SetStartValues();
    StartPumpTimer();
    for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::lock_guard lock(AudioLock);
        std::printf("phase %u  left %s dB  right %s dB\n", PumpPhase,
                    qPrintable(FixedText(LevelDbLeft[1], 1)),
                    qPrintable(FixedText(LevelDbRight[1], 1)));
    }
    StopPumpTimer();
    return 0;
}
