// The glitch hunt allocates nothing once made: the lock-on, faults of every
// kind (events, snippets, re-locks, an xrun note, a gap open at the end) go
// through Feed and Finish with no call of operator new. This executable
// replaces the global operator new to count the calls.
#include "glitch_tone.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> Counting{false};
std::atomic<long> Allocations{0};
}  // namespace

// Every plain form of new and delete is replaced, so that none is paired with
// another library's (a sanitizer's) counterpart.
namespace {
void* Allocate(std::size_t size) noexcept {
    if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1);
    return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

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
    ToneSpec spec;
    spec.noiseDbfs = -90.0;
    spec.ppm[0] = spec.ppm[1] = 80.0;
    FaultList faults;
    const FaultKind kinds[] = {FaultKind::Drop, FaultKind::Insert, FaultKind::Gap, FaultKind::Click,
                               FaultKind::Level};
    for (int i = 0; i < 10; ++i)
        faults.Add({kinds[i % 5], 1.0 + 0.7 * i, i % 5 == 3 ? -20.0 : 3.0});
    faults.Add({FaultKind::Gap, 9.0, 48000});  // a second of silence ends the run: open at the end
    ToneRecording tone(spec, faults);
    const int frames = 10 * 48000;
    std::vector<float> recording(static_cast<size_t>(frames) * 2);
    tone.Next(recording.data(), frames);
    std::vector<int16_t> sixteen(recording.size());
    for (size_t i = 0; i < recording.size(); ++i)
        sixteen[i] = static_cast<int16_t>(std::lround(recording[i] * 32768.0f));

    // The count works.
    Counting = true;
    int* volatile probe = new int(1);  // volatile: the pair may not be left out
    delete probe;
    Counting = false;
    ASSERT_EQ(Allocations.exchange(0), 1);

    FixedLog floatLog, intLog;
    GlitchHunt floatHunt(GlitchSettings{}, floatLog), intHunt(GlitchSettings{}, intLog);
    Counting = true;
    for (int f = 0; f < frames; f += 960) {
        floatHunt.Feed(&recording[static_cast<size_t>(f) * 2], 960);
        intHunt.Feed(&sixteen[static_cast<size_t>(f) * 2], 960);
        if (f == 5 * 48000) floatHunt.NoteAudioSystemXrun(f);
    }
    floatHunt.Finish();
    intHunt.Finish();
    const GlitchProgress progress = floatHunt.Progress();
    Counting = false;
    EXPECT_EQ(Allocations.load(), 0);
    EXPECT_EQ(floatLog.count, 11);
    EXPECT_EQ(intLog.count, 11);
    EXPECT_EQ(floatLog.withSnippet, 11);
    EXPECT_EQ(progress.events, 11);
}
