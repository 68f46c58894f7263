#include "audio/qt_audio_sink.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

QAudioFormat PlaybackFormat() {
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Hands the source's samples to Qt Multimedia, which pulls from it.
class SourceDevice : public QIODevice {
public:
    explicit SourceDevice(std::shared_ptr<SampleSource> source) : source_(std::move(source)) {}

    bool isSequential() const override { return true; }
    bool atEnd() const override { return source_->Exhausted() || source_->Stopped(); }
    qint64 bytesAvailable() const override {
        const uint64_t left = atEnd() ? 0 : source_->TotalSamples() - source_->SamplesRead();
        return QIODevice::bytesAvailable() +
               static_cast<qint64>(std::min<uint64_t>(left * 2, 1 << 30));
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const size_t samples = static_cast<size_t>(std::max<qint64>(maxSize, 0) / 2);
        buffer_.resize(samples);
        const size_t n = source_->Read(buffer_);
        std::memcpy(data, buffer_.data(), n * 2);
        return static_cast<qint64>(n) * 2;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<SampleSource> source_;
    std::vector<int16_t> buffer_;
};

} // namespace

// The callbacks of one playback, closed for good by Stop.
struct QtAudioSink::Gate {
    std::mutex mutex;
    bool open = true;
    Callbacks callbacks;

    void Close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void Finished() {
        std::lock_guard lock(mutex);
        if (open && callbacks.finished) {
            open = false;
            callbacks.finished();
        }
    }
    void Failed(const std::string& reason) {
        std::lock_guard lock(mutex);
        if (open && callbacks.failed) {
            open = false;
            callbacks.failed(reason);
        }
    }
};

// The device objects of one playback. The sink owns the source device
// (as its Qt child), and both are deleted through the event loop, since
// the end is often noticed inside one of the sink's own signals.
struct QtAudioSink::Playback {
    std::shared_ptr<SampleSource> source;
    std::shared_ptr<Gate> gate;
    QAudioSink* sink = nullptr;
};

QtAudioSink::QtAudioSink() : QtAudioSink(&QMediaDevices::defaultAudioOutput) {}

QtAudioSink::QtAudioSink(DeviceChooser chooser)
    : chooser_(std::move(chooser)), worker_(std::make_unique<QObject>()) {
    thread_.setObjectName("audio output");
    worker_->moveToThread(&thread_);
    thread_.start();
}

QtAudioSink::~QtAudioSink() {
    if (gate_) {
        gate_->Close();
    }
    // The device objects belong to the worker thread: end them there. The
    // wait is on a promise of our own rather than a blocking queued call,
    // whose wait is inside Qt, where the thread sanitizer cannot see it.
    std::future<void> ended = tornDown_.get_future();
    QMetaObject::invokeMethod(
        worker_.get(),
        [this] {
            TearDownOnWorker();
            tornDown_.set_value();
        },
        Qt::QueuedConnection);
    ended.wait();
    thread_.quit();
    thread_.wait();
}

std::optional<std::string> QtAudioSink::Start(std::shared_ptr<SampleSource> source,
                                              Callbacks callbacks) {
    const QAudioDevice device = chooser_ ? chooser_() : QAudioDevice();
    if (device.isNull()) {
        return "no audio output device";
    }
    if (!device.isFormatSupported(PlaybackFormat())) {
        return "the audio device \"" + device.description().toStdString() +
               "\" cannot play 48 kHz 16-bit mono sound";
    }
    Stop();
    auto gate = std::make_shared<Gate>();
    gate->callbacks = std::move(callbacks);
    gate_ = gate;
    QMetaObject::invokeMethod(
        worker_.get(),
        [this, device, source = std::move(source), gate] { StartOnWorker(device, source, gate); },
        Qt::QueuedConnection);
    return std::nullopt;
}

void QtAudioSink::Stop() {
    if (!gate_) {
        return;
    }
    gate_->Close();
    gate_.reset();
    QMetaObject::invokeMethod(
        worker_.get(), [this] { TearDownOnWorker(); }, Qt::QueuedConnection);
}

void QtAudioSink::StartOnWorker(const QAudioDevice& device,
                                const std::shared_ptr<SampleSource>& source,
                                std::shared_ptr<Gate> gate) {
    TearDownOnWorker();
    auto playback = std::make_unique<Playback>();
    playback->source = source;
    playback->gate = std::move(gate);
    auto* sink = new QAudioSink(device, PlaybackFormat());
    auto* feed = new SourceDevice(source);
    feed->setParent(sink);
    feed->open(QIODevice::ReadOnly);
    // A tenth of a second in the device: Stop is heard at once, and the
    // worker renders far faster than that drains.
    sink->setBufferSize(kSampleRate / 10 * 2);
    playback->sink = sink;
    QObject::connect(sink, &QAudioSink::stateChanged, sink, [this, sink](QAudio::State state) {
        if (!playing_ || playing_->sink != sink) {
            return;
        }
        if (state == QAudio::IdleState && playing_->source->Exhausted()) {
            playing_->gate->Finished();
            TearDownOnWorker();
        } else if (state == QAudio::StoppedState && sink->error() != QAudio::NoError) {
            playing_->gate->Failed("the audio device stopped (error " +
                                   std::to_string(static_cast<int>(sink->error())) + ")");
            TearDownOnWorker();
        }
    });
    playing_ = std::move(playback);
    sink->start(feed);
    if (playing_ && sink->error() != QAudio::NoError) {
        playing_->gate->Failed("the audio device could not be opened");
        TearDownOnWorker();
    }
}

void QtAudioSink::TearDownOnWorker() {
    if (!playing_) {
        return;
    }
    std::unique_ptr<Playback> ending = std::move(playing_);
    ending->sink->disconnect();
    ending->sink->stop();
    ending->sink->deleteLater();
}

std::unique_ptr<AudioSink> MakeSystemAudioSink() {
    return std::make_unique<QtAudioSink>();
}
