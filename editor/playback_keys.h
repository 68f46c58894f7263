// Listening in the main window: F5 plays the song as Export would write it,
// F6 the sequence list as it stands (the line in edit as the box shows it),
// F7 stops; each sequence-list entry's tooltip tells what the game makes of
// it. All of it only reads the window: nothing is committed into the lists
// or the song, and the window's handlers know nothing of it.
#pragma once

#include "audio/audio_sink.h"
#include "audio/playback_engine.h"
#include "audio/timeline_builder.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CComposerDlg;

// The tooltip of a sequence-list entry: its events, ticks and seconds, the
// characters the game ignores and the warnings, one item a line, each shown
// in code page 437 as the list shows its entries. A character the game
// ignores is named by its glyph with the byte's value beside it. With
// `columns` above 0, every line is wrapped at spaces to at most that many
// characters (a longer word is broken).
QString SequenceTooltip(std::string_view line, int columns = 0);

// `text` wrapped line by line to at most `columns` characters.
QString WrapText(const QString& text, int columns);

class PlaybackKeys : public QObject {
    Q_OBJECT

public:
    // What the latest key asked to play, for the picture's playhead: the
    // song from its start (F5), or the shown module's sequence list (F6).
    enum class Played { kNothing, kSong, kSequence };

    // Binds F5, F6 and F7 in `window` and answers tooltip requests on its
    // sequence list. `window` must outlive this object; `sink` is where the
    // sound goes (MakeSystemAudioSink() in the program, a fake in tests).
    PlaybackKeys(CComposerDlg& window, std::unique_ptr<AudioSink> sink);
    ~PlaybackKeys() override;
    PlaybackKeys(const PlaybackKeys&) = delete;
    PlaybackKeys& operator=(const PlaybackKeys&) = delete;

    // F5, F6, F7. F5 and F6 stop what plays, take the lines at once and
    // start them once their timeline is built, off the window's thread. A
    // playback that cannot start, or whose device gives up, is reported in
    // a box of the window; nothing else changes.
    void PlaySong();
    void PlaySequence();
    void Stop();
    // F5 or F6 was pressed and its music has not started yet.
    bool Preparing() const { return preparing_; }

    // The lines F5 and F6 play at this moment.
    std::vector<std::string> SongLines() const;
    std::vector<std::string> SequenceLines() const;

    // How many characters a tooltip line may hold: a line no wider than
    // the window.
    int TooltipColumns() const;
    // The tooltip of sequence-list entry `row` as it reads now; empty for
    // a row that does not exist.
    QString EntryTooltip(int row) const;

    PlaybackEngine& Engine() { return engine_; }
    const PlaybackEngine& Engine() const { return engine_; }
    Played LastPlayed() const { return played_; }

signals:
    // The music of the latest key has begun to play.
    void musicStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string ExportText() const;
    void Prepare(TimelineBuilder::Job job);
    void OnTimelineBuilt(uint64_t ticket, PlaybackMusic music);
    void Report(const QString& reason);

    CComposerDlg& window_;
    PlaybackEngine engine_;
    std::vector<QPointer<QObject>> bindings_; // F5, F6, F7 in the window
    uint64_t ticket_ = 0;                     // of the latest request; every key moves it on
    bool preparing_ = false;
    Played played_ = Played::kNothing;
    TimelineBuilder builder_; // after what its reports reach
};
