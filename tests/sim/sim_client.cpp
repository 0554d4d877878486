// A small raw-libusb host for testing the virtual board on its own, without the product's link.
// Usage: sim_client list | claim2 | reenum | bench N | steps STEP...
//   STEP: c:REQ:VALUE:INDEX  vendor control request, no data stage
//         w:HEX              length announcement (0xA0) and bulk OUT of HEX
//         o:HEX              bulk OUT without announcement
//         i:LEN[:MS]         bulk IN of LEN bytes, MS time-out (default 1000)
// SIM_BOARD=K picks the K-th board in libusb's order instead of the first.
// Every step prints one line: its letter, then "ok" and any IN data as hex, or libusb's error.
#include <libusb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t VID = 0x0416;
constexpr uint16_t PID = 0x5963;

// The pointers returned are borrowed from the list stored through `list` and hold no references of
// their own, so a caller must open or query them before it frees that list. When libusb cannot
// enumerate, n is negative, the loop does not run and the result is empty.
std::vector<libusb_device*> boards(libusb_context* ctx, libusb_device*** list) {
    const ssize_t n = libusb_get_device_list(ctx, list);
    std::vector<libusb_device*> found;
    for (ssize_t i = 0; i < n; ++i) {
        // Zeroed first, so a device whose descriptor could not be read matches neither number.
        libusb_device_descriptor d{};
        libusb_get_device_descriptor((*list)[i], &d);
        if (d.idVendor == VID && d.idProduct == PID) {
            found.push_back((*list)[i]);
        }
    }
    return found;
}

// Joins the bus number and the port chain the way Linux names USB devices: bus 1, ports 2 and 3
// give "1-2.3". When n is 0 or an error, only the bus number is left.
std::string port_of(libusb_device* dev) {
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(dev, ports, 8);
    std::string text = std::to_string(libusb_get_bus_number(dev));
    for (int i = 0; i < n; ++i) {
        text += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
    }
    return text;
}

// Ends the process with status 3 instead of returning a failure, so callers get a handle that is
// open, configured and has interface 0 claimed. They must close it themselves.
libusb_device_handle* open_first(libusb_context* ctx) {
    libusb_device** list = nullptr;
    auto found = boards(ctx, &list);
    const char* pick = std::getenv("SIM_BOARD");
    // The index counts from 0, so SIM_BOARD=1 takes the second board. Text that is not a number
    // reads as 0.
    const std::size_t k = pick != nullptr ? std::strtoul(pick, nullptr, 10) : 0;
    libusb_device_handle* h = nullptr;
    // The size test comes first and keeps found[k] in range: with one board and k = 1, 1 <= 1 ends
    // here without touching the vector.
    if (found.size() <= k || libusb_open(found[k], &h) != 0) {
        std::printf("open failed\n");
        std::exit(3);
    }
    // The open handle keeps its own reference to the device, so the list can drop all of its
    // references now.
    libusb_free_device_list(list, 1);
    // The configuration comes before the claim, because interfaces belong to the active
    // configuration and libusb wants it set while none is claimed.
    int r = libusb_set_configuration(h, 1);
    if (r == 0) {
        r = libusb_claim_interface(h, 0);
    }
    if (r != 0) {
        std::printf("setup %s\n", libusb_error_name(r));
        std::exit(3);
    }
    return h;
}

// Reads two digits per byte, so "5a01" gives 0x5A and 0x01. A last digit without a partner is left
// out, and a pair that does not start as a hex number makes std::stoul throw.
std::vector<uint8_t> unhex(const std::string& text) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string hex(const uint8_t* data, int n) {
    std::string text;
    // Two digits and the NUL that snprintf adds.
    char two[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", data[i]);
        text += two;
    }
    return text;
}

// 0x40 marks a vendor request to the device in the host-to-device direction. With no data stage,
// success is 0 and an error is a negative libusb code.
int control(libusb_device_handle* h, uint8_t req, uint16_t value, uint16_t index) {
    return libusb_control_transfer(h, 0x40, /* bRequest */ req, /* wValue */ value,
                                   /* wIndex */ index, nullptr, 0, 1000);
}

// Takes the bytes by value because libusb wants a non-const buffer for both directions. Bit 7 of
// the endpoint address gives the direction: 0x01 is OUT, and 0x81 in the reads is IN.
int bulk_out(libusb_device_handle* h, std::vector<uint8_t> data) {
    int done = 0;
    return libusb_bulk_transfer(h, 0x01, data.data(), static_cast<int>(data.size()), &done, 1000);
}

void report(char step, int r, const std::string& data = "") {
    if (r < 0) {
        std::printf("%c %s\n", step, libusb_error_name(r));
    } else {
        std::printf("%c ok%s%s\n", step, data.empty() ? "" : " ", data.c_str());
    }
}

// Expects the letter at position 0 and the colon at position 1; the arguments start at position 2.
void run_step(libusb_device_handle* h, const std::string& step) {
    const char kind = step[0];
    const std::string rest = step.size() > 2 ? step.substr(2) : "";
    if (kind == 'c') {
        // REQ and VALUE are hex but INDEX is decimal: "c:A0:12:24" sends request 0xA0 with value
        // 0x12 and index 24, the same announcement that "w" makes for 24 bytes.
        const auto a = rest.find(':'), b = rest.find(':', a + 1);
        report(
            kind,
            control(h, static_cast<uint8_t>(std::stoul(rest.substr(0, a), nullptr, 16)),
                    static_cast<uint16_t>(std::stoul(rest.substr(a + 1, b - a - 1), nullptr, 16)),
                    static_cast<uint16_t>(std::stoul(rest.substr(b + 1)))));
    } else if (kind == 'w' || kind == 'o') {
        const auto data = unhex(rest);
        // The announcement carries the byte count in wIndex and has to precede the data. If it
        // fails, the bulk transfer is skipped and its error is the one reported.
        int r = kind == 'w' ? control(h, 0xA0, 0x12, static_cast<uint16_t>(data.size())) : 0;
        report(kind, r == 0 ? bulk_out(h, data) : r);
    } else if (kind == 'i') {
        const auto colon = rest.find(':');
        const int len = std::stoi(rest.substr(0, colon));
        // Without a second colon the time-out is 1000 ms. libusb takes 0 as no time-out at all, so
        // "i:4:0" waits until data or an error comes.
        const unsigned ms = colon == std::string::npos ? 1000 : std::stoul(rest.substr(colon + 1));
        std::vector<uint8_t> buf(static_cast<std::size_t>(len));
        int got = 0;
        const int r = libusb_bulk_transfer(h, 0x81, buf.data(), len, &got, ms);
        report(kind, r, hex(buf.data(), got));
    }
    // Flushed after each step, so a reader on a pipe sees a result before the next step starts to
    // wait.
    std::fflush(stdout);
}

// Prints the number of boards, then one line each with port path and device address, in the order
// that SIM_BOARD counts.
int list(libusb_context* ctx) {
    libusb_device** l = nullptr;
    auto found = boards(ctx, &l);
    std::printf("%zu\n", found.size());
    for (auto* d : found) {
        std::printf("%s %d\n", port_of(d).c_str(), libusb_get_device_address(d));
    }
    libusb_free_device_list(l, 1);
    return 0;
}

// Two open files of one board: the second claim must be refused while the first holds it.
int claim_twice(libusb_context* ctx) {
    libusb_device_handle* first = open_first(ctx);
    libusb_device** l = nullptr;
    auto found = boards(ctx, &l);
    // The second handle is opened bare: open_first would try to claim the interface and end the
    // process when refused.
    libusb_device_handle* second = nullptr;
    libusb_open(found[0], &second);
    libusb_free_device_list(l, 1);
    // The results are printed rather than judged, and the function returns 0 whatever they are, so
    // the caller has to read the lines.
    std::printf("second claim %s\n", libusb_error_name(libusb_claim_interface(second, 0)));
    std::printf("second set_configuration %s\n",
                libusb_error_name(libusb_set_configuration(second, 1)));
    // Closing the handle drops its claim. The pause gives that time to take effect before the
    // claim is tried again.
    libusb_close(first);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("after close %s\n", libusb_error_name(libusb_claim_interface(second, 0)));
    libusb_close(second);
    return 0;
}

// Sends the writer's second block so that the board leaves, then waits for its return.
int reenumerate(libusb_context* ctx) {
    libusb_device_handle* h = open_first(ctx);
    run_step(h, "c:B0:3:0");
    // Byte 3 is the top byte of a little-endian word, hence 0x87000000. Bytes 8 to 11, where bench
    // puts its total, stay zero.
    std::vector<uint8_t> block(24, 0);
    block[3] = 0x87;  // param_a 0x87000000, empty payload
    // -1 is libusb's LIBUSB_ERROR_IO, so a failed announcement is printed under that name.
    report('w', control(h, 0xA0, 0x12, 24) == 0 ? bulk_out(h, block) : -1);
    run_step(h, "i:4");
    run_step(h, "i:4");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run_step(h, "c:B0:5:0");
    libusb_close(h);
    // Up to 60 looks with 50 ms between them, so about three seconds plus the time of the scans.
    // Each look uses a fresh context, so nothing from before the board left is carried over.
    for (int tries = 0; tries < 60; ++tries) {
        libusb_context* fresh = nullptr;
        libusb_init(&fresh);
        libusb_device** l = nullptr;
        auto found = boards(fresh, &l);
        const int n = static_cast<int>(found.size());
        // Read before the list is freed, since found only borrows its devices.
        const int addr = n > 0 ? libusb_get_device_address(found[0]) : 0;
        libusb_free_device_list(l, 1);
        libusb_exit(fresh);
        if (n > 0) {
            std::printf("back after %d tries as devnum %d\n", tries, addr);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("never came back\n");
    return 1;
}

// Round trips of the DDR payload shape: announcement, 4096-byte chunk, 4-byte size answer.
int bench(libusb_context* ctx, int rounds) {
    libusb_device_handle* h = open_first(ctx);
    // The total has to fit 32 bits, so rounds must stay below 1048576; that many times 4096 is
    // exactly 2^32.
    const uint32_t total = static_cast<uint32_t>(rounds) * 4096;
    std::vector<uint8_t> block(24, 0);
    for (int i = 0; i < 4; ++i) {
        // Stores the total in little-endian order: 256 rounds are 0x00100000 bytes, which become
        // 00 00 10 00 in bytes 8 to 11.
        block[8 + i] = static_cast<uint8_t>(total >> (8 * i));
    }
    control(h, 0xB0, 0, 0);
    control(h, 0xA0, 0x12, 24);
    bulk_out(h, block);
    uint8_t word[4];
    int got = 0;
    libusb_bulk_transfer(h, 0x81, word, 4, &got, 1000);
    std::vector<uint8_t> chunk(4096, 0x5A);
    // The clock starts after the block and its answer, so only the chunk rounds are timed.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        // The order is the protocol's: announce, send, read the answer. The first transfer that
        // fails skips the others and ends the run.
        if (control(h, 0xA0, 0x12, 4096) != 0 || bulk_out(h, chunk) != 0 ||
            libusb_bulk_transfer(h, 0x81, word, 4, &got, 1000) != 0) {
            std::printf("round %d failed\n", i);
            libusb_close(h);
            return 1;
        }
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The rate counts whole rounds of three transfers, not single transfers: 1000 rounds in 0.5 s
    // print 2000 per second.
    std::printf("%d round trips in %.3f s: %.0f per second\n", rounds, s, rounds / s);
    for (int i = 0; i < 4; ++i) {  // status word and progress, so the board ends clean
        libusb_bulk_transfer(h, 0x81, word, 4, &got, 1000);
    }
    libusb_close(h);
    return 0;
}

}  // namespace

// The exit status is 2 without a command, 3 when libusb or the board cannot be set up, and 1 when
// reenum or bench fails. A failed step does not change it; its outcome stands in the printed line.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sim_client list|claim2|reenum|bench N|steps STEP...\n");
        return 2;
    }
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) != 0) {
        std::printf("init failed\n");
        return 3;
    }
    const std::string what = argv[1];
    int status = 0;
    if (what == "list") {
        status = list(ctx);
    } else if (what == "claim2") {
        status = claim_twice(ctx);
    } else if (what == "reenum") {
        status = reenumerate(ctx);
    } else if (what == "bench" && argc > 2) {
        status = bench(ctx, std::atoi(argv[2]));
    } else if (what == "steps") {
        // All steps share one handle, so the claim and the board's state carry over from each step
        // to the next.
        libusb_device_handle* h = open_first(ctx);
        for (int i = 2; i < argc; ++i) {
            run_step(h, argv[i]);
        }
        libusb_release_interface(h, 0);
        libusb_close(h);
    }
    libusb_exit(ctx);
    return status;
}
