#pragma once
// The FPGA's register map on /dev/spidev2.0: what rackd's FPGA blocks write
// and read, and what the simulated FPGA answers to. A cycle's first byte is
// the register, with the read flag set for a read.

#include <cstdint>

namespace FpgaRegs {

constexpr uint8_t ReadFlag = 0x80;
constexpr int Count = 128;

constexpr uint8_t Version = 0x00;  // two bytes, major first
constexpr uint8_t GlobalControl = 0x02;
constexpr uint8_t GlobalStatus = 0x03;
constexpr uint8_t OutputRouter = 0x04;  // four bytes, least significant first
constexpr uint8_t AudioControl = 0x08;  // resync, mono, phase reverse, boost; AoIP locked
constexpr uint8_t ClockSelect = 0x09;
constexpr uint8_t AesControl = 0x0A;  // AES clock pair, AES output mute
constexpr uint8_t DolbySource = 0x0B;
constexpr uint8_t DieTemperature = 0x0E;
constexpr uint8_t BankSelect = 0x0F;
constexpr uint8_t MadiSelects = 0x10;  // one a mixer channel

// Bit-stream detection (even) and its auto-mute bypass (odd) per input.
constexpr uint8_t BsDetectSdiA = 0x20;
constexpr uint8_t BsBypassSdiA = 0x21;
constexpr uint8_t BsDetectSdiB = 0x22;
constexpr uint8_t BsBypassSdiB = 0x23;
constexpr uint8_t BsDetectAes = 0x24;
constexpr uint8_t BsBypassAes = 0x25;
constexpr uint8_t BsControl = 0x2C;  // decoder vsync, PA/NA detection, decoder mute, XLR mute

constexpr uint8_t BankWindow = 0x30;  // one a mixer channel, of the selected bank
constexpr uint8_t PllStatus = 0x40;
constexpr uint8_t SdiFormatA = 0x42;  // MSB, LSB
constexpr uint8_t SdiFormatB = 0x44;  // MSB, LSB
constexpr uint8_t AoipGroupAddress = 0x46;
constexpr uint8_t AoipGroupData = 0x47;
constexpr uint8_t DelayMap = 0x48;
constexpr uint8_t DelayData = 0x49;
constexpr uint8_t TrimMap = 0x4A;
constexpr uint8_t TrimData = 0x4B;
constexpr uint8_t LoudnessPeak = 0x52;
constexpr uint8_t Encoder = 0x54;
constexpr uint8_t PhaseWritePointer = 0x5F;
constexpr uint8_t LoudnessSum = 0x60;
constexpr uint8_t LoudnessWritePointer = 0x68;
constexpr uint8_t LoudnessSelect = 0x69;
constexpr uint8_t ReferenceLevel = 0x6A;  // MSB, LSB
constexpr uint8_t MasterLeft = 0x6C;      // MSB, LSB
constexpr uint8_t MasterRight = 0x6E;     // MSB, LSB
constexpr uint8_t MeterConfig = 0x70;     // six bytes
constexpr uint8_t MeterSelect = 0x76;
constexpr uint8_t MeterData = 0x77;
constexpr uint8_t PhaseSelect = 0x7B;
constexpr uint8_t PhaseData = 0x7C;

}  // namespace FpgaRegs
