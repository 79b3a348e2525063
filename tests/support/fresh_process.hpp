#pragma once
// Checks that must run where nothing has happened yet. A program numbers its
// record types once, in the order of first encoding, so a check that depends
// on which id a type gets runs in a process of its own: the test program run
// again for this one test. In there a mismatch is printed and the process
// exits non-zero, which the test in the parent reports.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/wire_bytes.hpp"

#define EXPECT_IN_FRESH_PROCESS(...)                        \
    do {                                                    \
        GTEST_FLAG_SET(death_test_style, "threadsafe");     \
        EXPECT_EXIT(                                        \
            {                                               \
                __VA_ARGS__;                                \
                std::_Exit(0);                              \
            },                                              \
            ::testing::ExitedWithCode(0), "");              \
    } while (false)

namespace testing_support {

// Inside the fresh process: prints `what` and exits with status 1 unless
// `condition` holds.
inline void Require(const bool condition, const std::string& what) {
    if (condition) return;
    std::fprintf(stderr, "%s\n", what.c_str());
    std::_Exit(1);
}

inline void RequireBytes(const wire_bytes::Bytes& got, const wire_bytes::Bytes& want) {
    Require(got == want, "got  " + wire_bytes::Dump(got) + "\nwant " + wire_bytes::Dump(want));
}

}  // namespace testing_support
