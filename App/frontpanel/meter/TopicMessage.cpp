/*
 * Splits a message into topic and text and calls the handler with both. The strings are copies
 * freed after the call, so a handler must copy what it keeps; the message itself stays the
 * caller's.
 */
#include "TopicMessage.h"

#include <Platform/OutsideText.h>
#include <czmq.h>

#include <cstdio>
#include <cstring>

#include "ZmqQtListenerBase.h"

void HandleTopicMessage(zmsg_t* pMessage, const std::function<void(const char*, const char*)>& Handle) {
    if (pMessage == nullptr) return;
    // A topic is plain text: a frame with a NUL inside must not pass for the
    // part before it.
    zframe_t* pTopicFrame = zmsg_first(pMessage);
    // zmsg_first leaves the frame in place, so a dropped message is still whole. An empty frame
    // passes this test.
    if (pTopicFrame != nullptr && memchr(zframe_data(pTopicFrame), 0, zframe_size(pTopicFrame)) != nullptr) {
        printf(ZQT_ERROR "Topic %s with a NUL inside dropped.\n",
               OutsideText::QuoteBytes(reinterpret_cast<const char*>(zframe_data(pTopicFrame)),
                                       zframe_size(pTopicFrame))
                   .c_str());
        return;
    }
    char* pTopic = zmsg_popstr(pMessage);
    char* pText = zmsg_popstr(pMessage);
    if (pTopic != nullptr && pText != nullptr) {
        Handle(pTopic, pText);
    } else {
        printf(ZQT_ERROR "Metadata message returned null elements.\n");
    }
    zstr_free(&pText);
    zstr_free(&pTopic);
}
