// The one atomic replacement of a file and the reading of small files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/temp_dir.h"
#include "text/read_text.h"
#include "text/replace_file.h"

namespace cgpotts {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;

TEST(ReplaceFile, ReplacesWholeAndLeavesNoTemporary) {
  TempDir t;
  const std::string path = (t / "out.txt").string();
  std::string err;
  ASSERT_TRUE(replace_file(path, "first\n", &err)) << err;
  // A temporary of this process's name left by a dead process, and a link
  // in its place, are removed, never written through.
  const std::string tmp = path + ".tmp." + std::to_string(::getpid());
  write_file(t / "elsewhere", "kept\n");
  fs::create_symlink(t / "elsewhere", tmp);
  ASSERT_TRUE(replace_file(path, "second\n", &err)) << err;
  EXPECT_EQ(read_file(path), "second\n");
  EXPECT_EQ(read_file(t / "elsewhere"), "kept\n");
  EXPECT_EQ(t.files(), (std::vector<std::string>{"elsewhere", "out.txt"}));
}

TEST(ReplaceFile, AFailureNamesTheFileAndKeepsTheOldOne) {
  TempDir t;
  std::string err;
  EXPECT_FALSE(replace_file((t / "no/such/dir/out.txt").string(), "x", &err));
  EXPECT_EQ(err, "cannot write '" + (t / "no/such/dir/out.txt").string() + "': cannot create '" +
                     (t / "no/such/dir/out.txt").string() + ".tmp." + std::to_string(::getpid()) +
                     "': No such file or directory");
  // A writer's failure: the previous file is intact, no temporary is left.
  const std::string path = (t / "out.txt").string();
  ASSERT_TRUE(replace_file(path, "old\n", &err)) << err;
  EXPECT_FALSE(replace_file_through(
      path,
      [](int, const std::string& tmp, std::string* why) {
        *why = "cannot write '" + tmp + "': No space left on device";
        return false;
      },
      &err));
  EXPECT_EQ(err.rfind("cannot write '" + path + "': cannot write '" + path + ".tmp.", 0), 0u) << err;
  EXPECT_EQ(read_file(path), "old\n");
  EXPECT_EQ(t.files(), std::vector<std::string>{"out.txt"});
  // Renaming over a folder fails with the system's reason.
  fs::create_directory(t / "folder");
  fs::create_directory(t / "folder/inside");
  EXPECT_FALSE(replace_file((t / "folder").string(), "x", &err));
  EXPECT_NE(err.find("cannot rename"), std::string::npos) << err;
  EXPECT_NE(err.find("Is a directory"), std::string::npos) << err;
}

TEST(ReadText, OnlyRegularFilesAndBounded) {
  TempDir t;
  write_file(t / "small", "0123456789");
  std::string text = "unchanged";
  EXPECT_TRUE(read_text((t / "small").string(), &text));
  EXPECT_EQ(text, "0123456789");
  text = "unchanged";
  EXPECT_FALSE(read_text((t / "small").string(), &text, 9));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(text, "unchanged");
  EXPECT_TRUE(read_tail((t / "small").string(), &text, 4));
  EXPECT_EQ(text, "6789");
  EXPECT_FALSE(read_text(t.path().string(), &text));
  EXPECT_EQ(errno, EINVAL);
  // A FIFO without a writer: refused at once, not waited on.
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0644), 0);
  EXPECT_FALSE(read_text((t / "fifo").string(), &text));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(read_text((t / "missing").string(), &text));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace cgpotts
