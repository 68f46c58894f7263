// CComposerDlg's undo, redo and transposing: the window's side of
// undo_history.h (capturing the window's state and putting one back), the
// window-menu entries and the keys.
#include "convert/transpose_song.h"
#include "editor/composer_dlg.h"
#include "editor/resources.h"
#include "song/song.h"
#include "sound/play_transpose.h"
#include "window/glyph_text.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include <array>
#include <new>

namespace {

// The scopes number the groups of four transpose commands. The first three have submenus in the
// window menu. kScopeKeys is used by the keys alone and stands for the line or the shown module,
// which OnTranspose settles when the key is pressed.
constexpr int kScopeLine = 0;
constexpr int kScopeModule = 1;
constexpr int kScopeSong = 2;
constexpr int kScopeKeys = 3;

struct Shift {
    int semitones;
    const char* name;
};
constexpr std::array<Shift, 4> kShifts = {
    {{1, "Up a Semitone"}, {-1, "Down a Semitone"}, {12, "Up an Octave"}, {-12, "Down an Octave"}}};

// OnTranspose undoes this arithmetic, so the two must change together, and so must the count of
// four shifts to a scope. The whole song an octave down is scope 2, shift 3: 4 * 2 + 3 = 11, which
// lies 176 above kIdmTranspose. The steps of 16 leave the low four bits to kIdmTranspose, since
// OnSysCommand masks a command before it compares it.
uint32_t TransposeCommand(int scope, size_t shift) {
    return kIdmTranspose + 16 * static_cast<uint32_t>(4 * scope + static_cast<int>(shift));
}

// The undo and redo keys go to the window even while the edit box has the
// focus: the box would otherwise take them for its own typing history, and
// the window's steps are what the user undoes.
class EditKeysFirst : public QObject {
public:
    explicit EditKeysFirst(QObject* parent) : QObject(parent) {}

protected:
    // Qt sends ShortcutOverride to the focused widget before it tries shortcuts, and a widget that
    // accepts it gets the key as ordinary input. Returning true keeps the event from the box, and
    // leaving it ignored lets the shortcut run. The keys tested here must match the undo and redo
    // keys in BindEditKeys.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The keypad flag says where a key sits, not what is held down, so it is dropped
            // before the exact comparisons below.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            const bool ctrl = mods == Qt::ControlModifier;
            const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
            if ((ctrl && (key->key() == Qt::Key_Z || key->key() == Qt::Key_Y)) ||
                (ctrlShift && key->key() == Qt::Key_Z)) {
                event->ignore(); // not the box's: the window's shortcut runs
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

bool SameLines(const ListWidget& list, const SharedLines& lines) {
    // Equal counts are settled first, so the walk below needs no bounds check on the list.
    if (static_cast<size_t>(list.GetCount()) != lines.Count()) {
        return false;
    }
    bool same = true;
    int32_t i = 0;
    std::string text;
    lines.ForEach([&](std::string_view line) {
        // The callback has no way to end ForEach early, so after the first difference the
        // remaining lines are passed over without reading the list.
        if (same) {
            list.GetText(i++, text);
            same = text == line;
        }
    });
    return same;
}

bool SameLines(const GLList& list, const SharedLines& lines) {
    if (static_cast<size_t>(list.Count()) != lines.Count()) {
        return false;
    }
    const auto& chunks = lines.Chunks();
    size_t chunk = 0;
    size_t at = 0;
    for (const LineBucket& line : Buckets<const LineBucket>(list)) {
        while (at == chunks[chunk]->Count()) {
            ++chunk;
            at = 0;
        }
        if (line.text != chunks[chunk]->Line(at++)) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<GLList> LinesOf(const SharedLines& lines) {
    auto list = std::make_unique<GLList>();
    lines.ForEach([&](std::string_view line) { list->Append(new LineBucket(line)); });
    return list;
}

std::unique_ptr<GLList> LinesOf(const std::vector<std::string>& lines) {
    auto list = std::make_unique<GLList>();
    for (const std::string& line : lines) {
        list->Append(new LineBucket(line));
    }
    return list;
}

// The list's entries and selection as kept; entries are replaced only when
// they differ.
void PutBackList(ListBox& list, const SharedLines& lines, int32_t selection) {
    // Leaving equal entries alone spares the list's model the row signals that the recovery copy
    // listens to, and keeps the selection for the test below.
    if (!SameLines(list, lines)) {
        list.DeleteAll();
        lines.ForEach([&](std::string_view line) { list.InsertString(-1, line); });
    }
    if (list.GetCurSel() == selection) {
        return;
    }
    // The selection the user made, given back: the toolkit's own selecting
    // stays refused (list_box.h), so the selection model is told directly.
    if (selection < 0 || selection >= list.GetCount()) {
        list.selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = list.model()->index(selection, 0);
    list.selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    list.scrollTo(index);
}

// The song's modules as kept; a module whose lines are the same stays.
void PutBackSong(Song& song, const std::vector<KeptModule>& kept) {
    // The song is emptied first and rebuilt in the kept order. Modules are matched by place and
    // number together: with 1, 2, 3 in the song and 1, 3 kept, module 1 is reused, a new module 3
    // is made, and the old 2 and 3 are deleted. Pointers to modules taken before this call may
    // therefore dangle after it.
    std::vector<ModuleBucket*> old;
    while (GBucket* bucket = song.modules.PopFront()) {
        old.push_back(static_cast<ModuleBucket*>(bucket));
    }
    for (size_t k = 0; k < kept.size(); ++k) {
        ModuleBucket* module = nullptr;
        if (k < old.size() && old[k]->number == kept[k].number) {
            module = old[k];
            // Clearing the slot marks the module as reused, so the clean-up loop at the end, where
            // deleting null does nothing, does not destroy it.
            old[k] = nullptr;
            if (!SameLines(*module->lines, *kept[k].lines)) {
                module->lines = LinesOf(*kept[k].lines);
            }
        } else {
            module = new ModuleBucket(kept[k].number);
            module->lines = LinesOf(*kept[k].lines);
        }
        song.modules.Append(module);
    }
    for (ModuleBucket* unused : old) {
        delete unused;
    }
}

} // namespace

// ------------------------------------------------------------------ the steps

CComposerDlg::UndoStep::UndoStep(CComposerDlg& dialog, std::string name)
    : dialog_(dialog), name_(std::move(name)) {
    // Handlers declare their step before they change anything, so this captures the window as the
    // action found it. The destructor captures it again on whichever path the handler returns.
    dialog_.BeginStep();
}

CComposerDlg::UndoStep::~UndoStep() {
    dialog_.EndStep(name_);
}

EditorState CComposerDlg::CaptureState(bool selectionsAsKnown) {
    EditorView view;
    view.songSelection = SongList().GetCurSel();
    // When a selection handler starts, the list already has its new selection. Taking the last
    // known one keeps that move out of the state before the action; EndStep then reads the real
    // selection.
    if (selectionsAsKnown && !history_.Empty()) {
        view.moduleSelection = history_.Current().view.moduleSelection;
        view.sequenceSelection = history_.Current().view.sequenceSelection;
    } else {
        view.moduleSelection = ModuleList().GetCurSel();
        view.sequenceSelection = SequenceList().GetCurSel();
    }
    // Kept apart from the module selection because the two can differ: after New Module no module
    // is shown, whatever the list has selected.
    view.shownModule = m_nCurModule;
    view.lineInEdit = m_lineEditor.Remember();
    view.box = LineBox().Bytes();
    view.songFile = songFile_;
    return history_.Capture(SongList(), ModuleList(), SequenceList(), *g_pSong, std::move(view));
}

bool CComposerDlg::TypedSinceLastStep() const {
    // Without a line in edit the box's text belongs to no line, so a difference there is not
    // typing to be undone.
    if (history_.Empty() || CurLine() == -1) {
        return false;
    }
    const EditorView& known = history_.Current().view;
    // A changed line index means the box was filled for another line, so its text cannot be
    // compared with the known one.
    return known.lineInEdit.curLine == CurLine() && known.box != LineBox().Bytes();
}

void CComposerDlg::BeginStep() {
    const bool typed = TypedSinceLastStep();
    EditorState state = CaptureState(true);
    // Typing gets a step of its own so that undoing the coming action does not take the typed
    // notes with it. Other differences are folded into the last step.
    if (typed) {
        history_.Record("Typing", std::move(state));
    } else {
        history_.Fold(std::move(state));
    }
}

// Runs from UndoStep's destructor, which may be unwinding from an exception, so running out of
// memory is handled here and not passed on.
void CComposerDlg::EndStep(const std::string& name) noexcept {
    try {
        EditorState state = CaptureState(false);
        if (name.empty()) {
            history_.Fold(std::move(state));
        } else {
            history_.Record(name, std::move(state));
        }
    } catch (const std::bad_alloc&) {
        // Without memory for the step the history cannot follow the window:
        // it starts again from the next action.
        history_.Clear();
    }
}

void CComposerDlg::ShowState(const EditorState& state) {
    // The song goes back before the lists, and the indices follow once the entries they point into
    // are in place. The box comes last, after the line editor has its remembered line.
    PutBackSong(*g_pSong, *state.song);
    const EditorView& view = state.view;
    PutBackList(SongList(), *state.songList, view.songSelection);
    PutBackList(ModuleList(), *state.moduleList, view.moduleSelection);
    PutBackList(SequenceList(), *state.sequenceList, view.sequenceSelection);
    m_nCurModule = view.shownModule;
    m_lineEditor.PutBack(view.lineInEdit);
    LineBox().SetBytes(view.box);
    songFile_ = view.songFile;
    // The lists and the box report their own changes through signals, but modules put back into
    // the song send none. Without this call, an undo that touches a module not on view would not
    // reach the recovery copy.
    recovery_.NoteChange();
}

void CComposerDlg::OnUndo() {
    // BeginStep is called without an UndoStep, so no closing capture is made after ShowState,
    // which would feed the restored state into the history again.
    BeginStep(); // typing not yet a step is the first to go
    if (history_.CanUndo()) {
        ShowState(history_.Undo());
    }
}

void CComposerDlg::OnRedo() {
    BeginStep(); // typing here ends the redo, as any change does
    if (history_.CanRedo()) {
        ShowState(history_.Redo());
    }
}

// ------------------------------------------------------------ the window menu

void CComposerDlg::AddEditEntries(SystemMenu& menu) {
    menu.AppendSeparator();
    menu.AppendItem(kIdmUndo, QStringLiteral("&Undo\tCtrl+Z"));
    menu.AppendItem(kIdmRedo, QStringLiteral("&Redo\tCtrl+Y"));
    const std::array<QString, 3> scopes = {QStringLiteral("Transpose the &Line in Edit"),
                                           QStringLiteral("Transpose the Shown &Module"),
                                           QStringLiteral("Transpose the Whole &Song")};
    for (int scope = kScopeLine; scope <= kScopeSong; ++scope) {
        QMenu* sub = menu.Menu().addMenu(scopes[static_cast<size_t>(scope)]);
        // The submenu's own entry carries its first command so that OnWindowMenuShow can find it
        // and grey it. The first entry inside has the same number, but that function walks the top
        // level of the menu, so the two are not confused.
        sub->menuAction()->setData(TransposeCommand(scope, 0));
        for (size_t k = 0; k < kShifts.size(); ++k) {
            QAction* action = sub->addAction(QString::fromLatin1(kShifts[k].name));
            const uint32_t command = TransposeCommand(scope, k);
            action->setData(command);
            connect(action, &QAction::triggered, this, [this, command] {
                // Menu entries and keys both go through OnSysCommand, so each transposition takes
                // the same path however it was asked for.
                SendMessage({MessageKind::kSysCommand, Notification::kClicked, 0, command, 0});
            });
        }
    }
    connect(&menu.Menu(), &QMenu::aboutToShow, this, [this] { OnWindowMenuShow(); });
}

void CComposerDlg::OnWindowMenuShow() {
    // Typing not yet recorded counts as the step to undo, and it rules out redo, just as OnUndo
    // and OnRedo will treat it once their BeginStep records it.
    const bool typed = TypedSinceLastStep();
    for (QAction* action : GetSystemMenu()->Menu().actions()) {
        const uint32_t command = action->data().toUInt();
        if (command == kIdmUndo) {
            const QString name =
                typed ? QStringLiteral("Typing") : QString::fromStdString(history_.UndoName());
            // With no name the text would be "&Undo " before the tab; the replacement drops that
            // stray space and gives "&Undo\tCtrl+Z".
            action->setText(QStringLiteral("&Undo %1\tCtrl+Z").arg(name).replace(" \t", "\t"));
            action->setEnabled(typed || history_.CanUndo());
        } else if (command == kIdmRedo) {
            const QString name = typed ? QString() : QString::fromStdString(history_.RedoName());
            action->setText(QStringLiteral("&Redo %1\tCtrl+Y").arg(name).replace(" \t", "\t"));
            action->setEnabled(!typed && history_.CanRedo());
        } else if (command == TransposeCommand(kScopeLine, 0)) {
            action->setEnabled(CurLine() != -1);
        } else if (command == TransposeCommand(kScopeModule, 0)) {
            // The test is for lines, not for a shown module: after Delete Module the list can
            // still hold lines that belong to no module, and they can be transposed.
            action->setEnabled(SequenceList().GetCount() > 0);
        }
    }
}

void CComposerDlg::BindEditKeys() {
    auto send = [this](uint32_t command) {
        return [this, command] {
            SendMessage({MessageKind::kSysCommand, Notification::kClicked, 0, command, 0});
        };
    };
    BindKey(QKeySequence(Qt::CTRL | Qt::Key_Z), send(kIdmUndo));
    BindKey(QKeySequence(Qt::CTRL | Qt::Key_Y), send(kIdmRedo));
    BindKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), send(kIdmRedo));
    // The second argument indexes kShifts: 0 and 1 are a semitone up and down, 2 and 3 an octave
    // up and down. Reordering that table would change what these keys do.
    BindKey(QKeySequence(Qt::CTRL | Qt::Key_Up), send(TransposeCommand(kScopeKeys, 0)));
    BindKey(QKeySequence(Qt::CTRL | Qt::Key_Down), send(TransposeCommand(kScopeKeys, 1)));
    BindKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Up), send(TransposeCommand(kScopeKeys, 2)));
    BindKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Down),
            send(TransposeCommand(kScopeKeys, 3)));
    // The window is the filter's parent and so deletes it.
    LineBox().installEventFilter(new EditKeysFirst(this));
}

// ---------------------------------------------------------------- transposing

void CComposerDlg::OnTranspose(uint32_t command) {
    // Reverses TransposeCommand. An offset of 208 gives k = 13, so scope 3 (the keys) and shift 1,
    // a semitone down. OnSysCommand has already checked that the command lies in the transpose
    // range.
    const uint32_t k = (command - kIdmTranspose) / 16;
    int scope = static_cast<int>(k / 4);
    const Shift& shift = kShifts[k % 4];
    if (scope == kScopeKeys) {
        scope = CurLine() != -1 ? kScopeLine : kScopeModule;
    }
    switch (scope) {
    case kScopeLine:
        TransposeLineInEdit(shift.semitones, std::string("Transpose Line ") + shift.name);
        break;
    case kScopeModule:
        TransposeSequence(shift.semitones, std::string("Transpose Module ") + shift.name);
        break;
    default:
        TransposeSong(shift.semitones, std::string("Transpose Song ") + shift.name);
        break;
    }
}

std::string CComposerDlg::ShownModuleName() const {
    const ModuleBucket* shown = ModuleAt(m_nCurModule);
    // No module is found when none is shown, or when the shown entry's number has no module;
    // refusal messages then name the list instead.
    return shown != nullptr ? "module " + NumberText(shown->number) : "the sequence list";
}

std::vector<std::string> CComposerDlg::SequenceAsShown() const {
    // The list alone may be out of date, since the box reaches its entry when the line is
    // committed, not while the user types.
    std::vector<std::string> lines = ListTexts(SequenceList());
    if (CurLine() != -1 && CurLine() < static_cast<int32_t>(lines.size())) {
        // The box as a commit would write it, without the commit's warning.
        lines[static_cast<size_t>(CurLine())] = m_lineEditor.CommitText(LineBox().Bytes());
    }
    return lines;
}

// Expects one line for each entry of the list, in the same order, as SequenceAsShown gives them;
// the line in edit is used as an index into `lines` without a check.
void CComposerDlg::ShowSequence(const std::vector<std::string>& lines) {
    ListBox& sequence = SequenceList();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (TextAt(sequence, static_cast<int32_t>(i)) != lines[i]) {
            sequence.SetString(static_cast<int32_t>(i), lines[i]);
        }
    }
    if (CurLine() != -1) {
        const std::string& entry = lines[static_cast<size_t>(CurLine())];
        // An entry no longer than the prefix has no notes, and the length test also keeps substr
        // from starting beyond its end.
        const std::string notes =
            entry.size() > kPlayPrefix.size() ? entry.substr(kPlayPrefix.size()) : "";
        // The line editor and the box get the same notes, so the new text does not look like
        // something typed over the old line.
        m_lineEditor.PutBack({CurLine(), notes, entry, notes});
        LineBox().SetBytes(notes);
    }
}

void CComposerDlg::TransposeLineInEdit(int semitones, const std::string& name) {
    // Tested before the step is opened, so a command without a line in edit leaves the history
    // alone.
    if (CurLine() == -1) {
        return;
    }
    const UndoStep step(*this, name);
    // The line is built from the box, not from the list entry, so notes still being typed are
    // transposed too. The prefix makes it a whole play line and is cut off again before the result
    // goes back.
    const std::string line = std::string(kPlayPrefix) + LineBox().Bytes();
    const Transposition moved = TransposePlayLine(line, semitones);
    if (moved.Refused()) {
        MessageBox("Nothing was transposed.\n\n" +
                       GlyphText(TransposeRefusal(ShownModuleName(), CurLine() + 1, line,
                                                  moved.tooLong ? -1 : moved.refusedAt,
                                                  moved.refusedEnd, semitones)) +
                       ".",
                   {}, MessageBoxes::Kind::kWarning);
        return;
    }
    // The list entry keeps its old text until the line is committed, as with typing.
    LineBox().SetBytes(std::string_view(moved.text).substr(kPlayPrefix.size()));
}

void CComposerDlg::TransposeSequence(int semitones, const std::string& name) {
    const UndoStep step(*this, name);
    std::vector<std::string> lines = SequenceAsShown();
    // TransposeLines works on this copy, so a refusal leaves the list and the box untouched. The
    // result goes to the list, and a shown module receives it at the next store.
    const LinesTransposed moved = TransposeLines(lines, semitones, ShownModuleName());
    if (!moved.error.empty()) {
        MessageBox("Nothing was transposed.\n\n" + GlyphText(moved.error) + ".", {},
                   MessageBoxes::Kind::kWarning);
        return;
    }
    ShowSequence(lines);
}

void CComposerDlg::TransposeSong(int semitones, const std::string& name) {
    const UndoStep step(*this, name);
    // Every module aside first, the shown one as the window shows it, so a
    // refusal changes nothing.
    const ModuleBucket* shown = ModuleAt(m_nCurModule);
    std::vector<ModuleBucket*> modules;
    std::vector<std::vector<std::string>> moved;
    for (ModuleBucket& module : Buckets<ModuleBucket>(g_pSong->modules)) {
        // With no module shown, `shown` is null and matches no address, so each module is taken
        // from its stored lines and the sequence list is left alone.
        std::vector<std::string> lines = &module == shown ? SequenceAsShown() : LineTexts(module);
        const LinesTransposed one =
            TransposeLines(lines, semitones, "module " + NumberText(module.number));
        if (!one.error.empty()) {
            MessageBox("Nothing was transposed.\n\n" + GlyphText(one.error) + ".", {},
                       MessageBoxes::Kind::kWarning);
            return;
        }
        modules.push_back(&module);
        moved.push_back(std::move(lines));
    }
    // Reached once every module has been transposed without a refusal. The shown module is written
    // twice, to the list and box and to its stored lines, so that the window and the song agree.
    for (size_t k = 0; k < modules.size(); ++k) {
        if (modules[k] == shown) {
            ShowSequence(moved[k]);
        }
        modules[k]->lines = LinesOf(moved[k]);
    }
}
