// A device under test on the JACK graph, for the tests and the bench: a JACK
// client with N input ports (in_1 .. in_N) and N output ports (out_1 ..
// out_N) that passes its input to its output a known number of frames later,
// with a gain, an optional polynomial distortion and leakage between the
// channels:
//   out_b = g (x_b + h2 x_b^2 + h3 x_b^3 + sum over a != b of k_ab x_a),
// x the delayed inputs, k_ab the leakage from channel a into b (--crosstalk
// DB for every pair, --crosstalkA-B DB for one pair, channels from 1). With
// --stall-after, one process cycle that many frames after the start sleeps
// for --stall-ms: the server misses its time (an xrun). Prints "ready" once
// its ports are on the graph and runs until SIGTERM or SIGINT.
//   tonalyx_jack_dut [--name NAME] [--channels N] [--delay FRAMES] [--gain LINEAR]
//                    [--h2 A] [--h3 B] [--crosstalk DB] [--crosstalkA-B DB]
//                    [--stall-after FRAMES --stall-ms MS]
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MaxChannels = 8;

struct Settings {
    std::string name = "dut";
    int channels = 2;
    long delay = 0;
    float gain = 1.0f, h2 = 0.0f, h3 = 0.0f;
    // Leakage, linear, [from][to]; the diagonal stays 0.
    float leak[MaxChannels][MaxChannels] = {};
    long stallAfter = -1;
    long stallMs = 0;
};

struct Dut {
    Settings settings;
    jack_port_t* in[MaxChannels] = {};
    jack_port_t* out[MaxChannels] = {};
    std::vector<float> line[MaxChannels];  // delay lines, written at `at`
    size_t at = 0;
    long long frames = 0;  // processed since the start
};

std::atomic<bool> Stop{false};

void OnSignal(int) { Stop.store(true); }

int Process(jack_nframes_t frames, void* arg) {
    Dut& d = *static_cast<Dut*>(arg);
    const Settings& s = d.settings;
    const int n = s.channels;
    const size_t size = d.line[0].size();
    const float* in[MaxChannels];
    float* out[MaxChannels];
    for (int c = 0; c < n; ++c) {
        in[c] = static_cast<const float*>(jack_port_get_buffer(d.in[c], frames));
        out[c] = static_cast<float*>(jack_port_get_buffer(d.out[c], frames));
    }
    for (jack_nframes_t k = 0; k < frames; ++k) {
        const size_t write = (d.at + k) % size;
        const size_t read = (write + size - static_cast<size_t>(s.delay)) % size;
        float x[MaxChannels];
        for (int c = 0; c < n; ++c) {
            d.line[c][write] = in[c][k];
            x[c] = d.line[c][read];
        }
        for (int b = 0; b < n; ++b) {
            float y = x[b] + s.h2 * x[b] * x[b] + s.h3 * x[b] * x[b] * x[b];
            for (int a = 0; a < n; ++a) y += s.leak[a][b] * x[a];
            out[b][k] = s.gain * y;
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

float Leakage(const char* db) {
    return static_cast<float>(std::pow(10.0, std::strtod(db, nullptr) / 20.0));
}

bool Parse(int argc, char** argv, Settings* s) {
    // Pairs given one by one are applied after --crosstalk, whatever the order.
    std::vector<std::pair<std::string, const char*>> pairs;
    const char* every = nullptr;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--name")
            s->name = value;
        else if (key == "--channels")
            s->channels = static_cast<int>(std::strtol(value, nullptr, 10));
        else if (key == "--delay")
            s->delay = std::strtol(value, nullptr, 10);
        else if (key == "--gain")
            s->gain = std::strtof(value, nullptr);
        else if (key == "--h2")
            s->h2 = std::strtof(value, nullptr);
        else if (key == "--h3")
            s->h3 = std::strtof(value, nullptr);
        else if (key == "--crosstalk")
            every = value;
        else if (key.rfind("--crosstalk", 0) == 0)
            pairs.emplace_back(key.substr(11), value);
        else if (key == "--stall-after")
            s->stallAfter = std::strtol(value, nullptr, 10);
        else if (key == "--stall-ms")
            s->stallMs = std::strtol(value, nullptr, 10);
        else
            return false;
    }
    if (argc % 2 != 1 || s->delay < 0 || s->delay > 1 << 20 || s->channels < 1 ||
        s->channels > MaxChannels)
        return false;
    for (int a = 0; a < s->channels; ++a)
        for (int b = 0; b < s->channels; ++b)
            if (a != b && every) s->leak[a][b] = Leakage(every);
    for (const auto& [pair, db] : pairs) {
        int from = 0, to = 0;
        char end = 0;
        if (std::sscanf(pair.c_str(), "%d-%d%c", &from, &to, &end) != 2 || from < 1 || to < 1 ||
            from > s->channels || to > s->channels || from == to)
            return false;
        s->leak[from - 1][to - 1] = Leakage(db);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Dut dut;
    if (!Parse(argc, argv, &dut.settings)) {
        std::fprintf(stderr,
                     "usage: %s [--name N] [--channels 1-8] [--delay FRAMES] [--gain G] [--h2 A] "
                     "[--h3 B] [--crosstalk DB] [--crosstalkA-B DB] [--stall-after FRAMES "
                     "--stall-ms MS]\n",
                     argv[0]);
        return 2;
    }
    jack_status_t status{};
    jack_client_t* client = jack_client_open(dut.settings.name.c_str(), JackNoStartServer, &status);
    if (!client) {
        std::fprintf(stderr, "no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    // Room for the delay and the largest period JACK can use.
    const size_t size = static_cast<size_t>(dut.settings.delay) + 8192 + 1;
    for (int c = 0; c < dut.settings.channels; ++c) {
        dut.line[c].assign(size, 0.0f);
        const std::string in = "in_" + std::to_string(c + 1);
        const std::string out = "out_" + std::to_string(c + 1);
        dut.in[c] =
            jack_port_register(client, in.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        dut.out[c] =
            jack_port_register(client, out.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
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
