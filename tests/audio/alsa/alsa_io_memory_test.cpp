// The ALSA streams' I/O threads allocate nothing while they move sound:
// a playback stream into the 44100 Hz clocked test PCM (through a pause
// bridged with silence, a gap) and a capture stream from it run with every
// call of operator new counted (support/counting_new). What they moved is
// checked too, so that threads that did nothing cannot pass.
#include "alsa_test_config.h"

#include "audio/alsa/alsa_wave_devices.h"

#include "support/counting_new.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace tonalyx::audio;

TEST(AlsaIoMemory, StreamsMoveSoundAndAllocateNothing) {
    UseAlsaTestConfig();
    AlsaWaveDevices& layer = AlsaDevices();
    const int playback = static_cast<int>(layer.OutputDeviceIds().indexOf("tonalyx_clocked44"));
    const int capture = static_cast<int>(layer.InputDeviceIds().indexOf("tonalyx_clocked44"));
    ASSERT_GE(playback, 0);
    ASSERT_GE(capture, 0);
    std::unique_ptr<WaveStream> out, in;
    const WaveFormat format;  // 44100 Hz, 16-bit stereo
    ASSERT_EQ(layer.OpenOutput(playback, format, &out), WaveOk);
    ASSERT_EQ(layer.OpenInput(capture, format, &in), WaveOk);
    constexpr uint32_t Frames = 4410;  // 0.1 s
    std::vector<int16_t> played(2 * Frames * 3, 1000), recorded(2 * Frames * 2, 7);
    WaveBufferHeader play[3], record[2];
    for (int b = 0; b < 3; ++b) {
        play[b].data = played.data() + 2 * Frames * b;
        play[b].bufferLength = Frames * 4;
    }
    for (int b = 0; b < 2; ++b) {
        record[b].data = recorded.data() + 2 * Frames * b;
        record[b].bufferLength = Frames * 4;
    }

    CountingAllocations.store(true);
    out->Queue(&play[0]);
    in->Queue(&record[0]);
    in->Queue(&record[1]);
    in->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the PCM holds 0.2 s
    out->Queue(&play[1]);
    out->Queue(&play[2]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CountingAllocations.store(false);

    EXPECT_EQ(AllocationCount.load(), 0);
    for (const WaveBufferHeader& h : play) EXPECT_TRUE(h.flags.load() & WaveBufferDone);
    EXPECT_EQ(out->Underruns(), 1u);  // the pause, bridged with silence
    EXPECT_EQ(record[1].bytesRecorded.load(), Frames * 4);
    EXPECT_EQ(recorded.front(), 0);  // the test PCM captures silence
    EXPECT_EQ(recorded.back(), 0);
    EXPECT_EQ(in->LostFrames(), 0u);
    in->Reset();
    out->Reset();
}
