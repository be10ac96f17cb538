#pragma once

// Registers the course area's pictures (page arrows, tool icons, file-type icons, the tab
// delete button, the default page) once; every course widget calls it before naming them.
void courseResourcesInitial();
