// Listening in the main window: F5 plays the song as Export would write it,
// F6 the sequence list as it stands (the line in edit as the box shows it),
// F8 the song from the selected sequence line on, F7 stops; while one
// plays, the line sounding is marked in the sequence list and its module
// in the module list. Each sequence-list entry's tooltip tells what the
// game makes of it. All of it only reads the window: nothing is committed
// into the lists or the song, and the window's handlers know nothing of it.
#pragma once

#include "audio/audio_sink.h"
#include "audio/playback_engine.h"
#include "audio/timeline_builder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CComposerDlg;
class MarkDelegate;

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
    // song from its start (F5), or the shown module's sequence list (F6);
    // F8, from a line in the middle, sets none.
    enum class Played { kNothing, kSong, kSequence };

    // Binds F5, F6, F7 and F8 in `window`, adds them to its window menu and
    // answers tooltip requests on its sequence list. `window` must outlive
    // this object; `sink` is where the sound goes (MakeSystemAudioSink() in
    // the program, a fake in tests).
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
    // F8: the sequence list as F6 plays it, from the selected line (the
    // first without a selection) to its end, then the song entries after
    // the one that names the shown module (the selected song entry if it
    // does, else the first that does), each as F5 plays it, but the shown
    // module as the sequence list stands wherever it comes again.
    void PlayFromLine();
    // F5 or F6 was pressed and its music has not started yet.
    bool Preparing() const { return preparing_; }

    // The lines F5 and F6 play at this moment.
    std::vector<std::string> SongLines() const;
    std::vector<std::string> SequenceLines() const;

    // The rows marked as sounding now in the sequence and module lists;
    // -1 for none.
    int SequenceMark() const;
    int ModuleMark() const;
    // Moves the marks to what the engine plays now (a timer does it while
    // music plays).
    void UpdateMarks();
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
    // What each module of a playback's pieces stands for in the window.
    struct PieceOrigin {
        std::optional<int32_t> number; // the module's number; none for no module shown
        bool shownList = false;        // its rows are the sequence list's as it stood
    };
    struct Listening {
        std::vector<PieceOrigin> pieces;
        std::optional<int32_t> shown; // the shown module's number at the key press
    };

    std::string ExportText() const;
    // The shown module's number; none when no module is shown.
    std::optional<int32_t> ShownNumber() const;
    void Prepare(TimelineBuilder::Job job, Listening listening);
    void SetMarks(int sequenceRow, int moduleRow);
    void TakeBuilt();
    void OnTimelineBuilt(uint64_t ticket, PlaybackMusic music);
    void Report(const QString& reason);

    CComposerDlg& window_;
    PlaybackEngine engine_;
    std::vector<QPointer<QObject>> bindings_; // F5, F6, F7 in the window
    uint64_t ticket_ = 0;                     // of the latest request; every key moves it on
    bool preparing_ = false;
    Listening pending_; // of the music being built
    Listening playing_; // of the music that plays
    QTimer marks_;      // moves the marks while music plays
    MarkDelegate* sequenceMarks_ = nullptr;
    MarkDelegate* moduleMarks_ = nullptr;
    Played played_ = Played::kNothing;
    std::mutex builtMutex_;
    // The latest music the builder made, until the window takes it; guarded by builtMutex_.
    std::optional<std::pair<uint64_t, PlaybackMusic>> built_;
    TimelineBuilder builder_; // after what its reports reach
};
