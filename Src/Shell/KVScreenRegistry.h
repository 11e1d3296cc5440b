#pragma once
// Registers the maker of every viewer, tab screen and detail screen (KVScreenMakers), for both
// layouts. main() calls it once at start-up, and the screen tests' environment before each shell.
void KVRegisterScreens();
