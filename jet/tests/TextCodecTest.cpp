// Jet 4 text both ways: what the writer encodes, the engine decodes to the
// same UTF-8, in both stored forms; and invalid UTF-8 is refused, never
// guessed at.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "Text.h"
#include "jet/Error.h"

namespace jet {
namespace {

TEST(TextCodec, EveryStringComesBackAsWritten) {
  const struct {
    const char* name;
    std::string utf8;
  } cases[] = {
      {"empty", ""},
      {"one character", "A"},
      {"two characters (never compressed)", "ab"},
      {"ascii", "Room 101"},
      {"latin-1", "Caf\xC3\xA9 \xC3\x84rger"},
      {"chinese", "\xE6\xA0\x87\xE5\x87\x86\xE9\x97\xB4"},  // 标准间
      {"mixed", "\xE4\xB8\x9C\xE6\xA5\xBC East Wing"},      // 东楼 East Wing
      {"surrogate pair", "\xF0\x9F\x99\x82x\xF0\x9F\x99\x82"},
      {"highest code point", "\xF4\x8F\xBF\xBF"},
      {"longest compressed", std::string(compressed_text::kMaxChars, 'a')},
      {"too long to compress", std::string(compressed_text::kMaxChars + 1, 'a')},
  };
  for (const auto& c : cases) {
    const std::u16string utf16 = Utf8ToUtf16(c.utf8);
    EXPECT_EQ(Utf16ToUtf8(utf16), c.utf8) << c.name;
    for (bool compress : {false, true}) {
      const ByteVector stored = EncodeStoredText(utf16, compress);
      EXPECT_EQ(DecodeText(stored, JetVersion::kJet4), c.utf8) << c.name << (compress ? ", compressed" : "");
    }
  }
}

TEST(TextCodec, InvalidUtf8IsRefused) {
  const char* const invalid[] = {
      "\x80",              // a continuation byte with no lead
      "\xFF",              // never in UTF-8
      "\xC3",              // cut short
      "\xE4\xB8",          // cut short
      "\xC3\x28",          // lead without continuation
      "\xC0\x80",          // overlong zero
      "\xE0\x80\xAF",      // overlong '/'
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "ok\xFE",            // valid start, invalid end
  };
  for (const char* text : invalid) {
    const auto error = test::ErrorOf<Error>([&] { Utf8ToUtf16(text); });
    if (!error) {
      ADD_FAILURE() << "accepted " << testing::PrintToString(std::string(text));
    } else {
      EXPECT_EQ(error->code(), ErrorCode::kInvalidArgument);
    }
  }
}

// A name in some other encoding (a Latin-1 "Ärger") must not find a table by
// a guess at what its bytes meant.
TEST(TextCodec, InvalidUtf8NamesMatchOnlyThemselves) {
  EXPECT_FALSE(SameName("\xC4rger", "\xC3\x84rger"));
  EXPECT_FALSE(SameName("\xC4rger", "\xC3\xA4RGER"));
  EXPECT_TRUE(SameName("\xC4rger", "\xC4rger"));
  EXPECT_FALSE(SameName("\xC4rger", "\xE4rger"));
}

// A lone surrogate read from a file decodes to U+FFFD.
TEST(TextCodec, LoneSurrogatesDecodeToTheReplacementCharacter) {
  EXPECT_EQ(DecodeText(ByteVector{0x3d, 0xd8, 0x41, 0x00}, JetVersion::kJet4), "\xEF\xBF\xBD" "A");
  EXPECT_EQ(Utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace jet
