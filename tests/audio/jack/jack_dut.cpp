// A device under test on the JACK graph, for the tests and the bench: a JACK
// client with two input ports (in_1, in_2) and two output ports (out_1,
// out_2) that passes its input to its output a known number of frames later,
// with a gain and an optional polynomial distortion, y = g (x + h2 x^2 +
// h3 x^3). With --stall-after, one process cycle that many frames after the
// start sleeps for --stall-ms: the server misses its time (an xrun). Prints
// "ready" once its ports are on the graph and runs until SIGTERM or SIGINT.
//   tonalyx_jack_dut [--name NAME] [--delay FRAMES] [--gain LINEAR] [--h2 A] [--h3 B]
//                    [--stall-after FRAMES --stall-ms MS]
#include <jack/jack.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Settings {
    std::string name = "dut";
    long delay = 0;
    float gain = 1.0f, h2 = 0.0f, h3 = 0.0f;
    long stallAfter = -1;
    long stallMs = 0;
};

struct Dut {
    Settings settings;
    jack_port_t* in[2] = {};
    jack_port_t* out[2] = {};
    std::vector<float> line[2];  // delay lines, written at `at`
    size_t at = 0;
    long long frames = 0;  // processed since the start
};

std::atomic<bool> Stop{false};

void OnSignal(int) {
    Stop.store(true);
}

int Process(jack_nframes_t frames, void* arg) {
    Dut& d = *static_cast<Dut*>(arg);
    const size_t size = d.line[0].size();
    const Settings& s = d.settings;
    for (int c = 0; c < 2; ++c) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(d.in[c], frames));
        auto* out = static_cast<float*>(jack_port_get_buffer(d.out[c], frames));
        std::vector<float>& line = d.line[c];
        for (jack_nframes_t k = 0; k < frames; ++k) {
            const size_t write = (d.at + k) % size;
            line[write] = in[k];
            const float x = line[(write + size - static_cast<size_t>(s.delay)) % size];
            out[k] = s.gain * (x + s.h2 * x * x + s.h3 * x * x * x);
        }
    }
    d.at = (d.at + frames) % size;
    // A deliberate stall for the xrun tests: this test client is allowed
    // what the program's own cycle never does.
    if (s.stallAfter >= 0 && d.frames <= s.stallAfter && d.frames + frames > s.stallAfter)
        usleep(static_cast<useconds_t>(s.stallMs * 1000));
    d.frames += frames;
    return 0;
}

bool Parse(int argc, char** argv, Settings* s) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--name")
            s->name = value;
        else if (key == "--delay")
            s->delay = std::strtol(value, nullptr, 10);
        else if (key == "--gain")
            s->gain = std::strtof(value, nullptr);
        else if (key == "--h2")
            s->h2 = std::strtof(value, nullptr);
        else if (key == "--h3")
            s->h3 = std::strtof(value, nullptr);
        else if (key == "--stall-after")
            s->stallAfter = std::strtol(value, nullptr, 10);
        else if (key == "--stall-ms")
            s->stallMs = std::strtol(value, nullptr, 10);
        else
            return false;
    }
    return argc % 2 == 1 && s->delay >= 0 && s->delay <= 1 << 20;
}

}  // namespace

int main(int argc, char** argv) {
    Dut dut;
    if (!Parse(argc, argv, &dut.settings)) {
        std::fprintf(stderr, "usage: %s [--name N] [--delay FRAMES] [--gain G] [--h2 A] [--h3 B]\n",
                     argv[0]);
        return 2;
    }
    jack_status_t status{};
    jack_client_t* client =
        jack_client_open(dut.settings.name.c_str(), JackNoStartServer, &status);
    if (!client) {
        std::fprintf(stderr, "no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    // Room for the delay and the largest period JACK can use.
    const size_t size = static_cast<size_t>(dut.settings.delay) + 8192 + 1;
    for (int c = 0; c < 2; ++c) {
        dut.line[c].assign(size, 0.0f);
        const std::string in = "in_" + std::to_string(c + 1);
        const std::string out = "out_" + std::to_string(c + 1);
        dut.in[c] = jack_port_register(client, in.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                       JackPortIsInput, 0);
        dut.out[c] = jack_port_register(client, out.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsOutput, 0);
    }
    jack_set_process_callback(client, Process, &dut);
    if (jack_activate(client) != 0) {
        std::fprintf(stderr, "could not activate\n");
        return 1;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::printf("ready\n");
    std::fflush(stdout);
    while (!Stop.load()) usleep(20000);
    jack_client_close(client);
    return 0;
}
