// A real editor window for the recovery tests to kill: it loads the song
// named by its second argument, types notes into the box without storing
// them, says "written" once its recovery copy (in the folder named by its
// first argument) exists, and then runs until it is killed.
#include "editor/composer_dlg.h"
#include "editor/recovery_store.h"
#include "editor/resources.h"
#include "editor/tests/gui_fakes.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: recovery_child FOLDER SONG\n");
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlano"));
    OrlanoResources resources;
    FakeMessageBoxes boxes;
    ScriptedChooser chooser;
    RecoveryStore store(QString::fromLocal8Bit(argv[1]));
    SongDocument document;
    // The copy is written this soon after the typing, so the test need not
    // wait the program's own delay.
    CComposerDlg dlg(ComposerServices{resources, boxes, chooser, &store, 20}, document);
    dlg.LoadAtStart(argv[2]);
    dlg.Open();
    constexpr int kWaitMs = 20000;
    if (!QTest::qWaitFor([&] { return dlg.ModuleList().GetCount() > 0 && !dlg.SongFile().empty(); },
                         kWaitMs)) {
        std::fprintf(stderr, "recovery_child: the song was not loaded\n");
        return 1;
    }
    ClickEntry(dlg.ModuleList(), 0);
    ClickEntry(dlg.SequenceList(), 0);
    TypeNotes(dlg, QStringLiteral("killed"));
    if (!QTest::qWaitFor(
            [&] { return !store.OwnSongPath().isEmpty() && QFile::exists(store.OwnSongPath()); },
            kWaitMs)) {
        std::fprintf(stderr, "recovery_child: no recovery copy was written\n");
        return 1;
    }
    std::printf("written\n");
    std::fflush(stdout);
    return QApplication::exec(); // until the test kills it
}
