// The Chinese catalogue, joined from po/zh_CN/*.po and compiled by msgfmt
// into the program (no file beside the program to lose), read the way
// gettext reads it: a table of the English texts in byte order, searched by
// halving. A count's entry is keyed by its English for one (the table holds
// both English forms, the first ending at a zero byte), and its translation
// holds a form for each count the language tells apart, one after another;
// Chinese tells none apart, so its entries hold one form. An entry with a
// context is keyed by the context, byte 4, then the English.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "system/Text.h"

namespace sys {

// Made by the build from po/zh_CN/*.po (MakeCatalogue.cmake).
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

  // The translation of `id` (of a count's entry, its first form), or nullptr.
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

const MessageCatalogue& Chinese() {
  static const MessageCatalogue chinese({kCatalogueZhCn, kCatalogueZhCnSize});
  return chinese;
}

// The catalogue's words for `key`, or nullptr where it has none.
const char* Translated(const char* key) {
  const char* words = Chinese().Find(key);
  return words != nullptr && *words != '\0' ? words : nullptr;
}

}  // namespace

std::string_view Translate(const char* id, Language language) {
  if (language == Language::kChinese) {
    if (const char* words = Translated(id)) return words;
  }
  return id;
}

// Chinese: "Plural-Forms: nplurals=1; plural=0;", the one form for every count.
std::string_view TranslatePlural(const char* one, const char* other, std::uint64_t count, Language language) {
  if (language == Language::kChinese) {
    if (const char* words = Translated(one)) return words;
  }
  return count == 1 ? one : other;
}

std::string_view TranslateInContext(const char* context, const char* id, Language language) {
  if (language == Language::kChinese) {
    const std::string key = std::string(context) + '\x04' + id;
    if (const char* words = Translated(key.c_str())) return words;
  }
  return id;
}

}  // namespace sys
