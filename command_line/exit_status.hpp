// The exit status of every program.
#pragma once

namespace command_line {

enum exit_status {
    success = 0,
    failure = 1,    // a file could not be read, was refused, or could not be written
    wrong_use = 2,  // no argument, or a sample count that is not in the list
};

}  // namespace command_line
