#pragma once
// The boot picture on frame buffer 0.

#include <linux/fb.h>

#include <cstddef>
#include <cstdint>

struct FbInfo_s {
    int Fd = -1;
    struct fb_var_screeninfo Var;
    struct fb_fix_screeninfo Fix;
    uint8_t* pMap = nullptr;
    size_t MapBytes = 0;
};

// 0, or -1 when the frame buffer cannot be opened, queried or mapped.
int display_image();
int fb_open(int Number, FbInfo_s* pInfo);
void fill_screen_image(FbInfo_s* pInfo);
// Writes one pixel (0xRRGGBB) in the panel's format; pixels outside the
// visible screen or the mapping are not drawn.
void draw_pixel(FbInfo_s* pInfo, unsigned x, unsigned y, uint32_t Rgb);
void clear_image();
// The 0xRRGGBB value of the four picture characters at p.
uint32_t decode_pixel(const char* p);
// The record display_image works on.
FbInfo_s* splash_fb_info();
