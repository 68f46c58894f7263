// Where playback's samples go: the sound device, or a fake one in tests.
#pragma once

#include "audio/sample_source.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class AudioSink {
public:
    // Called on the sink's own thread; the engine passes them on to its own.
    struct Callbacks {
        std::function<void()> finished;                 // the music has played out
        std::function<void(const std::string&)> failed; // the device gave up
    };

    virtual ~AudioSink() = default;

    // Starts pulling from `source` on a thread that is not the caller's and
    // returns at once. Gives the reason when nothing can play, such as
    // "no audio output device"; then no callback comes.
    virtual std::optional<std::string> Start(std::shared_ptr<SampleSource> source,
                                             Callbacks callbacks) = 0;

    // Stops pulling and drops what the device still holds. Returns without
    // waiting on the device; no callback of the stopped playback comes after.
    virtual void Stop() = 0;

    // How many samples the device takes in ahead of what is heard (its
    // buffer): the playing position is what it has pulled less these.
    virtual uint64_t HeldSamples() const { return 0; }
};
