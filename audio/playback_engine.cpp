#include "audio/playback_engine.h"

#include "sound/play_as_game.h"

#include <QMetaObject>

#include <algorithm>

PlaybackEngine::PlaybackEngine(std::unique_ptr<AudioSink> sink, QObject* parent)
    : QObject(parent), sink_(std::move(sink)) {}

PlaybackEngine::~PlaybackEngine() {
    // After Stop the sink calls back no more, so nothing reaches a dead engine.
    Stop();
}

std::optional<QString> PlaybackEngine::PlayLines(const std::vector<std::string>& lines,
                                                 PlayMode mode) {
    return PlayTimeline(mode == PlayMode::kAsGame ? PlayAsGame(lines).timeline
                                                  : WrittenTimeline(lines));
}

std::optional<QString> PlaybackEngine::PlayTimeline(Timeline timeline) {
    return PlayMusic(std::move(timeline));
}

std::optional<QString> PlaybackEngine::PlayMusic(PlaybackMusic music) {
    Stop();
    const uint64_t generation = ++generation_;
    lines_ = music.Lines();
    source_ = std::make_shared<SampleSource>(std::move(music));
    // The end is reported through the engine's event loop, also when nothing
    // is to be played, so the signal never comes before this call returns.
    auto finished = [this, generation] { Post({generation, false, {}}); };
    if (source_->TotalSamples() == 0) {
        finished();
        playing_ = true;
        return std::nullopt;
    }
    AudioSink::Callbacks callbacks;
    // These run on the sink's thread: hop to the engine's own.
    callbacks.finished = std::move(finished);
    callbacks.failed = [this, generation](const std::string& reason) {
        Post({generation, true, reason});
    };
    if (std::optional<std::string> problem = sink_->Start(source_, std::move(callbacks))) {
        source_->Stop();
        return QString::fromStdString(*problem);
    }
    playing_ = true;
    return std::nullopt;
}

void PlaybackEngine::Post(SinkReport report) {
    {
        const std::lock_guard<std::mutex> lock(reportsMutex_);
        reports_.push_back(std::move(report));
    }
    QMetaObject::invokeMethod(
        this, [this] { TakeReports(); }, Qt::QueuedConnection);
}

void PlaybackEngine::TakeReports() {
    std::vector<SinkReport> reports;
    {
        const std::lock_guard<std::mutex> lock(reportsMutex_);
        reports.swap(reports_);
    }
    // Each post wakes the engine once; an earlier wake-up may have taken this one's report.
    for (const SinkReport& report : reports) {
        if (report.failed) {
            OnFailed(report.generation, QString::fromStdString(report.reason));
        } else {
            OnFinished(report.generation);
        }
    }
}

uint64_t PlaybackEngine::Position() const {
    if (!playing_ || !source_) {
        return 0;
    }
    const uint64_t pulled = source_->SamplesRead();
    return pulled - std::min(pulled, sink_->HeldSamples());
}

std::optional<LinePlace> PlaybackEngine::SoundingLine() {
    if (!playing_ || !lines_) {
        return std::nullopt;
    }
    return lines_->At(Position());
}

void PlaybackEngine::Stop() {
    ++generation_;
    if (source_) {
        source_->Stop();
    }
    sink_->Stop();
    playing_ = false;
}

void PlaybackEngine::OnFinished(uint64_t generation) {
    if (generation != generation_ || !playing_) {
        return;
    }
    playing_ = false;
    emit playbackFinished();
}

void PlaybackEngine::OnFailed(uint64_t generation, const QString& reason) {
    if (generation != generation_ || !playing_) {
        return;
    }
    playing_ = false;
    source_->Stop();
    emit playbackFailed(reason);
}
