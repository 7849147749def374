#pragma once
// The page-switch text {"PageId": n}, read without Qt.

namespace FpPageId {
enum class eResult {
    Ok,
    NotJson,    // not parsable (the parser's error is printed)
    NotObject,  // a JSON value, but no object
    NoPageId,   // no non-negative integer "PageId" that fits an int
};
// *pPageId is set only for Ok.
eResult Parse(const char* pJsonText, int* pPageId);
}  // namespace FpPageId
