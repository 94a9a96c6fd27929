// Many rows of an edge's error term at once where the edge's 32-bit set-up wrapped (edges over
// 2^22 rows tall). Its step then is no rotation on [0, denominator): each row adds the step with
// 32-bit wrap-around and takes away the denominator on a signed comparison, a map of the 32-bit
// circle that is a translation on each of a few arcs. Such a map's powers are translations on few
// arcs too, so the error term jumps by repeated squaring of the one-row map instead of a loop over
// up to 2^28 rows; every result is the one the row-by-row step gives.
#pragma once

#include <cstdint>

namespace swr {

// Steps `error` `rows` times by: next = error + errorStep; if next >= denominator, error = next -
// denominator (a carry), else error = next; all 32-bit wrapping and signed. Returns the number of
// carries modulo 2^32.
uint32_t JumpWrappedErrorTerm(int32_t& error, int32_t errorStep, int32_t denominator, uint32_t rows);

}  // namespace swr
