// A DDR calibration that streams a 2 MiB image, against a baseline that makes the same libusb
// calls in a bare loop, each against a virtual board. Prints the ratio of the wall times and the
// usbfs requests per chunk of each: the engine should add nothing to the link.
//
//   bench_ddr                  runs both under qv20-sim, alternately, and prints the figures
//   bench_ddr --child engine   (run by the host) do_ddr_test on the first board
//   bench_ddr --child bare     (run by the host) the same transfers straight through libusb

#include <libusb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/file_io.h"
#include "bench/support/goal.h"
#include "engine/operations.h"
#include "tests/support/sim_run.h"
#include "usblink/xusbcom.h"

namespace {

constexpr std::size_t IMAGE_SIZE = 2 * 1024 * 1024;
// 2 MiB in pieces of 4096 bytes makes 512 chunks.
constexpr std::size_t CHUNKS = IMAGE_SIZE / 4096;
// The only progress value is 100, which is one of the two that end the polling loop in bare_run,
// so the wait after the image stays short.
constexpr const char* SCRIPT = R"({"boards":[{"mode":"firmware","progress":[100]}]})";

// libusb reports errors as negative numbers; zero and positive results, such as a byte count,
// pass.
void check(int rc, const char* what) {
    if (rc < 0) {
        throw std::runtime_error(std::string(what) + ": " + libusb_error_name(rc));
    }
}

void bare_run(const qv20::Bytes& image) {
    libusb_context* ctx = nullptr;
    check(libusb_init(&ctx), "init");
    libusb_device_handle* h = libusb_open_device_with_vid_pid(ctx, 0x0416, 0x5963);
    if (h == nullptr) {
        throw std::runtime_error("no board");
    }
    check(libusb_set_configuration(h, 1), "set configuration");
    auto control = [&](uint8_t request, uint16_t value, uint16_t index) {
        check(libusb_control_transfer(h, 0x40, request, value, index, nullptr, 0, 1000), "control");
    };
    unsigned char word[4];
    int n = 0;
    // Each bulk write is announced by a control request that carries its length in the 16-bit
    // index field: 24 for the block, 4096 for a chunk. The length must therefore stay below 65536.
    auto write = [&](const unsigned char* data, int length) {
        control(0xA0, 0x12, static_cast<uint16_t>(length));
        check(libusb_bulk_transfer(h, 0x01, const_cast<unsigned char*>(data), length, &n, 1000),
              "bulk out");
    };
    // Every reply lands in the same word, so the polling loop at the end looks at the latest one.
    auto read = [&] { check(libusb_bulk_transfer(h, 0x81, word, 4, &n, 1000), "bulk in"); };
    check(libusb_claim_interface(h, 0), "claim");
    unsigned char block[24] = {0x00, 0xc0, 0x03, 0x28, 0, 0, 0, 0, 0x00, 0x00, 0x20};
    block[16] = 1;
    control(0xB0, 0, 0);
    write(block, sizeof block);
    read();
    // Each chunk costs a control request, a bulk write and a 4-byte reply, and the next one waits
    // for that reply. The length is fixed at 4096, so the image size must be a multiple of it or
    // the last write would read past the end.
    for (std::size_t offset = 0; offset < image.size(); offset += 4096) {
        write(image.data() + offset, 4096);
        read();
    }
    read();  // status word
    // Reads at least once, so the status word just taken is not tested as progress. Ends when the
    // first byte is 100 or 255.
    do {
        read();
    } while (word[0] != 100 && word[0] != 255);
    libusb_release_interface(h, 0);
    libusb_close(h);
    libusb_exit(ctx);
}

int child(const std::string& mode) {
    // Read before the clock starts, so the bare loop's time holds no file access; the engine is
    // given the file's name instead.
    const qv20::Bytes image = qv20::read_binary_file("image.bin", qv20::input::BOARD_IMAGE);
    const auto start = std::chrono::steady_clock::now();
    try {
        if (mode == "engine") {
            qv20::do_ddr_test(qv20::DEV_DDR, qv20::DDR_START_ADDRESS, "image.bin", "1");
        } else {
            bare_run(image);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s run failed: %s\n", mode.c_str(), e.what());
        return 1;
    }
    std::printf("seconds %.4f\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

// One run's figures: the seconds printed by the child, and the sum of the request counts in the
// host's summary records.
struct Measured {
    double seconds;
    long ioctls;
};

Measured measure(const std::string& self, const std::string& dir, const std::string& mode,
                 bool log) {
    qv20test::SimRun run;
    run.script = SCRIPT;
    run.workdir = dir;
    run.command = {self, "--child", mode};
    run.log = log;
    qv20test::SimResult r = qv20test::run_under_sim(run);
    const auto at = r.out.find("seconds ");
    // Either sign of failure ends the whole benchmark with status 1, after showing the child's
    // output, so no ratio is made from a failed run.
    if (r.status != 0 || at == std::string::npos) {
        std::fprintf(stderr, "%s run failed (%d):\n%s%s", mode.c_str(), r.status, r.out.c_str(),
                     r.err.c_str());
        std::exit(1);
    }
    long ioctls = 0;
    for (const auto& s : r.of_kind("summary")) {
        // The counts are kept by request name; added up, they give one total for the run.
        for (const auto& [name, count] : s["ioctls"].items()) {
            ioctls += count.get<long>();
        }
    }
    // Skips the 8 characters of "seconds " to reach the number.
    return {std::stod(r.out.substr(at + 8)), ioctls};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--child") {
        return child(argv[2]);
    }
    const std::string dir = qv20test::make_temp_dir();
    auto image = qv20test::pattern_bytes(IMAGE_SIZE, 3);
    qv20test::write_file(dir + "/image.bin", std::string(image.begin(), image.end()));
    const std::string self = qv20test::self_path();

    // Requests are counted in separate logged runs whose times are thrown away, so logging can't
    // weigh on the timed runs below.
    const long bare_ioctls = measure(self, dir, "bare", true).ioctls;
    const long engine_ioctls = measure(self, dir, "engine", true).ioctls;
    double bare = 1e9;
    double engine = 1e9;
    // The two kinds take turns, so a slow spell on the machine is likely to touch both, and the
    // minimum drops rounds that were disturbed. The 1e9 starting values give way to the first real
    // time.
    for (int round = 0; round < 3; ++round) {
        bare = std::min(bare, measure(self, dir, "bare", false).seconds);
        engine = std::min(engine, measure(self, dir, "engine", false).seconds);
    }
    std::printf("DDR run streaming 2 MiB (%zu chunks), best of 3:\n", CHUNKS);
    std::printf("  bare libusb loop %.3f s, engine %.3f s\n", bare, engine);
    // The totals also hold the requests for opening the board, starting and polling, spread over
    // the 512 chunks: a total of 2048 would print as 4.00.
    std::printf("  usbfs requests per chunk: bare %.2f, engine %.2f (totals %ld and %ld)\n",
                double(bare_ioctls) / CHUNKS, double(engine_ioctls) / CHUNKS, bare_ioctls,
                engine_ioctls);
    qv20bench::print_ratio("ddr", engine / bare, 1.05);  // the engine against the bare loop
    return 0;
}
