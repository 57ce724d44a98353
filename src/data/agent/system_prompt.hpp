// The agent's system prompt: what the model is, what the user message holds, and the whole
// directive protocol (the "trade", "chart", "ui", "terminal" and "file" fences with their keys,
// defaults and rules). It is the contract with the directive readers, sent verbatim as the
// system message of every chat request and never shown to the trader.
#pragma once

#include <string_view>

namespace orvane::data::agent {

// Read rounds the request cycle allows per trader message; the prompt promises the same number.
inline constexpr int kAgentReadRounds = 3;

extern const std::string_view kAgentSystemPrompt;

}  // namespace orvane::data::agent
