#include "server/console.hpp"

#include <algorithm>
#include <ctime>
#include <set>

#include <fmt/format.h>

#include "platform/log/log.hpp"

namespace server::console {
namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* kSessionCookie = "velmora_console";
constexpr const char* kLoginCookie = "velmora_console_login";
// Reasons and notes are for people to read; longer texts are cut here rather than refused.
constexpr size_t kMaxReasonBytes = 500;
// The dashboard shows this many most recent days that have events.
constexpr size_t kDashboardDays = 30;

constexpr const char* kStyle = R"css(
body { font-family: "DejaVu Sans", sans-serif; margin: 0; color: #1d2433; background: #f4f6fa; }
header { background: #1d3557; color: #fff; padding: 10px 24px; display: flex; align-items: center; gap: 24px; }
header h1 { font-size: 18px; margin: 0; }
header nav a { color: #fff; margin-right: 16px; text-decoration: none; }
header nav a:hover { text-decoration: underline; }
header form { margin-left: auto; }
main { padding: 16px 24px; max-width: 1200px; }
table { border-collapse: collapse; background: #fff; margin: 8px 0 16px; }
th, td { border: 1px solid #d4d9e2; padding: 4px 8px; text-align: left; vertical-align: top; }
th { background: #e8ecf3; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.state { font-weight: bold; padding: 1px 6px; border-radius: 3px; }
.state-pending { background: #fff3bf; } .state-approved { background: #d3f9d8; }
.state-refused { background: #ffe3e3; } .state-paid { background: #d0ebff; }
.notice { padding: 8px 12px; border-radius: 4px; margin: 8px 0; }
.ok { background: #d3f9d8; } .bad { background: #ffe3e3; }
pre { background: #fff; border: 1px solid #d4d9e2; padding: 8px; max-height: 420px; overflow: auto; font-size: 12px; }
form.inline { display: inline-block; margin: 0 8px 8px 0; }
label { display: block; margin: 6px 0 2px; }
input[type=text], input[type=password] { width: 260px; padding: 4px; }
button { padding: 4px 12px; }
progress { width: 320px; height: 14px; }
.login { max-width: 340px; margin: 60px auto; background: #fff; padding: 16px 24px; border: 1px solid #d4d9e2; }
.filters a { margin-right: 12px; }
pre.wrap { white-space: pre-wrap; overflow-wrap: anywhere; max-width: 560px; max-height: none; margin: 0; border: 0; padding: 0; }
td.when { white-space: nowrap; }
)css";

HttpReply with_security(HttpReply r) {
    // Pages carry operators' data: never cached, never framed, no scripts at all, forms only to here.
    r.headers.emplace_back("Content-Security-Policy",
                           "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                           "frame-ancestors 'none'; base-uri 'none'");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
    r.headers.emplace_back("Cache-Control", "no-store");
    r.headers.emplace_back("X-Frame-Options", "DENY");
    return r;
}

HttpReply html(int status, std::string body) {
    return with_security(HttpReply{status, "text/html; charset=utf-8", std::move(body)});
}

HttpReply redirect(const std::string& location) {
    HttpReply r{303, "text/plain", "see " + location + "\n"};
    r.headers.emplace_back("Location", location);
    return with_security(std::move(r));
}

std::string utc_time(int64_t unix_ms) {
    const std::time_t t = std::time_t(unix_ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::string utc_day(int64_t unix_ms) { return utc_time(unix_ms).substr(0, 10); }

std::string cookie_value(const HttpRequest& req, std::string_view name) {
    const std::string* header = req.header("Cookie");
    if (!header) return {};
    std::string_view rest = *header;
    while (!rest.empty()) {
        const size_t semi = rest.find(';');
        std::string_view pair = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        const size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
    }
    return {};
}

std::string trim_to(std::string text, size_t bytes) {
    if (text.size() <= bytes) return text;
    text.resize(bytes);
    // Do not leave half a UTF-8 sequence at the end.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) text.pop_back();
    return text;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string url_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') out += ' ';
        else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else out += text[i];
    }
    return out;
}

std::string url_encode(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string unquote(std::string_view s) {
    s = trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// The value of parameter `key` in a header value like `form-data; name="x"; filename="y"`.
std::string header_param(std::string_view value, std::string_view key) {
    size_t start = 0;
    while (start <= value.size()) {
        const size_t semi = value.find(';', start);
        const std::string_view part = trim(value.substr(start, semi == std::string_view::npos ? semi : semi - start));
        const size_t eq = part.find('=');
        if (eq != std::string_view::npos) {
            std::string name(trim(part.substr(0, eq)));
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            if (name == key) return unquote(part.substr(eq + 1));
        }
        if (semi == std::string_view::npos) break;
        start = semi + 1;
    }
    return {};
}

std::string state_badge(ReviewState s) {
    return fmt::format("<span class=\"state state-{0}\">{0}</span>", state_name(s));
}

}  // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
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

std::map<std::string, std::string> parse_form(std::string_view body) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    while (start <= body.size()) {
        const size_t amp = body.find('&', start);
        const std::string_view pair = body.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            out.emplace(url_decode(pair.substr(0, eq)),
                        eq == std::string_view::npos ? std::string() : url_decode(pair.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return out;
}

std::optional<std::map<std::string, std::string>> parse_multipart(std::string_view body, std::string_view boundary) {
    if (boundary.empty() || boundary.size() > 200) return std::nullopt;
    const std::string delim = "--" + std::string(boundary);
    const std::string next_delim = "\r\n" + delim;
    size_t pos = body.find(delim);
    if (pos == std::string_view::npos) return std::nullopt;
    pos += delim.size();
    std::map<std::string, std::string> out;
    while (true) {
        if (body.substr(pos, 2) == "--") return out;
        if (body.substr(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        const size_t head_end = body.find("\r\n\r\n", pos);
        if (head_end == std::string_view::npos) return std::nullopt;
        const std::string_view head = body.substr(pos, head_end - pos);
        const size_t content = head_end + 4;
        const size_t end = body.find(next_delim, content);
        if (end == std::string_view::npos) return std::nullopt;
        std::string name;
        size_t line_start = 0;
        while (line_start < head.size()) {
            const size_t eol = head.find("\r\n", line_start);
            const std::string_view line = head.substr(line_start, eol == std::string_view::npos ? eol : eol - line_start);
            const size_t colon = line.find(':');
            if (colon != std::string_view::npos) {
                std::string field(line.substr(0, colon));
                std::transform(field.begin(), field.end(), field.begin(), [](unsigned char c) { return std::tolower(c); });
                if (field == "content-disposition") name = header_param(line.substr(colon + 1), "name");
            }
            if (eol == std::string_view::npos) break;
            line_start = eol + 2;
        }
        if (name.empty()) return std::nullopt;
        out.emplace(name, std::string(body.substr(content, end - content)));
        pos = end + next_delim.size();
    }
}

struct Console::Impl {
    ConsoleDef def;
    ConsoleBackend backend;
    std::unique_ptr<ConsoleStore> store;
    Sessions sessions;
    LoginLimiter limiter;
    std::string dummy_hash;  // verified against for an unknown name, so a name's existence does not show in time
    std::unique_ptr<HttpFront> front;

    Impl(ConsoleDef d, ConsoleBackend b)
        : def(std::move(d)),
          backend(std::move(b)),
          sessions(def.sessions),
          limiter(def.max_failed_logins, def.login_window_ms),
          // At the operators' own cost, so an unknown name takes as long as a known one.
          dummy_hash(hash_password(random_token(), def.operators.empty()
                                                       ? ScryptCost{}
                                                       : cost_of(def.operators.front().password_hash).value_or(ScryptCost{}))) {}

    int64_t now() const { return backend.now_ms(); }

    std::string cookie(const char* name, const std::string& value, bool clear = false) const {
        return fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict{}{}", name, value,
                           def.secure_cookie ? "; Secure" : "", clear ? "; Max-Age=0" : "");
    }

    // ----- layout -----

    std::string layout(const std::string& title, const Session* s, const std::string& content,
                       bool heading = true) const {
        std::string nav;
        if (s)
            nav = fmt::format(
                "<nav><a href=\"/orders\">Review queue</a><a href=\"/economy\">Economy</a>"
                "<a href=\"/dashboard\">Dashboard</a></nav>"
                "<form method=\"post\" action=\"/logout\"><input type=\"hidden\" name=\"csrf\" value=\"{}\">"
                "<span>{}</span> <button type=\"submit\" id=\"logout\">Log out</button></form>",
                html_escape(s->csrf), html_escape(s->operator_name));
        return fmt::format(
            "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>{} · Operators' console</title>"
            "<link rel=\"stylesheet\" href=\"/console.css\"></head><body><header><h1>Operators' console</h1>{}"
            "</header><main>{}{}</main></body></html>",
            html_escape(title), nav, heading ? "<h2>" + html_escape(title) + "</h2>" : std::string(), content);
    }

    std::string csrf_field(const Session& s) const {
        return fmt::format("<input type=\"hidden\" name=\"csrf\" value=\"{}\">", html_escape(s.csrf));
    }

    HttpReply forbidden(const std::string& why) const {
        return html(403, layout("Forbidden", nullptr,
                                fmt::format("<p class=\"notice bad\">{}</p><p><a href=\"/login\">Log in</a></p>",
                                            html_escape(why))));
    }

    // ----- login -----

    HttpReply login_page(int status, const std::string& message) const {
        const std::string token = random_token();
        std::string content = fmt::format(
            "<div class=\"login\"><h2>Log in</h2>{}<form method=\"post\" action=\"/login\">"
            "<input type=\"hidden\" name=\"csrf\" value=\"{}\">"
            "<label for=\"operator\">Operator</label><input type=\"text\" id=\"operator\" name=\"operator\" "
            "autocomplete=\"username\" required>"
            "<label for=\"password\">Password</label><input type=\"password\" id=\"password\" name=\"password\" "
            "autocomplete=\"current-password\" required>"
            "<p><button type=\"submit\" id=\"login\">Log in</button></p></form></div>",
            message.empty() ? std::string() : fmt::format("<p class=\"notice bad\">{}</p>", html_escape(message)),
            token);
        HttpReply r = html(status, layout("Log in", nullptr, content, false));
        r.headers.emplace_back("Set-Cookie", cookie(kLoginCookie, token));
        return r;
    }

    HttpReply on_login(const HttpRequest& req) {
        const auto form = parse_form(req.body);
        // The login form's token must match the cookie that came with the form: another site cannot
        // read the cookie, so it cannot log a browser in under its own operator.
        const std::string expected = cookie_value(req, kLoginCookie);
        const auto token = form.find("csrf");
        if (expected.empty() || token == form.end() || !same_secret(token->second, expected))
            return forbidden("The login form has expired; open it again.");
        const int64_t t = now();
        if (!limiter.allowed(req.peer, t)) {
            platform::log_warnf("console: login from {} refused: too many failed logins", req.peer);
            return login_page(429, "Too many failed logins. Wait a few minutes and try again.");
        }
        const auto name = form.find("operator");
        const auto password = form.find("password");
        const Operator* op = nullptr;
        if (name != form.end())
            for (const auto& o : def.operators)
                if (o.name == name->second) op = &o;
        const std::string pass = password == form.end() ? std::string() : password->second;
        const bool ok = verify_password(pass, op ? op->password_hash : dummy_hash).value_or(false) && op;
        if (!ok) {
            limiter.failed(req.peer, t);
            platform::log_warnf("console: failed login from {}", req.peer);
            return login_page(401, "Wrong operator or password.");
        }
        limiter.succeeded(req.peer);
        const std::string id = sessions.open(op->name, t);
        platform::log_infof("console: operator {} logged in from {}", op->name, req.peer);
        HttpReply r = redirect("/orders");
        r.headers.emplace_back("Set-Cookie", cookie(kSessionCookie, id));
        r.headers.emplace_back("Set-Cookie", cookie(kLoginCookie, "", true));
        return r;
    }

    // ----- session guards -----

    template <class F>
    HttpReply page(const HttpRequest& req, F&& f) {
        auto s = sessions.use(cookie_value(req, kSessionCookie), now());
        if (!s) return redirect("/login");
        return f(*s, parse_form(req.query));
    }

    template <class F>
    HttpReply action(const HttpRequest& req, F&& f) {
        auto s = sessions.use(cookie_value(req, kSessionCookie), now());
        if (!s) return forbidden("Your session has ended; log in again.");
        std::map<std::string, std::string> form;
        const std::string* type = req.header("Content-Type");
        if (type && type->rfind("multipart/form-data", 0) == 0) {
            auto parts = parse_multipart(req.body, header_param(*type, "boundary"));
            if (!parts) return html(400, layout("Bad request", &*s, "<p class=\"notice bad\">The form could not be read.</p>"));
            form = std::move(*parts);
        } else {
            form = parse_form(req.body);
        }
        const auto token = form.find("csrf");
        if (token == form.end() || !same_secret(token->second, s->csrf)) {
            platform::log_warnf("console: a form of {} from {} came without its session's token: refused",
                                s->operator_name, req.peer);
            return forbidden("This form did not come from your session.");
        }
        return f(*s, form);
    }

    // ----- review queue -----

    HttpReply orders_page(const Session& s, const std::map<std::string, std::string>& query) {
        const auto states = store->states();
        auto all = backend.orders->all();
        std::reverse(all.begin(), all.end());
        const auto filter = query.find("state");
        const std::string wanted = filter == query.end() ? std::string() : filter->second;
        std::map<std::string, size_t> counts;
        std::string rows;
        for (const auto& o : all) {
            const auto it = states.find(o.review_id);
            const ReviewState st = it == states.end() ? ReviewState::Pending : it->second;
            ++counts[state_name(st)];
            if (!wanted.empty() && wanted != state_name(st)) continue;
            rows += fmt::format(
                "<tr><td><a href=\"/order?id={}\">{}</a></td><td>{}</td><td>{}</td><td>{}</td><td>{}</td>"
                "<td class=\"num\">{}</td><td>{}</td><td>{}</td></tr>",
                url_encode(o.review_id), html_escape(o.review_id), utc_time(o.created_ms), html_escape(o.fields.game_id),
                html_escape(o.fields.currency), html_escape(o.fields.item_name), fmt::format("{:.2f}", o.fields.item_value),
                html_escape(platform::mask_account(o.fields.account)), state_badge(st));
        }
        std::string filters = "<p class=\"filters\">Show: <a href=\"/orders\">all</a>";
        for (const char* st : {"pending", "approved", "refused", "paid"})
            filters += fmt::format("<a href=\"/orders?state={0}\">{0} ({1})</a>", st, counts[st]);
        filters += "</p>";
        const std::string content =
            filters + (rows.empty() ? "<p>No orders.</p>"
                                    : "<table id=\"orders\"><tr><th>Review id</th><th>Accepted (UTC)</th><th>Game</th>"
                                      "<th>Currency</th><th>Item</th><th>Value</th><th>Account</th><th>State</th></tr>" +
                                          rows + "</table>");
        return html(200, layout("Review queue", &s, content));
    }

    HttpReply order_page(const Session& s, const std::string& review_id, int status, const std::string& notice,
                         bool notice_ok) {
        const auto order = backend.orders->find(review_id);
        if (!order)
            return html(404, layout("No such order", &s, "<p class=\"notice bad\">There is no order with that id.</p>"));
        const auto history = store->history(review_id);
        const ReviewState st = history.empty() ? ReviewState::Pending : history.back().state;
        const auto& f = order->fields;
        std::string counters;
        try {
            const ordered_json parsed = ordered_json::parse(f.achievement_json);
            for (const auto& [k, v] : parsed.items())
                counters += fmt::format("{}={} ", k, v.is_string() ? v.get<std::string>() : v.dump());
        } catch (const std::exception&) {
            counters = f.achievement_json;
        }
        std::string content;
        if (!notice.empty())
            content += fmt::format("<p class=\"notice {}\" id=\"notice\">{}</p>", notice_ok ? "ok" : "bad", html_escape(notice));
        content += fmt::format(
            "<table id=\"order\"><tr><th>Review id</th><td>{}</td></tr><tr><th>State</th><td id=\"state\">{}</td></tr>"
            "<tr><th>Accepted (UTC)</th><td>{}</td></tr><tr><th>Game</th><td>{}</td></tr>"
            "<tr><th>Package</th><td>{}</td></tr><tr><th>System</th><td>{}</td></tr><tr><th>Device</th><td>{}</td></tr>"
            "<tr><th>Currency</th><td>{}</td></tr><tr><th>Item</th><td id=\"item\">{}</td></tr>"
            "<tr><th>Value</th><td>{:.2f}</td></tr><tr><th>Balance when sent</th><td>{:.2f}</td></tr>"
            "<tr><th>E-mail</th><td>{}</td></tr><tr><th>Payout account</th><td>{}</td></tr>"
            "<tr><th>Counters</th><td>{}</td></tr></table>",
            html_escape(order->review_id), state_badge(st), utc_time(order->created_ms), html_escape(f.game_id),
            html_escape(f.package_name), html_escape(f.system), html_escape(f.device_id), html_escape(f.currency),
            html_escape(f.item_name), f.item_value, f.amount, html_escape(f.email), html_escape(f.account),
            html_escape(counters));
        const std::string id_field =
            fmt::format("<input type=\"hidden\" name=\"id\" value=\"{}\">", html_escape(review_id)) + csrf_field(s);
        if (transition(st, ReviewAction::Approve))
            content += "<form class=\"inline\" method=\"post\" action=\"/order/approve\">" + id_field +
                       "<button type=\"submit\" id=\"approve\">Approve</button></form>";
        if (transition(st, ReviewAction::MarkPaid))
            content += "<form class=\"inline\" method=\"post\" action=\"/order/paid\">" + id_field +
                       "<button type=\"submit\" id=\"paid\">Mark paid</button></form>";
        if (transition(st, ReviewAction::Refuse))
            content += "<form class=\"inline\" method=\"post\" action=\"/order/refuse\">" + id_field +
                       "<input type=\"text\" name=\"reason\" id=\"reason\" placeholder=\"Reason\" required maxlength=\"500\"> "
                       "<button type=\"submit\" id=\"refuse\">Refuse</button></form>";
        content += "<h3>History</h3>";
        if (history.empty()) {
            content += "<p id=\"history\">No action yet.</p>";
        } else {
            content += "<table id=\"history\"><tr><th>When (UTC)</th><th>Operator</th><th>Action</th><th>State</th>"
                       "<th>Reason</th></tr>";
            for (const auto& h : history)
                content += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>",
                                       utc_time(h.at_ms), html_escape(h.operator_name), action_name(h.action),
                                       state_badge(h.state), html_escape(h.reason));
            content += "</table>";
        }
        content += "<p><a href=\"/orders\">Back to the queue</a></p>";
        return html(status, layout("Order " + review_id, &s, content));
    }

    HttpReply on_action(const Session& s, const std::map<std::string, std::string>& form, ReviewAction what) {
        const auto id = form.find("id");
        if (id == form.end() || !backend.orders->find(id->second))
            return html(404, layout("No such order", &s, "<p class=\"notice bad\">There is no order with that id.</p>"));
        std::string reason;
        if (auto r = form.find("reason"); r != form.end()) reason = trim_to(std::string(trim(r->second)), kMaxReasonBytes);
        if (what == ReviewAction::Refuse && reason.empty())
            return order_page(s, id->second, 422, "A refusal needs a reason.", false);
        const auto done = store->act(id->second, what, reason, s.operator_name, now());
        if (const auto* why = std::get_if<std::string>(&done)) return order_page(s, id->second, 409, *why, false);
        platform::log_infof("console: {} did \"{}\" on order {}", s.operator_name, action_name(what), id->second);
        return redirect("/order?id=" + url_encode(id->second));
    }

    // ----- economy -----

    static std::string findings_text(const std::vector<LintFinding>& findings) {
        std::string out;
        for (const auto& f : findings) out += fmt::format("{}: {}: {}\n", f.severity, f.path.empty() ? "(document)" : f.path, f.message);
        return out;
    }

    static std::string findings_html(const std::vector<LintFinding>& findings) {
        if (findings.empty()) return "<p class=\"notice ok\" id=\"findings\">The linter has no finding.</p>";
        std::string out = "<table id=\"findings\"><tr><th>Severity</th><th>Path</th><th>Finding</th></tr>";
        for (const auto& f : findings)
            out += fmt::format("<tr><td>{}</td><td><code>{}</code></td><td>{}</td></tr>", html_escape(f.severity),
                               html_escape(f.path), html_escape(f.message));
        return out + "</table>";
    }

    HttpReply economy_page(const Session& s, int status, const std::string& notice, bool notice_ok,
                           const std::vector<LintFinding>& upload_findings) {
        const ordered_json active = backend.active_economy();
        std::string content;
        if (!notice.empty()) {
            content += fmt::format("<div class=\"notice {}\" id=\"upload-result\"><p>{}</p>", notice_ok ? "ok" : "bad",
                                   html_escape(notice));
            if (!upload_findings.empty()) content += findings_html(upload_findings);
            content += "</div>";
        }
        const auto versions = store->versions();
        // What is served may have come through another server's console (they share the order
        // store): the served economy's own record says who published it, not this console's history.
        const auto published = backend.published_economy();
        content += !published ? std::string("<p>Serving the economy the server started with.</p>")
                              : fmt::format("<p>Serving published economy {} (published {} UTC by {}).</p>",
                                            published->version, utc_time(published->published_ms),
                                            html_escape(published->operator_name));
        content += "<h3>Linter findings on the active document</h3>" +
                   findings_html(def.lint(nlohmann::json::parse(active.dump())));
        content += fmt::format(
            "<h3>Upload a new version</h3><form method=\"post\" action=\"/economy\" enctype=\"multipart/form-data\">{}"
            "<label for=\"document\">Economy document (JSON)</label><input type=\"file\" id=\"document\" name=\"document\" "
            "accept=\".json,application/json\" required><label for=\"note\">Note</label>"
            "<input type=\"text\" id=\"note\" name=\"note\" maxlength=\"500\">"
            "<p><button type=\"submit\" id=\"upload\">Upload and apply</button></p></form>",
            csrf_field(s));
        content += "<h3>History</h3>";
        if (versions.empty()) {
            content += "<p>No upload yet.</p>";
        } else {
            content += "<table id=\"versions\"><tr><th>Version</th><th>Uploaded (UTC)</th><th>Operator</th><th>Note</th>"
                       "<th>Outcome</th><th>Findings</th></tr>";
            for (const auto& v : versions)
                content += fmt::format(
                    "<tr><td><a href=\"/economy/version?v={0}\">{0}</a></td><td class=\"when\">{1}</td><td>{2}</td>"
                    "<td>{3}</td><td>{4}</td><td><pre class=\"wrap\">{5}</pre></td></tr>",
                    v.version, utc_time(v.uploaded_ms), html_escape(v.operator_name), html_escape(v.note),
                    v.applied ? "applied" : "refused", html_escape(v.findings));
            content += "</table>";
        }
        content += "<h3>Active document</h3><pre id=\"active\">" + html_escape(active.dump(2)) + "</pre>";
        return html(status, layout("Economy", &s, content));
    }

    HttpReply on_upload(const Session& s, const std::map<std::string, std::string>& form) {
        const auto doc = form.find("document");
        if (doc == form.end() || doc->second.empty())
            return economy_page(s, 422, "No document was uploaded.", false, {});
        EconomyVersion v;
        v.uploaded_ms = now();
        v.operator_name = s.operator_name;
        if (auto note = form.find("note"); note != form.end()) v.note = trim_to(note->second, kMaxReasonBytes);
        v.document = doc->second;
        std::vector<LintFinding> findings;
        std::optional<ordered_json> parsed;
        try {
            parsed = ordered_json::parse(v.document);
        } catch (const std::exception& e) {
            findings.push_back({"", std::string("not JSON: ") + e.what(), "error"});
        }
        if (parsed) findings = def.lint(nlohmann::json::parse(v.document));
        std::string why;
        if (findings.empty() && !backend.apply_economy(*parsed, s.operator_name, why))
            findings.push_back({"", "the server did not take it: " + why, "error"});
        v.applied = findings.empty();
        v.findings = findings_text(findings);
        const int64_t number = store->add_version(v);
        if (v.applied) {
            platform::log_infof("console: {} applied economy version {}", s.operator_name, number);
            return economy_page(s, 200, fmt::format("Version {} lints clean and is served now.", number), true, {});
        }
        platform::log_infof("console: economy version {} from {} refused with {} finding(s)", number, s.operator_name,
                            findings.size());
        return economy_page(s, 422,
                            fmt::format("Version {} was refused: the linter has {} finding{}. The served economy is "
                                        "unchanged.",
                                        number, findings.size(), findings.size() == 1 ? "" : "s"),
                            false, findings);
    }

    HttpReply version_page(const Session& s, const std::map<std::string, std::string>& query) {
        const auto q = query.find("v");
        int64_t number = 0;
        if (q != query.end()) number = std::atoll(q->second.c_str());
        const auto v = store->version(number);
        if (!v) return html(404, layout("No such version", &s, "<p class=\"notice bad\">There is no such version.</p>"));
        return html(200, layout(fmt::format("Economy version {}", v->version), &s,
                                fmt::format("<p>Uploaded {} UTC by {}; {}.</p><pre>{}</pre><p><a href=\"/economy\">Back</a></p>",
                                            utc_time(v->uploaded_ms), html_escape(v->operator_name),
                                            v->applied ? "applied" : "refused", html_escape(v->document))));
    }

    // ----- dashboard -----

    HttpReply dashboard_page(const Session& s) {
        // Days by the server's receipt time: a device's clock can be anything. The store counts them
        // (newest day first), so the page costs the days shown, not every event ever collected.
        std::vector<std::pair<std::string, std::map<std::string, size_t>>> days;
        int64_t day_of_last = 0;
        for (const auto& c : backend.events->per_day(kDashboardDays)) {
            if (days.empty() || c.day != day_of_last)
                days.emplace_back(utc_day(c.day * kDayMs), std::map<std::string, size_t>{});
            day_of_last = c.day;
            days.back().second[c.name] += c.count;
        }
        size_t most = 1;
        std::map<std::string, size_t> by_name;
        for (const auto& [day, names] : days) {
            size_t n = 0;
            for (const auto& [name, count] : names) {
                n += count;
                by_name[name] += count;
            }
            most = std::max(most, n);
        }
        std::string content;
        if (days.empty()) {
            content = "<p>No analytics events yet.</p>";
        } else {
            content = "<table id=\"per-day\"><tr><th>Day (UTC)</th><th>Events</th><th></th><th>Most frequent</th></tr>";
            for (const auto& [day, names] : days) {
                size_t n = 0;
                std::vector<std::pair<size_t, std::string>> top;
                for (const auto& [name, count] : names) {
                    n += count;
                    top.emplace_back(count, name);
                }
                std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
                std::string names_text;
                for (size_t i = 0; i < top.size() && i < 3; ++i)
                    names_text += fmt::format("{}{} ({})", i ? ", " : "", html_escape(top[i].second), top[i].first);
                content += fmt::format(
                    "<tr><td>{0}</td><td class=\"num\">{1}</td><td><progress max=\"{2}\" value=\"{1}\">{1}</progress></td>"
                    "<td>{3}</td></tr>",
                    day, n, most, names_text);
            }
            content += "</table><h3>Events over these days</h3><table id=\"per-name\"><tr><th>Event</th><th>Count</th></tr>";
            for (const auto& [name, count] : by_name)
                content += fmt::format("<tr><td>{}</td><td class=\"num\">{}</td></tr>", html_escape(name), count);
            content += "</table>";
        }
        return html(200, layout("Analytics events per day", &s, content));
    }

    HttpRoutes routes() {
        HttpRoutes r;
        r.add("GET", "/console.css", [](const HttpRequest&) { return with_security(HttpReply{200, "text/css", kStyle}); });
        r.add("GET", "/login", [this](const HttpRequest&) { return login_page(200, ""); });
        r.add("POST", "/login", [this](const HttpRequest& req) { return on_login(req); });
        r.add("POST", "/logout", [this](const HttpRequest& req) {
            return action(req, [&](const Session& s, const auto&) {
                sessions.close(cookie_value(req, kSessionCookie));
                platform::log_infof("console: operator {} logged out", s.operator_name);
                HttpReply out = redirect("/login");
                out.headers.emplace_back("Set-Cookie", cookie(kSessionCookie, "", true));
                return out;
            });
        });
        r.add("GET", "/", [this](const HttpRequest& req) { return page(req, [&](const Session&, const auto&) { return redirect("/orders"); }); });
        r.add("GET", "/orders", [this](const HttpRequest& req) {
            return page(req, [&](const Session& s, const auto& q) { return orders_page(s, q); });
        });
        r.add("GET", "/order", [this](const HttpRequest& req) {
            return page(req, [&](const Session& s, const auto& q) {
                const auto id = q.find("id");
                return order_page(s, id == q.end() ? std::string() : id->second, 200, "", true);
            });
        });
        const std::pair<const char*, ReviewAction> acts[] = {
            {"/order/approve", ReviewAction::Approve}, {"/order/refuse", ReviewAction::Refuse}, {"/order/paid", ReviewAction::MarkPaid}};
        for (const auto& [path, what] : acts)
            r.add("POST", path, [this, w = what](const HttpRequest& req) {
                return action(req, [&](const Session& s, const auto& form) { return on_action(s, form, w); });
            });
        r.add("GET", "/economy", [this](const HttpRequest& req) {
            return page(req, [&](const Session& s, const auto&) { return economy_page(s, 200, "", true, {}); });
        });
        r.add("POST", "/economy", [this](const HttpRequest& req) {
            return action(req, [&](const Session& s, const auto& form) { return on_upload(s, form); });
        });
        r.add("GET", "/economy/version", [this](const HttpRequest& req) {
            return page(req, [&](const Session& s, const auto& q) { return version_page(s, q); });
        });
        r.add("GET", "/dashboard", [this](const HttpRequest& req) {
            return page(req, [&](const Session& s, const auto&) { return dashboard_page(s); });
        });
        return r;
    }
};

Console::Console(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Console::~Console() { stop(); }

std::unique_ptr<Console> Console::start(ConsoleDef def, ConsoleBackend backend) {
    VM_ASSERT(backend.orders && backend.events && backend.now_ms && backend.active_economy && backend.apply_economy &&
                  backend.published_economy,
              "the console needs every part of its backend");
    if (def.operators.empty()) {
        platform::log_error("console: no operator can log in (give a password file); not started");
        return nullptr;
    }
    // Without its judge the console could apply any upload: it does not start.
    if (!def.lint) {
        platform::log_error("console: no economy linter was given; not started");
        return nullptr;
    }
    auto store = ConsoleStore::open(def.db_path);
    if (!store) return nullptr;
    if (def.db_path.empty()) platform::log_warn("console: review actions and economy versions are kept in memory only");
    // An upload applied before the order store kept published economies (or into an order store kept
    // in memory) is published again; once the store has one, it is what every process serves.
    std::optional<EconomyVersion> applied;
    if (!backend.published_economy()) applied = store->latest_applied();
    if (applied) {
        std::string why;
        bool ok = false;
        try {
            ok = backend.apply_economy(nlohmann::ordered_json::parse(applied->document), applied->operator_name, why);
        } catch (const std::exception& e) {
            why = e.what();
        }
        if (!ok) {
            platform::log_errorf("console: economy version {} kept as applied cannot be served: {}", applied->version, why);
            return nullptr;
        }
        platform::log_infof("console: serving economy version {} applied {} UTC by {}", applied->version,
                            utc_time(applied->uploaded_ms), applied->operator_name);
    }
    const std::string host = def.host;
    const int port = def.port;
    const HttpLimits limits = def.limits;
    auto impl = std::make_unique<Impl>(std::move(def), std::move(backend));
    impl->store = std::move(store);
    impl->front = HttpFront::start(host, port, impl->routes(), limits);
    if (!impl->front) return nullptr;
    platform::log_infof("console: listening on http://{}:{}", host, impl->front->port());
    return std::unique_ptr<Console>(new Console(std::move(impl)));
}

int Console::port() const { return impl_->front->port(); }

void Console::stop() {
    if (impl_ && impl_->front) impl_->front->stop();
}

const ConsoleStore& Console::store() const { return *impl_->store; }

}  // namespace server::console
