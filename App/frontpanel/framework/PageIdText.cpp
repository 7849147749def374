/*
 * Extracts a page number from JSON text.
 */
#include "PageIdText.h"

#include "FpJsonUtils.h"

namespace FpPageId {

eResult Parse(const char* pJsonText, int* pPageId) {
    json_t* pRoot = JsonConvertStringToObject(pJsonText);
    if (pRoot == nullptr) return eResult::NotJson;
    const bool IsObject = json_is_object(pRoot);
    const int64_t Id = JsonGetInt("PageId", pRoot);
    // IsObject and Id are read beforehand, since dropping the reference may free the tree.
    json_decref(pRoot);
    if (Id < 0) return eResult::Negative;
    *pPageId = static_cast<int>(Id);
    return IsObject ? eResult::Ok : eResult::NotObject;
}

}  // namespace FpPageId
