// The row walks compiled for the baseline target: the scalar pixel loops everywhere, and the
// SSE2 ones on x86-64.
#include "raster/row_walks.h"

namespace swr {

template <class F> RowWalkers<F> ScalarRowWalkers() { return RowWalkersOf<F, ScalarLanes>(); }

#define SWR_INSTANTIATE_SCALAR_WALKS(F) template RowWalkers<F> ScalarRowWalkers<F>();
SWR_FOR_EACH_FRAGMENT_SHADER(SWR_INSTANTIATE_SCALAR_WALKS)
#undef SWR_INSTANTIATE_SCALAR_WALKS

#if SWR_HAVE_X86_LANES
template <class F> RowWalkers<F> Sse2RowWalkers() { return RowWalkersOf<F, Sse2Lanes>(); }

#define SWR_INSTANTIATE_SSE2_WALKS(F) template RowWalkers<F> Sse2RowWalkers<F>();
SWR_FOR_EACH_FRAGMENT_SHADER(SWR_INSTANTIATE_SSE2_WALKS)
#undef SWR_INSTANTIATE_SSE2_WALKS
#endif

}  // namespace swr
