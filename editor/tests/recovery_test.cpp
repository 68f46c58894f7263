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
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <memory>

#include <csignal>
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
        QVERIFY2(offer.contains(Path("song.orl")), qPrintable(offer));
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

    void twoEditorsKeepSeparateCopies() {
        // Each store stands for one running editor (one window a process).
        auto storeA = std::make_unique<RecoveryStore>(Folder());
        RecoveryStore storeB(Folder());
        storeA->Write("song a", "a.orl");
        storeB.Write("song b", "b.orl");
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
        QCOMPARE(orphans[0].belongsTo, std::string("a.orl"));
        std::string bytes;
        QCOMPARE(ReadWholeFile(QFile::encodeName(orphans[0].songPath).toStdString(), bytes),
                 std::nullopt);
        QCOMPARE(bytes, std::string("song a"));
    }
};

QTEST_MAIN(RecoveryTest)
#include "recovery_test.moc"
