// The first trees over 64 windows at once, in AVX2. Compiled for the baseline like the rest of
// the program: only the functions marked for AVX2 use it, and the detector calls them only on a
// processor that has it.
#include "core/detect/dense_trees.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <bit>

#define PARIVEX_AVX2 __attribute__((target("avx2")))
#define PARIVEX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace parivex::dense {
namespace {

constexpr int kLanes = 64;  // two registers of 32 windows, sharing each node's offsets

// Node K's subtree for the 64 windows at `base`: each byte becomes minus the bits of the path
// from K to a leaf, read from K downwards and K's own decision the lowest (see dense_trees.h).
template <int K>
PARIVEX_AVX2_INLINE void pathFrom(const std::uint8_t* base, const std::int32_t* offsets, __m256i& low,
                                  __m256i& high) {
  constexpr int level = std::bit_width(static_cast<unsigned>(K)) - 1;
  __m256i leftLow, leftHigh, rightLow, rightHigh;
  if constexpr (level < kDepth - 1) {
    pathFrom<2 * K>(base, offsets, leftLow, leftHigh);
    pathFrom<2 * K + 1>(base, offsets, rightLow, rightHigh);
  }
  const std::uint8_t* p = base + offsets[2 * (K - 1)];
  const std::uint8_t* q = base + offsets[2 * K - 1];
  const __m256i qLow = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  const __m256i qHigh = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
  // P <= Q (unsigned) as 0xFF, that is minus one: the step to the right child.
  const __m256i stepLow =
      _mm256_cmpeq_epi8(_mm256_max_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), qLow), qLow);
  const __m256i stepHigh =
      _mm256_cmpeq_epi8(_mm256_max_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), qHigh), qHigh);
  if constexpr (level == kDepth - 1) {
    low = stepLow;
    high = stepHigh;
  } else {
    const __m256i belowLow = _mm256_blendv_epi8(leftLow, rightLow, stepLow);
    const __m256i belowHigh = _mm256_blendv_epi8(leftHigh, rightHigh, stepHigh);
    low = _mm256_add_epi8(_mm256_add_epi8(belowLow, belowLow), stepLow);
    high = _mm256_add_epi8(_mm256_add_epi8(belowHigh, belowHigh), stepHigh);
  }
}

// Adds eight windows' leaves to their sums and returns those whose sum stays above the
// threshold; "not at most" keeps a sum that is not a number, as the scalar test does.
PARIVEX_AVX2_INLINE std::uint64_t addLeaves(__m128i leaf8, const float* leaves, __m256 threshold, float* sums) {
  const __m256i index = _mm256_cvtepu8_epi32(leaf8);
  const __m256 sum = _mm256_add_ps(_mm256_load_ps(sums), _mm256_i32gather_ps(leaves, index, 4));
  _mm256_store_ps(sums, sum);
  return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(sum, threshold, _CMP_NLE_UQ)));
}

PARIVEX_AVX2_INLINE std::uint64_t addLeaves32(__m256i leaf, const float* leaves, __m256 threshold, float* sums) {
  const __m128i low = _mm256_castsi256_si128(leaf);
  const __m128i high = _mm256_extracti128_si256(leaf, 1);
  return addLeaves(low, leaves, threshold, sums) | addLeaves(_mm_srli_si128(low, 8), leaves, threshold, sums + 8) << 8 |
         addLeaves(high, leaves, threshold, sums + 16) << 16 |
         addLeaves(_mm_srli_si128(high, 8), leaves, threshold, sums + 24) << 24;
}

}  // namespace

PARIVEX_AVX2 std::size_t RunAvx2(const Trees& trees, const Grid& grid, Window* out) {
  std::size_t kept = 0;
  alignas(32) float sums[kLanes];
  for (int i = 0; i < grid.Rows; ++i) {
    const int row = grid.FirstRow + i * grid.Step;
    const std::uint8_t* rowBase = grid.Phases + static_cast<std::ptrdiff_t>(row) * grid.PhaseRowStride;
    const std::int32_t rowOffset = row * grid.ImageStride + grid.FirstColumn;
    for (int j = 0; j < grid.Columns; j += kLanes) {
      const std::uint8_t* base = rowBase + j;
      const int lanes = grid.Columns - j;
      std::uint64_t alive = lanes >= kLanes ? ~std::uint64_t{0} : (std::uint64_t{1} << lanes) - 1;
      const __m256 zero = _mm256_setzero_ps();
      for (int s = 0; s < kLanes; s += 8) _mm256_store_ps(sums + s, zero);
      for (int t = 0; t < trees.Count && alive != 0; ++t) {
        __m256i low, high;
        pathFrom<1>(base, trees.Offsets + static_cast<std::ptrdiff_t>(t) * 2 * kNodes, low, high);
        const __m256i none = _mm256_setzero_si256();
        const float* leaves = trees.Leaves + static_cast<std::ptrdiff_t>(t) * kLeaves;
        const __m256 threshold = _mm256_set1_ps(trees.Thresholds[t]);
        alive &= addLeaves32(_mm256_sub_epi8(none, low), leaves, threshold, sums) |
                 addLeaves32(_mm256_sub_epi8(none, high), leaves, threshold, sums + 32) << 32;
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
