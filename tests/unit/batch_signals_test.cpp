// A batch run ended by a signal from outside in the middle of a save: the temporary file is
// removed, whatever was at the name stays, and the signal still ends the process.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "machine/files.h"
#include "machine/host.h"
#include "work_directory.h"

namespace {

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void save_and_get(int signal_number) {
    Host::start();
    Files::begin_file("pic.tga");
    const uint8_t bytes[3] = {1, 2, 3};
    Files::write_bytes(bytes, 3);
    raise(signal_number);
}

TEST(BatchSignalsDeathTest, ASignalDuringASaveLeavesNoTemporaryFile) {
    WorkDirectory work;
    work.enter("morvik-batch-signals");
    std::ofstream("pic.tga", std::ios::binary) << "old picture";
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGALRM, SIGXCPU}) {
        EXPECT_EXIT(save_and_get(sig), ::testing::KilledBySignal(sig), "") << sig;
        EXPECT_EQ(read_whole("pic.tga"), "old picture") << sig;
        EXPECT_EQ(std::system("test \"$(ls -A)\" = pic.tga"), 0) << "files left after " << sig;
    }
    work.leave_and_remove();
}

// nohup's SIGHUP stays ignored: the run goes on.
TEST(BatchSignalsDeathTest, ASignalIgnoredAtStartStaysIgnored) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            Host::start();
            raise(SIGHUP);
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
