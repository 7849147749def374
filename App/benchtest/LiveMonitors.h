#pragma once
// Full-screen live monitors of the meter data, the loudness readings and the
// loudness samples, and the listeners of the relay inputs and the vitals.

#include <czmq.h>

#include "Frames.h"

enum LiveMonitor_e { LM_METER = 0, LM_LOUDNESS = 1, LM_LUDSP = 2, LM_COUNT = 3 };

// Subscribers made connected and at once disconnected, so nothing arrives
// until a monitor is started. Endpoints: meter data, loudness readings,
// loudness samples.
void LiveMonitorsInit(zloop_t* pLoop, const char* pMeterEndpoint, const char* pLoudnessEndpoint,
                      const char* pLuDspEndpoint);
void LiveMonitorsCleanup();
void LiveMonitorStart(LiveMonitor_e Which);
void LiveMonitorStop(LiveMonitor_e Which);

// Handling of one message (used by the readers, and by tests).
void MeterMonitorMessage(const Frames_t& Frames);
void LoudnessMonitorMessage(const Frames_t& Frames);
void LuDspMonitorMessage(const Frames_t& Frames);
// Forgets every reading (tests).
void LiveMonitorsReset();

// "GpiStatus" into the relay test, "Vitals" into the fan menu.
void GpiListenerInit(zloop_t* pLoop, const char* pEndpoint);
void GpiListenerCleanup();
void GpiStatusMessage(const Frames_t& Frames);
void VitalsListenerInit(zloop_t* pLoop, const char* pEndpoint);
void VitalsListenerCleanup();
void VitalsMessage(const Frames_t& Frames);
