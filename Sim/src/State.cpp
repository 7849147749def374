// State files: <sim root>/state/<program>.json, rewritten atomically when a
// value changes.
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "BoardImpl.h"
#include "Sim/SimModels.h"

namespace Sim::State {

namespace {
std::mutex Lock;
// Null until the first Set and again after Clear.
json_t* pState = nullptr;
bool Writing = true;

// The result becomes a file name, so slashes are replaced and it is never empty.
std::string ProgramName() {
    std::string Name = program_invocation_short_name != nullptr ? program_invocation_short_name : "";
    if (Name.empty()) {
        ReadWholeFile("/proc/self/comm", &Name);
        while (!Name.empty() && Name.back() == '\n') Name.pop_back();
    }
    for (char& C : Name)
        if (C == '/') C = '_';
    return Name.empty() ? "program" : Name;
}

// Writes the whole of pState; the caller must hold Lock.
void Save() {
    std::string Dir = Board::Instance().SimRoot() + "/state";
    MakeDirs(Dir);
    std::string Final = Dir + "/" + ProgramName() + ".json";
    // The pid keeps processes with the same name off each other's temporary file. It lies in the
    // same folder as the final one, since rename cannot cross file systems.
    std::string Temp = Final + ".tmp" + std::to_string(::getpid());
    char* pText = json_dumps(pState, JSON_INDENT(2) | JSON_SORT_KEYS);
    std::string Text = pText != nullptr ? std::string(pText) + "\n" : "{}\n";
    std::free(pText);
    // Readers see the old file or the new one, never half of it.
    if (WriteWholeFile(Temp, Text) || ::rename(Temp.c_str(), Final.c_str()) != 0) {
        std::fprintf(stderr, "SIM STATE : cannot write %s\n", Final.c_str());
        ::unlink(Temp.c_str());
    }
}
}  // namespace

std::string Path() { return Board::Instance().SimRoot() + "/state/" + ProgramName() + ".json"; }

// A null pValue removes the key. Setting an equal value or removing an absent key returns early,
// so the file is not rewritten.
void Set(const std::string& Key, const json_t* pValue) {
    std::lock_guard<std::mutex> Guard(Lock);
    if (pState == nullptr) pState = json_object();
    json_t* pOld = json_object_get(pState, Key.c_str());
    if (pValue == nullptr) {
        if (pOld == nullptr) return;
        json_object_del(pState, Key.c_str());
    } else {
        if (pOld != nullptr && json_equal(pOld, const_cast<json_t*>(pValue))) return;
        // A deep copy leaves the caller's value its own: later changes to it do not reach pState,
        // and SetJsonText can release it.
        json_object_set_new(pState, Key.c_str(), json_deep_copy(pValue));
    }
    if (Writing) Save();
}

bool SetJsonText(const std::string& Key, const std::string& JsonText) {
    // JSON_DECODE_ANY admits bare values such as 5. The text null is stored as a JSON null and
    // does not remove the key. Returns true if the text does not parse.
    json_t* pValue = json_loads(JsonText.c_str(), JSON_DECODE_ANY, nullptr);
    if (pValue == nullptr) return true;
    Set(Key, pValue);
    json_decref(pValue);
    return false;
}

void WriteFiles(bool On) {
    std::lock_guard<std::mutex> Guard(Lock);
    // Switching on saves nothing by itself; the next change writes the full state.
    Writing = On;
}

// Forgets the values in memory; a file already written stays.
void Clear() {
    std::lock_guard<std::mutex> Guard(Lock);
    if (pState != nullptr) json_decref(pState);
    pState = nullptr;
}

}  // namespace Sim::State
