// Drives the board link from the command line, one operation a word, so that tests can run it
// as the child of the virtual board host:
//   open | open-all     enumerate (the first board / every board) into a new list
//   write:HEX | fill:N  write those bytes / N bytes of 0x5A to link 0
//   read:N              read up to N bytes from link 0, print "read HEX"
//   media:N             select media N on link 0
//   info                device info exchange with 80 zero bytes, print "info HEX"
//   drop                destroy the newest list
// Every list prints "links N" and a line "link ID NAME" per link. An ExitRequest prints
// "ExitRequest: TEXT", then "failure: KIND" (base/failure.h), and ends with status 1.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/exit_request.h"
#include "engine/board_link.h"
#include "usblink/xusbcom.h"

namespace {

std::vector<uint8_t> from_hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

void print_hex(const char* label, const std::vector<uint8_t>& bytes) {
    std::printf("%s ", label);
    for (uint8_t b : bytes) {
        std::printf("%02x", b);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::unique_ptr<qv20::XUsbComList>> lists;
    auto link = [&]() -> qv20::XUsbCom& {
        if (lists.empty() || lists.back()->get_dev().empty()) {
            throw qv20::ExitRequest("probe: no link");
        }
        return *lists.back()->get_dev().front();
    };
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string op = argv[i];
            const std::string arg =
                op.find(':') == std::string::npos ? "" : op.substr(op.find(':') + 1);
            if (op == "open" || op == "open-all") {
                lists.push_back(
                    std::make_unique<qv20::XUsbComList>(qv20::board_wire(), op == "open-all"));
                std::printf("links %zu\n", lists.back()->get_dev().size());
                for (auto* dev : lists.back()->get_dev()) {
                    std::printf("link %d %s\n", dev->get_id(), dev->name().c_str());
                }
            } else if (op.rfind("write:", 0) == 0) {
                link().write(from_hex(arg));
            } else if (op.rfind("fill:", 0) == 0) {
                link().write(std::vector<uint8_t>(std::stoul(arg), 0x5A));
            } else if (op.rfind("read:", 0) == 0) {
                print_hex("read", link().read(std::stoul(arg)));
            } else if (op.rfind("media:", 0) == 0) {
                link().set_media(std::stoi(arg));
            } else if (op == "info") {
                print_hex("info", link().get_info(std::vector<uint8_t>(80, 0)));
            } else if (op == "drop") {
                lists.pop_back();
            } else {
                std::fprintf(stderr, "probe: unknown operation %s\n", op.c_str());
                return 2;
            }
            std::fflush(stdout);
        }
    } catch (const qv20::ExitRequest& e) {
        std::printf("ExitRequest: %s\nfailure: %s\n", e.text().c_str(),
                    qv20::failure_name(e.failure()));
        return 1;
    }
    return 0;
}
