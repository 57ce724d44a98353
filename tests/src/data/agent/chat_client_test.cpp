/*
 * Checks the client that talks to a chat model provider, from address and model choice to the
 * requests sent and the answers read back. The first tests cover pure helpers: building endpoints,
 * reading model lists, spotting exhausted credits and shrinking the dashboard snapshot to a size
 * limit. The fixture then starts a simulated provider, saves its address in the settings and runs
 * the client's tasks to completion on a small runtime. Each of those tests queues an answer or
 * relies on the simulator's own, then checks the result or the recorded request. The last test
 * ties the system prompt's wording to the constants used in code.
 */
#include "src/data/agent/chat_client.hpp"

#include "platform/runtime/runtime.hpp"
#include "src/data/agent/system_prompt.hpp"
#include "tests/support/temp_folder.hpp"
#include "tools/chat-sim/chat_sim.hpp"

#include <gtest/gtest.h>

#include <random>

namespace orvane::data::agent {
namespace {

namespace fs = std::filesystem;
using tools::ChatSim;

TEST(AgentEndpoint, BaseFormsAndSources) {
    const AgentEnvironment::Values none;
    // A base may be pasted with a trailing slash or with an endpoint already on it. These endings
    // are removed before the wanted path is added, so the path does not appear twice.
    for (const char* base : {"https://x.test/v1/", "https://x.test/v1/chat/completions", "https://x.test/v1/models/"}) {
        EXPECT_EQ(resolve_agent_endpoint({base, "", {}}, none, "/models")->url, "https://x.test/v1/models") << base;
        EXPECT_EQ(resolve_agent_endpoint({base, "", {}}, none, "/chat/completions")->url, "https://x.test/v1/chat/completions");
    }
    EXPECT_EQ(normalize_agent_base("https://x.test//models/chat/completions/"), "https://x.test/");

    // A blank base next to an empty environment value is an error, whereas the case below, with
    // nothing set in either place, takes the default address.
    auto invalid = resolve_agent_endpoint({" ", "", {}}, {std::string(""), std::nullopt, std::nullopt}, "/models");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().message, "ORVANE_AI_BASE_URL is invalid");
    EXPECT_TRUE(invalid.error().cause);

    auto defaulted = resolve_agent_endpoint({"", "", {}}, none, "/models");
    EXPECT_EQ(defaulted->url, std::string(kDefaultAgentBaseUrl) + "/models");
    EXPECT_FALSE(defaulted->api_key);
    // A blank key in the settings gives way to the one from the environment, which is passed on
    // with its spaces intact.
    EXPECT_EQ(
        resolve_agent_endpoint({"https://h", " ", {}}, {std::nullopt, std::string(" k "), std::nullopt}, "/models")->api_key,
        " k ");

    // "Select model" counts as no choice, just like a blank. The order is the chosen model, then
    // the environment's, then gpt-4o-mini.
    EXPECT_EQ(resolve_agent_model("Select model", none), "gpt-4o-mini");
    EXPECT_EQ(resolve_agent_model(" ", {std::nullopt, std::nullopt, std::string("env")}), "env");
    EXPECT_EQ(resolve_agent_model("mine", {std::nullopt, std::nullopt, std::string("env")}), "mine");
}

TEST(ModelList, EntryForms) {
    using List = std::vector<std::string>;
    const auto ids = [](std::string_view body) { return model_ids_from_list(*json::parse(body)); };
    // Entries may be plain strings or objects with an id or a name. The number 7 is skipped, the
    // second "a" is merged, and the result is sorted.
    EXPECT_EQ(ids(R"({"data":[{"id":"b"},{"id":"a"},{"name":"c"},"a",{"id":7}]})"), (List{"a", "b", "c"}));
    EXPECT_EQ(ids(R"({"models":[{"name":"x","id":"y"}]})"), (List{"x"}));
    // A name that is present but not a string drops the entry; its id is not tried instead.
    EXPECT_EQ(ids(R"({"models":[{"name":5,"id":"y"}]})"), List{});
    EXPECT_EQ(ids(R"(["m1","m1"," "])"), (List{"m1"}));
    EXPECT_EQ(ids("{}"), List{});
}

TEST(ExhaustedCredits, Classification) {
    // Status 402 is enough by itself. Other statuses depend on the body, matched without regard to
    // case, and the bare word "credit" is not enough.
    EXPECT_TRUE(is_exhausted_credit_answer(402, ""));
    EXPECT_FALSE(is_exhausted_credit_answer(429, "Rate limit"));
    EXPECT_TRUE(is_exhausted_credit_answer(429, "You exceeded your current QUOTA"));
    EXPECT_TRUE(is_exhausted_credit_answer(500, R"({"code":"insufficient_quota"})"));
    EXPECT_FALSE(is_exhausted_credit_answer(500, "credit"));
}

// Builds a snapshot whose first dashboard holds the numbers 0 to items - 1 as ticks and a filler
// text of the given length, so a test can pick its size. The label and the plain string entry
// stand where trimming must cope with values that are not arrays or objects.
json::Value snapshot_with_market_data(std::size_t items, std::size_t padding) {
    std::string ticks;
    for (std::size_t i = 0; i < items; ++i) ticks += (i ? "," : "") + std::to_string(i);
    auto snapshot =
        json::parse(R"({"dashboards":[{"id":"d1","market_data":{"ticks":[)" + ticks + R"(],"label":"not an array"},"padding":")" +
                    std::string(padding, 'x') + R"(","last":true},"plain"]})");
    EXPECT_TRUE(snapshot);
    return snapshot ? std::move(*snapshot) : json::Value();
}

TEST(AgentContext, TrimmingSteps) {
    const json::Value small = snapshot_with_market_data(30, 10);
    EXPECT_EQ(agent_context_text(small), json::to_text(small));

    // Even under a generous limit, arrays in the market data are cut to their newest 12 entries:
    // of 0 to 29, the first one left is 18. The input snapshot is not changed.
    const json::Value trimmed = trim_agent_context(small, 1'000'000);
    const auto& ticks = *trimmed.find("dashboards")->as_array()->front().find("market_data")->find("ticks")->as_array();
    ASSERT_EQ(ticks.size(), 12u);
    EXPECT_EQ(ticks.front(), json::Value(18));
    EXPECT_EQ(small.find("dashboards")->as_array()->front().find("market_data")->find("ticks")->as_array()->size(), 30u);

    // Over the limit even when trimmed: the market data goes, the last member takes its place.
    const json::Value dropped = trim_agent_context(small, 50);
    const json::Object& dashboard = *dropped.find("dashboards")->as_array()->front().as_object();
    ASSERT_EQ(dashboard.size(), 3u);
    EXPECT_EQ(dashboard[1].key, "last");
    EXPECT_EQ(dashboard[2].key, "padding");

    // The filler alone is over the limit, so dropping the market data does not help. The text is
    // cut at the limit and the mark is added after it, which makes the result longer than the
    // limit by the mark's length.
    const json::Value big = snapshot_with_market_data(30, 250'000);
    const std::string text = agent_context_text(big);
    EXPECT_EQ(text.size(), kAgentSnapshotLimit + kTruncationMark.size());
    EXPECT_TRUE(text.ends_with(kTruncationMark));
    EXPECT_EQ(text.find("market_data"), std::string::npos);
    // A value without dashboards comes back as it is, even when it exceeds the limit.
    EXPECT_EQ(trim_agent_context(json::Value("scalar"), 1), json::Value("scalar"));
}

class ChatClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        // The simulator must be running before its address can be saved. Saving the full chat
        // address also makes the tests depend on the ending being stripped.
        auto saved = settings.save_agent_config({sim.base_url() + "/chat/completions", "sk-test", std::nullopt});
        ASSERT_TRUE(saved) << saved.error();
    }

    // Blocks until the task ends. The check covers the task having finished; a provider error is
    // still inside the returned value for the test to inspect.
    template <typename T>
    T run(boost::asio::awaitable<T> task) {
        auto result = runtime.block_on(std::move(task));
        EXPECT_TRUE(result);
        return std::move(*result);
    }
    json::Value last_body() {
        auto body = json::parse(sim.requests().back().body);
        EXPECT_TRUE(body);
        return body ? std::move(*body) : json::Value();
    }

    orvane::testing::TempFolder temp{"orvane-agent-chat"};
    // Members are built in the order they are declared, and root, settings and client each use
    // ones above them, so moving a line here can read something not yet constructed.
    fs::path root = temp.path();
    ChatSim sim;
    platform::runtime::Runtime runtime{{.worker_threads = 1, .name = "chat-test"}};
    AgentEnvironment environment;
    AgentProviderSettings settings{root, std::make_shared<platform::credentials::MemoryKeyring>(), environment};
    AgentChatClient client{
        settings, {.model_list_timeout = std::chrono::milliseconds(3000), .chat_timeout = std::chrono::milliseconds(3000)}};
};

TEST_F(ChatClientTest, DiscoversModelsWithTheHeaders) {
    auto models = run(client.discover_agent_models());
    ASSERT_TRUE(models) << models.error().message;
    EXPECT_EQ(*models, (std::vector<std::string>{"auto/best-fast", "sim-large", "sim-small"}));
    EXPECT_EQ(agent_model_presets(*models, "sim-large"), (std::vector<std::string>{"auto/best-fast"}));
    const auto request = sim.requests().back();
    EXPECT_EQ(request.path, "/v1/models");
    EXPECT_EQ(request.header("User-Agent"), "Orvane/0.1.4");
    EXPECT_EQ(request.header("X-Title"), "Orvane");
    EXPECT_TRUE(request.header("HTTP-Referer"));
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");

    // From here on the provider answers with an empty list, an error status, a body that is not
    // JSON, and an oversized body, each with its own message. An empty list is an error, not an
    // empty success.
    sim.set_models_answer({200, "{}", {}});
    EXPECT_EQ(run(client.discover_agent_models()).error().message,
              "Provider returned no models. Check the API base URL and credentials in Settings, then refresh models.");
    sim.set_models_answer({401, "bad key", {}});
    EXPECT_EQ(run(client.discover_agent_models()).error().message, "Model discovery failed (401 Unauthorized): bad key");
    sim.set_models_answer({200, "<html>", {}});
    EXPECT_EQ(run(client.discover_agent_models()).error().message, "error decoding response body");
    // 9 << 20 is 9 MiB, just past the 8 MiB limit, inside otherwise valid JSON, so size is the
    // reason for the refusal.
    sim.set_models_answer({200, "[\"" + std::string(9 << 20, 'm') + "\"]", {}});
    EXPECT_EQ(run(client.discover_agent_models()).error().message,
              "The provider's model list is larger than 8 MiB and was refused");
}

TEST_F(ChatClientTest, SendsOneSystemAndOneUserMessage) {
    // Saving an empty key replaces the one from SetUp, which is why no Authorization header is
    // expected below.
    ASSERT_TRUE(settings.save_agent_config({sim.base_url(), "", std::nullopt}));
    sim.push_chat_answer(ChatSim::reply("Done.\n```ui\n{\"action\":\"restore\"}\n```\n"));
    json::Object snapshot;
    snapshot.push_back("dashboards", json::Array{});
    auto reply = run(client.request_agent_reply({json::Value(std::move(snapshot)), "What now?", "Select model"}));
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(*reply, "Done.\n```ui\n{\"action\":\"restore\"}\n```\n");

    const auto request = sim.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_FALSE(request.header("Authorization"));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const json::Value body = last_body();
    const json::Object& members = *body.as_object();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key, "model");
    // The request passed "Select model", so the fallback model must be the one that is sent.
    EXPECT_EQ(members[0].value, json::Value("gpt-4o-mini"));
    EXPECT_EQ(members[1].value, json::Value(false));
    const json::Array& messages = *members[2].value.as_array();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(*messages[0].find("role"), json::Value("system"));
    EXPECT_EQ(*messages[0].find("content")->as_string(), kAgentSystemPrompt);
    // Snapshot and question travel in a single user message, with the snapshot first as compact
    // JSON.
    EXPECT_EQ(*messages[1].find("content"), json::Value("Dashboard snapshot:\n{\"dashboards\":[]}\n\nUser request:\nWhat now?"));
}

TEST_F(ChatClientTest, AnswersThatAreNotReplies) {
    struct Case {
        tools::ChatSimAnswer answer;
        std::string message;
    };
    const std::string credits =
        "\n\nThe provider reports exhausted credits or quota. Select another model (on a router, an auto/* model "
        "usually picks a healthy connection), or reconnect/top up the provider in its dashboard, then retry.";
    // An empty reply is a valid answer, while null content or an empty choices list is an error.
    // The credits advice is added after the provider's own text only when the status or body
    // points to exhausted credits. The size limit also comes before the status: a 500 with a 9 MiB
    // body is reported as too large.
    const Case cases[] = {
        {ChatSim::reply(""), ""},
        {{429, "Rate limit", {}}, "AI request failed (429 Too Many Requests): Rate limit"},
        {{429, "You exceeded your current quota", {}},
         "AI request failed (429 Too Many Requests): You exceeded your current quota" + credits},
        {{500, "insufficient_quota", {}}, "AI request failed (500 Internal Server Error): insufficient_quota" + credits},
        {ChatSim::exhausted_credits(),
         "AI request failed (402 Payment Required): " + ChatSim::exhausted_credits().body + credits},
        {{200, R"({"choices":[{"message":{"content":null}}]})", {}}, "AI provider returned no message content"},
        {{200, R"({"choices":[]})", {}}, "AI provider returned no message content"},
        {{200, "not json", {}}, "error decoding response body"},
        // NOLINTNEXTLINE(bugprone-string-constructor): past the limit on purpose
        {ChatSim::reply(std::string(10'000'000, 'x')), "The AI provider's reply is larger than 8 MiB and was refused"},
        {{500, std::string(9 << 20, 'e'), {}}, "The AI provider's reply is larger than 8 MiB and was refused"},
    };
    for (const auto& c : cases) {
        sim.push_chat_answer(c.answer);
        auto reply = run(client.request_agent_reply({json::Value(), "q", "m"}));
        // Puts reply and error message into one string, so a single table can hold both outcomes.
        EXPECT_EQ(reply ? *reply : reply.error().message, c.message) << c.answer.body.substr(0, 80);
    }
}

TEST_F(ChatClientTest, ASilentServiceTimesOut) {
    // The limits of 300 ms are far below the 1500 ms delay of the answers, so both calls must give
    // up first while the test stays short.
    AgentChatClient quick{settings,
                          {.model_list_timeout = std::chrono::milliseconds(300), .chat_timeout = std::chrono::milliseconds(300)}};
    sim.set_models_answer({200, R"(["m"])", std::chrono::milliseconds(1500)});
    sim.push_chat_answer({200, "{}", std::chrono::milliseconds(1500)});
    EXPECT_FALSE(run(quick.discover_agent_models()));
    EXPECT_FALSE(run(quick.request_agent_reply({json::Value(), "q", "m"})));
}

TEST(SystemPrompt, TeachesTheShortFencesAndTheReadRounds) {
    for (std::string_view fence : {"```trade\n", "```chart\n", "```ui\n", "```terminal\n", "```file\n"}) {
        EXPECT_NE(kAgentSystemPrompt.find(fence), std::string_view::npos) << fence;
    }
    EXPECT_EQ(kAgentSystemPrompt.find("orvane-"), std::string_view::npos);
    // The number in the prompt is plain text, so changing kAgentReadRounds without the prompt, or
    // the reverse, fails here instead of telling the model a wrong limit.
    EXPECT_NE(kAgentSystemPrompt.find("up to " + std::to_string(kAgentReadRounds) + " read rounds per user message"),
              std::string_view::npos);
    EXPECT_TRUE(kAgentSystemPrompt.starts_with("You are Orvane's autonomous trading agent."));
}

}  // namespace
}  // namespace orvane::data::agent
