#pragma once
// Assertions that end the process. They stay on in every build (NDEBUG does not
// touch them) and name the source file without its extension, the line and the
// function, so a field log points straight at the fault.

#ifdef __cplusplus
extern "C" {
#endif

// Prints "ASSERT    : <file>:<line> <function>(): <expression>" on standard
// output and standard error, flushes both and aborts.
[[noreturn]] void UnitAssertFail(const char* pFile, unsigned Line, const char* pFunction,
                                 const char* pExpression);

#ifdef __cplusplus
}
#endif

#define UNIT_ASSERT(expr)                                                 \
    do {                                                                  \
        if (!(expr)) UnitAssertFail(__FILE__, __LINE__, __func__, #expr); \
    } while (0)
