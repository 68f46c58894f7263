#include "editor/playback_keys.h"

#include "convert/song_program.h"
#include "editor/composer_dlg.h"
#include "editor/line_editor.h"
#include "song/song.h"
#include "song/song_file.h"
#include "song/song_walk.h"
#include "sound/line_report.h"
#include "sound/music.h"
#include "window/glyph_text.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeySequence>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

namespace {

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
          // From the builder's thread to the window's. Should this object
          // go first, the queued call goes with it.
          auto built = std::make_shared<PlaybackMusic>(std::move(music));
          QMetaObject::invokeMethod(
              this, [this, ticket, built] { OnTimelineBuilt(ticket, std::move(*built)); },
              Qt::QueuedConnection);
      }) {
    bindings_ = {window_.BindKey(QKeySequence(Qt::Key_F5), [this] { PlaySong(); }),
                 window_.BindKey(QKeySequence(Qt::Key_F6), [this] { PlaySequence(); }),
                 window_.BindKey(QKeySequence(Qt::Key_F7), [this] { Stop(); })};
    connect(&engine_, &PlaybackEngine::playbackFailed, this,
            [this](const QString& reason) { Report("The playback stopped: " + reason + "."); });
    // The filter goes with this object; the tooltip is read at the moment
    // it is asked for, so it follows every edit without the handlers' help.
    window_.SequenceList().viewport()->installEventFilter(this);
    window_.AttachPlayback(this);
}

PlaybackKeys::~PlaybackKeys() {
    if (window_.Playback() == this) {
        window_.AttachPlayback(nullptr);
    }
    // The keys are the window's children: free them, so that the window
    // holds no action of this object and a later binding of the same keys
    // is not ambiguous.
    for (const QPointer<QObject>& binding : bindings_) {
        delete binding.data();
    }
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
    if (g_pSong != nullptr) {
        const std::vector<int32_t> order = SongOrder(window_.SongList());
        const ModuleIndex modules(*g_pSong);
        for (const SongEntry& entry : SongWalk(order, modules)) {
            if (entry.module == nullptr) {
                continue;
            }
            if (entry.firstVisit) {
                const ExportLines lines(*entry.module);
                SongPieces::Module& piece = pieces->modules.emplace_back();
                piece.text.reserve(lines.Bytes());
                piece.ends.reserve(lines.Lines().size());
                for (std::string_view line : lines.Lines()) {
                    piece.Add(line);
                }
            }
            pieces->order.push_back(entry.visit);
        }
    }
    Prepare([pieces = std::shared_ptr<const SongPieces>(std::move(pieces))] {
        return WrittenSongMusic(pieces);
    });
    played_ = Played::kSong;
}

void PlaybackKeys::PlaySequence() {
    Prepare([lines = SequenceLines()] { return WrittenTimeline(lines); });
    played_ = Played::kSequence;
}

void PlaybackKeys::Stop() {
    ++ticket_; // a timeline still being built is dropped when it comes
    preparing_ = false;
    engine_.Stop();
}

void PlaybackKeys::Prepare(TimelineBuilder::Job job) {
    Stop(); // the key is heard at once, even when the new music takes a while
    preparing_ = true;
    builder_.Request(ticket_, std::move(job));
}

void PlaybackKeys::OnTimelineBuilt(uint64_t ticket, PlaybackMusic music) {
    if (!preparing_ || ticket != ticket_) {
        return; // another key came since
    }
    preparing_ = false;
    if (std::optional<QString> problem = engine_.PlayMusic(std::move(music))) {
        Report("Nothing can be played: " + *problem + ".");
        return;
    }
    emit musicStarted();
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
