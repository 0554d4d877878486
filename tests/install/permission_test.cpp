// A user without the board access rule: the board's device node belongs to root and is not
// open to others, as on a workstation before the udev rule is installed. The product runs as
// an unprivileged user (nobody) under the virtual board host, with the real libusb.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/sim_run.h"

namespace {

constexpr const char* FIRMWARE_BOARD = R"({"boards":[{"mode":"firmware"}]})";

// The host's testbed directory must be open to the user: libusb's device monitor binds a socket
// there and each open connects to the node's ioctl socket. Only the device node keeps the mode
// under test. Runs as root until setpriv drops to nobody for the product.
constexpr const char* AS_NOBODY = R"(set -e
node="$UMOCKDEV_DIR/dev/bus/usb/001/002"
chmod 1777 "$UMOCKDEV_DIR"
chmod 0666 "$UMOCKDEV_DIR/ioctl/dev/bus/usb/001/002"
chown root:root "$node"
chmod "$1" "$node"
exec setpriv --reuid=65534 --regid=65534 --clear-groups "$2" -w SPI 100)";

// The README's place is that of the build's install prefix.
constexpr const char* ACCESS_MESSAGE =
    "opening board 1-1 failed: LIBUSB_ERROR_ACCESS (no permission to use the board). Install "
    "the udev rule for 0416:5963, which opens the boards to the user at the seat and to the "
    "group plugdev (join it to work over SSH; see \"Permissions\" in the README in " QV20_DOC_DIR
    "/), and plug the board in again; on Windows, bind the WinUSB driver to the board.\n";

struct NodeCase {
    const char* mode;
    bool opened;
};

void PrintTo(const NodeCase& c, std::ostream* os) {
    *os << "node mode " << c.mode;
}

class BoardAccess : public ::testing::TestWithParam<NodeCase> {
  protected:
    void SetUp() override {
        if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv")) {
            GTEST_SKIP() << "needs root and setpriv (util-linux) to run the tool as nobody";
        }
        dir_ = qv20test::make_temp_dir();
        ::chmod(dir_.c_str(), 0755);  // the working directory of the unprivileged tool
    }
    void TearDown() override {
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }

    qv20test::SimResult run(const char* mode) {
        qv20test::SimRun sim;
        sim.script = FIRMWARE_BOARD;
        sim.workdir = dir_;
        sim.command = {"sh", "-c", AS_NOBODY, "sh", mode, WENDREL_PATH};
        return qv20test::run_under_sim(sim);
    }

    std::string dir_;
};

TEST_P(BoardAccess, ToolSaysHowToGetAccessOnlyWhenTheNodeIsClosedToTheUser) {
    if (!qv20test::sys_is_mounted()) {
        GTEST_SKIP() << qv20test::NO_SYS;
    }
    const NodeCase c = GetParam();
    const qv20test::SimResult r = run(c.mode);
    const bool board_opened = !r.of_kind("event").empty() && !r.transfers().empty();
    EXPECT_EQ(board_opened, c.opened) << r.out << r.err;
    if (c.opened) {
        // The same unprivileged set-up reaches the board once the node is open to the user.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("Test Pass\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("LIBUSB_ERROR_ACCESS"), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "SPI\n");
        EXPECT_EQ(r.err, ACCESS_MESSAGE);
    }
}

INSTANTIATE_TEST_SUITE_P(NodeModes, BoardAccess,
                         ::testing::Values(NodeCase{"0600", false}, NodeCase{"0644", false},
                                           NodeCase{"0666", true}),
                         [](const auto& info) { return std::string("mode") + info.param.mode; });

}  // namespace
