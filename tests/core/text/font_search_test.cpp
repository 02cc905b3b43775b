/*
 * Checks how a list of font paths becomes a face: the first file that loads wins, and the cache
 * remembers both successes and failures. The fixture gives the cache a reader over in-memory
 * files, whose read counts show when a file was fetched again. The last two tests leave the
 * fixture, for the default list and for a real file on disk.
 */
#include "core/text/font_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "core/base/files.h"
#include "font_paths.h"

namespace parivex {
namespace {

using test_fonts::FontBytes;

// Files by name, with a count of reads: the fixture's reader never touches the disk.
class FakeFiles {
 public:
  FakeFiles() {
    files_["good.ttf"] = FontBytes(test_fonts::kDejaVuBold);
    files_["other.ttf"] = FontBytes(test_fonts::kLiberationBold);
    files_["garbage.ttf"] = std::string(5000, '\x5A');
    files_["truncated.ttf"] = files_["good.ttf"].substr(0, files_["good.ttf"].size() / 2);
  }
  // The reader captures this, so the object must stay in place and outlive any cache that uses it.
  FontCache::Reader Reader() {
    return [this](const std::filesystem::path& p) -> Result<std::string> {
      const std::string name = PathText(p);
      // Counted before the lookup, so that asking for a missing file counts as a read too.
      ++reads_[name];
      auto it = files_.find(name);
      if (it == files_.end()) return Error("open " + name + ": No such file or directory");
      return it->second;
    };
  }
  int Reads(const std::string& name) { return reads_[name]; }
  int TotalReads() {
    int n = 0;
    for (const auto& [name, count] : reads_) n += count;
    return n;
  }

 private:
  std::map<std::string, std::string> files_;
  std::map<std::string, int> reads_;
};

class FontSearchTest : public ::testing::Test {
 protected:
  // The face a search found, told apart by the font it came from.
  std::string found(const std::vector<std::string>& paths, double size = 20) {
    std::optional<Face> face = FontSearch(paths, cache_).Find(size);
    if (!face) return "none";
    const std::string& text = "AV";
    // The reference face comes through the same cache, so calling this helper may itself read
    // good.ttf; tests that count reads call Find directly instead.
    const Face good = *FontSearch({"good.ttf"}, cache_).Find(size);
    return face->Advance(text) == good.Advance(text) ? "good" : "other";
  }

  // Declared before the cache, whose reader points into it: built first, destroyed last.
  FakeFiles files_;
  FontCache cache_{files_.Reader()};
};

TEST_F(FontSearchTest, FirstFileThatLoadsWins) {
  struct Case {
    std::vector<std::string> paths;
    const char* want;
  };
  const Case cases[] = {
      {{"good.ttf", "other.ttf"}, "good"},
      {{"other.ttf", "good.ttf"}, "other"},
      {{"missing.ttf", "garbage.ttf", "truncated.ttf", "other.ttf"}, "other"},
      {{"missing.ttf", "garbage.ttf", "truncated.ttf"}, "none"},
      {{}, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.paths), c.want) << ::testing::PrintToString(c.paths);
}

TEST_F(FontSearchTest, FilesAfterTheOneFoundAreNotRead) {
  ASSERT_TRUE(FontSearch({"missing.ttf", "good.ttf", "other.ttf"}, cache_).Find(20));
  EXPECT_EQ(files_.Reads("other.ttf"), 0);
}

TEST_F(FontSearchTest, EachFileIsReadOnceWhetherItLoadedOrFailed) {
  const FontSearch search({"missing.ttf", "garbage.ttf", "good.ttf"}, cache_);
  // Four searches, one size repeated, pass the two bad files each time, yet the counts below stay
  // at one.
  for (double size : {19.44, 28.08, 15.12, 19.44}) ASSERT_TRUE(search.Find(size)) << size;
  EXPECT_EQ(files_.Reads("missing.ttf"), 1);
  EXPECT_EQ(files_.Reads("garbage.ttf"), 1);
  EXPECT_EQ(files_.Reads("good.ttf"), 1);
  // A second search over the same cache meets only remembered failures, so the total stays at
  // three reads.
  EXPECT_FALSE(FontSearch({"missing.ttf", "garbage.ttf"}, cache_).Find(10));
  EXPECT_EQ(files_.TotalReads(), 3);
  // The failure is kept with its reason.
  EXPECT_NE(cache_.Load("garbage.ttf").Err().Message().find("garbage.ttf"), std::string::npos);
}

TEST_F(FontSearchTest, TheFaceFoundHasTheSizeAskedFor) {
  std::optional<Face> face = FontSearch({"good.ttf"}, cache_).Find(19.44);
  ASSERT_TRUE(face);
  EXPECT_DOUBLE_EQ(face->Size(), 19.44);
  EXPECT_DOUBLE_EQ(face->LineHeight(), 0.75 * 19.44);
  // A size that is no size finds nothing, so the caller keeps the face it has.
  EXPECT_FALSE(FontSearch({"good.ttf"}, cache_).Find(0));
  EXPECT_FALSE(FontSearch({"good.ttf"}, cache_).Find(-3));
}

TEST_F(FontSearchTest, ThreadsLoadingTogetherReadTheFileOnce) {
  std::atomic<int> foundCount{0};
  {
    // Leaving this block joins the threads, so the counts below are read only after all eight have
    // finished.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&] {
        // Each thread has its own search; only the cache is shared, and it must hold the other
        // threads to a single read per file.
        if (FontSearch({"garbage.ttf", "good.ttf"}, cache_).Find(14)) ++foundCount;
      });
    }
  }
  EXPECT_EQ(foundCount.load(), 8);
  EXPECT_EQ(files_.Reads("good.ttf"), 1);
  EXPECT_EQ(files_.Reads("garbage.ttf"), 1);
}

TEST(FontSearchFilesTest, TheProgramsListIsTheWindowsBoldFontsInOrder) {
  const FontSearch search;
  EXPECT_EQ(search.Paths(), (std::vector<std::string>{"C:\\Windows\\Fonts\\segoeuib.ttf",
                                                       "C:\\Windows\\Fonts\\arialbd.ttf",
                                                       "C:\\Windows\\Fonts\\calibrib.ttf"}));
}

TEST(FontSearchFilesTest, ReadsRealFilesWhosePathsHaveAccents) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / PathFromUtf8("parivex polices é");
  fs::create_directories(dir);
  const fs::path copy = dir / PathFromUtf8("caractères gras.ttf");
  fs::copy_file(PathFromUtf8(test_fonts::kDejaVuBold), copy, fs::copy_options::overwrite_existing);
  FontCache cache;
  const std::string utf8 = PathText(copy);
  std::optional<Face> face = FontSearch({"/no/such/folder/font.ttf", utf8}, cache).Find(12);
  // An EXPECT rather than an ASSERT, so that a failure still reaches the removal of the folder.
  EXPECT_TRUE(face);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace parivex
