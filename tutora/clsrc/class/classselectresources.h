#pragma once

// Registers the pictures of the class page and the class-creation dialog (refresh, create
// button, drop-down arrow). They live in a static library, whose resource object is linked only
// when something refers to it; both windows call this first.
void classSelectResourcesInitial();
