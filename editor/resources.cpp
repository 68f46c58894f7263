#include "editor/resources.h"

#include <array>

// The resource file is compiled into a static library; its registration has
// to be asked for by name.
static void RegisterIconFiles() {
    Q_INIT_RESOURCE(orlano);
}

namespace {

using namespace style;

constexpr uint32_t kButton = kChild | kVisible | kTabStop | kPushButton;
constexpr uint32_t kFrame = kChild | kVisible | kGroupBox;
constexpr uint32_t kList =
    kChild | kVisible | kVScroll | kBorder | kTabStop | kListNoIntegralHeight | kListNotify;
constexpr uint32_t kSortedList = kList | kListSort;
constexpr uint32_t kLineBox =
    kChild | kVisible | kBorder | kTabStop | kEditLowerCase | kEditAutoHScroll;

// The main window. Template order is tab order.
// One control a row, as the layout reads.
// clang-format off
constexpr std::array<ControlTemplate, 20> kComposerControls = {{
    {kIdQuit, ControlClass::kButton, "Quit", {214, 17, 25, 14}, kButton, "quitButton"},
    {kIdSongList, ControlClass::kListBox, "", {19, 23, 35, 37}, kList, "songList"},
    {kIdSequenceList, ControlClass::kListBox, "", {20, 122, 171, 66}, kList, "sequenceList"},
    {kNoControlId, ControlClass::kButton, "Module Edit", {85, 7, 98, 85}, kFrame, "moduleEditFrame"},
    {kNoControlId, ControlClass::kButton, "Song Edit", {7, 7, 64, 85}, kFrame, "songEditFrame"},
    {kIdModuleList, ControlClass::kListBox, "", {135, 23, 35, 59}, kSortedList, "moduleList"},
    {kNoControlId, ControlClass::kButton, "Sequence Edit", {7, 103, 248, 121}, kFrame, "sequenceEditFrame"},
    {kIdSave, ControlClass::kButton, "Save", {214, 34, 25, 14}, kButton, "saveButton"},
    {kIdExport, ControlClass::kButton, "Export", {214, 68, 25, 14}, kButton, "exportButton"},
    {kIdLineEdit, ControlClass::kEdit, "", {20, 196, 172, 14}, kLineBox, "lineEdit"},
    {kNoControlId, ControlClass::kButton, "Menu", {198, 7, 57, 85}, kFrame, "menuFrame"},
    {kIdDeleteSongEntry, ControlClass::kButton, "Delete", {19, 68, 35, 14}, kButton, "deleteSongEntryButton"},
    {kIdAddToSong, ControlClass::kButton, "<-- Add", {96, 29, 30, 12}, kButton, "addToSongButton"},
    {kIdNewModule, ControlClass::kButton, "New -->", {96, 45, 30, 12}, kButton, "newModuleButton"},
    {kIdMoveUp, ControlClass::kButton, "Move Up", {201, 124, 44, 14}, kButton, "moveUpButton"},
    {kIdMoveDown, ControlClass::kButton, "Move Down", {201, 148, 44, 14}, kButton, "moveDownButton"},
    {kIdDeleteLine, ControlClass::kButton, "Delete", {201, 172, 44, 14}, kButton, "deleteLineButton"},
    {kIdNewLine, ControlClass::kButton, "New", {201, 196, 44, 14}, kButton, "newLineButton"},
    {kIdLoad, ControlClass::kButton, "Load", {214, 51, 25, 14}, kButton, "loadButton"},
    {kIdDeleteModule, ControlClass::kButton, "Del -->", {96, 61, 30, 12}, kButton, "deleteModuleButton"},
}};
// clang-format on

constexpr DialogTemplate kComposerDialog = {
    kIddComposerDialog,
    "Orlano - Zzt Orlano",
    {0, 0, 262, 231},
    "MS Sans Serif",
    8,
    kPopup | kVisible | kCaption | kSysMenu | kModalFrame | kSetFont,
    kExToolWindow | kExAppWindow,
    kComposerControls,
};

// The version comes from the build; the second line names the licence (LICENSE).
constexpr std::string_view kAboutText = "Orlano Version " ORLANO_VERSION "\nMIT License";

// One control a row, as the layout reads.
// clang-format off
constexpr std::array<ControlTemplate, 3> kAboutControls = {{
    {kNoControlId, ControlClass::kStatic, "", {7, 7, 21, 20}, kChild | kVisible | kStaticIcon, "aboutIcon", kIdrMainFrame},
    {kNoControlId, ControlClass::kStatic, kAboutText, {32, 7, 107, 18}, kChild | kVisible | kGroup | kStaticNoPrefix | kStaticLeftText, "aboutText"},
    {kCommandOk, ControlClass::kButton, "OK", {89, 28, 50, 14}, kChild | kVisible | kGroup | kTabStop | kDefaultPushButton, "okButton"},
}};
// clang-format on

constexpr DialogTemplate kAboutDialog = {
    kIddAboutBox,
    "About Orlano",
    {0, 0, 146, 49},
    "MS Sans Serif",
    8,
    kPopup | kCaption | kSysMenu | kModalFrame | kSetFont,
    0,
    kAboutControls,
};

// The help window: what the keys, the window menu and the storing steps do.
constexpr std::string_view kHelpText =
    "Keys\n"
    "F5: play the song as Export writes it\n"
    "F6: play the sequence list as it stands, the box as typed\n"
    "F8: play from the selected line on, then the song's next entries\n"
    "F7: stop playing\n"
    "While music plays, a triangle marks the line sounding and its module.\n"
    "F1: this help\n"
    "Ctrl+Z: undo the last step; Ctrl+Y or Ctrl+Shift+Z: redo it\n"
    "Ctrl+Up, Ctrl+Down: the line in edit (else the shown module) a semitone up, down; "
    "with Shift an octave\n"
    "Enter: Save (anywhere but on a button)\n"
    "Escape: quit at once, without saving and without asking (unless no recovery copy "
    "could be written: then it asks first)\n"
    "\n"
    "The window menu opens with a right click on the window's background (or Alt+Space "
    "where the window manager leaves it to the window): Move, Close, About Orlano, and "
    "Export for the game, Import ZZM, Export ZZM, Put into a world, Take from a world, "
    "Import MIDI and Export MIDI, which work as the command line's --export-game, "
    "--import-zzm, --export-zzm, --into-world, --from-world, --import-midi and --export-midi "
    "(a dialog offers their choices); Undo and Redo, naming the step; Transpose the line in "
    "edit, the shown module or the whole song; and Show the Music, a picture of the song beside "
    "this window that follows each store: click a bar to select its line, zoom with the wheel or "
    "Ctrl +/- (Ctrl+0 shows it all); a line moves across it while F5 or F6 plays; the playing "
    "keys; Stay on Top "
    "(remembered).\n"
    "\n"
    "Colours: notes bold blue, sharps and flats purple, octave marks teal, durations brown, "
    "rests grey italic, drums green; what the game skips is red with a wavy underline.\n"
    "\n"
    "Storing: select a module to show its lines; select a line to type its notes into the box. "
    "Selecting another line, or the same one again, writes the box back as \"#PLAY \" + notes; "
    "selecting another module stores the lines in the module shown. Save, Export and New --> "
    "store the box and the shown module first; Move Up, Move Down, Delete and New store the "
    "box first. Until the song is saved, a recovery copy is "
    "kept and offered at the next start.";

// clang-format off
constexpr std::array<ControlTemplate, 2> kHelpControls = {{
    {kNoControlId, ControlClass::kStatic, kHelpText, {7, 7, 296, 300}, kChild | kVisible | kStaticNoPrefix | kStaticLeftText, "helpText"},
    {kCommandOk, ControlClass::kButton, "OK", {130, 310, 50, 14}, kChild | kVisible | kGroup | kTabStop | kDefaultPushButton, "okButton"},
}};
// clang-format on

constexpr DialogTemplate kHelpDialog = {
    kIddHelpBox,
    "Orlano Help",
    {0, 0, 310, 331},
    "MS Sans Serif",
    8,
    kPopup | kCaption | kSysMenu | kModalFrame | kSetFont,
    0,
    kHelpControls,
};

// A world's boards and named objects, one line each, to pick an object from.
// clang-format off
constexpr std::array<ControlTemplate, 7> kWorldControls = {{
    {kIdWorldPrompt, ControlClass::kStatic, "", {7, 7, 346, 18}, kChild | kVisible | kStaticNoPrefix | kStaticLeftText, "worldPrompt"},
    {kIdWorldList, ControlClass::kListBox, "", {7, 28, 346, 140}, kList, "worldList"},
    {kIdWorldUnshare, ControlClass::kButton, "Give it its own code (--unshare)", {7, 175, 140, 12}, kChild | kVisible | kTabStop | kCheckBox, "unshareCheck"},
    {kNoControlId, ControlClass::kStatic, "Cycle:", {152, 177, 24, 10}, kChild | kVisible | kStaticNoPrefix | kStaticLeftText, "cycleLabel"},
    {kIdWorldCycle, ControlClass::kEdit, "", {178, 174, 34, 14}, kChild | kVisible | kBorder | kTabStop | kEditAutoHScroll, "cycleEdit"},
    {kCommandOk, ControlClass::kButton, "OK", {244, 174, 50, 14}, kChild | kVisible | kGroup | kTabStop | kDefaultPushButton, "okButton"},
    {kCommandCancel, ControlClass::kButton, "Cancel", {303, 174, 50, 14}, kButton, "cancelButton"},
}};
// clang-format on

constexpr DialogTemplate kWorldDialog = {
    kIddWorldBox,
    "Orlano - Choose an Object",
    {0, 0, 360, 195},
    "MS Sans Serif",
    8,
    kPopup | kCaption | kSysMenu | kModalFrame | kSetFont,
    0,
    kWorldControls,
};

constexpr uint32_t kRadio = kChild | kVisible | kTabStop | kRadioButton;
constexpr uint32_t kCheck = kChild | kVisible | kTabStop | kCheckBox;
constexpr uint32_t kNumberBox = kChild | kVisible | kBorder | kTabStop | kEditAutoHScroll;
constexpr uint32_t kLabel = kChild | kVisible | kStaticNoPrefix | kStaticLeftText;

// A MIDI file's tracks and channels to import from, and how its notes
// become the song: the choices of --import-midi.
// clang-format off
constexpr std::array<ControlTemplate, 19> kMidiImportControls = {{
    {kIdMidiPrompt, ControlClass::kStatic, "", {7, 7, 306, 34}, kLabel, "midiPrompt"},
    {kNoControlId, ControlClass::kStatic, "Tracks:", {7, 45, 120, 9}, kLabel, "midiTrackLabel"},
    {kIdMidiTrackList, ControlClass::kListBox, "", {7, 55, 306, 60}, kList, "midiTrackList"},
    {kNoControlId, ControlClass::kStatic, "Channels:", {7, 121, 80, 9}, kLabel, "midiChannelLabel"},
    {kIdMidiChannelList, ControlClass::kListBox, "", {7, 131, 80, 66}, kList, "midiChannelList"},
    {kNoControlId, ControlClass::kButton, "Voice", {95, 119, 100, 40}, kFrame, "midiVoiceFrame"},
    {kIdMidiVoiceHigh, ControlClass::kButton, "Highest key heard", {101, 130, 90, 11}, kRadio | kGroup, "midiVoiceHigh"},
    {kIdMidiVoiceLow, ControlClass::kButton, "Lowest key heard", {101, 143, 90, 11}, kRadio, "midiVoiceLow"},
    {kNoControlId, ControlClass::kButton, "Time", {201, 119, 112, 40}, kFrame, "midiTimeFrame"},
    {kIdMidiQuarterGrid, ControlClass::kButton, "A quarter is", {207, 130, 54, 11}, kRadio | kGroup, "midiQuarterGrid"},
    {kIdMidiQuarterTicks, ControlClass::kEdit, "", {262, 129, 18, 12}, kNumberBox, "midiQuarterTicks"},
    {kNoControlId, ControlClass::kStatic, "ticks", {283, 131, 26, 9}, kLabel, "midiTicksLabel"},
    {kIdMidiRealTime, ControlClass::kButton, "Real time (tempo map)", {207, 143, 102, 11}, kRadio, "midiRealTime"},
    {kIdMidiDrums, ControlClass::kButton, "Drums: channel 10 as the game's drums", {95, 165, 218, 11}, kCheck, "midiDrums"},
    {kNoControlId, ControlClass::kStatic, "Bars a module:", {95, 183, 56, 9}, kLabel, "midiBarsLabel"},
    {kIdMidiBars, ControlClass::kEdit, "", {153, 181, 24, 12}, kNumberBox, "midiBars"},
    {kNoControlId, ControlClass::kStatic, "(one module per group of bars)", {181, 183, 132, 9}, kLabel, "midiBarsNote"},
    {kCommandOk, ControlClass::kButton, "Import", {209, 205, 50, 14}, kChild | kVisible | kGroup | kTabStop | kDefaultPushButton, "okButton"},
    {kCommandCancel, ControlClass::kButton, "Cancel", {263, 205, 50, 14}, kButton, "cancelButton"},
}};
// clang-format on

constexpr DialogTemplate kMidiImportDialog = {
    kIddMidiImportBox,
    "Orlano - Import MIDI File",
    {0, 0, 320, 226},
    "MS Sans Serif",
    8,
    kPopup | kCaption | kSysMenu | kModalFrame | kSetFont,
    0,
    kMidiImportControls,
};

// The music a MIDI export holds: as written, or as the game plays it.
// clang-format off
constexpr std::array<ControlTemplate, 6> kMidiExportControls = {{
    {kIdMidiAsWritten, ControlClass::kButton, "As written: every note as long as the song says", {7, 7, 226, 11}, kRadio | kGroup, "midiAsWritten"},
    {kIdMidiAsGame, ControlClass::kButton, "As the game plays it, at cycle", {7, 22, 120, 11}, kRadio, "midiAsGame"},
    {kIdMidiCycle, ControlClass::kEdit, "", {129, 21, 20, 12}, kNumberBox, "midiCycle"},
    {kNoControlId, ControlClass::kStatic, "(the export for the game pasted into one object, with what the game drops left out)", {19, 36, 214, 18}, kLabel, "midiAsGameNote"},
    {kCommandOk, ControlClass::kButton, "Export", {129, 60, 50, 14}, kChild | kVisible | kGroup | kTabStop | kDefaultPushButton, "okButton"},
    {kCommandCancel, ControlClass::kButton, "Cancel", {183, 60, 50, 14}, kButton, "cancelButton"},
}};
// clang-format on

constexpr DialogTemplate kMidiExportDialog = {
    kIddMidiExportBox,
    "Orlano - Export MIDI File",
    {0, 0, 240, 81},
    "MS Sans Serif",
    8,
    kPopup | kCaption | kSysMenu | kModalFrame | kSetFont,
    0,
    kMidiExportControls,
};

} // namespace

OrlanoResources::OrlanoResources() {
    RegisterIconFiles();
}

const DialogTemplate* OrlanoResources::FindDialogTemplate(int id) const {
    switch (id) {
    case kIddComposerDialog:
        return &kComposerDialog;
    case kIddAboutBox:
        return &kAboutDialog;
    case kIddHelpBox:
        return &kHelpDialog;
    case kIddWorldBox:
        return &kWorldDialog;
    case kIddMidiImportBox:
        return &kMidiImportDialog;
    case kIddMidiExportBox:
        return &kMidiExportDialog;
    default:
        return nullptr;
    }
}

std::string OrlanoResources::LoadString(int id) const {
    return id == kIdsAboutBox ? "&About Orlano..." : "";
}

QIcon OrlanoResources::LoadIcon(int id) const {
    QIcon icon;
    if (id == kIdrMainFrame) {
        icon.addFile(QStringLiteral(":/orlano/icon32.xpm"), QSize(32, 32));
        icon.addFile(QStringLiteral(":/orlano/icon16.xpm"), QSize(16, 16));
    }
    return icon;
}
