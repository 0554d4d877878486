/*
 * Runs a table of actions through exit_status_of and checks that a return gives 0, an ExitRequest
 * its number, and a message or other throw status 1 with a line on standard error.
 */
#include "base/exit_status.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "base/exit_request.h"
#include "base/output.h"
#include "tests/support/captured_output.h"

namespace qv20 {
namespace {

// Keeps what reaches standard output and standard error apart, for one test.
class CapturedStreams : public ::testing::Test {
  protected:
    qv20test::CapturedOutput output_;
};

struct EndCase {
    const char* name;
    std::function<void()> action;
    int status;
    const char* err;
};

TEST_F(CapturedStreams, TurnsEveryEndIntoItsStatus) {
    const EndCase cases[] = {
        {"return", [] {}, 0, ""},
        {"orderly stop", [] { throw ExitRequest(0); }, 0, ""},
        {"no board", [] { throw ExitRequest(2); }, 2, ""},
        {"file missing", [] { throw ExitRequest(3); }, 3, ""},
        {"message", [] { throw ExitRequest(std::string("LIBUSB_ERROR_TIMEOUT")); }, 1,
         "LIBUSB_ERROR_TIMEOUT\n"},
        // A message that reads like a status is still a message.
        {"numeric message", [] { throw ExitRequest(std::string("3")); }, 1, "3\n"},
        {"conversion", [] { throw ConversionError("not a hexadecimal number: zz"); }, 1,
         "not a hexadecimal number: zz\n"},
        {"other error", [] { throw std::runtime_error("bad"); }, 1, "bad\n"},
        {"not an exception", [] { throw 42; }, 1, "Unknown error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's capture lasts for the whole table, so the text of the case before must go
        // or the comparison below would see both.
        output_.err.clear();
        EXPECT_EQ(exit_status_of(c.action), c.status);
        EXPECT_EQ(output_.err, c.err);
    }
    // Standard output is not cleared between cases, so this one check covers the whole table.
    EXPECT_EQ(output_.out, "");
}

}  // namespace
}  // namespace qv20
