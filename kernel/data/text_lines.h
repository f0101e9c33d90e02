// The three comma-separated text lines of a drawing file's header.
#pragma once
#include <string>
#include <vector>

#include "kernel/data/instance.h"

namespace kd {

// Fields of a comma-separated line (at most maxChars characters): a run of
// commas is one separator. Numbers are read like atoi and atof.
std::vector<std::string> splitFields(const char* text, size_t maxChars);
int32_t fieldInt(const std::string& field);
double fieldReal(const std::string& field);

// Fills C3..C24 and returns the C1 / C2 fields (segment:offset) for the caller.
void parseLineC(DrawingHeader& d, const char* text, std::string& c1, std::string& c2);
void parseLineB(DrawingHeader& d, const char* text);
void parseLineA(DrawingHeader& d, const char* text);
// Linear address of "SSSS:OOOO" (segment * 16 + offset, hexadecimal parts).
int64_t linearAddress(const std::string& field);

// The lines as the writer prints them (at most 199 characters each).
std::string formatLineA(const DrawingHeader& d);
std::string formatLineB(const DrawingHeader& d);
std::string formatLineC(const DrawingHeader& d);

}  // namespace kd
