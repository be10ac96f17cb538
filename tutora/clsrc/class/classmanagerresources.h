#pragma once

// Registers the pictures of the class manager and the device check (tab and left buttons, play
// icon, camera placeholder) and the test sound ":otherres/w.wav". Both windows call this first.
void classManagerResourcesInitial();
