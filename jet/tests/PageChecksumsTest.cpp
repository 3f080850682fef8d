// The page checksums a clear's record keeps are the CRC-64 of each page as
// stored once the change is applied, whether summed from the page in hand as
// the change went by or read back afterwards: checked against the file
// itself, plain and encoded.

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "Crc64.h"
#include "PageChecksums.h"
#include "Pager.h"
#include "system/Env.h"

namespace jet {
namespace {

constexpr char kPath[] = "db.mdb";
constexpr std::uint32_t kPages = 6;

// Writes each change straight into the file, encoded as the file stores it.
class FileSink : public PageSink {
 public:
  FileSink(sys::File& file, const PageCodec& codec, std::uint32_t page_size)
      : file_(file), codec_(codec), page_size_(page_size) {}
  using PageSink::Write;
  void Write(std::uint32_t page, std::uint32_t offset, std::span<const std::uint8_t> bytes) override {
    std::vector<std::uint8_t> stored(bytes.begin(), bytes.end());
    codec_.Apply(page, offset, stored);
    file_.Write(static_cast<std::uint64_t>(page) * page_size_ + offset, stored);
  }

 private:
  sys::File& file_;
  PageCodec codec_;
  std::uint32_t page_size_;
};

using Writes = std::function<void(PageSink& sink, const Pager& pager)>;

struct Case {
  const char* name;
  Writes writes;
  std::vector<std::uint32_t> pages;  // written, ascending
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const std::vector<std::uint8_t> kBytes(37, 0xA5);

class PageSums : public testing::TestWithParam<std::tuple<Case, std::uint32_t>> {};

TEST_P(PageSums, AreThoseOfThePagesAsStoredOnceWritten) {
  const auto& [c, key] = GetParam();
  const Format& format = Jet4Format();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kPages) * format.page_size);
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  sys::MemEnv env;
  env.Put(kPath, bytes);
  const auto file = env.Open(kPath, sys::Access::kReadWrite);
  const PageCodec codec(key);
  const Pager pager(*file, format, codec, kPages);
  FileSink sink(*file, codec, format.page_size);
  PageChecksums sums(sink, codec, format.page_size, kPages);

  c.writes(sums, pager);

  std::vector<std::uint32_t> pages;
  for (const PageChecksum& sum : sums.Collect(*file)) {
    pages.push_back(sum.page);
    std::vector<std::uint8_t> stored(format.page_size);
    file->Read(static_cast<std::uint64_t>(sum.page) * format.page_size, stored);
    Crc64 crc;
    crc.Update(stored);
    EXPECT_EQ(sum.checksum, crc.value()) << "page " << sum.page;
  }
  EXPECT_EQ(pages, c.pages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageSums,
    testing::Combine(
        testing::Values(
            Case{"InHand",
                 [](PageSink& sink, const Pager& pager) {
                   sink.Write(pager.Read(4), 14, kBytes);
                   sink.Write(pager.Read(2), 0, kBytes);
                 },
                 {2, 4}},
            Case{"InHandAtThePagesEnd",
                 [](PageSink& sink, const Pager& pager) { sink.Write(pager.Read(1), 4096 - 37, kBytes); },
                 {1}},
            Case{"ByNumber", [](PageSink& sink, const Pager&) { sink.Write(3, 100, kBytes); }, {3}},
            Case{"InHandTwice",
                 [](PageSink& sink, const Pager& pager) {
                   sink.Write(pager.Read(2), 10, kBytes);
                   sink.Write(pager.Read(5), 10, kBytes);
                   sink.Write(pager.Read(2), 3000, kBytes);
                 },
                 {2, 5}},
            Case{"InHandThenByNumber",
                 [](PageSink& sink, const Pager& pager) {
                   sink.Write(pager.Read(3), 10, kBytes);
                   sink.Write(3, 20, kBytes);
                 },
                 {3}},
            Case{"ByNumberThenInHand",
                 [](PageSink& sink, const Pager& pager) {
                   sink.Write(3, 20, kBytes);
                   sink.Write(pager.Read(3), 10, kBytes);
                 },
                 {3}}),
        testing::Values(0u, 0x6b3c2a19u)),
    [](const testing::TestParamInfo<PageSums::ParamType>& param) {
      return std::string(std::get<0>(param.param).name) + (std::get<1>(param.param) != 0 ? "Encoded" : "Plain");
    });

}  // namespace
}  // namespace jet
