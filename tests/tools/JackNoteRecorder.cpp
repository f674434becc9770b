// corvane_jack_note_recorder: records one sounding passage from JACK output ports into
// a 32-bit float WAV file, for tests that play a note through a running program.
//
//   corvane_jack_note_recorder <file.wav> <port-pattern> <channels> <wait-seconds>
//
// Joins the server JACK_DEFAULT_SERVER names (never starting one), waits up to
// wait-seconds (wall clock, a set-up deadline) for that server and for `channels`
// output ports matching the regular expression port-pattern, connects them to inputs
// of its own and prints "recording" on standard output. It then keeps nothing until a frame is not silent,
// and from that block on keeps every frame until half a second of frames has stayed
// silent (or 20 seconds are kept). Everything is counted in frames of the server, so a
// slow machine changes nothing. Without sound within wait-seconds of server frames it
// gives up. Writes the file, prints "written <frames>" and exits 0; 1 on a set-up
// failure, 2 when nothing sounded. SIGTERM or SIGINT end it early (writing what it has).
//
// The process callback only copies into memory allocated before activation.

#include <jack/jack.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr float silenceThreshold = 1.0e-7f;
constexpr double quietSeconds = 0.5;
constexpr double keptSeconds = 20.0;

volatile std::sig_atomic_t stopRequested = 0;

void requestStop (int) { stopRequested = 1; }

struct Recording
{
    std::vector<jack_port_t*> inputs;
    std::vector<std::vector<float>> kept; // one buffer per channel, preallocated
    jack_nframes_t capacity = 0;
    jack_nframes_t quietFrames = 0;
    jack_nframes_t waitFrames = 0;

    // Written by the process callback only; `done` published last.
    jack_nframes_t waited = 0;
    jack_nframes_t length = 0;
    jack_nframes_t lastSound = 0; // frames kept up to and including the last sounding one
    bool sounding = false;
    std::atomic<jack_nframes_t> published { 0 };
    std::atomic<bool> heard { false };
    std::atomic<bool> done { false };
};

int process (jack_nframes_t frames, void* arg)
{
    auto& r = *static_cast<Recording*> (arg);
    if (r.done.load (std::memory_order_relaxed))
        return 0;

    const auto channels = r.inputs.size();

    // Whether this block sounds anywhere, and where it last sounds.
    bool blockSounds = false;
    jack_nframes_t lastInBlock = 0;
    for (size_t c = 0; c < channels; ++c)
    {
        const auto* samples = static_cast<const float*> (jack_port_get_buffer (r.inputs[c], frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            if (std::fabs (samples[i]) > silenceThreshold)
            {
                blockSounds = true;
                lastInBlock = std::max (lastInBlock, i + 1);
            }
    }

    if (! r.sounding)
    {
        if (! blockSounds)
        {
            r.waited += frames;
            if (r.waited >= r.waitFrames)
                r.done.store (true, std::memory_order_release);
            return 0;
        }
        r.sounding = true;
        r.heard.store (true, std::memory_order_release);
    }

    const jack_nframes_t room = r.capacity - r.length;
    const jack_nframes_t take = frames < room ? frames : room;
    for (size_t c = 0; c < channels; ++c)
    {
        const auto* samples = static_cast<const float*> (jack_port_get_buffer (r.inputs[c], frames));
        std::copy (samples, samples + take, r.kept[c].begin() + (std::ptrdiff_t) r.length);
    }
    if (blockSounds)
        r.lastSound = r.length + std::min (lastInBlock, take);
    r.length += take;
    r.published.store (r.length, std::memory_order_release);

    if (r.length >= r.capacity || r.length - r.lastSound >= r.quietFrames)
        r.done.store (true, std::memory_order_release);
    return 0;
}

bool writeWav (const std::string& path, const Recording& r, jack_nframes_t frames, int rate)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = (int) r.kept.size();
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open (path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;

    std::vector<float> interleaved ((size_t) frames * r.kept.size());
    for (jack_nframes_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < r.kept.size(); ++c)
            interleaved[(size_t) i * r.kept.size() + c] = r.kept[c][i];

    const bool complete = sf_writef_float (file, interleaved.data(), (sf_count_t) frames) == (sf_count_t) frames;
    return sf_close (file) == 0 && complete;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: %s <file.wav> <port-pattern> <channels> <wait-seconds>\n", argv[0]);
        return 1;
    }

    const std::string path = argv[1];
    const std::string pattern = argv[2];
    const int channels = std::atoi (argv[3]);
    const double waitSeconds = std::atof (argv[4]);
    if (channels < 1 || channels > 8 || ! (waitSeconds > 0.0))
    {
        std::fprintf (stderr, "bad channel count or waiting time\n");
        return 1;
    }

    std::signal (SIGTERM, requestStop);
    std::signal (SIGINT, requestStop);

    // The server, once it is up.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double> (waitSeconds);
    jack_status_t status {};
    jack_client_t* client = nullptr;
    while ((client = jack_client_open ("corvane-note-recorder", JackNoStartServer, &status)) == nullptr)
    {
        if (stopRequested != 0 || std::chrono::steady_clock::now() > giveUp)
        {
            std::fprintf (stderr, "no JACK server (status 0x%x)\n", (unsigned) status);
            return 1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    // The ports to record, once they exist.
    std::vector<std::string> sources;
    while (sources.size() < (size_t) channels)
    {
        sources.clear();
        if (const char** names = jack_get_ports (client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
        {
            for (int i = 0; names[i] != nullptr && sources.size() < (size_t) channels; ++i)
                sources.emplace_back (names[i]);
            jack_free (names);
        }
        if (sources.size() >= (size_t) channels)
            break;
        if (stopRequested != 0 || std::chrono::steady_clock::now() > giveUp)
        {
            std::fprintf (stderr, "no %d output ports match %s\n", channels, pattern.c_str());
            jack_client_close (client);
            return 1;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    const auto rate = jack_get_sample_rate (client);
    Recording recording;
    recording.capacity = (jack_nframes_t) std::lround (keptSeconds * rate);
    recording.quietFrames = (jack_nframes_t) std::lround (quietSeconds * rate);
    recording.waitFrames = (jack_nframes_t) std::lround (waitSeconds * rate);
    recording.kept.assign ((size_t) channels, std::vector<float> (recording.capacity, 0.0f));
    for (int c = 0; c < channels; ++c)
    {
        const auto name = "in_" + std::to_string (c + 1);
        auto* port = jack_port_register (client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        if (port == nullptr)
        {
            std::fprintf (stderr, "could not register %s\n", name.c_str());
            jack_client_close (client);
            return 1;
        }
        recording.inputs.push_back (port);
    }

    if (jack_set_process_callback (client, process, &recording) != 0 || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "could not activate the client\n");
        jack_client_close (client);
        return 1;
    }
    for (int c = 0; c < channels; ++c)
        if (jack_connect (client, sources[(size_t) c].c_str(), jack_port_name (recording.inputs[(size_t) c])) != 0)
        {
            std::fprintf (stderr, "could not connect %s\n", sources[(size_t) c].c_str());
            jack_client_close (client);
            return 1;
        }

    std::printf ("recording\n");
    std::fflush (stdout);

    while (! recording.done.load (std::memory_order_acquire) && stopRequested == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    jack_deactivate (client);
    const auto frames = recording.published.load (std::memory_order_acquire);
    const bool heard = recording.heard.load (std::memory_order_acquire);
    jack_client_close (client);

    if (! writeWav (path, recording, frames, (int) rate))
    {
        std::fprintf (stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    std::printf ("written %u\n", (unsigned) frames);
    std::fflush (stdout);
    return heard ? 0 : 2;
}
