// The glitch hunt allocates nothing once made: the lock-on, faults of every
// kind (events, snippets, re-locks, an xrun note, a gap open at the end) go
// through Feed and Finish with no call of operator new, counted by
// support/counting_new.
#include "glitch_tone.h"

#include "support/counting_new.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tonalyx::measurements;
using tonalyx::audio::FaultKind;
using tonalyx::audio::FaultList;

namespace {

// Keeps the events in a fixed array: the sink must not allocate either.
class FixedLog : public GlitchSink {
  public:
    void OnGlitch(const GlitchEvent& event, const GlitchSnippet* snippet) override {
        if (count < 64) events[count++] = event;
        withSnippet += snippet != nullptr;
    }
    GlitchEvent events[64];
    int count = 0;
    int withSnippet = 0;
};

}  // namespace

TEST(GlitchHuntMemory, FeedAndFinishAllocateNothing) {
    ToneShape shape;
    shape.noiseDbfs = -90.0;
    shape.ppm[0] = shape.ppm[1] = 80.0;
    FaultList faults;
    const FaultKind kinds[] = {FaultKind::Drop, FaultKind::Insert, FaultKind::Gap, FaultKind::Click,
                               FaultKind::Level};
    for (int i = 0; i < 10; ++i)
        faults.Add({kinds[i % 5], 1.0 + 0.7 * i, i % 5 == 3 ? -20.0 : 3.0});
    faults.Add({FaultKind::Gap, 9.0, 48000});  // a second of silence ends the run: open at the end
    ToneRecording tone(shape, faults);
    const int frames = 10 * 48000;
    std::vector<float> recording(static_cast<size_t>(frames) * 2);
    tone.Next(recording.data(), frames);
    std::vector<int16_t> sixteen(recording.size());
    for (size_t i = 0; i < recording.size(); ++i)
        sixteen[i] = static_cast<int16_t>(std::lround(recording[i] * 32768.0f));

    // The count works.
    CountingAllocations = true;
    int* volatile probe = new int(1);  // volatile: the pair may not be left out
    delete probe;
    CountingAllocations = false;
    ASSERT_EQ(AllocationCount.exchange(0), 1);

    FixedLog floatLog, intLog;
    GlitchHunt floatHunt(GlitchSettings{}, floatLog), intHunt(GlitchSettings{}, intLog);
    CountingAllocations = true;
    for (int f = 0; f < frames; f += 960) {
        floatHunt.Feed(&recording[static_cast<size_t>(f) * 2], 960);
        intHunt.Feed(&sixteen[static_cast<size_t>(f) * 2], 960);
        if (f == 5 * 48000) floatHunt.NoteAudioSystemXrun(f);
    }
    floatHunt.Finish();
    intHunt.Finish();
    const GlitchProgress progress = floatHunt.Progress();
    CountingAllocations = false;
    EXPECT_EQ(AllocationCount.load(), 0);
    EXPECT_EQ(floatLog.count, 11);
    EXPECT_EQ(intLog.count, 11);
    EXPECT_EQ(floatLog.withSnippet, 11);
    EXPECT_EQ(progress.events, 11);
}
