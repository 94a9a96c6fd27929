// Storage of the last message's sender id; 0 until a message is received.
#include "runtime/lib/last_sender.h"

int32_t gLastSenderId = 0;
