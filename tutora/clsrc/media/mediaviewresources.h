#pragma once

// Registers the WebRTC video panel's style sheet and pictures once.
void mediaViewResourcesInitial();
