#include "composer_dlg.h"

#include "about_dlg.h"
#include "glyph_text.h"
#include "line_edit_box.h"
#include "list_box.h"
#include "resources.h"
#include "song.h"

#include <QTimer>

CComposerDlg::CComposerDlg(const ComposerServices& services, QWidget* parent)
    : Dialog(kIddComposerDialog, services.resources, services.messages, parent),
      files_(services.files), m_hIcon(services.resources.LoadIcon(kIdrMainFrame)),
      boxExchange_(*this), m_lineEditor(SequenceList(), boxExchange_) {
    g_pSong = new Song();
}

CComposerDlg::~CComposerDlg() {
    delete g_pSong;
    g_pSong = nullptr;
}

void CComposerDlg::BoxExchange::AllowTyping(bool allowed) {
    if (auto* box = dialog_.Control<LineEditBox>(kIdLineEdit)) {
        box->setReadOnly(!allowed);
    }
}

ListBox& CComposerDlg::SongList() const {
    return *Control<ListBox>(kIdSongList);
}
ListBox& CComposerDlg::ModuleList() const {
    return *Control<ListBox>(kIdModuleList);
}
ListBox& CComposerDlg::SequenceList() const {
    return *Control<ListBox>(kIdSequenceList);
}
LineEditBox& CComposerDlg::LineBox() const {
    return *Control<LineEditBox>(kIdLineEdit);
}

void CComposerDlg::LoadAtStart(std::string path) {
    startFile_ = std::move(path);
}

const MessageMap& CComposerDlg::GetMessageMap() const {
    static const MessageMap map{
        &BaseMessageMap(),
        {
            MapSysCommand(&CComposerDlg::OnSysCommand),
            MapPaint(&CComposerDlg::OnPaint),
            MapQueryDragIcon(&CComposerDlg::OnQueryDragIcon),
            MapChar(&CComposerDlg::OnChar),
            MapSelChange(kIdSequenceList, &CComposerDlg::OnSelChangeSequence),
            MapClicked(kIdMoveUp, &CComposerDlg::OnMoveUp),
            MapClicked(kIdMoveDown, &CComposerDlg::OnMoveDown),
            MapClicked(kIdDeleteLine, &CComposerDlg::OnDeleteLine),
            MapClicked(kIdNewLine, &CComposerDlg::OnNewLine),
            MapSelChange(kIdModuleList, &CComposerDlg::OnSelChangeModule),
            MapClicked(kIdAddToSong, &CComposerDlg::OnAddToSong),
            MapClicked(kIdNewModule, &CComposerDlg::OnNewModule),
            MapClicked(kIdDeleteModule, &CComposerDlg::OnDeleteModule),
            MapClicked(kIdDeleteSongEntry, &CComposerDlg::OnDeleteSongEntry),
            MapClicked(kIdExport, &CComposerDlg::OnExport),
            MapClicked(kIdLoad, &CComposerDlg::OnLoad),
        }};
    return map;
}

void CComposerDlg::DoDataExchange(DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    dx.Text(kIdLineEdit, m_lineEditor.Line());
    dx.MaxChars(m_lineEditor.Line(), kMaxNotes);
}

bool CComposerDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    // The song file ends a line at a word that begins so: such a word could
    // not be saved and loaded back.
    LineBox().SetRefusedWordStart("~!");

    if (SystemMenu* menu = GetSystemMenu()) {
        const std::string about = GetResources().LoadString(kIdsAboutBox);
        if (!about.empty()) {
            menu->AppendSeparator();
            menu->AppendItem(kIdmAboutBox, QString::fromLatin1(about));
        }
    }
    setWindowIcon(m_hIcon); // both sizes: caption and taskbar

    m_nCurModule = -1;
    m_lineEditor.EndEditing();
    // The new song's module 1.
    SongList().AddString("01");
    ModuleList().AddString("01");

    if (startFile_) {
        // After the window is up, so that a failure's box has its owner.
        QTimer::singleShot(0, this, [this] {
            FixedPathChooser chooser(*startFile_);
            LoadFrom(chooser);
        });
    }
    return true; // the focus goes to the first tab stop, "Quit"
}

// ------------------------------------------------------------------ the window

void CComposerDlg::OnSysCommand(uint32_t nID, int64_t) {
    if ((nID & kSysCommandMask) == kIdmAboutBox) {
        CAboutDlg about(GetResources(), Messages(), this);
        about.DoModal();
    } else {
        Default();
    }
}

void CComposerDlg::OnPaint() {
    if (IsIconic()) {
        PaintContext dc(*this);
        dc.EraseIconBackground();
        const QSize icon = IconSize();
        const IconOrigin at =
            CentredIconOrigin(rect().width(), rect().height(), icon.width(), icon.height());
        dc.DrawIcon(at.x, at.y, m_hIcon, icon);
    } else {
        Default();
        KeepOnTop();
    }
}

QIcon CComposerDlg::OnQueryDragIcon() {
    return m_hIcon;
}

void CComposerDlg::OnChar(uint32_t nChar, uint32_t, uint32_t) {
    MessageBox(GlyphText(std::string(1, static_cast<char>(nChar & 0xFF))));
    Default();
}

void CComposerDlg::OnCancel() {
    Dialog::OnCancel();
}

// ------------------------------------------------------ song and module lists

void CComposerDlg::OnSelChangeModule() {
    ListBox& sequence = SequenceList();
    // Commit the sequence list into the shown module. The box is not read:
    // what was typed since the last sequence selection stays out.
    if (ModuleBucket* shown = ModuleAt(m_nCurModule)) {
        shown->TakeLines(sequence);
    }
    m_nCurModule = ModuleList().GetCurSel();
    ModuleBucket* module = ModuleAt(m_nCurModule);
    if (module == nullptr) {
        return; // the old lines stay in view and no line stops being in edit
    }
    m_lineEditor.EndEditing();
    sequence.DeleteAll();
    for (GBucket* b = module->lines->First(); b != nullptr; b = module->lines->Next()) {
        sequence.AddString(static_cast<LineBucket*>(b)->text);
    }
}

void CComposerDlg::StoreShownModule() {
    ListBox& sequence = SequenceList();
    if (std::optional<std::string> line = m_lineEditor.PendingLine()) {
        sequence.SetString(CurLine(), *line);
    }
    if (ModuleBucket* shown = ModuleAt(m_nCurModule)) {
        shown->TakeLines(sequence);
    }
}

ModuleBucket* CComposerDlg::ModuleAt(int32_t row) const {
    if (row == -1) {
        return nullptr; // not the module numbered 0, which the empty text would name
    }
    return g_pSong->FindModule(LeadingNumber(TextAt(ModuleList(), row)));
}

void CComposerDlg::OnAddToSong() {
    ListBox& modules = ModuleList();
    const int32_t selected = modules.GetCurSel();
    if (selected == -1) {
        return;
    }
    ListBox& song = SongList();
    // Right after the selected song entry, or at the top without one.
    song.InsertString(song.GetCurSel() + 1, TextAt(modules, selected));
}

void CComposerDlg::OnDeleteSongEntry() {
    ListBox& song = SongList();
    if (song.GetCount() <= 1) {
        return; // the song keeps its last entry
    }
    song.DeleteString(song.GetCurSel()); // no selection deletes nothing
}

void CComposerDlg::OnNewModule() {
    // The new module is neither selected nor shown; the shown one keeps what
    // its list and the box held.
    StoreShownModule();
    const int32_t n = g_pSong->NewModule();
    ModuleList().AddString(NumberText(n));
    SequenceList().DeleteAll();
    m_nCurModule = -1;
    m_lineEditor.EndEditing();
}

void CComposerDlg::OnDeleteModule() {
    ListBox& modules = ModuleList();
    const int32_t selected = modules.GetCurSel();
    if (selected == -1) {
        return;
    }
    const int32_t n = LeadingNumber(TextAt(modules, selected));
    if (n == 1) {
        return; // module 1 stays
    }
    if (selected != m_nCurModule) {
        StoreShownModule(); // the shown module stays shown, with its edits
    }
    modules.DeleteString(selected);
    ModuleBucket key(n);
    if (GBucket* removed = g_pSong->modules.Remove(key)) {
        delete removed;
        // The sequence list keeps the lines, tied to no module now; song
        // entries that name n stay.
        m_nCurModule = -1;
        m_lineEditor.EndEditing();
    } else if (selected == m_nCurModule) {
        // An entry without a module (a file can hold numbers the list texts
        // do not give back) was shown: nothing is shown any more.
        m_nCurModule = -1;
    } else if (selected < m_nCurModule) {
        // The shown entry moved up one place; the index follows it, so the
        // next switch commits into the module that is shown, not its
        // neighbour.
        --m_nCurModule;
    }
}

void CComposerDlg::OnOK() {
    // The window stays open, and the user can go on typing.
    StoreShownModule();
    const Outcome saved = g_pSong->Save(SongList(), files_);
    if (saved.status == Outcome::kFailed) {
        ReportFailure("The song was not saved.", saved.error);
    } else if (saved.Done() && !saved.warning.empty()) {
        ReportWarning("The song was saved.", saved.warning);
    }
}

void CComposerDlg::OnLoad() {
    LoadFrom(files_);
}

void CComposerDlg::LoadFrom(FileChooser& chooser) {
    const Outcome loaded = Song::Load(SongList(), ModuleList(), SequenceList(), chooser);
    if (loaded.Done()) {
        // No module shown and no line in edit; the box keeps its text.
        m_nCurModule = -1;
        m_lineEditor.EndEditing();
    } else if (loaded.status == Outcome::kFailed) {
        // The song, the lists, the indices and the box are as they were.
        ReportFailure("The song was not loaded.", loaded.error);
    }
}

void CComposerDlg::OnExport() {
    StoreShownModule();
    const Outcome exported = g_pSong->Export(SongList(), files_);
    if (exported.status == Outcome::kFailed) {
        ReportFailure("The song was not exported.", exported.error);
    } else if (exported.Done() && !exported.warning.empty()) {
        ReportWarning("The song was exported.", exported.warning);
    }
}

void CComposerDlg::ReportFailure(const std::string& what, const std::string& error) {
    MessageBox(QString::fromStdString(what) + "\n\n" + QString::fromLocal8Bit(error.c_str()), {},
               MessageBoxes::Kind::kError);
}

void CComposerDlg::ReportWarning(const std::string& what, const std::string& warning) {
    MessageBox(QString::fromStdString(what) + "\n\n" + QString::fromLocal8Bit(warning.c_str()), {},
               MessageBoxes::Kind::kWarning);
}

// ------------------------------------------- sequence list and line edit box

void CComposerDlg::OnSelChangeSequence() {
    m_lineEditor.OnSelChangeSequence();
}
void CComposerDlg::OnMoveUp() {
    m_lineEditor.OnMoveUp();
}
void CComposerDlg::OnMoveDown() {
    m_lineEditor.OnMoveDown();
}
void CComposerDlg::OnDeleteLine() {
    m_lineEditor.OnDeleteLine();
}
void CComposerDlg::OnNewLine() {
    m_lineEditor.OnNewLine();
}
