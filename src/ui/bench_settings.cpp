/*
 * Carries the state of the bench between runs through one group of the settings store. Restoring
 * reads text values, checks each one, and sets it on the main window's controls so that their
 * handlers pass it on; a value that fails its check is skipped. Saving goes the other way, taking
 * the values from the controls, the generator and the display state. Device names and the sample
 * rate have read functions of their own, separate from the restoring of the controls. Both
 * directions share the same key constants, control lists and point format, so a change to one of
 * these affects reading and writing alike.
 */
#include "ui/bench_settings.h"

#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/settings_store.h"
#include "core/engine.h"
#include "ui/localization_window.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"
#include "ui/labeled_edit.h"
#include "ui/main_window.h"
#include "ui/test_windows.h"
#include "ui/window_places.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPoint>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>

#include <optional>

using namespace tonalyx::audio;

namespace tonalyx::ui {

namespace {

// The group and key texts are the stored format itself: changing one makes values kept under the
// old text unreachable.
constexpr char Group[] = "Bench";
constexpr char KeyInput1[] = "Recording Device 1";
constexpr char KeyInput2[] = "Recording Device 2";
constexpr char KeyOutput[] = "Playback Device";
constexpr char KeyFreqLeft[] = "Frequency Left";
constexpr char KeyFreqRight[] = "Frequency Right";
constexpr char KeyWaveform[] = "Waveform";
constexpr char KeyVolume[] = "Volume";
constexpr char KeyLevelInDb[] = "Level in dB";
constexpr char KeySpectrumWindow[] = "Spectrum Window";
constexpr char KeySampleRate[] = "Sample Rate";
constexpr char KeyMainWindow[] = "Main Window";
constexpr char KeyMainWindowSize[] = "Main Window Size";
constexpr char KeySweepWindow[] = "Sine Sweep Window";
constexpr char KeyAverageWindow[] = "Spectrum Averaging Window";
constexpr char KeyLocalizationWindow[] = "Localization Window";

// A session on the built-in virtual devices keeps its device names under
// keys of its own, so that it never replaces the names of the user's devices.
constexpr char VirtualPrefix[] = "Virtual ";

// First start (nothing kept yet): 1 kHz on both channels and the playback
// volume at 10 % (-20 dB), so that the first tone played is neither a
// loudspeaker-straining 10 Hz nor at full level.
constexpr int FirstStartFrequencyHz = 1000;
constexpr int FirstStartVolume = 6554;  // of 65535: 10 %

// The analyser's window by name; a new user starts with Blackman-Harris, whose
// skirts leave the noise floor and the harmonics of any tone in sight.
struct WindowName {
    // The name is what gets stored, not the enumerator's number, so reordering the enumeration
    // leaves kept settings valid.
    AnalysisWindow window;
    const char* name;
};
constexpr WindowName WindowNames[] = {{AnalysisWindow::Rectangular, "Rectangular"},
                                      {AnalysisWindow::Hann, "Hann"},
                                      {AnalysisWindow::BlackmanHarris, "Blackman-Harris"}};

// The inner block releases the engine lock before ShowSpectrumWindow runs, so the main window is
// not called with the lock held.
void UseSpectrumWindow(Engine& engine, MainWindow& w, AnalysisWindow window) {
    {
        std::lock_guard lock(engine.lock);
        engine.display.spectrumWindow = window;
    }
    w.ShowSpectrumWindow();
}

constexpr char WaveSineName[] = "Sine";
constexpr char WaveNoiseName[] = "White Noise";
constexpr char WavePulseName[] = "Short Pulses";

// The trackbars and check boxes kept by their control names.
QList<QSlider*> KeptTrackBars(const MainWindow& w) {
    // The object name of each control is its key, so renaming a control loses its kept value. A
    // control added here is both saved and restored.
    return {w.TrBarTShift, w.TrBarP1Width, w.TrBarP2Width, w.TBarAX1, w.TBarAY1, w.TBarFX1,
            w.TBarFY1,     w.TBarAX2,      w.TBarAY2,      w.TBarFX2, w.TBarFY2};
}
QList<QCheckBox*> KeptCheckBoxes(const MainWindow& w) {
    return {w.ChBoxLn1, w.ChBoxLn2, w.ChBoxSplit1, w.ChBoxSplit2};
}

// Empty when the key is missing or the text is not wholly a decimal number that fits an int: " 440
// " gives 440, while "440 Hz" and "99999999999" give nothing.
std::optional<int> ReadInt(const QSettings& store, const QString& key) {
    if (!store.contains(key)) return std::nullopt;
    bool ok = false;
    const int value = store.value(key).toString().trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

// Accepts true, false, 1 and 0 in either case; other text counts as no value rather than as false.
std::optional<bool> ReadBool(const QSettings& store, const QString& key) {
    if (!store.contains(key)) return std::nullopt;
    const QString text = store.value(key).toString().trimmed().toLower();
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    return std::nullopt;
}

// Reads the form PointText writes: "120 -40" becomes (120, -40). Exactly one space must part the
// numbers, since a second one yields three parts and the value is refused.
std::optional<QPoint> ReadPoint(const QSettings& store, const QString& key) {
    if (!store.contains(key)) return std::nullopt;
    const QStringList parts = store.value(key).toString().split(QLatin1Char(' '));
    if (parts.size() != 2) return std::nullopt;
    bool okX = false, okY = false;
    const QPoint point(parts[0].toInt(&okX), parts[1].toInt(&okY));
    if (!okX || !okY) return std::nullopt;
    return point;
}

// Reading and saving must both go through here. With the virtual devices active, the first input
// is kept under "Virtual Recording Device 1", otherwise under "Recording Device 1".
QString DeviceKey(const Engine& engine, const char* key) {
    return VirtualAudioActive(engine) ? QLatin1String(VirtualPrefix) + QLatin1String(key)
                                      : QLatin1String(key);
}

QString PointText(const QPoint& point) {
    return QString::number(point.x()) + QLatin1Char(' ') + QString::number(point.y());
}

void RestorePlace(const QSettings& store, const char* key, QWidget* window) {
    if (const auto place = ReadPoint(store, key)) RestoreWindowPosition(window, *place);
}

// A window without the property reads as false, so its earlier kept place stays in the store
// instead of being overwritten.
void SavePlace(QSettings& store, const char* key, const QWidget* window) {
    // Only a window that has been shown or placed has a position worth keeping.
    if (window && window->property("tonalyxPlaced").toBool())
        store.setValue(key, PointText(window->pos()));
}

}  // namespace

KeptDevices ReadKeptDevices(const Engine& engine) {
    QSettings store = SettingsStore();
    store.beginGroup(Group);
    return {store.value(DeviceKey(engine, KeyInput1)).toString(),
            store.value(DeviceKey(engine, KeyInput2)).toString(),
            store.value(DeviceKey(engine, KeyOutput)).toString()};
}

uint32_t ReadKeptSampleRate() {
    QSettings store = SettingsStore();
    store.beginGroup(Group);
    const std::optional<int> rate = ReadInt(store, KeySampleRate);
    // The sign is tested before the cast, because -1 would otherwise turn into 4294967295 as an
    // unsigned rate.
    return rate && *rate > 0 && IsSupportedRate(static_cast<uint32_t>(*rate))
               ? static_cast<uint32_t>(*rate)
               : 0;
}

// The match is exact and case-sensitive, and the first of several equal names wins. An empty list
// also gives 0, so the result is not proof that a device exists.
int DeviceIndexByName(const QStringList& names, const QString& name) {
    if (name.isEmpty()) return 0;
    const qsizetype index = names.indexOf(name);
    return index < 0 ? 0 : static_cast<int>(index);
}

bool RestoreBenchControls(Engine& engine, MainWindow& w) {
    QSettings store = SettingsStore();
    // Asked before beginGroup, because childGroups lists the groups below the current one. The
    // first-start values apply only when the whole group is absent; a group that merely lacks some
    // keys leaves those controls alone.
    if (!store.childGroups().contains(Group)) {
        w.LeftFrequencyEdit->setText(QString::number(FirstStartFrequencyHz));
        w.RightFrequencyEdit->setText(QString::number(FirstStartFrequencyHz));
        w.TrBarVolume->setValue(FirstStartVolume);
        UseSpectrumWindow(engine, w, AnalysisWindow::BlackmanHarris);
        return true;  // the first open sets the device to the trackbar
    }
    store.beginGroup(Group);

    // The waveform first: its handler resets the time zoom and the volume,
    // which are restored after it.
    const QString wave = store.value(KeyWaveform).toString();
    // An unknown or missing waveform name matches none of the three and leaves the selection
    // unchanged.
    if (wave == WaveSineName) w.RBtnSine->setChecked(true);
    if (wave == WaveNoiseName) w.RBtnWhiteNoise->setChecked(true);
    if (wave == WavePulseName) w.RBtnPulse->setChecked(true);

    // The boxes' handlers set the frequencies and move their trackbars.
    if (const auto hertz = ReadInt(store, KeyFreqLeft))
        w.LeftFrequencyEdit->setText(QString::number(*hertz));
    if (const auto hertz = ReadInt(store, KeyFreqRight))
        w.RightFrequencyEdit->setText(QString::number(*hertz));

    // QSlider limits a position to its own range, so a kept number outside it ends at the nearest
    // limit.
    for (QSlider* bar : KeptTrackBars(w))
        if (const auto position = ReadInt(store, bar->objectName())) bar->setValue(*position);
    for (QCheckBox* box : KeptCheckBoxes(w))
        if (const auto checked = ReadBool(store, box->objectName())) box->setChecked(*checked);
    if (const auto inDb = ReadBool(store, KeyLevelInDb)) w.ChBoxDB->setChecked(*inDb);
    // A bench kept before the window could be chosen had none (rectangular).
    const QString windowName = store.value(KeySpectrumWindow).toString();
    // A name not in the table, the empty one included, leaves the current window in use.
    for (const WindowName& known : WindowNames)
        if (windowName == QLatin1String(known.name)) UseSpectrumWindow(engine, w, known.window);

    // Stays false when the volume is missing or unreadable, which tells the caller that there is
    // no volume to apply.
    bool volumeKept = false;
    if (const auto volume = ReadInt(store, KeyVolume)) {
        w.TrBarVolume->setValue(*volume);
        volumeKept = true;
    }
    // The size first, held between the smallest and the screen, then the
    // place, moved onto the screen.
    if (const auto size = ReadPoint(store, KeyMainWindowSize)) {
        QSize kept(size->x(), size->y());
        if (const QScreen* screen = w.screen())
            kept = kept.boundedTo(screen->availableGeometry().size());
        // The minimum is applied last and therefore wins over the screen. With a kept 3000 x 200,
        // a 1920 x 1040 screen area and a 640 x 480 minimum, the result is 1920 x 480.
        w.resize(kept.expandedTo(w.minimumSizeHint()));
    }
    if (const auto place = ReadPoint(store, KeyMainWindow)) RestoreWindowPosition(&w, *place);
    return volumeKept;
}

void RestoreTestWindowPlaces(TestWindows& windows) {
    QSettings store = SettingsStore();
    store.beginGroup(Group);
    RestorePlace(store, KeySweepWindow, &windows.Sweep());
    RestorePlace(store, KeyAverageWindow, &windows.Average());
    RestorePlace(store, KeyLocalizationWindow, &windows.Localization());
}

void SaveBenchSettings(const Engine& engine, const MainWindow& w) {
    QSettings store = SettingsStore();
    store.beginGroup(Group);
    store.setValue(DeviceKey(engine, KeyInput1), w.CmbBoxAin1->currentText());
    store.setValue(DeviceKey(engine, KeyInput2), w.CmbBoxAin2->currentText());
    store.setValue(DeviceKey(engine, KeyOutput), w.CmbBoxAOut->currentText());
    // Taken from the generator, not from the edit box; the cast drops any fraction, so that
    // ReadInt can read the text back.
    store.setValue(KeyFreqLeft, QString::number(static_cast<int>(engine.generator.freqLeft)));
    store.setValue(KeyFreqRight, QString::number(static_cast<int>(engine.generator.freqRight)));
    // Pulses are the remaining case, stored when neither the sine nor the noise flag is set.
    store.setValue(KeyWaveform, engine.generator.waveSine    ? WaveSineName
                                : engine.generator.waveNoise ? WaveNoiseName
                                                             : WavePulseName);
    for (const QSlider* bar : KeptTrackBars(w))
        store.setValue(bar->objectName(), QString::number(bar->value()));
    for (const QCheckBox* box : KeptCheckBoxes(w))
        store.setValue(box->objectName(), box->isChecked() ? "true" : "false");
    store.setValue(KeyLevelInDb, w.ChBoxDB->isChecked() ? "true" : "false");
    for (const WindowName& known : WindowNames)
        if (known.window == engine.display.spectrumWindow)
            store.setValue(KeySpectrumWindow, known.name);
    store.setValue(KeyVolume, QString::number(w.TrBarVolume->value()));
    // A rate of 0 is not written, so a rate stored earlier remains.
    if (w.KeptSampleRate() != 0) store.setValue(KeySampleRate, QString::number(w.KeptSampleRate()));
    store.setValue(KeyMainWindow, PointText(w.pos()));
    // Width and height travel as a point, so ReadPoint can read them back as x and y.
    store.setValue(KeyMainWindowSize, PointText(QPoint(w.width(), w.height())));
    // Without test windows, their places from an earlier run stay in the store.
    if (const TestWindows* tests = w.Tests()) {
        SavePlace(store, KeySweepWindow, &tests->Sweep());
        SavePlace(store, KeyAverageWindow, &tests->Average());
        SavePlace(store, KeyLocalizationWindow, &tests->Localization());
    }
    store.endGroup();
    // Writes the pending changes out at once instead of leaving that to a later moment.
    store.sync();
}

}  // namespace tonalyx::ui
