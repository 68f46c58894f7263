#include "editor/playback_keys.h"

#include "convert/song_program.h"
#include "editor/composer_dlg.h"
#include "editor/line_editor.h"
#include "editor/note_colours.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_walk.h"
#include "sound/line_report.h"
#include "sound/music.h"
#include "window/glyph_text.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QAction>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace {

// How often the marks follow the music: about two frames of a screen.
constexpr int kMarkIntervalMs = 30;

// The list's mark painter: the window's own, or one put there now.
MarkDelegate* MarksOf(ListBox& list) {
    if (auto* marks = qobject_cast<MarkDelegate*>(list.itemDelegate())) {
        return marks;
    }
    return new MarkDelegate(list);
}

// One module's lines as the export splits them, each with its row.
void AddExportLines(const ModuleBucket& module, SongPieces::Module& piece) {
    const ExportLines lines(module);
    piece.text.reserve(lines.Bytes());
    piece.ends.reserve(lines.Lines().size());
    piece.rows.reserve(lines.Lines().size());
    for (size_t i = 0; i < lines.Lines().size(); ++i) {
        piece.Add(lines.Lines()[i], lines.Rows()[i]);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// One line of the report in code page 437, with each escaped byte ("\x01",
// as the report names a character it cannot quote) shown as its glyph and
// its value: the user sees what the list shows.
QString ReportLineText(std::string_view line) {
    QString text;
    size_t plain = 0;
    for (size_t i = 0; i + 3 < line.size(); ++i) {
        if (line[i] != '\\' || line[i + 1] != 'x' || HexDigit(line[i + 2]) < 0 ||
            HexDigit(line[i + 3]) < 0) {
            continue;
        }
        const auto byte = static_cast<char>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3]));
        text += GlyphText(line.substr(plain, i - plain));
        text += GlyphText(std::string_view(&byte, 1)) +
                QStringLiteral(" (byte 0x%1)").arg(QLatin1StringView(line.substr(i + 2, 2)));
        i += 3;
        plain = i + 1;
    }
    return text + GlyphText(line.substr(plain));
}

} // namespace

QString WrapText(const QString& text, int columns) {
    if (columns <= 0) {
        return text;
    }
    QStringList out;
    for (const QString& line : text.split(u'\n')) {
        QString rest = line;
        while (rest.size() > columns) {
            qsizetype cut = rest.lastIndexOf(u' ', columns);
            if (cut <= 0) {
                cut = columns; // one word longer than a line: broken
                out << rest.left(cut);
                rest = rest.mid(cut);
            } else {
                out << rest.left(cut);
                rest = rest.mid(cut + 1);
            }
        }
        out << rest;
    }
    return out.join(u'\n');
}

QString SequenceTooltip(std::string_view line, int columns) {
    // Line by line: in code page 437 a line feed is a glyph of its own.
    const std::string tip = LineTooltip(line);
    QString text;
    size_t start = 0;
    while (true) {
        const size_t end = tip.find('\n', start);
        text += ReportLineText(std::string_view(tip).substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        text += QLatin1Char('\n');
        start = end + 1;
    }
    return WrapText(text, columns);
}

PlaybackKeys::PlaybackKeys(CComposerDlg& window, std::unique_ptr<AudioSink> sink)
    : window_(window), engine_(std::move(sink)),
      builder_([this](uint64_t ticket, PlaybackMusic music) {
          // From the builder's thread to the window's: the music waits in a slot under a
          // lock, so that its hand-over is ordered by the lock (which the thread sanitizer
          // sees), not by the event queue alone; the queued call only wakes the window.
          // Should this object go first, the queued call goes with it.
          {
              const std::lock_guard<std::mutex> lock(builtMutex_);
              built_.emplace(ticket, std::move(music));
          }
          QMetaObject::invokeMethod(
              this, [this] { TakeBuilt(); }, Qt::QueuedConnection);
      }) {
    bindings_ = {window_.BindKey(QKeySequence(Qt::Key_F5), [this] { PlaySong(); }),
                 window_.BindKey(QKeySequence(Qt::Key_F6), [this] { PlaySequence(); }),
                 window_.BindKey(QKeySequence(Qt::Key_F7), [this] { Stop(); }),
                 window_.BindKey(QKeySequence(Qt::Key_F8), [this] { PlayFromLine(); })};
    if (SystemMenu* menu = window_.GetSystemMenu()) {
        // The same steps as the keys, for whoever looks for them in the menu.
        const std::pair<QString, std::function<void()>> entries[] = {
            {QStringLiteral("Play the song\tF5"), [this] { PlaySong(); }},
            {QStringLiteral("Play the sequence\tF6"), [this] { PlaySequence(); }},
            {QStringLiteral("Play from the line\tF8"), [this] { PlayFromLine(); }},
            {QStringLiteral("Stop playing\tF7"), [this] { Stop(); }},
        };
        bindings_.push_back(menu->Menu().addSeparator());
        for (const auto& step : entries) {
            QAction* entry = menu->Menu().addAction(step.first);
            const std::function<void()> action = step.second;
            connect(entry, &QAction::triggered, this,
                    [this, action] { window_.RunGuarded(action); });
            bindings_.push_back(entry);
        }
    }
    connect(&engine_, &PlaybackEngine::playbackFailed, this, [this](const QString& reason) {
        SetMarks(-1, -1);
        marks_.stop();
        Report("The playback stopped: " + reason + ".");
    });
    connect(&engine_, &PlaybackEngine::playbackFinished, this, [this] {
        marks_.stop();
        SetMarks(-1, -1);
    });
    sequenceMarks_ = MarksOf(window_.SequenceList());
    moduleMarks_ = MarksOf(window_.ModuleList());
    marks_.setInterval(kMarkIntervalMs);
    connect(&marks_, &QTimer::timeout, this, &PlaybackKeys::UpdateMarks);
    // The filter goes with this object; the tooltip is read at the moment
    // it is asked for, so it follows every edit without the handlers' help.
    window_.SequenceList().viewport()->installEventFilter(this);
    window_.AttachPlayback(this);
}

PlaybackKeys::~PlaybackKeys() {
    if (window_.Playback() == this) {
        window_.AttachPlayback(nullptr);
    }
    // The keys and menu entries are the window's children: free them, so
    // that the window holds no action of this object and a later binding of
    // the same keys is not ambiguous.
    for (const QPointer<QObject>& binding : bindings_) {
        delete binding.data();
    }
    SetMarks(-1, -1);
    // Silence now, not in the engine's own destructor: the builder goes
    // before the engine, and joining its thread can wait for a long parse.
    engine_.Stop();
}

std::string PlaybackKeys::ExportText() const {
    return g_pSong == nullptr ? std::string()
                              : FormatExport(*g_pSong, SongOrder(window_.SongList()));
}

std::vector<std::string> PlaybackKeys::SongLines() const {
    return SplitLines(ExportText());
}

std::vector<std::string> PlaybackKeys::SequenceLines() const {
    std::vector<std::string> lines = ListTexts(window_.SequenceList());
    // The box as it reads, without the window's data exchange: no length
    // warning, and m_strLine keeps what the last selection put there.
    const int32_t inEdit = window_.CurLine();
    if (inEdit >= 0 && inEdit < static_cast<int32_t>(lines.size())) {
        lines[static_cast<size_t>(inEdit)] = std::string(kPlayPrefix) + window_.LineBox().Bytes();
    }
    return lines;
}

void PlaybackKeys::PlaySong() {
    // The song is taken here, as the model stands at the key press, each
    // module the order reaches once; its events are parsed as they are played.
    auto pieces = std::make_shared<SongPieces>();
    Listening listening;
    listening.shown = ShownNumber();
    if (g_pSong != nullptr) {
        const std::vector<int32_t> order = SongOrder(window_.SongList());
        const ModuleIndex modules(*g_pSong);
        for (const SongEntry& entry : SongWalk(order, modules)) {
            if (entry.module == nullptr) {
                continue;
            }
            if (entry.firstVisit) {
                AddExportLines(*entry.module, pieces->modules.emplace_back());
                listening.pieces.push_back({entry.module->number, false});
            }
            pieces->order.push_back(entry.visit);
        }
    }
    Prepare([pieces = std::shared_ptr<const SongPieces>(
                 std::move(pieces))] { return WrittenSongMusic(pieces); },
            std::move(listening));
    played_ = Played::kSong;
}

void PlaybackKeys::PlaySequence() {
    // One module of the list's lines, their rows their places in the list.
    auto pieces = std::make_shared<SongPieces>();
    SongPieces::Module& list = pieces->modules.emplace_back();
    for (const std::string& line : SequenceLines()) {
        list.Add(line);
    }
    pieces->order = {0};
    Listening listening;
    listening.shown = ShownNumber();
    listening.pieces.push_back({listening.shown, true});
    Prepare([pieces = std::shared_ptr<const SongPieces>(
                 std::move(pieces))] { return WrittenSongMusic(pieces); },
            std::move(listening));
    played_ = Played::kSequence;
}

void PlaybackKeys::PlayFromLine() {
    auto pieces = std::make_shared<SongPieces>();
    Listening listening;
    listening.shown = ShownNumber();
    SongPieces::Module& list = pieces->modules.emplace_back();
    for (const std::string& line : SequenceLines()) {
        list.Add(line);
    }
    listening.pieces.push_back({listening.shown, true});
    pieces->order = {0};
    pieces->firstLine = static_cast<size_t>(std::max(0, window_.SequenceList().GetCurSel()));
    if (listening.shown && g_pSong != nullptr) {
        const int32_t shown = *listening.shown;
        const std::vector<int32_t> order = SongOrder(window_.SongList());
        const int32_t selected = window_.SongList().GetCurSel();
        std::optional<size_t> from;
        if (selected >= 0 && static_cast<size_t>(selected) < order.size() &&
            order[static_cast<size_t>(selected)] == shown) {
            from = static_cast<size_t>(selected);
        } else if (const auto first = std::find(order.begin(), order.end(), shown);
                   first != order.end()) {
            from = static_cast<size_t>(first - order.begin());
        }
        const ModuleIndex modules(*g_pSong); // the first of each number, as the export
        std::unordered_map<int32_t, size_t> byNumber{{shown, 0}};
        for (size_t entry = from ? *from + 1 : order.size(); entry < order.size(); ++entry) {
            const int32_t number = order[entry];
            auto found = byNumber.find(number);
            if (found == byNumber.end()) {
                const ModuleBucket* module = modules.Find(number);
                if (module == nullptr) {
                    continue; // an entry without a module, which Export leaves out
                }
                found = byNumber.emplace(number, pieces->modules.size()).first;
                AddExportLines(*module, pieces->modules.emplace_back());
                listening.pieces.push_back({number, false});
            }
            pieces->order.push_back(found->second);
        }
    }
    Prepare([pieces = std::shared_ptr<const SongPieces>(
                 std::move(pieces))] { return WrittenSongMusic(pieces); },
            std::move(listening));
    played_ = Played::kNothing;
}

void PlaybackKeys::Stop() {
    ++ticket_; // a timeline still being built is dropped when it comes
    preparing_ = false;
    engine_.Stop();
    marks_.stop();
    SetMarks(-1, -1);
}

void PlaybackKeys::Prepare(TimelineBuilder::Job job, Listening listening) {
    Stop(); // the key is heard at once, even when the new music takes a while
    preparing_ = true;
    pending_ = std::move(listening);
    builder_.Request(ticket_, std::move(job));
}

void PlaybackKeys::TakeBuilt() {
    std::optional<std::pair<uint64_t, PlaybackMusic>> built;
    {
        const std::lock_guard<std::mutex> lock(builtMutex_);
        built.swap(built_);
    }
    // A later build may have taken the slot's music already (one wake-up each).
    if (built) {
        OnTimelineBuilt(built->first, std::move(built->second));
    }
}

void PlaybackKeys::OnTimelineBuilt(uint64_t ticket, PlaybackMusic music) {
    if (!preparing_ || ticket != ticket_) {
        return; // another key came since
    }
    preparing_ = false;
    playing_ = std::move(pending_);
    if (std::optional<QString> problem = engine_.PlayMusic(std::move(music))) {
        Report("Nothing can be played: " + *problem +
               ".\n\nOn the command line, Orlano --render SONG.ORL OUT.wav writes the song's "
               "sound to a WAV file, which any player can play.");
        return;
    }
    UpdateMarks();
    marks_.start();
    emit musicStarted();
}

std::optional<int32_t> PlaybackKeys::ShownNumber() const {
    const int32_t row = window_.CurModule();
    std::string text;
    if (row < 0 || window_.ModuleList().GetText(row, text) < 0) {
        return std::nullopt;
    }
    return LeadingNumber(text);
}

int PlaybackKeys::SequenceMark() const {
    return sequenceMarks_->MarkedRow();
}

int PlaybackKeys::ModuleMark() const {
    return moduleMarks_->MarkedRow();
}

void PlaybackKeys::UpdateMarks() {
    const std::optional<LinePlace> at = engine_.SoundingLine();
    if (!at || at->module >= playing_.pieces.size()) {
        SetMarks(-1, -1);
        return;
    }
    const PieceOrigin& origin = playing_.pieces[at->module];
    const std::optional<int32_t> shown = ShownNumber();
    // The list's rows are the piece's while the module it showed is shown;
    // a module taken from the song is marked in the list while it is shown.
    const bool inList =
        origin.shownList ? shown == playing_.shown : shown && origin.number == shown;
    int sequenceRow = inList ? at->row : -1;
    if (sequenceRow >= window_.SequenceList().GetCount()) {
        sequenceRow = -1;
    }
    int moduleRow = -1;
    if (origin.number) {
        ListBox& modules = window_.ModuleList();
        const int32_t current = window_.CurModule();
        std::string text;
        if (current >= 0 && modules.GetText(current, text) >= 0 &&
            LeadingNumber(text) == *origin.number) {
            moduleRow = current;
        } else {
            for (int32_t row = 0; row < modules.GetCount(); ++row) {
                if (modules.GetText(row, text) >= 0 && LeadingNumber(text) == *origin.number) {
                    moduleRow = row;
                    break;
                }
            }
        }
    }
    SetMarks(sequenceRow, moduleRow);
}

void PlaybackKeys::SetMarks(int sequenceRow, int moduleRow) {
    // Only a move scrolls: the user may scroll away from a line that goes on.
    if (sequenceRow != sequenceMarks_->MarkedRow() && sequenceRow >= 0) {
        ListBox& list = window_.SequenceList();
        list.scrollTo(list.model()->index(sequenceRow, 0), QAbstractItemView::EnsureVisible);
    }
    if (moduleRow != moduleMarks_->MarkedRow() && moduleRow >= 0) {
        ListBox& list = window_.ModuleList();
        list.scrollTo(list.model()->index(moduleRow, 0), QAbstractItemView::EnsureVisible);
    }
    sequenceMarks_->SetMarkedRow(sequenceRow);
    moduleMarks_->SetMarkedRow(moduleRow);
}

void PlaybackKeys::Report(const QString& reason) {
    window_.MessageBox(reason, {}, MessageBoxes::Kind::kWarning);
}

QString PlaybackKeys::EntryTooltip(int row) const {
    const ListBox& sequence = window_.SequenceList();
    std::string text;
    if (sequence.GetText(row, text) < 0) {
        return {};
    }
    return SequenceTooltip(text, TooltipColumns());
}

int PlaybackKeys::TooltipColumns() const {
    // No line wider than the window: columns of the widest small letter or
    // digit, which the report is nearly all made of, less the tip's margins.
    const QFontMetrics metrics(QToolTip::font());
    int widest = 1;
    for (QChar c : QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789")) {
        widest = std::max(widest, metrics.horizontalAdvance(c));
    }
    const int columns = std::max(20, (window_.width() - 2 * metrics.height()) / widest);
    return columns;
}

bool PlaybackKeys::eventFilter(QObject* watched, QEvent* event) {
    // Every paint and mouse move of the viewport passes here: the type is
    // checked before the list is looked up among the window's controls.
    if (event->type() != QEvent::ToolTip) {
        return QObject::eventFilter(watched, event);
    }
    ListBox& sequence = window_.SequenceList();
    if (watched != sequence.viewport()) {
        return QObject::eventFilter(watched, event);
    }
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = sequence.indexAt(help->pos());
    const QString tip = index.isValid() ? EntryTooltip(index.row()) : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // As rich text with kept spaces, so the tooltip never takes a line for
    // markup and never wraps one.
    QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpacePre),
                       sequence.viewport(), sequence.visualRect(index));
    return true;
}
