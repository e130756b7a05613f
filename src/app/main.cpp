// velmora: the game's executable. See `velmora --help`.

#include "app/app.hpp"

int main(int argc, char** argv) {
    auto parsed = app::parse_command_line(argc, argv);
    if (!parsed.options) return parsed.exit_code;
    app::App game(std::move(*parsed.options));
    return game.run();
}
