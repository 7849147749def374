#pragma once
// "FpVolume" from the front-panel I/O process: the volume knobs.

#include <czmq.h>

#include <cstdint>
#include <string>

constexpr int VOLUME_NUM_POTS = 16;

void VolumeCreateSocket(zloop_t* pLoop);
void VolumeDestroySocket();
int ParseVolumeCallback(zloop_t* pLoop, zsock_t* pSocket, void* pArg);
// The pots of a "VolumePots" text: how many it sets (Values[i] for pot i;
// bad values read 0), or -1 after reporting bad input.
int ReadVolumePots(const char* pText, uint8_t Values[VOLUME_NUM_POTS]);
// True when the text equals the last one taken (which it then replaces).
bool VolumeTextIsRepeat(const std::string& Text);
