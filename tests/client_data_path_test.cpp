// The guard on the paths that a server names for the players' pictures: only
// a regular file under data/ of the working directory is opened, whatever
// the path says and wherever its links lead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "client/core/match/data_files.hpp"

namespace {

namespace fs = std::filesystem;

// A working directory of the test's own: data/ with a picture, a subfolder
// and two links, and beside data/ a config.txt and a file a link points at.
class DataPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "data_path_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = fs::canonical(pattern);
        fs::create_directories(home / "data/sub");
        std::ofstream(home / "data/player1.png") << "picture";
        std::ofstream(home / "config.txt") << "localhost\n";
        std::ofstream(home / "outside.png") << "not ours";
        fs::create_symlink(home / "outside.png", home / "data/out.png");
        fs::create_symlink("player1.png", home / "data/alias.png");
        previous = fs::current_path();
        fs::current_path(home);
    }
    void TearDown() override {
        fs::current_path(previous);
        fs::remove_all(home);
    }

    fs::path home;
    fs::path previous;
};

TEST_F(DataPathTest, OpensOnlyRegularFilesThatLieUnderData) {
    constexpr const char* NotUnderData = "not a file under data/";
    constexpr const char* NotRegular = "not a regular file";
    struct Case {
        std::string path;
        std::optional<std::string> refusal;  // none: opened, at the picture's own place
    };
    const Case cases[] = {
        {"data/player1.png", std::nullopt},
        {"data/sub/../player1.png", std::nullopt},  // ".." that comes back into data/
        {"data/../data/player1.png", std::nullopt},
        {"./data/player1.png", std::nullopt},
        {"data/alias.png", std::nullopt},  // a link that stays inside
        {"data/out.png", NotUnderData},    // a link that leads out
        {"../config.txt", NotUnderData},
        {"data/../config.txt", NotUnderData},
        {"data/../../etc/passwd", NotUnderData},
        {"/etc/passwd", NotUnderData},
        {"config.txt", NotUnderData},
        {"data/", NotUnderData},
        {"data", NotUnderData},
        {"", NotUnderData},
        {std::string("data/player1.png\0.txt", 21), NotUnderData},
        {"data/sub", NotRegular},
        {"data/missing.png", NotRegular},
    };
    for (const Case& c : cases) {
        const client::DataPath checked = client::CheckDataPath(c.path);
        if (!c.refusal) {
            EXPECT_FALSE(checked.Error.has_value()) << "'" << c.path << "': " << checked.Error->Text;
            EXPECT_EQ(checked.Path, (home / "data/player1.png").string()) << "'" << c.path << "'";
            continue;
        }
        EXPECT_EQ(checked.Path, "") << "'" << c.path << "' was let through";
        EXPECT_EQ(checked.Error.value_or(protocol::Error{}).Text, "open " + c.path + ": " + *c.refusal);
    }
}

}  // namespace
