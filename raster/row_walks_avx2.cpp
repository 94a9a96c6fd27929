// The row walks compiled for AVX2, chosen at run time on processors that have it. Everything the
// walks use but do not define is included first, for the baseline target; only the walks and
// their pixel loops, templates over Avx2Lanes, are compiled for AVX2.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "raster/drawer_support.h"
#include "raster/edge_stepper.h"
#include "raster/fragment.h"
#include "raster/fragment_shaders.h"
#include "raster/pixel_lanes.h"
#include "raster/pixel_run.h"
#include "raster/rasterizer.h"
#include "raster/subdiv_records.h"

#if SWR_HAVE_X86_LANES

SWR_BEGIN_AVX2_CODE
#include "raster/row_walks.h"
SWR_END_AVX2_CODE

namespace swr {

template <class F> RowWalkers<F> Avx2RowWalkers() { return RowWalkersOf<F, Avx2Lanes>(); }

#define SWR_INSTANTIATE_AVX2_WALKS(F) template RowWalkers<F> Avx2RowWalkers<F>();
SWR_FOR_EACH_FRAGMENT_SHADER(SWR_INSTANTIATE_AVX2_WALKS)
#undef SWR_INSTANTIATE_AVX2_WALKS

}  // namespace swr

#endif  // SWR_HAVE_X86_LANES
