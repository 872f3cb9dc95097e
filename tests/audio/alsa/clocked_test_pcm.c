/* A PCM for the tests, loaded by libasound from a test configuration
 * (type tonalyx_clocked): it takes one rate, two channels and S16_LE only,
 * and runs on the monotonic clock like a card, so that a client that stops
 * writing or reading for longer than its buffer gets an xrun, as from a
 * driver. Playback goes nowhere; capture is silence. With "loop true" it is
 * a card with a cable from its output to its input instead: what plays at a
 * moment of the clock is captured at that moment, "delay" frames later (one
 * loop per process, which every looping PCM shares), and "flip_every N"
 * flips the lowest bit of every Nth captured sample that is not silence, a
 * path that keeps the level but not the bits. With "busy true" it refuses to open with EBUSY,
 * as a card a sound server holds. Every open
 * asked of it is counted by PCM name (tonalyx_clocked_opens), for tests
 * that check how often a program opens a PCM: they load this module too
 * and read the count. */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <pthread.h>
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
    /* The loop: */
    int loop;
    long delay;         /* frames from output to input */
    long flipEvery;     /* 0: the bits pass untouched */
    int64_t startedAbs; /* the start on the clock, in frames since its epoch */
    uint64_t moved;     /* frames transferred since the last prepare */
    uint64_t captured;  /* samples captured, for flip_every */
} clocked_t;

/* What the looping playback has written, by its position since its last
 * prepare, and where it stood on the clock. */
#define LOOP_FRAMES (1u << 21)
static struct {
    pthread_mutex_t lock;
    int16_t frames[LOOP_FRAMES][2];
    uint64_t written;    /* frames written */
    uint64_t playedUpTo; /* frames played when it stopped; all until then */
    int started;
    int64_t startedAbs; /* its start on the clock, in frames */
    uint64_t startedAt; /* its position then */
} loop = {.lock = PTHREAD_MUTEX_INITIALIZER};

static int64_t clock_frames(const struct timespec* t, unsigned rate) {
    return (int64_t)t->tv_sec * rate + (int64_t)((double)t->tv_nsec * rate / 1e9);
}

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
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* Started on the clock's frame grid, so that two streams started apart
     * run whole frames apart, as on a card with one crystal. */
    c->startedAbs = clock_frames(&now, io->rate);
    c->started.tv_sec = (time_t)(c->startedAbs / io->rate);
    c->started.tv_nsec = (long)((double)(c->startedAbs % io->rate) * 1e9 / io->rate);
    c->startedAt = io->hw_ptr;
    c->running = 1;
    if (c->loop && io->stream == SND_PCM_STREAM_PLAYBACK) {
        pthread_mutex_lock(&loop.lock);
        loop.started = 1;
        loop.startedAbs = c->startedAbs;
        loop.startedAt = c->startedAt;
        loop.playedUpTo = UINT64_MAX;
        pthread_mutex_unlock(&loop.lock);
    }
    arm(c, 1);
    return 0;
}

static int clocked_stop(snd_pcm_ioplug_t* io) {
    clocked_t* c = io->private_data;
    if (c->loop && io->stream == SND_PCM_STREAM_PLAYBACK && c->running) {
        pthread_mutex_lock(&loop.lock);
        loop.playedUpTo = c->startedAt + elapsed_frames(c);
        pthread_mutex_unlock(&loop.lock);
    }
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

static int16_t* sample_at(const snd_pcm_channel_area_t* areas, unsigned channel,
                          snd_pcm_uframes_t frame) {
    const snd_pcm_channel_area_t* a = &areas[channel];
    return (int16_t*)((char*)a->addr + (a->first + frame * a->step) / 8);
}

/* The playback's frames into the loop, at their positions. */
static void loop_write(clocked_t* c, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                       snd_pcm_uframes_t size) {
    pthread_mutex_lock(&loop.lock);
    for (snd_pcm_uframes_t i = 0; i < size; ++i) {
        const uint64_t at = (c->moved + i) % LOOP_FRAMES;
        for (unsigned ch = 0; ch < 2; ++ch) loop.frames[at][ch] = *sample_at(areas, ch, offset + i);
    }
    loop.written = c->moved + size;
    pthread_mutex_unlock(&loop.lock);
}

/* The capture's frames from the loop: each the playback's frame that played
 * `delay` frames before it on the clock, silence where none played. */
static void loop_read(clocked_t* c, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                      snd_pcm_uframes_t size) {
    pthread_mutex_lock(&loop.lock);
    for (snd_pcm_uframes_t i = 0; i < size; ++i) {
        const int64_t when =
            c->startedAbs + (int64_t)(c->moved + i) - (int64_t)c->startedAt - c->delay;
        const int64_t played = when - loop.startedAbs + (int64_t)loop.startedAt;
        const int heard = loop.started && played >= 0 && (uint64_t)played < loop.written &&
                          (uint64_t)played < loop.playedUpTo &&
                          loop.written - (uint64_t)played <= LOOP_FRAMES;
        for (unsigned ch = 0; ch < 2; ++ch) {
            int16_t v = heard ? loop.frames[(uint64_t)played % LOOP_FRAMES][ch] : 0;
            if (c->flipEvery > 0 && v != 0 && ++c->captured % (uint64_t)c->flipEvery == 0) v ^= 1;
            *sample_at(areas, ch, offset + i) = v;
        }
    }
    pthread_mutex_unlock(&loop.lock);
}

static snd_pcm_sframes_t clocked_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                          snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    clocked_t* c = io->private_data;
    if (c->loop && io->stream == SND_PCM_STREAM_PLAYBACK)
        loop_write(c, areas, offset, size);
    else if (c->loop)
        loop_read(c, areas, offset, size);
    else if (io->stream == SND_PCM_STREAM_CAPTURE)
        snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
    c->moved += size;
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
    c->moved = 0;
    if (c->loop && io->stream == SND_PCM_STREAM_PLAYBACK) {
        pthread_mutex_lock(&loop.lock);
        loop.started = 0;
        loop.written = 0;
        pthread_mutex_unlock(&loop.lock);
    }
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
    long rate = 48000, delay = 0, flipEvery = 0;
    int busy = 0, looping = 0;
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
        if (!strcmp(id, "loop")) {
            looping = snd_config_get_bool(n) > 0;
            continue;
        }
        if (!strcmp(id, "delay") || !strcmp(id, "flip_every")) {
            if (snd_config_get_integer(n, !strcmp(id, "delay") ? &delay : &flipEvery) < 0 ||
                delay < 0 || flipEvery < 0)
                return -EINVAL;
            continue;
        }
        return -EINVAL;
    }
    if (busy) return -EBUSY;

    clocked_t* c = calloc(1, sizeof *c);
    if (!c) return -ENOMEM;
    c->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    c->loop = looping;
    c->delay = delay;
    c->flipEvery = flipEvery;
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
