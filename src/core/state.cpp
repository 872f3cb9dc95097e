// Definitions of the shared state and its two resets.
#include "state.h"

#include "audio_lock.h"

#include <algorithm>
#include <cstring>

bool LogSpectrum[3];
bool SplitChannels[3];
bool MeterInDb;
AnalysisWindow SpectrumWindow = AnalysisWindow::Rectangular;
int32_t ColorScheme;
float WaveTimeScale[3];
int32_t WaveAmpScale[3];
int32_t SpecFreqSpan[3];
int32_t SpecAmpScale[3];
uint32_t PlotBackground;
TracePair TraceColor[3];
int32_t PlotLeft, PlotRight, PlotTop, PlotBottom;
int32_t PlotQuarterRow, PlotMidRow, PlotThreeQuarterRow;
int32_t TestLeft, TestRight, TestTop, TestBottom;
bool RecBlink;

bool Recording;
bool RecFromGenerator, RecFromInput1, RecFromInput2;
uint32_t RecStartTime;
float RecSeconds;
QString RecFile;

bool AverageRunning;
bool AverageShowGenerator, AverageShowDevice;
bool SweepRunning;
int32_t SweepCount;
float SweepFreqLeft[SweepTableSize], SweepFreqRight[SweepTableSize];
float SweepLevelLeft[SweepTableSize], SweepLevelRight[SweepTableSize];
bool LocalizationOn;
float PulseDelay;
float SoundSpeed;

QString OutputFolder;
QString OldFolder;
QChar ListSeparator;
QString ExportFileName, TestTimeStamp;
uint16_t Mp3BitRate;
QChar Mp3Mode;
QString Mp3FileName, Mp3CommandLine;

namespace {
template <typename T, std::size_t N>
void Zero(T (&a)[N]) {
    std::memset(a, 0, sizeof a);
}
}  // namespace

void ResetSharedState() {
    std::lock_guard lock(AudioLock);
    tonalyx::ClearEngine(CurrentEngine());

    Zero(LogSpectrum);
    Zero(SplitChannels);
    MeterInDb = false;
    SpectrumWindow = AnalysisWindow::Rectangular;
    ColorScheme = 0;
    Zero(WaveTimeScale);
    Zero(WaveAmpScale);
    Zero(SpecFreqSpan);
    Zero(SpecAmpScale);
    PlotBackground = 0;
    for (TracePair& pair : TraceColor) pair = TracePair{};
    PlotLeft = PlotRight = PlotTop = PlotBottom = 0;
    PlotQuarterRow = PlotMidRow = PlotThreeQuarterRow = 0;
    TestLeft = TestRight = TestTop = TestBottom = 0;
    RecBlink = false;

    Recording = RecFromGenerator = RecFromInput1 = RecFromInput2 = false;
    RecStartTime = 0;
    RecSeconds = 0.0f;
    RecFile.clear();

    AverageRunning = AverageShowGenerator = AverageShowDevice = false;
    SweepRunning = false;
    SweepCount = 0;
    Zero(SweepFreqLeft);
    Zero(SweepFreqRight);
    Zero(SweepLevelLeft);
    Zero(SweepLevelRight);
    LocalizationOn = false;
    PulseDelay = 0.0f;
    SoundSpeed = 0.0f;

    OutputFolder.clear();
    OldFolder.clear();
    ListSeparator = QChar();
    ExportFileName.clear();
    TestTimeStamp.clear();
    Mp3BitRate = 0;
    Mp3Mode = QChar();
    Mp3FileName.clear();
    Mp3CommandLine.clear();
}

void SetStartValues() {
    std::lock_guard lock(AudioLock);
    LogSpectrum[1] = LogSpectrum[2] = true;
    for (int panel = 1; panel <= 2; ++panel) {
        WaveAmpScale[panel] = 100;
        WaveTimeScale[panel] = 10.0f;
        SpecAmpScale[panel] = 100;
        SpecFreqSpan[panel] = 20;
    }
    tonalyx::SetStartValues(CurrentEngine());
    AverageShowGenerator = AverageShowDevice = true;
    MeterInDb = true;
}
