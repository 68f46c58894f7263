// The system's sound device through Qt Multimedia. The device is fed on a
// thread of its own, so the window's thread never waits on it.
#pragma once

#include "audio/audio_sink.h"

#include <QAudioDevice>
#include <QThread>

#include <functional>
#include <future>
#include <memory>

class QtAudioSink : public AudioSink {
public:
    // Picks the device to play on; a null device means there is none.
    using DeviceChooser = std::function<QAudioDevice()>;

    // Plays on the system's default output device.
    QtAudioSink();
    explicit QtAudioSink(DeviceChooser chooser);
    QtAudioSink(const QtAudioSink&) = delete;
    QtAudioSink& operator=(const QtAudioSink&) = delete;
    ~QtAudioSink() override;

    std::optional<std::string> Start(std::shared_ptr<SampleSource> source,
                                     Callbacks callbacks) override;
    void Stop() override;

private:
    struct Gate;
    struct Playback;
    void StartOnWorker(const QAudioDevice& device, const std::shared_ptr<SampleSource>& source,
                       std::shared_ptr<Gate> gate);
    void TearDownOnWorker();

    DeviceChooser chooser_;
    QThread thread_;
    std::unique_ptr<QObject> worker_;   // lives on thread_: the target of queued work
    std::shared_ptr<Gate> gate_;        // the current playback's callbacks
    std::unique_ptr<Playback> playing_; // touched on thread_ only
    std::promise<void> tornDown_;       // kept by thread_ once the destructor's teardown ran
};

// The sink the window uses: the system's default output device.
std::unique_ptr<AudioSink> MakeSystemAudioSink();
