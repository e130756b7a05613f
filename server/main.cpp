// velmora-redeem-server: the reference economy server as a program of its own.
// Prints one line "listening on <base url>" to standard output once it serves (so that scripts can
// learn an ephemeral port), logs to standard error, and stops cleanly on SIGINT or SIGTERM.

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "platform/log/log.hpp"
#include "server/console_lint.hpp"
#include "server/redeem_server.hpp"

#ifndef VELMORA_DEFAULT_ECONOMY
// Used when no installed economy file is found. The build can define another path; this relative
// one resolves against the working directory.
#define VELMORA_DEFAULT_ECONOMY "assets/Configs/redeem_economy.json"
#endif

namespace {

// "HOST:PORT" (the last ":" splits, so "[::1]:80" and "::1:80" keep their host).
bool split_listen(const std::string& text, std::string& host, int& port) {
    const auto colon = text.rfind(':');
    // An empty host is refused here, so ":80" fails, as does text with no colon at all.
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    // Brackets are dropped only when something stands between them: "[::1]:80" first gives the
    // host "[::1]" and then "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    try {
        size_t used = 0;
        port = std::stoi(text.substr(colon + 1), &used);
        // `used` catches trailing characters that std::stoi ignores: for "a:80x" it converts 2
        // characters, while 5 - 1 - 1 = 3 follow the colon, so the text is refused. An empty,
        // non-numeric or oversized port makes std::stoi throw and ends in the catch below.
        return used == text.size() - colon - 1 && port >= 0 && port <= 65535;
    } catch (...) {
        return false;
    }
}

// The bundled economy: beside an installed program (<prefix>/share/velmora/assets, as the game finds
// its data), else the copy compiled in for a build tree.
std::string default_economy() {
    char buf[4096];
    // readlink writes no terminating zero, so one byte of the buffer is held back for the one set
    // below.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        // Two steps up from the executable is the prefix: /opt/velmora/bin/server gives
        // /opt/velmora, and the file is looked for under its share folder. The error_code form of
        // the check below turns a failed lookup into "not there" instead of an exception.
        const auto installed = std::filesystem::path(buf).parent_path().parent_path() /
                               "share/velmora/assets/Configs/redeem_economy.json";
        std::error_code ec;
        if (std::filesystem::is_regular_file(installed, ec)) return installed.string();
    }
    return VELMORA_DEFAULT_ECONOMY;
}

}  // namespace

// Runs in a strict order: parse the options, fill a ServerDef, block the stop signals, start the
// server, wait for a signal, stop. Exit status 2 means unusable input found after parsing, 1 that
// the server did not start, 0 a normal end; CLI11 chooses the status for parse errors and --help.
int main(int argc, char** argv) {
    CLI::App app{"Reference economy server of the redeem exchange"};
    std::string listen = "127.0.0.1:0";
    std::string db;
    // Looked up before parsing, so that --help can show the path that would be used; --economy
    // overwrites it.
    std::string economy = default_economy();
    std::string key(server::kBundledSharedKey);
    std::string key_file;
    double btc_price = server::kDefaultBtcPriceUsd;
    std::string events_db, remote_settings;
    app.add_option("--listen", listen, "HOST:PORT to listen on (port 0: a free one)")->capture_default_str();
    app.add_option("--db", db,
                   "where accepted orders go: a SQLite file, or a PostgreSQL URI postgresql://... "
                   "(default: in memory only)");
    app.add_option("--economy", economy, "JSON file of configuration documents keyed by game id")
        ->capture_default_str();
    // The option is kept in a variable so that --key-file can exclude it: giving both is a parse
    // error, and neither silently wins.
    auto* key_opt = app.add_option("--key", key, "the 16-character shared key (default: the bundled one)");
    // A key given on the command line is visible to every user of the machine (ps); a file is not.
    app.add_option("--key-file", key_file, "read the shared key from this file (first line)")->excludes(key_opt);
    app.add_option("--btc-price", btc_price, "bitcoin price in US dollars for the market-data endpoint")
        ->capture_default_str();
    app.add_option("--events-db", events_db,
                   "SQLite file of collected analytics events (default: kept with the orders, see --db)");
    app.add_option("--remote-settings", remote_settings, "JSON file: an object of the remote settings served");
    server::HttpLimits limits;
    // Writes straight into the limits handed to the server. Without the option the default of
    // HttpLimits, 64, stays, and the check refuses zero and negative numbers.
    app.add_option("--max-connections-per-address", limits.max_connections_per_address,
                   "open connections one peer address may hold (behind a balancer: above its per-server maxconn)")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    std::string console_listen, console_operators_file, console_db;
    std::vector<std::string> console_operators;
    bool console_secure_cookie = false, hash_password = false;
    app.add_option("--console-listen", console_listen,
                   "serve the operators' console on [HOST:]PORT (HOST defaults to 127.0.0.1; off when not given)");
    app.add_option("--console-operators", console_operators_file,
                   "file of console operators, one \"name:scrypt$...\" line each (see --hash-password)");
    app.add_option("--console-operator", console_operators, "a console operator \"name:scrypt$...\" (repeatable)");
    app.add_option("--console-db", console_db, "SQLite file of the console's review actions and economy versions");
    app.add_flag("--console-secure-cookie", console_secure_cookie,
                 "mark the console's session cookie Secure (when a TLS proxy fronts it)");
    app.add_flag("--hash-password", hash_password,
                 "read a password from standard input, print its hash for an operators file, and exit");
    CLI11_PARSE(app, argc, argv);

    // Handled before the log is installed or a server set up, so hashing a password needs no other
    // option and opens no port or database.
    if (hash_password) {
        std::string password;
        if (!std::getline(std::cin, password) || password.empty()) {
            std::cerr << "redeem-server: no password on standard input\n";
            return 2;
        }
        // Input with Windows line ends leaves a carriage return after getline, which would
        // otherwise become part of the hashed password.
        if (password.back() == '\r') password.pop_back();
        std::cout << server::console::hash_password(password) << std::endl;
        return 0;
    }

    platform::Log log(std::nullopt, true);
    platform::install_log(&log);

    if (!key_file.empty()) {
        std::ifstream in(key_file);
        // The line read replaces the bundled key. A file without a first line fails here as an
        // unreadable one does, so the server does not fall back to the bundled key.
        if (!in || !std::getline(in, key)) {
            platform::log_errorf("redeem-server: cannot read the key file {}", key_file);
            return 2;
        }
        if (!key.empty() && key.back() == '\r') key.pop_back();
    }
    server::ServerDef def;
    if (!split_listen(listen, def.host, def.port)) {
        platform::log_errorf("redeem-server: --listen wants HOST:PORT, got \"{}\"", listen);
        return 2;
    }
    // rfind with position 0 is a prefix test. The two prefixes are the ones OrderStore::open also
    // sends to PostgreSQL; other text is taken as a file path, and an empty one means memory only.
    if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0) def.database_uri = db;
    else def.db_path = db;
    def.economy_path = economy;
    def.key = key;
    def.btc_price = btc_price;
    def.events_db_path = events_db;
    if (!remote_settings.empty()) {
        auto doc = server::read_remote_settings(remote_settings);
        if (!doc) return 2;
        def.remote_settings = std::move(*doc);
    }
    def.limits = limits;
    // The other console options are read only inside this block, so without --console-listen they
    // have no effect.
    if (!console_listen.empty()) {
        auto& c = def.console;
        const bool port_only = console_listen.find(':') == std::string::npos;
        if (!split_listen(port_only ? "127.0.0.1:" + console_listen : console_listen, c.host, c.port)) {
            platform::log_errorf("redeem-server: --console-listen wants [HOST:]PORT, got \"{}\"", console_listen);
            return 2;
        }
        if (!console_operators_file.empty()) {
            auto ops = server::console::read_operators(console_operators_file);
            if (!ops) return 2;
            c.operators = std::move(*ops);
        }
        // Operators from the command line are appended after those of the file. One malformed
        // entry ends the program, and the message leaves the entry out because it carries a
        // password hash.
        for (const auto& entry : console_operators) {
            auto op = server::console::parse_operator(entry);
            if (!op) {
                platform::log_error("redeem-server: a --console-operator is not \"name:scrypt$...\"");
                return 2;
            }
            c.operators.push_back(std::move(*op));
        }
        c.db_path = console_db;
        c.secure_cookie = console_secure_cookie;
        c.lint = server::console::lint_economy;
    }

    // Block the stop signals before any thread starts, so every thread inherits the mask and the
    // main thread alone receives them through sigwait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Copied because `def` is moved into the server on the next line, and the host is still needed
    // for the console's address.
    const std::string def_console_host = def.console.host;
    auto running = server::RedeemServer::start(std::move(def));
    if (!running) {
        platform::install_log(nullptr);
        return 1;
    }
    // std::endl flushes, so a script reading through a pipe gets the line at once and not when a
    // buffer fills.
    std::cout << "listening on " << running->base_url() << std::endl;
    if (const auto* console = running->console())
        std::cout << "console on http://" << def_console_host << ":" << console->port() << std::endl;

    int sig = 0;
    // Because the signals are blocked, one that arrived during startup stays pending and is taken
    // here at once.
    sigwait(&signals, &sig);
    platform::log_infof("redeem-server: signal {}, stopping", sig);
    running->stop();
    // The server is destroyed before the log is withdrawn, and the log, a local of main, goes out
    // of scope last; code that still logs while stopping thus has a log to write to.
    running.reset();
    platform::install_log(nullptr);
    return 0;
}
