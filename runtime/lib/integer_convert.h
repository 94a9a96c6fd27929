// The wrap-around and conversion helpers live in platform/host/, below every layer that uses
// them; this name only forwards there.
#pragma once

#include "platform/host/integer_convert.h"
