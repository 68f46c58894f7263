/*
 * Runs the --transpose command on a two-module song in a scratch folder and compares the written
 * file, both output streams and the exit code. The cases expect 0 for a song written, 1 for a
 * refusal that leaves an existing output alone, and 2 for arguments that cannot be used.
 */
#include "cli/transpose_command.h"

#include "cli/tests/batch_command_test.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Module 1: a C major scale; module 2: drums and a note at the top octave.
const std::string kSong = "2\r\n1 2 \r\n2\r\n"
                          "2 1\r\n'Scale ~!\r\n#PLAY icdefgab+c ~!\r\n"
                          "1 2\r\n#PLAY s0x+++b ~!\r\n";

class TransposeCommand : public BatchCommandTest {
protected:
    TransposeCommand() : BatchCommandTest("orlano-transpose-") {}
};

TEST_F(TransposeCommand, WritesTheSongWithEveryNoteMoved) {
    Write("s.orl", kSong);
    EXPECT_EQ(Run({"--transpose", "-2", Path("s.orl"), Path("t.orl")}), 0);
    EXPECT_EQ(err.str(), "");
    // Octave marks are worked out again: two semitones below c is a# one octave down, so "c"
    // becomes "-a#", d returns with "+c", and the last "+c" becomes a plain a#. The drum 0 and the
    // rest x stay.
    EXPECT_EQ(Read("t.orl"), "2\r\n1 2 \r\n2\r\n"
                             "2 1\r\n'Scale ~!\r\n#PLAY i-a#+cdd#fgaa# ~!\r\n"
                             "1 2\r\n#PLAY s0x+++a ~!\r\n");
    EXPECT_EQ(out.str(), Path("s.orl") + ": 2 lines transposed by -2 semitones, written to " +
                             Path("t.orl") + "\n");
}

TEST_F(TransposeCommand, OneModule) {
    Write("s.orl", kSong);
    // Module 2 ends on a top-octave b that cannot rise, so +12 succeeds because --module 1 leaves
    // it out.
    EXPECT_EQ(Run({"--transpose", "+12", Path("s.orl"), Path("t.orl"), "--module", "1"}), 0);
    EXPECT_EQ(Read("t.orl"), "2\r\n1 2 \r\n2\r\n"
                             "2 1\r\n'Scale ~!\r\n#PLAY i+cdefgab+c ~!\r\n"
                             "1 2\r\n#PLAY s0x+++b ~!\r\n");
}

TEST_F(TransposeCommand, ARefusalWritesNothing) {
    Write("s.orl", kSong);
    Write("t.orl", "old");
    EXPECT_EQ(Run({"--transpose", "1", Path("s.orl"), Path("t.orl")}), 1);
    // Columns count from 1: "#PLAY " fills 1 to 6 and "s0x+++" 7 to 12, which puts b at 13. Module
    // 1 alone could rise, yet the whole song is refused.
    EXPECT_EQ(err.str(), "Orlano: " + Path("s.orl") +
                             ": nothing transposed: module 02, line 1: the note \"b\" at column "
                             "13 would go above octave 6\n");
    EXPECT_EQ(Read("t.orl"), "old");
    EXPECT_EQ(Run({"--transpose", "1", Path("s.orl"), Path("t.orl"), "--module", "3"}), 1);
    EXPECT_EQ(err.str(),
              "Orlano: " + Path("s.orl") + ": nothing transposed: the song has no module 03\n");
    EXPECT_EQ(Read("t.orl"), "old");
}

TEST_F(TransposeCommand, MistakenArgumentsAreUsageErrors) {
    Write("s.orl", kSong);
    const std::vector<std::vector<std::string>> cases = {
        {"--transpose"},
        {"--transpose", "2", Path("s.orl")},
        {"--transpose", "two", Path("s.orl"), Path("t.orl")},
        {"--transpose", "72", Path("s.orl"), Path("t.orl")},
        {"--transpose", "2", Path("s.orl"), Path("t.orl"), "--module"},
        {"--transpose", "2", Path("s.orl"), Path("t.orl"), "--module", "x"},
        {"--transpose", "2", Path("s.orl"), Path("t.orl"), "--cycle", "3"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), 2) << args.size();
        EXPECT_NE(err.str().find("(see Orlano --help)"), std::string::npos) << err.str();
    }
    // These arguments are well formed, so writing a song onto itself is a refusal with 1, not a
    // usage error with 2.
    EXPECT_EQ(Run({"--transpose", "2", Path("s.orl"), Path("s.orl")}), 1);
    EXPECT_NE(err.str().find("is the same file as"), std::string::npos);
}

} // namespace
