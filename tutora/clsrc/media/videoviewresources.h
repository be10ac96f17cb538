#pragma once

// Registers the video views' compiled-in placeholder pictures once.
void videoViewResourcesInitial();
