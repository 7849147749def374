/*
 * Copies a picture built into the program to the visible memory of frame buffer 0. display_image
 * releases any earlier mapping, lets fb_open query and map the device, and then fill_screen_image
 * decodes four characters per pixel and passes each colour to draw_pixel, which packs it as the
 * panel asks. The public entry points share one record, fb_info, without a lock. After success the
 * device stays open and mapped until clear_image. fb_open leaves a half-filled record behind on
 * failure, and display_image cleans it up.
 */
#include "SplashFb.h"

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Platform/Platform.h"
#include "SplashPicture.h"

namespace {
FbInfo_s fb_info;

// Reads errno, so it has to follow the failed call directly.
void Report(const char* pWhere) { std::fprintf(stderr, "%s%s\n", pWhere, std::strerror(errno)); }

// A colour component of 8 bits placed in the panel's field for it.
uint32_t Field(uint32_t Component, const struct fb_bitfield& F) {
    // The limits keep both shifts defined; a colour the panel has no field for adds nothing.
    if (F.length == 0 || F.length > 8 || F.offset > 31) return 0;
    // The upper bits survive: 0xFF in a field of 5 bits at offset 11 becomes 0xF800.
    return (Component >> (8 - F.length)) << F.offset;
}
}  // namespace

FbInfo_s* splash_fb_info() { return &fb_info; }

uint32_t decode_pixel(const char* p) {
    // Each character carries 6 bits, stored with 33 added to stay printable. "%D27" gives 4, 35,
    // 17 and 22, which join to 0x12, 0x34 and 0x56.
    const uint32_t c0 = static_cast<uint8_t>(p[0] - 33);
    const uint32_t c1 = static_cast<uint8_t>(p[1] - 33);
    const uint32_t c2 = static_cast<uint8_t>(p[2] - 33);
    const uint32_t c3 = static_cast<uint8_t>(p[3] - 33);
    const uint32_t Red = ((c0 << 2) | (c1 >> 4)) & 0xFF;
    const uint32_t Green = (((c1 & 0x0F) << 4) | (c2 >> 2)) & 0xFF;
    const uint32_t Blue = (((c2 & 0x03) << 6) | c3) & 0xFF;
    return Red << 16 | Green << 8 | Blue;
}

int fb_open(int Number, FbInfo_s* pInfo) {
    char Path[32];
    std::snprintf(Path, sizeof(Path), "/dev/fb%d", Number);
    pInfo->Fd = Platform::Open(Path, O_RDWR);
    if (pInfo->Fd < 0) {
        Report("assert(common:34): ");
        return -1;
    }
    if (Platform::Ioctl(pInfo->Fd, FBIOGET_VSCREENINFO, &pInfo->Var) < 0) {
        Report("ioctl1(common:37): ");
        return -1;
    }
    if (Platform::Ioctl(pInfo->Fd, FBIOGET_FSCREENINFO, &pInfo->Fix) < 0) {
        Report("ioctl1(common:38): ");
        return -1;
    }
    std::printf("fb res %dx%d virtual %dx%d, line_len %d, bpp %d\n", pInfo->Var.xres, pInfo->Var.yres,
                pInfo->Var.xres_virtual, pInfo->Var.yres_virtual, pInfo->Fix.line_length,
                pInfo->Var.bits_per_pixel);
    size_t Bytes = static_cast<size_t>(pInfo->Var.yres_virtual) * pInfo->Fix.line_length;
    // Never map past the memory the driver has.
    if (pInfo->Fix.smem_len != 0 && Bytes > pInfo->Fix.smem_len) Bytes = pInfo->Fix.smem_len;
    void* pMap = Bytes == 0
                     ? MAP_FAILED
                     : Platform::Mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, pInfo->Fd, 0);
    if (pMap == MAP_FAILED) {
        // Mmap was not called for an empty size, so errno is set here for the report.
        if (Bytes == 0) errno = EINVAL;
        Report("assert(common:50): ");
        return -1;
    }
    pInfo->pMap = static_cast<uint8_t*>(pMap);
    pInfo->MapBytes = Bytes;
    return 0;
}

void draw_pixel(FbInfo_s* pInfo, unsigned x, unsigned y, uint32_t Rgb) {
    if (pInfo->pMap == nullptr || x >= pInfo->Var.xres || y >= pInfo->Var.yres) return;
    const unsigned Bpp = pInfo->Var.bits_per_pixel;
    const size_t BytesPerPixel = (Bpp + 7) / 8;
    // Rows are line_length apart, which may be more than the width needs.
    const size_t Offset =
        static_cast<size_t>(y) * pInfo->Fix.line_length + static_cast<size_t>(x) * BytesPerPixel;
    if (BytesPerPixel == 0 || BytesPerPixel > 4 || Offset + BytesPerPixel > pInfo->MapBytes) return;
    uint8_t* p = pInfo->pMap + Offset;
    if (Bpp == 8) {
        p[0] = static_cast<uint8_t>(Rgb & 0xFF);
        return;
    }
    // The panel says where each colour goes (an RGB or a BGR panel).
    const uint32_t Value = Field((Rgb >> 16) & 0xFF, pInfo->Var.red) |
                           Field((Rgb >> 8) & 0xFF, pInfo->Var.green) | Field(Rgb & 0xFF, pInfo->Var.blue);
    // Writes the low byte first, whatever the pixel size.
    for (size_t i = 0; i < BytesPerPixel; ++i) p[i] = static_cast<uint8_t>(Value >> (8 * i));
}

void fill_screen_image(FbInfo_s* pInfo) {
    const unsigned DrawnWidth = pInfo->Var.xres < width ? pInfo->Var.xres : width;
    const unsigned DrawnHeight = pInfo->Var.yres < height ? pInfo->Var.yres : height;
    std::printf("w = %d h = %d\n", DrawnWidth, DrawnHeight);
    for (unsigned y = 0; y < DrawnHeight; ++y) {
        // The step is a full picture row, even when the screen shows less of it.
        const char* pRow = header_data + static_cast<size_t>(y) * width * 4;
        for (unsigned x = 0; x < DrawnWidth; ++x) draw_pixel(pInfo, x, y, decode_pixel(pRow + x * 4));
    }
}

void clear_image() {
    if (fb_info.pMap != nullptr) Platform::Munmap(fb_info.pMap, fb_info.MapBytes);
    if (fb_info.Fd >= 0) Platform::Close(fb_info.Fd);
    // Puts Fd back to -1 and pMap to null, so a second call does nothing.
    fb_info = FbInfo_s();
}

int display_image() {
    if (fb_info.Fd >= 0) clear_image();
    if (fb_open(0, &fb_info) != 0) {
        clear_image();
        return -1;
    }
    fill_screen_image(&fb_info);
    return 0;
}
