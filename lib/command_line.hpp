// What each of the three programs takes beside its own argument, as Unix tools do:
// --help (or -h) and --version, each exactly so, as the first argument. Any other text
// is the program's own argument, "-x" and "--helpx" included.
#pragma once

namespace romtext {

enum class common_option { none, help, version };

common_option common_option_of(const char* argument);

// "PROGRAM VERSION" on standard output, the version the build was made with.
void print_version(const char* program);

}  // namespace romtext
