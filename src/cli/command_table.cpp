// The table of commands: a new command is declared here and listed below.
#include "command.h"

#include <QCommandLineParser>

namespace tonalyx::cli {

void AddDevicesOptions(QCommandLineParser& parser);
int RunDevicesCommand(const CliContext& context);
void AddSweepOptions(QCommandLineParser& parser);
int RunSweepCommand(const CliContext& context);
void AddAverageOptions(QCommandLineParser& parser);
int RunAverageCommand(const CliContext& context);
void AddLocalizeOptions(QCommandLineParser& parser);
int RunLocalizeCommand(const CliContext& context);
void AddAnalyseOptions(QCommandLineParser& parser);
int RunAnalyseCommand(const CliContext& context);
void AddReportOptions(QCommandLineParser& parser);
int RunReportCommand(const CliContext& context);
void AddMatrixOptions(QCommandLineParser& parser);
int RunMatrixCommand(const CliContext& context);
void AddGlitchOptions(QCommandLineParser& parser);
int RunGlitchCommand(const CliContext& context);

const std::vector<CliCommand>& CliCommands() {
    static const std::vector<CliCommand> commands = {
        {"devices", "list the playback and recording devices", "[--verbose] [--json]",
         "Lists every playback and recording device: its number, its name, whether it\n"
         "takes 44100 Hz 16-bit stereo and whether it is the system's default (--json:\n"
         "also every rate it takes). With --backend, the devices of that audio\n"
         "system; else of every system that runs, a section each (--verbose says why\n"
         "a system is not listed).",
         false, &AddDevicesOptions, &RunDevicesCommand},
        {"sweep", "sine sweep from 10 Hz to 20 kHz: the frequency response table",
         "--output DEV --input DEV [--rate HZ] [--out FILE.csv] [--json]",
         "Plays a sine on the playback device and stores the level of the recording\n"
         "device at 280 frequencies from 10 Hz to 20000 Hz, one every 0.5 s (140 s;\n"
         "the virtual devices' clock runs as fast as the blocks are made: about 2 s).\n"
         "Writes the table the sweep window saves (--json: the points as objects);\n"
         "the summary (lowest and highest level from 20 Hz to 20 kHz) goes to stderr.\n"
         "Devices are given by number or name (any case; a unique beginning will do).\n"
         "The devices run at --rate (44100, 48000, 88200 or 96000 Hz; default the\n"
         "audio system's own, a JACK server's, else 44100).",
         false, &AddSweepOptions, &RunSweepCommand},
        {"average", "spectrum averaging for N seconds: the averaged table",
         "--input DEV --seconds N [--rate HZ] [--out FILE.csv] [--json]",
         "Averages the 4096-point spectra of the generator (source 1) and of the\n"
         "recording device (source 2) for N seconds and writes the table the\n"
         "averaging window saves (--json: the bins as objects), with the bins of the\n"
         "rate the devices run at (--rate, as for sweep).",
         false, &AddAverageOptions, &RunAverageCommand},
        {"localize", "microphone localization: pulse delay and position X",
         "--output DEV --input DEV [--seconds N] [--speed M] [--rate HZ] [--json]",
         "Plays the pulse pairs on the playback device, measures the delay between\n"
         "the two pulses in the recording device's latest block every 0.1 s for N\n"
         "seconds (default 2) and reports the last delay in ms and the microphone's\n"
         "position X in cm. The speed of sound defaults to the stored one.",
         false, &AddLocalizeOptions, &RunLocalizeCommand},
        {"analyse", "levels, DC offset and dominant frequency of a WAVE file",
         "FILE.wav [--spectrum FILE.csv] [--json]",
         "Reads a WAVE file (8, 16, 24 or 32-bit integer or 32-bit float, mono or\n"
         "stereo) and reports per channel the peak and RMS level in dBFS, the DC\n"
         "offset and the dominant frequency (to 0.01 Hz) with its level in dBFS.\n"
         "With --spectrum, the file's 4096-point spectrum averaged over the whole\n"
         "file is written in the averaged-table format, with the bins of its rate\n"
         "(44100, 48000, 88200 or 96000 Hz).",
         false, &AddAnalyseOptions, &RunAnalyseCommand},
        {"report", "loopback report: response, noise, THD+N, IMD, crosstalk, latency, drift",
         "--output DEV --input DEV [--level DBFS] [--rate HZ] [--format s16|s24|f32] "
         "[--weighting a|ccir|none] [--no-dither] [--out DIR] [--json] | --signal FILE.wav | "
         "--analyse RECORDED.wav [--limits FILE] [--compare BASELINE.json [--tolerance DB]] "
         "[--repeat N]",
         "Plays a test sequence (about 18 s) on the playback device while recording the\n"
         "recording device, and measures per channel the frequency response, noise,\n"
         "dynamic range, THD and THD+N, IMD, crosstalk, gain and balance, the latency\n"
         "and the clock drift; finds dropped, repeated and silenced frames and clicks,\n"
         "clipping, sample-rate conversion and swapped, dead or inverted channels, and\n"
         "says whether the path is bit-transparent. A run whose health makes its\n"
         "figures suspect (clipping, dropouts) fails (status 1).\n"
         "Writes report.json, report.csv, report.html and PNG plots into DIR (default\n"
         "loopback-report) and the summary (--json: the JSON) to stdout.\n"
         "--signal writes the sequence as a WAVE file; --analyse measures a recording of\n"
         "it made elsewhere. With --virtual-audio, --path sets the loopback path.\n"
         "--limits holds the figures to a TOML file of limits, --compare to a baseline\n"
         "report.json within --tolerance dB (default 0.5); --repeat N gives each figure\n"
         "as mean, minimum, maximum and standard deviation over N runs. A report its\n"
         "limits or baseline fail exits with status 3.",
         true, &AddReportOptions, &RunReportCommand},
        {"matrix", "the loopback report for every rate, format and level the devices take",
         "--output DEV --input DEV [--rates 44100,48000,96000] [--formats s16,s24,f32] "
         "[--levels DBFS,...] [--limits FILE] [--out DIR] [--json]",
         "Runs the loopback report for each combination of sample rate, format and level\n"
         "the two devices take, each into its own folder of DIR (default loopback-matrix),\n"
         "and names the combinations they refuse. matrix.html and matrix.json list the\n"
         "key figures of each (the worse channel) with its verdict and link its report.\n"
         "Status 1 when a run failed or none could run, 3 when a limit failed.",
         true, &AddMatrixOptions, &RunMatrixCommand},
        {"glitch", "glitch hunt: every drop, insert, gap and click in a recorded tone",
         "--output DEV --input DEV [--minutes N] [--frequency HZ] [--level DBFS] [--rate HZ] "
         "[--out DIR]",
         "Plays a steady sine (997 Hz; 599 and 821 Hz suit every common period size)\n"
         "and records it until --minutes is up or Ctrl+C, following the recording with\n"
         "a model of the tone: each drop, insert, gap, click, level step or lost tone is\n"
         "an event, with its time, frame, channel, size and a WAVE snippet of the sound\n"
         "around it; the audio system's own underrun and overflow counts stand beside\n"
         "them. A device that goes away is an event; the run waits for it to return.\n"
         "Writes glitch.json, glitch.csv and the snippets into DIR (default\n"
         "glitch-hunt) and the summary to stdout. Status 3 when events were found.\n"
         "The devices run at --rate (as for sweep).",
         true, &AddGlitchOptions, &RunGlitchCommand},
    };
    return commands;
}

const CliCommand* FindCliCommand(const QString& name) {
    for (const CliCommand& command : CliCommands())
        if (name == QLatin1String(command.name)) return &command;
    return nullptr;
}

}  // namespace tonalyx::cli
