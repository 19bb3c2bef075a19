#pragma once
// Helpers of the ENUM lookup: the only domains it asks about, and running the lookup
// program without a shell.
#include <string>
#include <string_view>
#include <vector>

// True for "<digits and dots>e164.arpa", the domains an ENUM lookup may name.
bool is_enum_domain(std::string_view domain);

// Runs argv[0] (searched in PATH) with the arguments as they are, no shell involved, and
// keeps the first 4095 bytes of its standard output (more is read and dropped, with a
// warning). exitStatus, when given, gets the exit code, or -1 when the program did not end
// normally. False when the program cannot be started.
bool run_command_capture(const std::vector<std::string>& argv, std::string& output,
                         int* exitStatus = nullptr);
