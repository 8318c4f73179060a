// How the data layer tells the user something in one line (a change left
// half done and settled, a file it could not write): the program installs
// where it goes, standard error for registro, the screen for pregunta1.
#pragma once

#include <string>

using Notificador = void (*)(const std::string& texto);

// Installs the hook; until one is, nothing is told.
void alNotificar(Notificador notificador);

void notificar(const std::string& texto);
