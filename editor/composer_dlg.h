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
// While the song has changes that were not saved, the window keeps a
// recovery copy of it as shown (SongAsShown) in the recovery store, written
// within seconds of each change; Save removes it, and the next start offers
// copies left by editors that ended without saving.
//
// The window works on a document it holds by reference (the application
// owns it) and points g_pSong at the document's song for its handlers (see
// song.h). The handlers reach the song only through g_pSong at the time of
// each call and keep no pointer into it: they remember list indices.
#pragma once

#include "cli/world_commands.h"
#include "editor/line_editor.h"
#include "song/song_document.h"
#include "song/song_file.h"
#include "window/dialog.h"

#include <QTimer>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

class LineEditBox;
class ListBox;
class ModuleBucket;
class RecoveryStore;

struct ComposerServices {
    const Resources& resources;
    MessageBoxes& messages;
    FileChooser& files;
    RecoveryStore* recovery = nullptr; // null: no recovery copies
};

// How long after a change the recovery copy is written; well within five
// seconds, and changes in between go into the same write.
inline constexpr int kRecoveryDelayMs = 2000;

class CComposerDlg : public Dialog {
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
    // The file the song was last loaded from or saved to; empty for none.
    const std::string& SongFile() const { return songFile_; }

protected:
    void DoDataExchange(DataExchange& dx) override;
    bool OnInitDialog() override;
    // Saves the song; the window stays open.
    void OnOK() override;
    // Ends the program: nothing is saved and nothing is asked.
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
    // The window menu's file commands, on the batch commands' library.
    void OnExportGame();
    void OnImportZzm();
    void OnExportZzm();
    void OnPutIntoWorld();
    void OnTakeFromWorld();
    // The sequence list and the line edit box
    void OnSelChangeSequence();
    void OnMoveUp();
    void OnMoveDown();
    void OnDeleteLine();
    void OnNewLine();

    // The module that module-list entry `row` names; null for -1 and for an
    // entry whose number no module has.
    ModuleBucket* ModuleAt(int32_t row) const;
    // Stores the box into the line in edit and the sequence list into the
    // shown module, with the texts the selection changes would store; the
    // selections, the line in edit and the box stay as they are.
    void StoreShownModule();
    void LoadFrom(FileChooser& chooser);
    bool RestoreFrom(const std::string& copyPath);
    // Replaces the song and the lists by `contents` as Load does; `file` is
    // the song file it came from, none for an import (unsaved).
    void ReplaceSong(SongFileContents contents, const std::optional<std::string>& file);
    // Writes `bytes` to a file the user chooses with `request`; a box tells a
    // failure or the writer's warning. Gives the path written, if any.
    std::optional<std::string> WriteChosen(const FileRequest& request, const std::string& bytes,
                                           const std::string& what);
    // An object of a world the user chooses: a file chooser titled `title`,
    // then the world dialog headed by `prompt`. A world that cannot be read
    // is told in a box; none when the user cancels.
    struct WorldObject {
        std::string path;
        LoadedWorld loaded;
        size_t board = 0;
        int stat = 0;
    };
    std::optional<WorldObject> ChooseWorldObject(const std::string& title, const QString& prompt);
    void ReportFailure(const std::string& what, const QString& error);
    // The error's text for a box: the path as the file system spells it, the
    // rest (which quotes the file's bytes) in code page 437.
    QString ErrorText(const std::string& error, const std::string& path) const;
    // The recovery copy: a change starts the timer; the timer writes the
    // copy, or removes it when the song is as it was saved or loaded.
    void NoteChange();
    void KeepRecoveryCopy();
    void MarkClean();
    // Whether `bytes` (of SongAsShown()) are the song as last saved or loaded.
    bool IsAsSaved(const std::string& bytes) const;
    // Leaves `before`, the song about to be replaced, in a copy of its own
    // for the next start, unless it is as saved; none when it is null.
    void LeaveUnsavedCopy(const std::optional<std::string>& before);
    void OfferRecovery();
    void ReportWarning(const std::string& what, const std::string& warning);

    FileChooser& files_;
    SongDocument& document_;
    QIcon m_hIcon;
    BoxExchange boxExchange_;
    LineEditor m_lineEditor; // holds m_strLine and m_nCurLine
    int32_t m_nCurModule = -1;
    std::optional<std::string> startFile_;
    RecoveryStore* recovery_;
    QTimer recoveryTimer_;
    // Length and hash of SongAsShown() when saved or loaded.
    std::optional<std::pair<size_t, size_t>> cleanHash_;
    std::string songFile_;
    std::string worldFile_; // the world last chosen, proposed next time
};
