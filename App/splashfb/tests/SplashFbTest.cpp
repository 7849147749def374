/*
 * Checks the boot picture from its encoded characters to the bytes in a simulated frame buffer.
 * The panel test runs display_image for a range of sizes, depths and colour orders and compares
 * each byte of screen memory with Expected, which computes the packing separately from draw_pixel.
 * Two further tests cover drawing beyond the mapping and a missing device. The program keeps one
 * global record and the board is a singleton, so tests release and reset them before they end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Platform.h"
#include "Sim/SimBoard.h"
#include "SplashFb.h"
#include "SplashPicture.h"

namespace {

TEST(SplashPicture, CharactersDecodeToColours) {
    struct Case {
        const char* pText;
        uint32_t Rgb;
    };
    // "``]!" gives the 6-bit values 63, 63, 60 and 0, which join to 0xFFFF00. The single 63 in
    // "!!!`" reaches only the low six bits of blue.
    for (const Case& C : {Case{"!!!!", 0x000000}, Case{"````", 0xFFFFFF}, Case{"``]!", 0xFFFF00},
                          Case{"%D27", 0x123456}, Case{"!!!`", 0x00003F}}) {
        EXPECT_EQ(C.Rgb, decode_pixel(C.pText)) << C.pText;
    }
    EXPECT_EQ(480u, width);
    EXPECT_EQ(272u, height);
    // Four characters per pixel make 522240. Since strlen stops at a zero, this also shows that no
    // pixel contains one.
    EXPECT_EQ(480u * 272u * 4u, std::strlen(header_data));
}

// The bytes a pixel of the picture must have on a panel, worked out from the
// panel's description alone.
std::vector<uint8_t> Expected(uint32_t Rgb, unsigned Bpp, bool Bgr) {
    const uint32_t R = (Rgb >> 16) & 0xFF, G = (Rgb >> 8) & 0xFF, B = Rgb & 0xFF;
    // Hi is the colour in the upper bits: red on an RGB panel, blue on a BGR panel.
    const uint32_t Hi = Bgr ? B : R, Lo = Bgr ? R : B;
    switch (Bpp) {
        case 8:
            return {static_cast<uint8_t>(B)};
        case 16: {
            // For 0x123456 on an RGB panel the fields are 2, 13 and 10, giving 0x11AA, stored as
            // AA then 11.
            uint32_t V = (Hi >> 3) << 11 | (G >> 2) << 5 | (Lo >> 3);
            return {static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8)};
        }
        case 24:
            return {static_cast<uint8_t>(Lo), static_cast<uint8_t>(G), static_cast<uint8_t>(Hi)};
        default:
            // The fourth byte belongs to no colour and is written as 0, so the old content does
            // not survive there.
            return {static_cast<uint8_t>(Lo), static_cast<uint8_t>(G), static_cast<uint8_t>(Hi), 0};
    }
}

struct Panel {
    unsigned Width, Height, Bpp;
    bool Bgr;
    // Length of a screen line in bytes, given when it is longer than the pixels need.
    unsigned Line;  // 0: packed
};

class SplashScreenTest : public ::testing::TestWithParam<Panel> {
protected:
    void SetUp() override { Sim::Board::Instance().Reset(); }
    void TearDown() override {
        // The mapping is released while the board that supplied it still has its state; only then
        // is the board reset.
        clear_image();
        Sim::Board::Instance().Reset();
    }
};

TEST_P(SplashScreenTest, PictureIsDrawnFromTheTopLeftInThePanelsFormat) {
    const Panel P = GetParam();
    Sim::Board& B = Sim::Board::Instance();
    B.SetFrameBuffer(0, P.Width, P.Height, P.Bpp);
    B.SetFrameBufferFormat(0, P.Bgr, P.Line);
    const unsigned BytesPerPixel = P.Bpp / 8;
    const size_t Line = P.Line != 0 ? P.Line : P.Width * BytesPerPixel;
    const size_t Bytes = Line * P.Height;
    // What the screen showed before: kept wherever the picture does not reach.
    {
        int Fd = Platform::Open("/dev/fb0", O_RDWR);
        ASSERT_GE(Fd, 0);
        void* pMap = Platform::Mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
        ASSERT_NE(MAP_FAILED, pMap);
        // The device is filled through a mapping of its own, which is closed again before
        // display_image opens it. The content stays in the simulated memory, so a byte that was
        // not drawn still reads 0x5A.
        std::memset(pMap, 0x5A, Bytes);
        Platform::Munmap(pMap, Bytes);
        Platform::Close(Fd);
    }
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, display_image());
    const unsigned W = std::min(480u, P.Width), H = std::min(272u, P.Height);
    EXPECT_EQ("fb res " + std::to_string(P.Width) + "x" + std::to_string(P.Height) + " virtual " +
                  std::to_string(P.Width) + "x" + std::to_string(P.Height) + ", line_len " +
                  std::to_string(Line) + ", bpp " + std::to_string(P.Bpp) + "\nw = " + std::to_string(W) +
                  " h = " + std::to_string(H) + "\n",
              testing::internal::GetCapturedStdout());
    // This is the mapping display_image left open; it is valid until clear_image in TearDown.
    const uint8_t* pScreen = splash_fb_info()->pMap;
    ASSERT_NE(nullptr, pScreen);
    for (unsigned y = 0; y < P.Height; ++y) {
        // The loop runs over the whole line, padding included. With 480 pixels of 4 bytes in a
        // line of 2048, byte 1920 gives x = 480, which is outside the picture and must be
        // untouched.
        for (size_t Byte = 0; Byte < Line; ++Byte) {
            const size_t x = Byte / BytesPerPixel;
            uint8_t Want = 0x5A;
            if (x < W && y < H)
                Want = Expected(decode_pixel(header_data + (y * 480 + x) * 4), P.Bpp,
                                P.Bgr)[Byte % BytesPerPixel];
            ASSERT_EQ(Want, pScreen[y * Line + Byte]) << "x " << x << " y " << y << " byte " << Byte;
        }
    }
}

// The panels cover an exact fit, screens smaller than the picture, a larger one and padded lines.
// A new panel must differ in size, depth, colour order or line length, since the test name is
// built from these and has to be unique.
INSTANTIATE_TEST_SUITE_P(Panels, SplashScreenTest,
                         ::testing::Values(Panel{480, 272, 16, false, 0}, Panel{480, 272, 16, true, 0},
                                           Panel{320, 240, 16, true, 0}, Panel{320, 240, 32, false, 0},
                                           Panel{480, 272, 32, true, 2048}, Panel{320, 240, 24, false, 0},
                                           Panel{800, 480, 24, true, 2432}, Panel{480, 272, 8, false, 0}),
                         [](const ::testing::TestParamInfo<Panel>& Info) {
                             const Panel& P = Info.param;
                             return std::to_string(P.Width) + "x" + std::to_string(P.Height) + "_" +
                                    std::to_string(P.Bpp) + (P.Bgr ? "bgr" : "rgb") +
                                    (P.Line != 0 ? "_line" + std::to_string(P.Line) : "");
                         });

TEST(SplashDrawing, PixelsOutsideTheMappingAreNotDrawn) {
    // A driver that reports a larger screen than the memory mapped.
    std::vector<uint8_t> Memory(64 + 960, 0x11);
    FbInfo_s Info;
    std::memset(&Info.Var, 0, sizeof(Info.Var));
    std::memset(&Info.Fix, 0, sizeof(Info.Fix));
    Info.Var.xres = Info.Var.xres_virtual = 480;
    Info.Var.yres = Info.Var.yres_virtual = 272;
    Info.Var.bits_per_pixel = 16;
    Info.Var.red = {11, 5, 0};
    Info.Var.green = {5, 6, 0};
    Info.Var.blue = {0, 5, 0};
    Info.Fix.line_length = 960;
    Info.pMap = Memory.data() + 32;
    Info.MapBytes = 960;  // one line
    // Pixel 479 takes bytes 958 and 959, the last two that fit. The next three calls fail for
    // different reasons: (0, 1) starts at byte 960, (480, 0) is beyond the visible width, and
    // (479, 271) is far past the mapping.
    draw_pixel(&Info, 479, 0, 0xFFFFFF);
    draw_pixel(&Info, 0, 1, 0xFFFFFF);
    draw_pixel(&Info, 480, 0, 0xFFFFFF);
    draw_pixel(&Info, 479, 271, 0xFFFFFF);
    EXPECT_EQ(0xFF, Memory[32 + 958]);
    EXPECT_EQ(0xFF, Memory[32 + 959]);
    // With the one permitted pixel put back, the whole buffer must equal its first state.
    Memory[32 + 958] = Memory[32 + 959] = 0x11;
    EXPECT_EQ(std::vector<uint8_t>(Memory.size(), 0x11), Memory);
}

TEST(SplashDrawing, MissingFrameBufferIsReportedAndNothingDrawn) {
    Sim::Board::Instance().Reset();
    Sim::Board::Instance().SetDevicePresent("/dev/fb0", false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(-1, display_image());
    // Position 0 means that the message opens the error output, so nothing was reported before it.
    EXPECT_EQ(0u, testing::internal::GetCapturedStderr().find("assert(common:34): "));
    EXPECT_EQ(nullptr, splash_fb_info()->pMap);
    // A failed start leaves the record as if nothing had been opened.
    EXPECT_EQ(-1, splash_fb_info()->Fd);
    Sim::Board::Instance().Reset();
}

}  // namespace
