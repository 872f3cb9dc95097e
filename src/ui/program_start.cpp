#include "ui/program_start.h"

#include "audio/audio_backend.h"
#include "audio/audio_systems.h"
#include "audio/recording_input.h"
#include "core/console_dialogs.h"
#include "core/engine.h"
#include "core/dialogs.h"
#include "core/nearest_name.h"
#include "core/terminal_text.h"
#include "core/settings_store.h"
#include "ui/convert_mp3_window.h"
#include "ui/test_windows.h"
#include "ui/about_window.h"
#include "ui/bench_settings.h"
#include "ui/main_window.h"
#include "ui/desktop_seam.h"
#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QPixmap>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace tonalyx::audio;

namespace tonalyx::ui {

void QuitWhenClosed(MainWindow* main) {
    // Queued only after the close handler has returned: a message box that
    // it shows (a failed settings write) stays until the user closes it.
    main->OnClosed = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
}

namespace {

const QStringList WindowOptionNames = {"virtual-audio", "backend",    "rate",         "screenshot",
                                       "open-devices",  "quit-after", "block-counts", "help"};

QString WithoutDashes(const QString& argument) {
    qsizetype start = 0;
    while (start < argument.size() && argument[start] == QLatin1Char('-')) ++start;
    return argument.mid(start);
}

}  // namespace

ProgramOptions ParseProgramOptions(const QStringList& arguments) {
    ProgramOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == "--virtual-audio") {
            options.virtualAudio = true;
        } else if (argument == "--backend") {
            const QString key = i + 1 < arguments.size() ? arguments[++i] : QString();
            if (!FindAudioSystem(key)) {
                options.error = QStringLiteral("--backend needs one of %1").arg(AudioSystemKeys());
                break;
            }
            options.backend = key;
        } else if (argument == "--rate") {
            const QString text = i + 1 < arguments.size() ? arguments[++i] : QString();
            bool ok = false;
            const uint32_t rate = text.toUInt(&ok);
            if (!ok || !IsSupportedRate(rate)) {
                options.error = QStringLiteral("--rate needs %1").arg(SupportedRatesText());
                break;
            }
            options.rate = rate;
        } else if (argument == "--screenshot") {
            if (i + 1 >= arguments.size()) {
                options.error = "--screenshot needs a file name";
                break;
            }
            options.screenshotFile = arguments[++i];
            if (i + 1 < arguments.size()) {
                bool ok = false;
                const double seconds = arguments[i + 1].toDouble(&ok);
                if (ok) {
                    if (seconds < 0) {
                        options.error = "--screenshot needs a time of 0 seconds or more";
                        break;
                    }
                    options.screenshotSeconds = seconds;
                    ++i;
                }
            }
        } else if (argument == "--open-devices") {
            if (i + 3 >= arguments.size()) {
                options.error = "--open-devices needs three device names";
                break;
            }
            options.openDevices = arguments.mid(i + 1, 3);
            i += 3;
        } else if (argument == "--quit-after") {
            bool ok = false;
            const double seconds = i + 1 < arguments.size() ? arguments[i + 1].toDouble(&ok) : 0;
            if (!ok || seconds < 0) {
                options.error = "--quit-after needs a time of 0 seconds or more";
                break;
            }
            options.quitAfterSeconds = seconds;
            ++i;
        } else if (argument == "--block-counts") {
            options.blockCounts = true;
        } else if (argument == "--help" || argument == "-h") {
            options.showHelp = true;
        } else {
            options.error =
                "unknown option " + argument +
                DidYouMean(WithoutDashes(argument), WindowOptionNames, QStringLiteral("--"));
            break;
        }
    }
    return options;
}

int RunProgram(int argc, char** argv) {
    // The application.
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Quenwick");
    QApplication::setApplicationName("Tonalyx");
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The engine, the working state the window and the pump share, on the
    // heap (its rows make it large); it outlives the window, which is
    // destroyed below.
    const auto owned = std::make_unique<Engine>();
    Engine& engine = *owned;

    const ProgramOptions options = ParseProgramOptions(app.arguments().mid(1));
    // main answers help and a mistake before a display is needed; here
    // they only end the run.
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "tonalyx: %s\n", qPrintable(EscapeControlCharacters(options.error)));
        return 2;
    }
    if (options.showHelp) return 0;

    // A run that ends by itself shows its messages on stderr: a message box
    // would wait for a person who is not there.
    QtDialogs dialogs;
    ConsoleDialogs unattended(QStringLiteral("tonalyx"), false);
    if (options.Unattended())
        engine.SetDialogs(&unattended);
    else
        engine.SetDialogs(&dialogs);
    SystemDesktop desktop;
    engine.SetDesktop(&desktop);

    QString captionNote;
    if (!options.backend.isEmpty()) {
        const AudioSystem* system = FindAudioSystem(options.backend);
        UseAudioSystem(engine, system);
        captionNote = QStringLiteral("%1 devices").arg(QLatin1String(system->label));
        if (const QString why = system->absentReason(); !why.isEmpty())
            captionNote += QStringLiteral(" (not available: %1)").arg(why);
    } else if (options.virtualAudio) {
        UseVirtualAudio(engine, true);
        captionNote = "virtual audio devices";
    } else if (ChooseAudioBackend(engine)) {
        captionNote = "no sound devices found, using virtual audio devices";
    } else {
        // The lists show every system that runs, a group each.
        UseAllAudioSystems(engine);
    }

    // The stored settings.
    LoadSettings(engine);

    // The main window; its creation starts the pump. Its devices run at the
    // rate asked, else at the one of a system that has one (a JACK
    // server's), else at the kept rate.
    uint32_t startRate = options.rate;
    if (!startRate && !options.backend.isEmpty() && !VirtualAudioActive(engine))
        startRate = WaveDevices(engine).FixedRate();
    auto* main = new MainWindow(engine, nullptr, startRate);
    dialogs.SetOwner(main);
    main->SetCaptionNote(captionNote);

    // The other windows, hidden until shown; the test windows with their
    // measurements and the driver that the main window's timers step.
    main->AboutBox = new AboutWindow(engine, main);
    TestWindows testWindows(engine);
    main->UseTestWindows(&testWindows);
    RestoreTestWindowPlaces(testWindows);
    main->Mp3Window = new Mp3ConversionWindow(engine, main);

    main->show();
    // Closing the main window ends the program (the hidden windows stay).
    QuitWhenClosed(main);

    bool screenshotSaved = true;
    if (!options.screenshotFile.isEmpty()) {
        QTimer::singleShot(static_cast<int>(options.screenshotSeconds * 1000), main,
                           [&options, &screenshotSaved, main] {
                               screenshotSaved = main->grab().save(options.screenshotFile);
                               main->close();
                           });
    }

    if (!options.openDevices.isEmpty()) {
        const QStringList missing = main->OpenDevicesByName(
            options.openDevices[0], options.openDevices[1], options.openDevices[2]);
        if (!missing.isEmpty())
            std::fprintf(
                stderr, "tonalyx: no %s\n",
                qPrintable(EscapeControlCharacters(missing.join(QStringLiteral(", no ")))));
    }
    if (options.quitAfterSeconds >= 0)
        QTimer::singleShot(static_cast<int>(options.quitAfterSeconds * 1000), main,
                           [main] { main->close(); });

    // The message loop until the main window has closed.
    const int exitCode = app.exec();

    // The end: the main window is destroyed (the pump stops, its child
    // windows go with it), then the rest.
    delete main;
    engine.SetDialogs(nullptr);
    engine.SetDesktop(nullptr);
    if (options.blockCounts) {
        for (int input = 1; input <= 2; ++input)
            std::printf("input %d: %lld blocks in %.3f s\n", input,
                        static_cast<long long>(engine.inputs[input].blocksHanded),
                        engine.inputs[input].openMilliseconds / 1000.0);
        std::fflush(stdout);
    }
    if (!screenshotSaved) {
        std::fprintf(stderr, "tonalyx: could not save %s\n", qPrintable(options.screenshotFile));
        return 1;
    }
    return exitCode;
}

}  // namespace tonalyx::ui
