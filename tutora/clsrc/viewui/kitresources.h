#ifndef KITRESOURCES_H
#define KITRESOURCES_H

// Registers the window kit's pictures (":/image/title/close-4.png", ":/image/tip/...",
// ":/clsrc/image/centerview/close_0N.png"). The kit lives in a static library, whose resource
// object is linked only when something refers to it; each kit widget calls this first.
void kitResourcesInitial();

#endif // KITRESOURCES_H
