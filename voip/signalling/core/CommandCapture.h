#pragma once
// Running a helper program and reading what it prints, without a shell: the arguments go to
// the program as they are, so no text in them is ever read as a command line.
#include <string>
#include <vector>

// Runs argv[0] (searched in PATH) with the arguments as they are and keeps the first 4095
// bytes of its standard output (more is read and dropped, with a warning). exitStatus, when
// given, gets the exit code, or -1 when the program did not end normally. False when the
// program cannot be started.
bool run_command_capture(const std::vector<std::string>& argv, std::string& output,
                         int* exitStatus = nullptr);
