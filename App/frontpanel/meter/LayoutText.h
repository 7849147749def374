#pragma once
// Qt-free readers of the menu link's layout and detection texts and of the
// other board's solo actions (see MeterFrames.h for the common rules).

#include <cstdint>

#include "MeterTypes.h"

namespace LayoutText {
// A preset's "Clusters", "MeterSet" and "PhasePairs": all 16 slots, cleared
// and filled. False (slots untouched) without a meter set or clusters.
bool ReadPresetLayout(const char* pText, DisplaySlotConfig_t pSlots[16]);

// A decoder cluster layout ("Clusters", "Speaker"): 10 slots and the meter
// count.
bool ReadDolbyLayout(const char* pText, DisplaySlotConfig_t pSlots[10], uint8_t* pMeterCount);

// An array of {"cluster_name", "mute"}. The table is cleared once the root is
// a non-empty array, also when the message then turns out bad (false).
bool ReadMuteClusters(const char* pText, DisplaySlotConfig_t pClusters[16], uint8_t* pCount);

// Up to 16 detection names; false for an empty or unreadable array.
bool ReadDetectCodes(const char* pText, uint8_t pCodes[16]);

// The other board's "SoloCluster" / "SoloChannel": an id of 0 or more and
// its flag.
bool ReadPeerClusterSolo(const char* pText, int* pClusterId, bool* pSoloed);
bool ReadPeerChannelSolo(const char* pText, int* pChannelId, bool* pSoloed);
}  // namespace LayoutText
