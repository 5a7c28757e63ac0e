/*
 * Runs the real file layer in a temporary folder and checks name lookup without regard to letter
 * case, error numbers, writes and appends, locks and line reading. The fixture makes a fresh
 * folder for each test and removes it at the end; make_posix_files resolves names inside it. Tests
 * set up and inspect that folder partly with the standard library, which bypasses the layer and
 * shows the names as they really are on disk.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "platform/files.h"
#include "platform/posix_platform.h"

namespace craps {
namespace {

namespace fs = std::filesystem;

class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("craps-files-" + std::to_string(std::random_device()()));
    fs::create_directory(root_);
    files_ = make_posix_files(root_.string());
  }
  void TearDown() override { fs::remove_all(root_); }

  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  std::string contents(const std::string& name) {
    File file(*files_, name, FileMode::kRead);
    std::string bytes(file.size(), '\0');
    bytes.resize(file.read_at(0, bytes));
    return bytes;
  }
  std::set<std::string> entries() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.insert(entry.path().filename());
    return names;
  }

  fs::path root_;
  std::unique_ptr<Files> files_;
};

int error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const IoError& error) {
    return error.error_number;
  }
  return 0;
}

TEST_F(PosixFilesTest, ReachesOneFileWhateverTheLetterCase) {
  put("crapsusr.dat", "record");
  fs::create_directory(root_ / "DATA");
  put("DATA/Craps.Bbs", "bulletin");

  File upper(*files_, "CRAPSUSR.DAT", FileMode::kRead);
  File lower(*files_, "crapsusr.dat", FileMode::kReadWrite);
  EXPECT_EQ(contents("CRAPSUSR.DAT"), "record");
  EXPECT_EQ(contents("data/CRAPS.BBS"), "bulletin");
  // Both names are one file: a write through one is read through the other.
  lower.write_at(0, "R");
  std::string seen(6, '\0');
  seen.resize(upper.read_at(0, seen));
  EXPECT_EQ(seen, "Record");
  lower.write_at(0, "r");

  // A new file keeps the name as written; an existing one is never doubled.
  File(*files_, "Crapsusr.DAT", FileMode::kAppend);
  File(*files_, "NEW.DAT", FileMode::kReplace);
  EXPECT_EQ(entries(), (std::set<std::string>{"crapsusr.dat", "DATA", "NEW.DAT"}));

  files_->rename("CRAPSUSR.DAT", "Old.Dat");
  EXPECT_EQ(contents("OLD.DAT"), "record");
  files_->remove("old.dat");
  EXPECT_FALSE(files_->exists("Old.Dat"));
}

TEST_F(PosixFilesTest, FailuresCarryTheirErrorNumber) {
  fs::create_directory(root_ / "folder");
  struct Case {
    const char* what;
    std::function<void()> action;
    int error;
  };
  Files& files = *files_;
  // The names with a NUL carry an explicit length of 3. Passed on as a C string they would be cut
  // to "a", and the wrong file would be made or removed.
  const Case cases[] = {
      {"a folder read", [&] { File(files, "FOLDER", FileMode::kRead); }, EISDIR},
      {"a folder replaced", [&] { File(files, "folder", FileMode::kReplace); }, EISDIR},
      {"missing", [&] { File(files, "CRAPS.CFG", FileMode::kRead); }, ENOENT},
      {"missing folder", [&] { File(files, "none/x.dat", FileMode::kReplace); }, ENOENT},
      {"NUL in the name", [&] { File(files, std::string("a\0b", 3), FileMode::kReplace); }, EINVAL},
      {"NUL in a removal", [&] { files.remove(std::string("a\0b", 3)); }, EINVAL},
      {"removing what is not there", [&] { files.remove("gone.dat"); }, ENOENT},
      {"renaming what is not there", [&] { files.rename("gone.dat", "here.dat"); }, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_of(c.action), c.error);
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"folder"}));
}

TEST_F(PosixFilesTest, WritesAtOffsetsAppendsAndReplaces) {
  {
    File file(*files_, "records.dat", FileMode::kReadWrite);
    // The write at 4 comes before there is anything at 0, so it has to extend the file past a gap,
    // which the next write fills: 4 + 4 = 8 bytes.
    file.write_at(4, "tail");
    file.write_at(0, "head");
    EXPECT_EQ(file.size(), 8u);
  }
  EXPECT_EQ(contents("records.dat"), "headtail");
  {
    File log(*files_, "door.ERR", FileMode::kAppend);
    log.append("one\r\n");
    File again(*files_, "DOOR.ERR", FileMode::kAppend);
    again.append("two\r\n");
    // The first handle's own last write ended at byte 5, yet its next line must land after the
    // other handle's, so an append goes to the current end of the file.
    log.append("three\r\n");
  }
  EXPECT_EQ(contents("door.err"), "one\r\ntwo\r\nthree\r\n");
  File(*files_, "records.dat", FileMode::kReplace).append("new");
  EXPECT_EQ(contents("records.dat"), "new");
}

TEST_F(PosixFilesTest, ALockHeldElsewhereTimesOutThenFrees) {
  put("crapsusr.dat", "");
  File other(*files_, "CRAPSUSR.DAT", FileMode::kReadWrite);
  {
    File holder(*files_, "crapsusr.dat", FileMode::kReadWrite);
    holder.lock(std::chrono::milliseconds(0));
    const auto start = std::chrono::steady_clock::now();
    // Both handles are in one process and still exclude each other, so the lock belongs to the
    // open file and not to the process.
    const int error = error_of([&] { other.lock(std::chrono::milliseconds(100)); });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error, EWOULDBLOCK);
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    EXPECT_LT(waited, std::chrono::seconds(2));
  }
  // The holder was closed without an explicit unlock at the end of its block, and that alone has
  // to free the lock.
  EXPECT_EQ(error_of([&] { other.lock(std::chrono::milliseconds(100)); }), 0);
}

TEST_F(PosixFilesTest, LineReaderSplitsLinesAndCapsLongOnes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t max_length;
    std::vector<std::string> lines;
  };
  const std::string megabyte(1 << 20, 'x');
  // The cap counts the CR before it is stripped. With a cap of 4, "abc" and its CR fit and give
  // "abc"; after "abcd" the CR is already beyond the cap. The rest of a long line is dropped up to
  // its line feed, so the next call starts at the next line.
  const Case cases[] = {
      {"CR LF", "one\r\ntwo\r\n", 4096, {"one", "two"}},
      {"LF, no final line end", "one\ntwo", 4096, {"one", "two"}},
      {"empty file", "", 4096, {}},
      {"empty lines", "\r\n\n", 4096, {"", ""}},
      {"a lone CR stays", "a\rb\n", 4096, {"a\rb"}},
      {"a megabyte line", megabyte + "\r\nnext\r\n", 4096, {std::string(4096, 'x'), "next"}},
      {"just under the cap", "abc\r\n", 4, {"abc"}},
      {"the cap cuts the CR", "abcd\r\nz", 4, {"abcd", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("lines.txt", c.bytes);
    File file(*files_, "lines.txt", FileMode::kRead);
    LineReader reader(file, c.max_length);
    std::vector<std::string> lines;
    while (auto line = reader.next()) lines.push_back(*line);
    EXPECT_EQ(lines, c.lines);
  }
}

}  // namespace
}  // namespace craps
