/*
 * Turns what the user sets in the two MIDI dialogs into option structs and, for the import, runs
 * the conversion as well. OnInitDialog fills the controls, the data exchange copies the number
 * boxes into strings, and OnOK parses those strings and reads the buttons. EndDialog is reached
 * only after every check has passed, so a wrong number or a refused import leaves the dialog open
 * with the stored results untouched. The import lists are tied by position to info_.tracks and
 * channels_, one row further down because of the row that stands for no particular choice.
 */
#include "editor/midi_dlg.h"

#include "editor/resources.h"
#include "window/glyph_text.h"
#include "window/list_box.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

// The default of --quarter and --bars, shown in their boxes.
constexpr int32_t kDefaultBars = MidiImportOptions{}.bars;

void SelectRow(ListBox& list, int row) {
    list.setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

} // namespace

std::optional<int32_t> NumberIn(const std::string& text, int32_t low, int32_t high) {
    // The first and last characters that are not spaces bound the number; a space between digits,
    // a sign or a tab is refused. " 24 " gives 24, while "2 4" and "+24" give nullopt.
    size_t begin = text.find_first_not_of(' ');
    const size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos) {
        return std::nullopt;
    }
    int64_t value = 0;
    for (size_t i = begin; i <= end; ++i) {
        // Testing the value before each further digit keeps it from overflowing however long the
        // text is: with a `high` of 255, "99999" is refused at its fourth digit, when the value is
        // 999. The cast is needed because isdigit is undefined for negative char values.
        if (!std::isdigit(static_cast<unsigned char>(text[i])) || value > high) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    // The loop does not look at the value after the last digit, so 256 with a `high` of 255 is
    // caught here, as is a number below `low`.
    if (value < low || value > high) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------- the import

CMidiImportDlg::CMidiImportDlg(const Resources& resources, MessageBoxes& messages, std::string path,
                               std::string bytes, MidiInfo info, QWidget* parent)
    : Dialog(kIddMidiImportBox, resources, messages, parent), path_(std::move(path)),
      bytes_(std::move(bytes)), info_(std::move(info)) {
    // Several tracks can use the same channel, but it gets one row. Sorting must come first, as
    // unique drops only neighbours that are equal: {1, 10} and {1, 2} become 1, 1, 2, 10 and then
    // 1, 2, 10.
    for (const MidiTrackInfo& track : info_.tracks) {
        channels_.insert(channels_.end(), track.channels.begin(), track.channels.end());
    }
    std::sort(channels_.begin(), channels_.end());
    channels_.erase(std::unique(channels_.begin(), channels_.end()), channels_.end());
    quarterText_ = std::to_string(kDefaultQuarterTicks);
    barsText_ = std::to_string(kDefaultBars);
}

// The control is dereferenced unchecked, here and in ChannelList, so both may be called only while
// the dialog has its controls.
ListBox& CMidiImportDlg::TrackList() const {
    return *Control<ListBox>(kIdMidiTrackList);
}
ListBox& CMidiImportDlg::ChannelList() const {
    return *Control<ListBox>(kIdMidiChannelList);
}

// A control that is missing counts as not checked.
bool CMidiImportDlg::Checked(int id) const {
    const auto* button = Control<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void CMidiImportDlg::SetChecked(int id, bool checked) {
    if (auto* button = Control<QAbstractButton>(id)) {
        button->setChecked(checked);
    }
}

const MessageMap& CMidiImportDlg::GetMessageMap() const {
    // Both time choices share one handler, which reads the button's state instead of being told
    // which one was clicked.
    static const MessageMap map{&BaseMessageMap(),
                                {
                                    MapClicked(kIdMidiQuarterGrid, &CMidiImportDlg::OnTimeChoice),
                                    MapClicked(kIdMidiRealTime, &CMidiImportDlg::OnTimeChoice),
                                }};
    return map;
}

void CMidiImportDlg::DoDataExchange(DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    dx.Text(kIdMidiQuarterTicks, quarterText_);
    // This bounds the length alone: "999" passes here and is refused by the range check in
    // ChosenOptions.
    dx.MaxChars(quarterText_, 3);
    dx.Text(kIdMidiBars, barsText_);
    dx.MaxChars(barsText_, 4);
}

bool CMidiImportDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // The first and last lines of --midi-info: the file and its timing.
    const std::string text = FormatMidiInfo(info_, "");
    const std::string first = text.substr(0, text.find('\n'));
    // The text ends with a newline, which must go first; otherwise rfind would find that one and
    // the last line would come out empty. "a\nb\nc\n" becomes "a\nb\nc" and then "c".
    std::string last = text.substr(0, text.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    if (auto* prompt = Control<QLabel>(kIdMidiPrompt)) {
        prompt->setText(QFile::decodeName(path_.c_str()) + GlyphText(first) + "\n" +
                        GlyphText(last));
    }

    ListBox& tracks = TrackList();
    // This row takes position 0, so the track at index i of info_.tracks stands in row i + 1;
    // ChosenOptions subtracts the one again. The channel list is built the same way.
    tracks.AddString("every track");
    for (const MidiTrackInfo& track : info_.tracks) {
        tracks.AddString(MidiTrackLine(track));
    }
    SelectRow(tracks, 0);
    ListBox& channels = ChannelList();
    channels.AddString("all but 10");
    for (int32_t channel : channels_) {
        channels.AddString("channel " + std::to_string(channel) +
                           (channel == 10 ? " (drums)" : ""));
    }
    SelectRow(channels, 0);

    SetChecked(kIdMidiVoiceHigh, true);
    // A file that counts SMPTE frames has no quarter notes to lay on the grid.
    const bool smpte = info_.division.Smpte();
    SetChecked(smpte ? kIdMidiRealTime : kIdMidiQuarterGrid, true);
    if (auto* grid = Control<QWidget>(kIdMidiQuarterGrid)) {
        grid->setEnabled(!smpte);
    }
    SetChecked(kIdMidiDrums, false);
    // Checking a button from code sends no click, so the handler is called directly to bring the
    // ticks box in line with the choice just set.
    OnTimeChoice();
    tracks.setFocus(Qt::OtherFocusReason);
    return false; // the focus is in the track list
}

void CMidiImportDlg::OnTimeChoice() {
    if (auto* ticks = Control<QWidget>(kIdMidiQuarterTicks)) {
        ticks->setEnabled(Checked(kIdMidiQuarterGrid));
    }
}

std::optional<MidiImportOptions> CMidiImportDlg::ChosenOptions() {
    // The exchange must come before the parsing below, since it brings quarterText_ and barsText_
    // up to date with the boxes.
    if (!UpdateData(true)) {
        return std::nullopt;
    }
    MidiImportOptions options;
    const int32_t track = TrackList().GetCurSel();
    // The first row, or no selection at all, leaves the option as the struct starts it. Row 3
    // reads info_.tracks[2], whose own number is passed on rather than its position.
    if (track > 0) {
        options.track = info_.tracks[static_cast<size_t>(track - 1)].number;
    }
    const int32_t channel = ChannelList().GetCurSel();
    if (channel > 0) {
        options.channel = channels_[static_cast<size_t>(channel - 1)];
    }
    options.voice =
        Checked(kIdMidiVoiceLow) ? MidiImportOptions::Voice::kLow : MidiImportOptions::Voice::kHigh;
    // The ticks are parsed for the grid alone, so text left in the disabled box cannot hold up an
    // import in real time.
    if (Checked(kIdMidiRealTime)) {
        options.realTime = true;
    } else {
        options.quarterTicks = NumberIn(quarterText_, 1, 255);
        if (!options.quarterTicks) {
            MessageBox(
                QStringLiteral("A quarter note lasts a whole number of ticks from 1 to 255."), {},
                MessageBoxes::Kind::kError);
            GetDlgItem(kIdMidiQuarterTicks)->setFocus(Qt::OtherFocusReason);
            return std::nullopt;
        }
    }
    options.drums = Checked(kIdMidiDrums);
    const std::optional<int32_t> bars = NumberIn(barsText_, 1, 1000);
    if (!bars) {
        MessageBox(QStringLiteral("A module holds a whole number of bars from 1 to 1000."), {},
                   MessageBoxes::Kind::kError);
        GetDlgItem(kIdMidiBars)->setFocus(Qt::OtherFocusReason);
        return std::nullopt;
    }
    options.bars = *bars;
    return options;
}

void CMidiImportDlg::OnOK() {
    const std::optional<MidiImportOptions> options = ChosenOptions();
    if (!options) {
        return;
    }
    std::string error;
    // bytes_ stays with the dialog, so after a refusal the same file can be tried again with other
    // choices.
    std::optional<MidiImport> imported = ImportMidi(bytes_, *options, error);
    if (!imported) {
        MessageBox(QStringLiteral("The MIDI file was not imported.\n\n") +
                       QFile::decodeName(path_.c_str()) + ": " + GlyphText(error),
                   {}, MessageBoxes::Kind::kError);
        return;
    }
    // Both are stored together and only on success, so Options() describes the very import that
    // Imported() gives.
    options_ = *options;
    imported_ = std::move(imported);
    EndDialog(kCommandOk);
}

// ---------------------------------------------------------------- the export

CMidiExportDlg::CMidiExportDlg(const Resources& resources, MessageBoxes& messages, QWidget* parent)
    : Dialog(kIddMidiExportBox, resources, messages, parent),
      cycleText_(std::to_string(GameSettings{}.objectCycle)) {}

const MessageMap& CMidiExportDlg::GetMessageMap() const {
    static const MessageMap map{&BaseMessageMap(),
                                {
                                    MapClicked(kIdMidiAsWritten, &CMidiExportDlg::OnMusicChoice),
                                    MapClicked(kIdMidiAsGame, &CMidiExportDlg::OnMusicChoice),
                                }};
    return map;
}

void CMidiExportDlg::DoDataExchange(DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    dx.Text(kIdMidiCycle, cycleText_);
    dx.MaxChars(cycleText_, 3);
}

bool CMidiExportDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    if (auto* written = Control<QAbstractButton>(kIdMidiAsWritten)) {
        written->setChecked(true);
        written->setFocus(Qt::OtherFocusReason);
    }
    // As in the import dialog, setChecked sends no click, so the cycle box is enabled or disabled
    // by a direct call.
    OnMusicChoice();
    return false; // the focus is on the first choice
}

void CMidiExportDlg::OnMusicChoice() {
    const auto* asGame = Control<QAbstractButton>(kIdMidiAsGame);
    if (auto* cycle = Control<QWidget>(kIdMidiCycle)) {
        cycle->setEnabled(asGame != nullptr && asGame->isChecked());
    }
}

void CMidiExportDlg::OnOK() {
    if (!UpdateData(true)) {
        return;
    }
    MidiExportOptions options;
    const auto* asGame = Control<QAbstractButton>(kIdMidiAsGame);
    options.asGame = asGame != nullptr && asGame->isChecked();
    // The cycle is read only when the game's playing is wanted; for the song as written,
    // options.game keeps its default and the text in the box does not matter.
    if (options.asGame) {
        const std::optional<int32_t> cycle = NumberIn(cycleText_, 1, 255);
        if (!cycle) {
            MessageBox(QStringLiteral("The cycle is a whole number from 1 to 255."), {},
                       MessageBoxes::Kind::kError);
            GetDlgItem(kIdMidiCycle)->setFocus(Qt::OtherFocusReason);
            return;
        }
        options.game.objectCycle = *cycle;
    }
    options_ = options;
    EndDialog(kCommandOk);
}
