// Any text to one of the hardware manager's command and settings readers: the
// first byte picks the reader, the rest is the message's text, delivered as
// its listener would and then applied by one device update.

#include <cstddef>
#include <cstdint>
#include <string>

#include "MainCzmq.h"
#include "ParseAudioOptions.h"
#include "ParseMute.h"
#include "ParseRef.h"
#include "ParseSpeaker.h"
#include "ParseVolume.h"
#include "RackdFuzzUnit.h"

namespace {

struct Reader {
    const char* pTopic;
    int (*Callback)(zloop_t*, zsock_t*, void*);
};

const Reader Readers[] = {
    {"MuteStatus", ParseDisplayControlMuteMessage},
    {"AudioOptions", ParseDisplayControlAudioOptionsMessage},
    {"FpVolume", ParseVolumeCallback},
    {"HwConfiguration", PreparseRefMessage},
    {"Speakers", PreparseSpeakerMsg},
    {"SetLoudnessCluster", PreparseWebMessage},
    {"LoudnessCmd", PreparseWebMessage},
    {"SetLoudnessConfiguration", PreparseWebMessage},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rackdfuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    if (Size == 0) return 0;
    rackdfuzz::BringUp();
    const Reader& R = Readers[pData[0] % (sizeof(Readers) / sizeof(Readers[0]))];
    std::string Text(reinterpret_cast<const char*>(pData + 1), Size - 1);
    rackdfuzz::Deliver(R.Callback, {R.pTopic, Text});
    rackdfuzz::Update(1);
    return 0;
}
