// The exit statuses of registro's orders.
#pragma once

inline constexpr int HECHO = 0;
inline constexpr int PROBLEMAS = 1;  // the data has problems, rows refused, nothing found
inline constexpr int FALLO = 2;      // wrong usage, a file that cannot be read or written
