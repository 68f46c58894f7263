// The file operations end to end: chooser, disk, song and lists.
#include "fileio/file_io.h"
#include "song/list_widget.h"
#include "song/song_commands.h"
#include "song/song_file.h"

#include "testsupport/test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Answers each request with the next scripted path (nullopt = cancel) and
// remembers what it was asked.
class ScriptedChooser : public FileChooser {
public:
    explicit ScriptedChooser(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    // Gives the same answer on each call, so one chooser can serve a save and then an export. The
    // titles collect in `asked` in call order.
    std::optional<std::string> Choose(const FileRequest& request) override {
        asked.push_back(request.title);
        return answer_;
    }
    std::vector<std::string> asked;

private:
    std::optional<std::string> answer_;
};

// ReadWholeFile gives nullopt on success and a problem otherwise, so a failed read is recorded as
// a test failure here.
std::string Slurp(const fs::path& p) {
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(p.string(), bytes), std::nullopt);
    return bytes;
}

void Spit(const fs::path& p, std::string_view bytes) {
    // Binary mode keeps CR LF and lone line ends as given. The temporary stream closes at the end
    // of the statement, so the file is complete before the next step reads it.
    std::ofstream(p, std::ios::binary) << bytes;
}

class SongIo : public testing::Test {
protected:
    // Puts the lists in step with the new document, which holds module 1. SaveSong and ExportSong
    // are given songList and not document.order, so this "01" is what becomes the order in the
    // files.
    void SetUp() override {
        songList.AddString("01");
        moduleList.AddString("01");
    }
    // Load as the window runs it: the whole file read and checked, and only
    // then the document replaced and the lists refilled.
    Outcome LoadFrom(const fs::path& p) {
        std::string error;
        // The result stays in a local until it is known to be good, so the failure return below
        // leaves the document and the three lists untouched.
        std::optional<SongDocument> loaded = LoadSongFile(p.string(), error);
        if (!loaded) {
            return Outcome::Failure(error);
        }
        // Replaces the song, so a Song or ModuleBucket pointer taken before a successful load must
        // not be followed afterwards.
        document = std::move(*loaded);
        ShowDocument(document, songList, moduleList, sequenceList);
        return Outcome::Success();
    }

    TestFolder folder{"orlano-song-io-"};
    // Refers into `folder`, which must therefore stay declared before it: members are initialised
    // in the order of declaration.
    const fs::path& dir = folder.path;
    MemoryListWidget songList;
    MemoryListWidget moduleList{/*sorted=*/true};
    MemoryListWidget sequenceList;
    SongDocument document = SongDocument::New(); // as the window starts
};

TEST_F(SongIo, SaveLoadAndExportANewSong) {
    ScriptedChooser saveTo((dir / "song").string()); // no extension is added
    ASSERT_TRUE(SaveSong(*document.song, songList, saveTo).Done());
    EXPECT_EQ(saveTo.asked, (std::vector<std::string>{"Orlano - Save Orl File"}));
    EXPECT_EQ(Slurp(dir / "song"), "1\r\n1 \r\n1\r\n1 1\r\n#PLAY s. ~!\r\n");

    // A stale line, so that the count of 0 after the load shows that the sequence list is emptied.
    sequenceList.AddString("#PLAY left over");
    const Song* before = document.song.get();
    ASSERT_TRUE(LoadFrom(dir / "song").Done());
    // The loaded song is built while the old one still exists, so the two addresses must differ.
    // `before` is compared and not followed.
    EXPECT_NE(document.song.get(), before);
    EXPECT_EQ(songList.Entries(), (std::vector<std::string>{"01"}));
    EXPECT_EQ(moduleList.Entries(), (std::vector<std::string>{"01"}));
    EXPECT_EQ(sequenceList.GetCount(), 0);
    ASSERT_NE(document.song->FindModule(1), nullptr);
    EXPECT_EQ(LineTexts(*document.song->FindModule(1)), std::vector<std::string>{"#PLAY s."});

    ScriptedChooser exportTo((dir / "out").string());
    ASSERT_TRUE(ExportSong(*document.song, songList, exportTo).Done());
    EXPECT_EQ(exportTo.asked, (std::vector<std::string>{"Orlano - Export to TXT file"}));
    EXPECT_EQ(Slurp(dir / "out"), "#PLAY s.\r\n");
}

TEST_F(SongIo, LoadFillsTheListsAsTheFileSays) {
    // Three entries, 7 105 7, then three modules without lines, stored in the order 105, 12, 7.
    Spit(dir / "s.orl", "3\r\n7 105 7 \r\n3\r\n0 105\r\n0 12\r\n0 7\r\n");
    ASSERT_TRUE(LoadFrom(dir / "s.orl").Done());
    // Numbers are shown with at least two digits: 7 becomes "07" and 105 stays as it is. The
    // repeated entry is kept.
    EXPECT_EQ(songList.Entries(), (std::vector<std::string>{"07", "105", "07"}));
    // The module list sorts as text and not by number, so "105" stands before "12", whatever order
    // the file has.
    EXPECT_EQ(moduleList.Entries(), (std::vector<std::string>{"07", "105", "12"}));
}

TEST_F(SongIo, DeletedModuleOrderSurvivesSave) {
    document.song->NewModule();
    document.song->NewModule();
    ModuleBucket key(2);
    // The key bucket serves just to find module 2. Remove unlinks the stored bucket and hands it
    // back, and the caller then has to delete it.
    delete document.song->modules.Remove(key);
    // Takes the freed number 2 but goes to the end of the song, so the saved records must come out
    // as modules 1, 3, 2 and not sorted by number.
    document.song->NewModule();
    ScriptedChooser saveTo((dir / "s.orl").string());
    ASSERT_TRUE(SaveSong(*document.song, songList, saveTo).Done());
    EXPECT_NE(Slurp(dir / "s.orl").find("3\r\n1 1\r\n#PLAY s. ~!\r\n1 3\r\n#PLAY s. ~!\r\n1 2\r\n"),
              std::string::npos);
}

TEST_F(SongIo, CancelledChoosersChangeNothing) {
    ScriptedChooser cancel(std::nullopt);
    const Song* before = document.song.get();
    EXPECT_EQ(SaveSong(*document.song, songList, cancel).status, Outcome::kCancelled);
    EXPECT_EQ(ExportSong(*document.song, songList, cancel).status, Outcome::kCancelled);
    EXPECT_EQ(document.song.get(), before);
    EXPECT_EQ(songList.GetCount(), 1);
    // Cancelling must come before any file is made, so not even an empty one may be left behind.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(SongIo, ABadFileLeavesTheSongAndTheListsAsTheyWere) {
    // The files break at different depths: a letter as line count, five entries promised and two
    // given, a line without its mark, a huge module count with no records, and a negative song
    // count.
    const std::pair<const char*, const char*> files[] = {
        {"not-a-number.orl", "1\r\n1 \r\n1\r\nL 1\r\n"},
        {"short.orl", "5\r\n1 2 \r\n"},
        {"no-mark.orl", "1\r\n1 \r\n1\r\n1 1\r\n#PLAY s.\r\n"},
        {"huge-count.orl", "0\r\n\r\n2000000000\r\n"},
        {"negative.orl", "-1\r\n"},
    };
    // Moves the song, the lists and the selection away from their starting state, so a failed load
    // that reset them would be noticed, as would one that cleared them.
    document.song->NewModule();
    moduleList.AddString("02");
    sequenceList.AddString("#PLAY being edited");
    songList.SelectAsUser(0);
    for (auto [name, bytes] : files) {
        Spit(dir / name, bytes);
        // Taken anew for each file, so a replaced song is pinned to the file that caused it.
        const Song* before = document.song.get();
        Outcome outcome = LoadFrom(dir / name);
        EXPECT_EQ(outcome.status, Outcome::kFailed) << name;
        EXPECT_NE(outcome.error.find((dir / name).string()), std::string::npos) << outcome.error;
        EXPECT_EQ(document.song.get(), before);
        EXPECT_EQ(document.song->modules.Count(), 2);
        EXPECT_EQ(songList.Entries(), (std::vector<std::string>{"01"}));
        EXPECT_EQ(songList.GetCurSel(), 0);
        EXPECT_EQ(moduleList.Entries(), (std::vector<std::string>{"01", "02"}));
        EXPECT_EQ(sequenceList.Entries(), (std::vector<std::string>{"#PLAY being edited"}));
    }
    // Here reading the file fails before there is anything to parse, and the message must still
    // name the path.
    Outcome missing = LoadFrom(dir / "absent.orl");
    EXPECT_EQ(missing.status, Outcome::kFailed);
    EXPECT_NE(missing.error.find("absent.orl"), std::string::npos);
    EXPECT_EQ(document.song->modules.Count(), 2);
}

TEST_F(SongIo, AFailedWriteKeepsTheOldFileAndSaysSo) {
    const fs::path target = dir / "keep.orl";
    Spit(target, "old contents");
    struct Case {
        std::string path;
        const char* why;
    };
    // Each path fails for its own reason. On Linux, /dev/full can be opened but refuses the bytes
    // written to it with a "no space left" error, which tests a failure later than the opening.
    const Case cases[] = {
        {(dir / "no-such-folder" / "x.orl").string(), "folder missing"},
        {"/dev/full", "disk full"},
        {dir.string(), "a folder"},
    };
    for (const Case& c : cases) {
        ScriptedChooser to(c.path);
        Outcome saved = SaveSong(*document.song, songList, to);
        EXPECT_EQ(saved.status, Outcome::kFailed) << c.why;
        EXPECT_NE(saved.error.find(c.path), std::string::npos) << saved.error;
        Outcome exported = ExportSong(*document.song, songList, to);
        EXPECT_EQ(exported.status, Outcome::kFailed) << c.why;
    }
    EXPECT_EQ(Slurp(target), "old contents");
    // Nothing but the old file is left in the folder: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // After the failures, the same song saved over an existing file must replace its contents
    // completely.
    ScriptedChooser over(target.string());
    ASSERT_TRUE(SaveSong(*document.song, songList, over).Done());
    EXPECT_EQ(Slurp(target), "1\r\n1 \r\n1\r\n1 1\r\n#PLAY s. ~!\r\n");
}

// A line an import brought in can hold a word that begins with "~!"; writing it would cut the
// line short on loading, so Save and Export refuse, name the line and keep the old file.
TEST_F(SongIo, SaveAndExportRefuseALineTheSongFileCannotHold) {
    const fs::path target = dir / "keep.orl";
    Spit(target, "old contents");
    ModuleBucket* module = document.song->FindModule(1);
    module->lines->Append(new LineBucket("#PLAY c ~!d e"));
    // Both commands run against the same target, and the old contents are checked after each, so
    // neither may open the file for writing before it has looked at the lines.
    for (bool save : {true, false}) {
        ScriptedChooser to(target.string());
        Outcome outcome = save ? SaveSong(*document.song, songList, to)
                               : ExportSong(*document.song, songList, to);
        EXPECT_EQ(outcome.status, Outcome::kFailed);
        EXPECT_NE(outcome.error.find(target.string()), std::string::npos) << outcome.error;
        EXPECT_NE(outcome.error.find("line 2 of module 1 holds the word \"~!d\""),
                  std::string::npos)
            << outcome.error;
        EXPECT_EQ(Slurp(target), "old contents");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The writers stream in blocks; files bigger than a block come out exactly as the formats.
TEST_F(SongIo, BigFilesAreWrittenExactlyAsFormatted) {
    Song& song = *document.song;
    // Adds modules 2 to 31 with 3000 lines each, 90000 in all. At about 16 bytes a line with its
    // mark and CR LF, the song file comes to some 1.4 million bytes, above the 1 MiB checked
    // below.
    for (int m = 0; m < 30; ++m) {
        auto* module = new ModuleBucket(m + 2);
        for (int l = 0; l < 3000; ++l) {
            module->lines->Append(new LineBucket("#PLAY " + std::to_string(m * 3000 + l)));
        }
        song.modules.Append(module);
        // Even m names its own module and odd m names 99, which does not exist. The export
        // therefore takes every second added module, while the song file must keep the 99s as they
        // are.
        document.order.push_back(m % 2 == 0 ? m + 2 : 99);
    }
    std::string warning;
    ASSERT_EQ(WriteSongFile(document, (dir / "big.orl").string(), warning), std::nullopt);
    // The index is made after the last Append, so it covers all the added modules, and the
    // temporary lives until WriteExport has returned.
    ASSERT_EQ(
        WriteExport(song, document.order, ModuleIndex(song), (dir / "big.txt").string(), warning),
        std::nullopt);
    const std::string file = Slurp(dir / "big.orl");
    EXPECT_GT(file.size(), size_t{1} << 20);
    EXPECT_EQ(file, FormatSongFile(document));
    // The expected text comes from the overload without an index, so both ways of finding modules
    // must agree as well.
    EXPECT_EQ(Slurp(dir / "big.txt"), FormatExport(song, document.order));
    std::string error;
    auto back = LoadSongFile((dir / "big.orl").string(), error);
    ASSERT_TRUE(back.has_value()) << error;
    // Formatting the loaded document again compares the order, the modules and the lines in one
    // step.
    EXPECT_EQ(FormatSongFile(*back), file);
}

} // namespace
