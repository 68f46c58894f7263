// The recovery copy: written while a song has changes that were not saved,
// left by a quit with Escape and by a killed window process, offered at the
// next start and restored, discarded or kept; one copy per running editor.
#include "editor/composer_dlg.h"
#include "editor/recovery_store.h"
#include "editor/resources.h"
#include "editor/tests/gui_fakes.h"
#include "editor/tests/gui_fixture.h"
#include "fileio/file_io.h"
#include "song/song.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <memory>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

using Entries = std::vector<std::string>;

namespace {

constexpr int kRestore = 0;
constexpr int kDiscard = 1;
constexpr int kLater = 2;

// The windows here write their copies this soon after a change, so that
// the tests need not wait the program's own delay; they wait for what they
// expect to happen, up to kWaitMs as a margin for a loaded machine, and
// measure nothing.
constexpr int kDelayMs = 20;
constexpr int kWaitMs = 20000;

} // namespace

class RecoveryTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    QString Folder() const { return dir->filePath("recovery"); }
    QStringList Copies() const {
        return QDir(Folder()).entryList({QStringLiteral("*.orl")}, QDir::Files);
    }
    // Whether the copies in the folder come to `count` once `store` has
    // carried out what the window asked of it.
    bool CopiesBecome(RecoveryStore& store, qsizetype count) {
        return QTest::qWaitFor(
            [&] {
                store.Flush();
                return Copies().size() == count;
            },
            kWaitMs);
    }
    std::deque<SongDocument> documents; // one per window, as each application owns one

    std::unique_ptr<CComposerDlg> Start(RecoveryStore& store) {
        return NewWindow(documents.emplace_back(), &store, kDelayMs);
    }
    // Loads a song of one module, "#PLAY a", from song.orl, then types "b"
    // in place of its notes without storing them.
    void LoadAndType(CComposerDlg& dlg) {
        LoadSongInto(dlg, "1\r\n1 \r\n1\r\n1 1\r\n#PLAY a ~!\r\n", "song.orl");
        ClickEntry(dlg.ModuleList(), 0);
        ClickEntry(dlg.SequenceList(), 0);
        TypeNotes(dlg, "b");
    }
    // The offer made at the start of a window on `store`, answered `answer`.
    std::unique_ptr<CComposerDlg> StartAndAnswer(RecoveryStore& store, int answer) {
        boxes.answers.push_back(answer);
        auto dlg = Start(store);
        FinishStartUp(*dlg);
        return dlg;
    }

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Orlano")); }
    void init() { NewServices(); }
    void cleanup() { dir.reset(); }

    void aQuitByEscapeLeavesACopyThatTheNextStartRestores() {
        {
            RecoveryStore store(Folder());
            auto dlg = Start(store);
            LoadAndType(*dlg);
            QTest::keyClick(dlg.get(), Qt::Key_Escape);
            QVERIFY(!dlg->isVisible());
        } // the program ends: window, then store
        QCOMPARE(Copies().size(), 1);

        const QDateTime before = QDateTime::currentDateTime();
        RecoveryStore store(Folder());
        auto dlg = StartAndAnswer(store, kRestore);
        QCOMPARE(boxes.asked.size(), size_t{1});
        QCOMPARE(boxes.asked[0], (QStringList{"Restore", "Discard", "Later"}));
        const QString offer = boxes.shown[0].text;
        // The path on a line of its own: the box breaks the text around it.
        QVERIFY2(offer.contains("\n" + Path("song.orl") + "\n"), qPrintable(offer));
        QVERIFY2(offer.contains(before.toString("yyyy-MM-dd")), qPrintable(offer));
        QCOMPARE(ModuleLines(1), Entries{"#PLAY b"});
        QCOMPARE(EntriesOf(dlg->ModuleList()), Entries{"01"});
        QCOMPARE(dlg->SongFile(), Path("song.orl").toStdString());

        // Restored as an unsaved song: the copy stays until a save.
        store.Flush();
        QCOMPARE(Copies().size(), 1);
        chooser.answers.push_back(Path("song.orl").toStdString());
        ClickButton(ChildNamed<QPushButton>(*dlg, "saveButton"));
        QCOMPARE(chooser.requests.back().proposedPath, Path("song.orl").toStdString());
        store.Flush();
        QCOMPARE(Copies().size(), 0);
    }

    void aKilledWindowProcessLeavesACopyThatTheNextStartRestores() {
#ifdef __SANITIZE_THREAD__
        // QProcess starts the child with a clone that shares this process's memory; the thread
        // sanitizer takes it for a fork, stops checking this process and dies at its next thread.
        QSKIP("the thread sanitizer cannot follow QProcess's start of a child");
#endif
        QVERIFY(WriteBytes(Path("tune.orl"), "1\r\n1 \r\n1\r\n1 1\r\n#PLAY a ~!\r\n"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(ORLANO_RECOVERY_CHILD, {Folder(), Path("tune.orl")});
        QVERIFY(child.waitForStarted());
        QVERIFY(QTest::qWaitFor(
            [&] {
                child.waitForReadyRead(50);
                return child.peek(64).contains("written");
            },
            kWaitMs));
        QCOMPARE(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(Copies().size(), 1);

        RecoveryStore store(Folder());
        auto dlg = StartAndAnswer(store, kRestore);
        QCOMPARE(boxes.asked.size(), size_t{1});
        QVERIFY2(boxes.shown[0].text.contains(Path("tune.orl")), qPrintable(boxes.shown[0].text));
        QCOMPARE(ModuleLines(1), Entries{"#PLAY killed"});
        QCOMPARE(dlg->SongFile(), Path("tune.orl").toStdString());
    }

    void discardRemovesTheCopyAndLaterKeepsIt() {
        {
            RecoveryStore store(Folder());
            auto dlg = Start(store);
            LoadAndType(*dlg);
        }
        {
            RecoveryStore store(Folder());
            auto dlg = StartAndAnswer(store, kLater);
            QCOMPARE(ModuleLines(1), Entries{"#PLAY s."}); // the new song stays
        }
        QCOMPARE(Copies().size(), 1);
        boxes = FakeMessageBoxes();
        {
            RecoveryStore store(Folder());
            auto dlg = StartAndAnswer(store, kDiscard);
            QCOMPARE(boxes.asked.size(), size_t{1});
        }
        QCOMPARE(Copies().size(), 0);
        boxes = FakeMessageBoxes();
        RecoveryStore store(Folder());
        auto dlg = Start(store);
        FinishStartUp(*dlg);
        QVERIFY(boxes.asked.empty()); // nothing left to offer
    }

    void aChangeIsCopiedSoonAndASaveRemovesTheCopyButAnExportDoesNot() {
        RecoveryStore store(Folder());
        auto dlg = Start(store);
        ClickEntry(dlg->ModuleList(), 0);
        ClickButton(ChildNamed<QPushButton>(*dlg, "newLineButton"));
        QVERIFY(CopiesBecome(store, 1));
        std::string copied;
        QCOMPARE(ReadWholeFile(QFile::encodeName(store.OwnSongPath()).toStdString(), copied),
                 std::nullopt);
        QCOMPARE(copied, std::string("1\r\n1 \r\n1\r\n2 1\r\n#PLAY s. ~!\r\n#PLAY s. ~!\r\n"));

        chooser.answers.push_back(Path("out.txt").toStdString());
        ClickButton(ChildNamed<QPushButton>(*dlg, "exportButton"));
        store.Flush();
        QCOMPARE(Copies().size(), 1);
        chooser.answers.push_back(Path("saved.orl").toStdString());
        ClickButton(ChildNamed<QPushButton>(*dlg, "saveButton"));
        store.Flush();
        QCOMPARE(Copies().size(), 0);
        // A change undone by hand leaves nothing to recover either: the
        // copy of the change goes again.
        ClickEntry(dlg->SequenceList(), 1);
        TypeNotes(*dlg, "x");
        QVERIFY(CopiesBecome(store, 1));
        TypeNotes(*dlg, "s.");
        QVERIFY(CopiesBecome(store, 0));
    }

    void loadingOverUnsavedChangesKeepsThemForTheNextStart() {
        RecoveryStore store(Folder());
        auto dlg = Start(store);
        ClickEntry(dlg->ModuleList(), 0);
        ClickButton(ChildNamed<QPushButton>(*dlg, "newLineButton"));
        LoadAndType(*dlg); // replaces the changed new song
        store.Flush();
        QCOMPARE(Copies().size(), 1);
        RecoveryStore later(Folder());
        const std::vector<RecoveryCopy> orphans = later.Orphans();
        QCOMPARE(orphans.size(), size_t{1});
        QVERIFY(orphans[0].belongsTo.empty()); // the new song, never saved
    }

    void aCopyNamesItsSongByTheAbsolutePath() {
        // Started as "Orlano song.orl" in one folder, restarted from another.
        QVERIFY(WriteBytes(Path("song.orl"), "1\r\n1 \r\n1\r\n1 1\r\n#PLAY a ~!\r\n"));
        const QString before = QDir::currentPath();
        struct Back {
            QString folder;
            ~Back() { QDir::setCurrent(folder); }
        } back{before};
        QVERIFY(QDir::setCurrent(dir->path()));
        {
            RecoveryStore store(Folder());
            CComposerDlg window(ComposerServices{resources, boxes, chooser, &store, kDelayMs},
                                documents.emplace_back());
            window.LoadAtStart("song.orl");
            window.Open();
            FinishStartUp(window);
            QCOMPARE(window.SongFile(), PathText("song.orl"));
            ClickEntry(window.ModuleList(), 0);
            ClickButton(ChildNamed<QPushButton>(window, "newLineButton"));
            QVERIFY(CopiesBecome(store, 1));
        }
        QVERIFY(QDir(dir->path()).mkpath("elsewhere"));
        QVERIFY(QDir::setCurrent(Path("elsewhere")));
        RecoveryStore store(Folder());
        auto dlg = StartAndAnswer(store, kRestore);
        QCOMPARE(boxes.asked.size(), size_t{1});
        QVERIFY2(boxes.shown[0].text.contains(Path("song.orl")), qPrintable(boxes.shown[0].text));
        QCOMPARE(dlg->SongFile(), PathText("song.orl"));
        chooser.answers.push_back(std::nullopt);
        ClickButton(ChildNamed<QPushButton>(*dlg, "saveButton"));
        QCOMPARE(chooser.requests.back().proposedPath, PathText("song.orl"));
    }

    void anImportedSongsCopyNamesWhereItCameFrom() {
        QVERIFY(WriteBytes(Path("SOUNDFX.ZZM"), "; $SONG 1\r\ncde\r\n; $SONG ENDS\r\n"));
        {
            RecoveryStore store(Folder());
            auto dlg = Start(store);
            FinishStartUp(*dlg);
            chooser.answers.push_back(PathText("SOUNDFX.ZZM"));
            ChooseMenuEntry(*dlg, "Import ZZM");
            QCOMPARE(ModuleLines(1), Entries{"#PLAY cde"});
            QVERIFY(CopiesBecome(store, 1));
        }
        RecoveryStore store(Folder());
        auto dlg = StartAndAnswer(store, kRestore);
        QCOMPARE(boxes.asked.size(), size_t{1});
        const QString offer = boxes.shown.back().text;
        QVERIFY2(offer.contains("a song imported from SOUNDFX.ZZM"), qPrintable(offer));
        QVERIFY2(!offer.contains("new song"), qPrintable(offer));
        QCOMPARE(ModuleLines(1), Entries{"#PLAY cde"});
        // Restored, it is still the import's, for the next copy and its offer.
        QCOMPARE(dlg->SongOrigin(), QString("imported from SOUNDFX.ZZM"));
    }

    void aCopyThatCannotBeWrittenIsToldOnceAndAQuitAsksFirst() {
        // A file where the recovery folder should be: no copy can be made.
        QVERIFY(WriteBytes(Folder(), "not a folder"));
        RecoveryStore store(Folder());
        auto dlg = Start(store);
        FinishStartUp(*dlg);
        ClickEntry(dlg->ModuleList(), 0);
        ClickButton(ChildNamed<QPushButton>(*dlg, "newLineButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.shown.empty(), kWaitMs);
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kWarning);
        QVERIFY2(boxes.shown[0].text.contains(Folder()), qPrintable(boxes.shown[0].text));
        QVERIFY2(boxes.shown[0].text.contains("Not a directory"), qPrintable(boxes.shown[0].text));
        // Further changes fail too, and say nothing more.
        ClickButton(ChildNamed<QPushButton>(*dlg, "newLineButton"));
        store.Flush();
        QTest::qWait(4 * kDelayMs);
        store.Flush();
        QCoreApplication::processEvents();
        QCOMPARE(boxes.shown.size(), size_t{1});

        // Escape, the close box and Quit ask; Cancel and a closed box keep the window.
        boxes.answers = {2, -1};
        QTest::keyClick(dlg.get(), Qt::Key_Escape);
        QVERIFY(dlg->isVisible());
        dlg->close();
        QVERIFY(dlg->isVisible());
        QCOMPARE(boxes.asked.size(), size_t{2});
        QCOMPARE(boxes.asked[0], (QStringList{"Save", "Quit without saving", "Cancel"}));
        QVERIFY2(boxes.shown.back().text.contains("Not a directory"),
                 qPrintable(boxes.shown.back().text));
        // Save asks for a file; a cancelled chooser keeps the window too.
        boxes.answers = {0};
        chooser.answers.push_back(std::nullopt);
        ClickButton(ChildNamed<QPushButton>(*dlg, "quitButton"));
        QVERIFY(dlg->isVisible());
        // Saved, nothing is lost: the quit goes through.
        boxes.answers = {0};
        chooser.answers.push_back(PathText("kept.orl"));
        ClickButton(ChildNamed<QPushButton>(*dlg, "quitButton"));
        QVERIFY(!dlg->isVisible());
        std::string saved;
        QCOMPARE(ReadWholeFile(PathText("kept.orl"), saved), std::nullopt);
        QCOMPARE(
            saved,
            std::string("1\r\n1 \r\n1\r\n3 1\r\n#PLAY s. ~!\r\n#PLAY s. ~!\r\n#PLAY s. ~!\r\n"));
    }

    void quitWithoutSavingEndsAtOnceAndASongAsSavedIsNotAskedFor() {
        QVERIFY(WriteBytes(Folder(), "not a folder"));
        RecoveryStore store(Folder());
        auto dlg = Start(store);
        FinishStartUp(*dlg);
        QTest::keyClick(dlg.get(), Qt::Key_Escape); // nothing to lose: no question
        QVERIFY(!dlg->isVisible());
        QVERIFY(boxes.asked.empty());
        dlg.reset(); // one window a program
        auto again = Start(store);
        FinishStartUp(*again);
        ClickEntry(again->ModuleList(), 0);
        ClickButton(ChildNamed<QPushButton>(*again, "newLineButton"));
        boxes.answers = {1};
        QTest::keyClick(again.get(), Qt::Key_Escape);
        QVERIFY(!again->isVisible());
        QCOMPARE(boxes.asked.size(), size_t{1});
    }

    void aCopyOlderThanTheLastChangeSaysSo() {
        // A disk that fills up after the first copy.
        auto full = std::make_shared<bool>(false);
        {
            RecoveryStore store(Folder(), [full](const std::string& path, std::string_view bytes) {
                if (*full) {
                    return std::optional<std::string>("cannot write " + path +
                                                      ": No space left on device");
                }
                return WriteFileAtomically(path, bytes);
            });
            auto dlg = Start(store);
            LoadAndType(*dlg);
            QVERIFY(CopiesBecome(store, 1));
            QTest::qWait(1100); // a later second, on file systems that keep whole seconds
            *full = true;
            TypeNotes(*dlg, "c");
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.shown.empty(), kWaitMs);
            QVERIFY2(boxes.shown.back().text.contains("No space left on device"),
                     qPrintable(boxes.shown.back().text));
            boxes.answers = {1}; // quit without saving
            QTest::keyClick(dlg.get(), Qt::Key_Escape);
            QVERIFY(!dlg->isVisible());
        }
        boxes = FakeMessageBoxes();
        RecoveryStore store(Folder());
        auto dlg = StartAndAnswer(store, kRestore);
        QCOMPARE(boxes.asked.size(), size_t{1});
        const QString offer = boxes.shown[0].text;
        QVERIFY2(offer.contains("older than the last change"), qPrintable(offer));
        QCOMPARE(ModuleLines(1), Entries{"#PLAY b"}); // what the copy holds
    }

    void aCopyWrittenAsTheSongWasIsNotCalledOlder() {
        {
            RecoveryStore store(Folder());
            auto dlg = Start(store);
            LoadAndType(*dlg);
            QVERIFY(CopiesBecome(store, 1));
        }
        RecoveryStore store(Folder());
        auto dlg = StartAndAnswer(store, kLater);
        QVERIFY2(!boxes.shown[0].text.contains("older"), qPrintable(boxes.shown[0].text));
    }

    void anOrphanWhoseLockFileIsEmptyIsOffered() {
        QVERIFY(QDir().mkpath(Folder()));
        const QString base = Folder() + "/song-1-0123456789abcdef";
        QVERIFY(WriteBytes(base + ".orl", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY g ~!\r\n"));
        QVERIFY(WriteBytes(base + ".info", "/songs/g.orl\n"));
        QVERIFY(WriteBytes(base + ".lock", ""));
        // Empty for a minute: no editor is writing it.
        const struct timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(base + ".lock").constData(), old, 0), 0);
        RecoveryStore store(Folder());
        auto dlg = StartAndAnswer(store, kRestore);
        QCOMPARE(boxes.asked.size(), size_t{1});
        QVERIFY2(boxes.shown[0].text.contains("/songs/g.orl"), qPrintable(boxes.shown[0].text));
        QCOMPARE(ModuleLines(1), Entries{"#PLAY g"});
    }

    void twoEditorsKeepSeparateCopies() {
        // Each store stands for one running editor (one window a process).
        auto storeA = std::make_unique<RecoveryStore>(Folder());
        RecoveryStore storeB(Folder());
        storeA->Write("song a", "/songs/a.orl");
        storeB.Write("song b", "/songs/b.orl");
        storeA->Flush();
        storeB.Flush();
        QCOMPARE(Copies().size(), 2);
        QVERIFY(storeA->OwnSongPath() != storeB.OwnSongPath());
        // Neither is offered to a third editor while both run ...
        RecoveryStore third(Folder());
        QVERIFY(third.Orphans().empty());
        // ... and once the first has ended, only its copy is.
        storeA.reset();
        const std::vector<RecoveryCopy> orphans = third.Orphans();
        QCOMPARE(orphans.size(), size_t{1});
        QCOMPARE(orphans[0].belongsTo, std::string("/songs/a.orl"));
        std::string bytes;
        QCOMPARE(ReadWholeFile(QFile::encodeName(orphans[0].songPath).toStdString(), bytes),
                 std::nullopt);
        QCOMPARE(bytes, std::string("song a"));
    }
};

QTEST_MAIN(RecoveryTest)
#include "recovery_test.moc"
