// Where the picture puts each note, drum, line start, drop, wait and module
// band, in ticks and pitch rows, for small songs whose game runs can be
// followed by hand; and the clicks and the view's mapping on top of it.
#include "picture/picture.h"
#include "picture/picture_view.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A song of numbered modules and an order, with its module index.
struct TestSong {
    TestSong(const std::vector<std::pair<int32_t, std::vector<std::string>>>& modules,
             std::vector<int32_t> songOrder)
        : song(Song::NoModules{}), order(std::move(songOrder)) {
        for (const auto& [number, lines] : modules) {
            auto* module = new ModuleBucket(number);
            for (const std::string& line : lines) {
                module->lines->Append(new LineBucket(line));
            }
            song.modules.Append(module);
        }
        index = std::make_unique<ModuleIndex>(song);
    }
    Picture Make(bool asGame = false, int32_t cycle = 3) const {
        PictureOptions options;
        options.asGame = asGame;
        options.settings.objectCycle = cycle;
        return MakePicture(order, *index, options);
    }
    Song song;
    std::vector<int32_t> order;
    std::unique_ptr<ModuleIndex> index;
};

// "#PLAY q" and `n` C's of octave 3: n events of 8 ticks, 2n bytes queued.
std::string Cs(int n) {
    return "#PLAY q" + std::string(static_cast<size_t>(n), 'c');
}

constexpr int32_t kC3 = 24; // pitch row of octave 3's C, the default octave

struct WrittenCase {
    const char* name;
    std::vector<std::string> lines; // module 1, played once
    std::vector<NoteBar> notes;
    std::vector<DrumMark> drums;
    std::vector<LineStart> starts;
    uint64_t ticks;
};

class WrittenRow : public testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenRow, PlacesEachEventAtItsTicksAndPitch) {
    const WrittenCase& c = GetParam();
    const Picture picture = TestSong({{1, c.lines}}, {1}).Make();
    ASSERT_TRUE(picture.error.empty());
    ASSERT_EQ(picture.rows.size(), 1u);
    const PictureRow& row = picture.rows[0];
    EXPECT_EQ(row.kind, RowKind::kWritten);
    EXPECT_EQ(row.notes, c.notes);
    EXPECT_EQ(row.drums, c.drums);
    EXPECT_EQ(row.lineStarts, c.starts);
    EXPECT_EQ(row.ticks, c.ticks);
    EXPECT_EQ(picture.ticks, c.ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, WrittenRow,
    testing::Values(
        // Durations, octaves, a rest as a gap, sharps and flats on their rows.
        WrittenCase{
            "NotesAndRests",
            {"#PLAY qc+d x-e#", "#PLAY ib!"},
            {{0, 8, kC3, 0}, {8, 16, kC3 + 12 + 2, 0}, {24, 32, kC3 + 5, 0}, {32, 36, kC3 + 10, 1}},
            {},
            {{0, 0}, {32, 1}},
            36},
        // Drums in their lane; a line that is no #PLAY adds no tick.
        WrittenCase{"Drums",
                    {"#PLAY 0x9", "'a comment", "#PLAY s5"},
                    {},
                    {{0, 1, 0, 0}, {2, 3, 9, 0}, {3, 5, 5, 2}},
                    {{0, 0}, {3, 2}},
                    5},
        // Octave 1's C flat has no slot in the game's table: silent, no bar.
        WrittenCase{"SilentCode", {"#PLAY ---c!d"}, {{1, 2, 2, 0}}, {}, {{0, 0}}, 2},
        // A triplet of a 32nd has duration 0, which the game plays for 256 ticks.
        WrittenCase{"ZeroDurationLasts256", {"#PLAY t3c"}, {{0, 256, kC3, 0}}, {}, {{0, 0}}, 256},
        // An empty #PLAY still starts a line; it just holds nothing.
        WrittenCase{"EmptyPlay", {"#PLAY", "#PLAY c"}, {{0, 1, kC3, 1}}, {}, {{0, 0}, {0, 1}}, 1}),
    [](const testing::TestParamInfo<WrittenCase>& info) { return std::string(info.param.name); });

TEST(ModuleBands, FollowTheSongOrderWithNumberTitleAndFirstLine) {
    const TestSong song({{1, {"' Intro  ", "#PLAY c"}}, {2, {"#PLAY q-d x"}}, {7, {"#PLAY c"}}},
                        {2, 1, 9, 2});
    const Picture picture = song.Make();
    ASSERT_EQ(picture.modules.size(), 3u); // entry 3 names no module: no band
    const ModuleBand& a = picture.modules[0];
    const ModuleBand& b = picture.modules[1];
    const ModuleBand& c = picture.modules[2];
    EXPECT_EQ(std::make_tuple(a.start, a.end, a.entry, a.module, a.firstLine, a.title),
              std::make_tuple(0u, 16u, 0u, 2, 0u, std::string()));
    EXPECT_EQ(std::make_tuple(b.start, b.end, b.entry, b.module, b.firstLine, b.title),
              std::make_tuple(16u, 17u, 1u, 1, 1u, std::string("Intro")));
    EXPECT_EQ(std::make_tuple(c.start, c.end, c.entry, c.module, c.firstLine, c.title),
              std::make_tuple(17u, 33u, 3u, 2, 3u, std::string()));
    const PictureRow& row = picture.rows[0];
    EXPECT_EQ(row.notes, (std::vector<NoteBar>{{0, 8, 14, 0}, {16, 17, kC3, 2}, {17, 25, 14, 3}}));
    ASSERT_EQ(picture.lines.size(), 4u);
    EXPECT_FALSE(picture.lines[1].isPlay);
    EXPECT_EQ(picture.lines[2].module, 1);
    EXPECT_EQ(picture.lines[2].line, 1u);
    EXPECT_EQ(picture.lines[3].entry, 3u);
    EXPECT_EQ(picture.lines[3].writtenStart, 17u);
    EXPECT_EQ(picture.lines[3].writtenEnd, 33u);
}

TEST(LineMarks, NameTheCutTheLongTextAndTheEventsPast127) {
    const std::string cut = "#PLAY " + std::string(40, 'c');       // 46 characters
    const std::string longText = "#PLAY " + std::string(300, 'x'); // 300 after PLAY
    const std::string many = "#PLAY " + std::string(130, 'c');     // 130 events
    const TestSong song({{1, {"#PLAY c", cut, longText, many}}}, {1});
    const Picture picture = song.Make();
    ASSERT_EQ(picture.lines.size(), 4u);
    EXPECT_FALSE(picture.lines[0].problems.Any());
    EXPECT_TRUE(picture.lines[1].problems.cut);
    EXPECT_FALSE(picture.lines[1].problems.longText);
    EXPECT_TRUE(picture.lines[2].problems.longText);
    EXPECT_TRUE(picture.lines[3].problems.manyEvents);
    EXPECT_FALSE(picture.lines[3].problems.longText);
}

// Two lines of 98 bytes fill the buffer to 196 on the object's first turn;
// the third finds no room and is dropped on that same turn (tick 0), while
// the fourth's 20 bytes still fit.
TEST(GameRow, DropsWhatFindsNoRoomAndPlaysTheRestFromTickOne) {
    const TestSong song({{1, {Cs(49), Cs(49), Cs(49), Cs(10)}}}, {1});
    const Picture picture = song.Make(/*asGame=*/true);
    ASSERT_EQ(picture.rows.size(), 3u);
    const PictureRow& game = picture.rows[1];
    EXPECT_EQ(game.kind, RowKind::kGame);
    // Its notes would have come where the two lines before it end.
    EXPECT_EQ(game.drops, (std::vector<DropMark>{{0, 785, 2}}));
    ASSERT_EQ(game.notes.size(), 108u);
    // The first event starts on the tick after the turn that queued it.
    EXPECT_EQ(game.notes.front(), (NoteBar{1, 9, kC3, 0}));
    EXPECT_EQ(game.notes[48], (NoteBar{385, 393, kC3, 0}));
    EXPECT_EQ(game.notes[49], (NoteBar{393, 401, kC3, 1}));
    EXPECT_EQ(game.notes[98], (NoteBar{785, 793, kC3, 3}));
    EXPECT_EQ(game.notes.back(), (NoteBar{857, 865, kC3, 3}));
    EXPECT_EQ(game.lineStarts, (std::vector<LineStart>{{1, 0}, {393, 1}, {785, 3}}));
    EXPECT_EQ(game.ticks, 865u);
    EXPECT_EQ(picture.rows[0].ticks, 3 * 392u + 80u);
    // The game-ready text plays it all, from the tick after the first turn.
    EXPECT_EQ(picture.rows[2].ticks, 3 * 392u + 80u + 1);
    EXPECT_EQ(picture.ticks, picture.rows[2].ticks);
    // The fill: all three lines in on tick 0, two bytes out as each event starts.
    ASSERT_GE(game.fill.size(), 3u);
    EXPECT_EQ(game.fill[0], (FillPoint{0, 216}));
    EXPECT_EQ(game.fill[1], (FillPoint{1, 214}));
    EXPECT_EQ(game.fill[2], (FillPoint{9, 212}));
    EXPECT_EQ(game.fill.back(), (FillPoint{865, 0}));
    for (const FillPoint& p : game.fill) {
        EXPECT_LE(p.bytes, 255u);
    }
}

// An author's own wait ends the first turn; the third line comes on the
// next turn (tick 6 at cycle 3, tick 2 at cycle 1) and is dropped then.
TEST(GameRow, ADropLandsOnTheTurnThatRanTheLine) {
    const TestSong song({{1, {Cs(49), Cs(49), "/i", Cs(49)}}}, {1});
    struct Cycle {
        int32_t cycle;
        uint64_t tick;
    };
    for (const Cycle c : {Cycle{3, 6}, Cycle{1, 2}}) {
        const Picture picture = song.Make(/*asGame=*/true, c.cycle);
        EXPECT_EQ(picture.rows[1].drops, (std::vector<DropMark>{{c.tick, 785, 3}}))
            << "cycle " << c.cycle;
    }
}

// The game-ready text waits until there is room: nothing is dropped, every
// note is heard as written and comes from its own line, and each "/i" is a
// mark at the tick the object takes it.
TEST(GameReadyRow, DropsNothingAndMarksEveryWait) {
    const TestSong song({{1, {Cs(49), Cs(49), Cs(49), Cs(10)}}, {2, {"#PLAY 0"}}}, {1, 2});
    const Picture picture = song.Make(/*asGame=*/true);
    ASSERT_EQ(picture.rows.size(), 3u);
    const PictureRow& written = picture.rows[0];
    const PictureRow& ready = picture.rows[2];
    EXPECT_EQ(ready.kind, RowKind::kGameReady);
    EXPECT_TRUE(ready.refused.empty());
    EXPECT_TRUE(ready.drops.empty());
    ASSERT_EQ(ready.notes.size(), written.notes.size());
    const uint64_t shift = ready.notes.front().start - written.notes.front().start;
    for (size_t i = 0; i < written.notes.size(); ++i) {
        EXPECT_EQ(ready.notes[i].start - shift, written.notes[i].start) << i;
        EXPECT_EQ(ready.notes[i].end - shift, written.notes[i].end) << i;
        EXPECT_EQ(ready.notes[i].pitch, written.notes[i].pitch) << i;
        EXPECT_EQ(ready.notes[i].line, written.notes[i].line) << i;
    }
    ASSERT_EQ(ready.drums.size(), 1u);
    EXPECT_EQ(ready.drums[0].line, 4u);
    EXPECT_GT(ready.waitCount, 0);
    ASSERT_EQ(ready.waits.size(), static_cast<size_t>(ready.waitCount));
    for (size_t i = 0; i < ready.waits.size(); ++i) {
        // Waits go before the lines that need room: not the first two.
        EXPECT_GE(ready.waits[i].line, 2u) << i;
        EXPECT_LE(ready.waits[i].line, 4u) << i;
        if (i > 0) {
            EXPECT_GT(ready.waits[i].tick, ready.waits[i - 1].tick) << i;
        }
    }
    EXPECT_EQ(ready.lineStarts.size(), 5u);
}

TEST(GameReadyRow, SaysWhyWhenTheTextIsRefused) {
    // Cycle 8 does not divide the game's 420-tick counter.
    const Picture picture = TestSong({{1, {"#PLAY c"}}}, {1}).Make(/*asGame=*/true, 8);
    ASSERT_EQ(picture.rows.size(), 3u);
    EXPECT_NE(picture.rows[2].refused.find("420"), std::string::npos) << picture.rows[2].refused;
    EXPECT_TRUE(picture.rows[2].notes.empty());
    EXPECT_FALSE(picture.rows[1].notes.empty()); // the export's own row still plays
}

TEST(Picture, RefusesAnExportPastItsLimit) {
    std::vector<int32_t> order(kMaxPictureLines / 2 + 1, 1);
    const Picture picture = TestSong({{1, {"#PLAY c", "#PLAY d"}}}, order).Make();
    EXPECT_NE(picture.error.find("lines"), std::string::npos);
    EXPECT_TRUE(picture.rows.empty());
    EXPECT_TRUE(picture.lines.empty());
}

struct HitCase {
    size_t row;
    double tick;
    double pitch;
    std::optional<std::pair<int32_t, uint32_t>> found; // module and its line
};

TEST(HitTest, FindsTheBarElseTheLineUnderTheTick) {
    const TestSong song({{1, {"' Intro", "#PLAY c"}}, {2, {"#PLAY q-d x", "#PLAY 1"}}}, {2, 1, 2});
    const Picture picture = song.Make(/*asGame=*/true);
    using Found = std::pair<int32_t, uint32_t>;
    const HitCase cases[] = {
        {0, 3, 14, Found{2, 0}},     // on the D of entry 1
        {0, 12, 14, Found{2, 0}},    // in its rest: still its line
        {0, 16.5, 24, Found{2, 1}},  // the drum of module 2's second line
        {0, 16.5, -2, Found{2, 1}},  // the same in the drum lane
        {0, 17.2, 24, Found{1, 1}},  // module 1's C
        {0, 17.2, 60, Found{1, 1}},  // far above it: the line under the tick
        {0, 20, 14, Found{2, 0}},    // the D of the last entry
        {0, 1000, 14, std::nullopt}, // past the end
        {0, -1, 14, std::nullopt},
        {1, 3, 14, Found{2, 0}},  // the game's row: its D starts on tick 1
        {5, 3, 14, std::nullopt}, // no such row
    };
    for (const HitCase& c : cases) {
        const std::optional<PictureHit> hit = HitTest(picture, c.row, c.tick, c.pitch);
        ASSERT_EQ(hit.has_value(), c.found.has_value()) << "row " << c.row << " tick " << c.tick;
        if (hit) {
            EXPECT_EQ(std::make_pair(hit->module, hit->moduleLine), *c.found)
                << "row " << c.row << " tick " << c.tick << " pitch " << c.pitch;
        }
    }
}

TEST(HitTest, ADropsPlaceInTheMusicLeadsToThatLine) {
    const TestSong song({{1, {Cs(49), Cs(49), Cs(49)}}}, {1});
    const Picture picture = song.Make(/*asGame=*/true);
    ASSERT_EQ(picture.rows[1].drops.size(), 1u);
    ASSERT_EQ(picture.rows[1].drops[0].at, 785u); // where the second line's notes end
    struct Case {
        double tick;
        double pitch;
        double slack;
        uint32_t line;
    };
    const Case cases[] = {
        {784, 60, 4, 2},  // near the drop, off the notes: the dropped line
        {788, 60, 4, 2},  // just after the music ends
        {784, kC3, 4, 1}, // on the last note itself: that note's line
        {784, 60, 0, 1},  // without slack: the note sounding then
        {100, 60, 4, 0},  // far from it: the note sounding then
    };
    for (const Case& c : cases) {
        const std::optional<PictureHit> hit = HitTest(picture, 1, c.tick, c.pitch, c.slack);
        ASSERT_TRUE(hit) << c.tick;
        EXPECT_EQ(hit->moduleLine, c.line) << c.tick << " " << c.pitch << " " << c.slack;
    }
    EXPECT_FALSE(HitTest(picture, 1, 800, 60, 4));
}

TEST(PictureView, MapsTicksToPixelsAndBack) {
    const Picture picture = TestSong({{1, {Cs(49), "#PLAY 0"}}}, {1}).Make(/*asGame=*/true);
    const PictureView whole(picture, 1000);
    EXPECT_EQ(whole.From(), 0u);
    EXPECT_EQ(whole.To(), picture.ticks);
    EXPECT_DOUBLE_EQ(whole.TickToX(0), whole.PlotLeft());
    EXPECT_DOUBLE_EQ(whole.TickToX(static_cast<double>(picture.ticks)), whole.PlotRight());
    const PictureView part(picture, 1000, 100, 200);
    EXPECT_DOUBLE_EQ(part.TickToX(100), part.PlotLeft());
    EXPECT_DOUBLE_EQ(part.TickToX(150), (part.PlotLeft() + part.PlotRight()) / 2);
    EXPECT_DOUBLE_EQ(part.XToTick(part.TickToX(123.5)), 123.5);
    EXPECT_EQ(PictureView(picture, 5).Width(), PictureView::kMinWidth);
    // Three rows one under another; only the game's rows have a fill lane.
    ASSERT_EQ(whole.Rows(), 3u);
    EXPECT_LT(whole.Row(0).bottom, whole.Row(1).top);
    EXPECT_EQ(whole.Fill(0).top, whole.Fill(0).bottom);
    EXPECT_GT(whole.Fill(1).bottom, whole.Fill(1).top);
    EXPECT_LE(whole.Scale().bottom, whole.Height());
}

TEST(PictureView, ASpotFindsTheRowTickAndPitchThatHitTestTakes) {
    const TestSong song({{1, {"#PLAY q-d x", "#PLAY 1"}}}, {1});
    const Picture picture = song.Make(/*asGame=*/true);
    const PictureView view(picture, 800);
    for (size_t row = 0; row < view.Rows(); ++row) {
        for (double pitch : {0.0, 14.0, 71.0, -1.0, -4.0}) {
            const double y = view.PitchToY(row, pitch);
            const auto spot = view.SpotAt(view.TickToX(5), y);
            ASSERT_TRUE(spot) << row << " " << pitch;
            EXPECT_EQ(spot->row, row);
            EXPECT_NEAR(spot->pitch, pitch, 1e-9);
            EXPECT_NEAR(spot->tick, 5, 1e-9);
        }
    }
    // Clicking on the D's bar in the game row finds its line.
    const auto spot = view.SpotAt(view.TickToX(4), view.PitchToY(1, 14));
    ASSERT_TRUE(spot);
    const auto hit = HitTest(picture, spot->row, spot->tick, spot->pitch);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->moduleLine, 0u);
    EXPECT_FALSE(view.SpotAt(view.PlotLeft() - 1, view.PitchToY(0, 10)));
    EXPECT_FALSE(view.SpotAt(view.TickToX(5), view.Header(0).top));
}

} // namespace
