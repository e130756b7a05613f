// velmora_language_table: turns the authored text table (CSV) into the game's table resource.
//   velmora_language_table --input texts.csv --output <generated>/DataAssets/LanguageConfig.json
// Problems are printed as "<file>:<line>: error: ..." and fail the build; nothing is written then.

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/localization/excel_manager.hpp"
#include "language_table.hpp"

int main(int argc, char** argv) {
    CLI::App app{"Builds the game's text table from its CSV source"};
    std::string input, output;
    app.add_option("--input", input, "the CSV table (UTF-8)")->required();
    app.add_option("--output", output, "the JSON resource to write")->required();
    CLI11_PARSE(app, argc, argv);

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        fmt::print(stderr, "{}: error: cannot open the file\n", input);
        return 1;
    }
    std::ostringstream ss;
    ss << in.rdbuf();

    auto build = velmora::language_table::BuildLanguageTable(ss.str());
    if (!build.ok()) {
        for (const auto& e : build.errors) fmt::print(stderr, "{}:{}: error: {}\n", input, e.line, e.message);
        fmt::print(stderr, "{}: {} error(s); the text table was not written\n", input, build.errors.size());
        return 1;
    }

    // Written beside the target and renamed, so a reader never sees half a table.
    std::filesystem::path out_path(output);
    std::error_code ec;
    if (out_path.has_parent_path()) std::filesystem::create_directories(out_path.parent_path(), ec);
    std::filesystem::path tmp = out_path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << Velmora::ToolUtil::ExcelManagerToJson(build.table).dump(1, '\t') << '\n';
        if (!out) {
            fmt::print(stderr, "{}: error: cannot write the file\n", tmp.string());
            return 1;
        }
    }
    std::filesystem::rename(tmp, out_path, ec);
    if (ec) {
        fmt::print(stderr, "{}: error: cannot replace the file: {}\n", output, ec.message());
        return 1;
    }
    fmt::print(stderr, "{}: {} texts\n", output, build.table.Items.size());
    return 0;
}
