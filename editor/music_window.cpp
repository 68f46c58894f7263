/*
 * Shows the editor's song as a picture in a window of its own, with zoom, scrolling, a moving
 * playhead and clicks that select the line drawn there. Changes in the editor's lists and stores
 * lead through ScheduleRebuild to Rebuild, which makes picture_ anew when the song's bytes or the
 * choice of rows differ. fitted_, ticksPerPixel_ and from_ say which ticks are in view, and View()
 * turns them into the mapping that painting and clicks share; code that changes them must call
 * UpdateScrollBars and then Invalidate. The playhead runs apart from this: OnMusicStarted finds
 * where it begins, and OnFrame moves it on a timer while the same source plays.
 */
#include "editor/music_window.h"

#include "audio/sample_source.h"
#include "clock/game_clock.h"
#include "editor/composer_dlg.h"
#include "editor/playback_keys.h"
#include "plot/plot_painter.h"
#include "song/song.h"
#include "song/song_file.h"
#include "sound/synth.h"
#include "window/list_box.h"

#include <QAbstractItemModel>
#include <QActionGroup>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace {

// The most a zoom shows of one tick, in pixels.
constexpr double kMinTicksPerPixel = 1.0 / 8;
// One wheel notch zooms by this factor, the toolbar's actions by its square, 1.5625.
constexpr double kZoomStep = 1.25;
// A click finds a drop mark within this many pixels.
constexpr double kClickSlackPixels = 4;
// The playhead moves this often while music plays.
constexpr int kFrameMs = 30;
constexpr int kInitialWidth = 960;

// The sound's ticks in samples heard, at the synthesizer's rate.
double SamplesToTicks(double samples) {
    // Samples over the sample rate are seconds; the chip's counts per second over its counts per
    // tick are ticks per second. The centihertz are divided by 100 to get counts per second.
    return samples * (static_cast<double>(kTimerChipCentihertz) / 100.0) /
           (static_cast<double>(kTimerChipCountsPerTick) * kSampleRate);
}

// Selects entry `row` of `list` as a click of the user does: the entry
// becomes the selection and the list tells its window, whose handler runs.
void SelectAsUser(ListBox& list, int32_t row) {
    // The signal is emitted last, so that its handlers find the new selection already in place.
    const QModelIndex index = list.model()->index(row, 0);
    list.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    list.scrollTo(index);
    emit list.SelectionMadeByUser();
}

// The first module-list entry naming module `number`, as the editor finds
// a module by its entry's leading number; -1 for none.
int32_t ModuleRow(const ListBox& modules, int32_t number) {
    for (int32_t row = 0; row < modules.GetCount(); ++row) {
        if (LeadingNumber(TextAt(modules, row)) == number) {
            return row;
        }
    }
    return -1;
}

QString Thousands(uint64_t n) {
    // The locale is fixed, so 12345 reads "12,345" whatever language the system uses.
    return QLocale(QLocale::English).toString(static_cast<qulonglong>(n));
}

} // namespace

// The picture's surface: it paints the window's drawing and playhead and
// hands clicks, wheel turns and resizes to the window.
class MusicSurface : public QWidget {
public:
    explicit MusicSurface(MusicWindow& owner) : QWidget(&owner), owner_(owner) {
        setObjectName(QStringLiteral("musicSurface"));
        // Qt does not clear an opaque widget before painting, so PaintSurface must cover the whole
        // surface itself, which its fillRect does.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(PictureView::kMinWidth, 120);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        owner_.PaintSurface(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            // The point is passed in the surface's own coordinates; SelectAt adds the vertical
            // scroll.
            owner_.SelectAt(event->position().toPoint());
        }
    }
    void wheelEvent(QWheelEvent* event) override {
        const QPoint turn = event->angleDelta();
        if (turn.x() != 0 || (event->modifiers() & Qt::ShiftModifier) != 0) {
            // Sideways: scroll, as a horizontal wheel or Shift does elsewhere.
            const int delta = turn.x() != 0 ? turn.x() : turn.y();
            // A notch of 120 moves the bar by three single steps. Multiplying before dividing
            // keeps the small deltas of fine wheels and touchpads from being rounded to nothing
            // straight away.
            owner_.hbar_->setValue(owner_.hbar_->value() - delta * owner_.hbar_->singleStep() / 40);
        } else if (turn.y() != 0) {
            // The power makes turns add up: 240 zooms by 1.25 twice, 60 by its square root, and
            // -120 by 0.8. The tick under the pointer stays where it is.
            owner_.ZoomBy(std::pow(kZoomStep, turn.y() / 120.0), event->position().x());
        }
        event->accept();
    }
    void resizeEvent(QResizeEvent*) override {
        // A fitted picture gets a new scale for the new width; a zoomed one keeps its scale and
        // shows more or fewer ticks.
        if (owner_.fitted_) {
            owner_.ticksPerPixel_ = owner_.FitTicksPerPixel();
        }
        owner_.UpdateScrollBars();
        owner_.Invalidate();
    }

private:
    MusicWindow& owner_;
};

MusicWindow::MusicWindow(CComposerDlg& editor) : QWidget(&editor, Qt::Window), editor_(editor) {
    setObjectName(QStringLiteral("musicWindow"));
    setWindowTitle(QStringLiteral("Orlano - The Music"));
    // Closing the window deletes it, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("musicTools"));
    auto* rows = new QActionGroup(this);
    asWritten_ = tools->addAction(QStringLiteral("As written"));
    asGameAction_ = tools->addAction(QStringLiteral("As the game plays it"));
    for (QAction* action : {asWritten_, asGameAction_}) {
        action->setCheckable(true);
        rows->addAction(action);
    }
    asWritten_->setChecked(true);
    asGameAction_->setToolTip(QStringLiteral(
        "Add the rows of the game: the export pasted into one object (cycle 3), with the "
        "lines it drops, and the game-ready text"));
    // These listen to triggered, not toggled: SetAsGame checks the actions itself, and setChecked
    // does not send triggered, so it is not called again from within.
    connect(asWritten_, &QAction::triggered, this, [this] { SetAsGame(false); });
    connect(asGameAction_, &QAction::triggered, this, [this] { SetAsGame(true); });
    tools->addSeparator();
    QAction* zoomIn = tools->addAction(QStringLiteral("Zoom In"), this, &MusicWindow::ZoomIn);
    QAction* zoomOut = tools->addAction(QStringLiteral("Zoom Out"), this, &MusicWindow::ZoomOut);
    QAction* fit = tools->addAction(QStringLiteral("Fit"), this, &MusicWindow::Fit);
    // The second shortcut allows zooming in without Shift on keyboards where plus is the shifted
    // equals key.
    zoomIn->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    fit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    for (QAction* action : {zoomIn, zoomOut, fit}) {
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(action->text() + " (" +
                           action->shortcut().toString(QKeySequence::NativeText) + ")");
    }

    // The surface's resizeEvent uses both scroll bars, so they must be created before the layout
    // gives the surface its size.
    surface_ = new MusicSurface(*this);
    hbar_ = new QScrollBar(Qt::Horizontal, this);
    hbar_->setObjectName(QStringLiteral("musicScrollBar"));
    vbar_ = new QScrollBar(Qt::Vertical, this);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("musicStatus"));
    status_->setTextFormat(Qt::PlainText);

    auto* grid = new QGridLayout;
    grid->setSpacing(0);
    grid->addWidget(surface_, 0, 0);
    grid->addWidget(vbar_, 0, 1);
    grid->addWidget(hbar_, 1, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(tools);
    layout->addLayout(grid, 1);
    layout->addWidget(status_);

    connect(hbar_, &QScrollBar::valueChanged, this, [this](int value) {
        // Setting the bar's range can move its value and send this signal. Without the guard,
        // from_ would be overwritten in the middle of UpdateScrollBars, and rounded down to a
        // whole scroll step.
        if (updatingBars_) {
            return;
        }
        from_ = static_cast<uint64_t>(value) * scrollStep_;
        Invalidate();
    });
    // Scrolling up or down only shifts the image already drawn, so a repaint is enough and the
    // image stays valid.
    connect(vbar_, &QScrollBar::valueChanged, surface_, qOverload<>(&QWidget::update));

    // The playback keys work here as in the editor.
    const auto forward = [this](Qt::Key key, void (PlaybackKeys::*play)()) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, [this, play] {
            // keys_ is looked up when the key is pressed, so the shortcuts follow SetPlayback and
            // do nothing while there is no playback.
            if (keys_ != nullptr) {
                editor_.RunGuarded([this, play] { (keys_->*play)(); });
            }
        });
    };
    forward(Qt::Key_F5, &PlaybackKeys::PlaySong);
    forward(Qt::Key_F6, &PlaybackKeys::PlaySequence);
    forward(Qt::Key_F7, &PlaybackKeys::Stop);

    // What the editor shows changes through its lists and its stores.
    connect(&editor_, &CComposerDlg::songStored, this, &MusicWindow::ScheduleRebuild);
    // One edit can send several of these signals, as when the line editor commits a line by
    // deleting and inserting it; ScheduleRebuild gathers them into one rebuild.
    for (ListBox* list : {&editor_.SongList(), &editor_.ModuleList(), &editor_.SequenceList()}) {
        QAbstractItemModel* model = list->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, &MusicWindow::ScheduleRebuild);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &MusicWindow::ScheduleRebuild);
        connect(model, &QAbstractItemModel::rowsMoved, this, &MusicWindow::ScheduleRebuild);
        connect(model, &QAbstractItemModel::dataChanged, this, &MusicWindow::ScheduleRebuild);
        connect(model, &QAbstractItemModel::modelReset, this, &MusicWindow::ScheduleRebuild);
    }

    frames_.setInterval(kFrameMs);
    connect(&frames_, &QTimer::timeout, this, &MusicWindow::OnFrame);

    resize(kInitialWidth, 400);
    // This comes last because it uses the surface, the bars and the status label. Once the layout
    // sets the surface's real width, resizeEvent fits the picture again.
    Rebuild();
}

MusicWindow::~MusicWindow() = default;

void MusicWindow::SetPlayback(PlaybackKeys* keys) {
    if (keys_ == keys) {
        return;
    }
    if (keys_ != nullptr) {
        // The old keys are still used here, so they must be alive when they are replaced; an owner
        // about to destroy them has to pass null or other keys first.
        keys_->disconnect(this);
    }
    keys_ = keys;
    StopPlayhead();
    if (keys != nullptr) {
        connect(keys, &PlaybackKeys::musicStarted, this, &MusicWindow::OnMusicStarted);
        if (keys->Engine().IsPlaying()) {
            OnMusicStarted(); // opened while music plays
        }
    }
}

void MusicWindow::PlaceBeside(const QWidget& editor) {
    layout()->activate(); // the toolbar, bars and status have their heights
    const QRect frame = editor.frameGeometry();
    const QScreen* screen = editor.screen();
    const QRect room = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // The window manager's border, once there is one.
    const QSize border = frameGeometry().size() - size();
    // As wide as it starts, as tall as the picture with the toolbar, bars
    // and status around it.
    const QSize wanted(kInitialWidth, View().Height() + height() - surface_->height());
    constexpr int kGap = 8;
    struct Place {
        QPoint at;
        QSize size;
    };
    // The room given is for the whole frame, while a widget's size leaves out the border, so the
    // border is taken off: 700 pixels of room and a border of 10 leave 690. A result too small or
    // negative is turned down by the check further on.
    const auto fitted = [&](QPoint at, int roomWidth, int roomHeight) {
        return Place{at, QSize(std::min(wanted.width(), roomWidth - border.width()),
                               std::min(wanted.height(), roomHeight - border.height()))};
    };
    const int top = std::max(room.top(), frame.top());
    const int left = std::max(room.left(), frame.left());
    // QRect's right() and bottom() are the last pixels inside. With the editor ending at 999 and
    // the screen at 1919, the window starts at 1008 and has 912 pixels.
    const Place right = fitted(QPoint(frame.right() + 1 + kGap, top),
                               room.right() - frame.right() - kGap, room.bottom() + 1 - top);
    const Place below = fitted(QPoint(left, frame.bottom() + 1 + kGap), room.right() + 1 - left,
                               room.bottom() - frame.bottom() - kGap);
    Place onLeft =
        fitted(QPoint(0, top), frame.left() - room.left() - kGap, room.bottom() + 1 - top);
    // The x position depends on the width just worked out, so that the frame ends 8 pixels before
    // the editor. With the editor at 1000, a width of 900 and a border of 10, it is 82.
    onLeft.at.setX(frame.left() - kGap - onLeft.size.width() - border.width());
    // Beside the editor where there is room for a useful picture, else
    // wherever most of it fits.
    const Place* chosen = nullptr;
    // The first place that is large enough wins, in the order right, below, left, even if a later
    // one has more room.
    for (const Place* place : std::array<const Place*, 3>{&right, &below, &onLeft}) {
        if (place->size.width() >= 320 && place->size.height() >= 160) {
            chosen = place;
            break;
        }
    }
    if (chosen == nullptr) {
        resize(wanted.boundedTo(room.size() - border));
        move(room.topLeft());
        return;
    }
    // The layout may need more than the place offers; the window then grows beyond it rather than
    // squeezing its contents.
    resize(chosen->size.expandedTo(minimumSizeHint()));
    move(chosen->at);
}

void MusicWindow::SetAsGame(bool asGame) {
    // The checks are set even when nothing else changes, so the toolbar is right for a call from
    // code as well as for a click.
    asWritten_->setChecked(!asGame);
    asGameAction_->setChecked(asGame);
    if (asGame_ == asGame) {
        return;
    }
    asGame_ = asGame;
    Rebuild();
}

// ------------------------------------------------------------ the picture

void MusicWindow::ScheduleRebuild() {
    if (rebuildPending_) {
        return;
    }
    rebuildPending_ = true;
    // The zero timer fires once control is back in the event loop, so a delete followed by an
    // insert is seen as a finished edit. The flag is tested again because SelectAt may have
    // rebuilt in the meantime.
    QTimer::singleShot(0, this, [this] {
        if (rebuildPending_) {
            Rebuild();
        }
    });
}

void MusicWindow::Rebuild() {
    // Cleared first, so a change signalled while the picture is being made schedules another
    // rebuild instead of being swallowed.
    rebuildPending_ = false;
    if (g_pSong == nullptr) {
        return;
    }
    PictureOptions options;
    options.asGame = asGame_;
    bool changed = false;
    editor_.RunGuarded([&] {
        // Most stores change nothing (a line selected and left as it was):
        // the song file's bytes, a few milliseconds to make, tell whether
        // the picture, many more with the game's rows, is still right.
        std::string shown = editor_.SongAsShown();
        if (madeAsGame_ == asGame_ && shown == madeFrom_) {
            return;
        }
        Picture made;
        // MakePicture reads the song through g_pSong, so it has to run inside this call, while the
        // song is as the editor shows it.
        editor_.WithSongAsShown([&] {
            const ModuleIndex modules(*g_pSong);
            made = MakePicture(SongOrder(editor_.SongList()), modules, options);
        });
        // The members change only after the picture is complete; if making it throws, the old
        // picture still matches madeFrom_ and madeAsGame_.
        picture_ = std::move(made);
        madeFrom_ = std::move(shown);
        madeAsGame_ = asGame_;
        changed = true;
    });
    if (!changed) {
        return;
    }
    // A zoomed view keeps its scale and place when the song changes; UpdateScrollBars pulls from_
    // back if the song has become shorter.
    if (fitted_) {
        ticksPerPixel_ = FitTicksPerPixel();
        from_ = 0;
    }
    UpdateScrollBars();
    UpdateStatus();
    Invalidate();
}

double MusicWindow::PlotWidth() const {
    // The probe is built directly because View() may ask for Span(), which asks for this width,
    // and the calls would never end. The result is at least 1, so it can be divided by.
    const PictureView probe(picture_, surface_->width());
    return std::max(1.0, probe.PlotRight() - probe.PlotLeft());
}

double MusicWindow::FitTicksPerPixel() const {
    // An empty song counts as one tick. For a very short one the lower limit holds: 50 ticks on
    // 800 pixels would give 0.0625 ticks per pixel and is raised to 0.125.
    return std::max(kMinTicksPerPixel,
                    static_cast<double>(std::max<uint64_t>(picture_.ticks, 1)) / PlotWidth());
}

uint64_t MusicWindow::Span() const {
    // At least one tick, so that the range a zoomed View() covers is never empty.
    return std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(ticksPerPixel_ * PlotWidth())));
}

PictureView MusicWindow::View() const {
    if (fitted_) {
        return PictureView(picture_, surface_->width());
    }
    return PictureView(picture_, surface_->width(), from_, from_ + Span());
}

QWidget& MusicWindow::Surface() const {
    return *surface_;
}

int MusicWindow::VerticalOffset() const {
    return vbar_->value();
}

void MusicWindow::UpdateScrollBars() {
    updatingBars_ = true;
    const uint64_t span = Span();
    // The last tick at which the view can start without running past the end. The comparison
    // guards the unsigned subtraction, which would wrap for a song shorter than the view.
    const uint64_t last = picture_.ticks > span ? picture_.ticks - span : 0;
    if (fitted_) {
        from_ = 0;
    }
    from_ = std::min(from_, last);
    // The bar counts in steps small enough for an int.
    scrollStep_ = 1 + picture_.ticks / (uint64_t{1} << 30);
    // Below 2^30 ticks a step is one tick; at 2^30 it becomes two. The quotient therefore stays
    // under 2^30 for a song of any length.
    hbar_->setRange(0, static_cast<int>(last / scrollStep_));
    hbar_->setPageStep(static_cast<int>(std::max<uint64_t>(1, span / scrollStep_)));
    hbar_->setSingleStep(static_cast<int>(std::max<uint64_t>(1, span / 10 / scrollStep_)));
    // The value is set after the range, since the bar clamps it to the range it has at that
    // moment. from_ itself keeps the exact tick.
    hbar_->setValue(static_cast<int>(from_ / scrollStep_));
    const int height = View().Height();
    vbar_->setRange(0, std::max(0, height - surface_->height()));
    vbar_->setPageStep(std::max(1, surface_->height()));
    // Hiding or showing this bar changes the surface's width, and its resizeEvent then comes back
    // here with the new size.
    vbar_->setVisible(vbar_->maximum() > 0);
    updatingBars_ = false;
}

void MusicWindow::UpdateStatus() {
    if (!picture_.error.empty()) {
        status_->setText(QString::fromStdString(picture_.error));
        return;
    }
    // Rounded to whole seconds, then split with the seconds padded to two digits: 125 seconds read
    // 2:05.
    const auto seconds = static_cast<uint64_t>(std::llround(TicksToSeconds(picture_.ticks)));
    QString text = QStringLiteral(" %1 lines, %2:%3")
                       .arg(Thousands(picture_.lines.size()))
                       .arg(seconds / 60)
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // Row 1 holds the game's playing and its drops; the size is checked because asGame_ alone does
    // not prove that the picture has that row.
    if (asGame_ && picture_.rows.size() > 1) {
        const size_t dropped = picture_.rows[1].drops.size();
        text += QStringLiteral("; as the game plays it (cycle %1): %2")
                    .arg(picture_.settings.objectCycle)
                    .arg(dropped == 0 ? QStringLiteral("nothing dropped")
                                      : QStringLiteral("%1 line%2 dropped")
                                            .arg(Thousands(dropped))
                                            .arg(dropped == 1 ? "" : "s"));
    }
    text += QStringLiteral(". Click a bar to select its line.");
    status_->setText(text);
}

// -------------------------------------------------------- zoom and scroll

void MusicWindow::ZoomBy(double factor, double anchorX) {
    if (factor <= 0) {
        return;
    }
    // The view is taken before the scale changes, since it tells which tick lies under the anchor
    // now. An anchor outside the plot is moved to its nearer edge.
    const PictureView before = View();
    const double x = std::clamp(anchorX, before.PlotLeft(), before.PlotRight());
    const double anchorTick = before.XToTick(x);
    const double fit = FitTicksPerPixel();
    // FitTicksPerPixel never gives less than kMinTicksPerPixel, so the limits are in the order
    // std::clamp requires. Zooming out as far as the fit switches to the fitted state, which then
    // follows resizes.
    const double wanted = std::clamp(ticksPerPixel_ / factor, kMinTicksPerPixel, fit);
    fitted_ = wanted >= fit;
    ticksPerPixel_ = fitted_ ? fit : wanted;
    // Puts the anchor's tick back under the anchor. With tick 5000 at 200 pixels into the plot and
    // 10 ticks per pixel, the view starts at 3000; a factor of 1.25 gives 8 ticks per pixel and a
    // start of 3400. A negative start becomes 0, and UpdateScrollBars limits the other end.
    const double left = anchorTick - (x - before.PlotLeft()) * ticksPerPixel_;
    from_ = fitted_ ? 0 : static_cast<uint64_t>(std::max(0.0, std::round(left)));
    UpdateScrollBars();
    Invalidate();
}

void MusicWindow::ZoomIn() {
    const PictureView view = View();
    // The actions have no pointer position, so the middle of the plot stays in place.
    ZoomBy(kZoomStep * kZoomStep, (view.PlotLeft() + view.PlotRight()) / 2);
}

void MusicWindow::ZoomOut() {
    const PictureView view = View();
    ZoomBy(1 / (kZoomStep * kZoomStep), (view.PlotLeft() + view.PlotRight()) / 2);
}

void MusicWindow::Fit() {
    fitted_ = true;
    ticksPerPixel_ = FitTicksPerPixel();
    from_ = 0;
    UpdateScrollBars();
    Invalidate();
}

void MusicWindow::ScrollTo(uint64_t tick) {
    if (fitted_) {
        return; // the whole song is in view
    }
    from_ = tick;
    UpdateScrollBars(); // clamps
    Invalidate();
}

// --------------------------------------------------------------- painting

void MusicWindow::Invalidate() {
    // For changes to what the image shows: picture, scale, position or size. A moved playhead
    // needs no more than the surface's update().
    drawnValid_ = false;
    surface_->update();
}

void MusicWindow::PaintSurface(QPainter& painter) {
    const QColor base = palette().color(QPalette::Base);
    const PlotTheme theme = base.lightness() < 128 ? PlotTheme::kDark : PlotTheme::kLight;
    const PictureView view = View();
    if (!drawnValid_) {
        // The image has the screen's physical pixels, so it is sharp on scaled displays, while its
        // device pixel ratio lets the painting go on in logical units. It holds the view's full
        // height, including what is scrolled out of sight.
        const qreal ratio = surface_->devicePixelRatioF();
        drawn_ = QImage(QSize(view.Width(), view.Height()) * ratio, QImage::Format_RGB32);
        drawn_.setDevicePixelRatio(ratio);
        QPainter onImage(&drawn_);
        PaintPicture(onImage, picture_, view, theme);
        drawnValid_ = true;
    }
    painter.fillRect(surface_->rect(), theme == PlotTheme::kDark ? QColor(32, 32, 32) : Qt::white);
    // The background is filled before this shift, as it belongs to the surface; the image, the
    // error text and the playhead come after it and scroll together.
    painter.translate(0, -VerticalOffset());
    painter.drawImage(QPoint(0, 0), drawn_);
    if (!picture_.error.empty()) {
        painter.drawText(QRectF(0, 0, view.Width(), view.Height()), Qt::AlignCenter,
                         QString::fromStdString(picture_.error));
    }
    // Drawn on the surface and not into the image, so each frame can move it without painting the
    // picture again.
    if (playhead_) {
        PaintPlayhead(painter, view, *playhead_, theme);
    }
}

// ------------------------------------------------------------------ clicks

bool MusicWindow::SelectAt(QPoint point) {
    if (rebuildPending_) {
        Rebuild(); // the click goes to the song as it stands
    }
    const PictureView view = View();
    // Painting shifts the picture up by the vertical offset, so adding it turns the surface's y
    // into the picture's.
    const std::optional<PictureView::Spot> spot =
        view.SpotAt(point.x(), point.y() + VerticalOffset());
    if (!spot) {
        return false;
    }
    // The click's slack is a distance on the screen and has to be turned into ticks: at 10 ticks
    // per pixel, 4 pixels are 40 ticks.
    const double ticksPerPixel = static_cast<double>(view.To() - view.From()) /
                                 std::max(1.0, view.PlotRight() - view.PlotLeft());
    const std::optional<PictureHit> hit =
        HitTest(picture_, spot->row, spot->tick, spot->pitch, kClickSlackPixels * ticksPerPixel);
    if (!hit) {
        return false;
    }
    ListBox& modules = editor_.ModuleList();
    const int32_t row = ModuleRow(modules, hit->module);
    if (row < 0) {
        return false;
    }
    // The module is selected as the user would: only when it is not the one
    // shown, whose lines (and the line in edit) stay as they are.
    if (row != editor_.CurModule()) {
        SelectAsUser(modules, row);
        if (editor_.CurModule() != row) {
            return false; // the editor did not show it
        }
    }
    // The module has to be selected before this point, because the line is a position in the list
    // of the module shown. A false result from here on can still leave another module selected.
    ListBox& sequence = editor_.SequenceList();
    const auto line = static_cast<int32_t>(hit->moduleLine);
    if (line >= sequence.GetCount()) {
        return false;
    }
    SelectAsUser(sequence, line);
    return true;
}

// ---------------------------------------------------------------- playhead

void MusicWindow::OnMusicStarted() {
    StopPlayhead();
    if (keys_ == nullptr || !keys_->Engine().IsPlaying()) {
        return;
    }
    std::optional<double> origin;
    switch (keys_->LastPlayed()) {
    case PlaybackKeys::Played::kSong:
        origin = 0; // F5 plays the written row from its start
        break;
    case PlaybackKeys::Played::kSequence: {
        // F6 plays the shown module: where the selected song entry plays it,
        // else where the song first does.
        const int32_t shown = editor_.CurModule();
        if (shown < 0) {
            break;
        }
        const int32_t number = LeadingNumber(TextAt(editor_.ModuleList(), shown));
        const int32_t entry = editor_.SongList().GetCurSel();
        // The first band of the module is kept as a fallback, and a later one replaces it only if
        // it belongs to the selected entry. If entries 1 and 4 both play the module and 4 is
        // selected, the start of entry 1 is taken and then replaced by that of entry 4. A module
        // the song does not play gives no origin, hence no playhead.
        for (const ModuleBand& band : picture_.modules) {
            if (band.module != number) {
                continue;
            }
            if (!origin || static_cast<int32_t>(band.entry) == entry) {
                origin = static_cast<double>(band.start);
            }
        }
        break;
    }
    case PlaybackKeys::Played::kNothing:
        break;
    }
    if (!origin) {
        return;
    }
    origin_ = *origin;
    // Remembered so that OnFrame can tell this playing from a later one. The first frame is made
    // at once, without waiting for the timer.
    source_ = keys_->Engine().CurrentSource();
    frames_.start();
    OnFrame();
}

void MusicWindow::OnFrame() {
    const std::shared_ptr<const SampleSource> source = source_.lock();
    // The playhead ends when playback is taken away, the source is gone, the engine stops or
    // another source has taken over.
    if (keys_ == nullptr || source == nullptr || !keys_->Engine().IsPlaying() ||
        keys_->Engine().CurrentSource() != source) {
        StopPlayhead();
        return;
    }
    // What the device has heard: the time since its first samples, never
    // more than it was given.
    double heard = 0;
    // Until the first samples have been taken, nothing counts as heard and the playhead waits at
    // its origin.
    if (const std::optional<SampleSource::Clock::time_point> first = source->FirstSamplesAt()) {
        const std::chrono::duration<double> since = SampleSource::Clock::now() - *first;
        heard = std::min(since.count() * kSampleRate, static_cast<double>(source->SamplesRead()));
    }
    const double tick = origin_ + SamplesToTicks(heard);
    playhead_ = tick;
    // Zoomed in, the view pages on to keep the playhead in sight.
    if (!fitted_) {
        const PictureView view = View();
        if (tick >= static_cast<double>(view.To()) || tick < static_cast<double>(view.From())) {
            // The new view starts a tenth of its span before the playhead: at tick 5000 with a
            // span of 1000 it starts at 4900. Near the song's end ScrollTo limits it.
            ScrollTo(
                static_cast<uint64_t>(std::max(0.0, tick - 0.1 * static_cast<double>(Span()))));
        }
    }
    surface_->update();
}

void MusicWindow::StopPlayhead() {
    frames_.stop();
    source_.reset();
    // Calling this with no playhead shown is harmless and causes no repaint.
    if (playhead_) {
        playhead_.reset();
        surface_->update();
    }
}
