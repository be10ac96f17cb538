#pragma once

// Registers the pictures of the lesson-review pages and player (the library is static).
void reviewResourcesInitial();
