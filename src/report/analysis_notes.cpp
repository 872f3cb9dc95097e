// The method texts, figure group by figure group.
#include "report/analysis_notes.h"

#include "report/spectrum_tools.h"

namespace tonalyx::report {

namespace {

class NoteList {
  public:
    NoteList(const SequenceLayout& layout, std::vector<AnalysisNote>& notes)
        : layout_(layout), notes_(notes) {}

    void Add(const QString& figures, const QString& method, const QString& standard,
             long long length, double seconds) {
        notes_.push_back({figures, method, standard, length, seconds});
    }
    // A note for figures measured on one window of the segment of `kind`.
    void Window(const QString& figures, const QString& method, const QString& standard,
                SegmentKind kind) {
        const SequenceSegment& s = FindSegment(layout_, kind);
        Add(figures, method, standard, s.windowFrames, Seconds(s.windowFrames));
    }
    double Seconds(long long frames) const {
        return static_cast<double>(frames) / layout_.settings.rate;
    }

  private:
    const SequenceLayout& layout_;
    std::vector<AnalysisNote>& notes_;
};

const QString Window = QString::fromLatin1(ReportWindowName);
const QString Bounds = QStringLiteral(
    "a product that does not rise above the noise in its window lobe (at 99.9 %) is given as an "
    "upper bound at 95 %; an uncertainty at 95 % is given where it exceeds 0.1 dB");

void AddFigureNotes(const SequenceLayout& layout, const AnalysisSettings& settings,
                    NoteList& notes) {
    const QString weighting = WeightingLabel(settings.weighting);
    notes.Window(QStringLiteral("level, balance, THD, harmonics, THD+N"),
                 QStringLiteral("%1 Hz at the set level; %2 window; harmonics 2-10 relative to "
                                "the fundamental; THD+N: everything but the tone over 20 Hz-20 "
                                "kHz; %3")
                     .arg(ReportToneHz)
                     .arg(Window, Bounds),
                 QStringLiteral("IEC 60268-3 (harmonic distortion), AES17 (THD+N)"),
                 SegmentKind::Tone);
    const SequenceSegment& silence = FindSegment(layout, SegmentKind::Silence);
    const long long noiseFrames = NoiseSpectrumFrames(layout.settings.rate);
    notes.Add(
        QStringLiteral("noise level, DC offset"),
        QStringLiteral("recorded silence: average of %1-point spectra with %2 window, 75 % "
                       "overlap, over %3 s; 20 Hz-20 kHz, unweighted and %4; dBFS with a "
                       "full-scale sine at 0 dBFS; \"silent\" only for digital silence; "
                       "DC: the mean of the silence")
            .arg(noiseFrames)
            .arg(Window)
            .arg(notes.Seconds(silence.windowFrames), 0, 'f', 1)
            .arg(weighting),
        QStringLiteral("AES17 (idle channel noise); ") + WeightingStandard(settings.weighting),
        noiseFrames, notes.Seconds(silence.windowFrames));
    notes.Window(QStringLiteral("dynamic range"),
                 QStringLiteral("%1 THD+N of %2 Hz at -60 dBFS, referred to full scale; %3 window")
                     .arg(weighting, QString::number(ReportToneHz), Window),
                 QStringLiteral("AES17 (dynamic range); ") + WeightingStandard(settings.weighting),
                 SegmentKind::LowTone);
    notes.Window(QStringLiteral("frequency response"),
                 QStringLiteral("multitone of %1 log-spaced tones from 20 Hz to 20 kHz (1/24 "
                                "octave, wider below 300 Hz), each relative to the 1 kHz tone; "
                                "%2 window")
                     .arg(layout.multitoneHz.size())
                     .arg(Window),
                 QString(), SegmentKind::Multitone);
    notes.Window(QStringLiteral("IMD SMPTE/DIN"),
                 QStringLiteral("60 Hz + 7 kHz at 4:1; second order: the amplitudes of 7 kHz +- "
                                "60 Hz added, third order: of 7 kHz +- 120 Hz, each relative to "
                                "7 kHz; the total is the rms of the two orders; %1 window; %2")
                     .arg(Window, Bounds),
                 QStringLiteral("SMPTE RP120, DIN 45403"), SegmentKind::Smpte);
    notes.Window(QStringLiteral("IMD twin-tone (d2, d3)"),
                 QStringLiteral("19 kHz + 20 kHz at 1:1; d2: the difference tone at 1 kHz; d3: "
                                "the amplitudes at 18 kHz and 21 kHz added (21 kHz only where the "
                                "rate carries it); each relative to the sum of the two tones' "
                                "amplitudes; %1 window; %2")
                     .arg(Window, Bounds),
                 QStringLiteral("IEC 60268-3 (difference-frequency distortion)"),
                 SegmentKind::Ccif);
    const bool stereo = layout.HasSegment(SegmentKind::LeftOnly);
    notes.Window(QStringLiteral("crosstalk"),
                 (stereo ? QStringLiteral("100 Hz, 1 kHz and 10 kHz on one channel; their level in "
                                          "the other channel relative to the playing one; %1 "
                                          "window; %2")
                         : QStringLiteral("100 Hz, 1 kHz and 10 kHz on each channel in turn; "
                                          "their level in every other channel relative to the "
                                          "playing one; %1 window; %2"))
                     .arg(Window, Bounds),
                 QStringLiteral("IEC 60268-3 (crosstalk)"),
                 stereo ? SegmentKind::LeftOnly : SegmentKind::ChannelOnly);
}

void AddPathNotes(const SequenceLayout& layout, const AnalysisSettings& settings, NoteList& notes) {
    const double sequence = notes.Seconds(layout.frames);
    notes.Add(QStringLiteral("latency, clock drift"),
              QStringLiteral("chirp markers before every segment and at the end, found by "
                             "cross-correlation and placed to a small fraction of a frame by "
                             "fitting the known chirp; the clock is the line through them, with "
                             "whole-frame steps from lost or repeated frames taken out"),
              QString(), layout.markerFrames, notes.Seconds(layout.markerFrames));
    notes.Add(QStringLiteral("dropouts, repeats, gaps, clicks"),
              QStringLiteral("each segment followed in blocks of %1 frames by a least-squares "
                             "model of what the sequence puts there (its tones, or a 17-tap "
                             "filter with second and third powers on the rendered multitone); a "
                             "block the model cannot follow is searched for the frame where the "
                             "recording leaves it and for how it goes on")
                  .arg(layout.settings.rate > 48000 ? 2048 : 1024),
              QString(), 0, sequence);
    notes.Add(QStringLiteral("bit-transparency"),
              QStringLiteral("when gain, clock and delay say the path is transparent, every "
                             "recorded sample is compared with the sample played (%1, %2)")
                  .arg(SampleFormatName(settings.playedFormat),
                       settings.dither && settings.playedFormat != SampleFormat::F32
                           ? QStringLiteral("TPDF dither")
                           : QStringLiteral("no dither")),
              QString(), 0, sequence);
    notes.Add(QStringLiteral("sample-rate conversion"),
              QStringLiteral("tones more than 1000 ppm off; the noise under the tone falling by "
                             "20 dB at half another common rate; images of the tones about another "
                             "common rate, 10 dB over the noise and above -100 dB; in a "
                             "transparent-looking path, the 19 and 20 kHz tones altered by more "
                             "than -90 dB while the 997 Hz tone is not"),
              QString(), 0, sequence);
}

}  // namespace

std::vector<AnalysisNote> AnalysisNotes(const SequenceLayout& layout,
                                        const AnalysisSettings& settings) {
    std::vector<AnalysisNote> out;
    NoteList notes(layout, out);
    AddFigureNotes(layout, settings, notes);
    AddPathNotes(layout, settings, notes);
    return out;
}

}  // namespace tonalyx::report
