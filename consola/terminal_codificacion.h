// Which character encoding the terminal speaks: UTF-8, or one byte per
// character (then the programs' Latin-1 bytes are read and written as they
// are). Pure, so the choice is tested without a terminal.
#pragma once

// The locale variables that may name the character set, as the environment
// holds them; null for one that is not set.
struct VariablesLocale {
  const char* lcAll;
  const char* lcCtype;
  const char* lang;
};

// The locale in force is the first of LC_ALL, LC_CTYPE and LANG that is set
// and not empty. When it names a character set ("es_ES.ISO-8859-1",
// "C.UTF-8") that set decides; when it names none (or none is set), the
// terminal's own flag for UTF-8 input (IUTF8) does.
bool terminalEnUtf8(const VariablesLocale& locale, bool banderaUtf8);
