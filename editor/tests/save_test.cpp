// Save over a song file that another program changed since this window
// loaded or saved it (another editor's Save): a question naming the change
// comes first, and Cancel leaves the other program's file as it is.
#include "editor/tests/gui_fixture.h"
#include "fileio/file_io.h"

#include <QDir>
#include <QTest>

#include <cstdio>
#include <string>

namespace {

const std::string kLoaded = "1\r\n1 \r\n1\r\n1 1\r\n#PLAY a ~!\r\n";
const std::string kTheirs = "1\r\n1 \r\n1\r\n1 1\r\n#PLAY theirs ~!\r\n";
const std::string kOurs = "1\r\n1 \r\n1\r\n1 1\r\n#PLAY b ~!\r\n";

constexpr int kReplace = 0;
constexpr int kCancel = 1;

std::string Contents(const QString& path) {
    std::string bytes;
    ReadWholeFile(path.toStdString(), bytes);
    return bytes;
}

} // namespace

class SaveTest : public QObject, private MainWindowFixture {
    Q_OBJECT

    // What another program does to the file.
    enum class Change { kNone, kSavedUnderItsName, kRewrittenInPlace, kRemoved };

    void Do(Change change) {
        const QString path = Path("song.orl");
        switch (change) {
        case Change::kNone:
            break;
        case Change::kSavedUnderItsName: // as editors save: a new file renamed over it
            QVERIFY(WriteBytes(Path("other.tmp"), kTheirs));
            QVERIFY(std::rename(Path("other.tmp").toLocal8Bit(), path.toLocal8Bit()) == 0);
            break;
        case Change::kRewrittenInPlace:
            QVERIFY(WriteBytes(path, kTheirs));
            break;
        case Change::kRemoved:
            QVERIFY(QFile::remove(path));
            break;
        }
    }

    // Loads song.orl, types "b" in place of its notes, lets the other
    // program do `change`, and saves to `saveAs`, answering the question (if
    // any) with `answer`. Gives the question's text, empty for none.
    QString LoadChangeAndSave(Change change, const QString& saveAs, int answer) {
        LoadSongInto(*dlg, kLoaded, "song.orl");
        ShowModule("01");
        ClickEntry(dlg->SequenceList(), 0);
        TypeNotes("b");
        Do(change);
        boxes.answers.push_back(answer);
        const size_t asked = boxes.asked.size();
        Answer(saveAs);
        Click("saveButton");
        if (boxes.asked.size() == asked) {
            boxes.answers.clear();
            return {};
        }
        return boxes.shown.back().text;
    }

private slots:
    void init() { OpenWindow(); }
    void cleanup() { CloseWindow(); }

    void aFileChangedByAnotherProgramIsReplacedOnlyWhenTheUserSaysSo_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("named");
        QTest::newRow("saved under its name")
            << int(Change::kSavedUnderItsName) << "another file was saved under its name";
        QTest::newRow("rewritten in place")
            << int(Change::kRewrittenInPlace) << "its contents were rewritten";
    }
    void aFileChangedByAnotherProgramIsReplacedOnlyWhenTheUserSaysSo() {
        QFETCH(int, change);
        QFETCH(QString, named);
        const QString question =
            LoadChangeAndSave(static_cast<Change>(change), Path("song.orl"), kCancel);
        QVERIFY2(question.contains(Path("song.orl")), qPrintable(question));
        QVERIFY2(question.contains(named), qPrintable(question));
        QVERIFY2(question.contains("since this editor loaded it"), qPrintable(question));
        QCOMPARE(boxes.asked.back(), (QStringList{"Replace", "Cancel"}));
        QCOMPARE(Contents(Path("song.orl")), kTheirs); // Cancel: theirs stays
        QCOMPARE(ModuleLines(1), (std::vector<std::string>{"#PLAY b"}));

        // Asked again at the next Save; Replace writes ours.
        boxes.answers = {kReplace};
        Answer(Path("song.orl"));
        Click("saveButton");
        QCOMPARE(boxes.asked.size(), size_t{2});
        QCOMPARE(Contents(Path("song.orl")), kOurs);
    }

    void nothingIsAskedWhenNothingWouldBeLost_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("unchanged") << int(Change::kNone) << false;
        QTest::newRow("removed") << int(Change::kRemoved) << false;
        QTest::newRow("changed, saved under another name")
            << int(Change::kSavedUnderItsName) << true;
    }
    void nothingIsAskedWhenNothingWouldBeLost() {
        QFETCH(int, change);
        QFETCH(bool, elsewhere);
        const QString target = elsewhere ? Path("copy.orl") : Path("song.orl");
        QCOMPARE(LoadChangeAndSave(static_cast<Change>(change), target, kCancel), QString());
        QCOMPARE(Contents(target), kOurs);
    }

    void aSaveIsWhatTheNextSaveComparesWith() {
        QCOMPARE(LoadChangeAndSave(Change::kNone, Path("song.orl"), kCancel), QString());
        // Our own save gave the file a new identity: saving again asks nothing ...
        TypeNotes("c");
        Answer(Path("song.orl"));
        Click("saveButton");
        QVERIFY(boxes.asked.empty());
        // ... until another program saves after it.
        Do(Change::kSavedUnderItsName);
        boxes.answers = {kCancel};
        Answer(Path("song.orl"));
        Click("saveButton");
        QCOMPARE(boxes.asked.size(), size_t{1});
        QVERIFY2(boxes.shown.back().text.contains("since this editor saved it"),
                 qPrintable(boxes.shown.back().text));
        QCOMPARE(Contents(Path("song.orl")), kTheirs);
    }
};

QTEST_MAIN(SaveTest)
#include "save_test.moc"
