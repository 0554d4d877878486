// The host of a results log's lines is the machine's DNS host name, as Winsock and the network
// know it, not its NetBIOS name (cut to 15 letters, in upper case).

#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/report_line.h"

namespace qv20 {
namespace {

TEST(HostName, IsTheDnsHostName) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    char name[256] = {};
    const int got = gethostname(name, sizeof name - 1);
    WSACleanup();
    ASSERT_EQ(got, 0);
    EXPECT_EQ(host_name(), std::string(name));
}

}  // namespace
}  // namespace qv20
