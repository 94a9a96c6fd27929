// The sender id of the last message taken from a local player's message queue. The
// networking layer sets it when it hands out a received message; number texts read it.
#pragma once

#include <cstdint>

extern int32_t gLastSenderId;
