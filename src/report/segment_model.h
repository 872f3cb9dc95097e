// The small linear model the event search fits to a recorded segment block by
// block: regressors that span what the sequence puts into that segment (a
// constant, and a sine and cosine per tone and its first products at the
// capture clock; for the multitone, a short filter's taps on the sequence
// rendered at the capture clock), and the least-squares fit of a block to
// them. Pure functions; any thread.
#pragma once

#include "report/sequence_timing.h"
#include "report/test_sequence.h"

#include <span>
#include <vector>

namespace tonalyx::report {

class SegmentModel {
  public:
    // The model of `segment` (index into the layout's segments) for frames
    // first .. last - 1 of the capture, on `timing`'s clock with the lag of
    // the marker before the segment.
    SegmentModel(const SequenceLayout& layout, const SequenceTiming& timing, int segment,
                 long long first, long long last);

    int Columns() const { return columns_; }
    // The regressors of capture frames from .. from + count - 1, as the
    // sequence would stand with `shift` whole frames gained since the
    // segment's marker: row-major, Columns() values a row.
    void Rows(long long from, int count, long long shift, std::vector<double>& rows) const;

  private:
    std::vector<double> hz_;        // tones, at the capture clock
    int taps_ = 0;                  // filter taps each side of the centre (multitone)
    std::vector<double> rendered_;  // the sequence at the capture clock, for the taps
    long long renderedFirst_ = 0;
    int rate_ = 44100;
    int columns_ = 1;
};

// Least-squares coefficients of `values` on `rows` (count rows), with a
// touch of ridge so that regressors the block cannot tell apart do not blow
// up. Empty when there are no columns.
std::vector<double> FitRows(std::span<const double> rows, std::span<const double> values,
                            int columns);

// rows . coefficients, row by row.
void Predict(std::span<const double> rows, std::span<const double> coefficients, int columns,
             std::vector<double>& out);

}  // namespace tonalyx::report
