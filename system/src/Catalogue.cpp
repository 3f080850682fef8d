// The Chinese catalogue, compiled from po/zh_CN.po by msgfmt into the
// program (no file beside the program to lose), read the way gettext reads
// it: a table of the English texts in byte order, searched by halving.

#include <cstdint>
#include <cstring>
#include <span>

#include "system/Text.h"

namespace sys {

// Made by the build from po/zh_CN.po (MakeCatalogue.cmake).
extern const unsigned char kCatalogueZhCn[];
extern const std::size_t kCatalogueZhCnSize;

namespace {

constexpr std::uint32_t kMagic = 0x950412deU;

class MessageCatalogue {
 public:
  explicit MessageCatalogue(std::span<const unsigned char> bytes) : bytes_(bytes) {
    if (Word(0) != kMagic) return;  // no catalogue: every text stays English
    count_ = Word(8);
    originals_ = Word(12);
    translations_ = Word(16);
  }

  // The translation of `id`, or nullptr.
  const char* Find(const char* id) const {
    std::uint32_t low = 0;
    std::uint32_t high = count_;
    while (low < high) {
      const std::uint32_t middle = low + (high - low) / 2;
      const char* original = StringAt(originals_, middle);
      if (original == nullptr) return nullptr;
      const int order = std::strcmp(id, original);
      if (order == 0) return StringAt(translations_, middle);
      if (order < 0) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    return nullptr;
  }

 private:
  std::uint32_t Word(std::size_t at) const {
    if (at + 4 > bytes_.size()) return 0;
    std::uint32_t w;
    std::memcpy(&w, bytes_.data() + at, 4);  // msgfmt writes the build machine's order: little-endian
    return w;
  }

  const char* StringAt(std::uint32_t table, std::uint32_t index) const {
    const std::size_t entry = table + std::size_t{8} * index;
    const std::uint32_t length = Word(entry);
    const std::uint32_t offset = Word(entry + 4);
    if (std::size_t{offset} + length >= bytes_.size()) return nullptr;
    return reinterpret_cast<const char*>(bytes_.data() + offset);
  }

  std::span<const unsigned char> bytes_;
  std::uint32_t count_ = 0;
  std::uint32_t originals_ = 0;
  std::uint32_t translations_ = 0;
};

}  // namespace

std::string_view Translate(const char* id, Language language) {
  if (language == Language::kChinese) {
    static const MessageCatalogue chinese({kCatalogueZhCn, kCatalogueZhCnSize});
    if (const char* words = chinese.Find(id); words != nullptr && *words != '\0') return words;
  }
  return id;
}

}  // namespace sys
