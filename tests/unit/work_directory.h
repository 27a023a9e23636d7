#pragma once
// Test helper: a fresh temporary directory that is the current directory while a test runs, and
// is removed with everything in it afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

struct WorkDirectory {
    std::string path, old_cwd;

    // Makes /tmp/<prefix>-XXXXXX and enters it.
    void enter(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        path = pattern;
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        ASSERT_EQ(chdir(path.c_str()), 0);
    }
    void leave_and_remove() {
        EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0);
    }
};
