#pragma once

// Registers the whiteboard's compiled-in resources (pen pictures, font aliases) once.
void paintResourcesInitial();
