// market-sim [port]: a simulated market-data service on 127.0.0.1 (REST and "/ws").
//
// Prints "market-sim listening on <base url>" and then reads fault commands, one a line, from
// standard input: "drop", "pause", "resume", "gap [n]", "malformed", "oversized [bytes]",
// "http <status> [count]", "delay <ms>", "quit". When standard input closes (started in the
// background) it serves on until SIGINT or SIGTERM; either one stops it cleanly at any time.
#include "tools/market-sim/market_sim.hpp"

#include "platform/os/process.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Shared by the main thread, which waits for the end, and the thread reading commands. The
// reader may still sit in a read of standard input when the process ends, so this outlives main.
struct Service {
    std::mutex mutex;
    std::unique_ptr<orvane::tools::MarketSim> sim;  // null once stopped
};

void apply_command(orvane::tools::MarketSim& sim, const std::string& command, std::istringstream& words) {
    if (command == "drop") sim.drop_connections();
    else if (command == "pause") sim.set_paused(true);
    else if (command == "resume") sim.set_paused(false);
    else if (command == "gap") {
        std::uint64_t n = 2;
        words >> n;
        sim.inject_gap(n);
    } else if (command == "malformed") sim.send_malformed();
    else if (command == "oversized") {
        std::size_t bytes = 32 * 1024 * 1024;
        words >> bytes;
        sim.send_oversized(bytes);
    } else if (command == "http") {
        int status = 500, count = 1;
        words >> status >> count;
        sim.fail_http(static_cast<std::uint16_t>(status), R"({"message":"injected failure"})", count);
    } else if (command == "delay") {
        long ms = 0;
        words >> ms;
        sim.set_http_delay(std::chrono::milliseconds(ms));
    }
}

bool known_command(const std::string& command) {
    for (const char* known : {"drop", "pause", "resume", "gap", "malformed", "oversized", "http", "delay"})
        if (command == known) return true;
    return false;
}

void read_commands(const std::shared_ptr<Service>& service) {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command.empty()) continue;
        if (command == "quit") break;
        if (!known_command(command)) {
            fmt::print(stderr, "market-sim: unknown command {}\n", command);
            continue;
        }
        std::lock_guard lock(service->mutex);
        if (!service->sim) return;
        apply_command(*service->sim, command, words);
        fmt::print("market-sim: {}\n", command);
        std::fflush(stdout);
    }
    // "quit" or a failed read ends the service; a closed input leaves it serving until a signal.
    // The signal is sent to the process, so the main thread's wait takes it.
    if (!std::cin.eof()) ::kill(::getpid(), SIGTERM);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts: the threads inherit the blocked signals, so only the wait below
    // receives them and the service always stops in order.
    platform::os::block_termination_signals();

    orvane::tools::MarketSimOptions options;
    if (argc > 1) options.port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    auto sim = orvane::tools::MarketSim::start(options);
    if (!sim) {
        fmt::print(stderr, "market-sim: {}\n", sim.error());
        return 1;
    }
    fmt::print("market-sim listening on {}\n", (*sim)->base_url());
    std::fflush(stdout);

    auto service = std::make_shared<Service>();
    service->sim = std::move(*sim);
    std::thread(read_commands, service).detach();

    platform::os::wait_for_termination_signal();
    std::lock_guard lock(service->mutex);
    service->sim->stop();
    service->sim.reset();
    return 0;
}
