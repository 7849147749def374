// simfb2png <sim root> <out.png> [frame-buffer number]: the picture on a
// simulated frame buffer as a PNG.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Sim/SimModels.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: simfb2png <sim root> <out.png> [frame-buffer number]\n");
        return 2;
    }
    unsigned Number = 0;
    if (argc == 4) {
        char* pEnd = nullptr;
        unsigned long Value = std::strtoul(argv[3], &pEnd, 10);
        if (*pEnd != '\0' || Value > 31) {
            std::fprintf(stderr, "simfb2png: bad frame-buffer number %s\n", argv[3]);
            return 2;
        }
        Number = static_cast<unsigned>(Value);
    }
    return Sim::WriteFrameBufferPng(argv[1], Number, argv[2]) ? 1 : 0;
}
