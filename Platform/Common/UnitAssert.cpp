/*
 * Reports a failed assertion on both standard streams, with the source path reduced to its stem,
 * and then aborts.
 */
#include "Platform/UnitAssert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// "App/DeviceWidgets/I2cDevice.cpp" -> "I2cDevice"
void FileStem(const char* pPath, char* pOut, size_t OutSize) {
    const char* pBase = std::strrchr(pPath, '/');
    pBase = pBase ? pBase + 1 : pPath;
    // The name ends at its first dot, so "a/b.c.cpp" gives "b"; a long one is cut to OutSize - 1
    // characters to leave room for the NUL.
    size_t Len = std::strcspn(pBase, ".");
    if (Len >= OutSize) Len = OutSize - 1;
    std::memcpy(pOut, pBase, Len);
    pOut[Len] = '\0';
}
}  // namespace

extern "C" void UnitAssertFail(const char* pFile, unsigned Line, const char* pFunction,
                               const char* pExpression) {
    char Stem[64];
    FileStem(pFile ? pFile : "?", Stem, sizeof(Stem));
    std::fflush(stdout);
    std::printf("ASSERT    : %s:%u %s(): %s\n", Stem, Line, pFunction ? pFunction : "?",
                pExpression ? pExpression : "");
    // abort need not flush stdio buffers, so a buffered line could be lost without this.
    std::fflush(stdout);
    std::fprintf(stderr, "ASSERT    : %s:%u %s(): %s\n", Stem, Line, pFunction ? pFunction : "?",
                 pExpression ? pExpression : "");
    std::fflush(stderr);
    std::abort();
}
