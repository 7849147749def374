/*
 * Maps the outcome of parsing a page text to a page-switch signal, an error print or both. Text
 * that is not JSON, or a negative outcome, switches nothing.
 */
#include "JsonParsePageInfo.h"

#include <cstdio>

#include "PageIdText.h"
#include "ZmqQtListenerBase.h"

cJsonParsePageInfo::cJsonParsePageInfo(QObject* pParent) : QObject(pParent) {}

void cJsonParsePageInfo::ParsePageInfo(const char* pJsonText) {
    int PageId = 0;
    switch (FpPageId::Parse(pJsonText, &PageId)) {
        case FpPageId::eResult::Ok:
            emit sigSwitchPageModule(PageId);
            return;
        case FpPageId::eResult::NotJson:
            std::printf(ZQT_ERROR "Page Info is not a JSON Object\n");
            std::printf(ZQT_ERROR "Page Info object is null.\n");
            return;
        case FpPageId::eResult::NotObject:
            std::printf(ZQT_ERROR "Page Info is not a JSON Object\n");
            // JSON that is not an object still switches, using the PageId left after Parse, which
            // starts at 0.
            emit sigSwitchPageModule(PageId);
            return;
        case FpPageId::eResult::Negative:
            std::printf(ZQT_ERROR "Page ID not found.\n");
            return;
    }
}
