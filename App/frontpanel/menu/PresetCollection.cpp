/*
 * Turns an announcement into a group, programme and preset map, then derives the node tree from
 * that map. Both the constructor and ParseNew end in Rebuild, so the tree matches the map whenever
 * a caller reads it. Announcements carry no grouping that is read here, so all presets land under
 * one fixed group and programme. An unusable list gives the placeholder, while a single bad entry
 * is only skipped.
 */
#include "PresetCollection.h"

#include <jansson.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "FpJsonUtils.h"

#ifndef ZQT_ERROR
#define ZQT_ERROR "ZQT ERROR : "
#endif

namespace {
const char* const pFlatName = "Test";
const char* const pEmpty = "<empty>";

// A name longer than the fixed field is cut by snprintf and stays terminated.
NamedList_t Node(const std::string& Name, int64_t Id) {
    NamedList_t N{};
    snprintf(N.Name, sizeof N.Name, "%s", Name.c_str());
    N.Id = Id;
    return N;
}

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r' || C == '\f' || C == '\v'; }
}  // namespace

cPresetCollection::cPresetCollection() {
    SetPlaceholder();
    Rebuild();
}

// The id 0 marks the entry as no real preset, since ParseNew accepts only ids above 0.
void cPresetCollection::SetPlaceholder() {
    m_Groups.clear();
    m_Groups[pEmpty][pEmpty][pEmpty] = 0;
}

// The announcement replaces the old presets entirely. If two entries end up with the same name,
// the later id wins.
void cPresetCollection::ParseNew(const char* pText) {
    json_t* pRoot = JsonConvertStringToObject(pText);
    json_t* pPresets = JsonGetArray("Presets", pRoot);
    if (!json_is_array(pPresets) || json_array_size(pPresets) == 0) {
        printf(ZQT_ERROR "A list in the available presets is empty (%s).\n", pFlatName);
        SetPlaceholder();
        Rebuild();
        printf(ZQT_ERROR "Available preset group array has no elements or is invalid.\n");
        json_decref(pRoot);
        return;
    }
    m_Groups.clear();
    PresetMap Presets;
    size_t Index;
    json_t* pElement;
    json_array_foreach(pPresets, Index, pElement) {
        const char* pReceived = JsonGetString("Name", pElement);
        const std::string Received = pReceived != nullptr ? pReceived : "";
        // Blanks are stripped at both ends and kept inside: " News 1 " gives First 1 and Last 7,
        // hence "News 1". A name of blanks alone becomes empty and is rejected below.
        size_t First = 0, Last = Received.size();
        while (First < Last && IsBlank(Received[First])) ++First;
        while (Last > First && IsBlank(Received[Last - 1])) --Last;
        std::string Name = Received.substr(First, Last - First);
        if (Name.size() > MaxNameChars) Name.resize(MaxNameChars);
        // A name with a NUL in it would be shown cut at the NUL.
        Name.resize(strnlen(Name.c_str(), Name.size()));
        if (Name.empty()) {
            printf(ZQT_ERROR "Invalid or empty name received (%.64s).\n", Received.c_str());
            continue;
        }
        if (Name.size() != Received.size())
            printf(ZQT_ERROR "Name needed to be trimmed: %.64s\n", Received.c_str());

        // A missing or non-integer id becomes 0 and so fails the same test as a negative one.
        json_t* pId = json_is_object(pElement) ? json_object_get(pElement, "Id") : nullptr;
        const int64_t Id = json_is_integer(pId) ? int64_t(json_integer_value(pId)) : 0;
        if (Id <= 0) {
            printf(ZQT_ERROR "Invalid ID received: %" PRId64 "\n", Id);
            continue;
        }
        // The id is kept whole: a cut one would recall another preset.
        Presets[Name] = Id;
    }
    m_Groups[pFlatName][pFlatName] = Presets;
    Rebuild();
    json_decref(pRoot);
}

// The maps are ordered, so children appear sorted by name and not in the order announced. Group
// and programme nodes carry id 0; only presets have their own.
void cPresetCollection::Rebuild() {
    m_Root = Node("Root", 0);
    for (const auto& Group : m_Groups) {
        NamedList_t GroupNode = Node(Group.first, 0);
        for (const auto& Program : Group.second) {
            NamedList_t ProgramNode = Node(Program.first, 0);
            for (const auto& Preset : Program.second)
                ProgramNode.Children.push_back(Node(Preset.first, Preset.second));
            GroupNode.Children.push_back(std::move(ProgramNode));
        }
        m_Root.Children.push_back(std::move(GroupNode));
    }
}
