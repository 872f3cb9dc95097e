#include "report/report_analysis.h"
#include "report/report_writers.h"
#include "report/spectrum_tools.h"
#include "synthetic_path.h"
#include <gtest/gtest.h>
#include <chrono>
#include <iostream>

static void Show(const char* name, const SyntheticPath& p, AnalysisSettings a = {SampleFormat::F32, SampleFormat::F32, false, Weighting::A}) {
    const SequenceLayout layout = MakeSequenceLayout({});
    StereoSignal s = RenderThroughPath(layout, p);
    auto t0 = std::chrono::steady_clock::now();
    ReportResults r = AnalyseRecording(layout, s, a);
    auto t1 = std::chrono::steady_clock::now();
    std::cout << "== " << name << " (" << std::chrono::duration<double>(t1 - t0).count() << " s) ok=" << r.ok
              << " verdict=" << VerdictName(r.verdict).toStdString() << " latency=" << r.latencyFrames
              << " drift=" << r.driftPpm << "\n";
    for (auto& e : r.events) std::cout << "   event " << EventText(e).toStdString() << "\n";
    for (auto& t : r.verdictReasons) std::cout << "   reason " << t.toStdString() << "\n";
    std::cout << "   level " << r.channel[0].levelDbfs << " thd " << r.channel[0].thd.db << " b" << int(r.channel[0].thd.bound)
              << " h2 " << (r.channel[0].harmonic[0] ? r.channel[0].harmonic[0]->db : 0) << " smpte " << r.channel[0].smpte.db
              << " d2 " << r.channel[0].dfdOrder2.db << " d3 " << r.channel[0].dfdOrder3.db << " xt " << (r.channel[0].crosstalk[1] ? r.channel[0].crosstalk[1]->db : 999)
              << " b" << (r.channel[0].crosstalk[1] ? int(r.channel[0].crosstalk[1]->bound) : -1) << " noise " << r.channel[0].noise.db << "\n";
    std::cout << "   " << r.bitExact.text.toStdString() << "\n";
}

TEST(Probe, Cases) {
    Show("ideal", {});
    Show("noise90", {.noiseDbfs = -90});
    Show("noise90 drift", {.noiseDbfs = -90, .driftPpm = 100});
    Show("frac", {.delay = 300.25});
    const SequenceLayout layout = MakeSequenceLayout({});
    const long long tone = 300 + layout.segments[1].windowStart + 30000;
    const long long multi = 300 + layout.segments[3].windowStart + 20000;
    Show("drop1 tone", {.noiseDbfs = -90, .faults = {{TimeFault::Drop, tone, 1}}});
    Show("repeat1 multi", {.noiseDbfs = -90, .faults = {{TimeFault::Repeat, multi, 1}}});
    Show("zero10 tone", {.noiseDbfs = -90, .faults = {{TimeFault::Zero, tone, 10}}});
    Show("block drop", {.noiseDbfs = -90, .dropAt = multi});
    Show("click", {.noiseDbfs = -90, .faults = {{TimeFault::Click, multi, 1, 0.01}}});
    Show("swap", {.noiseDbfs = -90, .swap = true});
    Show("example", {.gainDb=-6, .h2Db=-80, .h3Db=-90, .crosstalkDb=-70, .noiseDbfs=-100, .lowpassHz=15000, .driftPpm=50});
}

#include "files/wave_reader.h"
#include "report/sequence_wave.h"
#include <QProcess>
#include <QTemporaryDir>

static void SoxCase(const char* name, int rate, SampleFormat fmt, QStringList first, QStringList second) {
    QTemporaryDir dir;
    const SequenceLayout layout = MakeSequenceLayout({rate, -1.0});
    StereoSignal played = PlayedSequence(layout, fmt, true);
    QString err;
    WriteStereoWave(dir.filePath("a.wav"), played, fmt, &err);
    QProcess::execute("sox", QStringList{dir.filePath("a.wav")} + first + QStringList{dir.filePath("b.wav")} + QStringList{"rate"} );
    QStringList a1 = QStringList{dir.filePath("a.wav")} + first; 
    (void)a1;
    WaveContents w;
    if (!ReadWaveFile(dir.filePath("c.wav"), &w, &err)) { std::cout << "read " << err.toStdString() << "\n"; }
}

static void Analyse(const char* name, const QString& file, int rate, SampleFormat played) {
    WaveContents w; QString err;
    if (!ReadWaveFile(file, &w, &err)) { std::cout << err.toStdString() << "\n"; return; }
    StereoSignal s; s.rate = w.sampleRate;
    s.left.assign(w.samples[0].begin(), w.samples[0].end());
    s.right.assign(w.samples[1].begin(), w.samples[1].end());
    SampleFormat rec = w.isFloat ? SampleFormat::F32 : w.bits > 16 ? SampleFormat::S24 : SampleFormat::S16;
    ReportResults r = AnalyseRecording(MakeSequenceLayout({rate, -1.0}), s, {played, rec, true, Weighting::A});
    std::cout << "== " << name << " verdict=" << VerdictName(r.verdict).toStdString() << " drift " << r.driftPpm << " lat " << r.latencyFrames << "\n";
    for (auto& e : r.events) std::cout << "   event " << EventText(e).toStdString() << "\n";
    for (auto& t : r.verdictReasons) std::cout << "   reason " << t.toStdString() << "\n";
    std::cout << "   " << r.bitExact.text.toStdString() << " noise " << r.channel[0].noise.db << " b" << int(r.channel[0].noise.bound) << " thdn " << r.channel[0].thdn.db << "\n";
    std::cout << "   resp " << r.channel[0].responseMinDb << " " << r.channel[0].responseMaxDb << "\n";
    const SequenceLayout layout = MakeSequenceLayout({rate, -1.0});
    StereoSignal p = PlayedSequence(layout, played, true);
    long long lag = std::llround(r.latencyFrames);
    const SequenceSegment& seg = layout.segments[1];
    std::vector<double> d(seg.windowFrames);
    for (long long n = 0; n < seg.windowFrames; ++n) d[n] = s.left[seg.windowStart + n + lag] - p.left[seg.windowStart + n];
    PowerSpectrum ps = MakePowerSpectrum(d, 0, seg.windowFrames, rate);
    std::vector<double> harm; for (int k = 1; k * 997 < rate / 2; ++k) harm.push_back(997.0 * k);
    double nyq = rate / 2.0;
    for (double lo : {1000.0, 2000.0, 5000.0, 10000.0, 15000.0, 18000.0, 19000.0, 20000.0, 20500.0, 21000.0, 21500.0, 22000.0, 23000.0}) {
        double hi = lo * 1.05; if (hi > 0.995 * nyq) continue;
        std::cout << "      diff " << lo << ": " << 10 * std::log10(ps.NoiseDensity(lo, hi, harm) + 1e-300) << "   rec " << 10*std::log10(MakePowerSpectrum(s.left, seg.windowStart+lag, seg.windowFrames, rate).NoiseDensity(lo,hi,harm)+1e-300) << "\n";
    }
}

TEST(Probe, Sox) {
    QTemporaryDir dir;
    auto f = [&](const char* n) { return dir.filePath(n); };
    QString err;
    for (int rate : {44100, 48000}) {
        const SequenceLayout layout = MakeSequenceLayout({rate, -1.0});
        WriteStereoWave(f("seq.wav"), PlayedSequence(layout, SampleFormat::S16, true), SampleFormat::S16, &err);
        const char* other = rate == 44100 ? "48000" : "44100";
        const QString r = QString::number(rate);
        QProcess::execute("sox", {f("seq.wav"), "-r", other, f("mid.wav")});
        QProcess::execute("sox", {f("mid.wav"), "-r", r, f("rt16.wav")});
        QProcess::execute("sox", {f("seq.wav"), "-r", other, "-e", "floating-point", "-b", "32", f("midf.wav")});
        QProcess::execute("sox", {f("midf.wav"), "-r", r, "-e", "floating-point", "-b", "32", f("rtf.wav")});
        QProcess::execute("sox", {"-D", f("seq.wav"), "-r", other, f("midD.wav")});
        QProcess::execute("sox", {"-D", f("midD.wav"), "-r", r, f("rtD.wav")});
        Analyse((r + " seq").toLatin1(), f("seq.wav"), rate, SampleFormat::S16);
        Analyse((r + " roundtrip 16 dithered").toLatin1(), f("rt16.wav"), rate, SampleFormat::S16);
        Analyse((r + " roundtrip float").toLatin1(), f("rtf.wav"), rate, SampleFormat::S16);
        Analyse((r + " roundtrip 16 no dither").toLatin1(), f("rtD.wav"), rate, SampleFormat::S16);
    }
}
