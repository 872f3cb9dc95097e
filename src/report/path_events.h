// Dropped, repeated, silenced and spoiled frames, found from what is left of
// one recorded channel when the known sequence is taken out. Each segment is
// followed block by block with a small model fitted to the recording (a
// sine and cosine per tone of the segment, or a short filter on the rendered
// sequence for the multitone), so the path's gain, delay and response drop
// out; a block the model cannot follow holds an event, which is placed to the
// frame where the recording leaves the model and named by how the recording
// goes on: a whole-frame shift (drop, repeat, or a gap put in), or the same
// alignment after a burst (a gap of silence or a click). Pure functions; any
// thread.
#pragma once

#include "report/report_results.h"
#include "report/sequence_timing.h"

#include <span>
#include <vector>

namespace tonalyx::report {

// How to undo one event in the channel: take out `remove` frames at `frame`
// and put `insert` there (the model's frames for what was lost or spoiled).
struct Splice {
    long long frame = 0;
    long long remove = 0;
    std::vector<double> insert;
};

struct ChannelEvents {
    std::vector<PathEvent> events;
    std::vector<Splice> splices;  // one per event
    std::vector<int> segment;     // the segment each event was found in
};

// The events of channel `channel` (0 left, 1 right) of `capture`. Samples at
// or beyond `rail` (clipped) are not searched.
ChannelEvents FindChannelEvents(const SequenceLayout& layout, const SequenceTiming& timing,
                                std::span<const double> capture, int channel, double rail);

// Holds both channels' events against the markers: where the markers around
// a segment moved apart by whole frames that a channel's events there do
// not account for, that channel takes the other channel's shift there when
// it accounts for it (frames are lost from both channels at once, though
// only one may show it), or else an event at the end of the segment, where
// nothing was looked at (in a fade or around the marker after it).
void ReconcileWithMarkers(const SequenceLayout& layout, const SequenceTiming& timing,
                          ChannelEvents (&channels)[2]);

// The channel with its events undone, so that what follows an event lines up
// with the sequence again.
std::vector<double> UndoEvents(std::span<const double> capture, const std::vector<Splice>& splices);

// The events of both channels in the order of the recording; an event found
// in both at the same frame is listed once, for both.
std::vector<PathEvent> MergeChannelEvents(const std::vector<PathEvent>& left,
                                          const std::vector<PathEvent>& right);

}  // namespace tonalyx::report
