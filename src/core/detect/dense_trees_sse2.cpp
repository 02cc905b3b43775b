// The first trees over 32 windows at once, in SSE2, which every x86-64 processor has.
#include "core/detect/dense_trees.h"

#if defined(__x86_64__)

#include <emmintrin.h>

#include <bit>

#define PARIVEX_INLINE __attribute__((always_inline)) inline

namespace parivex::dense {
namespace {

constexpr int kLanes = 32;  // two registers of 16 windows, sharing each node's offsets

// Node K's subtree for the 32 windows at `base`: each byte becomes minus the left turns of the
// path from K to a leaf, K's own the lowest bit (see dense_trees.h).
template <int K>
PARIVEX_INLINE void pathFrom(const std::uint8_t* base, const std::int32_t* offsets, __m128i& low, __m128i& high) {
  constexpr int level = std::bit_width(static_cast<unsigned>(K)) - 1;
  __m128i leftLow, leftHigh, rightLow, rightHigh;
  if constexpr (level < kDepth - 1) {
    pathFrom<2 * K>(base, offsets, leftLow, leftHigh);
    pathFrom<2 * K + 1>(base, offsets, rightLow, rightHigh);
  }
  const std::uint8_t* p = base + offsets[2 * (K - 1)];
  const std::uint8_t* q = base + offsets[2 * K - 1];
  // P > Q as minus one: the step to the left child (the split frame's bytes compare signed).
  const __m128i stepLow = _mm_cmpgt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)));
  const __m128i stepHigh = _mm_cmpgt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)));
  if constexpr (level == kDepth - 1) {
    low = stepLow;
    high = stepHigh;
  } else {
    // No byte blend before SSE4.1: the left path where the step is taken, else the right.
    const __m128i belowLow = _mm_or_si128(_mm_and_si128(stepLow, leftLow), _mm_andnot_si128(stepLow, rightLow));
    const __m128i belowHigh = _mm_or_si128(_mm_and_si128(stepHigh, leftHigh), _mm_andnot_si128(stepHigh, rightHigh));
    low = _mm_add_epi8(_mm_add_epi8(belowLow, belowLow), stepLow);
    high = _mm_add_epi8(_mm_add_epi8(belowHigh, belowHigh), stepHigh);
  }
}

}  // namespace

std::size_t RunSse2(const Trees& trees, const Grid& grid, Window* out) {
  std::size_t kept = 0;
  alignas(16) float sums[kLanes];
  alignas(16) std::uint8_t leaf[kLanes];
  for (int i = 0; i < grid.Rows; ++i) {
    const int row = grid.FirstRow + i * grid.Step;
    const std::uint8_t* rowBase = grid.Phases + static_cast<std::ptrdiff_t>(row) * grid.PhaseRowStride;
    const std::int32_t rowOffset = row * grid.ImageStride + grid.FirstColumn;
    for (int j = 0; j < grid.Columns; j += kLanes) {
      const std::uint8_t* base = rowBase + j;
      const int lanes = grid.Columns - j;
      std::uint32_t alive = lanes >= kLanes ? ~0u : (1u << lanes) - 1;
      for (float& s : sums) s = 0.0f;
      for (int t = 0; t < trees.Count && alive != 0; ++t) {
        __m128i low, high;
        pathFrom<1>(base, trees.Offsets + static_cast<std::ptrdiff_t>(t) * 2 * kNodes, low, high);
        const __m128i none = _mm_setzero_si128();
        _mm_store_si128(reinterpret_cast<__m128i*>(leaf), _mm_sub_epi8(none, low));
        _mm_store_si128(reinterpret_cast<__m128i*>(leaf + 16), _mm_sub_epi8(none, high));
        // No gather before AVX2: the sums are added one window at a time, in float32 as in the
        // scalar scan, and compared four at a time.
        const float* leaves = trees.Leaves + static_cast<std::ptrdiff_t>(t) * kLeaves;
        for (int lane = 0; lane < kLanes; ++lane) sums[lane] += leaves[leaf[lane]];
        const __m128 threshold = _mm_set1_ps(trees.Thresholds[t]);
        std::uint32_t above = 0;
        for (int g = 0; g < kLanes / 4; ++g) {
          above |= static_cast<std::uint32_t>(_mm_movemask_ps(_mm_cmpnle_ps(_mm_load_ps(sums + 4 * g), threshold)))
                   << (4 * g);
        }
        alive &= above;
      }
      for (; alive != 0; alive &= alive - 1) {
        const int lane = std::countr_zero(alive);
        out[kept++] = {rowOffset + (j + lane) * grid.Step, sums[lane]};
      }
    }
  }
  return kept;
}

}  // namespace parivex::dense

#endif
