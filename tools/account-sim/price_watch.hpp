// The account double's view of the market: the live prices of every market that has an enabled
// alert rule, taken from the market-data service at a REST base address (the market double under
// `make run`) over its stream, as the terminal takes them, and handed to the alerts book's
// evaluation.
//
//   PriceWatch watch(book, market_sim_url);   // follows the book's rules from now on
//
// One stream (a ticker-only gateway bridge) per market, opened when a rule first names the
// market and kept while the watch lives; it reconnects on its own when the stream ends. Every
// ticker price is handed to `AlertsBook::on_price` with the time it arrived.
//
// Threads: the book's listener opens streams on the thread that changed the rules; the prices
// arrive on the runtime's workers. Dropping the watch waits for a price being evaluated, and none
// reaches the book afterwards.
#pragma once

#include "tools/account-sim/alerts_book.hpp"

#include <memory>
#include <string>

namespace orvane::tools {

class PriceWatch {
public:
    PriceWatch(AlertsBook& book, std::string market_base_url);
    ~PriceWatch();
    PriceWatch(const PriceWatch&) = delete;
    PriceWatch& operator=(const PriceWatch&) = delete;

    // The markets streamed so far.
    std::size_t streams() const;

    class Impl;

private:
    AlertsBook& book_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace orvane::tools
