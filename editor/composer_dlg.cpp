#include "editor/composer_dlg.h"

#include "editor/about_dlg.h"
#include "editor/file_commands.h"
#include "editor/music_window.h"
#include "editor/resources.h"
#include "song/song.h"
#include "song/song_commands.h"
#include "song/song_file.h"
#include "window/glyph_text.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"
#include "window/services.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <string_view>

namespace {

// Proposes a file to the chooser it wraps, and remembers the answer.
class ProposingChooser : public FileChooser {
public:
    ProposingChooser(FileChooser& inner, std::string proposal)
        : inner_(inner), proposal_(std::move(proposal)) {}
    std::optional<std::string> Choose(const FileRequest& request) override {
        FileRequest proposed = request;
        proposed.proposedPath = proposal_;
        answer = inner_.Choose(proposed);
        return answer;
    }
    std::optional<std::string> answer;

private:
    FileChooser& inner_;
    std::string proposal_;
};

// The path made absolute against the current folder (a song named on the
// command line is relative to where the program started); symbolic links
// stay as they are.
std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return path;
    }
    return QFile::encodeName(QFileInfo(QFile::decodeName(path.c_str())).absoluteFilePath())
        .toStdString();
}

} // namespace

CComposerDlg::CComposerDlg(const ComposerServices& services, SongDocument& document,
                           QWidget* parent)
    : Dialog(kIddComposerDialog, services.resources, services.messages, parent),
      files_(services.files), document_(document),
      m_hIcon(services.resources.LoadIcon(kIdrMainFrame)), boxExchange_(*this),
      m_lineEditor(SequenceList(), boxExchange_),
      recovery_(*this, services.recovery, services.recoveryDelayMs),
      fileCommands_(std::make_unique<FileCommands>(*this, services.files)) {
    document_ = SongDocument::New();
    g_pSong = document_.song.get();
    // Every change the window shows reaches the recovery copy.
    for (ListBox* list : {&SongList(), &ModuleList(), &SequenceList()}) {
        QAbstractItemModel* model = list->model();
        connect(model, &QAbstractItemModel::rowsInserted, &recovery_, &RecoveryKeeper::NoteChange);
        connect(model, &QAbstractItemModel::rowsRemoved, &recovery_, &RecoveryKeeper::NoteChange);
        connect(model, &QAbstractItemModel::dataChanged, &recovery_, &RecoveryKeeper::NoteChange);
        connect(model, &QAbstractItemModel::modelReset, &recovery_, &RecoveryKeeper::NoteChange);
    }
    connect(&LineBox(), &QLineEdit::textChanged, &recovery_, &RecoveryKeeper::NoteChange);
}

CComposerDlg::~CComposerDlg() {
    // The picture reads the lists it follows; it goes while they are whole.
    delete musicWindow_.data();
    // The controls go after this body; their last signals find nothing here.
    for (ListBox* list : {&SongList(), &ModuleList(), &SequenceList()}) {
        list->model()->disconnect(&recovery_);
    }
    LineBox().disconnect(&recovery_);
    // The program ends without asking; what was not saved stays in the copy.
    recovery_.Close();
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
            MapCommand(kCommandHelp, &CComposerDlg::OnHelp),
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
        menu->AppendSeparator();
        menu->AppendItem(kIdmExportGame, QStringLiteral("Export for the &game..."));
        menu->AppendItem(kIdmImportZzm, QStringLiteral("&Import ZZM..."));
        menu->AppendItem(kIdmExportZzm, QStringLiteral("Export &ZZM..."));
        menu->AppendItem(kIdmPutIntoWorld, QStringLiteral("&Put into a world..."));
        menu->AppendItem(kIdmTakeFromWorld, QStringLiteral("&Take from a world..."));
        menu->AppendSeparator();
        menu->AppendItem(kIdmShowMusic, QStringLiteral("Show the &Music..."));
        AddEditEntries(*menu);
    }
    BindEditKeys();
    setWindowIcon(m_hIcon); // both sizes: caption and taskbar

    m_nCurModule = -1;
    m_lineEditor.EndEditing();
    // The new song's module 1.
    SongList().AddString("01");
    ModuleList().AddString("01");

    recovery_.MarkClean();
    history_.Reset(CaptureState(false));
    // After the window is up, so that a box has its owner.
    QTimer::singleShot(0, this, [this] {
        RunGuarded([this] {
            if (startFile_) {
                LoadFrom(*startFile_);
            }
            recovery_.OfferRecovery();
            history_.Reset(CaptureState(false)); // the song the user starts from
        });
    });
    return true; // the focus goes to the first tab stop, "Quit"
}

// ------------------------------------------------------------------ the window

void CComposerDlg::OnSysCommand(uint32_t nID, int64_t) {
    switch (nID & kSysCommandMask) {
    case kIdmAboutBox: {
        CAboutDlg about(GetResources(), Messages(), this);
        about.DoModal();
        break;
    }
    case kIdmExportGame: {
        const UndoStep step(*this, {});
        fileCommands_->OnExportGame();
        break;
    }
    case kIdmImportZzm: {
        const UndoStep step(*this, "Import ZZM");
        fileCommands_->OnImportZzm();
        break;
    }
    case kIdmExportZzm: {
        const UndoStep step(*this, {});
        fileCommands_->OnExportZzm();
        break;
    }
    case kIdmPutIntoWorld: {
        const UndoStep step(*this, {});
        fileCommands_->OnPutIntoWorld();
        break;
    }
    case kIdmTakeFromWorld: {
        const UndoStep step(*this, "Take from a World");
        fileCommands_->OnTakeFromWorld();
        break;
    }
    case kIdmShowMusic:
        ShowMusicWindow();
        break;
    case kIdmUndo:
        OnUndo();
        break;
    case kIdmRedo:
        OnRedo();
        break;
    default:
        if ((nID & kSysCommandMask) >= kIdmTranspose &&
            (nID & kSysCommandMask) < kIdmTransposeEnd) {
            OnTranspose(nID & kSysCommandMask);
            break;
        }
        Default();
        break;
    }
}

void CComposerDlg::OnHelp() {
    CHelpDlg help(GetResources(), Messages(), this);
    help.DoModal();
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
    if (const std::optional<std::string> missing = recovery_.CopyMissing()) {
        const int answer = Messages().Ask(
            this,
            QStringLiteral("The song has changes that were not saved, and no recovery copy of "
                           "them could be written:\n\n%1\n\nQuitting now discards them.")
                .arg(QString::fromLocal8Bit(missing->c_str())),
            QCoreApplication::applicationName(),
            {QStringLiteral("Save"), QStringLiteral("Quit without saving"),
             QStringLiteral("Cancel")});
        if (answer == 0) {
            OnOK();
            if (recovery_.CopyMissing()) {
                return; // not saved: the window stays
            }
        } else if (answer != 1) {
            return;
        }
    }
    Dialog::OnCancel();
}

// ------------------------------------------------------ song and module lists

void CComposerDlg::OnSelChangeModule() {
    const UndoStep step(*this, {});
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
    for (const LineBucket& line : Buckets<const LineBucket>(*module->lines)) {
        sequence.AddString(line.text);
    }
    emit songStored();
}

void CComposerDlg::StoreShownModule() {
    ListBox& sequence = SequenceList();
    if (std::optional<std::string> line = m_lineEditor.PendingLine()) {
        sequence.SetString(CurLine(), *line);
    }
    if (ModuleBucket* shown = ModuleAt(m_nCurModule)) {
        shown->TakeLines(sequence);
    }
    emit songStored();
}

ModuleBucket* CComposerDlg::ModuleAt(int32_t row) const {
    if (row == -1) {
        return nullptr; // not the module numbered 0, which the empty text would name
    }
    return g_pSong->FindModule(LeadingNumber(TextAt(ModuleList(), row)));
}

void CComposerDlg::OnAddToSong() {
    const UndoStep step(*this, "Add to Song");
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
    const UndoStep step(*this, "Delete Song Entry");
    ListBox& song = SongList();
    if (song.GetCount() <= 1) {
        return; // the song keeps its last entry
    }
    song.DeleteString(song.GetCurSel()); // no selection deletes nothing
}

void CComposerDlg::OnNewModule() {
    const UndoStep step(*this, "New Module");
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
    const UndoStep step(*this, "Delete Module");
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
    const UndoStep step(*this, {}); // the history stays: a save is no step
    // The window stays open, and the user can go on typing.
    StoreShownModule();
    ProposingChooser chooser(files_, songFile_);
    // Another program's save since ours, or since the load, is not lost unasked.
    const auto mayReplace = [this](const std::string& path) {
        const std::optional<QString> change = songFileWatch_.ChangeSince(path);
        return !change ||
               Messages().Ask(this,
                              *change + QStringLiteral("\n\nReplace it with the song as this "
                                                       "window shows it? What the other program "
                                                       "wrote would be lost."),
                              QCoreApplication::applicationName(),
                              {QStringLiteral("Replace"), QStringLiteral("Cancel")}) == 0;
    };
    const Outcome saved = SaveSong(*g_pSong, SongList(), chooser, mayReplace);
    if (saved.status == Outcome::kFailed) {
        ReportFailure("The song was not saved.",
                      FileErrorText(saved.error, chooser.answer.value_or("")));
        return;
    }
    if (saved.Done()) {
        songFile_ = AbsolutePath(*chooser.answer);
        songFileWatch_.Remember(songFile_, true);
        songOrigin_.clear();
        recovery_.MarkClean();
        if (!saved.warning.empty()) {
            ReportWarning("The song was saved.", saved.warning);
        }
    }
}

void CComposerDlg::OnLoad() {
    const UndoStep step(*this, "Load");
    FileRequest request = LoadFileRequest();
    request.proposedPath = songFile_;
    if (const std::optional<std::string> path = files_.Choose(request)) {
        LoadFrom(*path);
    }
}

void CComposerDlg::LoadFrom(const std::string& path) {
    // The whole file is read and checked before anything is replaced: on
    // failure the song, the lists, the indices and the box are as they were.
    std::string error;
    std::optional<SongDocument> loaded = LoadSongFile(path, error);
    if (!loaded) {
        ReportFailure("The song was not loaded.", FileErrorText(error, path));
        return;
    }
    ReplaceSong(std::move(*loaded), SongArrival{path, true, {}, {}});
}

void CComposerDlg::OnExport() {
    const UndoStep step(*this, {});
    StoreShownModule();
    ProposingChooser chooser(files_, WithExtension(songFile_, ".TXT"));
    const Outcome exported = ExportSong(*g_pSong, SongList(), chooser);
    if (exported.status == Outcome::kFailed) {
        ReportFailure("The song was not exported.",
                      FileErrorText(exported.error, chooser.answer.value_or("")));
    } else if (exported.Done() && !exported.warning.empty()) {
        ReportWarning("The song was exported.", exported.warning);
    }
}

void CComposerDlg::ReportFailure(const std::string& what, const QString& error) {
    MessageBox(QString::fromStdString(what) + "\n\n" + error, {}, MessageBoxes::Kind::kError);
}

QString FileErrorText(const std::string& error, const std::string& path) {
    if (!path.empty() && error.starts_with(path)) {
        return QFile::decodeName(path.c_str()) +
               GlyphText(std::string_view(error).substr(path.size()));
    }
    return QString::fromLocal8Bit(error.c_str());
}

void CComposerDlg::ReplaceSong(SongDocument document, const SongArrival& arrival) {
    // Taken before anything changes: the song being replaced, unless it is as saved.
    const std::optional<std::string> unsaved = recovery_.UnsavedSong();
    document_ = std::move(document);
    g_pSong = document_.song.get();
    ShowDocument(document_, SongList(), ModuleList(), SequenceList());
    // No module shown and no line in edit; the box keeps its text.
    m_nCurModule = -1;
    m_lineEditor.EndEditing();
    recovery_.LeaveCopy(unsaved, songFile_);
    songFile_ = AbsolutePath(arrival.file);
    songOrigin_ = arrival.file.empty() ? arrival.origin : QString();
    if (arrival.asSaved) {
        songFileWatch_.Remember(songFile_, false);
    } else {
        songFileWatch_.Forget(); // a restored copy: what its file held then is not known
    }
    if (arrival.asSaved) {
        recovery_.MarkClean();
    } else {
        recovery_.MarkUnsaved();
    }
    emit songStored();
    if (!arrival.notes.isEmpty()) {
        MessageBox(arrival.notes, {}, MessageBoxes::Kind::kWarning);
    }
}

// ------------------------------------------------------------ the song as shown

std::string CComposerDlg::SongAsShown() {
    std::string bytes;
    WithSongAsShown([&] { bytes = FormatSongFile(*g_pSong, SongOrder(SongList())); });
    return bytes;
}

void CComposerDlg::WithSongAsShown(const std::function<void()>& use) {
    std::unique_ptr<GLList> asShown;
    ModuleBucket* shown = ModuleAt(m_nCurModule);
    if (shown != nullptr) {
        const std::string notes = LineBox().Bytes();
        asShown = std::make_unique<GLList>();
        for (int32_t i = 0; i < SequenceList().GetCount(); ++i) {
            asShown->Append(new LineBucket(i == CurLine() ? m_lineEditor.CommitText(notes)
                                                          : TextAt(SequenceList(), i)));
        }
        asShown.swap(shown->lines);
    }
    // The module gets its own lines back however `use` ends.
    struct PutBack {
        ModuleBucket* module;
        std::unique_ptr<GLList>& lines;
        ~PutBack() {
            if (module != nullptr) {
                lines.swap(module->lines);
            }
        }
    } putBack{shown, asShown};
    use();
}

void CComposerDlg::ShowMusicWindow() {
    if (musicWindow_ == nullptr) {
        musicWindow_ = new MusicWindow(*this);
        musicWindow_->SetPlayback(playback_);
        musicWindow_->PlaceBeside(*this);
    }
    musicWindow_->show();
    musicWindow_->raise();
    musicWindow_->activateWindow();
}

MusicWindow* CComposerDlg::Music() const {
    return musicWindow_.data();
}

void CComposerDlg::AttachPlayback(PlaybackKeys* keys) {
    playback_ = keys;
    if (musicWindow_ != nullptr) {
        musicWindow_->SetPlayback(keys);
    }
}

void CComposerDlg::ReportWarning(const std::string& what, const std::string& warning) {
    MessageBox(QString::fromStdString(what) + "\n\n" + QString::fromLocal8Bit(warning.c_str()), {},
               MessageBoxes::Kind::kWarning);
}

// ------------------------------------------- sequence list and line edit box

void CComposerDlg::OnSelChangeSequence() {
    const UndoStep step(*this, {});
    m_lineEditor.OnSelChangeSequence();
    emit songStored(); // the box's notes went into the line in edit
}
void CComposerDlg::OnMoveUp() {
    const UndoStep step(*this, "Move Up");
    m_lineEditor.OnMoveUp();
}
void CComposerDlg::OnMoveDown() {
    const UndoStep step(*this, "Move Down");
    m_lineEditor.OnMoveDown();
}
void CComposerDlg::OnDeleteLine() {
    const UndoStep step(*this, "Delete Line");
    m_lineEditor.OnDeleteLine();
}
void CComposerDlg::OnNewLine() {
    const UndoStep step(*this, "New Line");
    m_lineEditor.OnNewLine();
}
