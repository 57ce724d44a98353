/*
 * Sends API requests to a loopback server and checks how an answer becomes either a list of alerts
 * or one AppError. Tests put canned answers under a path, and the server's handler returns them
 * and keeps the last request for inspection. fetch sends each request through the blocking call
 * and through the runtime task and expects equal results. The other tests cover broken connections
 * and the JSON body and content type of a request.
 */
#include "src/data/api_request.hpp"
#include "src/data/alerts/alert_records.hpp"
#include "src/data/auth_records_json.hpp"

#include "platform/credentials/credentials.hpp"
#include "platform/net/loopback_server.hpp"
#include "platform/runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace orvane::data;
namespace net = platform::net;

namespace {

using AlertList = std::vector<Alert>;

// The service double: one canned answer per path; the last request is kept.
class ApiRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler runs while the test waits for its answer, so it takes the mutex before it
        // touches `last` and `answers`. A path without an entry answers 404.
        auto started = net::LoopbackServer::start([this](const net::ServerRequest& r) {
            std::lock_guard lock(mutex);
            last = r;
            auto it = answers.find(r.path);
            return it != answers.end() ? it->second : net::ServerResponse{.status = 404, .body = "no route"};
        });
        ASSERT_TRUE(started.has_value()) << started.error();
        server = std::move(*started);
    }

    ApiClient client() const {
        // Each client gets a new session store on its own in-memory keyring, so no session passes
        // from one client to another.
        auto store = std::make_shared<SessionStore>(
            SessionStore::Options{std::nullopt, std::make_shared<platform::credentials::MemoryKeyring>()});
        return ApiClient::create(server->base_url(), {.store = store});
    }

    // The same request through the task and through the blocking form; both must agree.
    tl::expected<AlertList, AppError> fetch(const std::string& path) {
        const ApiClient c = client();
        auto blocking = fetch_api_json_blocking<AlertList>(c, c.get(path));
        // There are two layers here: the outer one tells whether the task finished at all, the
        // inner one holds the list or the AppError.
        auto task = platform::runtime::http_runtime().block_on(fetch_api_json<AlertList>(c, c.get(path)));
        EXPECT_TRUE(task.has_value()) << "the task did not finish";
        if (task) {
            EXPECT_EQ(*task, blocking) << path;
        }
        return blocking;
    }

    // These members are declared before the server and so destroyed after it. The handler uses
    // them and must not outlive them.
    std::mutex mutex;
    std::map<std::string, net::ServerResponse> answers;
    net::ServerRequest last;
    std::unique_ptr<net::LoopbackServer> server;
};

TEST_F(ApiRequestTest, AnswersBecomeTheRecordOrOneError) {
    const std::string alert = R"({"id":"a1","exchange":"binance","symbol":"BTC/USDT","price":65000})";
    struct Case {
        const char* path;
        net::ServerResponse answer;
        std::optional<AppError> error;  // none: one alert is read
    };
    // The body counts before the status: a success envelope or a bare list is read even with a
    // 500. An "error" field is used even when it is empty, and "message" does not replace it. A
    // page starting with <html>, after blanks, is reduced to "HTTP 404", while the upper-case
    // doctype is passed on as text. An empty body is a parse error even with a 204.
    const Case cases[] = {
        {"/envelope", {.status = 200, .body = R"({"success":true,"data":[)" + alert + "]}"}, std::nullopt},
        {"/envelope-despite-500", {.status = 500, .body = R"({"success":true,"data":[)" + alert + "]}"}, std::nullopt},
        {"/bare", {.status = 500, .body = "[" + alert + "]"}, std::nullopt},
        {"/refused", {.status = 200, .body = R"({"success":false,"error":"","message":"m"})"}, AppError::api(200, "")},
        {"/null-data",
         {.status = 200, .body = R"({"success":true,"data":null})"},
         AppError::api(200, "Response success=true but data is null")},
        {"/page", {.status = 404, .body = "  <html><body>gone</body></html>"}, AppError::api(404, "HTTP 404")},
        {"/page-upper", {.status = 404, .body = "<!DOCTYPE html>"}, AppError::api(404, "<!DOCTYPE html>")},
        {"/text", {.status = 401, .body = "Unauthorized"}, AppError::api(401, "Unauthorized")},
        {"/empty", {.status = 204, .body = ""}, AppError::deserialization("EOF while parsing a value at line 1 column 0: ")},
    };
    // All answers are in place before the first request, so the map does not change while the
    // handler reads it.
    for (const auto& c : cases) answers[c.path] = c.answer;
    for (const auto& c : cases) {
        auto r = fetch(c.path);
        if (c.error) {
            ASSERT_FALSE(r.has_value()) << c.path;
            EXPECT_EQ(r.error(), *c.error) << c.path << ": " << r.error().to_string();
        } else {
            ASSERT_TRUE(r.has_value()) << c.path << ": " << r.error().to_string();
            ASSERT_EQ(r->size(), 1u) << c.path;
            EXPECT_EQ((*r)[0].id, "a1");
        }
    }
}

TEST_F(ApiRequestTest, TransportFailuresAreNetworkErrors) {
    // The head arrives, the body is cut short: the body cannot be read.
    answers["/cut"] = {.status = 200, .body = R"({"success":true,"data":[]})", .truncate_body_at = 5};
    auto cut = fetch("/cut");
    ASSERT_FALSE(cut.has_value());
    // The status 200 did arrive, yet a body cut after 5 bytes counts as a transport failure and
    // not as bad JSON.
    EXPECT_TRUE(cut.error().is(AppError::Kind::Network)) << cut.error().to_string();

    // Created while the server still runs, because client() asks it for its address.
    const ApiClient c = client();
    server->stop();
    auto refused = fetch_api_json_blocking<AlertList>(c, c.get("/envelope"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().is(AppError::Kind::Network)) << refused.error().to_string();
    auto task = platform::runtime::http_runtime().block_on(fetch_api_json<AlertList>(c, c.get("/envelope")));
    // A refused connection does not stop the task. It finishes, and the failure is found in its
    // result.
    ASSERT_TRUE(task.has_value());
    ASSERT_FALSE(task->has_value());
    EXPECT_TRUE(task->error().is(AppError::Kind::Network));
}

TEST_F(ApiRequestTest, JsonBodiesAreCompactAndKeepAContentTypeGiven) {
    const LoginRequest login{"a@b.c", "pw"};
    net::HttpRequest request = client().post("/login");
    attach_json_body(request, login);
    EXPECT_EQ(request.body, R"({"email":"a@b.c","password":"pw"})");
    EXPECT_EQ(net::find_header(request.headers, "content-type"), "application/json");

    net::HttpRequest typed = client().post("/login");
    // The name is in lower case to show that attach_json_body finds an existing header whatever
    // its case.
    typed.headers.push_back({"content-type", "application/vnd.orvane+json"});
    attach_json_body(typed, login);
    std::size_t content_types = 0;
    // Counts without regard to case, so a second header spelled "Content-Type" would make this
    // two.
    for (const auto& h : typed.headers) content_types += net::header_name_equals(h.name, "Content-Type") ? 1 : 0;
    EXPECT_EQ(content_types, 1u);
    EXPECT_EQ(net::find_header(typed.headers, "Content-Type"), "application/vnd.orvane+json");

    // What goes out is what was attached.
    answers["/login"] = {.status = 200, .body = "[]"};
    ASSERT_TRUE(fetch_api_json_blocking<AlertList>(client(), std::move(request)).has_value());
    // `last` is written by the server's handler, so it is read under the same mutex.
    std::lock_guard lock(mutex);
    EXPECT_EQ(last.method, "POST");
    EXPECT_EQ(last.body, R"({"email":"a@b.c","password":"pw"})");
    EXPECT_EQ(last.header("Content-Type"), "application/json");
}

}  // namespace
