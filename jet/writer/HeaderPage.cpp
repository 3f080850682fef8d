/*
 * Builds page 0 in memory and writes it to the header page. The magic, engine name, version and
 * fixed prologue go in first, followed by the fields inside the masked region: code page,
 * password, sort order and creation date. Every byte of that region is then XORed with the
 * 128-byte key stream. The fields written after that step stay plain.
 */
#include "HeaderPage.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>

#include "Bytes.h"
#include "writer/Jet4Layout.h"

namespace jet::writer {

namespace hd = layout::header;  // what only the writer puts in page 0

// Runs the RC4 key schedule over header::kMaskKey and returns the first 128 output bytes; because
// the key is constant, every call gives the same mask.
std::array<std::uint8_t, 128> HeaderMask() {
  static_assert(kFormat.masked_header_size == 128);
  std::array<std::uint8_t, 256> state{};
  std::iota(state.begin(), state.end(), 0);
  unsigned j = 0;
  for (unsigned i = 0; i < 256; ++i) {
    j = (j + state[i] + header::kMaskKey[i % header::kMaskKey.size()]) & 0xffu;
    std::swap(state[i], state[j]);
  }
  std::array<std::uint8_t, 128> stream{};
  unsigned a = 0;
  unsigned b = 0;
  for (auto& out : stream) {
    a = (a + 1) & 0xffu;
    b = (b + state[a]) & 0xffu;
    std::swap(state[a], state[b]);
    out = state[(state[a] + state[b]) & 0xffu];
  }
  return stream;
}

void WriteHeaderPage(PageStore& store, double creation_days) {
  std::array<std::uint8_t, layout::kPageSize> page{};
  std::memcpy(page.data() + header::kMagicOffset, header::kMagic.data(), header::kMagic.size());
  std::memcpy(page.data() + header::kEngineNameOffset, header::kJetEngineName, sizeof header::kJetEngineName);
  page[header::kVersionOffset] = header::kVersionJet4;
  std::memcpy(page.data() + hd::kFixedPrologueOffset, hd::kFixedPrologue.data(), hd::kFixedPrologue.size());
  PutU16(page.data() + hd::kCodePageOffset, hd::kCodePageWestern);
  // An empty password is stored as the mask Jet derives from the creation
  // date: the whole days, repeated.
  const auto date_mask = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(creation_days)));
  for (std::size_t i = 0; i < kFormat.password_size; i += 4) PutU32(page.data() + header::kPasswordOffset + i, date_mask);
  PutU16(page.data() + hd::kSortOrderOffset, hd::kSortOrderGeneral);
  PutU64(page.data() + header::kCreationDateOffset, std::bit_cast<std::uint64_t>(creation_days));
  const auto mask = HeaderMask();
  // Every byte of the region is XORed, including those never set, so bytes left at zero end up
  // holding the mask bytes themselves.
  for (std::size_t i = 0; i < kFormat.masked_header_size; ++i) page[header::kMaskedOffset + i] ^= mask[i];
  PutU32(page.data() + hd::kAfterMaskOffset, hd::kAfterMaskValue);
  std::memcpy(page.data() + hd::kVersionTextOffset, hd::kVersionText, sizeof hd::kVersionText);
  PutU16(page.data() + hd::kTrailerOffset, hd::kTrailerFirst);
  // After the first trailer word, every 16-bit word up to the end of the page gets kTrailerRest.
  for (std::size_t at = hd::kTrailerOffset + 2; at < layout::kPageSize; at += 2) PutU16(page.data() + at, hd::kTrailerRest);
  store.Write(fixed_page::kHeader, page.data());
}

}  // namespace jet::writer
