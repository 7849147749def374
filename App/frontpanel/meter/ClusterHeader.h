#pragma once
// The checks every cluster element of a layout message goes through.

#include <cstdint>

typedef struct json_t json_t;

struct ClusterHeader_s {
    int64_t FirstMeter;
    int64_t NumberOfMeters;
    int64_t LastMeter;
    bool MuteOnPresetRecall;
    const char* pName;  // borrowed from the JSON element
};

// Reads and checks "FirstMeter", "NumberOfMeters", "MuteOnPresetRecall" and
// "Name"; prints every fault. True when the cluster is bad.
bool ReadClusterHeader(json_t* pCluster, int64_t HighestMeter, ClusterHeader_s* pHeader);
