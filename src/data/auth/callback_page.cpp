/*
 * Builds the page the browser shows when a sign-in ends, along with the origin strings and
 * cross-origin headers that go with it. The page comes from one template whose placeholders are
 * filled by plain text replacement, for success and failure alike. Text handed in by the caller is
 * escaped before it goes in. No state is kept between calls, so their order is free.
 */
#include "src/data/auth/callback_page.hpp"

#include "platform/net/url.hpp"
#include "platform/text/unicode.hpp"
#include "src/data/settings/service_address.hpp"

#include <fmt/format.h>

namespace orvane::data {

namespace {

// Names between double underscores are placeholders, and one may stand in several places.
// __ACCENT__ must be a six-digit hex colour, because some style rules append two digits as its
// opacity: #039952 followed by 22 gives #03995222. A colour name would break those rules.
constexpr std::string_view kTemplate = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<meta name="robots" content="noindex, nofollow">
<title>__TITLE__ — Orvane</title>
<style>
:root{color-scheme:dark}
*{box-sizing:border-box}
html,body{margin:0;min-height:100%}
body{background:#060908;color:#e8edea;font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,monospace;display:flex;flex-direction:column;min-height:100vh}
.grid{position:fixed;inset:0;pointer-events:none;background-image:linear-gradient(rgba(255,255,255,.035) 1px,transparent 1px),linear-gradient(90deg,rgba(255,255,255,.035) 1px,transparent 1px);background-size:56px 56px;-webkit-mask-image:radial-gradient(ellipse at center,#000 30%,transparent 75%);mask-image:radial-gradient(ellipse at center,#000 30%,transparent 75%)}
.glow{position:fixed;top:-220px;left:50%;width:640px;height:440px;transform:translateX(-50%);border-radius:50%;background:__ACCENT__22;filter:blur(90px);pointer-events:none}
header{position:relative;display:flex;justify-content:space-between;align-items:center;padding:22px 28px}
.brand{display:flex;align-items:center;gap:12px;color:inherit;text-decoration:none}
.brand img{width:32px;height:32px}
.brand strong{display:block;font-size:14px;letter-spacing:.04em}
.brand small{display:block;font-size:10px;color:#8a958f;letter-spacing:.08em}
.badge{font-size:10px;letter-spacing:.14em;padding:6px 10px;border:1px solid __ACCENT__55;border-radius:999px;color:__ACCENT__}
main{position:relative;flex:1;display:flex;align-items:center;justify-content:center;padding:24px}
.card{position:relative;width:100%;max-width:520px;border-radius:16px;background:rgba(10,14,12,.86);border:1px solid rgba(255,255,255,.08);box-shadow:0 30px 80px rgba(0,0,0,.6);padding:36px;overflow:hidden}
.topline{position:absolute;top:0;left:0;right:0;height:1px;background:linear-gradient(90deg,transparent,__ACCENT__99,transparent)}
.icon{width:56px;height:56px;border-radius:14px;display:flex;align-items:center;justify-content:center;border:1px solid __ACCENT__55;background:__ACCENT__18;color:__ACCENT__}
h1{font-size:28px;margin:22px 0 10px;font-weight:600}
p{font-size:12px;line-height:1.7;color:#b7c2bc;margin:0}
.email{margin-top:18px;padding:12px 14px;border:1px solid rgba(255,255,255,.1);border-radius:10px;font-size:13px}
.email span{display:block;margin-top:4px;font-size:10px;color:#8a958f}
.actions{display:flex;flex-wrap:wrap;gap:10px;margin-top:26px}
.actions a,.actions button{flex:1;min-width:140px;padding:11px 14px;border-radius:10px;font:inherit;font-size:12px;text-align:center;cursor:pointer;text-decoration:none}
.primary{background:#039952;color:#fff;border:1px solid #039952}
.primary:hover{background:#04b862}
.secondary{background:transparent;color:#e8edea;border:1px solid rgba(255,255,255,.18)}
.foot{display:flex;justify-content:space-between;margin-top:26px;padding-top:14px;border-top:1px solid rgba(255,255,255,.06);font-size:10px;color:#8a958f}
footer{position:relative;text-align:center;padding:18px;font-size:10px;letter-spacing:.18em;text-transform:uppercase;color:#5d6862}
@media (max-width:520px){.card{padding:24px}h1{font-size:24px}header{padding:16px}}
</style>
</head>
<body>
<div class="grid"></div>
<div class="glow"></div>
<header>
<a class="brand" href="__ORIGIN__"><img src="__ORIGIN__/orvane-logo.svg" alt="" referrerpolicy="no-referrer"><span><strong>Orvane</strong><small>Vandrel terminal</small></span></a>
<span class="badge">__STATUS__</span>
</header>
<main>
<div class="card">
<div class="topline"></div>
<div class="icon">__ICON__</div>
<h1>__TITLE__</h1>
<p>__BODY__</p>
__EMAIL_ROW__
<div class="actions">
<a class="primary" href="__ORIGIN__">Open __HOST__</a>
<button class="secondary" type="button" onclick="window.close()">Close this tab</button>
</div>
<div class="foot"><span>Served by <b>Orvane</b> on this device</span><span>__HOST__</span></div>
</div>
</main>
<footer>Vandrel · Orvane native terminal</footer>
</body>
</html>
)html";

// Both icons draw with currentColor, so they take the accent colour set on the icon box. They are
// markup and go in unescaped.
constexpr std::string_view kCheckIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="26" height="26" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"><path d="M20 6 9 17l-5-5"/></svg>)";
constexpr std::string_view kWarningIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="26" height="26" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M12 9v4"/><path d="M12 17h.01"/><path d="M10.3 3.9 1.8 18a2 2 0 0 0 1.7 3h17a2 2 0 0 0 1.7-3L13.7 3.9a2 2 0 0 0-3.4 0Z"/></svg>)";

// The search goes on behind the inserted value, so a value that contains its own placeholder is
// not expanded again and the loop ends. The placeholder must not be empty, since an empty one
// matches at every position.
void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
    std::size_t at = 0;
    while ((at = text.find(placeholder, at)) != std::string::npos) {
        text.replace(at, placeholder.size(), value);
        at += value.size();
    }
}

}  // namespace

std::string auth_web_origin(std::string_view base_url) {
    // White space goes first, because a blank after the last slash would hide that slash from the
    // second step.
    const std::string_view trimmed = platform::net::trim_trailing_slashes(platform::text::trim(base_url));
    if (trimmed.empty()) return std::string(kMakerWebOrigin);
    return std::string(trimmed);
}

// Works byte by byte, which leaves UTF-8 text whole: the bytes of its longer sequences never equal
// one of these five characters. Escape a text just once, since a second pass would escape the
// ampersands of the first.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string render_callback_page(std::string_view web_origin, CallbackOutcome outcome, std::string_view email,
                                 std::string_view message) {
    // The host label falls back to the maker's when the origin does not parse or has no host.
    std::string host(kMakerWebHost);
    if (auto parsed = platform::net::parse_url(web_origin); parsed && !parsed->host.empty()) host = parsed->host;
    const bool ok = outcome == CallbackOutcome::success;
    std::string email_row;
    // On failure, or without an e-mail, the row stays empty and its placeholder vanishes from the
    // page.
    if (ok && !email.empty()) {
        email_row = fmt::format(R"(<div class="email">{}<span>Signed in with Google</span></div>)", html_escape(email));
    }
    std::string page(kTemplate);
    replace_all(page, "__ORIGIN__", html_escape(web_origin));
    replace_all(page, "__HOST__", html_escape(host));
    replace_all(page, "__TITLE__", html_escape(ok ? "You're signed in" : "Sign-in didn't complete"));
    replace_all(page, "__BODY__", html_escape(ok ? "Orvane is ready. You can close this tab and return to the app." : message));
    replace_all(page, "__ICON__", ok ? kCheckIcon : kWarningIcon);
    replace_all(page, "__ACCENT__", ok ? "#039952" : "#f87171");
    replace_all(page, "__STATUS__", ok ? "HANDOFF COMPLETE" : "ACTION NEEDED");
    // Goes last because each pass scans the whole page, earlier values included: an e-mail that
    // contains placeholder text is shown as it stands.
    replace_all(page, "__EMAIL_ROW__", email_row);
    return page;
}

// Rebuilds the origin from the parsed parts, so a path or query is dropped. For example, https on
// port 443 gets no port, while http on port 8080 ends in :8080.
std::string origin_of(std::string_view url) {
    auto parsed = platform::net::parse_url(url);
    if (!parsed) return std::string(url);
    // A colon within the host marks an IPv6 address, which needs brackets to keep its colons apart
    // from the port's.
    const bool v6 = parsed->host.find(':') != std::string::npos;
    std::string origin = parsed->scheme + "://" + (v6 ? "[" + parsed->host + "]" : parsed->host);
    const bool default_port =
        (parsed->scheme == "https" && parsed->port == 443) || (parsed->scheme == "http" && parsed->port == 80);
    // Browsers also leave the default port out of the Origin header, so the two can be compared as
    // text. Port 0 counts as no port.
    if (!default_port && parsed->port != 0) origin += fmt::format(":{}", parsed->port);
    return origin;
}

// The browser compares the allowed origin with the page's own as exact text, so it must come
// without a path or trailing slash. Vary tells caches that the answer depends on the asking
// origin.
platform::net::HttpHeaders callback_cors_headers(std::string_view allowed_origin) {
    return {
        {"Access-Control-Allow-Origin", std::string(allowed_origin)},
        {"Access-Control-Allow-Methods", "GET, OPTIONS"},
        {"Access-Control-Allow-Headers", "*"},
        {"Access-Control-Max-Age", "600"},
        {"Vary", "Origin"},
    };
}

}  // namespace orvane::data
