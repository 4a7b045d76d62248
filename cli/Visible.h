#pragma once
// Names as krova-lot prints them: a name's bytes are kept, but its control
// characters are written \0, \n, \xHH (\x1b for ESC), so that a message
// naming a file is one line and no name drives the terminal.
#include <string>
#include <string_view>

std::string Visible(std::string_view nom);
