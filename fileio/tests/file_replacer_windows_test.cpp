// The file replacer's Windows path, run on Windows (or Wine): exact bytes with no CR LF or
// Ctrl-Z handling, a target another program holds open, names past 260 characters, names
// that differ only in case, UTF-8 names, hard links, read-only files, devices and the
// leftovers of a killed writer.
#include "fileio/file_io.h"
#include "fileio/windows_path.h"

#include "testsupport/test_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "fileio/windows_api.h"

namespace {

namespace fs = std::filesystem;

class WindowsReplacer : public testing::Test {
protected:
    TestFolder folder{"orlano-win-"};

    // The UTF-8 name of an entry of the test's folder.
    std::string Path(const std::string& name) const {
        return Utf8Name(folder.path.wstring()) + "\\" + name;
    }

    // The file's bytes as the system holds them, read without the C run time.
    static std::string RawBytes(const std::wstring& path) {
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << "cannot open " << Utf8Name(path);
        std::string bytes;
        char buffer[4096];
        DWORD got = 0;
        while (file != INVALID_HANDLE_VALUE &&
               ::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            bytes.append(buffer, got);
        }
        ::CloseHandle(file);
        return bytes;
    }
    std::string RawBytes(const std::string& name) const {
        return RawBytes(LongWindowsPath(Path(name)));
    }

    // Whether the file system keeps a creation time that is set (NTFS does; Wine on a Linux
    // file system does not).
    bool CreationTimesCanBeSet() const {
        const std::wstring probe = LongWindowsPath(Path("probe"));
        HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0,
                                    nullptr, CREATE_NEW, 0, nullptr);
        FILETIME early{};
        early.dwHighDateTime = 0x01000000;
        ::SetFileTime(file, &early, nullptr, nullptr);
        ::CloseHandle(file);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ::GetFileAttributesExW(probe.c_str(), GetFileExInfoStandard, &data);
        ::DeleteFileW(probe.c_str());
        return ::CompareFileTime(&data.ftCreationTime, &early) == 0;
    }

    // The folder's entries, by name as the system spells them.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path)) {
            names.insert(Utf8Name(entry.path().filename().wstring()));
        }
        return names;
    }
};

TEST_F(WindowsReplacer, WritesTheBytesExactlyWithoutTextModeTranslation) {
    // Text mode would make "\n" "\r\n" and stop reading at Ctrl-Z (0x1a).
    const std::string bytes("CR LF\r\nLF\nCR\rCtrl-Z\x1a after\0NUL\xff", 35);
    ASSERT_EQ(WriteFileAtomically(Path("song.orl"), bytes), std::nullopt);
    EXPECT_EQ(RawBytes("song.orl"), bytes);
    std::string back;
    ASSERT_EQ(ReadWholeFile(Path("song.orl"), back), std::nullopt);
    EXPECT_EQ(back, bytes);
}

// Most programs open a file without FILE_SHARE_DELETE, and Windows then refuses to replace
// it: the write is refused in one line that says what to do, the file keeps its contents and
// nothing is left beside it.
TEST_F(WindowsReplacer, AFileHeldOpenByAnotherProgramIsRefusedAndKeptWhole) {
    ASSERT_EQ(WriteFileAtomically(Path("world.zzt"), "old"), std::nullopt);
    HANDLE held =
        ::CreateFileW(LongWindowsPath(Path("world.zzt")).c_str(), GENERIC_READ,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto error = WriteFileAtomically(Path("world.zzt"), "new");
    ::CloseHandle(held);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "cannot replace " + Path("world.zzt") +
                          ": the file is open in another program (close it there and try again)");
    EXPECT_EQ(RawBytes("world.zzt"), "old");
    EXPECT_EQ(Entries(), std::set<std::string>{"world.zzt"});
}

// A program that holds the file a moment only (a virus scanner, the indexer) is waited for.
TEST_F(WindowsReplacer, AFileHeldOpenForAMomentIsReplacedOnceItIsFree) {
    ASSERT_EQ(WriteFileAtomically(Path("song.orl"), "old"), std::nullopt);
    HANDLE held = ::CreateFileW(LongWindowsPath(Path("song.orl")).c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::CloseHandle(held);
    });
    const auto error = WriteFileAtomically(Path("song.orl"), "new");
    release.join();
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(RawBytes("song.orl"), "new");
    EXPECT_EQ(Entries(), std::set<std::string>{"song.orl"});
}

// A program that allows deletion may or may not let the name be replaced (that depends on
// the Windows version and its file system); either way the file holds one whole version and
// the result says which.
TEST_F(WindowsReplacer, AFileOpenWithDeleteSharingHoldsOneWholeVersion) {
    ASSERT_EQ(WriteFileAtomically(Path("song.orl"), "old"), std::nullopt);
    HANDLE held = ::CreateFileW(LongWindowsPath(Path("song.orl")).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto error = WriteFileAtomically(Path("song.orl"), "new");
    ::CloseHandle(held);
    EXPECT_EQ(RawBytes("song.orl"), error ? "old" : "new") << error.value_or("replaced");
    EXPECT_EQ(Entries(), std::set<std::string>{"song.orl"});
}

TEST_F(WindowsReplacer, NamesPastTwoHundredSixtyCharactersWork) {
    std::string path = Utf8Name(folder.path.wstring());
    while (path.size() < 300) {
        path += "\\a-folder-name-of-forty-characters-long-";
        ASSERT_TRUE(::CreateDirectoryW(LongWindowsPath(path).c_str(), nullptr)) << path;
    }
    path += "\\song.orl"; // plain form, as a user types it
    ASSERT_GT(path.size(), 300u);
    ASSERT_EQ(WriteFileAtomically(path, "first"), std::nullopt);
    ASSERT_EQ(WriteFileAtomically(path, "second"), std::nullopt);
    std::string back;
    ASSERT_EQ(ReadWholeFile(path, back), std::nullopt);
    EXPECT_EQ(back, "second");
    EXPECT_TRUE(SameFile(path, path));
}

// Windows' names ignore case: writing SONG.ORL over song.orl replaces that file under its own
// name, and the commands see one file behind both spellings.
TEST_F(WindowsReplacer, ANameInAnotherCaseReplacesTheFileUnderItsOwnName) {
    ASSERT_EQ(WriteFileAtomically(Path("song.orl"), "old"), std::nullopt);
    ASSERT_EQ(WriteFileAtomically(Path("SONG.ORL"), "new"), std::nullopt);
    EXPECT_EQ(Entries(), std::set<std::string>{"song.orl"});
    EXPECT_EQ(RawBytes("song.orl"), "new");
    EXPECT_TRUE(SameFile(Path("song.orl"), Path("SONG.ORL")));
    EXPECT_FALSE(SameFile(Path("song.orl"), Path("other.orl")));
}

TEST_F(WindowsReplacer, Utf8NamesAreTheSystemsUnicodeNames) {
    const std::string name = "m\xc3\xa9lodie \xe2\x99\xaa.orl"; // "mélodie ♪.orl"
    ASSERT_EQ(WriteFileAtomically(Path(name), "tune"), std::nullopt);
    EXPECT_EQ(Entries(), std::set<std::string>{name});
    EXPECT_EQ(RawBytes((folder.path / L"m\u00e9lodie \u266a.orl").wstring()), "tune");
    std::string back;
    ASSERT_EQ(ReadWholeFile(Path(name), back), std::nullopt);
    EXPECT_EQ(back, "tune");
}

TEST_F(WindowsReplacer, AHardLinkedFileIsReplacedUnderTheGivenNameWithAWarning) {
    ASSERT_EQ(WriteFileAtomically(Path("song.orl"), "old"), std::nullopt);
    ASSERT_TRUE(::CreateHardLinkW(LongWindowsPath(Path("copy.orl")).c_str(),
                                  LongWindowsPath(Path("song.orl")).c_str(), nullptr));
    std::string warning;
    ASSERT_EQ(WriteFileAtomically(Path("song.orl"), "new", &warning), std::nullopt);
    EXPECT_EQ(warning,
              Path("song.orl") +
                  ": replaced by a new file; its 1 other hard link keeps the old contents");
    EXPECT_EQ(RawBytes("song.orl"), "new");
    EXPECT_EQ(RawBytes("copy.orl"), "old");
}

// What Windows keeps of a file edited in place, the replacement keeps too.
TEST_F(WindowsReplacer, AReplacedFileKeepsItsAttributesAndCreationTime) {
    ASSERT_EQ(WriteFileAtomically(Path("song.orl"), "old"), std::nullopt);
    const std::wstring song = LongWindowsPath(Path("song.orl"));
    ASSERT_TRUE(::SetFileAttributesW(song.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(::GetFileAttributesExW(song.c_str(), GetFileExInfoStandard, &before));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(WriteFileAtomically(Path("song.orl"), "new"), std::nullopt);
    WIN32_FILE_ATTRIBUTE_DATA after{};
    ASSERT_TRUE(::GetFileAttributesExW(song.c_str(), GetFileExInfoStandard, &after));
    EXPECT_EQ(after.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(RawBytes("song.orl"), "new");
    if (!CreationTimesCanBeSet()) {
        GTEST_SKIP() << "this file system keeps no creation time of its own (Wine on Linux)";
    }
    EXPECT_EQ(::CompareFileTime(&after.ftCreationTime, &before.ftCreationTime), 0);
}

TEST_F(WindowsReplacer, ARefusedTargetStaysAsItWas) {
    ASSERT_EQ(WriteFileAtomically(Path("locked.orl"), "old"), std::nullopt);
    const std::wstring locked = LongWindowsPath(Path("locked.orl"));
    ASSERT_TRUE(::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
    fs::create_directory(folder.path / "sub");
    struct Case {
        std::string target;
        std::string message;
    };
    const Case cases[] = {
        {Path("locked.orl"), "cannot replace " + Path("locked.orl") + ": the file is read-only"},
        {Path("sub"), "cannot write " + Path("sub") + ": " + std::strerror(EISDIR)},
        {Path("no\\such\\folder.orl"),
         "cannot create " + Path("no\\such\\folder.orl") + ": " + std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WriteFileAtomically(c.target, "new"), c.message);
    }
    EXPECT_EQ(RawBytes("locked.orl"), "old");
    ::SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Entries(), (std::set<std::string>{"locked.orl", "sub"}));
}

TEST_F(WindowsReplacer, ADeviceIsWrittenInPlace) {
    EXPECT_EQ(WriteFileAtomically("NUL", "into nothing"), std::nullopt);
}

// A writer killed before its commit leaves its temporary; the next write into the folder
// removes it once its process is gone, and leaves a running writer's alone.
TEST_F(WindowsReplacer, TheLeftoversOfAWriterThatIsGoneAreRemoved) {
    const std::string mine = ".orlano-tmp-" + std::to_string(::GetCurrentProcessId()) + "-abcdef";
    // Process ids are multiples of four, so this one names no process.
    const std::string gone = ".orlano-tmp-4294967291-abcdef";
    ASSERT_EQ(WriteFileAtomically(Path(mine), "x"), std::nullopt);
    ASSERT_EQ(WriteFileAtomically(Path(gone), "x"), std::nullopt);
    ASSERT_EQ(WriteFileAtomically(Path("song.orl"), "new"), std::nullopt);
    EXPECT_EQ(Entries(), (std::set<std::string>{mine, "song.orl"}));
}

} // namespace
