// market-sim [port]: a simulated market-data service on 127.0.0.1 (REST and "/ws").
//
// Prints "market-sim listening on <base url>" and then reads fault commands, one a line, from
// standard input: "drop", "pause", "resume", "gap [n]", "malformed", "oversized [bytes]",
// "http <status> [count]", "delay <ms>", "quit".
#include "market-sim/market_sim.hpp"

#include <fmt/format.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    orvane::tools::MarketSimOptions options;
    if (argc > 1) options.port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    auto sim = orvane::tools::MarketSim::start(options);
    if (!sim) {
        fmt::print(stderr, "market-sim: {}\n", sim.error());
        return 1;
    }
    fmt::print("market-sim listening on {}\n", (*sim)->base_url());
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command.empty()) continue;
        if (command == "quit") break;
        if (command == "drop") (*sim)->drop_connections();
        else if (command == "pause") (*sim)->set_paused(true);
        else if (command == "resume") (*sim)->set_paused(false);
        else if (command == "gap") {
            std::uint64_t n = 2;
            words >> n;
            (*sim)->inject_gap(n);
        } else if (command == "malformed") (*sim)->send_malformed();
        else if (command == "oversized") {
            std::size_t bytes = 32 * 1024 * 1024;
            words >> bytes;
            (*sim)->send_oversized(bytes);
        } else if (command == "http") {
            int status = 500, count = 1;
            words >> status >> count;
            (*sim)->fail_http(static_cast<std::uint16_t>(status), R"({"message":"injected failure"})", count);
        } else if (command == "delay") {
            long ms = 0;
            words >> ms;
            (*sim)->set_http_delay(std::chrono::milliseconds(ms));
        } else {
            fmt::print(stderr, "market-sim: unknown command {}\n", command);
            continue;
        }
        fmt::print("market-sim: {}\n", command);
        std::fflush(stdout);
    }
    // Standard input closed (started in the background): serve until a signal arrives.
    if (std::cin.eof()) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        int received = 0;
        sigwait(&signals, &received);
    }
    (*sim)->stop();
    return 0;
}
