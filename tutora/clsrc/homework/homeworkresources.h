#pragma once

// Registers the pictures of the homework page and the class tip box (once per process).
void homeworkResourcesInitial();
