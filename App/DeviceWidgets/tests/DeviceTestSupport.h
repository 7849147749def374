#pragma once
// Helpers shared by the device-class tests: journal filters, standard output
// of a piece of code, recorded shell commands and a private folder.

#include <Sim/SimBoard.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace DeviceTest {

inline size_t CountOf(const std::string& Text, const std::string& Needle) {
    size_t Count = 0;
    for (size_t Pos = Text.find(Needle); Pos != std::string::npos;
         Pos = Text.find(Needle, Pos + Needle.size())) {
        ++Count;
    }
    return Count;
}

// Journal entries of one device (and address) of the given kind.
inline std::vector<Sim::JournalEntry> EntriesOfKind(const std::string& Device, int Address,
                                                    Sim::XferKind Kind) {
    std::vector<Sim::JournalEntry> Out;
    for (const Sim::JournalEntry& E : Sim::Board::Instance().GetJournal().For(Device, Address)) {
        if (E.Kind == Kind) Out.push_back(E);
    }
    return Out;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> List) { return std::vector<uint8_t>(List); }

}  // namespace DeviceTest

// Standard output of a piece of code, for checking diagnostics.
inline std::string CaptureOutput(const std::function<void()>& Code) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    Code();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Commands are recorded, not run; a test's responder decides their results.
class cRecordedShell : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        Sim::Shell::SetResponder(nullptr);
        Sim::Shell::AllowRealCommands(false);
        Sim::Shell::ClearRecorded();
    }
};

// A private folder for a test's files and ipc endpoints, removed afterwards.
class cTempDir {
public:
    cTempDir() {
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
