#include "editor/composer_dlg.h"

#include "cli/world_commands.h"
#include "cli/zzm_commands.h"
#include "editor/about_dlg.h"
#include "editor/recovery_store.h"
#include "editor/resources.h"
#include "editor/world_dlg.h"
#include "fileio/file_io.h"
#include "song/song.h"
#include "song/song_commands.h"
#include "song/song_file.h"
#include "sound/game_ready.h"
#include "sound/music.h"
#include "window/glyph_text.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"
#include "window/services.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <functional>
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

// `path` with its extension replaced by `extension` (added without one).
std::string WithExtension(const std::string& path, std::string_view extension) {
    if (path.empty()) {
        return path;
    }
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? path.substr(0, dot) : path) + std::string(extension);
}

std::string DefaultExtensionOf(const FileRequest& request) {
    return DefaultExtension(request).toStdString();
}

// The length rides along with the hash, so two songs that differ only in
// a collision of the hash still tell apart when their sizes differ.
std::pair<size_t, size_t> HashOf(const std::string& bytes) {
    return {bytes.size(), std::hash<std::string_view>{}(bytes)};
}

} // namespace

CComposerDlg::CComposerDlg(const ComposerServices& services, SongDocument& document,
                           QWidget* parent)
    : Dialog(kIddComposerDialog, services.resources, services.messages, parent),
      files_(services.files), document_(document),
      m_hIcon(services.resources.LoadIcon(kIdrMainFrame)), boxExchange_(*this),
      m_lineEditor(SequenceList(), boxExchange_), recovery_(services.recovery) {
    document_ = SongDocument::New();
    g_pSong = document_.song.get();
    recoveryTimer_.setSingleShot(true);
    recoveryTimer_.setInterval(kRecoveryDelayMs);
    connect(&recoveryTimer_, &QTimer::timeout, this,
            [this] { RunGuarded([this] { KeepRecoveryCopy(); }); });
    for (ListBox* list : {&SongList(), &ModuleList(), &SequenceList()}) {
        QAbstractItemModel* model = list->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, &CComposerDlg::NoteChange);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &CComposerDlg::NoteChange);
        connect(model, &QAbstractItemModel::dataChanged, this, &CComposerDlg::NoteChange);
        connect(model, &QAbstractItemModel::modelReset, this, &CComposerDlg::NoteChange);
    }
    connect(&LineBox(), &QLineEdit::textChanged, this, &CComposerDlg::NoteChange);
}

CComposerDlg::~CComposerDlg() {
    // The controls go after this body; their last signals find nothing here.
    for (ListBox* list : {&SongList(), &ModuleList(), &SequenceList()}) {
        list->model()->disconnect(this);
    }
    LineBox().disconnect(this);
    // The program ends without asking; what was not saved stays in the copy.
    if (recovery_ != nullptr) {
        recoveryTimer_.stop();
        try {
            KeepRecoveryCopy();
        } catch (const std::bad_alloc&) {
            // The copy written last stays.
        }
        recovery_->Flush();
    }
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
    }
    setWindowIcon(m_hIcon); // both sizes: caption and taskbar

    m_nCurModule = -1;
    m_lineEditor.EndEditing();
    // The new song's module 1.
    SongList().AddString("01");
    ModuleList().AddString("01");

    MarkClean();
    // After the window is up, so that a box has its owner.
    QTimer::singleShot(0, this, [this] {
        RunGuarded([this] {
            if (startFile_) {
                FixedPathChooser chooser(*startFile_);
                LoadFrom(chooser);
            }
            OfferRecovery();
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
    case kIdmExportGame:
        OnExportGame();
        break;
    case kIdmImportZzm:
        OnImportZzm();
        break;
    case kIdmExportZzm:
        OnExportZzm();
        break;
    case kIdmPutIntoWorld:
        OnPutIntoWorld();
        break;
    case kIdmTakeFromWorld:
        OnTakeFromWorld();
        break;
    default:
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
    for (LineBucket* line = module->lines->First<LineBucket>(); line != nullptr;
         line = module->lines->Next<LineBucket>()) {
        sequence.AddString(line->text);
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
    ProposingChooser chooser(files_, songFile_);
    const Outcome saved = SaveDocument(document_, SongList(), chooser);
    if (saved.status == Outcome::kFailed) {
        ReportFailure("The song was not saved.",
                      ErrorText(saved.error, chooser.answer.value_or("")));
        return;
    }
    if (saved.Done()) {
        songFile_ = *chooser.answer;
        MarkClean();
        if (!saved.warning.empty()) {
            ReportWarning("The song was saved.", saved.warning);
        }
    }
}

void CComposerDlg::OnLoad() {
    LoadFrom(files_);
}

void CComposerDlg::LoadFrom(FileChooser& chooser) {
    ProposingChooser remembering(chooser, songFile_);
    // What was not saved of the song being replaced is left in a copy of
    // its own, for the next start to offer.
    const std::optional<std::string> before =
        recovery_ != nullptr ? std::optional<std::string>(SongAsShown()) : std::nullopt;
    const Outcome loaded =
        LoadDocument(document_, SongList(), ModuleList(), SequenceList(), remembering);
    if (loaded.Done()) {
        g_pSong = document_.song.get();
        // No module shown and no line in edit; the box keeps its text.
        m_nCurModule = -1;
        m_lineEditor.EndEditing();
        LeaveUnsavedCopy(before);
        songFile_ = *remembering.answer;
        MarkClean();
    } else if (loaded.status == Outcome::kFailed) {
        // The song, the lists, the indices and the box are as they were.
        ReportFailure("The song was not loaded.",
                      ErrorText(loaded.error, remembering.answer.value_or("")));
    }
}

void CComposerDlg::OnExport() {
    StoreShownModule();
    ProposingChooser chooser(files_, WithExtension(songFile_, ".TXT"));
    const Outcome exported = ExportDocument(document_, SongList(), chooser);
    if (exported.status == Outcome::kFailed) {
        ReportFailure("The song was not exported.",
                      ErrorText(exported.error, chooser.answer.value_or("")));
    } else if (exported.Done() && !exported.warning.empty()) {
        ReportWarning("The song was exported.", exported.warning);
    }
}

void CComposerDlg::ReportFailure(const std::string& what, const QString& error) {
    MessageBox(QString::fromStdString(what) + "\n\n" + error, {}, MessageBoxes::Kind::kError);
}

QString CComposerDlg::ErrorText(const std::string& error, const std::string& path) const {
    if (!path.empty() && error.starts_with(path)) {
        return QFile::decodeName(path.c_str()) +
               GlyphText(std::string_view(error).substr(path.size()));
    }
    return QString::fromLocal8Bit(error.c_str());
}

// ------------------------------------------------------- window-menu files

namespace {

FileRequest Request(std::string title, std::string description, std::string pattern,
                    bool forSaving) {
    FileRequest r;
    r.title = std::move(title);
    r.filterDescription = std::move(description);
    r.filterPattern = std::move(pattern);
    r.mustExist = !forSaving;
    r.forSaving = forSaving;
    return r;
}

} // namespace

std::optional<std::string> CComposerDlg::WriteChosen(const FileRequest& request,
                                                     const std::string& bytes,
                                                     const std::string& what) {
    FileRequest proposed = request;
    proposed.proposedPath = WithExtension(songFile_, "." + DefaultExtensionOf(request));
    std::optional<std::string> path = files_.Choose(proposed);
    if (!path) {
        return std::nullopt;
    }
    std::string warning;
    if (std::optional<std::string> error = WriteFileAtomically(*path, bytes, &warning)) {
        ReportFailure("The " + what + " was not written.", ErrorText(*error, *path));
        return std::nullopt;
    }
    if (!warning.empty()) {
        ReportWarning("The " + what + " was written.", warning);
    }
    return path;
}

void CComposerDlg::OnExportGame() {
    StoreShownModule();
    const GameReadyText text =
        MakeGameReady(SplitLines(FormatExport(*g_pSong, SongOrder(SongList()))));
    if (!text.error.empty()) {
        MessageBox(QStringLiteral("The song cannot be made ready for the game: the export %1.")
                       .arg(GlyphText(text.error)),
                   {}, MessageBoxes::Kind::kError);
        return;
    }
    WriteChosen(Request("Orlano - Export for the game", "TextFile(*.TXT,*.*)", "*.TXT;*.*;", true),
                FormatGameReady(text), "game-ready text");
}

void CComposerDlg::OnExportZzm() {
    StoreShownModule();
    std::string error;
    const std::optional<ZzmExport> zzm = ExportZzm(*g_pSong, SongOrder(SongList()), error);
    if (!zzm) {
        MessageBox(
            QStringLiteral("The song cannot be written as ZZM music: %1.").arg(GlyphText(error)),
            {}, MessageBoxes::Kind::kError);
        return;
    }
    if (WriteChosen(Request("Orlano - Export ZZM File", "ZzmFile(*.ZZM)", "*.ZZM", true),
                    zzm->bytes, "ZZM file") &&
        !zzm->notes.empty()) {
        QString notes;
        for (const std::string& note : zzm->notes) {
            notes += "\n" + GlyphText(note);
        }
        MessageBox("The ZZM file was written. Please note:" + notes, {},
                   MessageBoxes::Kind::kWarning);
    }
}

void CComposerDlg::OnImportZzm() {
    FileRequest request = Request("Orlano - Import ZZM File", "ZzmFile(*.ZZM)", "*.ZZM", false);
    request.proposedPath = WithExtension(songFile_, ".ZZM");
    const std::optional<std::string> path = files_.Choose(request);
    if (!path) {
        return;
    }
    std::string bytes;
    if (std::optional<std::string> error = ReadWholeFile(*path, bytes)) {
        ReportFailure("The ZZM file was not imported.", ErrorText(*error, *path));
        return;
    }
    std::string error;
    std::optional<ZzmImport> imported = ImportZzm(bytes, error);
    if (!imported) {
        ReportFailure("The ZZM file was not imported.", ErrorText(*path + ": " + error, *path));
        return;
    }
    ReplaceSong(std::move(imported->contents), std::nullopt);
    if (!imported->notes.empty()) {
        QString notes;
        for (const std::string& note : imported->notes) {
            notes += "\n" + GlyphText(note);
        }
        MessageBox("The ZZM file was imported. Please note:" + notes, {},
                   MessageBoxes::Kind::kWarning);
    }
}

std::optional<CComposerDlg::WorldObject> CComposerDlg::ChooseWorldObject(const std::string& title,
                                                                         const QString& prompt) {
    FileRequest request = Request(title, "WorldFile(*.ZZT)", "*.ZZT", false);
    request.proposedPath = worldFile_.empty() ? WithExtension(songFile_, ".ZZT") : worldFile_;
    const std::optional<std::string> path = files_.Choose(request);
    if (!path) {
        return std::nullopt;
    }
    worldFile_ = *path;
    std::string error;
    std::optional<LoadedWorld> loaded = LoadWorldFile(*path, error);
    if (!loaded) {
        ReportFailure("The world cannot be used.", ErrorText(error, *path));
        return std::nullopt;
    }
    std::vector<WorldListLine> listing = WorldListing(*path, *loaded);
    // The world's own line begins with the path, which is not in code page 437.
    const QString heading = prompt + "\n" + QFile::decodeName(path->c_str()) +
                            GlyphText(std::string_view(listing.front().text).substr(path->size()));
    CWorldDlg dialog(GetResources(), Messages(), QString::fromStdString(title), heading,
                     std::move(listing), this);
    if (dialog.DoModal() != kCommandOk || dialog.Chosen() == nullptr) {
        return std::nullopt;
    }
    WorldObject chosen;
    chosen.path = *path;
    chosen.loaded = std::move(*loaded);
    chosen.board = static_cast<size_t>(dialog.Chosen()->board);
    chosen.stat = dialog.Chosen()->stat;
    return chosen;
}

void CComposerDlg::OnPutIntoWorld() {
    StoreShownModule();
    const std::optional<WorldObject> object =
        ChooseWorldObject("Orlano - Put into a World", QStringLiteral("Put the song into:"));
    if (!object) {
        return;
    }
    const std::string& path = object->path;
    // The dialog may have stayed open for long: what is written must be made
    // from the bytes the file holds now, and those are the bytes it listed.
    std::string now;
    if (std::optional<std::string> error = ReadWholeFile(path, now)) {
        ReportFailure("The world was not changed.", ErrorText(*error, path));
        return;
    }
    if (now != object->loaded.bytes) {
        ReportFailure("The world was not changed.",
                      QFile::decodeName(path.c_str()) +
                          QStringLiteral(": the file changed while its objects were shown; "
                                         "choose the object again."));
        return;
    }
    const WorldPut put =
        PutSongIntoWorld(*g_pSong, SongOrder(SongList()), object->loaded, object->board,
                         object->stat, std::nullopt, SharedCode::kRefuse);
    if (!put.error.empty()) {
        if (put.songRefused) {
            MessageBox(QStringLiteral("The song cannot be made ready for the game: the %1.")
                           .arg(GlyphText(put.error)),
                       {}, MessageBoxes::Kind::kError);
            return;
        }
        QString hint;
        if (put.hint == WorldPutHint::kUnshare) {
            hint = QStringLiteral("\n\nOn the command line, --into-world with --unshare gives "
                                  "it its own code and leaves theirs as it is.");
        }
        ReportFailure("The world was not changed.",
                      ErrorText(path + ": " + put.error, path) + hint);
        return;
    }
    std::string warning;
    if (put.changed) {
        if (std::optional<std::string> error = WriteFileAtomically(path, put.bytes, &warning)) {
            ReportFailure("The world was not changed.", ErrorText(*error, path));
            return;
        }
    }
    QString text = QStringLiteral("The song was put into the world.\n\n") +
                   QFile::decodeName(path.c_str()) + ": " + GlyphText(put.summary);
    if (!put.note.empty()) {
        text += "\n\nPlease note: " + GlyphText(put.note) + ".";
    }
    MessageBox(text);
    if (!warning.empty()) {
        ReportWarning("The world was written.", warning);
    }
}

void CComposerDlg::OnTakeFromWorld() {
    const std::optional<WorldObject> object =
        ChooseWorldObject("Orlano - Take from a World", QStringLiteral("Take the #PLAY lines of:"));
    if (!object) {
        return;
    }
    WorldTake take = TakeSongFromWorld(object->loaded, object->board, object->stat, false);
    if (!take.error.empty()) {
        ReportFailure("Nothing was taken from the world.",
                      ErrorText(object->path + ": " + take.error, object->path));
        return;
    }
    ReplaceSong(std::move(take.contents), std::nullopt);
    QString notes;
    if (take.respaced > 0) {
        notes += QStringLiteral("\nSpacing was made single in %1 of the lines, as a song file "
                                "keeps them.")
                     .arg(take.respaced);
    }
    for (size_t line : take.unstorable) {
        notes += QStringLiteral("\nLine %1 of %2 was left out: a word in it begins with \"~!\", "
                                "which ends a line in a song file.")
                     .arg(line)
                     .arg(GlyphText(take.objectText));
    }
    if (!notes.isEmpty()) {
        MessageBox("The music was taken from the world. Please note:" + notes, {},
                   MessageBoxes::Kind::kWarning);
    }
}

void CComposerDlg::ReplaceSong(SongFileContents contents, const std::optional<std::string>& file) {
    const std::optional<std::string> before =
        recovery_ != nullptr ? std::optional<std::string>(SongAsShown()) : std::nullopt;
    document_ = std::move(contents);
    g_pSong = document_.song.get();
    ShowDocument(document_, SongList(), ModuleList(), SequenceList());
    m_nCurModule = -1;
    m_lineEditor.EndEditing();
    LeaveUnsavedCopy(before);
    songFile_ = file.value_or(std::string());
    if (file) {
        MarkClean();
    } else {
        cleanHash_.reset(); // never saved: a copy is kept until it is
        NoteChange();
    }
}

// ------------------------------------------------------------ recovery copy

std::string CComposerDlg::SongAsShown() {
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
    // The module gets its own lines back however the formatting ends.
    struct PutBack {
        ModuleBucket* module;
        std::unique_ptr<GLList>& lines;
        ~PutBack() {
            if (module != nullptr) {
                lines.swap(module->lines);
            }
        }
    } putBack{shown, asShown};
    return FormatSongFile(*g_pSong, SongOrder(SongList()));
}

void CComposerDlg::NoteChange() {
    if (recovery_ != nullptr && !recoveryTimer_.isActive()) {
        recoveryTimer_.start();
    }
}

bool CComposerDlg::IsAsSaved(const std::string& bytes) const {
    return cleanHash_ && HashOf(bytes) == *cleanHash_;
}

void CComposerDlg::LeaveUnsavedCopy(const std::optional<std::string>& before) {
    if (before && !IsAsSaved(*before)) {
        recovery_->Write(*before, songFile_);
        recovery_->LetGo();
    }
}

void CComposerDlg::MarkClean() {
    if (recovery_ == nullptr) {
        return;
    }
    cleanHash_ = HashOf(SongAsShown());
    recovery_->Remove();
}

void CComposerDlg::KeepRecoveryCopy() {
    if (recovery_ == nullptr) {
        return;
    }
    std::string bytes = SongAsShown();
    if (IsAsSaved(bytes)) {
        recovery_->Remove(); // as saved or loaded: nothing to recover
    } else {
        recovery_->Write(std::move(bytes), songFile_);
    }
}

void CComposerDlg::OfferRecovery() {
    if (recovery_ == nullptr) {
        return;
    }
    for (RecoveryCopy& copy : recovery_->Orphans()) {
        const QString belongs =
            copy.belongsTo.empty()
                ? QStringLiteral("a new song that was never saved")
                : QStringLiteral("the file %1").arg(QFile::decodeName(copy.belongsTo.c_str()));
        const QString text =
            QStringLiteral("A recovery copy of a song with changes that were not saved was "
                           "found. It was written on %1 and belongs to %2.\n\nRestore it as "
                           "an unsaved song, or discard it? Later keeps it for the next start.")
                .arg(copy.written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), belongs);
        const int answer = Messages().Ask(
            this, text, QCoreApplication::applicationName(),
            {QStringLiteral("Restore"), QStringLiteral("Discard"), QStringLiteral("Later")});
        if (answer == 0) {
            if (RestoreFrom(QFile::encodeName(copy.songPath).toStdString())) {
                songFile_ = copy.belongsTo;
                cleanHash_.reset(); // unsaved: the copy stays until a save
                recovery_->Adopt(std::move(copy));
                return; // the others wait for the next start
            }
        } else if (answer == 1) {
            recovery_->Discard(copy);
        }
    }
}

bool CComposerDlg::RestoreFrom(const std::string& copyPath) {
    FixedPathChooser chooser(copyPath);
    const Outcome loaded =
        LoadDocument(document_, SongList(), ModuleList(), SequenceList(), chooser);
    if (!loaded.Done()) {
        ReportFailure("The recovery copy was not restored; it is kept.",
                      ErrorText(loaded.error, copyPath));
        return false;
    }
    g_pSong = document_.song.get();
    m_nCurModule = -1;
    m_lineEditor.EndEditing();
    return true;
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
