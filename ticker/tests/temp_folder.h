// A fresh folder per test, removed with everything in it afterwards, with the few file
// operations the ticker's tests need.
#pragma once

#include "testsupport/test_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

class TempFolder {
public:
    TempFolder() : folder_("ticker-") {}

    const std::filesystem::path& Path() const { return folder_.path; }
    std::string File(const std::string& name) const { return (folder_.path / name).string(); }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

    // Names of everything directly inside the folder.
    std::set<std::string> Names() const {
        std::set<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path)) {
            result.insert(entry.path().filename().string());
        }
        return result;
    }

private:
    TestFolder folder_;
};
