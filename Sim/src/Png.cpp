// Frame buffer to PNG: a minimal encoder (IHDR, one IDAT, IEND) over zlib.
#include <zlib.h>

#include <cstring>
#include <utility>

#include "BoardImpl.h"
#include "Sim/SimModels.h"

namespace Sim {

namespace {
// Appends Value most significant byte first, as PNG wants: 800 (0x320) becomes 00 00 03 20.
void Put32(std::string* pOut, uint32_t Value) {
    for (int Shift = 24; Shift >= 0; Shift -= 8) pOut->push_back(static_cast<char>((Value >> Shift) & 0xFF));
}

// The length counts only Data, while the checksum covers the type and Data together, hence the
// joined Body. pType must have at least four characters.
void Chunk(std::string* pOut, const char* pType, const std::string& Data) {
    Put32(pOut, static_cast<uint32_t>(Data.size()));
    std::string Body = std::string(pType, 4) + Data;
    pOut->append(Body);
    uLong Crc = crc32(0L, reinterpret_cast<const Bytef*>(Body.data()), static_cast<uInt>(Body.size()));
    Put32(pOut, static_cast<uint32_t>(Crc));
}
}  // namespace

// Returns true on failure, and then leaves *pPng as it was. pRgb must hold Width * Height * 3
// bytes with no gaps between rows.
bool EncodePng(const uint8_t* pRgb, unsigned Width, unsigned Height, std::string* pPng) {
    if (pRgb == nullptr || Width == 0 || Height == 0) return true;
    size_t Row = static_cast<size_t>(Width) * 3;
    std::string Raw;
    Raw.reserve((Row + 1) * Height);
    for (unsigned y = 0; y < Height; ++y) {
        Raw.push_back('\0');  // filter: none
        Raw.append(reinterpret_cast<const char*>(pRgb + y * Row), Row);
    }
    // Size starts as the worst-case room and compress2 lowers it to the bytes really written, so
    // Packed has to be cut to it afterwards.
    uLongf Size = compressBound(static_cast<uLong>(Raw.size()));
    std::string Packed(Size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&Packed[0]), &Size, reinterpret_cast<const Bytef*>(Raw.data()),
                  static_cast<uLong>(Raw.size()), 6) != Z_OK)
        return true;
    Packed.resize(Size);
    std::string Header;
    Put32(&Header, Width);
    Put32(&Header, Height);
    Header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    pPng->assign("\x89PNG\r\n\x1a\n", 8);
    Chunk(pPng, "IHDR", Header);
    Chunk(pPng, "IDAT", Packed);
    Chunk(pPng, "IEND", "");
    return false;
}

// Converts the raw pixels in fb<Number>, laid out as fb<Number>.json describes, into a PNG at
// PngPath. Returns true on failure, after a message on stderr.
bool WriteFrameBufferPng(const std::string& SimRoot, unsigned Number, const std::string& PngPath) {
    std::string Base = SimRoot + "/fb" + std::to_string(Number);
    json_error_t Error;
    json_t* pGeometry = json_load_file((Base + ".json").c_str(), 0, &Error);
    long Width = JsonMember(pGeometry, "width", -1);
    long Height = JsonMember(pGeometry, "height", -1);
    long Bpp = JsonMember(pGeometry, "bpp", -1);
    long Line = JsonMember(pGeometry, "line_length", -1);
    const json_t* pOrder = json_object_get(pGeometry, "order");
    // pOrder is borrowed from pGeometry, so it has to be compared before the json_decref below.
    bool Bgr = json_is_string(pOrder) && std::strcmp(json_string_value(pOrder), "bgr") == 0;
    json_decref(pGeometry);
    if (Width < 1 || Height < 1 || Line < 1 || !(Bpp == 8 || Bpp == 16 || Bpp == 24 || Bpp == 32)) {
        std::fprintf(stderr, "simfb2png: no frame buffer %u under %s\n", Number, SimRoot.c_str());
        return true;
    }
    std::string Pixels;
    if (ReadWholeFile(Base, &Pixels) ||
        Pixels.size() < static_cast<size_t>(Line) * static_cast<size_t>(Height)) {
        std::fprintf(stderr, "simfb2png: cannot read %s\n", Base.c_str());
        return true;
    }
    std::vector<uint8_t> Rgb(static_cast<size_t>(Width) * static_cast<size_t>(Height) * 3);
    size_t BytesPerPixel = static_cast<size_t>(Bpp) / 8;
    for (long y = 0; y < Height; ++y) {
        for (long x = 0; x < Width; ++x) {
            // Rows in the file are Line bytes apart, which can be more than the pixels need: 800
            // pixels of 16 bits use 1600 bytes, and with a Line of 1664 the last 64 are skipped.
            // Rgb has no such gaps.
            const auto* p = reinterpret_cast<const uint8_t*>(Pixels.data()) + y * Line +
                            x * static_cast<long>(BytesPerPixel);
            uint8_t* pOut =
                &Rgb[(static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)) * 3];
            if (Bpp == 16) {
                // Low byte first, then 5 bits red, 6 green and 5 blue from the top; order "bgr"
                // exchanges the two outer fields.
                unsigned V = p[0] | (p[1] << 8);
                unsigned R = (V >> 11) & 0x1F;
                unsigned G = (V >> 5) & 0x3F;
                unsigned B = V & 0x1F;
                if (Bgr) std::swap(R, B);
                // The top bits are repeated in the low ones so that full scale reaches 255: 31
                // gives 248 | 7 = 255, where a plain shift would stop at 248. Green does the same
                // from 6 bits.
                pOut[0] = static_cast<uint8_t>((R << 3) | (R >> 2));
                pOut[1] = static_cast<uint8_t>((G << 2) | (G >> 4));
                pOut[2] = static_cast<uint8_t>((B << 3) | (B >> 2));
            } else if (Bpp == 8) {
                pOut[0] = pOut[1] = pOut[2] = p[0];  // grey: no palette here
            } else {
                // 24 and 32 bits: blue, green, red in memory order.
                pOut[0] = Bgr ? p[0] : p[2];
                // Green sits in the middle for both orders; the fourth byte of a 32-bit pixel is
                // ignored.
                pOut[1] = p[1];
                pOut[2] = Bgr ? p[2] : p[0];
            }
        }
    }
    std::string Png;
    if (EncodePng(Rgb.data(), static_cast<unsigned>(Width), static_cast<unsigned>(Height), &Png) ||
        WriteWholeFile(PngPath, Png)) {
        std::fprintf(stderr, "simfb2png: cannot write %s\n", PngPath.c_str());
        return true;
    }
    return false;
}

}  // namespace Sim
