#pragma once

// The one coding layer of the engine, its writer and its journal. Jet keeps
// its page fields little-endian and its index keys big-endian.
//  - Bytes: little-endian fields inside a byte range whose every access is
//    checked, so that no offset taken from a file can reach outside the
//    bytes it names. For everything read from a file.
//  - Put*/Append*: stores into buffers the caller has sized (Put) or grows
//    (Append); values are cut to the field's width.
//  - Get*: loads from bytes the caller has already checked to be there.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/Error.h"

namespace jet {

// Bytes being built, e.g. a row or an index entry before it goes to its page.
using ByteVector = std::vector<std::uint8_t>;

inline std::uint16_t GetU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t GetU64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(GetU32(p)) | (static_cast<std::uint64_t>(GetU32(p + 4)) << 32);
}

// "page 12", "journal entry 3": a range of bytes named in an error text.
sys::Text NameOfRange(std::string_view kind, std::uint64_t number);

class Bytes {
 public:
  // `kind` and `number` name the range in error texts, e.g. "page 12".
  // `kind` must outlive the object (a string literal); the kinds the engine
  // uses are said in the reader's language (NameOfRange).
  Bytes(std::span<const std::uint8_t> data, std::string_view kind, std::uint64_t number)
      : data_(data), kind_(kind), number_(number) {}

  std::size_t size() const { return data_.size(); }
  sys::Text what() const { return NameOfRange(kind_, number_); }
  std::span<const std::uint8_t> data() const { return data_; }

  std::uint8_t U8(std::size_t offset) const {
    Check(offset, 1);
    return data_[offset];
  }
  std::uint16_t U16(std::size_t offset) const {
    Check(offset, 2);
    return GetU16(data_.data() + offset);
  }
  std::uint32_t U32(std::size_t offset) const {
    Check(offset, 4);
    return GetU32(data_.data() + offset);
  }
  std::uint64_t U64(std::size_t offset) const {
    Check(offset, 8);
    return GetU64(data_.data() + offset);
  }
  std::span<const std::uint8_t> Slice(std::size_t offset, std::size_t length) const {
    Check(offset, length);
    return data_.subspan(offset, length);
  }

  void Check(std::size_t offset, std::size_t length) const {
    if (offset > data_.size() || length > data_.size() - offset) {
      throw Damaged(sys::Tr("%1: %2 bytes at offset %3 lie outside its %4 bytes", what(), length, offset,
                            data_.size()));
    }
  }

 private:
  std::span<const std::uint8_t> data_;
  std::string_view kind_;
  std::uint64_t number_;
};

inline void PutU16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU24(std::uint8_t* p, std::uint32_t v) {
  PutU16(p, v);
  p[2] = static_cast<std::uint8_t>(v >> 16);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
  PutU16(p, v);
  PutU16(p + 2, v >> 16);
}
inline void PutU64(std::uint8_t* p, std::uint64_t v) {
  PutU32(p, static_cast<std::uint32_t>(v));
  PutU32(p + 4, static_cast<std::uint32_t>(v >> 32));
}
// Big-endian, as in index keys.
inline void PutBE24(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 16);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v);
}
inline void PutBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  PutBE24(p + 1, v);
}

inline void AppendU16(ByteVector& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void AppendU32(ByteVector& out, std::uint32_t v) {
  AppendU16(out, v);
  AppendU16(out, v >> 16);
}
// The low `width` bytes of `v`, most significant first.
inline void AppendBE(ByteVector& out, std::uint64_t v, std::size_t width) {
  for (std::size_t i = width; i-- > 0;) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace jet
