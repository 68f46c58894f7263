// The files the painter writes: a PNG of the asked size, an SVG of the
// asked width with one named <rect> per note bar of each row, and a refused
// write that leaves the old file as it was. What lands where is the
// picture's to test (picture/tests); here it is what reaches the file.
#include "plot/plot_command.h"
#include "plot/plot_painter.h"
#include "song/song_file.h"
#include "testsupport/test_folder.h"

#include <QGuiApplication>
#include <QImage>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Each test calls this before it paints. Qt allows one application object per process, so the
// static pointer makes the second and later calls do nothing. QGuiApplication keeps a reference to
// argc and uses argv for its whole life, so both are static too.
void NeedApplication() {
    static int argc = 1;
    static char name[] = "plot_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QGuiApplication(argc, argv); // lives as long as the tests
    (void)app;
}

// Binary mode keeps line ends and PNG bytes exactly as they are on disk. A file that cannot be
// opened reads as an empty string, so callers see a failed comparison, not an error.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Module 1: four lines, the third of which the game drops at cycle 3;
// module 2: a drum and a rest. Played 1, 2, 1.
struct Fixture {
    // The body may use `order` although it is declared after `song`: its default initializer has
    // run by then. The index is built only once all modules are appended, and the picture last,
    // from both.
    Fixture() : song(Song::NoModules{}) {
        // The 49 equal notes in a line give the tick-stretch test a long run to cut from; it needs
        // at least 20 written notes.
        const std::vector<std::pair<int32_t, std::vector<std::string>>> modules = {
            {1,
             {"' Theme", "#PLAY q" + std::string(49, 'c'), "#PLAY q" + std::string(49, 'e'),
              "#PLAY q" + std::string(49, 'g'), "#PLAY icdefgab+c"}},
            {2, {"#PLAY 1x2"}}};
        for (const auto& [number, lines] : modules) {
            auto* module = new ModuleBucket(number);
            for (const std::string& line : lines) {
                module->lines->Append(new LineBucket(line));
            }
            song.modules.Append(module);
        }
        index = std::make_unique<ModuleIndex>(song);
        PictureOptions options;
        // This option gives the picture the second and third rows, the game's and the game-ready
        // one, which the SVG test compares with the written row.
        options.asGame = true;
        picture = MakePicture(order, *index, options);
    }
    Song song;
    std::vector<int32_t> order{1, 2, 1};
    std::unique_ptr<ModuleIndex> index;
    Picture picture;
};

// The <rect> elements in each named group of an SVG, by class.
std::map<std::string, size_t> RectsByClass(const QByteArray& svg, std::string& xmlError) {
    std::map<std::string, size_t> counts;
    QXmlStreamReader xml(svg);
    std::vector<std::string> classes; // of the open <g> elements
    // atEnd() also turns true at the first XML error, so malformed input ends the loop and is
    // reported through xmlError, with the counts gathered so far.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("g")) {
                // A group without a class is pushed as an empty string, so that its end tag pops
                // its own entry and not its parent's.
                classes.push_back(xml.attributes().value("class").toString().toStdString());
            } else if (xml.name() == QLatin1String("rect") && !classes.empty() &&
                       !classes.back().empty()) {
                ++counts[classes.back()];
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("g")) {
            classes.pop_back();
        }
    }
    xmlError = xml.hasError() ? xml.errorString().toStdString() : std::string();
    return counts;
}

TEST(PlotPng, IsAPngOfTheAskedSizeWithTheNotesWhereTheViewPutsThem) {
    NeedApplication();
    const Fixture f;
    TestFolder dir("orlano-plot-");
    const fs::path file = dir.path / "song.png";
    const PictureView view(f.picture, 900);
    // WritePlot returns the error, so nullopt means the file was written.
    ASSERT_EQ(WritePlot(file.string(), PlotFormat::kPng, f.picture, view), std::nullopt);
    const std::string bytes = Read(file);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                   static_cast<int>(bytes.size()), "PNG"));
    EXPECT_EQ(image.width(), 900);
    EXPECT_EQ(image.height(), view.Height());
    // The middle of the first written note is the notes' blue; a pitch row
    // with no note at that time is not.
    const NoteBar& note = f.picture.rows[0].notes.front();
    // Dividing as double keeps the half tick: a note from 0 to 5 is sampled at 2.5. The middle
    // stays clear of the bar's edges, where the colour could be blended.
    const double x = view.TickToX(static_cast<double>(note.start + note.end) / 2.0);
    const QColor on =
        image.pixelColor(static_cast<int>(x), static_cast<int>(view.PitchToY(0, note.pitch)));
    const QColor off =
        image.pixelColor(static_cast<int>(x), static_cast<int>(view.PitchToY(0, note.pitch + 7)));
    EXPECT_EQ(on.red(), 0x00);
    EXPECT_EQ(on.green(), 0x72);
    EXPECT_NE(off, on);
}

TEST(PlotSvg, IsAnSvgOfTheAskedWidthWithOneNamedRectPerBar) {
    NeedApplication();
    const Fixture f;
    const PictureView view(f.picture, 1500);
    const QByteArray svg = PlotSvg(f.picture, view);
    EXPECT_NE(
        svg.indexOf("<svg width=\"1500\" height=\"" + QByteArray::number(view.Height()) + "\""),
        -1);
    // The viewBox repeats the width and height, so one drawing unit is one pixel and the view's
    // coordinates need no scaling.
    EXPECT_NE(svg.indexOf("viewBox=\"0 0 1500 " + QByteArray::number(view.Height()) + "\""), -1);
    std::string error;
    const std::map<std::string, size_t> rects = RectsByClass(svg, error);
    EXPECT_EQ(error, "");
    // Must stop the test here, as the three references below would otherwise index past the end.
    ASSERT_EQ(f.picture.rows.size(), 3u);
    const PictureRow& written = f.picture.rows[0];
    const PictureRow& game = f.picture.rows[1];
    const PictureRow& ready = f.picture.rows[2];
    // Without a drop, the checks on the dropped classes would only compare zero with zero.
    ASSERT_FALSE(game.drops.empty());
    // Written notes: those of dropped lines in the warning colour, the rest blue.
    size_t droppedNotes = 0;
    // Adds one for each drop mark on the note's line, so the sum is the number of dropped notes
    // only while no line carries two marks.
    for (const NoteBar& note : written.notes) {
        for (const DropMark& drop : game.drops) {
            droppedNotes += note.line == drop.line ? 1 : 0;
        }
    }
    EXPECT_GT(droppedNotes, 0u);
    // A class with no rects is missing from the map and counts as 0, so the painter may leave out
    // an empty group.
    auto count = [&rects](const std::string& name) {
        const auto found = rects.find(name);
        return found == rects.end() ? size_t{0} : found->second;
    };
    EXPECT_EQ(count("note-bars written"), written.notes.size() - droppedNotes);
    EXPECT_EQ(count("note-bars dropped"), droppedNotes);
    EXPECT_EQ(count("note-bars game"), game.notes.size());
    EXPECT_EQ(count("note-bars game-ready"), ready.notes.size());
    size_t droppedDrums = 0;
    for (const DrumMark& drum : written.drums) {
        for (const DropMark& drop : game.drops) {
            droppedDrums += drum.line == drop.line ? 1 : 0;
        }
    }
    EXPECT_EQ(count("drum-marks written"), written.drums.size() - droppedDrums);
    EXPECT_EQ(count("drum-marks dropped"), droppedDrums);
    EXPECT_EQ(count("drum-marks game-ready"), ready.drums.size());
    EXPECT_EQ(ready.notes.size(), written.notes.size()); // nothing dropped there
}

TEST(PlotSvg, AStretchOfTicksHoldsOnlyTheBarsInIt) {
    NeedApplication();
    const Fixture f;
    const PictureRow& written = f.picture.rows[0];
    // From the middle of the 10th note to the end of the 20th.
    const uint64_t from = (written.notes[9].start + written.notes[9].end) / 2;
    // The 10th note is cut in half but still has a bar, and the 20th is the last: 20 - 10 + 1 = 11
    // bars. A bar that begins at or after `to` must stay out.
    const uint64_t to = written.notes[19].end;
    const PictureView view(f.picture, 800, from, to);
    std::string error;
    const auto rects = RectsByClass(PlotSvg(f.picture, view), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(rects.at("note-bars written"), 11u);
}

// Case does not matter. A name that is nothing but ".png", or has no dot at all, gives nullopt
// just like an ending that is not supported.
TEST(PlotFormat, FollowsTheFileNamesEnding) {
    EXPECT_EQ(PlotFormatOf("a.png"), PlotFormat::kPng);
    EXPECT_EQ(PlotFormatOf("dir/A.PNG"), PlotFormat::kPng);
    EXPECT_EQ(PlotFormatOf("a.Svg"), PlotFormat::kSvg);
    EXPECT_EQ(PlotFormatOf("a.jpg"), std::nullopt);
    EXPECT_EQ(PlotFormatOf(".png"), std::nullopt);
    EXPECT_EQ(PlotFormatOf("png"), std::nullopt);
}

struct RefusedCase {
    std::vector<std::string> args; // SONG and OUT stand for the files
    // 2 for arguments the command cannot take, 1 for files it cannot work with.
    int status;
    const char* says;
};

TEST(PlotCommand, RefusesWhatItCannotTakeAndLeavesTheOutputAsItWas) {
    NeedApplication();
    TestFolder dir("orlano-plot-");
    const std::string song = (dir.path / "s.orl").string();
    const std::string out = (dir.path / "old.png").string();
    // The same song is accepted by the test below, so the refusals here come from the arguments.
    // Each temporary stream closes at the end of its statement, so the bytes are on disk before
    // the command runs.
    std::ofstream(song, std::ios::binary) << "1\r\n1\r\n1\r\n1 1\r\n#PLAY c ~!\r\n";
    std::ofstream(out, std::ios::binary) << "the old picture";
    // Equal --from and --to are refused too, as the stretch would be empty. In the last row the
    // file holds no song, so the same-file check has to come before loading for its message to
    // appear.
    const RefusedCase cases[] = {
        {{"SONG"}, 2, "takes a song file and a PNG or SVG file"},
        {{"SONG", (dir.path / "x.gif").string()}, 2, "ends in .png or .svg"},
        {{"SONG", "OUT", "--cycle", "2"}, 2, "goes with --as-game"},
        {{"SONG", "OUT", "--as-game", "--cycle", "0"}, 2, "from 1 to 255"},
        {{"SONG", "OUT", "--width", "10"}, 2, "from 200 to 32000"},
        {{"SONG", "OUT", "--width"}, 2, "--width"},
        {{"SONG", "OUT", "--from", "10"}, 2, "go together"},
        {{"SONG", "OUT", "--from", "10", "--to", "10"}, 2, "before --to"},
        {{"SONG", "OUT", "--from", "x", "--to", "10"}, 2, "whole number of ticks"},
        {{"SONG", "OUT", "--speed", "4"}, 2, "unknown option --speed"},
        {{(dir.path / "missing.orl").string(), "OUT"}, 1, "missing.orl"},
        {{"OUT", "OUT"}, 1, "same file"},
    };
    for (const RefusedCase& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            // Only an argument that is exactly SONG or OUT is replaced; options and full paths
            // pass through.
            args.push_back(a == "SONG" ? song : a == "OUT" ? out : a);
        }
        std::ostringstream printed;
        std::ostringstream said;
        EXPECT_EQ(RunPlotCommand(args, printed, said), c.status) << c.says;
        EXPECT_NE(said.str().find(c.says), std::string::npos) << said.str();
        // The first line break must be the last character, so the message is a single line. An
        // empty message would pass here, since npos equals 0 - 1, but the search above already
        // fails on it.
        EXPECT_EQ(said.str().find('\n'), said.str().size() - 1) << said.str();
        EXPECT_EQ(printed.str(), "");
        // All cases share this file, so it is read again after each one to show which case touched
        // it.
        EXPECT_EQ(Read(out), "the old picture") << c.says;
    }
}

TEST(PlotCommand, WritesTheAskedFileAndSaysWhatItDrew) {
    NeedApplication();
    TestFolder dir("orlano-plot-");
    const std::string song = (dir.path / "s.orl").string();
    std::ofstream(song, std::ios::binary) << "1\r\n1\r\n1\r\n1 1\r\n#PLAY c ~!\r\n";
    const std::string out = (dir.path / "song.svg").string();
    std::ostringstream printed;
    std::ostringstream said;
    ASSERT_EQ(
        RunPlotCommand({song, out, "--as-game", "--cycle", "1", "--width", "640"}, printed, said),
        0)
        << said.str();
    EXPECT_EQ(said.str(), "");
    // Position 0 makes this a prefix check; the height after "640 x " is left open because it
    // follows from the picture.
    EXPECT_EQ(printed.str().find(out + ": 640 x "), 0u) << printed.str();
    EXPECT_NE(Read(out).find("<svg width=\"640\""), std::string::npos);
}

} // namespace
