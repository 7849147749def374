#pragma once
// What the clocking and routing state machine does to the unit's outputs,
// audio devices and FPGA tables. The device set implements it, so the audio
// clock needs no knowledge of the devices behind it.

class iAudioOutputs {
public:
    virtual void MuteAllOutputs() = 0;
    virtual void MuteAllOutputsImmediately() = 0;
    virtual void UnmuteAllOutputs() = 0;
    virtual void ResyncAllDevices() = 0;
    virtual bool AllAudioDevicesAreInSync() = 0;
    virtual void SetDevicesForAudioClockUnlocked() = 0;
    // FPGA start-up, and the batch write of every routing table; true on failure.
    virtual bool InitFpga() = 0;
    virtual bool WriteRoutingTables() = 0;

protected:
    ~iAudioOutputs() = default;
};
