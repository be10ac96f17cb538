#pragma once

// Registers the pictures of the title view and the reconnect window. The windows live in a
// static library, whose resource object is linked only when something refers to it; each
// window calls this first.
void windowResourcesInitial();
