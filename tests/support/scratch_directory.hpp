#pragma once
// A directory of the test's own for the files of a run: logs, screenshots,
// working directories of the programs it starts.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// A fresh directory for one test, removed at its end. A failed test keeps
// it (the path is printed) with the logs and screenshots inside; setting
// VELLASTRINE_KEEP_TEST_DIRS keeps every one.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string_view label) {
        std::string pattern = ::testing::TempDir() + std::string(label) + "_XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~ScratchDirectory() {
        if (path.empty()) return;
        if (::testing::Test::HasFailure() || std::getenv("VELLASTRINE_KEEP_TEST_DIRS") != nullptr) {
            std::fprintf(stderr, "test files kept in %s\n", path.c_str());
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return path; }

private:
    std::filesystem::path path;
};

}  // namespace testing_support
