#pragma once
// A private folder for a test's files and ipc endpoints, removed afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class cTempDir {
public:
    cTempDir() {
        // A writable array, because mkdtemp replaces the X's in place.
        char Template[] = "/tmp/boardio-test-XXXXXX";
        const char* pDir = mkdtemp(Template);
        EXPECT_NE(pDir, nullptr);
        if (pDir != nullptr) Path = pDir;
    }
    ~cTempDir() {
        std::error_code Ignored;
        if (!Path.empty()) std::filesystem::remove_all(Path, Ignored);
    }
    cTempDir(const cTempDir&) = delete;
    cTempDir& operator=(const cTempDir&) = delete;

    std::string File(const std::string& Name) const { return Path + "/" + Name; }
    std::string Ipc(const std::string& Name) const { return "ipc://" + File(Name); }

    std::string Path;
};
