/*
 * Checks that files are sent and jobs made only inside folders the user chose, judged by where a
 * path really leads. ChosenTree lays out a folder with lookalikes and links around it, and
 * kPathCases states which paths count as inside. The first two tests split that table between
 * them, files going to the upload opener and directories to the job commands. The others follow a
 * whole run through the router and reopen the stored choice.
 */
#include "chosen_folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "router_test_support.hpp"
#include "temp_dir.hpp"

namespace tavrin {
namespace {

using json = nlohmann::json;

// A chosen folder "Photos", with beside it a folder of the same prefix and another folder, links
// from inside leading out and a link from outside leading in.
struct ChosenTree {
  // Declared first because photos is created inside it during initialization; it is also destroyed
  // last, after the state.
  TempDir dir;
  OpenState s;
  std::string photos = dir.mkdir("Photos").string();

  // The files and links are in place before the choice is made, and only Photos is chosen, so the
  // other folders are reachable but not allowed.
  ChosenTree() {
    dir.write("Photos/a.png", "a");
    dir.write("Photos/sub/b.png", "b");
    dir.write("Photos2/c.png", "c");
    dir.write("Other/d.png", "d");
    std::filesystem::create_directory_symlink(dir.path() / "Other", dir.path() / "Photos/out");
    std::filesystem::create_symlink(dir.path() / "Other/d.png", dir.path() / "Photos/evil.png");
    std::filesystem::create_directory_symlink(dir.path() / "Photos", dir.path() / "into");
    s.choose(photos);
  }
  // Joins plain text, leaving "..", "." and links in the path, so that resolving them is left to
  // the code under test.
  std::string at(const std::string& relative) const { return dir.str() + "/" + relative; }
};

struct PathCase {
  const char* relative;
  bool within;
};

// Both simple comparisons would fail here: "Photos2" begins with the text "Photos", and
// "Photos/../Other/d.png" begins with "Photos/" yet lies in Other. Links count by their target, so
// "into/a.png" is inside while "Photos/evil.png" is not.
const std::vector<PathCase> kPathCases = {
    {"Photos", true},
    {"Photos/", true},
    {"Photos/a.png", true},
    {"Photos/sub/b.png", true},
    {"Photos/./sub/../a.png", true},
    {"into/a.png", true},
    {"Photos/../Other/d.png", false},
    {"Photos2/c.png", false},
    {"Photos2", false},
    {"Photos/out/d.png", false},
    {"Photos/evil.png", false},
    {"Other", false},
    {"into", true},
    {"Photos/out", false},
    {"Photos/../Other", false},
};

TEST(ChosenFolders, AFileIsSentOnlyFromWithinAChosenFolderAfterItsPathIsResolved) {
  ChosenTree tree;
  const auto open = upload_opener_within(tree.s.commands.chosen().resolved());
  for (const auto& c : kPathCases) {
    const std::string path = tree.at(c.relative);
    // Follows links, so "into" and "Photos/out" count as directories and are left to the job test.
    if (std::filesystem::is_directory(path)) continue;
    const auto opened = open(path);
    EXPECT_EQ(opened.ok(), c.within) << c.relative;
    if (!c.within && !opened) {
      EXPECT_EQ(opened.error(), "file not in a chosen folder: " + path) << c.relative;
    }
  }
  EXPECT_EQ(open("/etc/passwd").error(), "file not in a chosen folder: /etc/passwd");
  EXPECT_EQ(open(tree.at("Photos2/missing.png")).error(),
            "file not in a chosen folder: " + tree.at("Photos2/missing.png"))
      << "a file that is not there is refused as well when it would lie outside";
  // A missing file inside the chosen folder passes the folder check and fails on reading, so its
  // error differs from the one above.
  EXPECT_EQ(open(tree.at("Photos/missing.png")).error(),
            "Failed to read file " + tree.at("Photos/missing.png") +
                ": No such file or directory (os error 2)");
}

TEST(ChosenFolders, AJobIsMadeOrLinkedOnlyForAFolderWithinAChosenOne) {
  for (const char* command : {"add_sync_job", "link_sync_job", "link_and_scan_sync_files"}) {
    // A new tree for each command keeps jobs of one from showing up in the next one's list.
    ChosenTree tree;
    for (const auto& c : kPathCases) {
      const std::string path = tree.at(c.relative);
      if (!std::filesystem::is_directory(path)) continue;
      const json args = {
          {"localPath", path}, {"albumId", "7"}, {"folderName", "F"}, {"only", "all"}};
      const auto answer = tree.s(command, args);
      if (c.within) {
        EXPECT_EQ(answer.outcome, RouteOutcome::success)
            << command << " " << c.relative << ": " << answer.text;
        // One job per folder: the next case's folder gets its own.
        const auto jobs = json::parse(tree.s("get_sync_jobs").text);
        ASSERT_FALSE(jobs.empty());
        EXPECT_EQ(tree.s("remove_sync_job", {{"jobId", jobs[0]["id"]}}).outcome,
                  RouteOutcome::success);
      } else {
        EXPECT_EQ(answer.text, "folder not chosen with the folder chooser: " + path)
            << command << " " << c.relative;
      }
    }
    // Accepted jobs were removed one by one, so an empty list also shows that the refused folders
    // left no job behind.
    EXPECT_EQ(tree.s("get_sync_jobs").text, "[]") << command;
  }
}

TEST(ChosenFolders, ARunSendsNoFileOutsideTheChosenFolders) {
  ChosenTree tree;
  const auto job = tree.s.ok("link_sync_job",
                             {{"localPath", tree.photos}, {"albumId", "7"}, {"folderName", "F"}});
  json files = json::array();
  const std::vector<std::string> outside = {"Photos/../Other/d.png", "Photos/out/d.png",
                                            "Photos/evil.png", "Photos2/c.png"};
  for (const auto& relative : outside) {
    files.push_back({{"path", tree.at(relative)},
                     {"filename", "x.png"},
                     {"albumId", "7"},
                     {"modifiedAt", "1"},
                     {"size", 1}});
  }
  files.push_back({{"path", "/etc/passwd"},
                   {"filename", "x.png"},
                   {"albumId", "7"},
                   {"modifiedAt", "1"},
                   {"size", 1}});
  // Starting succeeds although no file may be sent; the refusals arrive as the ends of single
  // files.
  ASSERT_EQ(tree.s.ok("start_sync_uploads", {{"runId", "r"},
                                             {"token", "t"},
                                             {"parallel", 2},
                                             {"jobId", job["id"]},
                                             {"files", files}}),
            nullptr);
  std::vector<json> ends;
  // The bound makes a run that never reports done fail the test on its count of ends instead of
  // looping forever.
  for (int round = 0; round < 100; ++round) {
    const auto news = tree.s.ok("next_sync_uploads", {{"runId", "r"}});
    for (const auto& end : news["ended"]) ends.push_back(end);
    if (news["done"] == true) break;
  }
  ASSERT_EQ(ends.size(), files.size());
  for (const auto& end : ends) {
    // With two uploads in parallel the ends may come in another order, so the index, not the
    // position, leads back to the file.
    const auto& path = files[end["index"].get<std::size_t>()]["path"].get<std::string>();
    // Comparing the whole object also rules out extra fields in the end.
    EXPECT_EQ(end, (json{{"index", end["index"]},
                         {"outcome", "unreadable"},
                         {"reason", "file not in a chosen folder: " + path}}));
  }
}

TEST(ChosenFolders, ChoosingKeepsTheFolderForLaterStarts) {
  TempDir dir;
  {
    // The first state is closed at the end of this block, so the second one can know the folder
    // only from what was kept in the directory.
    auto state = SyncState::open(dir.path());
    ChosenFolders chosen(*state);
    EXPECT_FALSE(chosen.check_folder("/home/u/Photos"));
    ASSERT_TRUE(chosen.choose("/home/u/Photos"));
    // A folder below the chosen one is accepted without being chosen itself.
    EXPECT_TRUE(chosen.check_folder("/home/u/Photos/2024"));
  }
  auto state = SyncState::open(dir.path());
  EXPECT_TRUE(ChosenFolders(*state).check_folder("/home/u/Photos"));
  EXPECT_FALSE(ChosenFolders(*state).check_folder("/home/u/Photos2"));
}

}  // namespace
}  // namespace tavrin
