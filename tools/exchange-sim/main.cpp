// exchange-sim [port]: serves simulated balances of the supported exchanges on 127.0.0.1 for
// the key "sim-key", secret "sim-secret" and passphrase "sim-passphrase".
#include "tools/exchange-sim/exchange_sim.hpp"

#include "platform/os/process.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    // Comes before start so that threads created by the server inherit the signal mask and leave
    // termination to the wait below.
    platform::os::block_termination_signals();
    orvane::tools::ExchangeSim sim;
    sim.add_account({"sim-key", "sim-secret", "sim-passphrase"});
    for (const char* wallet : {"binance", "binance-margin", "binance-usdm", "binance-coinm", "bybit", "okx", "kucoin",
                               "kucoin-margin", "kucoin-futures"}) {
        sim.set_balance(wallet, "USDT", {25000.0, 1250.5});
        sim.set_balance(wallet, "BTC", {0.75, 0.0});
    }
    // atoi turns text that is not a number into 0, which asks for a free port just as a missing
    // argument does.
    auto port = sim.start(argc > 1 ? std::atoi(argv[1]) : 0);
    if (!port) {
        fmt::print(stderr, "{}\n", port.error());
        return 1;
    }
    fmt::print("exchange-sim listening on {}\n", sim.base_url());
    // Piped output is buffered, so without this a reader would not see the address while the
    // program waits.
    std::fflush(stdout);
    platform::os::wait_for_termination_signal();
    sim.stop();
    return 0;
}
