// The three standard descriptors, made sure to be open before a program
// opens any file of its own.
//
// A program started with standard output (or input, or error) closed would
// otherwise get descriptor 1 for the first file it opens, and the screen's
// bytes, or a sanitizer's report, would be written into the register.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so no
// later open is given one of them. Every program calls it first. False
// (errno set) when one stays closed: the program must then open nothing.
bool asegurarDescriptoresEstandar();
