// What every GUI test of Orlano's main window starts from: the program's
// resources, message boxes and a file chooser answered by the test, a
// folder of the test's own, and the window open on the screen; with the
// steps of gui_fakes.h taken on that window.
//
// A Qt Test class takes it in beside QObject and calls OpenWindow from its
// init() and CloseWindow from its cleanup(); one with windows of its own
// (other services, several at once) calls NewServices and NewWindow.
#pragma once

#include "editor/composer_dlg.h"
#include "editor/resources.h"
#include "editor/tests/gui_fakes.h"
#include "song/song_document.h"

#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

class MainWindowFixture {
protected:
    OrlanoResources resources;
    FakeMessageBoxes boxes;
    ScriptedChooser chooser;
    SongDocument document; // the application's part: it outlives the window
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<CComposerDlg> dlg;

    // Boxes and chooser with nothing scripted or recorded, and a new folder.
    void NewServices() {
        boxes = FakeMessageBoxes();
        chooser.answers.clear();
        chooser.requests.clear();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    // A main window over these services on `song`, opened; with `store`, it
    // keeps its recovery copies there, written `delayMs` after a change.
    std::unique_ptr<CComposerDlg> NewWindow(SongDocument& song, RecoveryStore* store = nullptr,
                                            int delayMs = kRecoveryDelayMs) {
        auto window = std::make_unique<CComposerDlg>(
            ComposerServices{resources, boxes, chooser, store, delayMs}, song);
        window->Open();
        return window;
    }

    // Waits until the work a window queues for itself when it opens (the
    // load of the file it was started with, the recovery offer) is done:
    // what it queues runs before what is queued after it.
    static void FinishStartUp(CComposerDlg& window) {
        auto reached = std::make_shared<bool>(false);
        QTimer::singleShot(0, &window, [reached] { *reached = true; });
        QVERIFY(QTest::qWaitFor([reached] { return *reached; }, 20000));
    }

    // Before each test: new services and `dlg` open on the screen.
    void OpenWindow() {
        NewServices();
        dlg = NewWindow(document);
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    }
    // After each test: the window goes before the folder it may have used.
    void CloseWindow() {
        dlg.reset();
        dir.reset();
    }

    QString Path(const char* name) const { return dir->filePath(QString::fromLatin1(name)); }
    std::string PathText(const char* name) const { return Path(name).toStdString(); }
    // The chooser's next answer.
    void Answer(const QString& path) { chooser.answers.push_back(path.toStdString()); }

    // Loads `bytes` as the song file `name` through `window`'s Load button;
    // the song must load without a box.
    void LoadSongInto(CComposerDlg& window, const std::string& bytes,
                      const char* name = "load.orl") {
        QVERIFY(WriteBytes(Path(name), bytes));
        Answer(Path(name));
        const size_t before = boxes.shown.size();
        ClickButton(ChildNamed<QPushButton>(window, "loadButton"));
        QCOMPARE(boxes.shown.size(), before);
    }
    void LoadSong(const std::string& bytes) { LoadSongInto(*dlg, bytes); }

    // The steps of gui_fakes.h, on `dlg` unless another window is named.
    void Click(const char* name) { ClickButton(ChildNamed<QPushButton>(*dlg, name)); }
    void ShowModule(const std::string& text) { ::ShowModule(*dlg, text); }
    static void ShowModule(CComposerDlg& window, const std::string& text) {
        ::ShowModule(window, text);
    }
    void TypeNotes(const QString& notes) { ::TypeNotes(*dlg, notes); }
    static void TypeNotes(CComposerDlg& window, const QString& notes) {
        ::TypeNotes(window, notes);
    }
    void MenuEntry(const QString& text) { ChooseMenuEntry(*dlg, text); }
};
