// The first trees over 32 or 64 windows at once, in AVX2. Compiled for the baseline like the
// rest of the program: only the functions marked for AVX2 use it, and the detector calls them
// only on a processor that has it.
#include "core/detect/dense_trees.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <bit>

#define PARIVEX_AVX2 __attribute__((target("avx2")))
#define PARIVEX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace parivex::dense {
namespace {

// Node K's subtree for the 32·R windows at `base`, R registers of 32 sharing each node's
// offsets: each byte becomes minus the left turns of the path from K to a leaf, K's own the
// lowest bit (see dense_trees.h).
template <int K, int R>
PARIVEX_AVX2_INLINE void pathFrom(const std::uint8_t* base, const std::int32_t* offsets, __m256i (&path)[R]) {
  constexpr int level = std::bit_width(static_cast<unsigned>(K)) - 1;
  __m256i left[R], right[R];
  if constexpr (level < kDepth - 1) {
    pathFrom<2 * K, R>(base, offsets, left);
    pathFrom<2 * K + 1, R>(base, offsets, right);
  }
  const std::uint8_t* p = base + offsets[2 * (K - 1)];
  const std::uint8_t* q = base + offsets[2 * K - 1];
  for (int r = 0; r < R; ++r) {
    const __m256i qr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32 * r));
    const __m256i pr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * r));
    // P > Q as minus one: the step to the left child (the split frame's bytes compare signed).
    const __m256i step = _mm256_cmpgt_epi8(pr, qr);
    if constexpr (level == kDepth - 1) {
      path[r] = step;
    } else {
      const __m256i below = _mm256_blendv_epi8(right[r], left[r], step);
      path[r] = _mm256_add_epi8(_mm256_add_epi8(below, below), step);
    }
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

// The same for 32 windows, from the register their paths end in.
PARIVEX_AVX2_INLINE std::uint64_t addLeaves32(__m256i path, const float* leaves, __m256 threshold, float* sums) {
  const __m256i leaf = _mm256_sub_epi8(_mm256_setzero_si256(), path);
  const __m128i low = _mm256_castsi256_si128(leaf);
  const __m128i high = _mm256_extracti128_si256(leaf, 1);
  return addLeaves(low, leaves, threshold, sums) | addLeaves(_mm_srli_si128(low, 8), leaves, threshold, sums + 8) << 8 |
         addLeaves(high, leaves, threshold, sums + 16) << 16 |
         addLeaves(_mm_srli_si128(high, 8), leaves, threshold, sums + 24) << 24;
}

// The trees over the 32·R windows at `base`, of which the first `lanes` are real; returns
// those that pass every tree, their sums in `sums`.
template <int R>
PARIVEX_AVX2_INLINE std::uint64_t runRun(const Trees& trees, const std::uint8_t* base, int lanes, float* sums) {
  std::uint64_t alive = lanes >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lanes) - 1;
  for (int s = 0; s < 32 * R; s += 8) _mm256_store_ps(sums + s, _mm256_setzero_ps());
  for (int t = 0; t < trees.Count && alive != 0; ++t) {
    __m256i path[R];
    pathFrom<1, R>(base, trees.Offsets + static_cast<std::ptrdiff_t>(t) * 2 * kNodes, path);
    const float* leaves = trees.Leaves + static_cast<std::ptrdiff_t>(t) * kLeaves;
    const __m256 threshold = _mm256_set1_ps(trees.Thresholds[t]);
    std::uint64_t above = 0;
    for (int r = 0; r < R; ++r) above |= addLeaves32(path[r], leaves, threshold, sums + 32 * r) << (32 * r);
    alive &= above;
  }
  return alive;
}

}  // namespace

PARIVEX_AVX2 std::size_t RunAvx2(const Trees& trees, const Grid& grid, Window* out) {
  std::size_t kept = 0;
  alignas(32) float sums[64];
  for (int i = 0; i < grid.Rows; ++i) {
    const int row = grid.FirstRow + i * grid.Step;
    const std::uint8_t* rowBase = grid.Phases + static_cast<std::ptrdiff_t>(row) * grid.PhaseRowStride;
    const std::int32_t rowOffset = row * grid.ImageStride + grid.FirstColumn;
    for (int j = 0; j < grid.Columns;) {
      // Runs of 64 windows share each node's offsets; a row's last 32 or fewer run alone.
      const int lanes = grid.Columns - j;
      std::uint64_t alive = lanes > 32 ? runRun<2>(trees, rowBase + j, lanes, sums)
                                       : runRun<1>(trees, rowBase + j, lanes, sums);
      for (; alive != 0; alive &= alive - 1) {
        const int lane = std::countr_zero(alive);
        out[kept++] = {rowOffset + (j + lane) * grid.Step, sums[lane]};
      }
      j += lanes > 32 ? 64 : 32;
    }
  }
  return kept;
}

}  // namespace parivex::dense

#endif
