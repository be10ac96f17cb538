#pragma once

// Registers the login pictures and style sheet (resources of the static library).
void loginResourcesInitial();
