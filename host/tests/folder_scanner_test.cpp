/*
 * Checks the scan that walks a folder and returns a record for each image found, with its path,
 * name, relative folder, modification time and size. The tests build small trees in temporary
 * directories, scan them and compare the records, usually after sorting because the order comes
 * from the file system. Much of the work concerns symbolic links: they are followed, but not back
 * up the current descent nor into the system trees. Limits on entries and depth bound the rest,
 * and a scan that fails returns one error text instead of a partial list.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "folder_scanner.hpp"
#include "temp_dir.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Takes its own copy, so the scan result keeps its order while a test picks records by index from
// the sorted list.
std::vector<LocalFile> sorted_by_path(std::vector<LocalFile> files) {
  std::sort(files.begin(), files.end(),
            [](const LocalFile& a, const LocalFile& b) { return a.path < b.path; });
  return files;
}

// (relative_dir, filename) of each record, sorted.
std::vector<std::pair<std::string, std::string>> places(const std::vector<LocalFile>& files) {
  // Pairs compare by folder first and then by name, so files at the top, whose folder is empty,
  // come first. Expected lists have to be written in that order.
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(files.size());
  for (const auto& f : files) out.emplace_back(f.relative_dir, f.filename);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(HasImageExtension, DecidesByTheTextAfterTheLastDot) {
  struct Case {
    std::string name;
    bool image;
  };
  // A name whose one dot comes first has no extension, so ".png" is refused, while "..png" has its
  // last dot at position 1 and counts. The literals before "co" are split because a hex escape
  // takes in as many hex digits as follow, and the "c" would be read as one.
  const std::vector<Case> cases = {
      {"a.jpg", true},
      {"a.JPG", true},
      {"b.Png", true},
      {"c.jpeg", true},
      {"d.gif", true},
      {"e.ico", true},
      {"f.WebP", true},
      {"photo.tar.jpeg", true},
      {"..png", true},
      {"c.txt", false},
      {"d", false},
      {".png", false},
      {"x.", false},
      {"x.jpg.", false},
      {"x.jpgx", false},
      {"x.jp", false},
      {"jpg", false},
      {"x. jpg", false},
      // U+0130 lower-cases to "i" + U+0307, not to "i": no match.
      {"x.\xC4\xB0"
       "co",
       false},
      // U+0131 (dotless i) stays non-ASCII.
      {"x.\xC4\xB1"
       "co",
       false},
      // U+212A KELVIN SIGN lower-cases to "k"; no image extension holds a "k".
      {"x.\xE2\x84\xAA", false},
      {"x.jp\xFFg", false},  // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(has_image_extension(c.name), c.image) << c.name;
}

// One tree to build and what the scan must find in it; the files are paths relative to the
// temporary directory, and the expected pairs are sorted as places() returns them.
struct TreeCase {
  std::string label;
  std::vector<std::string> files;
  std::vector<std::pair<std::string, std::string>> expected;  // (relative_dir, filename)
};

TEST(ScanLocalFolder, FindsImagesByExtensionAndPlacesThemRelativeToTheBase) {
  // The last case shows that a folder with an image's name is entered like other folders and is
  // not itself reported as an image.
  const std::vector<TreeCase> cases = {
      {"mixed names", {"a.JPG", "b.Png", "c.txt", "d"}, {{"", "a.JPG"}, {"", "b.Png"}}},
      {"dots", {"photo.tar.jpeg", ".png", "x.", "y.gif"}, {{"", "photo.tar.jpeg"}, {"", "y.gif"}}},
      {"two levels",
       {"sub/deeper/a.jpg", "sub/b.webp", "top.ico"},
       {{"", "top.ico"}, {"sub", "b.webp"}, {"sub/deeper", "a.jpg"}}},
      {"hidden directory",
       {".cache/thumb.png", ".hidden.jpg"},
       {{"", ".hidden.jpg"}, {".cache", "thumb.png"}}},
      {"no images", {"notes.txt", "sub/readme"}, {}},
      {"directory named like an image", {"album.jpg/inside.png"}, {{"album.jpg", "inside.png"}}},
  };
  for (const auto& c : cases) {
    // A new directory for each case, so files from an earlier tree cannot turn up in a later
    // result.
    TempDir dir;
    for (const auto& f : c.files) dir.write(f, "xyz");
    auto scanned = scan_local_folder(dir.str());
    ASSERT_TRUE(scanned) << c.label << ": " << scanned.error();
    EXPECT_EQ(places(scanned.value()), c.expected) << c.label;
  }
}

TEST(ScanLocalFolder, FillsEveryFieldOfTheRecord) {
  TempDir dir;
  dir.write("2024/a.jpg", std::string(1024, 'x'));
  const auto file = dir.path() / "2024" / "a.jpg";
  // The first entry is the access time and the second the modification time. The two differ so
  // that a mix-up shows, and 999999999 nanoseconds must be dropped, not rounded up: the record
  // says 1700000123.
  const timespec times[2] = {{1700000000, 0}, {1700000123, 999999999}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  auto scanned = scan_local_folder(dir.str());
  ASSERT_TRUE(scanned) << scanned.error();
  ASSERT_EQ(scanned.value().size(), 1u);
  EXPECT_EQ(scanned.value()[0],
            (LocalFile{dir.str() + "/2024/a.jpg", "a.jpg", "2024", "1700000123", 1024}));
}

TEST(ScanLocalFolder, TrailingSlashIsNotDoubled) {
  TempDir dir;
  dir.write("sub/a.png");
  dir.write("b.png");
  // The base is given with its own slash; joining it to a name with another would give "//b.png"
  // in the paths below.
  auto scanned = scan_local_folder(dir.str() + "/");
  ASSERT_TRUE(scanned) << scanned.error();
  const auto files = sorted_by_path(scanned.value());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, dir.str() + "/b.png");
  EXPECT_EQ(files[1].path, dir.str() + "/sub/a.png");
  EXPECT_EQ(files[1].relative_dir, "sub");
}

TEST(ScanLocalFolder, ModificationTimeBeforeTheEpochReadsZero) {
  TempDir dir;
  const auto file = dir.write("old.jpg");
  // The modification time is -86400 * 365 = -31536000 seconds, a year before 1970. It must be
  // reported as "0" and not as a negative number.
  const timespec times[2] = {{-86400, 0}, {time_t{-86400} * 365, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  auto scanned = scan_local_folder(dir.str());
  ASSERT_TRUE(scanned) << scanned.error();
  ASSERT_EQ(scanned.value().size(), 1u);
  EXPECT_EQ(scanned.value()[0].modified_at, "0");
}

TEST(ScanLocalFolder, FollowsSymbolicLinks) {
  TempDir outside;
  outside.write("linked/inner.gif", "12345");
  outside.write("target.png", "1234567");
  TempDir dir;
  // One link leads to a folder and one to a file. The records must carry the link's own name and
  // place but the size of the target: 7 bytes for shortcut.jpg and 5 for inner.gif.
  fs::create_directory_symlink(outside.path() / "linked", dir.path() / "via");
  fs::create_symlink(outside.path() / "target.png", dir.path() / "shortcut.jpg");

  auto scanned = scan_local_folder(dir.str());
  ASSERT_TRUE(scanned) << scanned.error();
  const auto files = sorted_by_path(scanned.value());
  ASSERT_EQ(files.size(), 2u);
  // The modification time is not set by this test, so the record's own value is put into the
  // expected one; the other four fields are what is compared.
  EXPECT_EQ(files[0],
            (LocalFile{dir.str() + "/shortcut.jpg", "shortcut.jpg", "", files[0].modified_at, 7}));
  EXPECT_EQ(files[1].path, dir.str() + "/via/inner.gif");
  EXPECT_EQ(files[1].relative_dir, "via");
  EXPECT_EQ(files[1].size, 5);

  // The scanned folder itself may be a link too.
  fs::create_directory_symlink(outside.path(), dir.path() / "root-link");
  auto through_link = scan_local_folder((dir.path() / "root-link").string());
  ASSERT_TRUE(through_link) << through_link.error();
  // The two images are linked/inner.gif and target.png, found although the starting path is itself
  // a link.
  EXPECT_EQ(through_link.value().size(), 2u);
}

// outer/
//   top.png
//   root/                   <- scanned
//     a.jpg
//     back -> outer         (a link to the scanned folder's parent)
//     other/c.gif
//     sibling -> root/other
//     sub/
//       b.png
//       loop -> root
//       self -> root/sub
//       also-other -> root/other
TEST(ScanLocalFolder, LinksBackUpTheDescentAreSkippedOtherLinksAreScannedEachTime) {
  TempDir outer;
  outer.write("top.png");
  const auto root = outer.mkdir("root");
  outer.write("root/a.jpg");
  outer.write("root/other/c.gif");
  outer.write("root/sub/b.png");
  // Following this link would lead from root/sub back into root, which is already being scanned.
  // It has to be skipped, leaving the three images once each.
  fs::create_directory_symlink(root, root / "sub" / "loop");
  // One cycle alone, followed blindly, repeats the tree until the system's link limit; several
  // multiply that work without bound, so this is checked first.
  auto one_cycle = scan_local_folder(root.string());
  ASSERT_TRUE(one_cycle) << one_cycle.error();
  ASSERT_EQ(places(one_cycle.value()), (std::vector<std::pair<std::string, std::string>>{
                                           {"", "a.jpg"}, {"other", "c.gif"}, {"sub", "b.png"}}));

  // Going through "back" reaches the parent, so top.png is reported, but root inside it is part of
  // the current descent and is not entered again.
  fs::create_directory_symlink(outer.path(), root / "back");
  fs::create_directory_symlink(root / "other", root / "sibling");
  fs::create_directory_symlink(root / "sub", root / "sub" / "self");
  fs::create_directory_symlink(root / "other", root / "sub" / "also-other");
  // This link lies in the parent and is met through "back" as well. It too leads to root, so the
  // expected list stays the same.
  fs::create_directory_symlink(root, outer.path() / "root-link");

  // "other" appears three times because it is not above the links that lead to it: once directly,
  // once as "sibling" and once as "sub/also-other". "loop" and "self" point at folders still being
  // scanned and add nothing.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"", "a.jpg"},        {"back", "top.png"}, {"other", "c.gif"},
      {"sibling", "c.gif"}, {"sub", "b.png"},    {"sub/also-other", "c.gif"},
  };
  // Reached through a link, the scanned folder is still known as the top of every descent.
  for (const auto& start : {root, outer.path() / "root-link"}) {
    auto scanned = scan_local_folder(start.string());
    ASSERT_TRUE(scanned) << start << ": " << scanned.error();
    EXPECT_EQ(places(scanned.value()), expected) << start;
  }
}

// level0/ .. levelN/: each level holds one image and two links to the next, so every level doubles
// the paths through the tree: 2^N copies of the last level without a bound.
void build_branching_tree(const TempDir& dir, int levels) {
  for (int level = 0; level <= levels; ++level) {
    const auto here = dir.mkdir("level" + std::to_string(level));
    dir.write("level" + std::to_string(level) + "/a.jpg");
    // The last level gets no links. On the other levels the links are made before the folder they
    // point to exists, which is allowed; the next round creates it.
    if (level == levels) break;
    const auto next = dir.path() / ("level" + std::to_string(level + 1));
    fs::create_directory_symlink(next, here / "left");
    fs::create_directory_symlink(next, here / "right");
  }
}

TEST(ScanLocalFolder, StopsAtTheLimitsWithATextNamingIt) {
  TempDir branching;
  // 24 doublings give 16777216 ways to the last level, so a scan without an entry limit would not
  // end in reasonable time. The depth of 24 stays below the 64 allowed in that case, so it is the
  // entry limit that must stop it.
  build_branching_tree(branching, 24);
  TempDir nested;
  // Six folders lie below the start, one more than the limit of 5. Starting from "1" instead
  // leaves five, 2 to 6, and the scan succeeds: the limit is inclusive.
  nested.write("1/2/3/4/5/6/deep.png");
  TempDir wide;
  for (int i = 0; i < 10; ++i) wide.write("sub/" + std::to_string(i) + ".gif");

  const std::string too_many =
      "Folder scan stopped: the folder holds more than 1000 entries, the most one scan examines";
  const std::string too_deep =
      "Folder scan stopped: folders are nested more than 5 levels deep, the deepest one scan goes";
  struct Case {
    std::string label;
    std::string path;
    // Given as the most entries first and the deepest level second.
    ScanLimits limits;
    std::string failure;  // empty: the scan succeeds
  };
  const std::vector<Case> cases = {
      {"links that branch", (branching.path() / "level0").string(), {1000, 64}, too_many},
      {"deeper than the depth limit", nested.str(), {1000, 5}, too_deep},
      {"exactly as deep as the limit", nested.str() + "/1", {1000, 5}, ""},
      // "sub" and its ten files.
      {"exactly as many entries as the limit", wide.str(), {11, 64}, ""},
      {"one entry more than the limit",
       wide.str(),
       {10, 64},
       "Folder scan stopped: the folder holds more than 10 entries, the most one scan examines"},
  };
  for (const auto& c : cases) {
    auto scanned = scan_local_folder(c.path, c.limits);
    if (c.failure.empty()) {
      EXPECT_TRUE(scanned) << c.label << ": " << scanned.error();
    } else {
      // The message calls value() when the check has failed, that is, when the scan did return
      // files.
      ASSERT_FALSE(scanned) << c.label << ": " << scanned.value().size() << " files";
      EXPECT_EQ(scanned.error(), c.failure) << c.label;
    }
  }
}

TEST(ScanLocalFolder, NeverEntersTheSystemTreesThroughALink) {
  TempDir dir;
  dir.write("mine.jpg");
  int links = 0;
  for (const char* target : {"/proc", "/sys", "/dev", "/proc/self", "/dev/shm", "/sys/fs/cgroup"}) {
    // Some of these folders may not exist on a given system; they are skipped here, and the check
    // below makes sure that at least three links were tested.
    if (!fs::is_directory(target)) continue;
    // The counter gives each link its own name. With mine.jpg the folder holds at most seven
    // entries, far below the limit of 100, so the links alone cannot use it up.
    fs::create_directory_symlink(target, dir.path() / ("link" + std::to_string(links++)));
  }
  ASSERT_GE(links, 3);
  // Any one of them holds far more than this many entries.
  auto scanned = scan_local_folder(dir.str(), {100, 64});
  ASSERT_TRUE(scanned) << scanned.error();
  EXPECT_EQ(places(scanned.value()),
            (std::vector<std::pair<std::string, std::string>>{{"", "mine.jpg"}}));
}

TEST(ScanLocalFolder, KeepsListingOrderDepthFirst) {
  TempDir dir;
  for (const char* name : {"a.jpg", "m.jpg", "z.jpg"}) dir.write(name);
  for (const char* name : {"sub/1.png", "sub/2.png", "sub/3.png"}) dir.write(name);

  // The order the system lists the top directory in.
  std::vector<std::string> listing;
  // The directory is read directly to learn the system's order, after the last file has been
  // written, so nothing changes between this listing and the scan.
  DIR* raw = opendir(dir.str().c_str());
  ASSERT_NE(raw, nullptr);
  while (const dirent* e = readdir(raw)) {
    const std::string name = e->d_name;
    // readdir also returns the folder itself and its parent, which are not part of the scan's
    // result.
    if (name != "." && name != "..") listing.push_back(name);
  }
  closedir(raw);

  auto scanned = scan_local_folder(dir.str());
  ASSERT_TRUE(scanned) << scanned.error();
  std::vector<std::string> order;  // top-level names in result order, "sub" once per block
  for (const auto& f : scanned.value()) {
    const std::string top = f.relative_dir.empty() ? f.filename : f.relative_dir;
    // A name is added when it differs from the one before it. If the files of "sub" were split by
    // a top-level image, "sub" would appear twice and the comparison with the listing would fail.
    if (order.empty() || order.back() != top) order.push_back(top);
  }
  EXPECT_EQ(order, listing);  // the sub-directory's files form one block at its place
}

TEST(ScanLocalFolder, ReplacesBytesThatAreNotUtf8) {
  TempDir dir;
  // Neither name is valid UTF-8. In the path and the folder each bad byte becomes U+FFFD, the
  // three bytes EF BF BD, while the filename is left empty.
  dir.write("caf\xE9/x\xFF.jpg", "ab");
  auto scanned = scan_local_folder(dir.str());
  ASSERT_TRUE(scanned) << scanned.error();
  ASSERT_EQ(scanned.value().size(), 1u);
  const auto& file = scanned.value()[0];
  EXPECT_EQ(file.path, dir.str() + "/caf\xEF\xBF\xBD/x\xEF\xBF\xBD.jpg");
  EXPECT_EQ(file.filename, "");
  EXPECT_EQ(file.relative_dir, "caf\xEF\xBF\xBD");
  // The size comes from the real file, so the scan must have used the original bytes to reach it
  // and not the replaced text.
  EXPECT_EQ(file.size, 2);
}

TEST(ScanLocalFolder, EmptyFolderGivesAnEmptyList) {
  TempDir dir;
  auto scanned = scan_local_folder(dir.str());
  ASSERT_TRUE(scanned) << scanned.error();
  EXPECT_TRUE(scanned.value().empty());
}

TEST(ScanLocalFolder, FailureTexts) {
  TempDir dir;
  dir.write("file.txt");
  struct Case {
    std::string path;
    std::string text;
  };
  // A file, an empty path and a path with a NUL inside get the same text as a missing folder. Cut
  // at its NUL, the last path would name the temporary directory, which exists, so the whole
  // string has to be examined.
  const std::vector<Case> cases = {
      {dir.str() + "/missing", "Directory does not exist: " + dir.str() + "/missing"},
      {dir.str() + "/file.txt", "Directory does not exist: " + dir.str() + "/file.txt"},
      {"", "Directory does not exist: "},
      {dir.str() + std::string("\0/x", 3),
       "Directory does not exist: " + dir.str() + std::string("\0/x", 3)},
  };
  for (const auto& c : cases) {
    auto scanned = scan_local_folder(c.path);
    ASSERT_FALSE(scanned) << c.path;
    EXPECT_EQ(scanned.error(), c.text);
  }
}

TEST(ScanLocalFolder, ImageWhoseMetadataCannotBeReadFailsTheWholeScan) {
  TempDir dir;
  dir.write("fine.jpg");
  dir.mkdir("sub");
  // The link has an image's name but no target, so its size and time cannot be read. The failure
  // discards fine.jpg too, and the text carries the system error without a path.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "sub" / "x.jpg");
  auto scanned = scan_local_folder(dir.str());
  ASSERT_FALSE(scanned);
  EXPECT_EQ(scanned.error(), "No such file or directory (os error 2)");
}

TEST(ScanLocalFolder, DanglingLinkWithoutImageNameIsSkipped) {
  TempDir dir;
  dir.write("fine.jpg");
  // Neither name has an image extension, so a missing target does no harm here: the links are
  // passed over and fine.jpg is still returned.
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "gone");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "gone.txt");
  auto scanned = scan_local_folder(dir.str());
  ASSERT_TRUE(scanned) << scanned.error();
  EXPECT_EQ(scanned.value().size(), 1u);
}

TEST(ScanLocalFolder, UnlistableDirectoryFailsTheWholeScan) {
  // Root can list a folder with no permission bits set, so the failure expected below would not
  // occur.
  if (geteuid() == 0) GTEST_SKIP() << "root lists directories whatever their permission bits";
  TempDir dir;
  dir.write("a.jpg");
  const auto locked = dir.mkdir("locked");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  // a.jpg can be read, but one folder that cannot be listed fails the whole scan, and the error
  // names that folder.
  auto scanned = scan_local_folder(dir.str());
  ASSERT_FALSE(scanned);
  EXPECT_EQ(scanned.error(),
            "Failed to read " + locked.string() + ": Permission denied (os error 13)");
}

}  // namespace
}  // namespace tavrin
