#pragma once

// Registers the pictures of the transfer lists and windows. They live in a static library,
// whose resource object is linked only when something refers to it.
void transferResourcesInitial();
