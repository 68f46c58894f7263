// The MIDI dialogs of the window menu. The import dialog shows a MIDI file's
// tracks and channels (as --midi-info lists them) and the choices of
// --import-midi; its Import button runs the import, and a refusal is told in
// a box while the dialog stays for another choice. The export dialog asks
// whether the file holds the song as written or as the game plays it, at
// which cycle (--export-midi's --as-game and --cycle).
#pragma once

#include "convert/midi_songs.h"
#include "window/dialog.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class ListBox;

class CMidiImportDlg : public Dialog {
public:
    // `bytes` is the file at `path`, and `info` DescribeMidi's account of them.
    CMidiImportDlg(const Resources& resources, MessageBoxes& messages, std::string path,
                   std::string bytes, MidiInfo info, QWidget* parent = nullptr);

    // The import once DoModal has given kCommandOk; else null.
    MidiImport* Imported() { return imported_ ? &*imported_ : nullptr; }
    // The choices the import was made with.
    const MidiImportOptions& Options() const { return options_; }

    ListBox& TrackList() const;
    ListBox& ChannelList() const;

protected:
    void DoDataExchange(DataExchange& dx) override;
    bool OnInitDialog() override;
    // Imports with the choices shown; numbers out of range or a refused
    // import are told in a box and the dialog stays.
    void OnOK() override;
    const MessageMap& GetMessageMap() const override;

private:
    // The ticks box is for the quarter-note grid only.
    void OnTimeChoice();
    bool Checked(int id) const;
    void SetChecked(int id, bool checked);
    // The choices shown, or nullopt after a box said which number is wrong.
    std::optional<MidiImportOptions> ChosenOptions();

    std::string path_;
    std::string bytes_;
    MidiInfo info_;
    std::vector<int32_t> channels_; // the channel list's rows after the first
    std::string quarterText_;
    std::string barsText_;
    MidiImportOptions options_;
    std::optional<MidiImport> imported_;
};

class CMidiExportDlg : public Dialog {
public:
    explicit CMidiExportDlg(const Resources& resources, MessageBoxes& messages,
                            QWidget* parent = nullptr);

    // The choice once DoModal has given kCommandOk.
    const MidiExportOptions& Options() const { return options_; }

protected:
    void DoDataExchange(DataExchange& dx) override;
    bool OnInitDialog() override;
    // A cycle out of range is told in a box and the dialog stays.
    void OnOK() override;
    const MessageMap& GetMessageMap() const override;

private:
    void OnMusicChoice();

    std::string cycleText_;
    MidiExportOptions options_;
};

// The number `text` holds, when it is a whole number from `low` to `high`
// (digits only, spaces around allowed); else nullopt.
std::optional<int32_t> NumberIn(const std::string& text, int32_t low, int32_t high);
