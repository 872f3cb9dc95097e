// `tonalyx analyse FILE.wav`: per channel the peak and RMS level in dBFS, the
// DC offset and the dominant frequency with its level; with --spectrum, the
// program's own 4096-point spectrum averaged over the whole file, at the
// file's rate (one the engine runs at), written in the averaged-table format
// with the file as source 2.
#include "cli_support.h"
#include "command.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "dsp/signal_figures.h"
#include "dsp/spectrum.h"
#include "files/output_file.h"
#include "files/result_tables.h"
#include "files/wave_reader.h"
#include "measurements/spectrum_average.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace tonalyx::dsp;
using namespace tonalyx::files;

namespace tonalyx::cli {

namespace {

const QString SpectrumOption = QStringLiteral("spectrum");
// The analyser reads entries 1 ... 4096 of a block, so a block needs 4097 frames.
constexpr int64_t SpectrumMinFrames = FftSize + 1;
// Frames read at a time when no spectrum is made.
constexpr int64_t LevelsPieceFrames = 4410;

QString ChannelName(int channel, int channels) {
    if (channels == 1) return QStringLiteral("mono");
    return channel == 0 ? QStringLiteral("left") : QStringLiteral("right");
}

QString FormatText(const WaveInfo& wave) {
    return QStringLiteral("%1 Hz, %2-bit %3, %4")
        .arg(wave.sampleRate)
        .arg(wave.bits)
        .arg(wave.isFloat ? QStringLiteral("float") : QStringLiteral("integer"),
             wave.channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"));
}

// A level in dB for text: "-inf" for silence.
QString DbText(double db, QChar decimal) {
    return std::isfinite(db) ? FixedText(db, 2, decimal) : QStringLiteral("-inf");
}

QJsonValue DbJson(double db) {
    return std::isfinite(db) ? QJsonValue(Rounded(db, 3)) : QJsonValue(QJsonValue::Null);
}

QByteArray AnalysisText(const QString& path, const WaveInfo& wave,
                        const std::vector<SignalFigures>& figures, QChar decimal) {
    QString text;
    QTextStream out(&text);
    out << "File: " << path << '\n'
        << "Format: " << FormatText(wave) << ", " << wave.frames << " frames, "
        << FixedText(static_cast<double>(wave.frames) / wave.sampleRate, 3, decimal) << " s";
    if (wave.truncated) out << " (data chunk truncated: " << wave.statedFrames << " frames stated)";
    out << '\n' << "channel  peak dBFS  RMS dBFS   DC offset  frequency Hz  level dBFS\n";
    for (int c = 0; c < wave.channels; ++c) {
        const SignalFigures& f = figures[static_cast<size_t>(c)];
        out << ChannelName(c, wave.channels).leftJustified(7)
            << DbText(DbFs(f.peak), decimal).rightJustified(10)
            << DbText(DbFs(f.rms), decimal).rightJustified(10)
            << FixedText(f.dcOffset, 6, decimal).rightJustified(12)
            << (f.hasTone ? FixedText(f.toneHz, 2, decimal) : QStringLiteral("-"))
                   .rightJustified(14)
            << (f.hasTone ? DbText(DbFs(f.toneAmplitude), decimal) : QStringLiteral("-"))
                   .rightJustified(12)
            << '\n';
    }
    out.flush();
    return text.toLocal8Bit();
}

QByteArray AnalysisJson(const QString& path, const WaveInfo& wave,
                        const std::vector<SignalFigures>& figures) {
    QJsonArray channels;
    for (int c = 0; c < wave.channels; ++c) {
        const SignalFigures& f = figures[static_cast<size_t>(c)];
        channels.append(QJsonObject{
            {QStringLiteral("channel"), ChannelName(c, wave.channels)},
            {QStringLiteral("peak_dbfs"), DbJson(DbFs(f.peak))},
            {QStringLiteral("rms_dbfs"), DbJson(DbFs(f.rms))},
            {QStringLiteral("dc_offset"), Rounded(f.dcOffset, 9)},
            {QStringLiteral("frequency_hz"),
             f.hasTone ? QJsonValue(Rounded(f.toneHz, 4)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("frequency_level_dbfs"),
             f.hasTone ? DbJson(DbFs(f.toneAmplitude)) : QJsonValue(QJsonValue::Null)}});
    }
    return JsonText(QJsonDocument(QJsonObject{
        {QStringLiteral("file"), path},
        {QStringLiteral("sample_rate"), static_cast<double>(wave.sampleRate)},
        {QStringLiteral("bits"), wave.bits},
        {QStringLiteral("sample_format"),
         wave.isFloat ? QStringLiteral("float") : QStringLiteral("integer")},
        {QStringLiteral("frames"), static_cast<double>(wave.frames)},
        {QStringLiteral("seconds"), Rounded(static_cast<double>(wave.frames) / wave.sampleRate, 6)},
        {QStringLiteral("truncated"), wave.truncated},
        {QStringLiteral("channels"), channels}}));
}

int16_t ToSample(float value) {
    const double scaled = std::nearbyint(static_cast<double>(value) * 32768.0);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// Folds every block of the file (0.1 s, 4410 frames at 44100 Hz; a last,
// shorter one when it still has the 4097 frames the analyser reads) into the
// means of source 2, as the averaging test does for a recording device, with
// the bins of the file's rate. A mono file feeds both channels. Blocks come
// one at a time, as the file is read, on the command's engine.
class FileSpectrum {
  public:
    FileSpectrum(Engine& engine, const QString& name, uint32_t rate)
        : engine_(engine), averaging_(engine) {
        {
            std::lock_guard lock(engine.lock);
            SetStartValues(engine);
            SetStreamRate(engine, rate);
        }
        // Fed block by block as the file is read, not by a driver's beats.
        averaging_.Start(0);
        std::lock_guard lock(engine.lock);
        engine.devices.sourceName[2] = name;
    }
    // One block of `frames` frames.
    void Add(const float* left, const float* right, int64_t frames) {
        if (frames < SpectrumMinFrames) return;
        std::lock_guard lock(engine_.lock);
        for (int64_t i = 0; i < frames; ++i) {
            engine_.samples.left[2][i] = ToSample(left[i]);
            engine_.samples.right[2][i] = ToSample(right[i]);
        }
        AnalyseSpectrumLocked(engine_, 2);
    }
    QByteArray Table() {
        averaging_.Stop();
        return TableBytes(AverageCsvLines(engine_));
    }

  private:
    Engine& engine_;
    measurements::SpectrumAveraging averaging_;
};

// What analyse reads: every sample through the levels, the first
// ToneSearchFrames of each channel kept for the tone search, and the blocks
// of the spectrum. Memory: the kept samples and one block, whatever the
// file's length.
struct FileAnalysis {
    ChannelLevels levels[2];
    std::vector<float> start[2];
};

// Reads every sample of the file, a block at a time, into the levels, the
// kept start and the spectrum (when there is one). A read error is a failed
// run.
void ReadWholeFile(WaveFileReader& reader, FileAnalysis* analysis, FileSpectrum* averaged) {
    const int channels = reader.Info().channels;
    // The spectrum's blocks are the engine's at the file's rate; the levels
    // alone are read in pieces of a fixed length.
    const int64_t blockFrames =
        averaged ? FormatAtRate(reader.Info().sampleRate).blockFrames : LevelsPieceFrames;
    for (int c = 0; c < channels; ++c)
        analysis->start[c].reserve(
            static_cast<size_t>(std::min(reader.ExpectedFrames(), ToneSearchFrames)));
    std::vector<float> block[2];
    for (int c = 0; c < channels; ++c) block[c].resize(static_cast<size_t>(blockFrames));
    float* into[2] = {block[0].data(), channels == 2 ? block[1].data() : nullptr};
    QString error;
    for (;;) {
        // A whole block at a time, so the spectrum sees the blocks it would
        // see of the file in one piece.
        int64_t frames = 0;
        while (frames < blockFrames) {
            float* at[2] = {into[0] + frames, into[1] ? into[1] + frames : nullptr};
            const int64_t got = reader.Read(blockFrames - frames, at, &error);
            if (got < 0) throw CliError{ExitRunFailed, error};
            if (got == 0) break;
            frames += got;
        }
        if (frames == 0) return;
        for (int c = 0; c < channels; ++c) {
            const float* samples = block[c].data();
            analysis->levels[c].Add(samples, frames);
            std::vector<float>& kept = analysis->start[c];
            const int64_t room = ToneSearchFrames - static_cast<int64_t>(kept.size());
            kept.insert(kept.end(), samples, samples + std::min(room, frames));
        }
        if (averaged) averaged->Add(block[0].data(), block[channels - 1].data(), frames);
        if (frames < blockFrames) return;
    }
}

}  // namespace

void AddAnalyseOptions(QCommandLineParser& parser) {
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The WAVE file."));
    parser.addOption({SpectrumOption,
                      QStringLiteral("Also write the averaged 4096-point spectrum of a file at "
                                     "%1 Hz to <file.csv>.")
                          .arg(SupportedRatesText()),
                      QStringLiteral("file.csv")});
}

int RunAnalyseCommand(const CliContext& context) {
    Engine& engine = *context.engine;
    if (context.positional.isEmpty()) throw CliError{ExitUsage, QStringLiteral("no file given")};
    NoExtraArguments(context, 1);
    const QString path = context.positional.front();
    const bool spectrum = context.parser->isSet(SpectrumOption);
    const QString spectrumPath = context.parser->value(SpectrumOption);
    if (spectrum && spectrumPath.isEmpty())
        throw CliError{ExitUsage, QStringLiteral("--spectrum needs a file name")};

    // The header first: nothing is read beyond it when the file cannot be
    // analysed. A file that cannot be read is a failed run.
    WaveFileReader reader;
    QString error;
    if (!reader.Open(path, &error)) throw CliError{ExitRunFailed, error};
    const WaveInfo& wave = reader.Info();
    if (spectrum && !IsSupportedRate(wave.sampleRate))
        throw CliError{ExitUsage, QStringLiteral("--spectrum needs a file at %1 Hz; %2 is %3 Hz")
                                      .arg(SupportedRatesText(), path)
                                      .arg(wave.sampleRate)};
    InitFormatSettings(engine);

    // Both outputs are opened before anything is written, so a name that
    // cannot be used leaves neither file behind.
    OutputFile spectrumFile;
    if (spectrum && !spectrumFile.Open(spectrumPath, &error)) throw CliError{ExitRunFailed, error};
    ResultOutput results(context);

    FileAnalysis analysis;
    std::unique_ptr<FileSpectrum> averaged;
    if (spectrum)
        averaged = std::make_unique<FileSpectrum>(engine, QFileInfo(path).completeBaseName(),
                                                  wave.sampleRate);
    ReadWholeFile(reader, &analysis, averaged.get());

    if (wave.frames == 0)
        throw CliError{ExitRunFailed, QStringLiteral("%1 holds no samples").arg(path)};
    if (const QString bad = NonFiniteSamplesText(path, wave); !bad.isEmpty())
        throw CliError{ExitRunFailed, bad};
    if (spectrum && wave.frames < SpectrumMinFrames)
        throw CliError{ExitUsage, QStringLiteral("--spectrum needs at least %1 frames; %2 has %3")
                                      .arg(SpectrumMinFrames)
                                      .arg(path)
                                      .arg(wave.frames)};
    if (wave.truncated)
        Note(context, QStringLiteral("%1: the data chunk is truncated: %2 of %3 frames are there")
                          .arg(path)
                          .arg(wave.frames)
                          .arg(wave.statedFrames));

    std::vector<SignalFigures> figures;
    for (int c = 0; c < wave.channels; ++c) {
        SignalFigures f = analysis.levels[c].Figures();
        if (analysis.levels[c].Varies()) {
            const std::vector<float>& kept = analysis.start[c];
            FindTone(kept.data(), static_cast<int64_t>(kept.size()), wave.sampleRate, &f);
        }
        figures.push_back(f);
    }

    if (averaged && !spectrumFile.Write(averaged->Table(), &error)) {
        PrintError(context.command, error);
        return ExitRunFailed;
    }
    return results.Write(context.json
                             ? AnalysisJson(path, wave, figures)
                             : AnalysisText(path, wave, figures, engine.folders.decimalSeparator))
               ? ExitSuccess
               : ExitRunFailed;
}

}  // namespace tonalyx::cli
