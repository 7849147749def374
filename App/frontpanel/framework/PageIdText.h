#pragma once
// The page-switch text {"PageId": n}, read without Qt.

namespace FpPageId {
enum class eResult {
    Ok,
    NotJson,    // not parsable (the parser's error is printed)
    NotObject,  // a JSON value, but no object: it has no members, so page 0
    Negative,   // "PageId" below 0
};
// *pPageId is set for Ok and NotObject. A missing "PageId", or one that is no
// integer, reads as 0; a large one as its low 32 bits, sign-extended.
eResult Parse(const char* pJsonText, int* pPageId);
}  // namespace FpPageId
