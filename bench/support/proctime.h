// Timing whole program runs for benchmarks that compare a tool with a
// standard command on the same files.
#pragma once
#include <string>
#include <vector>

// Wall-clock seconds of `argv` run in folder `dir` (the program found on
// PATH when it has no slash), its output discarded; -1 when it could not be
// started or did not end with status 0.
double RunTimed(const std::vector<std::string>& argv, const std::string& dir);

// The middle value (the mean of the two middle ones for an even count).
double Median(std::vector<double> values);
