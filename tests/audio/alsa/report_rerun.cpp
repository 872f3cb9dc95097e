/*
 * Repeats the loopback report while its failure text asks for less load.
 */
#include "report_rerun.h"

#include "audio/wave_device.h"

#include <iostream>

using namespace tonalyx::report;

ReportResults ReportRerunWhileHeldUp(tonalyx::audio::WaveDeviceLayer& layer,
                                     const ReportSettings& settings) {
    ReportResults r = RunLoopbackReport(layer, settings);
    // The match is on the failure's wording, so rewording that message would end the retries.
    for (int attempt = 2;
         attempt <= 3 && !r.ok && r.failure.contains(QLatin1String("run it again with less load"));
         ++attempt) {
        std::cout << r.failure.toStdString() << " Running again.\n";
        r = RunLoopbackReport(layer, settings);
    }
    return r;
}
