// Orlano's main window: the song list, the module list and the sequence
// list with its line edit box, and the buttons that edit them.
//
// Edits reach a file in three steps: the box's text becomes a sequence-list
// entry when the sequence selection changes; the sequence list becomes the
// shown module's lines when the module selection changes; the model and the
// song list go to a file on Save or Export. Save, Export, New --> and
// Del --> first store the box and the sequence list as those selection
// changes would (StoreShownModule), so nothing the window shows is left out
// or dropped.
//
// Beside the dialog and its handlers sit the window menu's file commands
// (file_commands.h), the recovery copy (recovery_keeper.h), the playback
// keys (playback_keys.h), the picture of the music (music_window.h), and undo, redo and
// transposing (composer_undo.cpp over undo_history.h): every handler that changes the window
// runs as one UndoStep.
//
// The application owns the document, and with it the song; the window holds
// it by reference. The handlers reach the song one way: through g_pSong (see
// song.h), at the time of each call, and keep no pointer into it (they
// remember list indices). The document itself is touched only when the
// window starts its new song and where the song is replaced (ReplaceSong);
// both point g_pSong at the document's song.
#pragma once

#include "editor/line_editor.h"
#include "editor/recovery_keeper.h"
#include "editor/song_file_watch.h"
#include "editor/undo_history.h"
#include "song/file_chooser.h"
#include "song/song_document.h"
#include "window/dialog.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FileCommands;
class LineEditBox;
class ListBox;
class ModuleBucket;
class MusicWindow;
class PlaybackKeys;
class RecoveryStore;

struct ComposerServices {
    const Resources& resources;
    MessageBoxes& messages;
    FileChooser& files;
    RecoveryStore* recovery = nullptr;      // null: no recovery copies
    int recoveryDelayMs = kRecoveryDelayMs; // shorter in tests, which wait for the copy
};

// Where a song that replaces the window's comes from (CComposerDlg::ReplaceSong).
struct SongArrival {
    // The song file it belongs to: the file it was loaded from, or the file
    // a recovery copy was made of; empty for a song of no file (an import).
    std::string file;
    // The song is as that file holds it (Load): the window starts clean.
    // Otherwise it starts unsaved, and a recovery copy is kept until a save.
    bool asSaved = false;
    // Told in a warning box once the song is in (what an import could not
    // keep exactly); empty for no box.
    QString notes;
    // Where a song of no file came from, as the recovery offer names it:
    // "imported from SOUNDFX.ZZM"; empty for none.
    QString origin;
};

// A file error's text for a box: the path as the file system spells it, the
// rest (which quotes the file's bytes) in code page 437.
QString FileErrorText(const std::string& error, const std::string& path);

class CComposerDlg : public Dialog {
    Q_OBJECT

public:
    // Starts a new song in `document` and points g_pSong at it. Everything in
    // `services`, and the document, must outlive the window.
    CComposerDlg(const ComposerServices& services, SongDocument& document,
                 QWidget* parent = nullptr);
    // Leaves the recovery copy as the window shows the song, then sets
    // g_pSong to null; the song stays with its document.
    ~CComposerDlg() override;

    // Once the window runs, loads `path` as Load does (no module shown); if
    // it cannot be loaded, the new song stays and a box says why.
    void LoadAtStart(std::string path);

    ListBox& SongList() const;
    ListBox& ModuleList() const;
    ListBox& SequenceList() const;
    LineEditBox& LineBox() const;
    int32_t CurModule() const { return m_nCurModule; }
    int32_t CurLine() const { return m_lineEditor.CurLine(); }
    const std::string& Line() const { return m_lineEditor.Line(); }

    // The song file's bytes for the song as the window shows it: the model
    // with the sequence list and the box as Save would store them. Nothing
    // changes.
    std::string SongAsShown();
    // Runs `use` while the model holds the song as the window shows it (as
    // SongAsShown formats it); the shown module has its own lines back
    // afterwards, also when `use` throws.
    void WithSongAsShown(const std::function<void()>& use);
    // The file the song was last loaded from or saved to, as an absolute
    // path; empty for none.
    const std::string& SongFile() const { return songFile_; }
    // Where a song of no file came from (SongArrival::origin); empty for a
    // song of a file and a new one.
    const QString& SongOrigin() const { return songOrigin_; }

    // The one way the window's song is replaced (Load, a restored recovery
    // copy, Import ZZM, Take from a world): `document` becomes the song, the
    // lists show it with no module shown and no line in edit (the box keeps
    // its text), what was not saved of the old song is left in a recovery
    // copy of its own, and the box `arrival` asks for is shown.
    void ReplaceSong(SongDocument document, const SongArrival& arrival);
    // Stores the box into the line in edit and the sequence list into the
    // shown module, with the texts the selection changes would store; the
    // selections, the line in edit and the box stay as they are.
    void StoreShownModule();

    // The undo history, as the window keeps it.
    const UndoHistory& History() const { return history_; }

    // A box telling that `what` failed (an error box) or went through with
    // the file writer's warning (a warning box).
    void ReportFailure(const std::string& what, const QString& error);
    void ReportWarning(const std::string& what, const std::string& warning);

    // "Show the Music...": opens the picture of the music beside the window,
    // or raises it when it is open already; null while it is closed.
    void ShowMusicWindow();
    MusicWindow* Music() const;
    // The playback keys bound in this window, for the picture's playhead;
    // PlaybackKeys sets itself here while it lives.
    void AttachPlayback(PlaybackKeys* keys);
    PlaybackKeys* Playback() const { return playback_; }

signals:
    // The song as the window shows it may have changed: after each store
    // (Save, Export and the others through StoreShownModule, a module
    // switch, a line committed) and after the song was replaced.
    void songStored();

protected:
    void DoDataExchange(DataExchange& dx) override;
    bool OnInitDialog() override;
    // Saves the song; the window stays open.
    void OnOK() override;
    // Ends the program: nothing is saved, and nothing is asked while the
    // recovery copy keeps what was not saved; without one, asks first.
    void OnCancel() override;
    const MessageMap& GetMessageMap() const override;

private:
    // The window's data exchange, as the line editor uses it.
    class BoxExchange : public DataExchanger {
    public:
        explicit BoxExchange(Dialog& dialog) : dialog_(dialog) {}
        bool UpdateData(bool saveAndValidate) override {
            return dialog_.UpdateData(saveAndValidate);
        }
        void AllowTyping(bool allowed) override;

    private:
        Dialog& dialog_;
    };

    // The window
    void OnSysCommand(uint32_t nID, int64_t lParam);
    void OnPaint();
    QIcon OnQueryDragIcon();
    void OnChar(uint32_t nChar, uint32_t nRepCnt, uint32_t nFlags);
    void OnHelp();
    // The song and module lists
    void OnSelChangeModule();
    void OnAddToSong();
    void OnDeleteSongEntry();
    void OnNewModule();
    void OnDeleteModule();
    void OnLoad();
    void OnExport();
    // The sequence list and the line edit box
    void OnSelChangeSequence();
    void OnMoveUp();
    void OnMoveDown();
    void OnDeleteLine();
    void OnNewLine();

    // Undo, redo and transposing (composer_undo.cpp)
    void OnUndo();
    void OnRedo();
    // A Transpose entry of the window menu, or its key (kIdmTranspose...).
    void OnTranspose(uint32_t command);
    // Names the Undo and Redo entries and greys what cannot be done now.
    void OnWindowMenuShow();
    void AddEditEntries(SystemMenu& menu);
    void BindEditKeys();

    // One action of the user as one step of the history: typing since the
    // last step becomes a step of its own first; what the action changed
    // becomes the step `name`, or joins the last step for an action that
    // edits nothing of its own (empty name: a selection, Save's storing).
    class UndoStep {
    public:
        UndoStep(CComposerDlg& dialog, std::string name);
        ~UndoStep();
        UndoStep(const UndoStep&) = delete;
        UndoStep& operator=(const UndoStep&) = delete;

    private:
        CComposerDlg& dialog_;
        std::string name_;
    };
    // The window's state; with `selectionsAsKnown`, the module and sequence
    // selections the history last saw (a selection handler starts after the
    // list has moved its selection).
    EditorState CaptureState(bool selectionsAsKnown);
    // Puts the lists, the song, the selections, the line in edit and the box
    // back as `state` holds them.
    void ShowState(const EditorState& state);
    void BeginStep();
    void EndStep(const std::string& name) noexcept;
    bool TypedSinceLastStep() const;
    void TransposeLineInEdit(int semitones, const std::string& name);
    void TransposeSequence(int semitones, const std::string& name);
    void TransposeSong(int semitones, const std::string& name);
    // The shown lines as Save would store them, the box in the line in edit.
    std::vector<std::string> SequenceAsShown() const;
    // Puts `lines` into the sequence list where they differ and shows the
    // line in edit's new text in the box, as if just selected.
    void ShowSequence(const std::vector<std::string>& lines);
    std::string ShownModuleName() const;

    // The module that module-list entry `row` names; null for -1 and for an
    // entry whose number no module has.
    ModuleBucket* ModuleAt(int32_t row) const;
    // Loads the song file at `path` as Load does; a box tells a failure.
    void LoadFrom(const std::string& path);

    FileChooser& files_;
    SongDocument& document_;
    QIcon m_hIcon;
    BoxExchange boxExchange_;
    LineEditor m_lineEditor; // holds m_strLine and m_nCurLine
    int32_t m_nCurModule = -1;
    std::optional<std::string> startFile_;
    std::string songFile_;
    SongFileWatch songFileWatch_; // the file as last loaded or saved
    QString songOrigin_;
    RecoveryKeeper recovery_;
    std::unique_ptr<FileCommands> fileCommands_;
    UndoHistory history_;
    PlaybackKeys* playback_ = nullptr;
    QPointer<MusicWindow> musicWindow_; // a child window; deleted first
};
