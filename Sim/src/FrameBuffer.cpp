// Frame buffers: a file <sim root>/fbN of the panel's geometry, with a
// <sim root>/fbN.json beside it that tells other tools the geometry.
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "BoardImpl.h"

namespace Sim {

// Returns a real descriptor on the backing file, so reads, writes and mappings of the program
// reach that file directly. On failure it returns -1 with errno set and leaves *pDev untouched.
int FbOpen(Board::Impl& B, unsigned Number, int Flags, OpenDevice* pDev) {
    auto It = B.FrameBuffers.find(Number);
    if (It == B.FrameBuffers.end()) {
        errno = ENOENT;
        return -1;
    }
    const FbGeometry& G = It->second;
    std::string Path = Board::Instance().FrameBufferPath(Number);
    // Made (or resized) first, whatever access the program asks for.
    struct stat St;
    // The size must match the geometry exactly. The default 480 by 272 at 16 bits packs 960 bytes
    // a line, so the file is 261120 bytes long.
    if (::stat(Path.c_str(), &St) != 0 || static_cast<size_t>(St.st_size) != G.Bytes()) {
        int Make = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (Make < 0) return -1;
        int Rc = ::ftruncate(Make, static_cast<off_t>(G.Bytes()));
        // Saved at once, since close may change errno before it is reported.
        int Errno = errno;
        ::close(Make);
        if (Rc != 0) {
            errno = Errno;
            return -1;
        }
    }
    // The file exists by now, so O_EXCL with O_CREAT would fail, and O_TRUNC would cut it back to
    // zero length.
    int Fd = ::open(Path.c_str(), Flags & ~(O_TRUNC | O_EXCL | O_CREAT));
    if (Fd < 0) return -1;
    char Text[200];
    std::snprintf(Text, sizeof(Text),
                  "{\"width\": %u, \"height\": %u, \"bpp\": %u, \"line_length\": %u, \"order\": \"%s\"}\n",
                  G.Width, G.Height, G.Bpp, G.LineLength(), G.Bgr ? "bgr" : "rgb");
    WriteWholeFile(Path + ".json", Text);
    pDev->Kind = DevKind::Fb;
    pDev->RealPath = Path;
    pDev->Bus = Number;
    return Fd;
}

int FbIoctl(Board::Impl& B, OpenDevice& D, unsigned long Request, void* pArg) {
    // Looked up by number on each call, so an open descriptor reports the geometry now in force,
    // or ENODEV once the frame buffer is gone.
    auto It = B.FrameBuffers.find(D.Bus);
    if (It == B.FrameBuffers.end()) {
        errno = ENODEV;
        return -1;
    }
    const FbGeometry& G = It->second;
    if (Request != FBIOGET_VSCREENINFO && Request != FBIOGET_FSCREENINFO) {
        errno = EINVAL;  // what fbmem answers for requests it does not know
        return -1;
    }
    if (pArg == nullptr) {
        errno = EFAULT;
        return -1;
    }
    if (Request == FBIOGET_VSCREENINFO) {
        struct fb_var_screeninfo V;
        std::memset(&V, 0, sizeof(V));
        V.xres = V.xres_virtual = G.Width;
        V.yres = V.yres_virtual = G.Height;
        V.bits_per_pixel = G.Bpp;
        if (G.Bpp == 16) {
            // Each triple is offset, length and msb_right. Here red takes bits 11 to 15, so full
            // red is 0xF800; after the swap for Bgr it is 0x001F. At 8 bits the fields stay zero.
            V.red = {11, 5, 0};
            V.green = {5, 6, 0};
            V.blue = {0, 5, 0};
        } else if (G.Bpp >= 24) {
            V.red = {16, 8, 0};
            V.green = {8, 8, 0};
            V.blue = {0, 8, 0};
        }
        if (G.Bgr) std::swap(V.red, V.blue);
        // All ones stands for a physical size that is not known.
        V.height = V.width = static_cast<uint32_t>(-1);
        std::memcpy(pArg, &V, sizeof(V));
        return 0;
    }
    struct fb_fix_screeninfo F;
    std::memset(&F, 0, sizeof(F));
    std::strncpy(F.id, "simfb", sizeof(F.id) - 1);
    F.smem_len = static_cast<uint32_t>(G.Bytes());
    F.type = FB_TYPE_PACKED_PIXELS;
    F.visual = G.Bpp == 8 ? FB_VISUAL_PSEUDOCOLOR : FB_VISUAL_TRUECOLOR;
    // Programs must step from line to line by this value and not by the width, because a panel may
    // pad its lines.
    F.line_length = G.LineLength();
    std::memcpy(pArg, &F, sizeof(F));
    return 0;
}

}  // namespace Sim
