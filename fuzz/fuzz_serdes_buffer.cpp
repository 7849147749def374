// A received frame of any bytes, parsed through the serialisation buffer's
// checked read path with widths, lengths and offsets taken from the input
// itself. Nothing may read outside the bytes held, and what is read must be
// those bytes in order.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SerdesBuffer.h"

namespace {

constexpr uint32_t kCapacity = 64;

class cInput {
public:
    cInput(const uint8_t* pData, size_t Size) : pData(pData), Size(Size) {}
    bool Empty() const { return Pos >= Size; }
    uint8_t Byte() { return Pos < Size ? pData[Pos++] : 0; }
    uint32_t Word() {
        uint32_t W = 0;
        for (int i = 0; i < 4; ++i) W = (W << 8) | Byte();
        return W;
    }

private:
    const uint8_t* pData;
    size_t Size;
    size_t Pos = 0;
};

void Check(bool Ok) {
    if (!Ok) std::abort();
}

}  // namespace

// Diagnostics would fill the run's log and slow every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
    cInput In(pData, Size);
    cSerdesBuffer Buf(kCapacity);

    // The frame: a length byte, then that many bytes (as far as they fit).
    std::vector<uint8_t> Frame;
    const uint32_t Wanted = In.Byte();
    for (uint32_t i = 0; i < Wanted && !In.Empty(); ++i) Frame.push_back(In.Byte());
    const uint32_t Fits =
        Frame.size() < Buf.GetNumBytesFree() ? static_cast<uint32_t>(Frame.size()) : Buf.GetNumBytesFree();
    if (Fits > 0) std::memcpy(Buf.GetWritePointer(), Frame.data(), Fits);
    Check(!Buf.CheckedAdvanceWriteIndexByte(Fits));
    Check(Buf.CheckedAdvanceWriteIndexByte(Buf.GetNumBytesFree() + 1));
    const uint32_t Held = Buf.GetNumBytesInBuffer();

    while (!In.Empty()) {
        const uint32_t Before = Buf.ReadIndexByte;
        const int8_t BitBefore = Buf.ReadIndexBit;
        switch (In.Byte() % 6) {
            case 0: {
                uint64_t Value = 0;
                const int8_t Width = static_cast<int8_t>(In.Byte());
                if (!Buf.CheckedGetInt(&Value, Width)) {
                    // The bytes just consumed, most significant first.
                    uint64_t Expected = 0;
                    const uint32_t Start = Buf.ReadIndexByte - static_cast<uint32_t>(Width);
                    for (int8_t i = 0; i < Width; ++i)
                        Expected = (Expected << 8) | Buf.GetStartPointer()[Start + i];
                    Check(Value == Expected);
                } else {
                    Check(Buf.ReadIndexByte == Before && Buf.ReadIndexBit == BitBefore);
                }
                break;
            }
            case 1: {
                uint8_t Bits = 0;
                const uint8_t Count = In.Byte();
                if (Buf.CheckedGetBit(Count, &Bits))
                    Check(Buf.ReadIndexByte == Before && Buf.ReadIndexBit == BitBefore);
                break;
            }
            case 2: {
                uint8_t Payload[kCapacity + 1];
                const uint32_t Length = In.Byte();
                if (!Buf.CheckedGetBuffer(Payload, Length) && Length > 0) {
                    Check(std::memcmp(Payload, Buf.GetStartPointer() + Buf.ReadIndexByte - Length, Length) ==
                          0);
                }
                break;
            }
            case 3:
                if (Buf.CheckedSetReadIndexByte(In.Word())) Check(Buf.ReadIndexByte == Before);
                break;
            case 4:
                // The unchecked bit reader may pass the bytes held but stays
                // inside the array; the checks below are about the held bytes.
                (void)Buf.GetBit(static_cast<uint8_t>(In.Byte() % 9));
                Check(Buf.ReadIndexByte <= kCapacity);
                if (Buf.ReadIndexByte >= Held) Buf.SetReadIndexByte(Held);
                break;
            default:
                Buf.SetReadIndexByte(0);
                break;
        }
        Check(Buf.ReadIndexByte <= Held);
        Check(Buf.GetNumBytesInBuffer() == Held);
        Check(Buf.GetNumBytesUnread() <= Held);
    }
    // The frame itself was never changed by reading it.
    Check(Held == 0 || std::memcmp(Buf.GetStartPointer(), Frame.data(), Held) == 0);
    return 0;
}
