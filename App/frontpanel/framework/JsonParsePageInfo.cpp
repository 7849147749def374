#include "JsonParsePageInfo.h"

#include <climits>
#include <cstdio>

#include "FpJsonUtils.h"
#include "ZmqQtListenerBase.h"

cJsonParsePageInfo::cJsonParsePageInfo(QObject* pParent) : QObject(pParent) {}

void cJsonParsePageInfo::ParsePageInfo(const char* pJsonText) {
    json_t* pRoot = JsonConvertStringToObject(pJsonText);
    if (pRoot == nullptr) {
        std::printf(ZQT_ERROR "Page Info is not a JSON Object\n");
        std::printf(ZQT_ERROR "Page Info object is null.\n");
        return;
    }
    // A malformed message is dropped: it must not send the screen to page 0.
    if (!json_is_object(pRoot)) {
        std::printf(ZQT_ERROR "Page Info is not a JSON Object\n");
        json_decref(pRoot);
        return;
    }
    json_t* pId = JsonGetObject("PageId", pRoot);
    json_int_t Id = json_is_integer(pId) ? json_integer_value(pId) : -1;
    if (Id < 0 || Id > INT_MAX) {
        std::printf(ZQT_ERROR "Page ID not found.\n");
        json_decref(pRoot);
        return;
    }
    emit sigSwitchPageModule(static_cast<int>(Id));
    json_decref(pRoot);
}
