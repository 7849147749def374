#include "PageIdText.h"

#include <climits>

#include "FpJsonUtils.h"

namespace FpPageId {

eResult Parse(const char* pJsonText, int* pPageId) {
    json_t* pRoot = JsonConvertStringToObject(pJsonText);
    if (pRoot == nullptr) return eResult::NotJson;
    eResult Result = eResult::NoPageId;
    if (!json_is_object(pRoot)) {
        Result = eResult::NotObject;
    } else {
        json_t* pId = JsonGetObject("PageId", pRoot);
        // A malformed message is dropped: it must not send the screen to page 0.
        if (json_is_integer(pId)) {
            json_int_t Id = json_integer_value(pId);
            if (Id >= 0 && Id <= INT_MAX) {
                *pPageId = static_cast<int>(Id);
                Result = eResult::Ok;
            }
        }
    }
    json_decref(pRoot);
    return Result;
}

}  // namespace FpPageId
