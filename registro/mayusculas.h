// The hint for a code typed in small letters that is not stored while the
// same code in capitals is: the way codes are written on the screens.
#pragma once

#include <string>
#include <string_view>

// The code with its letters a-z as A-Z; every other byte as it is.
std::string enMayusculas(std::string_view codigo);

// "; los codigos se guardan en mayusculas: CODIGO", to follow a message of
// a code not found, in the same bytes as that message shows the code, when
// its capitals are stored; "" when they are not.
std::string pistaMayusculas(std::string_view enCapitales, bool guardado);
