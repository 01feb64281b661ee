#include "ui/open_command.h"

#include <cstring>

namespace {

bool IsAbsolute(const Text& path) {
    bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
                 ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    bool unc = path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
    return drive || unc;
}

}  // namespace

bool ParseOpenCommand(const char* registered, const char* address, ProgramStart* start) {
    Text command(registered ? registered : "");
    std::size_t placeholder = command.find("%1");
    if (placeholder != Text::npos) {
        command.resize(placeholder);
        // "%1" in quotes leaves an opening quote behind, which would swallow the address.
        std::size_t quotes = 0;
        for (char c : command) quotes += c == '"';
        if (quotes % 2 == 1 && !command.empty() && command.back() == '"') command.pop_back();
    }
    while (!command.empty() && (command.back() == ' ' || command.back() == '\t')) command.pop_back();
    std::size_t begin = command.find_first_not_of(" \t");
    if (begin == Text::npos) return false;

    Text program;
    if (command[begin] == '"') {
        std::size_t end = command.find('"', begin + 1);
        if (end == Text::npos) return false;
        program = command.substr(begin + 1, end - begin - 1);
    } else {
        // Unquoted, the program ends at the first blank: a path with blanks that is not quoted
        // is not searched for piece by piece.
        std::size_t end = command.find_first_of(" \t", begin);
        program = command.substr(begin, end == Text::npos ? Text::npos : end - begin);
    }
    if (!IsAbsolute(program)) return false;

    start->program = program;
    start->command_line = command.substr(begin);
    start->command_line += ' ';
    start->command_line += address;
    return true;
}
