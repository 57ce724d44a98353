// Public conformance data that a test reads from the shared fixtures: in CI (`CI` set) a missing
// folder fails the test, so a run that lost its data cannot pass by skipping; elsewhere the test
// is skipped with a message.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#define ORVANE_REQUIRE_FOLDER(folder, what)                                                                \
    do {                                                                                                   \
        if (!std::filesystem::is_directory(folder)) {                                                      \
            if (std::getenv("CI")) FAIL() << "no " << (what) << " at " << (folder) << " (required in CI)"; \
            GTEST_SKIP() << "no " << (what) << " at " << (folder);                                         \
        }                                                                                                  \
    } while (false)
