#pragma once
// The presets the operator may recall on the touch screen, as the web server
// announces them ("AvailablePresets"), kept as group / programme / preset
// and handed out as a tree of named lists. Qt-free.

#include <cstdint>
#include <map>
#include <string>

#include "MenuRecords.h"

class cPresetCollection {
public:
    // The placeholder "<empty>" on each level.
    cPresetCollection();

    // One announcement; the tree is rebuilt whatever it held.
    void ParseNew(const char* pText);

    const NamedList_t& Tree() const { return m_Root; }

    static constexpr unsigned MaxNameChars = 21;

private:
    using PresetMap = std::map<std::string, int64_t>;
    using ProgramMap = std::map<std::string, PresetMap>;
    void SetPlaceholder();
    void Rebuild();

    std::map<std::string, ProgramMap> m_Groups;
    NamedList_t m_Root;
};
