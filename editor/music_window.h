// "Show the Music...": the picture of the song's music (picture/, drawn by
// plot/) in a window of its own beside the editor. It follows the song as
// the editor shows it, redrawing after each store and each change of the
// lists; it zooms (wheel, Ctrl + and -, Ctrl+0 to fit) and scrolls; a click
// on a bar selects that bar's module and line in the editor, through the
// editor's own selection handlers; and while the playback keys play, a
// playhead moves across it with the sound.
//
// The window only reads the editor: what it changes there, it changes as
// the user's own clicks in the module and sequence lists would.
#pragma once

#include "picture/picture.h"
#include "picture/picture_view.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CComposerDlg;
class MusicSurface;
class PlaybackKeys;
class QAction;
class QLabel;
class QScrollBar;
class SampleSource;

class MusicWindow : public QWidget {
    Q_OBJECT

public:
    // A window of its own (a child of `editor`, so that the editor's modal
    // loop lets it take input, and it goes with the editor). `editor` must
    // outlive it. It makes its picture at once.
    explicit MusicWindow(CComposerDlg& editor);
    ~MusicWindow() override;

    // The keys whose playback the playhead follows; null for none.
    void SetPlayback(PlaybackKeys* keys);
    // Moves the window beside `editor` (to its right, else below it), on
    // the editor's screen.
    void PlaceBeside(const QWidget& editor);

    // The rows shown: the song as written alone, or with the rows of the
    // game (the export pasted into one object at the default cycle, and the
    // game-ready text).
    bool AsGame() const { return asGame_; }
    void SetAsGame(bool asGame);

    // Zooming keeps the tick under `anchorX` (a surface x) where it is.
    void ZoomBy(double factor, double anchorX);
    void ZoomIn();
    void ZoomOut();
    // The whole song across the window; it stays fitted as the song changes
    // until the user zooms.
    void Fit();
    bool Fitted() const { return fitted_; }
    // Scrolls so that the stretch shown starts at `tick`.
    void ScrollTo(uint64_t tick);

    // Makes the picture again from the song as the editor shows it (the
    // model, with the sequence list and the box as Save would store them),
    // unless that song is the one it shows already. The window does this by
    // itself after each change, once per turn of the event loop however
    // many changes came.
    void Rebuild();
    const Picture& CurrentPicture() const { return picture_; }
    // Where the picture's parts are on the surface now.
    PictureView View() const;
    // The widget the picture is drawn on and clicked in; its points are the
    // view's pixels, less VerticalOffset() in y.
    QWidget& Surface() const;
    int VerticalOffset() const;

    // Selects, in the editor, the module and line of what lies at `point`
    // of the surface (a bar, a drop, or the line sounding there); false,
    // and nothing changes, where nothing lies.
    bool SelectAt(QPoint point);

    // The playhead's tick on the written row; none while nothing plays, or
    // while what plays (the sequence list of a module in no song entry)
    // has no place in the picture.
    std::optional<double> PlayheadTick() const { return playhead_; }

private:
    friend class MusicSurface;

    void ScheduleRebuild();
    void UpdateScrollBars();
    void UpdateStatus();
    void Invalidate();
    void PaintSurface(QPainter& painter);
    void OnMusicStarted();
    void OnFrame();
    void StopPlayhead();
    double PlotWidth() const;
    double FitTicksPerPixel() const;
    uint64_t Span() const;

    CComposerDlg& editor_;
    QPointer<PlaybackKeys> keys_;
    Picture picture_;
    std::string madeFrom_; // the song file's bytes of the song the picture shows
    std::optional<bool> madeAsGame_;
    bool asGame_ = false;
    bool fitted_ = true;
    double ticksPerPixel_ = 1;
    uint64_t from_ = 0;
    uint64_t scrollStep_ = 1; // ticks per scroll-bar unit, so that the bar's int holds any song
    bool rebuildPending_ = false;
    bool updatingBars_ = false;

    // The drawing of the current view, without the playhead, kept while
    // the picture and the view stay as they are.
    QImage drawn_;
    bool drawnValid_ = false;

    // The playhead: where the playing music starts on the written row, and
    // the playback it follows.
    std::weak_ptr<const SampleSource> source_;
    double origin_ = 0;
    std::optional<double> playhead_;
    QTimer frames_;

    MusicSurface* surface_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* asWritten_ = nullptr;
    QAction* asGameAction_ = nullptr;
};
