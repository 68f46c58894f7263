// Orlano's resources: the numbers that address them, the two dialog
// templates, the string table and the program icon.
#pragma once

#include "window/message_map.h"
#include "window/services.h"

// Resource numbers
inline constexpr uint32_t kIdmAboutBox = 16; // system-menu command: opens the About box
// Window-menu commands beside it (the low four bits stay free).
inline constexpr uint32_t kIdmExportGame = 32;    // "Export for the game..."
inline constexpr uint32_t kIdmImportZzm = 48;     // "Import ZZM..."
inline constexpr uint32_t kIdmExportZzm = 64;     // "Export ZZM..."
inline constexpr uint32_t kIdmPutIntoWorld = 80;  // "Put into a world..."
inline constexpr uint32_t kIdmTakeFromWorld = 96; // "Take from a world..."
inline constexpr uint32_t kIdmUndo = 112;         // "Undo ..." (Ctrl+Z)
inline constexpr uint32_t kIdmRedo = 128;         // "Redo ..." (Ctrl+Y, Ctrl+Shift+Z)
// The Transpose entries: kIdmTranspose + 16 * (4 * scope + shift), scope 0
// the line in edit, 1 the shown module, 2 the whole song, 3 the line in edit
// or else the shown module (the keys); shift 0 to 3 up a semitone, down a
// semitone, up an octave, down an octave.
inline constexpr uint32_t kIdmTranspose = 144;
inline constexpr uint32_t kIdmTransposeEnd = kIdmTranspose + 16 * 16;
inline constexpr uint32_t kIdmShowMusic = 512; // "Show the Music..." (apart from the others)
inline constexpr int kIddAboutBox = 100;       // dialog template: the About box
inline constexpr int kIdsAboutBox = 101;       // string: the About item's text
inline constexpr int kIddComposerDialog = 102; // dialog template: the main window
inline constexpr int kIdrMainFrame = 128;      // icon: 32 x 32 and 16 x 16, 16 colours
inline constexpr int kIddHelpBox = 103;        // dialog template: the help window (F1)
inline constexpr int kIddWorldBox = 104;       // dialog template: a world's objects to pick from

// Controls of the main window
inline constexpr int kIdSave = kCommandOk;     // "Save": the accept command
inline constexpr int kIdQuit = kCommandCancel; // "Quit": the cancel command
inline constexpr int kIdLoad = 3;
inline constexpr int kIdExport = 4;
inline constexpr int kIdSongList = 1000;
inline constexpr int kIdSequenceList = 1001;
inline constexpr int kIdModuleList = 1002;
inline constexpr int kIdLineEdit = 1003;
inline constexpr int kIdDeleteSongEntry = 1004;
inline constexpr int kIdAddToSong = 1005;
inline constexpr int kIdNewModule = 1006;
inline constexpr int kIdMoveUp = 1007;
inline constexpr int kIdMoveDown = 1008;
inline constexpr int kIdDeleteLine = 1009;
inline constexpr int kIdNewLine = 1010;
inline constexpr int kIdDeleteModule = 1011;

// Controls of the world dialog
inline constexpr int kIdWorldPrompt = 1100;
inline constexpr int kIdWorldList = 1101;

// The resources built into the program.
class OrlanoResources : public Resources {
public:
    OrlanoResources();
    const DialogTemplate* FindDialogTemplate(int id) const override;
    std::string LoadString(int id) const override;
    QIcon LoadIcon(int id) const override;
};
