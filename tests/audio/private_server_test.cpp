// The sound server's device layer on a private server that the test kills
// and starts again (PulseAudio, or PipeWire as TONALYX_AUDIO_SERVER says):
// the lists empty when the server goes and fill again once it is back, with
// no restart of the program; open streams say they broke, a stream still held
// comes back on its device and moves sound again, and new streams open.
#include "audio/pulse/pulse_wave_devices.h"
#include "support/private_pulse.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace tonalyx::audio;

namespace {

constexpr uint32_t BlockBytes = 17640;  // 0.1 s of 44.1 kHz 16-bit stereo
constexpr std::chrono::milliseconds ServerAwayLongerThanARetry{1500};

// Two queued buffers of one block on a stream.
struct Buffers {
    std::vector<int16_t> samples = std::vector<int16_t>(2 * BlockBytes / 2, 1000);
    WaveBufferHeader headers[2];
    void QueueTo(WaveStream& stream) {
        for (int i = 0; i < 2; ++i) {
            headers[i].data = samples.data() + i * BlockBytes / 2;
            headers[i].bufferLength = BlockBytes;
            headers[i].bytesRecorded.store(0);
            headers[i].flags.store(0);
            ASSERT_EQ(stream.Queue(&headers[i]), WaveOk);
        }
    }
    // Queues again every buffer that came back full (the owner's again).
    void RequeueFull(WaveStream& stream) {
        for (WaveBufferHeader& header : headers) {
            if (header.bytesRecorded.load() != BlockBytes) continue;
            header.bytesRecorded.store(0);
            header.flags.store(0);
            ASSERT_EQ(stream.Queue(&header), WaveOk);
        }
    }
    bool BothFull() const {
        return headers[0].bytesRecorded.load() == BlockBytes &&
               headers[1].bytesRecorded.load() == BlockBytes;
    }
    bool OneFull() const {
        return headers[0].bytesRecorded.load() == BlockBytes ||
               headers[1].bytesRecorded.load() == BlockBytes;
    }
    bool OneDone() const {
        return (headers[0].flags.load() & WaveBufferDone) ||
               (headers[1].flags.load() & WaveBufferDone);
    }
};

TEST(PrivateServer, KilledAndRestartedServerIsRecovered) {
    PrivatePulseDaemon daemon;
    ASSERT_TRUE(daemon.Start());
    PulseWaveDevices& layer = PulseDevices();
    ASSERT_TRUE(WaitUntil([] { return FindPulseDevice(true, "mic1") >= 0; },
                          std::chrono::milliseconds(5000)));

    std::unique_ptr<WaveStream> recording, playback;
    ASSERT_EQ(layer.OpenInput(FindPulseDevice(true, "mic1"), WaveFormat{}, &recording), WaveOk);
    ASSERT_EQ(layer.OpenOutput(FindPulseDevice(false, "loop"), WaveFormat{}, &playback), WaveOk);
    Buffers captured, played;
    captured.QueueTo(*recording);
    recording->Start();
    played.QueueTo(*playback);
    ASSERT_TRUE(WaitUntil([&] { return captured.BothFull(); }, std::chrono::milliseconds(3000)));
    ASSERT_TRUE(WaitUntil([&] { return played.OneDone(); }, std::chrono::milliseconds(3000)));
    EXPECT_FALSE(recording->Broken());
    EXPECT_FALSE(playback->Broken());

    for (int trial = 0; trial < 2; ++trial) {
        SCOPED_TRACE(trial);
        daemon.Kill();
        // The devices go with the server, and both streams say they broke.
        EXPECT_TRUE(WaitUntil(
            [&] {
                return layer.InputDeviceCount() == 0 && layer.OutputDeviceCount() == 0 &&
                       recording->Broken() && playback->Broken();
            },
            std::chrono::milliseconds(2000)));
        captured.RequeueFull(*recording);

        // The server stays away long enough for the layer to try again and
        // fail at least once (it tries at most once a second): this wait is
        // part of what is tested.
        std::this_thread::sleep_for(ServerAwayLongerThanARetry);
        ASSERT_TRUE(daemon.Start());
        EXPECT_TRUE(WaitUntil(
            [] {
                return FindPulseDevice(true, "mic1") >= 0 && FindPulseDevice(false, "loop") >= 0;
            },
            std::chrono::milliseconds(5000)));
        // The recording still held is open again on its device and fills its
        // buffers; the break stays reported.
        EXPECT_TRUE(
            WaitUntil([&] { return captured.BothFull(); }, std::chrono::milliseconds(5000)));
        EXPECT_TRUE(recording->Broken());

        // New streams open on the server that came back.
        std::unique_ptr<WaveStream> again;
        EXPECT_EQ(layer.OpenInput(FindPulseDevice(true, "mic2"), WaveFormat{}, &again), WaveOk);
        if (again) again->Reset();
    }
    recording->Reset();
    playback->Reset();
}

}  // namespace
