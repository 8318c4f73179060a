#pragma once

// Draws the main menu and reads lines until one gives an option from 0 to 5,
// which it returns. The fourth rejected line ends the program instead.
int menuPrincipal();
