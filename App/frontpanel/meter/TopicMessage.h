#pragma once
// The two-frame form of the panel's JSON topics: pops topic and text and hands
// both on, or reports a message that lacks either.

#include <functional>

typedef struct _zmsg_t zmsg_t;

void HandleTopicMessage(zmsg_t* pMessage, const std::function<void(const char*, const char*)>& Handle);
