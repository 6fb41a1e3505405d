// The title_id line of a project file (*.zvp), read the way the compiler reads it. The engine,
// zvpack and zvdump take a game's title identifier from there when none is given.
#pragma once

#include <string>
#include <string_view>

namespace zv {

// The title_id value of a project file's text (UTF-8): unquoted with a trailing // comment
// dropped, or in double quotes with the escapes \\ \" \n \t. False when there is none (or it is
// empty, or its quotes do not close).
bool project_file_title_id(std::string_view text, std::string& id);

}  // namespace zv
