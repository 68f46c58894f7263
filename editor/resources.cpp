/*
 * Answers requests for the program's dialogs, a menu text and its icon by number. The dialogs are
 * compile-time tables: each template joins a caption, a rectangle, a font and window styles to an
 * array of control rows, and many rows share the style sets defined first. FindDialogTemplate
 * hands out pointers to these constants, while LoadString and LoadIcon build a new value on each
 * call. The icon's pictures live in Qt's resource system, which the constructor registers, so an
 * object of the class must exist before its pictures can be found.
 */
#include "editor/resources.h"

#include <array>

// The resource file is compiled into a static library; its registration has
// to be asked for by name.
static void RegisterIconFiles() {
    // Qt allows this macro only outside a namespace, because it declares the generated function
    // and then calls it. That is why the helper stands at file scope and not in the unnamed
    // namespace below. The argument has to match the base name of the .qrc file.
    Q_INIT_RESOURCE(orlano);
}

namespace {

using namespace style;

// For ordinary push buttons. The OK buttons spell out their styles in their own rows instead,
// since they need kDefaultPushButton and start a group.
constexpr uint32_t kButton = kChild | kVisible | kTabStop | kPushButton;
// A frame is a button-class control drawn as a group box. It has no kTabStop, so the Tab key
// passes over it, and its rows carry kNoControlId because a frame sends no command.
constexpr uint32_t kFrame = kChild | kVisible | kGroupBox;
// kListNoIntegralHeight keeps the height given in the template instead of trimming it to whole
// rows. The song list, for example, starts at 23 and is 37 high, so it ends at 60, clear of the
// Delete button at 68.
constexpr uint32_t kList =
    kChild | kVisible | kVScroll | kBorder | kTabStop | kListNoIntegralHeight | kListNotify;
// Only the module list sorts itself. In the song and sequence lists the order of the rows is part
// of the song, and Move Up and Move Down would have no effect that lasts in a sorted list.
constexpr uint32_t kSortedList = kList | kListSort;
// Typed notes are turned to lower case, and a line longer than the box scrolls sideways instead of
// stopping the typing at its edge.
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
    "F7: stop playing\n"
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
    "Export for the game, Import ZZM, Export ZZM, Put into a world and Take from a world, "
    "which work as the command line's --export-game, --import-zzm, --export-zzm, "
    "--into-world and --from-world; Undo and Redo, naming the step; Transpose the line in "
    "edit, the shown module or the whole song; and Show the Music, a picture of the song beside "
    "this window that follows each store: click a bar to select its line, zoom with the wheel or "
    "Ctrl +/- (Ctrl+0 shows it all); a line moves across it while F5 or F6 plays.\n"
    "\n"
    "Storing: select a module to show its lines; select a line to type its notes into the box. "
    "Selecting another line, or the same one again, writes the box back as \"#PLAY \" + notes; "
    "selecting another module stores the lines in the module shown. Save, Export and New --> "
    "store the box and the shown module first. Until the song is saved, a recovery copy is "
    "kept and offered at the next start.";

// clang-format off
constexpr std::array<ControlTemplate, 2> kHelpControls = {{
    {kNoControlId, ControlClass::kStatic, kHelpText, {7, 7, 236, 240}, kChild | kVisible | kStaticNoPrefix | kStaticLeftText, "helpText"},
    {kCommandOk, ControlClass::kButton, "OK", {100, 250, 50, 14}, kChild | kVisible | kGroup | kTabStop | kDefaultPushButton, "okButton"},
}};
// clang-format on

constexpr DialogTemplate kHelpDialog = {
    kIddHelpBox,
    "Orlano Help",
    {0, 0, 250, 271},
    "MS Sans Serif",
    8,
    kPopup | kCaption | kSysMenu | kModalFrame | kSetFont,
    0,
    kHelpControls,
};

// A world's boards and named objects, one line each, to pick an object from.
// clang-format off
constexpr std::array<ControlTemplate, 4> kWorldControls = {{
    {kIdWorldPrompt, ControlClass::kStatic, "", {7, 7, 346, 18}, kChild | kVisible | kStaticNoPrefix | kStaticLeftText, "worldPrompt"},
    {kIdWorldList, ControlClass::kListBox, "", {7, 28, 346, 140}, kList, "worldList"},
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

} // namespace

OrlanoResources::OrlanoResources() {
    // Done on construction so that the ":/orlano/" paths in LoadIcon resolve; until then they name
    // nothing.
    RegisterIconFiles();
}

// The result points to a constant that lives as long as the program, so the caller must not delete
// it and may keep it. A new dialog needs its number in resources.h, its template above and a case
// here; without the case its number gives null.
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
    default:
        return nullptr;
    }
}

// The "&" marks the next letter as the menu item's keyboard mnemonic, here A. Any other number
// gives an empty string, not an error.
std::string OrlanoResources::LoadString(int id) const {
    return id == kIdsAboutBox ? "&About Orlano..." : "";
}

// Numbers are separate for each kind of resource: 128 is kIdrMainFrame here and also the command
// kIdmRedo, which does not clash because commands are not looked up by this method.
QIcon OrlanoResources::LoadIcon(int id) const {
    QIcon icon;
    if (id == kIdrMainFrame) {
        // Both sizes go into one QIcon, which picks the better match for the size asked for, so a
        // small title-bar icon need not be scaled down from the large picture.
        icon.addFile(QStringLiteral(":/orlano/icon32.xpm"), QSize(32, 32));
        icon.addFile(QStringLiteral(":/orlano/icon16.xpm"), QSize(16, 16));
    }
    // Still a null icon if the number was not kIdrMainFrame.
    return icon;
}
