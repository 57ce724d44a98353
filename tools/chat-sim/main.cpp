// chat-sim [port]: a local OpenAI-compatible chat service on 127.0.0.1 that lists three models
// and answers every chat request with a chart block and a paper trade block (fifteen paragraphs
// of Markdown for one that asks for a "long reply").
#include "tools/chat-sim/chat_sim.hpp"

#include "platform/os/process.hpp"

#include <fmt/format.h>

#include <cstdlib>

int main(int argc, char** argv) {
    platform::os::block_termination_signals();
    orvane::tools::ChatSim sim;
    auto port = sim.start(static_cast<std::uint16_t>(argc > 1 ? std::atoi(argv[1]) : 0));
    if (!port) {
        fmt::print(stderr, "{}\n", port.error());
        return 1;
    }
    fmt::print("chat-sim listening on {}\n", sim.base_url());
    std::fflush(stdout);
    platform::os::wait_for_termination_signal();
    sim.stop();
    return 0;
}
