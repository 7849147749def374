/*
 * Checks two things the simulator leaves in files: the JSON file of named state values, and the
 * frame buffers with the PNG pictures made from them. The state tests watch the file's inode to
 * tell a rewrite from a skipped one. The frame-buffer tests open the device through Platform, draw
 * into a shared mapping using the reported geometry, have the simulator write a PNG and decode it
 * again to compare single pixels. DecodePng is a small independent reader, so the encoder is not
 * checked against itself.
 */
#include <linux/fb.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "Sim/SimModels.h"
#include "SimTestSupport.h"

namespace {

// Reads the file in binary, unchanged; one that cannot be opened gives an empty string.
std::string FileText(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

class StateTest : public SimTest {
protected:
    // Values and the writing switch belong to Sim::State, not to the fixture, and one test turns
    // writing off, so both are put back before each test.
    void SetUp() override {
        SimTest::SetUp();
        Sim::State::Clear();
        Sim::State::WriteFiles(true);
    }
    // Gives 0 when there is no file. A rewrite puts a new file in place by rename, so a changed
    // number means the file was written.
    ino_t Inode() {
        struct stat St;
        return ::stat(Sim::State::Path().c_str(), &St) == 0 ? St.st_ino : 0;
    }
};

TEST_F(StateTest, FileIsRewrittenOnlyWhenAValueChanges) {
    // The test holds its own reference to this array, because it is compared and set again after
    // the first Set, and releases it at the end.
    json_t* pMutes = json_pack("[b,b]", 1, 0);
    Sim::State::Set("mutes", pMutes);
    // The result is false when the text was taken and true when it does not parse, as the broken
    // text further down shows.
    ASSERT_FALSE(Sim::State::SetJsonText("volume", "-20"));
    json_t* pFile = json_load_file(Sim::State::Path().c_str(), 0, nullptr);
    ASSERT_NE(nullptr, pFile);
    EXPECT_TRUE(json_equal(pMutes, json_object_get(pFile, "mutes")));
    EXPECT_EQ(-20, json_integer_value(json_object_get(pFile, "volume")));
    json_decref(pFile);

    // The same value again: the file (its inode, after rename) stays.
    ino_t Before = Inode();
    Sim::State::Set("mutes", pMutes);
    EXPECT_EQ(Before, Inode());
    ASSERT_FALSE(Sim::State::SetJsonText("volume", "-19"));
    EXPECT_NE(Before, Inode());
    EXPECT_TRUE(Sim::State::SetJsonText("volume", "{broken"));
    // A null value removes the key from the file.
    Sim::State::Set("mutes", nullptr);
    EXPECT_EQ(std::string::npos, FileText(Sim::State::Path()).find("mutes"));
    json_decref(pMutes);
    // Named after this program.
    EXPECT_NE(std::string::npos, Sim::State::Path().find("/state/sim_tests.json"));
}

TEST_F(StateTest, WithoutFilesValuesStayInMemoryUntilWritingResumes) {
    ASSERT_FALSE(Sim::State::SetJsonText("volume", "-20"));
    ino_t Before = Inode();
    ASSERT_NE(0u, Before);
    Sim::State::WriteFiles(false);
    ASSERT_FALSE(Sim::State::SetJsonText("volume", "-30"));
    ASSERT_FALSE(Sim::State::SetJsonText("balance", "3"));
    EXPECT_EQ(Before, Inode());
    EXPECT_EQ(std::string::npos, FileText(Sim::State::Path()).find("balance"));
    Sim::State::WriteFiles(true);
    // The same volume again changes nothing; the next change writes all that was kept.
    ASSERT_FALSE(Sim::State::SetJsonText("volume", "-30"));
    // The comparison is with the value in memory, already -30, and not with the file, which still
    // says -20. So turning writing on again does not by itself bring the file up to date.
    EXPECT_EQ(Before, Inode());
    ASSERT_FALSE(Sim::State::SetJsonText("mute", "true"));
    json_t* pFile = json_load_file(Sim::State::Path().c_str(), 0, nullptr);
    ASSERT_NE(nullptr, pFile);
    EXPECT_EQ(-30, json_integer_value(json_object_get(pFile, "volume")));
    EXPECT_EQ(3, json_integer_value(json_object_get(pFile, "balance")));
    json_decref(pFile);
}

// Reads the RGB pixels back out of a PNG written by the encoder.
bool DecodePng(const std::string& Png, unsigned* pWidth, unsigned* pHeight, std::vector<uint8_t>* pRgb) {
    // The length is given explicitly so that exactly the 8 signature bytes are compared; a shorter
    // string simply fails to match.
    if (Png.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) return false;
    std::string Idat;
    size_t Pos = 8;
    // PNG numbers are big-endian. Each char is made unsigned first, or a byte of 0x80 and above
    // would spread its sign over the higher bits.
    auto U32 = [&Png](size_t At) {
        return static_cast<uint32_t>(
            static_cast<uint8_t>(Png[At]) << 24 | static_cast<uint8_t>(Png[At + 1]) << 16 |
            static_cast<uint8_t>(Png[At + 2]) << 8 | static_cast<uint8_t>(Png[At + 3]));
    };
    // A chunk is length, type, data and CRC, so even one without data takes 4 + 4 + 4 = 12 bytes.
    while (Pos + 12 <= Png.size()) {
        uint32_t Len = U32(Pos);
        std::string Type = Png.substr(Pos + 4, 4);
        // The CRC covers the type and the data but not the length field, hence the start at Pos +
        // 4 and the count of Len + 4.
        uint32_t Crc =
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(Png.data() + Pos + 4), Len + 4));
        if (Crc != U32(Pos + 8 + Len)) return false;
        if (Type == "IHDR") {
            *pWidth = U32(Pos + 8);
            *pHeight = U32(Pos + 12);
        }
        // The compressed stream may be split over several IDAT chunks and can only be unpacked
        // once they are joined.
        if (Type == "IDAT") Idat += Png.substr(Pos + 8, Len);
        Pos += 12 + Len;
    }
    // Each row has one filter byte ahead of its RGB bytes: 480 x 272 gives 1441 x 272 = 391952
    // bytes. uncompress takes Size as the room available and sets it to the length produced.
    uLongf Size = (*pWidth * 3 + 1) * *pHeight;
    std::vector<uint8_t> Raw(Size);
    if (uncompress(Raw.data(), &Size, reinterpret_cast<const Bytef*>(Idat.data()), Idat.size()) != Z_OK)
        return false;
    // The filter byte is dropped without being applied, so the pixels come out right for rows
    // stored with filter type 0.
    pRgb->clear();
    for (unsigned y = 0; y < *pHeight; ++y)
        pRgb->insert(pRgb->end(), Raw.begin() + y * (*pWidth * 3 + 1) + 1,
                     Raw.begin() + (y + 1) * (*pWidth * 3 + 1));
    return true;
}

using FrameBufferTest = SimTest;

TEST_F(FrameBufferTest, PanelGeometryMappingAndPicture) {
    int Fd = Platform::Open("/dev/fb0", O_RDWR);
    ASSERT_GE(Fd, 0);
    struct fb_var_screeninfo V;
    struct fb_fix_screeninfo F;
    ASSERT_EQ(0, Platform::Ioctl(Fd, FBIOGET_VSCREENINFO, &V));
    ASSERT_EQ(0, Platform::Ioctl(Fd, FBIOGET_FSCREENINFO, &F));
    EXPECT_EQ(480u, V.xres);
    EXPECT_EQ(272u, V.yres_virtual);
    EXPECT_EQ(16u, V.bits_per_pixel);
    EXPECT_EQ(960u, F.line_length);
    size_t Bytes = static_cast<size_t>(V.yres_virtual) * F.line_length;
    // The mapping has to be shared: the PNG writer is given only the root and the buffer number,
    // so it cannot see pixels kept in a private copy.
    void* pMap = Platform::Mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
    ASSERT_NE(MAP_FAILED, pMap);
    auto* pPixels = static_cast<uint16_t*>(pMap);
    pPixels[0] = 0xF800;                // red at (0, 0)
    // Index 271 * 480 + 479 = 130559, the last of the 130560 pixels.
    pPixels[271 * 480 + 479] = 0x001F;  // blue at the bottom right
    pPixels[10 * 480 + 20] = 0xFFFF;    // white at (20, 10)
    EXPECT_EQ(0, Platform::Munmap(pMap, Bytes));
    EXPECT_EQ(0, Platform::Close(Fd));

    std::string PngPath = Board().SimRoot() + "/shot.png";
    ASSERT_FALSE(Sim::WriteFrameBufferPng(Board().SimRoot(), 0, PngPath));
    unsigned W = 0, H = 0;
    std::vector<uint8_t> Rgb;
    ASSERT_TRUE(DecodePng(FileText(PngPath), &W, &H, &Rgb));
    ASSERT_EQ(480u, W);
    ASSERT_EQ(272u, H);
    auto Pixel = [&](unsigned x, unsigned y) {
        const uint8_t* p = &Rgb[(y * W + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    // A full 5-bit field must widen to 255; shifting 31 left by 3 would give only 248.
    EXPECT_EQ((std::vector<int>{255, 0, 0}), Pixel(0, 0));
    EXPECT_EQ((std::vector<int>{0, 0, 255}), Pixel(479, 271));
    EXPECT_EQ((std::vector<int>{255, 255, 255}), Pixel(20, 10));
    EXPECT_EQ((std::vector<int>{0, 0, 0}), Pixel(1, 0));
}

TEST_F(FrameBufferTest, ReadOnlyOpenStillMakesTheBuffer) {
    int Fd = Platform::Open("/dev/fb0", O_RDONLY);
    ASSERT_GE(Fd, 0);
    struct stat St;
    ASSERT_EQ(0, ::fstat(Fd, &St));
    // The buffer has its full size of 261120 bytes although this open could not write to it.
    EXPECT_EQ(480 * 272 * 2, St.st_size);
    Platform::Close(Fd);
}

TEST_F(FrameBufferTest, OtherGeometryAndMissingBuffer) {
    Board().SetFrameBuffer(1, 320, 240, 32);
    int Fd = Platform::Open("/dev/fb1", O_RDWR);
    ASSERT_GE(Fd, 0);
    struct fb_fix_screeninfo F;
    ASSERT_EQ(0, Platform::Ioctl(Fd, FBIOGET_FSCREENINFO, &F));
    // 320 pixels of 4 bytes each, with no padding unless a format asks for it.
    EXPECT_EQ(1280u, F.line_length);
    EXPECT_EQ(320u * 240u * 4u, F.smem_len);
    // Not a frame-buffer request.
    EXPECT_EQ(-1, Platform::Ioctl(Fd, 0x4680, nullptr));
    Platform::Close(Fd);
    errno = 0;
    EXPECT_EQ(-1, Platform::Open("/dev/fb2", O_RDWR));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_TRUE(Sim::WriteFrameBufferPng(Board().SimRoot(), 2, Board().SimRoot() + "/x.png"));
}

// A pixel written with the offsets the panel reports comes out in its own
// colour, whatever the order and depth, and padded lines keep their stride.
TEST_F(FrameBufferTest, PixelOrderAndPaddedLinesReachThePicture) {
    struct Case {
        unsigned Bpp;
        bool Bgr;
    };
    for (const Case& C : {Case{16, false}, Case{16, true}, Case{24, true}, Case{32, false}, Case{32, true}}) {
        SCOPED_TRACE("bpp " + std::to_string(C.Bpp) + (C.Bgr ? " bgr" : " rgb"));
        const unsigned Bytes = C.Bpp / 8;
        // 16 bytes more than the pixels need: 32, 40 or 48 bytes for 16, 24 or 32 bits. A reader
        // that worked out the stride from the width would land in the wrong row.
        const unsigned Line = 8 * Bytes + 16;  // padded
        Board().SetFrameBuffer(1, 8, 4, C.Bpp);
        Board().SetFrameBufferFormat(1, C.Bgr, Line);
        ::unlink(Board().FrameBufferPath(1).c_str());
        // Size and format are set and the previous case's file is gone before the open, so nothing
        // of the old layout carries over.
        int Fd = Platform::Open("/dev/fb1", O_RDWR);
        ASSERT_GE(Fd, 0);
        struct fb_var_screeninfo V;
        struct fb_fix_screeninfo F;
        ASSERT_EQ(0, Platform::Ioctl(Fd, FBIOGET_VSCREENINFO, &V));
        ASSERT_EQ(0, Platform::Ioctl(Fd, FBIOGET_FSCREENINFO, &F));
        EXPECT_EQ(Line, F.line_length);
        // In RGB order red sits on top, above 5 + 6 bits at depth 16 and above 8 + 8 otherwise;
        // BGR swaps it with blue at bit 0.
        EXPECT_EQ(C.Bgr ? 0u : (C.Bpp == 16 ? 11u : 16u), V.red.offset);
        EXPECT_EQ(C.Bgr ? (C.Bpp == 16 ? 11u : 16u) : 0u, V.blue.offset);
        void* pMap = Platform::Mmap(nullptr, Line * 4, PROT_READ | PROT_WRITE, MAP_SHARED, Fd, 0);
        ASSERT_NE(MAP_FAILED, pMap);
        auto* pBytes = static_cast<uint8_t*>(pMap);
        // Full red at (3, 2), built from the reported field of red.
        uint32_t Red = ((1u << V.red.length) - 1) << V.red.offset;
        // Low byte first: at 16 bits RGB, red is 0xF800, so 0x00 goes to byte 2 * 32 + 3 * 2 = 70
        // and 0xF8 to byte 71.
        for (unsigned i = 0; i < Bytes; ++i)
            pBytes[2 * Line + 3 * Bytes + i] = static_cast<uint8_t>(Red >> (8 * i));
        Platform::Munmap(pMap, Line * 4);
        Platform::Close(Fd);
        std::string PngPath = Board().SimRoot() + "/order.png";
        ASSERT_FALSE(Sim::WriteFrameBufferPng(Board().SimRoot(), 1, PngPath));
        unsigned W = 0, H = 0;
        std::vector<uint8_t> Rgb;
        ASSERT_TRUE(DecodePng(FileText(PngPath), &W, &H, &Rgb));
        ASSERT_EQ(8u, W);
        const uint8_t* p = &Rgb[(2 * W + 3) * 3];
        EXPECT_EQ((std::vector<int>{255, 0, 0}), (std::vector<int>{p[0], p[1], p[2]}));
        // The right-hand neighbour must stay black, which catches a pixel size that is read too
        // wide or too narrow.
        const uint8_t* q = &Rgb[(2 * W + 4) * 3];
        EXPECT_EQ((std::vector<int>{0, 0, 0}), (std::vector<int>{q[0], q[1], q[2]}));
    }
}

}  // namespace
