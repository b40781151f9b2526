#pragma once

// The six firmware images carried by the program: constant, NUL-terminated
// Intel HEX texts, generated at build time and embedded by the assembler.
extern "C" const char firmwareA008[];
extern "C" const char firmwareA016[];
extern "C" const char firmwareA108Rev01[];
extern "C" const char firmwareA108Rev2[];
extern "C" const char firmwareA116Rev01[];
extern "C" const char firmwareA116Rev2[];
