/*
 * Turns one JSON cluster element into a filled header, carrying on after each fault so that a
 * single pass prints them all.
 */
#include "ClusterHeader.h"

#include <jansson.h>

#include <cstdio>

#include "FpJsonUtils.h"
#include "MeterFrames.h"

bool ReadClusterHeader(json_t* pCluster, int64_t HighestMeter, ClusterHeader_s* pHeader) {
    bool Bad = false;
    pHeader->FirstMeter = JsonGetInt("FirstMeter", pCluster);
    if (pHeader->FirstMeter <= 0) {
        printf(ZQT_ERROR "Cluster object contained no first meter object.\n");
        Bad = true;
    }
    pHeader->NumberOfMeters = JsonGetInt("NumberOfMeters", pCluster);
    if (pHeader->NumberOfMeters <= 0) {
        printf(ZQT_ERROR "Cluster object contained no Number of meters object.\n");
        Bad = true;
    }
    bool MuteMissing = false;
    pHeader->MuteOnPresetRecall = JsonGetBooleanOrError("MuteOnPresetRecall", pCluster, &MuteMissing);
    if (MuteMissing) {
        printf(ZQT_ERROR "Cluster object contained no mute object.\n");
        // A missing flag still leaves a defined value, muted, in the header, though the cluster
        // counts as bad.
        pHeader->MuteOnPresetRecall = true;
        Bad = true;
    }
    pHeader->pName = JsonGetString("Name", pCluster);
    if (pHeader->pName == nullptr) {
        printf(ZQT_ERROR "Cluster object contained no name.\n");
        Bad = true;
    }
    // Inclusive end: first meter 5 with 4 meters gives 8, so a HighestMeter of 7 passes the first
    // range check and fails the second. A count of 0 would give 4 and pass both, which is why the
    // count has its own check above.
    pHeader->LastMeter = pHeader->FirstMeter + pHeader->NumberOfMeters - 1;
    if (pHeader->FirstMeter > HighestMeter) {
        printf(ZQT_ERROR "Cluster object contained invalid first meter: %d\n", int(pHeader->FirstMeter));
        Bad = true;
    }
    if (pHeader->LastMeter > HighestMeter) {
        printf(ZQT_ERROR "Cluster object contained invalid number of meters.  Last meter is %d.\n",
               int(pHeader->LastMeter));
        Bad = true;
    }
    return Bad;
}
