#pragma once

// Registers the video course view's compiled-in pictures once.
void videoCourseResourcesInitial();
