/* A PCM for the tests, loaded by libasound from a test configuration
 * (type tonalyx_clocked): it takes one rate, two channels and S16_LE only,
 * and runs on the monotonic clock like a card, so that a client that stops
 * writing or reading for longer than its buffer gets an xrun, as from a
 * driver. Playback goes nowhere; capture is silence. With "busy true" it
 * refuses to open with EBUSY, as a card a sound server holds. Every open
 * asked of it is counted by PCM name (tonalyx_clocked_opens), for tests
 * that check how often a program opens a PCM: they load this module too
 * and read the count. */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    snd_pcm_ioplug_t io;
    int timer;               /* fires every period: the poll descriptor */
    struct timespec started; /* when the PCM started */
    uint64_t startedAt;      /* the hardware position then, in frames */
    int running;
} clocked_t;

/* Opens asked, by PCM name; opens happen on one thread at a time in the
 * tests. */
#define COUNTED_PCMS 32
static struct {
    char name[64];
    unsigned opens;
} counted[COUNTED_PCMS];

__attribute__((visibility("default"))) unsigned tonalyx_clocked_opens(const char* name);
unsigned tonalyx_clocked_opens(const char* name) {
    for (int i = 0; i < COUNTED_PCMS; ++i)
        if (!strncmp(counted[i].name, name, sizeof counted[i].name - 1)) return counted[i].opens;
    return 0;
}

static void count_open(const char* name) {
    if (!name) return;
    for (int i = 0; i < COUNTED_PCMS; ++i) {
        if (counted[i].name[0] && strncmp(counted[i].name, name, sizeof counted[i].name - 1))
            continue;
        if (!counted[i].name[0]) strncpy(counted[i].name, name, sizeof counted[i].name - 1);
        ++counted[i].opens;
        return;
    }
}

static uint64_t elapsed_frames(const clocked_t* c) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double s =
        (double)(now.tv_sec - c->started.tv_sec) + (now.tv_nsec - c->started.tv_nsec) * 1e-9;
    return (uint64_t)(s * c->io.rate);
}

static void arm(clocked_t* c, int on) {
    struct itimerspec t;
    memset(&t, 0, sizeof t);
    if (on) {
        const long ns = (long)(1e9 * c->io.period_size / c->io.rate);
        t.it_interval.tv_sec = ns / 1000000000L;
        t.it_interval.tv_nsec = ns % 1000000000L;
        t.it_value = t.it_interval;
    }
    timerfd_settime(c->timer, 0, &t, NULL);
}

static int clocked_start(snd_pcm_ioplug_t* io) {
    clocked_t* c = io->private_data;
    clock_gettime(CLOCK_MONOTONIC, &c->started);
    c->startedAt = io->hw_ptr;
    c->running = 1;
    arm(c, 1);
    return 0;
}

static int clocked_stop(snd_pcm_ioplug_t* io) {
    clocked_t* c = io->private_data;
    c->running = 0;
    arm(c, 0);
    return 0;
}

static snd_pcm_sframes_t clocked_pointer(snd_pcm_ioplug_t* io) {
    clocked_t* c = io->private_data;
    if (!c->running) return (snd_pcm_sframes_t)(io->hw_ptr % io->buffer_size);
    const uint64_t hw = c->startedAt + elapsed_frames(c);
    /* Playback ran dry, or capture found its buffer full: an xrun. */
    if (io->stream == SND_PCM_STREAM_PLAYBACK && hw > io->appl_ptr) return -EPIPE;
    if (io->stream == SND_PCM_STREAM_CAPTURE && hw > io->appl_ptr + io->buffer_size) return -EPIPE;
    return (snd_pcm_sframes_t)(hw % io->buffer_size);
}

static snd_pcm_sframes_t clocked_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                          snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    if (io->stream == SND_PCM_STREAM_CAPTURE)
        snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
    return (snd_pcm_sframes_t)size;
}

static int clocked_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                                unsigned short* revents) {
    clocked_t* c = io->private_data;
    (void)nfds;
    uint64_t ticks;
    if (pfd[0].revents & POLLIN) {
        ssize_t got = read(c->timer, &ticks, sizeof ticks);
        (void)got;
    }
    *revents =
        pfd[0].revents & POLLIN ? (io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN) : 0;
    return 0;
}

static int clocked_prepare(snd_pcm_ioplug_t* io) {
    clocked_t* c = io->private_data;
    c->running = 0;
    arm(c, 0);
    return 0;
}

static int clocked_close(snd_pcm_ioplug_t* io) {
    clocked_t* c = io->private_data;
    close(c->timer);
    free(c);
    return 0;
}

static const snd_pcm_ioplug_callback_t callbacks = {
    .start = clocked_start,
    .stop = clocked_stop,
    .pointer = clocked_pointer,
    .transfer = clocked_transfer,
    .poll_revents = clocked_poll_revents,
    .prepare = clocked_prepare,
    .close = clocked_close,
};

SND_PCM_PLUGIN_DEFINE_FUNC(tonalyx_clocked) {
    long rate = 48000;
    int busy = 0;
    snd_config_iterator_t i, next;
    (void)root;
    count_open(name);
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
        if (!strcmp(id, "rate")) {
            if (snd_config_get_integer(n, &rate) < 0) return -EINVAL;
            continue;
        }
        if (!strcmp(id, "busy")) {
            busy = snd_config_get_bool(n) > 0;
            continue;
        }
        return -EINVAL;
    }
    if (busy) return -EBUSY;

    clocked_t* c = calloc(1, sizeof *c);
    if (!c) return -ENOMEM;
    c->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    c->io.version = SND_PCM_IOPLUG_VERSION;
    c->io.name = "Tonalyx clocked test PCM";
    c->io.callback = &callbacks;
    c->io.private_data = c;
    c->io.poll_fd = c->timer;
    c->io.poll_events = POLLIN;
    c->io.mmap_rw = 0;
    int err = snd_pcm_ioplug_create(&c->io, name, stream, mode);
    if (err < 0) {
        close(c->timer);
        free(c);
        return err;
    }
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE};
    const unsigned int rates[] = {(unsigned int)rate};
    if ((err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&c->io, SND_PCM_IOPLUG_HW_RATE, 1, rates)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 256,
                                               1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&c->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0) {
        snd_pcm_ioplug_delete(&c->io);
        return err;
    }
    *pcmp = c->io.pcm;
    return 0;
}

// The macro ends in its own semicolon.
SND_PCM_PLUGIN_SYMBOL(tonalyx_clocked)
