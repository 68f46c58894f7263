// Plays ZZT music in the editor: turns lines into sound and feeds a sink,
// never holding up the thread it is called on.
#pragma once

#include "audio/audio_sink.h"
#include "audio/playback_music.h"
#include "sound/music.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

enum class PlayMode {
    kAsWritten, // every line's events back to back
    kAsGame,    // as the game plays the lines pasted into one object
};

class PlaybackEngine : public QObject {
    Q_OBJECT
public:
    // The real window passes MakeSystemAudioSink(), tests a FakeAudioSink.
    explicit PlaybackEngine(std::unique_ptr<AudioSink> sink, QObject* parent = nullptr);
    ~PlaybackEngine() override;

    // Stops what plays and starts the lines. Gives the reason when nothing
    // can play (for a message box); then nothing plays and no signal comes.
    // Lines without music start nothing and finish at once.
    std::optional<QString> PlayLines(const std::vector<std::string>& lines,
                                     PlayMode mode = PlayMode::kAsWritten);
    std::optional<QString> PlayTimeline(Timeline timeline);
    std::optional<QString> PlayMusic(PlaybackMusic music);

    // Silences playback at once; no signal follows for it.
    void Stop();

    bool IsPlaying() const { return playing_; }
    // How far the current playback has been heard, in samples: what the
    // device has pulled less what it still holds; 0 when nothing plays.
    uint64_t Position() const;
    // The line of the music heard at Position(), from the music's own
    // LineTrack (the events the synthesizer pulls, so no timing is worked
    // out twice); nullopt when nothing plays, before the first sound, and
    // for music of no lines. Asked again and again as the music plays: the
    // line marks it has passed are let go.
    std::optional<LinePlace> SoundingLine();
    // The latest playback's samples, for progress and measurements; null
    // before the first.
    std::shared_ptr<const SampleSource> CurrentSource() const { return source_; }
    AudioSink& Sink() { return *sink_; }

signals:
    // The music played to its end.
    void playbackFinished();
    // The device gave up during playback; `reason` is for the user.
    void playbackFailed(const QString& reason);

private:
    // What the sink's thread reports; it waits under reportsMutex_ until the engine's thread
    // takes it, so that the hand-over is ordered by a lock the thread sanitizer sees.
    struct SinkReport {
        uint64_t generation = 0;
        bool failed = false;
        std::string reason; // of a failure
    };
    void Post(SinkReport report);
    void TakeReports();
    void OnFinished(uint64_t generation);
    void OnFailed(uint64_t generation, const QString& reason);

    std::mutex reportsMutex_;
    std::vector<SinkReport> reports_; // guarded by reportsMutex_

    std::unique_ptr<AudioSink> sink_;
    std::shared_ptr<SampleSource> source_;
    std::shared_ptr<LineTrack> lines_; // the current playback's, or null
    uint64_t generation_ = 0;          // tells the current playback's reports from stale ones
    bool playing_ = false;
};
