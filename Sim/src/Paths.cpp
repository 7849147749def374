// Where the host build puts the unit's fixed files and its ipc folder: where
// they are, unless a test or the harness moved them.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Sim/SimBoard.h"

namespace Sim::Paths {

namespace {
const char UNIT_IPC_PREFIX[] = "ipc:///run/shm/zmq/";

std::mutex Lock;
std::string FileRoot;
std::string IpcFolder;

// The set value, else the variable's.
std::string Chosen(const std::string& Set, const char* pVariable) {
    if (!Set.empty()) return Set;
    const char* pEnv = std::getenv(pVariable);
    return pEnv != nullptr ? pEnv : "";
}
}  // namespace

void SetFileRoot(const std::string& Root) {
    std::lock_guard<std::mutex> Guard(Lock);
    FileRoot = Root;
}

void SetIpcFolder(const std::string& Folder) {
    std::lock_guard<std::mutex> Guard(Lock);
    IpcFolder = Folder;
}

std::string FilePath(const char* pUnitPath) {
    std::string Path = pUnitPath != nullptr ? pUnitPath : "";
    std::string Root;
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Root = Chosen(FileRoot, "UNIT_FS_ROOT");
    }
    if (Root.empty() || Root == "/") return Path;
    while (!Root.empty() && Root.back() == '/') Root.pop_back();
    return Root + Path;
}

std::string Endpoint(const char* pEndpoint) {
    std::string Endpoint = pEndpoint != nullptr ? pEndpoint : "";
    std::string Folder;
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Folder = Chosen(IpcFolder, "UNIT_ZMQ_IPC_DIR");
    }
    const size_t PrefixLen = std::strlen(UNIT_IPC_PREFIX);
    if (Folder.empty() || Endpoint.compare(0, PrefixLen, UNIT_IPC_PREFIX) != 0) return Endpoint;
    return "ipc://" + Folder + "/" + Endpoint.substr(PrefixLen);
}

// Read at each call: a test may change them while the program runs.
std::string RequestFolder() { return Chosen("", "UNIT_SIM_ROOT"); }
std::string PictureFolder() { return Chosen("", "UNIT_SCREENSHOT_DIR"); }

}  // namespace Sim::Paths
