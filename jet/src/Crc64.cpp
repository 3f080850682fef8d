#include "Crc64.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "Bytes.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TARVEX_CRC_FOLDING 1
#include <immintrin.h>
#endif

namespace jet {
namespace crc64 {
namespace {

constexpr std::uint64_t kPolynomial = 0xc96c5795d7870f42ull;

// Table k advances a byte's remainder through k more zero bytes, so that the
// checksum takes eight bytes a step.
using Tables = std::array<std::array<std::uint64_t, 256>, 8>;

const Tables& TheTables() {
  static const Tables tables = [] {
    Tables t{};
    for (std::size_t i = 0; i < 256; ++i) {
      std::uint64_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1u) != 0 ? (c >> 1) ^ kPolynomial : c >> 1;
      t[0][i] = c;
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
      for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xffu];
    }
    return t;
  }();
  return tables;
}

#ifdef TARVEX_CRC_FOLDING
// Sixteen bytes A followed, d bits later, by sixteen bytes B leave the same
// remainder as B xor (A's first eight bytes times x^(d+63) mod P) xor (its
// last eight times x^(d-1) mod P): constants bit-reflected, as the register
// is; the products are one bit short of 128, which the exponents make up for.
struct FoldConstants {
  std::uint64_t first_half;
  std::uint64_t second_half;
};
constexpr FoldConstants kFold128{0xe05dd497ca393ae4ull, 0xdabe95afc7875f40ull};
constexpr FoldConstants kFold256{0x60095b008a9efa44ull, 0x3be653a30fe1af51ull};
constexpr FoldConstants kFold384{0xb5ea1af9c013aca4ull, 0x69a35d91c3730254ull};
constexpr FoldConstants kFold512{0x6ae3efbb9dd441f3ull, 0x081f6054a7842df4ull};

__attribute__((target("pclmul,sse2"))) __m128i Constants(FoldConstants k) {
  return _mm_set_epi64x(static_cast<long long>(k.second_half), static_cast<long long>(k.first_half));
}

__attribute__((target("pclmul,sse2"))) __m128i Fold(__m128i a, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four lanes of sixteen bytes each go 64 bytes a step, so that the
// multiplications of one step do not wait for each other; at the end the
// lanes fold into one, and the tables take its sixteen bytes.
__attribute__((target("pclmul,sse2"))) std::uint64_t FoldRuns(std::uint64_t reg, const std::uint8_t* p,
                                                               std::size_t runs) {
  __m128i lane[4] = {_mm_xor_si128(Load(p), _mm_set_epi64x(0, static_cast<long long>(reg))), Load(p + 16),
                     Load(p + 32), Load(p + 48)};
  const __m128i k512 = Constants(kFold512);
  for (std::size_t i = 1; i < runs; ++i) {
    const std::uint8_t* run = p + 64 * i;
    for (int l = 0; l < 4; ++l) lane[l] = _mm_xor_si128(Fold(lane[l], k512), Load(run + 16 * l));
  }
  const __m128i one = _mm_xor_si128(_mm_xor_si128(Fold(lane[0], Constants(kFold384)), Fold(lane[1], Constants(kFold256))),
                                    _mm_xor_si128(Fold(lane[2], Constants(kFold128)), lane[3]));
  std::uint8_t rest[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), one);
  return ByTables(0, rest);
}
#endif

}  // namespace

std::uint64_t ByTables(std::uint64_t reg, std::span<const std::uint8_t> bytes) {
  const Tables& t = TheTables();
  std::uint64_t c = reg;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    c ^= GetU64(bytes.data() + i);
    c = t[7][c & 0xffu] ^ t[6][(c >> 8) & 0xffu] ^ t[5][(c >> 16) & 0xffu] ^ t[4][(c >> 24) & 0xffu] ^
        t[3][(c >> 32) & 0xffu] ^ t[2][(c >> 40) & 0xffu] ^ t[1][(c >> 48) & 0xffu] ^
        t[0][static_cast<std::size_t>(c >> 56)];
  }
  for (; i < bytes.size(); ++i) c = t[0][(c ^ bytes[i]) & 0xffu] ^ (c >> 8);
  return c;
}

bool CanFold() {
#ifdef TARVEX_CRC_FOLDING
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return can;
#else
  return false;
#endif
}

std::uint64_t Folded(std::uint64_t reg, std::span<const std::uint8_t> bytes) {
#ifdef TARVEX_CRC_FOLDING
  // Folding pays from a few runs of 64 bytes on; the rest go by the tables.
  const std::size_t runs = bytes.size() / 64;
  if (CanFold() && runs >= 2) {
    reg = FoldRuns(reg, bytes.data(), runs);
    return ByTables(reg, bytes.subspan(runs * 64));
  }
#endif
  return ByTables(reg, bytes);
}

}  // namespace crc64

void Crc64::Update(std::span<const std::uint8_t> bytes) { state_ = crc64::Folded(state_, bytes); }

}  // namespace jet
